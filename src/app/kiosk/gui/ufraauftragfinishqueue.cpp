/*
 * Hands a finished order over to the upload queue and moves on by itself when that worked.
 * ShowTask() starts the attempt, and btnNextClick() repeats it as long as m_done is false. m_store
 * is kept between attempts, so a retry after a voucher error continues with the same stored order.
 * One timer serves both the automatic step forward and the simulation, and it is stopped whenever
 * the page is left so that it cannot raise OnNext later.
 */
#include "ufraauftragfinishqueue.h"

#include "business/order/uauftrag.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/printing/uprintwithretry.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrastatusgrid.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <cmath>

namespace pelvaro {

TFraAuftragFinishQueue::TFraAuftragFinishQueue(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishQueue"), QStringLiteral("layout_queue.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishQueue"));
    grdStatus = new TFraStatusGrid(this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
}

// Defined here because the header only forward-declares the timer and the store, and unique_ptr
// needs the complete types to delete them.
TFraAuftragFinishQueue::~TFraAuftragFinishQueue() = default;

void TFraAuftragFinishQueue::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
    AddSkinButton(QStringLiteral("btnPrevious"),
                  [this](TSkinGuiControl *) { RunGuarded([this] { btnPreviousClick(); }); });
    PlaceWidgets();
}

void TFraAuftragFinishQueue::resizeEvent(QResizeEvent *event)
{
    TFraAuftragFinishTask::resizeEvent(event);
    PlaceWidgets();
}

void TFraAuftragFinishQueue::PlaceWidgets()
{
    PlaceStatusGrid(grdStatus);
}

void TFraAuftragFinishQueue::AddRow(const QString &text, bool error)
{
    grdStatus->AddStatus(text.left(255), error ? TLogLevel::Error : TLogLevel::Information, -1, true);
}

void TFraAuftragFinishQueue::ArchiveProgress(int progress)
{
    // Turns a count of lines into percent. With 3 photo lines, progress 2 gives 66.7, shown as 67,
    // and progress 4 is capped at 3 and gives 100. The minimum of 1 avoids a division by zero for
    // an order without photo lines.
    const int lines = std::max<int>(1, int(Auftrag() ? Auftrag()->GetBildPositionen().size() : 1));
    grdStatus->SetProgress(int(std::lround(std::min(progress, lines) * 100.0 / lines)));
}

void TFraAuftragFinishQueue::ShowTask()
{
    TFraAuftragTask::ShowTask();
    grdStatus->Clear();
    // A timer left from an earlier visit could otherwise move the page on during the new attempt.
    if (m_timer)
        m_timer->Stop();
    repaint();
    m_done = false;
    if (TKioskApplicationSettings::Instance().FinishSimulation) {
        AddRow(QStringLiteral("FinishSimulation aktiv"));
        QApplication::restoreOverrideCursor();
        m_simulated = 0;
        m_timer = Services::CreateTimer();
        m_timer->SetOnTimer([this] {
            ++m_simulated;
            AddRow(QStringLiteral("Simulating Queue %1").arg(m_simulated));
            // The first nine ticks only add a row. The tenth stops the timer before OnNext, so no
            // further tick follows the page change.
            if (m_simulated < 10)
                return;
            if (m_timer)
                m_timer->Stop();
            if (OnNext)
                RunGuarded([this] { OnNext(this); });
        });
        m_timer->Start(300);
        return;
    }
    // On failure no timer is started: the error row stays on screen until the customer presses
    // Next or Previous.
    if (!QueueAuftrag())
        return;
    GoNextAfter(m_timer, 1500);
}

// Errors from storing and redeeming become rows and a false result; only a missing order is raised
// to the caller. Calling it again is the normal way to retry.
bool TFraAuftragFinishQueue::QueueAuftrag()
{
    if (!Auftrag())
        throw Exception(QStringLiteral("No order to queue"));
    TAuftrag &auftrag = *Auftrag();
    try {
        // archive and queue first: a voucher is used up only for a queued order
        if (!m_store || auftrag.ArchivId.isEmpty() || m_store->ArchivId() != auftrag.ArchivId) {
            // Taken on the first attempt, after a failed store, or when the kept store belongs to
            // another order's archive id.
            m_store = std::make_unique<TAuftragUploadStore>();
            AddRow(QStringLiteral("Auftrag speichern"));
            m_store->Store(auftrag, true, [this](TAuftragExporter &e) { ArchiveProgress(e.Progress); });
            AddRow(QStringLiteral("Auftrag mit Id ") + auftrag.ArchivId + QStringLiteral(" gespeichert."));
            AddRow(QStringLiteral("Auftrag in Queue hinzugefügt."));
        } else {
            // The order is already stored under this id, typically after a voucher error. It is
            // stored again through the same object, without new rows.
            m_store->Store(auftrag, true);
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("TFraAuftragFinishQueue.QueueAuftrag"), e);
        // Dropping the store makes the next attempt start afresh with a new one.
        m_store.reset();
        AddRow(QStringLiteral("Der Auftrag konnte nicht gespeichert werden: ") + ExceptionMessage(e), true);
        return false;
    }
    if (auftrag.HasGutschein() && !auftrag.Gutschein().Used) {
        try {
            AddRow(QStringLiteral("Gutschein abrufen"));
            // Read before GutscheinRequested(), so that Redeem() learns what an earlier attempt
            // left in the record and not what this one is about to note.
            const bool underWay = m_store->Record().GutscheinPending;
            m_store->GutscheinRequested();
            auftrag.Gutschein().Redeem(underWay);
            m_store->GutscheinRedeemed();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("TFraAuftragFinishQueue.QueueAuftrag"), e);
            AddRow(QStringLiteral("Der Gutschein konnte nicht eingelöst werden: ") + ExceptionMessage(e), true);
            // m_store is kept on purpose: the order is stored by now, and only the voucher step is
            // still open.
            return false;
        }
    }
    m_done = true;
    return true;
}

void TFraAuftragFinishQueue::HideTask()
{
    if (m_timer)
        m_timer->Stop();
    TFraAuftragTask::HideTask();
}

void TFraAuftragFinishQueue::btnNextClick()
{
    if (!m_done && !TKioskApplicationSettings::Instance().FinishSimulation && !QueueAuftrag())
        return;
    // After a successful queueing the automatic step may still be pending; stopping it keeps
    // OnNext from being raised twice.
    if (m_timer)
        m_timer->Stop();
    if (OnNext)
        OnNext(this);
}

void TFraAuftragFinishQueue::btnPreviousClick()
{
    if (m_timer)
        m_timer->Stop();
    // back to the customer: the queued copy must not be sent as well
    if (m_store && Auftrag())
        m_store->Withdraw(*Auftrag());
    // Must follow Withdraw(), which needs the store. With m_done cleared too, the next visit
    // archives and queues the order anew.
    m_store.reset();
    m_done = false;
    if (OnPrevious)
        OnPrevious(this);
}

// --- result screen -----------------------------------------------------------

TFraAuftragFinishQueue2::TFraAuftragFinishQueue2(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishQueue2"), QStringLiteral("layout_queue2.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishQueue2"));
}

void TFraAuftragFinishQueue2::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
}

void TFraAuftragFinishQueue2::ShowTask()
{
    TFraAuftragTask::ShowTask();
    if (Auftrag())
        PrintAuftragsBestaetigung(*Auftrag());
}

void TFraAuftragFinishQueue2::btnNextClick()
{
    if (OnNext)
        OnNext(this);
}

} // namespace pelvaro
