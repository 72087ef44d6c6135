/*
 * Collects a support request from the user and sends it in up to two steps without blocking the
 * window. Send checks the input, copies it into a request object and starts either the upload of
 * large files or the message itself; the end of the upload leads on to the message. Each step runs
 * in a worker thread and reports back through a handler in the GUI thread. The request must
 * outlive the worker, which uses it by plain pointer, and the sending flag marks that time: it
 * blocks a second send, changes what the cancel button does and makes the destructor wait.
 */
#include "ufrmsupportdlg.h"

#include "gui/records/utouchlook.h"

#include "ufrasupporttopicauswahl.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/support/usupportrequest.h"
#include "business/settings/ulabserverurl.h"
#include "gui/ufrmhelp.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/platform/uopenurl.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// The function is one static shared by all dialogs of the process, returned by reference so that
// SetFileChooser can replace it. While it is empty, ChooseFile shows the normal file dialog.
std::function<QString(QWidget *)> &FileChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

QString ChooseFile(QWidget *parent)
{
    if (FileChooser())
        return FileChooser()(parent);
    // A file dialog can change the working directory of the whole process, so it is noted here and
    // restored afterwards; otherwise relative paths used elsewhere would point to another place.
    const QString current = QDir::currentPath();
    const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Allle Dateien (*)"));
    QDir::setCurrent(current);
    return file;
}

QString FormatKb(qint64 kb)
{
    // "#,###,###,##0" with the station's thousands separator
    QString digits = QString::number(kb);
    // Works from the right so that the positions still to come do not shift: 1234567 first becomes
    // 1234.567 at position 4, then 1.234.567 at position 1. Numbers of up to three digits get no
    // separator.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

// Sorts the size column by number, not by text.
class SizeItem : public QTableWidgetItem
{
public:
    // The cell shows the formatted text while the plain number is kept for comparing. As text,
    // "1.024" would come before "9".
    SizeItem(qint64 kb) : QTableWidgetItem(FormatKb(kb)), m_kb(kb) {}
    bool operator<(const QTableWidgetItem &other) const override
    {
        // A cell of another kind has no number to compare, so the ordinary item comparison
        // decides.
        if (auto *o = dynamic_cast<const SizeItem *>(&other))
            return m_kb < o->m_kb;
        return QTableWidgetItem::operator<(other);
    }

private:
    qint64 m_kb;
};

} // namespace

// The chooser applies to every dialog from now on, including open ones. Passing an empty function
// brings the file dialog back.
void TFrmSupportDlg::SetFileChooser(std::function<QString(QWidget *)> chooser)
{
    FileChooser() = std::move(chooser);
}

// The widgets are children of the dialog, directly or through its layouts, so Qt deletes them with
// it. The topic list stays empty until Initialize is called.
TFrmSupportDlg::TFrmSupportDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSupportDlg"));
    setWindowTitle(QStringLiteral("Supportanfrage"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QStringLiteral("Wenn Sie Probleme mit der Anwendung haben, so können Sie jederzeit gerne "
                                            "unseren kostenlosen\nSupport über dieses Formular nutzen."),
                             this);
    layout->addWidget(intro);
    auto *more = new QLabel(QStringLiteral("Weitere Kontaktmöglichkeiten finden Sie <a href=\"contact\">hier.</a>"), this);
    more->setObjectName(QStringLiteral("lblContact"));
    connect(more, &QLabel::linkActivated, this, [] {
        const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        TApplicationUrlBuilder builder;
        // The address is built at the click, from the settings as they are then. Without a
        // configured server an empty host is passed on, since there is no first server to ask.
        builder.Build(QString(), LabServiceUrl(system.Servers.empty() ? QString() : system.GetFirstServer().Host,
                                               system.Urls().Support),
                      TApplicationUrlBuilder::pbVersion | TApplicationUrlBuilder::pbDist | TApplicationUrlBuilder::pbZnr);
        TOpenUrl::Open(QUrl(builder.Url()));
    });
    layout->addWidget(more);

    auto *grid = new QGridLayout();
    m_edtName = new QLineEdit(this);
    m_edtName->setObjectName(QStringLiteral("edtName"));
    m_edtEmail = new QLineEdit(this);
    m_edtEmail->setObjectName(QStringLiteral("edtEmail"));
    m_edtEmail->setReadOnly(true);
    m_edtEmail->setStyleSheet(QStringLiteral("QLineEdit:read-only { background: #d8d8d8; }"));
    m_topics = new TFraSupportTopicAuswahl(this);
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    grid->addWidget(m_edtName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("E-Mail"), this), 1, 0);
    grid->addWidget(m_edtEmail, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Thema"), this), 2, 0);
    grid->addWidget(m_topics, 2, 1);
    auto *logLink = new QLabel(QStringLiteral("<a href=\"log\">Logdatei</a>"), this);
    logLink->setObjectName(QStringLiteral("lblLogdatei"));
    connect(logLink, &QLabel::linkActivated, this,
            [] { TOpenUrl::Open(QUrl::fromLocalFile(TLogFile::Instance().GetFileName())); });
    m_chkLog = new QCheckBox(this);
    m_chkLog->setObjectName(QStringLiteral("chkLogdatei"));
    m_chkLog->setChecked(true);
    // Only switching the box off brings the message, and the box stays off afterwards: Send passes
    // its state on as SendLogs.
    connect(m_chkLog, &QCheckBox::toggled, this, [](bool on) {
        if (!on)
            MessageDlg(QStringLiteral("Bitte stellen Sie uns die Logdatei zur Verfügung. \r\nDiese enthält möglicherweise "
                                      "wichtige Informationen zur Lösung \r\ndes Problems."),
                       TMsgDlgType::Warning, mbOK);
    });
    auto *logRow = new QHBoxLayout();
    logRow->addWidget(logLink);
    logRow->addWidget(m_chkLog);
    logRow->addStretch();
    grid->addLayout(logRow, 3, 1);
    // Two columns, so the form fits a screen 768 lines high: the fields and the
    // attached files on the left, the description beside them.
    auto *columns = new QHBoxLayout();
    auto *left = new QVBoxLayout();
    left->addLayout(grid);
    auto *right = new QVBoxLayout();
    right->addWidget(new QLabel(QStringLiteral("Beschreibung"), this));
    m_memDescription = new QPlainTextEdit(this);
    m_memDescription->setObjectName(QStringLiteral("memDescription"));
    m_memDescription->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    right->addWidget(m_memDescription, 1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    m_grdFiles = new QTableWidget(0, 2, this);
    m_grdFiles->setObjectName(QStringLiteral("grdFiles"));
    m_grdFiles->setHorizontalHeaderLabels({QStringLiteral("Dateiname"), QStringLiteral("Größe (in KB)")});
    m_grdFiles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grdFiles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grdFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grdFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grdFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grdFiles, &QTableWidget::cellDoubleClicked, this, [this] { OpenFocusedFile(); });
    connect(m_grdFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Datei hinzufügen"), this, [this] { AddFileClick(); });
        menu.addAction(QStringLiteral("Datei eintfernen"), this, [this] { RemoveFileClick(); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Ausführen / Öffnen"), this, [this] { OpenFocusedFile(); });
        // For a scrolling widget such as this table the position is relative to the viewport, not
        // to the widget with its header, so the viewport has to map it.
        menu.exec(m_grdFiles->viewport()->mapToGlobal(pos));
    });
    left->addWidget(m_grdFiles, 1);
    auto *fileButtons = new QHBoxLayout();
    auto *btnAdd = new QPushButton(QStringLiteral("Datei hinzufügen"), this);
    btnAdd->setObjectName(QStringLiteral("btnAddFile"));
    auto *btnRemove = new QPushButton(QStringLiteral("Datei entfernen"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemoveFile"));
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddFileClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveFileClick(); });
    fileButtons->addWidget(btnAdd);
    fileButtons->addWidget(btnRemove);
    fileButtons->addStretch();
    left->addLayout(fileButtons);

    m_lblSupportData = new QLabel(QStringLiteral("Übertrage Supportdaten"), this);
    m_lblSupportData->setObjectName(QStringLiteral("lblSupportData"));
    m_lblLargeFiles = new QLabel(QStringLiteral("Übertrage große Dateien"), this);
    m_lblLargeFiles->setObjectName(QStringLiteral("lblLargeFiles"));
    m_lblFileName = new QLabel(this);
    m_lblFileName->setObjectName(QStringLiteral("lblFileName"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgress"));
    m_progress->setRange(0, 100);
    // These show the state of a transfer and stay hidden, taking no room in the layout, until a
    // step of the sending shows them.
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblSupportData, m_lblLargeFiles, m_lblFileName, m_progress}) {
        layout->addWidget(w);
        w->hide();
    }

    auto *buttons = new QHBoxLayout();
    m_btnConfig = new QPushButton(QStringLiteral("Einstellungen überprüfen"), this);
    m_btnConfig->setObjectName(QStringLiteral("btnConfig"));
    m_btnConfig->hide();
    m_btnSend = new QPushButton(QStringLiteral("&Senden"), this);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    m_btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    for (QPushButton *b : {m_btnConfig, m_btnSend, m_btnCancel, btnHelp})
        b->setMinimumHeight(64);
    connect(m_btnSend, &QPushButton::clicked, this, [this] { Send(); });
    // The button has two meanings. During a transfer it asks the request to stop and leaves the
    // dialog open, because the worker's handler still has to end the sending state; otherwise it
    // closes the dialog.
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        if (m_request && m_sending)
            m_request->Cancel();
        else
            reject();
    });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        TFrmHelp help(this);
        help.ShowHelp(THelpContext::hcSupport);
    });
    buttons->addWidget(m_btnConfig);
    buttons->addStretch();
    buttons->addWidget(m_btnSend);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    m_btnSend->setProperty("kioskRole", QStringLiteral("primary"));
    m_btnCancel->setProperty("kioskRole", QStringLiteral("danger"));
    btnHelp->setProperty("kioskRole", QStringLiteral("action"));
    DressAsKioskDialog(this, windowTitle(), 0.9);
    m_grdFiles->setMinimumHeight(TouchLook(this).minKey * 3 / 2);
}

// The closing flag is set before the cancel so that a handler arriving now only clears the sending
// flag, without touching widgets or starting the next step. The loop must process events, because
// the worker's end reaches this thread as a queued event; merely sleeping would wait forever.
// Waiting here also keeps the request alive while the worker uses it, as members are destroyed
// only after this body.
TFrmSupportDlg::~TFrmSupportDlg()
{
    m_closing = true;
    if (m_request)
        m_request->Cancel();
    // a worker still running finishes on its own; it holds the request
    while (m_sending) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void TFrmSupportDlg::Initialize()
{
    // This takes effect only after a failed transfer, when TransferFailed decides whether to offer
    // the settings button.
    ShowConfigButton = true;
    m_topics->LoadTopics();
    FillDefaults();
}

// Send expects a failed check to leave here as EAbort and then stops without a further message.
// The name is checked before the description.
void TFrmSupportDlg::ValidateInput()
{
    TGuiValidator::ValidateNotEmpty(m_edtName, QStringLiteral("Bitte geben Sie Ihren Namen ein."));
    TGuiValidator::Validate(!m_memDescription->toPlainText().isEmpty(), m_memDescription, TMsgDlgType::Warning,
                            QStringLiteral("Bitte geben Sie eine Beschreibung ein."));
}

// Adds one row for an existing file; a directory or a missing file is refused with a message.
// Duplicates are not filtered, so a file added twice is listed and returned by Attachments twice.
void TFrmSupportDlg::AddAttachment(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        MessageDlg(QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(fileName), TMsgDlgType::Warning, mbOK);
        return;
    }
    // Sorting must be off while the row is filled. With it on, setting the name could move the row
    // at once, and the size would then land in the row of another file.
    m_grdFiles->setSortingEnabled(false);
    const int row = m_grdFiles->rowCount();
    m_grdFiles->insertRow(row);
    auto *name = new QTableWidgetItem(info.fileName());
    // The cell shows only the bare name, so the full path is kept as item data. Attachments and
    // OpenFocusedFile read it from there, which also keeps it with its row through sorting.
    name->setData(Qt::UserRole, info.absoluteFilePath());
    name->setToolTip(info.absoluteFilePath());
    m_grdFiles->setItem(row, 0, name);
    // Rounds to the nearest KB: 1536 bytes are shown as 2, and 500 bytes as 0.
    m_grdFiles->setItem(row, 1, new SizeItem(qRound64(double(info.size()) / 1024.0)));
    m_grdFiles->setSortingEnabled(true);
    // Every added file puts the list back into name order, even if the user had sorted it by size.
    m_grdFiles->sortItems(0, Qt::AscendingOrder);
}

// Returns full paths in the order shown in the table. It relies on every row having a name cell,
// which AddAttachment sets.
QStringList TFrmSupportDlg::Attachments() const
{
    QStringList files;
    for (int r = 0; r < m_grdFiles->rowCount(); ++r)
        files << m_grdFiles->item(r, 0)->data(Qt::UserRole).toString();
    return files;
}

void TFrmSupportDlg::AddFileClick()
{
    const QString file = ChooseFile(this);
    // An empty name means the choice was cancelled.
    if (!file.isEmpty())
        AddAttachment(file);
}

void TFrmSupportDlg::RemoveFileClick()
{
    // The current row is -1 when none is focused, and then nothing happens. Only the list entry
    // goes; the file on disk stays.
    const int row = m_grdFiles->currentRow();
    if (row >= 0)
        m_grdFiles->removeRow(row);
}

void TFrmSupportDlg::OpenFocusedFile()
{
    const int row = m_grdFiles->currentRow();
    if (row >= 0)
        TOpenUrl::Open(QUrl::fromLocalFile(m_grdFiles->item(row, 0)->data(Qt::UserRole).toString()));
}

// Switches between editing and sending. The cancel button is deliberately left out, as it must
// stay usable to stop a transfer. Going busy shows no progress widgets, which is up to the step
// being started, while leaving the state hides them all.
void TFrmSupportDlg::SetBusy(bool busy)
{
    m_sending = busy;
    m_btnSend->setEnabled(!busy);
    for (QWidget *w : std::initializer_list<QWidget *>{m_edtName, m_edtEmail, m_memDescription, m_topics, m_grdFiles, m_chkLog})
        w->setEnabled(!busy);
    if (!busy) {
        m_lblSupportData->hide();
        m_lblLargeFiles->hide();
        m_lblFileName->hide();
        m_progress->hide();
    }
}

// Runs work in a new thread and then calls done in the dialog's thread, with the exception that
// ended the work or with null after success. The work must not touch widgets. An exception may not
// leave the thread function, so it is caught and carried over in a pointer that both lambdas
// share.
template <typename F>
void TFrmSupportDlg::RunInWorker(F work, std::function<void(std::exception_ptr)> done)
{
    auto error = std::make_shared<std::exception_ptr>();
    QThread *thread = QThread::create([work, error] {
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    });
    // The dialog as context object brings the handler into its own thread and drops the connection
    // if the dialog goes. The error can be read without a lock because finished comes after the
    // work has ended. The thread has no other owner, so it is released here.
    connect(thread, &QThread::finished, this, [thread, error, done] {
        thread->deleteLater();
        done(*error);
    });
    thread->start();
}

// Phase 0 is the upload of large files, which also shows the file name; any other phase counts as
// sending the support data.
void TFrmSupportDlg::Progress(int phase, const QString &file, int percent)
{
    if (phase == 0) {
        m_lblLargeFiles->show();
        m_lblSupportData->hide();
        m_lblFileName->show();
        // Many reports can name the same file, so the label is set only when the name changes.
        if (m_lblFileName->text() != QFileInfo(file).fileName())
            m_lblFileName->setText(QFileInfo(file).fileName());
    } else {
        m_lblLargeFiles->hide();
        m_lblFileName->hide();
        m_lblSupportData->show();
    }
    m_progress->show();
    m_progress->setValue(std::clamp(percent, 0, 100));
}

// Everything that can refuse the request comes before the busy state is set, so the early returns
// have nothing to undo and the user can correct the input and send again.
void TFrmSupportDlg::Send()
{
    if (m_sending)
        return;
    try {
        ValidateInput();
    } catch (const EAbort &) {
        return;
    }
    LogInfo(QStringLiteral("Sending support ticket"));
    m_btnConfig->hide();
    // This replaces the request of an earlier attempt, which is possible only because the check
    // above rules out a worker still using it.
    m_request = std::make_unique<TSupportRequest>();
    TSupportRequest &r = *m_request;
    // The fields are copied here, in the GUI thread, so that the worker never has to read a
    // widget.
    r.Name = m_edtName->text();
    r.EMail = m_edtEmail->text().trimmed();
    r.Title = m_topics->SelectedTitle().trimmed();
    r.Description = m_memDescription->toPlainText();
    r.SendLogs = m_chkLog->isChecked();
    r.Attachments = Attachments();
    // Progress may be reported from the worker thread, where widgets must not be touched. The
    // queued call moves it to the dialog's thread and does not hold up the transfer.
    r.OnProgress = [this](int phase, const QString &file, int percent) {
        QMetaObject::invokeMethod(this, [this, phase, file, percent] { Progress(phase, file, percent); },
                                  Qt::QueuedConnection);
    };
    try {
        // The large files have to be selected first, as the refusal check and the choice of the
        // first step below depend on the outcome.
        r.SelectLargeFiles();
        TGuiValidator::Validate(!r.RefusedForHttp(), nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Für den Upload großer Dateien muss in der Konfiguration das Protokoll FTP "
                                               "aktiviert sein."));
    } catch (const EAbort &) {
        m_request.reset();
        return;
    }
    SetBusy(true);
    if (r.LargeFilesByFtp()) {
        m_lblLargeFiles->show();
        m_lblFileName->setText(QString());
        m_lblFileName->show();
        m_progress->setValue(0);
        m_progress->show();
        // The worker gets a plain pointer, so the request must not be reset or replaced before the
        // handler has run.
        TSupportRequest *request = m_request.get();
        RunInWorker([request] { request->UploadLargeFiles(); },
                    [this](std::exception_ptr e) { SendLargeFilesDone(e); });
    } else {
        SendMessage();
    }
}

// Decides how to go on after the upload. Success leads to the message, a cancel ends the sending,
// and an error either ends it or falls back to sending the message without the separate upload,
// depending on the total size. The dialog stays busy between the two steps.
void TFrmSupportDlg::SendLargeFilesDone(std::exception_ptr error)
{
    if (m_closing) {
        // Clearing the flag lets the waiting loop of the destructor end; the widgets are left
        // alone.
        m_sending = false;
        return;
    }
    m_lblLargeFiles->hide();
    m_lblFileName->hide();
    m_progress->hide();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort &) {
            SetBusy(false);
            Q_EMIT SendFinished(false);
            return;
        } catch (const std::exception &e) {
            // From this total size on there is no fallback, so the failure is final. A total just
            // below the limit still goes on to SendMessage.
            if (m_request->LargeFilesSize() >= TSupportRequest::kLargeTotalLimit) {
                TApplicationSettings::LogException(QStringLiteral("Error transfering large files"), e);
                TransferFailed(&e);
                return;
            }
            HandleException(QStringLiteral("Es ist ein Fehler beim Upload großer Dateien aufgetreten.\r\nNach dem Drücken "
                                           "von OK wird versucht, die Daten mit dem Standardupload zu senden."),
                            e, 1, true);
            m_request->DropLargeFiles();
        }
    }
    SendMessage();
}

// Expects the busy state to be set already and starts the second step, or the only one when
// nothing goes by FTP. The bar is set back to 0 because the upload may have left it at its last
// value.
void TFrmSupportDlg::SendMessage()
{
    m_lblSupportData->show();
    m_progress->setValue(0);
    m_progress->show();
    TSupportRequest *request = m_request.get();
    RunInWorker([request] { request->BuildAndSend(); }, [this](std::exception_ptr e) { SendMessageDone(e); });
}

// Closes the dialog only after success. After an error it stays open with all input in place, so
// the user can try again.
void TFrmSupportDlg::SendMessageDone(std::exception_ptr error)
{
    if (m_closing) {
        m_sending = false;
        return;
    }
    if (!error) {
        SetBusy(false);
        // The signal goes out before accept, so directly connected receivers run while the dialog
        // is still open.
        Q_EMIT SendFinished(true);
        accept();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        TransferFailed(&e);
    }
}

// Ends the sending state before reporting the error, so the form is usable again and the cancel
// button closes the dialog. A null error skips only the message.
void TFrmSupportDlg::TransferFailed(const std::exception *error)
{
    SetBusy(false);
    if (error)
        HandleException(QStringLiteral("Es ist ein Fehler bei der Übertragung aufgetreten.\r\nBitte stellen Sie sicher dass "
                                       "Sie mit dem Internet verbunden sind und überprüfen die Internet Einstellungen."),
                        *error, 0, true);
    // Once shown, the button stays until the next Send hides it.
    if (ShowConfigButton)
        m_btnConfig->show();
    Q_EMIT SendFinished(false);
}

} // namespace pelvaro
