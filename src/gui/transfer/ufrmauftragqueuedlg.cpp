/*
 * Uploads the queued orders one after another, each in a sender thread of its own. btnStartClick
 * fetches an order through LoadNextAuftrag, NewSender picks the transport and the starting point,
 * and Start hooks up the reports and runs the thread. Its end comes back to SenderTerminated,
 * which after a success calls btnStartClick again, so the run goes on until no usable order is
 * left. After a failure m_sender stays set, and that alone makes the next start continue the same
 * order instead of loading another. m_auftrag and m_store belong to the order m_sender is sending.
 */
#include "ufrmauftragqueuedlg.h"

#include "gui/records/utouchlook.h"

#include "urptauftragsuploadprotokoll.h"
#include "usenderquietwatch.h"
#include "gui/printing/ufrmreportpreview.h"
#include "business/order/uauftrag.h"
#include "business/records/uauftragarchivcrawler.h"
#include "business/records/uauftragimporter.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsenderstatushandler.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/ufrastatusgrid.h"
#include "gui/umessagedlg.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelvaro {

TFrmAuftragQueueDlg::TFrmAuftragQueueDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAuftragQueueDlg"));
    setWindowTitle(QStringLiteral("Auftrag Queue uploaden"));
    resize(800, 560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("In diesem Fenster können Sie die in der Queue befindlichen Aufträge an den Server übermitteln."), this));
    m_status = new TFraStatusGrid(this);
    m_status->setObjectName(QStringLiteral("FraStatus"));
    layout->addWidget(m_status, 1);
    auto *buttons = new QHBoxLayout();
    m_btnStart = new QPushButton(QStringLiteral("&Starten"), this);
    m_btnStart->setObjectName(QStringLiteral("btnStart"));
    m_btnCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnPrint = new QPushButton(QStringLiteral("Protokoll &drucken"), this);
    m_btnPrint->setObjectName(QStringLiteral("btnPrint"));
    // Alt+S starts, as its caption promises; each mnemonic names one button.
    m_btnClose = new QPushButton(QStringLiteral("Schl&ießen"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {m_btnStart, m_btnCancel, m_btnPrint, m_btnClose}) {
        b->setMinimumHeight(64);
        // Qt makes an auto-default button the default one while it has the focus; with that
        // switched off Start stays the default wherever the focus is.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Return presses Start (Escape closes, through reject).
    m_btnStart->setDefault(true);
    layout->addLayout(buttons);
    connect(m_btnStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStartClick(); }); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnPrintClick(); }); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] {
        if (m_btnClose->isEnabled())
            close();
    });

    // The watch can still fire between the sender's last step and SenderTerminated, which stops
    // it. The check keeps a waiting row from appearing after an order that was already sent or has
    // failed.
    m_quiet = std::make_unique<TSenderQuietWatch>([this] {
        if (!IsUploading())
            return;
        AddRow(TSenderQuietWatch::WaitText());
        UpdateButtons();
    });

    m_queue = std::make_unique<TAuftragQueue>();
    m_archivDirectory = TAuftragUploadStore::DefaultDirectory();
    // Runs before the count row below, so that the number includes the orders put back here. A
    // failure is only logged; the dialog then opens with the queue as it stands.
    try {
        // orders whose station died between archiving and queueing
        for (const QString &id : TAuftragUploadRecord::Requeue(*m_queue, m_archivDirectory))
            LogWarning(QStringLiteral("Auftrag ") + id + QStringLiteral(" queued again from its upload record"));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("TFrmAuftragQueueDlg: upload records"), e);
    }
    AddRow(QueueCountText(m_queue->GetCount()));
    UpdateButtons();
    DressAsKioskDialog(this, windowTitle(), 0.8);
    for (QLabel *label : findChildren<QLabel *>())
        label->setWordWrap(true);
    if (auto *grid = m_status->findChild<QTableWidget *>()) {
        // Rows grow with a wrapped status, never below the touch size.
        grid->verticalHeader()->setMinimumSectionSize(TouchLook(this).minKey);
        grid->verticalHeader()->setDefaultSectionSize(TouchLook(this).minKey);
    }
    m_btnStart->setProperty("kioskRole", QStringLiteral("primary"));
    m_btnCancel->setProperty("kioskRole", QStringLiteral("danger"));
}

TFrmAuftragQueueDlg::~TFrmAuftragQueueDlg()
{
    // The order matters: the sender's last reports still call m_quiet->Reported(), which does
    // nothing once the watch is stopped. Left to the member destructors, m_quiet, declared last,
    // would be gone before the sender and those calls would reach a destroyed object.
    m_quiet->Stop();
    // the sender's destructor stops it and waits, delivering its last reports
    m_sender.reset();
    m_ended.clear();
}

// Longer texts lose everything after 255 characters, which can hit the rows that carry an
// exception's message.
void TFrmAuftragQueueDlg::AddRow(const QString &text, bool error)
{
    m_status->AddStatus(text.left(255), error ? TLogLevel::Error : TLogLevel::Information, -1, true);
}

bool TFrmAuftragQueueDlg::IsUploading() const
{
    return m_sender && !m_sender->Sent() && !m_sender->Failed() && m_sender->isRunning();
}

// Between the sender's success and the end of its thread neither idle nor IsUploading holds, so
// all four buttons are disabled for that moment. The next call, from SenderTerminated, enables
// them again.
void TFrmAuftragQueueDlg::UpdateButtons()
{
    const bool idle = !m_sender || m_sender->Failed() || !m_sender->isRunning();
    m_btnStart->setEnabled(idle);
    m_btnPrint->setEnabled(idle && !m_uploaded.empty());
    m_btnClose->setEnabled(idle);
    m_btnCancel->setEnabled(IsUploading());
}

// Zero takes the plural as well: "Es sind 0 Aufträge in der Queue vorhanden."
QString TFrmAuftragQueueDlg::QueueCountText(int count)
{
    return count == 1 ? QStringLiteral("Es ist 1 Auftrag in der Queue vorhanden.")
                      : QStringLiteral("Es sind %1 Aufträge in der Queue vorhanden.").arg(count);
}

QString TFrmAuftragQueueDlg::UploadedCountText(int count)
{
    return count == 1 ? QStringLiteral("Es wurde 1 Auftrag übertragen")
                      : QStringLiteral("Es wurden %1 Aufträge übertragen").arg(count);
}

// Three starting points, in this order: a previous sender of this dialog is continued, else the
// checkpoint in the order's upload record, else the order starts from the beginning. The protocol
// is read from the settings at each call, so a continued order uses the transport configured now;
// everything but ipFtp means Http.
std::unique_ptr<TAuftragSender> TFrmAuftragQueueDlg::NewSender(TAuftrag &auftrag, const TAuftragSender *previous)
{
    const bool http = TApplicationSettings::Instance().UserSettings().Internet().Protocol != ipFtp;
    AddRow(http ? QStringLiteral("Übertragung mit Http starten") : QStringLiteral("Übertragung mit Ftp starten"));
    if (previous) {
        if (http)
            return std::make_unique<TAuftragHttpSender>(*previous, TAuftragSender::TContinue{});
        return std::make_unique<TAuftragFtpSender>(*previous, TAuftragSender::TContinue{});
    }
    if (m_store && m_store->Record().Checkpoint) {
        // continues where the record says the order stopped
        const TAuftragSenderCheckpoint &cp = *m_store->Record().Checkpoint;
        if (http)
            return std::make_unique<TAuftragHttpSender>(auftrag, cp);
        return std::make_unique<TAuftragFtpSender>(auftrag, cp);
    }
    if (http)
        return std::make_unique<TAuftragHttpSender>(auftrag);
    return std::make_unique<TAuftragFtpSender>(auftrag);
}

// Takes the first queued order that can be sent and leaves it in m_auftrag and m_store; returns
// false when no id is left to try. With A in m_skipped, B without an archive and C intact, A is
// passed over silently, B gets an error row and joins m_skipped, and C is loaded.
bool TFrmAuftragQueueDlg::LoadNextAuftrag()
{
    m_queue->GetCount();  // reads the file anew
    for (const QString &id : m_queue->Ids()) {
        if (m_skipped.contains(id))
            continue;
        auto auftrag = std::make_unique<TAuftrag>();
        AddRow(QStringLiteral("Auftrag ") + id + QStringLiteral(" verarbeiten"));
        try {
            AddRow(QStringLiteral("Suchen"));
            TAuftragArchivCrawler crawler(m_archivDirectory);
            crawler.Find(id, [this](TAuftragArchivCrawler &c) { m_status->SetProgress(c.Progress); });
            if (crawler.FileName.isEmpty()) {
                AddRow(QStringLiteral("ArchivId %1 nicht gefunden").arg(id), true);
                // This method runs again after each upload; without the entry the same id would be
                // searched for and reported every time.
                m_skipped.insert(id);
                continue;
            }
            AddRow(QStringLiteral("Importieren"));
            TAuftragImporter importer;
            importer.Import(crawler.FileName, *auftrag, [this](TAuftragImporter &i) { m_status->SetProgress(i.Progress); });
            // The protocol prints this id, and SenderTerminated removes the order from the queue
            // by it when there is no store, so it must not stay empty.
            if (auftrag->ArchivId.isEmpty())
                auftrag->ArchivId = id;
            auto store = std::make_unique<TAuftragUploadStore>(m_archivDirectory);
            // The store gets the plain pointer. It stays valid when the unique_ptr is moved to
            // m_auftrag below, because only the ownership moves and not the order itself.
            store->Adopt(id, auftrag.get());
            if (store->Rebuilt())
                AddRow(QStringLiteral("Die Uploaddaten von Auftrag %1 waren beschädigt und wurden neu erstellt; "
                                      "der Auftrag wird vollständig neu übertragen.").arg(id));
            // Tested before the finished state and before any sender exists, so a withdrawn order
            // goes no further even if its record holds a checkpoint to continue from.
            if (store->Record().Withdrawn) {
                // the customer changed or deleted the order after its copy was
                // queued, and the copy could not be taken out then
                AddRow(QStringLiteral("Auftrag %1 wurde vom Kunden geändert oder gelöscht und wird nicht übertragen.")
                           .arg(id),
                       true);
                LogWarning(Format("Order %s was withdrawn by its customer; its queued copy is not sent", id));
                m_skipped.insert(id);
                try {
                    m_queue->Remove(id);
                } catch (const std::exception &e) {
                    // it stays marked: the next run says the same and sends nothing
                    LogException(QStringLiteral("TFrmAuftragQueueDlg.Withdrawn ") + id, e);
                }
                continue;
            }
            if (store->Record().State == TAuftragUploadRecord::rsFinished) {
                // the lab confirmed it before the station could note it in the queue
                const auto &cp = store->Record().Checkpoint;
                store->Finished(cp ? cp->AuftragNr : QString());
                AddRow(QStringLiteral("Auftrag ") + id + QStringLiteral(" wurde bereits übertragen."));
                continue;
            }
            // Last step of the try block: an exception further up leaves m_store untouched, and
            // the half-loaded store and order are released with their local pointers.
            m_store = std::move(store);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("TFrmAuftragQueueDlg.ImportAuftrag ") + id, e);
            AddRow(QStringLiteral("Auftrag %1 konnte nicht importiert werden: %2").arg(id, ExceptionMessage(e)), true);
            m_skipped.insert(id);
            continue;
        }
        m_auftrag = std::move(auftrag);
        return true;
    }
    return false;
}

void TFrmAuftragQueueDlg::Start(TAuftragSender &sender)
{
    // The store and both callbacks are attached before start(), so that the first report of the
    // thread already finds its receivers.
    if (m_store)
        m_store->Attach(*m_auftrag, sender);
    sender.OnStatus = [this](TAuftragSender *s) {
        m_quiet->Reported();
        TAuftragSenderStatusHandler handler;
        handler.Fill(*s);
        if (!handler.Text.isEmpty())
            AddRow(handler.Text, handler.Kind == TAuftragSenderStatusHandler::skError);
    };
    sender.OnProgress = [this](TAuftragSender *s) {
        m_quiet->Reported();
        m_status->SetProgress(s->Progress());
    };
    // Queued, so that SenderTerminated runs from the dialog's event loop and not inside the
    // finishing thread; it touches widgets and starts the next order.
    connect(&sender, &QThread::finished, this, [this] { SenderTerminated(); }, Qt::QueuedConnection);
    sender.start();
    // The function keeps a reference to the sender, so the watch has to be stopped before that
    // sender is destroyed; SenderTerminated and the destructor both do this first.
    m_quiet->Start([&sender] { return sender.Activity(); });
}

void TFrmAuftragQueueDlg::btnStartClick()
{
    m_btnStart->setEnabled(false);
    m_btnCancel->setEnabled(false);
    m_btnClose->setEnabled(false);
    m_ended.clear();  // senders of earlier runs have ended by now
    // Sets the buttons on every way out, the early return and exceptions included. On success it
    // runs after Start, when the thread is running, and so enables Cancel only.
    struct Update
    {
        TFrmAuftragQueueDlg *d;
        ~Update() { d->UpdateButtons(); }
    } update{this};
    // A sender still in m_sender did not finish its order. It must live until NewSender has built
    // the successor from it, and is only then parked in m_ended.
    if (m_sender) {
        std::unique_ptr<TAuftragSender> previous = std::move(m_sender);
        m_sender = NewSender(*m_auftrag, previous.get());
        m_ended.push_back(std::move(previous));
    } else {
        if (!LoadNextAuftrag())
            return;
        m_sender = NewSender(*m_auftrag, nullptr);
    }
    Start(*m_sender);
}

void TFrmAuftragQueueDlg::SenderTerminated()
{
    m_quiet->Stop();
    if (m_sender && m_sender->Sent()) {
        try {
            if (m_store)
                m_store->Finished(m_sender->AuftragNr());
            else
                m_queue->Remove(m_auftrag->ArchivId);
        } catch (const std::exception &e) {
            HandleException(QString(), e);
        }
        m_store.reset();
        m_uploaded.push_back(std::move(m_auftrag));
        m_ended.push_back(std::move(m_sender));
        // GetCount reads the file anew, so Ids() below shows the queue without the order just
        // finished.
        const int left = m_queue->GetCount();
        AddRow(QueueCountText(left));
        // The total is given when nothing is left that a further start could send: the queue is
        // empty or holds only skipped ids. With 3 orders sent and 2 left, both in m_skipped, the
        // row reads "Es wurden 3 Aufträge übertragen".
        if (left == 0 || (m_queue->Ids().size() > 0 && [&] {
                for (const QString &id : m_queue->Ids())
                    if (!m_skipped.contains(id))
                        return false;
                return true;
            }()))
            AddRow(UploadedCountText(int(m_uploaded.size())));
        UpdateButtons();
        Q_EMIT RunEnded();
        // Also called after the last order; LoadNextAuftrag then returns false and no sender is
        // started.
        RunGuarded([this] { btnStartClick(); });
        return;
    }
    // Not sent: m_sender, m_auftrag and m_store stay as they are, for Start to continue or for
    // CanClose to give the order up.
    UpdateButtons();
    Q_EMIT RunEnded();
}

void TFrmAuftragQueueDlg::btnCancelClick()
{
    if (m_sender)
        m_sender->Cancel();
}

void TFrmAuftragQueueDlg::btnPrintClick()
{
    TRptAuftragsUploadProtokoll report;
    std::vector<const TAuftrag *> list;
    for (const auto &a : m_uploaded)
        list.push_back(a.get());
    report.Fill(list);
    // Taken once outside the paint function, so that each painting of the preview shows the same
    // time.
    const QDateTime printed = QDateTime::currentDateTime();
    TFrmReportPreview preview(this, QStringLiteral("Uploadprotokoll"),
                              [&](QPagedPaintDevice &device) { report.Paint(device, printed); });
    preview.Execute();
}

bool TFrmAuftragQueueDlg::CanClose()
{
    if (IsUploading()) {
        MessageDlg(QStringLiteral("Das Fenster kann nicht geschlossen werden, solange der Upload aktiv ist."),
                   TMsgDlgType::Warning, mbOK);
        return false;
    }
    if (m_sender && m_sender->Failed()) {
        if (MessageDlg(QStringLiteral("Wenn Sie fortfahren wird der aktuelle Upload abgebrochen. Wollen Sie fortfahren?"),
                       TMsgDlgType::Confirmation, mbYes | mbNo)
            != mrYes)
            return false;
        // If CancelOrder raises, Reset is not reached and the upload record keeps its state. The
        // dialog closes all the same, since the failure is only logged.
        try {
            m_sender->CancelOrder();
            // the order stays queued and is registered anew next time
            if (m_store)
                m_store->Reset();
        } catch (const std::exception &e) {
            LogWarning(ExceptionMessage(e));
        }
        m_sender.reset();
    }
    return true;
}

// QDialog leads both Escape and close() of a visible dialog here, so the question in CanClose
// covers every one of these ways; without the base call the dialog simply stays open.
void TFrmAuftragQueueDlg::reject()
{
    if (CanClose())
        QDialog::reject();
}

} // namespace pelvaro
