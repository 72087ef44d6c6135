#include "ufrakioskpages.h"

#include "gui/skin/ukiosklook.h"

#include "ufraauftragfinishdirectoryexport.h"
#include "ufraauftragfinishdirektdruck.h"
#include "ufraauftragfinishqueue.h"
#include "ufraauftragfinishupload.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <algorithm>

namespace pelvaro {

namespace {
// The stand-ins' own commands: "next", "previous" and "moreDiscs".
class TStandInCommands : public TFraCommandDispatcher
{
public:
    explicit TStandInCommands(TFraKioskStandInTask *page) : m_page(page) {}
    QString ClassName() const override { return QStringLiteral("TStandInCommands"); }
    void CommandClick(QObject *, const QString &command, const QStringList &) override
    {
        HandleCommand(command, QStringLiteral("next"), [this](TFraCommandDispatcher *) { fire(m_page->OnNext); });
        HandleCommand(command, QStringLiteral("previous"), [this](TFraCommandDispatcher *) { fire(m_page->OnPrevious); });
        HandleCommand(command, QStringLiteral("moreDiscs"), [this](TFraCommandDispatcher *) { fire(m_page->OnMoreDiscs); });
    }

private:
    void fire(const TTaskEvent &event)
    {
        if (event)
            event(m_page);
    }
    TFraKioskStandInTask *m_page;
};
} // namespace

TFraKioskStandInTask::TFraKioskStandInTask(QWidget *owner, const QString &name, const QString &skinFile,
                                           const QString &title)
    : TFraAuftragTask(owner), m_className(QStringLiteral("T") + name), m_title(title)
{
    setObjectName(name);
    SkinFile = skinFile;
    m_commands = std::make_unique<TStandInCommands>(this);
    m_commands->AddTask(this);
}

TFraKioskStandInTask::~TFraKioskStandInTask() = default;

void TFraKioskStandInTask::CreateSkinControls()
{
    // The page's name, for everyone who walks the road before the page is built.
    TSkinGuiLabel *label = AddSkinLabel(QStringLiteral("lblPageName"), m_title, true, TSkinAlignment::Center);
    label->SetBounds(0, 40, qMax(width(), 800), 60);
}

void TFraKioskStandInTask::ShowTask()
{
    TFraAuftragTask::ShowTask();
}

void TFraKioskStandInTask::GoNext()
{
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishTask::TFraAuftragFinishTask(QWidget *owner, const QString &name, const QString &skinFile,
                                             const QString &title)
    : TFraKioskStandInTask(owner, name, skinFile, title)
{
}

namespace {
// Where the finishing screens' layouts put things (data/skin/layouts): the
// margin, the instruction line's bottom, the bottom buttons' top from the
// page's bottom, and the row of fields (with its skin button) above them.
constexpr int kMargin = 40;
constexpr int kInstructionBottom = 112;
constexpr int kButtonsFromBottom = 90;
constexpr int kFieldRowFromBottom = 200;
} // namespace

QRect TFraAuftragFinishTask::FieldRow() const
{
    return QRect(kMargin, height() - kFieldRowFromBottom, std::max(100, width() - 2 * kMargin), KioskLook::ButtonHeight);
}

QRect TFraAuftragFinishTask::StatusArea(bool rowBelow) const
{
    const int top = kInstructionBottom + KioskLook::SpaceS;
    const int bottom = (rowBelow ? height() - kFieldRowFromBottom : height() - kButtonsFromBottom) - KioskLook::SpaceS;
    return QRect(kMargin, top, std::max(100, width() - 2 * kMargin), std::max(100, bottom - top));
}

void TFraAuftragFinishTask::PlaceStatusGrid(QWidget *grid)
{
    grid->setGeometry(StatusArea());
}

void TFraAuftragFinishTask::GoNextAfter(std::unique_ptr<ITimer> &timer, int ms)
{
    timer = Services::CreateTimer();
    timer->SetOnTimer([this, &timer] {
        if (timer)
            timer->Stop();
        if (OnNext)
            RunGuarded([this] { OnNext(this); });
    });
    timer->Start(ms);
}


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
