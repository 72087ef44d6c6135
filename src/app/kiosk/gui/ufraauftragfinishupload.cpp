/*
 * Runs the transfer of an order to the lab: one page drives the upload, a second one shows the
 * order number afterwards. StartUpload has SecureAuftrag store the order, then starts a sender
 * thread whose callbacks fill the grid and whose finished signal reaches UploadFinished through
 * the event loop. Buttons and hint are derived anew by UpdateButtons from m_sender and the failure
 * flags, so a change to these has to be followed by that call. A replaced sender waits in m_ended
 * until its thread is done. After a refused login m_leftQueued, m_leftStand and m_store together
 * describe the copy still queued.
 */
#include "ufraauftragfinishupload.h"

#include "business/order/uauftrag.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsenderstatushandler.h"
#include "business/transfer/uauftraguploadstore.h"
#include "business/transfer/uauftraguploadvorhersage.h"
#include "gui/printing/uprintwithretry.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/ukiosklook.h"
#include "gui/transfer/usenderquietwatch.h"
#include "gui/ufrastatusgrid.h"
#include "gui/umessagedlg.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <cmath>

namespace pelvaro {

namespace {

// Every protocol setting other than ipFtp counts as HTTP, so a further protocol value would go
// through the HTTP sender until it is handled here.
bool HttpTransport()
{
    return TApplicationSettings::Instance().UserSettings().Internet().Protocol != ipFtp;
}

} // namespace

TFraAuftragFinishUpload::TFraAuftragFinishUpload(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishUpload"), QStringLiteral("layout_upload.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishUpload"));
    grdStatus = new TFraStatusGrid(this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    // The watch reports silence by itself, and the run may have been decided in the meantime; the
    // check keeps a waiting row from appearing below the final result.
    m_quiet = std::make_unique<TSenderQuietWatch>([this] {
        if (!IsUploading())
            return;
        AddStatusLine(TSenderQuietWatch::WaitText());
        UpdateButtons();
    });
}

// The timer goes first so that no pending tick can call OnNext on a half-destroyed page; the
// senders go last because waiting for their threads may take a while.
TFraAuftragFinishUpload::~TFraAuftragFinishUpload()
{
    m_timer.reset();
    m_quiet->Stop();
    StopSenders();
}

// Moves the current sender to the ended ones, asks all that still run to cancel, and then destroys
// them together. Because every cancel is given before the first wait, the threads wind down side
// by side instead of one after the other.
void TFraAuftragFinishUpload::StopSenders()
{
    // their handlers may still be delivered while waiting: they touch nothing now
    m_stopping = true;
    // The watch reads Activity() through a raw pointer to the sender, set in StartUpload, so it
    // has to stop before that sender is destroyed.
    m_quiet->Stop();
    if (m_sender)
        m_ended.push_back(std::move(m_sender));
    for (auto &s : m_ended)
        if (s->isRunning())
            s->Cancel();
    m_ended.clear();  // each waits for its thread
    m_stopping = false;
}

void TFraAuftragFinishUpload::AuftragReleasing(TAuftrag *auftrag)
{
    if (m_sender && m_sender->isRunning())
        LogWarning(QStringLiteral("The order of a running upload is released; the upload stops"));
    // The sender was built from this order and has to be gone before the order is. The queue
    // decision below comes after that, when no run can interfere with the store any more.
    StopSenders();
    if (m_leftQueued && m_store && auftrag) {
        if (m_leftStand.Unveraendert(*auftrag) && m_store->ArchivId() == auftrag->ArchivId)
            LogInfo(Format("Order %s was left after a refused login; it stays in the upload queue for the dealer",
                           m_store->ArchivId()));
        else
            WithdrawLeft(*auftrag);
    }
    m_leftQueued = false;
    m_leftStand = TAuftragPositionenStand();
    m_store.reset();
}

// Does nothing unless a copy was left queued. Both the lines and the ArchivId must match for the
// copy to stay: equal lines under another ArchivId belong to a different order, and the copy is
// withdrawn.
void TFraAuftragFinishUpload::FollowCustomer()
{
    if (!m_leftQueued || !m_store || !Auftrag())
        return;
    if (m_leftStand.Unveraendert(*Auftrag()) && m_store->ArchivId() == Auftrag()->ArchivId)
        return;
    WithdrawLeft(*Auftrag());
}

// Needs m_store to be set, which both callers check. The state is forgotten even when Withdraw
// throws, so the page makes one attempt per copy and a later release or close does not run into
// the same error again.
void TFraAuftragFinishUpload::WithdrawLeft(TAuftrag &auftrag)
{
    const QString id = m_store->ArchivId();
    try {
        m_store->Withdraw(auftrag);
        LogInfo(Format("The customer changed order %s after a refused login; its queued copy is withdrawn", id));
    } catch (const std::exception &e) {
        // the copy stays queued but marked withdrawn: the dealer's queue says
        // so and never sends it
        LogException(ClassName() + QStringLiteral(".WithdrawLeft"), e);
    }
    m_store.reset();
    m_leftQueued = false;
    m_leftStand = TAuftragPositionenStand();
}

void TFraAuftragFinishUpload::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    // Turns a member function into a button callback that runs inside RunGuarded. The inner lambda
    // copies the method pointer, because the outer one has long returned when the button is
    // tapped.
    const auto guarded = [this](void (TFraAuftragFinishUpload::*method)()) {
        return [this, method](TSkinGuiControl *) { RunGuarded([this, method] { (this->*method)(); }); };
    };
    AddSkinButton(QStringLiteral("btnNext"), guarded(&TFraAuftragFinishUpload::btnNextClick));
    AddSkinButton(QStringLiteral("btnPrevious"), guarded(&TFraAuftragFinishUpload::btnPreviousClick));
    AddSkinButton(QStringLiteral("btnCancel"), guarded(&TFraAuftragFinishUpload::btnCancelClick));
    lblHinweis = AddSkinLabel(QStringLiteral("lblHinweis"), HinweisText(THinweis::Uploading), true, TSkinAlignment::Left);
    lblHinweis->WordWrap = true;
    PlaceWidgets();
    // Comes last because SetButton finds the buttons by name in the skin and lblHinweis must exist
    // to receive its text.
    UpdateButtons();
}

void TFraAuftragFinishUpload::Initialize()
{
    TFraAuftragTask::Initialize();
}

void TFraAuftragFinishUpload::resizeEvent(QResizeEvent *event)
{
    TFraAuftragFinishTask::resizeEvent(event);
    PlaceWidgets();
}

void TFraAuftragFinishUpload::PlaceWidgets()
{
    // Sets the grid to its full area first, so the correction below starts from the layout on
    // every call and does not add up over several resizes.
    PlaceStatusGrid(grdStatus);
    // the line under the title takes what its layout gives it; the rows begin below it
    if (lblHinweis && lblHinweis->GetBoundsRect().isValid()) {
        QRect area = grdStatus->geometry();
        const int top = lblHinweis->GetBoundsRect().bottom() + 1 + KioskLook::SpaceS;
        // Moves the top edge down only if at least 100 pixels remain. With a grid from 100 to 600
        // and a label ending so that top is 140, 460 remain and the grid starts at 140; with a
        // grid ending at 220 only 80 would remain, so it keeps its place.
        if (top > area.top() && area.bottom() - top >= 100) {
            area.setTop(top);
            grdStatus->setGeometry(area);
        }
    }
}

// Does nothing before the skin is loaded or when the layout has no control of that name, so a skin
// may leave out a button.
void TFraAuftragFinishUpload::SetButton(const char *name, bool visible, bool enabled)
{
    if (!PaintBox())
        return;
    if (TSkinGuiControl *c = PaintBox()->FindControl(QString::fromLatin1(name))) {
        c->SetVisible(visible);
        c->SetEnabled(enabled);
    }
}

// Goes by the outcome, not by the thread: a sender counts as uploading from its creation until it
// reports sent or failed. A failed sender whose thread still runs is no longer uploading, yet
// CanGoNext refuses it as well until the thread has ended.
bool TFraAuftragFinishUpload::IsUploading() const
{
    return m_sender && !m_sender->Sent() && !m_sender->Failed();
}

// A failed run can be repeated only after its thread has ended, since StartUpload builds the next
// sender from the state of this one. The other two cases have no running sender to wait for.
bool TFraAuftragFinishUpload::CanGoNext()
{
    return (m_sender && m_sender->Failed() && !m_sender->isRunning()) || m_storeFailed || m_afterFailed;
}

void TFraAuftragFinishUpload::UpdateButtons()
{
    const bool failed = (m_sender && m_sender->Failed() && !m_sender->isRunning()) || m_storeFailed;
    SetButton("btnNext", failed || m_afterFailed, failed || m_afterFailed);
    SetButton("btnCancel", IsUploading(), IsUploading());
    // Previous stays visible but can be tapped only after a failure before the lab had the order.
    // With m_afterFailed alone it stays disabled, because the order has already arrived and cannot
    // be taken back here.
    SetButton("btnPrevious", true, failed);
    if (lblHinweis)
        lblHinweis->SetCaption(HinweisText(CurrentHinweis()));
    if (PaintBox())
        PaintBox()->update();
}

TFraAuftragFinishUpload::THinweis TFraAuftragFinishUpload::CurrentHinweis() const
{
    // The flags of the page come before the sender's state: when securing fails on a retry,
    // m_sender still holds the earlier failed run, and its reason would be shown instead of the
    // current one.
    if (m_storeFailed)
        return THinweis::NotSecured;
    if (m_afterFailed)
        return THinweis::AfterFailed;
    if (!m_sender || m_sender->isRunning())
        return THinweis::Uploading;
    if (m_sender->Sent())
        return THinweis::Sent;
    if (!m_sender->Failed())
        return THinweis::Uploading;
    // Refusal and silence are tested before the unreachable case, which looks only at status and
    // index and would otherwise also claim a login that failed before the first file.
    if (m_sender->RefusedByLab())
        return THinweis::Refused;
    if (m_sender->LabSilent())
        return THinweis::Silent;
    // a run given up after its retries ends as aborted too: only the
    // customer's "Abbrechen" is a cancel
    if (m_cancelled && m_sender->StatusCode() == TAuftragSender::ssAborted)
        return THinweis::Cancelled;
    const std::uint8_t status = m_sender->StatusCode();
    // the run that ends with the hint at the internet settings
    if (status == TAuftragSender::ssError && m_sender->LastIndex() == -1)
        return THinweis::Unreachable;
    return THinweis::Failed;
}

// Cancelled has its own ending because Next continues that run, and AfterFailed offers no way back
// since Previous is disabled then. The quoted words are what the customer looks for on the
// buttons, so they have to fit the captions in the skin. A new THinweis value without a case would
// give an empty line.
QString TFraAuftragFinishUpload::HinweisText(THinweis hinweis)
{
    const QString retryOrBack = QStringLiteral("Mit \"Wiederholen\" versuchen Sie es noch einmal, mit \"Zurück\" kommen "
                                               "Sie zu Ihrem Auftrag.");
    switch (hinweis) {
    case THinweis::Uploading:
        return QStringLiteral("Ihre Bestellung wird an das Labor übertragen. Bitte warten Sie einen Moment.");
    case THinweis::Sent:
        return QStringLiteral("Ihre Bestellung ist beim Labor eingegangen. Vielen Dank!");
    case THinweis::Refused:
        return QStringLiteral("Der Server des Labors hat die Anmeldung abgelehnt. Ihr Auftrag bleibt gespeichert; Ihr "
                              "Fotohändler überträgt ihn später an das Labor. ")
            + retryOrBack;
    case THinweis::Silent:
        return QStringLiteral("Der Server des Labors antwortet nicht. Ihre Bestellung ist noch nicht beim Labor. ")
            + retryOrBack;
    case THinweis::Unreachable:
        return QStringLiteral("Das Labor ist nicht erreichbar; Ihre Bestellung wurde nicht übertragen. Bitte wenden Sie "
                              "sich an Ihren Fotohändler. ")
            + retryOrBack;
    case THinweis::Cancelled:
        return QStringLiteral("Die Übertragung wurde abgebrochen; Ihre Bestellung ist noch nicht beim Labor. Mit "
                              "\"Wiederholen\" setzen Sie sie fort, mit \"Zurück\" kommen Sie zu Ihrem Auftrag.");
    case THinweis::Failed:
        return QStringLiteral("Bei der Übertragung ist ein Fehler aufgetreten; Ihre Bestellung ist noch nicht beim Labor. ")
            + retryOrBack;
    case THinweis::NotSecured:
        return QStringLiteral("Ihr Auftrag konnte nicht gesichert werden; an das Labor wurde nichts übertragen. Bitte "
                              "wenden Sie sich an Ihren Fotohändler. ")
            + retryOrBack;
    case THinweis::AfterFailed:
        return QStringLiteral("Ihre Bestellung ist beim Labor eingegangen; danach ist ein Fehler aufgetreten. Bitte "
                              "wenden Sie sich an Ihren Fotohändler. Mit \"Wiederholen\" geht es weiter.");
    }
    return {};
}

// Cuts the text to 150 characters so that a long server or exception message cannot flood the row.
void TFraAuftragFinishUpload::AddStatusLine(const QString &text, bool error)
{
    grdStatus->AddStatus(text.left(150), error ? TLogLevel::Error : TLogLevel::Information, -1, true);
    // While the sender runs the grid shows its rows at most ten times a second
    // and the event loop paints; otherwise this thread works on and paints now.
    if (!m_sender || !m_sender->isRunning())
        repaint();
}

void TFraAuftragFinishUpload::SetLastProgress(int percent)
{
    grdStatus->SetProgress(percent);
}

// Leaves m_sender empty, so whatever is still needed from the old sender has to be read before the
// call. A sender whose thread still runs stays in m_ended and is looked at again by the next call
// or by StopSenders; destroying it here would block the page.
void TFraAuftragFinishUpload::ReleaseSender()
{
    if (m_sender)
        m_ended.push_back(std::move(m_sender));
    // only senders whose thread has ended are destroyed
    std::erase_if(m_ended, [](const std::unique_ptr<TAuftragSender> &s) { return s->isFinished() || !s->isRunning(); });
}

// Starts from a clean state on every visit and begins the upload without a tap. It throws when the
// page has no order, before anything is stored or sent.
void TFraAuftragFinishUpload::ShowTask()
{
    TFraAuftragTask::ShowTask();
    grdStatus->Clear();
    if (m_timer)
        m_timer->Stop();
    // With m_sender empty, StartUpload builds a fresh sender, so coming back to this page does not
    // continue the run of an earlier visit; continuing is left to Next on the same visit.
    ReleaseSender();
    m_storeFailed = false;
    m_afterFailed = false;
    // the line under the title says at once that this order is being sent
    PlaceWidgets();
    UpdateButtons();
    LogInfo(QStringLiteral("Using Upload"));
    if (!Auftrag())
        throw Exception(QStringLiteral("No order for the upload"));
    {
        // a sender only for the forecast of its upload files; it is not started
        TAuftragSender forecast(*Auftrag());
        TAuftragUploadVorhersage v;
        v.Calculate(forecast.UploadPositionen(), -1);
        AddStatusLine(EstimateText(v.Estimated));
        LogInfo(Format("Auftrag Size %d KB, Estimated %d KB", static_cast<long long>(v.Source),
                       static_cast<long long>(v.Estimated)));
    }
    if (TKioskApplicationSettings::Instance().FinishSimulation)
        AddStatusLine(QStringLiteral("FinishSimulation aktiv"));
    StartUpload();
}

// Counts 1000 KB to the megabyte, not 1024, so 1500 KB reads as one and a half megabytes.
QString TFraAuftragFinishUpload::EstimateText(std::int64_t kb)
{
    return QStringLiteral("Geschätzte Datenmenge %1 MB").arg(Numbers::FormatFloat(QStringLiteral("#,##0.00"), double(kb) / 1000.0));
}

// Stops the delayed step to the next page and the simulation, which would otherwise call OnNext
// while another page is shown. A running sender is left alone and goes on in the background.
void TFraAuftragFinishUpload::HideTask()
{
    if (m_timer)
        m_timer->Stop();
    TFraAuftragTask::HideTask();
}

// Stands in for a run without storing or sending anything: ten rows at 300 ms each, so the page
// moves on after about three seconds. No sender exists meanwhile, which is why Cancel has nothing
// to stop.
void TFraAuftragFinishUpload::Simulate()
{
    raise();
    QApplication::restoreOverrideCursor();
    m_simulated = 0;
    m_timer = Services::CreateTimer();
    m_timer->SetOnTimer([this] {
        RunGuarded([this] {
            ++m_simulated;
            AddStatusLine(QStringLiteral("Simulating Uploading %1").arg(m_simulated));
            if (m_simulated < 10)
                return;
            // Stopped before OnNext, so that a further tick cannot move on a second time.
            if (m_timer)
                m_timer->Stop();
            if (OnNext)
                OnNext(this);
        });
    });
    m_timer->Start(300);
}

// Makes the order durable and reports whether the upload may go on. On failure it shows the reason
// and sets m_storeFailed, which lets Next run the whole step again and Previous give the order
// back.
bool TFraAuftragFinishUpload::SecureAuftrag()
{
    TAuftrag &auftrag = *Auftrag();
    try {
        // The customer left this screen with the order saved and queued, and
        // sends it now: the queued copy goes (the order may have changed
        // since), and the order is saved anew as it is now.
        if (m_leftQueued && m_store && !auftrag.ArchivId.isEmpty() && m_store->ArchivId() == auftrag.ArchivId) {
            LogInfo(Format("Order %s is sent again by its customer; its queued copy is replaced", auftrag.ArchivId));
            m_store->Withdraw(auftrag);
            m_store.reset();
        }
        // Reached only when Withdraw did not throw. After an exception m_leftQueued is still set,
        // so the next attempt withdraws the old copy before it stores a new one.
        m_leftQueued = false;
        m_leftStand = TAuftragPositionenStand();
        // A retry of the same order keeps its store. A new one is made for the first attempt,
        // after a withdrawal, for a different order, and for an order without an ArchivId, where
        // an equal empty id would prove nothing.
        if (!m_store || m_store->ArchivId() != auftrag.ArchivId || auftrag.ArchivId.isEmpty())
            m_store = std::make_unique<TAuftragUploadStore>();
        const bool keep = TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active;
        if (!m_store->IsStored())
            AddStatusLine(QStringLiteral("Auftrag sichern"));
        // With nine pictures there are ten steps, so progress 5 shows 50 percent. The cap keeps a
        // higher count at 100: progress 12 is taken as 10.
        const int files = int(auftrag.GetBildPositionen().size()) + 1;  // and the order file
        m_store->Store(auftrag, keep, [this, files](TAuftragExporter &e) {
            SetLastProgress(int(std::lround(std::min(e.Progress, files) * 100.0 / files)));
        });
        m_storeFailed = false;
        return true;
    } catch (const std::exception &e) {
        LogException(ClassName() + QStringLiteral(".SecureAuftrag"), e);
        AddStatusLine(QStringLiteral("Der Auftrag konnte nicht gesichert werden: ") + ExceptionMessage(e), true);
        m_storeFailed = true;
        return false;
    }
}

// Serves the first attempt and each retry. The sequence is fixed: store the order, build the next
// sender while the old one still exists, release the old one, connect everything, then start the
// thread.
void TFraAuftragFinishUpload::StartUpload()
{
    if (TKioskApplicationSettings::Instance().FinishSimulation) {
        Simulate();
        return;
    }
    if (!Auftrag())
        throw Exception(QStringLiteral("No order for the upload"));
    // The destructor refreshes buttons and hint on every way out below, including a failed
    // SecureAuftrag and an exception, so no return needs its own call.
    struct Update
    {
        TFraAuftragFinishUpload *p;
        ~Update() { p->UpdateButtons(); }
    } update{this};
    BeforeUpload();
    // durable first: nothing reaches the lab before the order is archived and queued
    if (!SecureAuftrag())
        return;
    const bool http = HttpTransport();
    AddStatusLine(http ? QStringLiteral("Übertragung mit Http starten") : QStringLiteral("Übertragung mit Ftp starten"));
    // With a previous sender the new one is built by the TContinue constructor and carries on from
    // it; without one it starts from the order alone.
    const auto make = [&](TAuftragSender *previous) -> std::unique_ptr<TAuftragSender> {
        if (previous) {
            if (http)
                return std::make_unique<TAuftragHttpSender>(*previous, TAuftragSender::TContinue{});
            return std::make_unique<TAuftragFtpSender>(*previous, TAuftragSender::TContinue{});
        }
        if (http)
            return std::make_unique<TAuftragHttpSender>(*Auftrag());
        return std::make_unique<TAuftragFtpSender>(*Auftrag());
    };
    std::unique_ptr<TAuftragSender> next;
    if (!m_sender) {
        next = make(nullptr);
    } else if ((m_sender->TransportType() == 'H') == http) {
        // Same transport as before, so the run is continued. Comparing the two booleans covers
        // both directions: an HTTP sender with HTTP set gives true and true, an FTP sender with
        // FTP set gives false and false.
        next = make(m_sender.get());
    } else {
        const QString old = m_sender->ClassName();
        next = make(nullptr);
        LogInfo(Format("Upload class changed from %s to %s", old, next->ClassName()));
        // A run begun over one protocol is not continued over the other: it is given up at the
        // lab's side of the old sender and in the store before the new sender takes over. This has
        // to happen before ReleaseSender, which empties m_sender.
        m_sender->CancelOrder();
        m_store->Reset();
    }
    ReleaseSender();
    m_sender = std::move(next);
    // A cancel belongs to one run. Left set, it would make a later abort after failed retries look
    // like the customer's own cancel.
    m_cancelled = false;
    TApplicationSettings::Instance().DoProgress(0, 0);
    // Store and callbacks are attached before start(), so the first report of the thread already
    // finds its receiver.
    m_store->Attach(*Auftrag(), *m_sender);
    m_sender->OnStatus = [this](TAuftragSender *s) { SenderStatus(s); };
    m_sender->OnProgress = [this](TAuftragSender *s) { SenderProgress(s); };
    TAuftragSender *started = m_sender.get();
    // The signal is queued into the page's thread and may arrive after a retry has replaced the
    // sender. The captured pointer is only compared with m_sender, not followed, so a late end of
    // an older run is ignored.
    connect(started, &QThread::finished, this, [this, started] {
        if (started == m_sender.get())
            RunGuarded([this] { UploadFinished(); });
    }, Qt::QueuedConnection);
    // The sender's rows and percentages come queued while it goes on: the page
    // takes them without painting, and paints what came at most ten times a second.
    grdStatus->SetPaintInterval(100);
    m_sender->start();
    // This lambda does follow the raw pointer. It holds because UploadFinished and StopSenders
    // stop the watch before the sender can be released.
    m_quiet->Start([started] { return started->Activity(); });
}

void TFraAuftragFinishUpload::SenderStatus(TAuftragSender *sender)
{
    if (m_stopping)
        return;
    // Counts as a sign of life even when the status gives no text and therefore no row.
    m_quiet->Reported();
    TAuftragSenderStatusHandler handler;
    handler.Fill(*sender);
    if (!handler.Text.isEmpty())
        AddStatusLine(handler.Text, handler.Kind == TAuftragSenderStatusHandler::skError);
}

void TFraAuftragFinishUpload::SenderProgress(TAuftragSender *sender)
{
    if (m_stopping)
        return;
    m_quiet->Reported();
    SetLastProgress(sender->Progress());
    const int files = int(sender->UploadPositionen().size());
    const int last = sender->LastIndex();
    // LastIndex is the last completed file, -1 before the first. With 4 files, index 1 and 50
    // percent of the third, the sum is 2.5 of 4, or 62.5, rounded to 63. Nothing is reported once
    // the last file is complete, and the test for files above 0 prevents a division by zero.
    if (files > 0 && last < files - 1)
        TApplicationSettings::Instance().DoProgress(
            1, int(std::lround((last + 1 + sender->Progress() / 100.0) / files * 100.0)));
}

// Runs in the page's thread when the current sender has ended, and sorts the result: a failure
// leaves the page open for Next or Previous, a success closes the queue entry, runs the hooks and
// moves on.
void TFraAuftragFinishUpload::UploadFinished()
{
    // Declared first so that its destructor runs last: RunEnded goes out on each return path,
    // after flags and buttons have their final state.
    struct Ended
    {
        TFraAuftragFinishUpload *p;
        ~Ended() { Q_EMIT p->RunEnded(); }
    } ended{this};
    m_quiet->Stop();
    grdStatus->SetPaintInterval(0);
    UpdateButtons();
    TApplicationSettings::Instance().DoProgress(2, 0);
    const std::uint8_t status = m_sender->StatusCode();
    // The status is tested besides Failed(), so an aborted or faulty run cannot fall through to
    // Finished and leave the queue as if it had been delivered.
    if (m_sender->Failed() || status == TAuftragSender::ssAborted || status == TAuftragSender::ssError) {
        // the hint only where the station may be at fault: a lab that refused
        // the session or stayed silent at the login has said so in the row before
        if (status == TAuftragSender::ssError && m_sender->LastIndex() == -1 && !m_sender->RefusedByLab()
            && !m_sender->LabSilent())
            AddStatusLine(QStringLiteral("Bitte überprüfen Sie Ihre Interneteinstellungen (Menü Konfiguration - Internet)."),
                          true);
        UpdateButtons();
        return;
    }
    try {
        // The lab's number goes to the store before the hooks run, so an error in UploadSucceeded
        // or AfterUpload no longer affects the completed queue entry.
        m_store->Finished(m_sender->AuftragNr());
        UploadSucceeded();
        AfterUpload();
    } catch (const std::exception &e) {
        // the order is at the lab; what failed afterwards does not hold the customer
        LogException(ClassName() + QStringLiteral(".AfterUpload"), e);
        AddStatusLine(ExceptionMessage(e), true);
        m_afterFailed = true;
        UpdateButtons();
        return;
    }
    // Leaves the success visible for a second. m_timer holds the delay, so HideTask or ShowTask
    // can still stop it.
    GoNextAfter(m_timer, 1000);
}

void TFraAuftragFinishUpload::btnNextClick()
{
    // The lab already has the order in this case; going through StartUpload would send it a second
    // time, so Next only moves on.
    if (m_afterFailed) {
        m_afterFailed = false;
        if (OnNext)
            OnNext(this);
        return;
    }
    // GoNext() arrives here too, without the button's enabled state in between, so the condition
    // is tested again.
    if (!CanGoNext())
        return;
    StartUpload();
}

void TFraAuftragFinishUpload::btnCancelClick()
{
    try {
        if (m_sender) {
            // Set before Cancel(), so that the hint already tells a customer's cancel from other
            // aborts when the end is reported. The page does not wait here; the buttons change
            // when UploadFinished runs.
            m_cancelled = true;
            m_sender->Cancel();
        }
    } catch (const std::exception &e) {
        LogError(Format("%s.btnCancelClick: %s", ClassName(), ExceptionMessage(e)));
    }
}

// Gives the order back after a failure. After a refused login the stored copy stays queued and the
// page remembers it; in the other cases it is withdrawn, so that an order the customer goes on
// editing is not sent from the queue.
void TFraAuftragFinishUpload::btnPreviousClick()
{
    const bool failed = (m_sender && m_sender->Failed() && !m_sender->isRunning()) || m_storeFailed;
    if (!failed)
        return;
    // After a refused login the screen said the order stays saved and can be
    // sent later: it stays queued, to be registered anew from the queue, for
    // as long as the customer leaves it as it is.
    const bool keep = m_sender && m_sender->RefusedByLab() && m_store && m_store->IsStored();
    if (MessageDlg(keep ? KeepQuestion() : QStringLiteral("Wenn Sie fortfahren wird der aktuelle Upload abgebrochen. Wollen Sie fortfahren?"),
                   TMsgDlgType::Confirmation, mbYes | mbNo)
        != mrYes)
        return;
    if (m_sender)
        m_sender->CancelOrder();
    if (keep) {
        // m_store is kept on purpose: FollowCustomer, AuftragReleasing and SecureAuftrag need it
        // to withdraw the copy if the order changes or is sent again.
        m_store->Reset();
        m_leftQueued = true;
        // Records the lines as they are at this moment; Unveraendert later compares the order with
        // this snapshot.
        if (Auftrag())
            m_leftStand = TAuftragPositionenStand(*Auftrag());
        LogWarning(Format("The login of order %s was refused; it stays in the upload queue", m_store->ArchivId()));
    } else {
        // the order goes back to the customer: its secured copy is not sent later
        if (m_store && Auftrag())
            m_store->Withdraw(*Auftrag());
        m_store.reset();
    }
    ReleaseSender();
    m_storeFailed = false;
    UpdateButtons();
    if (OnPrevious)
        OnPrevious(this);
}

QString TFraAuftragFinishUpload::KeepQuestion()
{
    return QStringLiteral("Ihr Auftrag bleibt gespeichert; Ihr Fotohändler überträgt ihn später an das Labor, Sie "
                          "müssen dafür nichts weiter tun. Sie können den Auftrag auch ändern oder löschen: dann wird "
                          "der gespeicherte Auftrag nicht übertragen, und einen geänderten Auftrag senden Sie selbst "
                          "neu ab. Wollen Sie zurück zum Auftrag?");
}

// Refuses to close during an upload and otherwise leaves canClose as the caller passed it. A
// failed run does not hold the program, because its order remains queued.
void TFraAuftragFinishUpload::CloseQuery(QObject *, bool &canClose)
{
    // Comes first so that a copy which no longer matches the order is withdrawn before the program
    // can end.
    FollowCustomer();
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
    if (IsUploading()) {
        MessageDlg(QStringLiteral("Die Applikation kann nicht beendet werden wenn ein Upload aktiv ist."),
                   TMsgDlgType::Warning, mbOK);
        canClose = false;
        return;
    }
    if (m_sender && m_sender->Failed()) {
        m_sender->CancelOrder();
        // the order stays queued and is registered anew from the queue
        if (m_store)
            m_store->Reset();
        LogWarning(Format("Upload of order %s failed; it stays in the upload queue", m_store ? m_store->ArchivId() : QString()));
    }
}

// --- the station's upload screen ----------------------------------------------

TFraAuftragFinishUploadKiosk::TFraAuftragFinishUploadKiosk(QWidget *owner) : TFraAuftragFinishUpload(owner)
{
    SetClassName(QStringLiteral("TFraAuftragFinishUploadKiosk"));
}

// Shows a row and a full bar; the archive itself is not written here. It is called inside the try
// block of UploadFinished, so an exception leads to the AfterFailed hint.
void TFraAuftragFinishUploadKiosk::AfterUpload()
{
    // the order was archived before it went; its archive now carries the lab's number
    if (TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active) {
        AddStatusLine(QStringLiteral("Auftrag archivieren."));
        SetLastProgress(100);
    }
}

// --- result screen -----------------------------------------------------------

TFraAuftragFinishUpload2::TFraAuftragFinishUpload2(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishUpload2"), QStringLiteral("layout_upload2.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishUpload2"));
}

void TFraAuftragFinishUpload2::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
    lblAuftragsNrCaption = AddSkinLabel(QStringLiteral("lblAuftragsNrCaption"), QStringLiteral("Ihre Auftragsnummer lautet"),
                                        true, TSkinAlignment::Left);
    // The number is a placeholder for the layout until ShowTask puts in that of the order.
    lblAuftragsNr = AddSkinLabel(QStringLiteral("lblAuftragsNr"), QStringLiteral("4711"), true, TSkinAlignment::Left);
    // A label may be null here, and is then skipped.
    for (TSkinGuiLabel *l : {lblAuftragsNrCaption, lblAuftragsNr})
        if (l)
            l->SetFontSize(16);
}

// Sets the number on each visit, since the page object is reused for later orders. Without an
// order the previous caption stays.
void TFraAuftragFinishUpload2::ShowTask()
{
    TFraAuftragTask::ShowTask();
    if (lblAuftragsNr && Auftrag())
        lblAuftragsNr->SetCaption(Auftrag()->AuftragId);
    if (PaintBox())
        PaintBox()->update();
}

// BeforeNext runs ahead of the page change, so a subclass can still act, or stop the step by
// throwing.
void TFraAuftragFinishUpload2::btnNextClick()
{
    BeforeNext();
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishUpload2Kiosk::TFraAuftragFinishUpload2Kiosk(QWidget *owner) : TFraAuftragFinishUpload2(owner)
{
    SetClassName(QStringLiteral("TFraAuftragFinishUpload2Kiosk"));
}

// Prints on every call: showing the page again for the same order prints another confirmation.
void TFraAuftragFinishUpload2Kiosk::ShowTask()
{
    TFraAuftragFinishUpload2::ShowTask();
    if (Auftrag())
        PrintAuftragsBestaetigung(*Auftrag());
}

} // namespace pelvaro
