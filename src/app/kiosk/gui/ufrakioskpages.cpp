/*
 * Gives the finishing and result screens their common base: identity, the areas their widgets
 * occupy, and a Next that can be timed. The areas are computed from the page's current size and
 * fixed distances that have to agree with the skin layouts. The factories return the concrete
 * screens as base pointers, so callers need not know the derived classes.
 */
#include "ufrakioskpages.h"

#include "gui/skin/ukiosklook.h"

#include "ufraauftragfinishdirectoryexport.h"
#include "ufraauftragfinishdirektdruck.h"
#include "ufraauftragfinishqueue.h"
#include "ufraauftragfinishupload.h"

#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <algorithm>

namespace pelvaro {

void TFraAuftragFinishTask::GoNext()
{
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishTask::TFraAuftragFinishTask(QWidget *owner, const QString &name, const QString &skinFile)
    : TFraAuftragTask(owner), m_className(QStringLiteral("T") + name)
{
    // The object name goes without the leading "T" that the class name gets.
    setObjectName(name);
    SkinFile = skinFile;
}

namespace {
// Where the finishing screens' layouts put things (data/skin/layouts): the
// instruction line's bottom, the bottom buttons' top from the page's bottom,
// and the row of fields (with its skin button) above them; the left and right
// margin is the screen's page margin.
constexpr int kInstructionBottom = 112;
constexpr int kButtonsFromBottom = 90;
constexpr int kFieldRowFromBottom = 200;
} // namespace

int TFraAuftragFinishTask::PageMargin() const
{
    return KioskLook::ForScreen(size()).pageMargin;
}

QRect TFraAuftragFinishTask::FieldRow() const
{
    const int margin = PageMargin();
    // On a page 1080 high the row starts at 880. The width never falls below 100, even on a very
    // narrow page.
    return QRect(margin, height() - kFieldRowFromBottom, std::max(100, width() - 2 * margin), KioskLook::ButtonHeight);
}

QRect TFraAuftragFinishTask::StatusArea(bool rowBelow) const
{
    const int top = kInstructionBottom + KioskLook::SpaceS;
    // On a page 1080 high the area ends SpaceS above 990, or above 880 when a row of fields lies
    // below. Both dimensions are kept at 100 or more, so a small page yields no negative size.
    const int bottom = (rowBelow ? height() - kFieldRowFromBottom : height() - kButtonsFromBottom) - KioskLook::SpaceS;
    const int margin = PageMargin();
    return QRect(margin, top, std::max(100, width() - 2 * margin), std::max(100, bottom - top));
}

void TFraAuftragFinishTask::PlaceStatusGrid(QWidget *grid)
{
    // The geometry is computed once per call and does not follow a later change of the page's
    // size.
    grid->setGeometry(StatusArea());
}

void TFraAuftragFinishTask::GoNextAfter(std::unique_ptr<ITimer> &timer, int ms)
{
    // Replaces a timer still held in the variable. The callback keeps a reference to that
    // variable, so it must live as long as the timer, as a member does and a local would not.
    timer = Services::CreateTimer();
    timer->SetOnTimer([this, &timer] {
        // Stopped before the handler runs, so Next is passed once even if the handler takes longer
        // than the interval.
        if (timer)
            timer->Stop();
        if (OnNext)
            RunGuarded([this] { OnNext(this); });
    });
    timer->Start(ms);
}


// The caller owns the page through the returned pointer. Where the owner is also its Qt parent,
// the pointer has to let go of the page before that parent is destroyed, or the page would be
// deleted twice. The same holds for the factories below.
std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishUploadKiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishUpload2Kiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishQueue>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishQueue2>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirectoryExport>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirectoryExport2Kiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirektDruck>(owner);
}

std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirektDruck2>(owner);
}

} // namespace pelvaro
