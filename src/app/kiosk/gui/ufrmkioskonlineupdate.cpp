/*
 * Runs the update of the system settings on a worker thread while the dialog shows each step in a
 * grid. The first show queues FormActivate, which calls Execute; the retry button calls Execute
 * again. Execute starts RunSteps on the worker and turns a local event loop until it ends. Connect
 * leaves the reply and the host in members, and Check may add SystemSettings to m_needed. m_needed
 * and m_done carry no lock, because the dialog's thread touches them only while no worker runs.
 * Widget changes travel back as queued calls.
 */
#include "ufrmkioskonlineupdate.h"

#include "app/kiosk/business/usettingfileonlineupdater.h"
#include "app/kiosk/business/uversiontext.h"
#include "business/settings/uurlbuilder.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <pugixml.hpp>
#include <algorithm>
#include <cstdio>

namespace pelvaro {

QString OnlineUpdateTaskName(TOnlineUpdateTask task)
{
    switch (task) {
    case TOnlineUpdateTask::Connect: return QStringLiteral("Verbindung aufbauen");
    case TOnlineUpdateTask::Check: return QStringLiteral("Updates suchen");
    case TOnlineUpdateTask::SystemSettings: return QStringLiteral("Systemeinstellungen aktualisieren");
    }
    return {};
}

TFrmKioskOnlineUpdate::TFrmKioskOnlineUpdate(QWidget *owner, const TOnlineUpdateTasks &tasks,
                                             std::function<TOnlineUpdateEnvironment()> environment)
    : TKioskDialog(owner, QStringLiteral("Online Update")), m_environment(std::move(environment))
{
    Q_ASSERT_X(tasks.contains(TOnlineUpdateTask::Check), "TFrmKioskOnlineUpdate", "Task check has to be executed");
    // Release builds drop the assertion, so the exception keeps the rule there. Execute always
    // puts Check into m_needed, and its state needs a row in the grid.
    if (!tasks.contains(TOnlineUpdateTask::Check))
        throw Exception(QStringLiteral("Task check has to be executed"));
    setObjectName(QStringLiteral("FrmKioskOnlineUpdate"));
    setFixedWidth(760);
    grdStatus = new QTableWidget(0, 2, this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    grdStatus->setHorizontalHeaderLabels({QString(), QStringLiteral("Bezeichnung")});
    grdStatus->verticalHeader()->hide();
    grdStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStatus->setSelectionMode(QAbstractItemView::NoSelection);
    grdStatus->setFocusPolicy(Qt::NoFocus);
    grdStatus->setAlternatingRowColors(true);
    grdStatus->setIconSize(QSize(32, 32));
    grdStatus->setColumnWidth(0, 56);
    grdStatus->horizontalHeader()->setStretchLastSection(true);
    grdStatus->verticalHeader()->setDefaultSectionSize(52);
    grdStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Body()->addWidget(grdStatus);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    // A range of 0 to 0 makes Qt draw a busy indicator; PostProgress sets a real range once a
    // download reports its size.
    pbProgress->setRange(0, 0);
    Body()->addWidget(pbProgress);
    lblError = new QLabel(QStringLiteral("Fehler"), this);
    lblError->setObjectName(QStringLiteral("lblError"));
    Body()->addWidget(lblError);
    edtError = new QPlainTextEdit(this);
    edtError->setObjectName(QStringLiteral("edtError"));
    edtError->setReadOnly(true);
    edtError->setFocusPolicy(Qt::NoFocus);
    edtError->setStyleSheet(QStringLiteral("color: %1;").arg(KioskLook::Colour(KioskLook::TColourRole::Danger).name()));
    edtError->setFixedHeight(180);
    Body()->addWidget(edtError);
    btnRetry = AddButton(QStringLiteral("&Wiederholen"), KioskLook::TColourRole::Primary, QStringLiteral("btnRetry"));
    btnCancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    connect(btnRetry, &QPushButton::clicked, this, &TFrmKioskOnlineUpdate::btnRetryClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmKioskOnlineUpdate::btnCancelClick);

    m_tmClose = Services::CreateTimer();
    m_tmClose->SetInterval(500);
    m_tmClose->SetOnTimer([this] { TmCloseTimer(); });

    // Walking the tasks in this fixed order makes m_requested independent of the order and of
    // duplicates in the caller's list. An index in m_requested is also the grid row and the index
    // in m_states, so the three must grow together.
    for (TOnlineUpdateTask t : {TOnlineUpdateTask::Connect, TOnlineUpdateTask::Check, TOnlineUpdateTask::SystemSettings})
        if (tasks.contains(t))
            m_requested << t;
    grdStatus->setRowCount(m_requested.size());
    for (int i = 0; i < m_requested.size(); ++i) {
        m_states << StateNone;
        grdStatus->setItem(i, 0, new QTableWidgetItem);
        grdStatus->setItem(i, 1, new QTableWidgetItem(OnlineUpdateTaskName(m_requested[i])));
    }
    // The scroll bars are off, so all rows have to fit: three tasks take 3 * 52 = 156 pixels, plus
    // the header and 6 spare pixels.
    grdStatus->setFixedHeight(grdStatus->horizontalHeader()->sizeHint().height()
                              + m_requested.size() * grdStatus->verticalHeader()->defaultSectionSize() + 6);
    ShowError(false);
}

TFrmKioskOnlineUpdate::~TFrmKioskOnlineUpdate() = default;

// Throws for a task that was not requested; Status and StatusText answer the same case without an
// exception.
int TFrmKioskOnlineUpdate::RowOf(TOnlineUpdateTask task) const
{
    const int row = m_requested.indexOf(task);
    if (row < 0)
        throw Exception(QStringLiteral("Status ") + QString::number(int(task)) + QStringLiteral(" not found"));
    return row;
}

// Has to run on the dialog's thread, as it changes the grid; the worker goes through PostStatus.
// The row's text is built anew each time, so an empty text removes an earlier addition. With text
// "x" the Check row reads "Updates suchen - x".
void TFrmKioskOnlineUpdate::SetStatus(TOnlineUpdateTask task, int state, const QString &text)
{
    const int row = RowOf(task);
    m_states[row] = state;
    QIcon icon;
    switch (state) {
    case StateRunning: icon = style()->standardIcon(QStyle::SP_BrowserReload); break;
    case StateNotNeeded: icon = style()->standardIcon(QStyle::SP_DialogNoButton); break;
    case StateDone: icon = style()->standardIcon(QStyle::SP_DialogApplyButton); break;
    case StateFailed: icon = style()->standardIcon(QStyle::SP_MessageBoxCritical); break;
    // StateNone keeps the null icon, which clears the mark of an earlier run.
    default: break;
    }
    grdStatus->item(row, 0)->setIcon(icon);
    grdStatus->item(row, 1)->setText(text.isEmpty() ? OnlineUpdateTaskName(task)
                                                    : OnlineUpdateTaskName(task) + QStringLiteral(" - ") + text);
}

int TFrmKioskOnlineUpdate::Status(TOnlineUpdateTask task) const
{
    // A task that was not requested has index -1, which is out of range, so value() returns its
    // default of -1.
    return m_states.value(m_requested.indexOf(task), -1);
}

QString TFrmKioskOnlineUpdate::StatusText(TOnlineUpdateTask task) const
{
    const int row = m_requested.indexOf(task);
    return row < 0 ? QString() : grdStatus->item(row, 1)->text();
}

// The height is fixed, so it is worked out again whenever widgets appear or disappear. The
// progress bar shows only during a run, which is why Execute sets m_running before it calls this.
void TFrmKioskOnlineUpdate::ShowError(bool visible)
{
    // "Abbrechen" stays: it ends a running update as well as a failed one.
    btnRetry->setVisible(visible);
    edtError->setVisible(visible);
    lblError->setVisible(visible);
    pbProgress->setVisible(!visible && m_running);
    // The layout has to take in the changed visibility first, or sizeHint could still count the
    // old set of widgets.
    layout()->activate();
    setFixedHeight(sizeHint().height());
    if (isVisible())
        Centre(this);
}

bool TFrmKioskOnlineUpdate::ErrorShown() const
{
    // isHidden asks for the widget's own flag, so the answer also holds while the dialog itself is
    // not on screen.
    return !edtError->isHidden();
}

QString TFrmKioskOnlineUpdate::ErrorText() const
{
    return edtError->toPlainText();
}

// A path that is a whole address replaces the host. Otherwise the two are joined with a slash:
// host "lab.example:8080/" and path "check" become "lab.example:8080/check", with the http scheme
// in front because the host names none.
QString TFrmKioskOnlineUpdate::BuildUrl(const QString &host, const QString &path,
                                        const QList<QPair<QString, QString>> &query)
{
    QString url;
    const auto hasScheme = [](const QString &t) {
        return t.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
            || t.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    };
    if (hasScheme(path.trimmed())) {
        // The settings may name the whole address of a service (http or https).
        url = path.trimmed();
    } else {
        QString base = host.trimmed();
        if (!hasScheme(base))
            base = QStringLiteral("http://") + base;
        while (base.endsWith(u'/'))
            base.chop(1);
        QString p = path.trimmed();
        if (!p.startsWith(u'/'))
            p.prepend(u'/');
        url = base + p;
    }
    for (const auto &kv : query)
        url = TApplicationUrlBuilder::AddParam(url, kv.first, kv.second);
    return url;
}

namespace {
// The worker's clients take the settings the dialog's client got on the
// user-interface thread; nothing of the settings root is read off that thread.
void CopyHttpSettings(const THttpClient &from, THttpClient &to)
{
    to.ConnectTimeout = from.ConnectTimeout;
    to.ReadTimeout = from.ReadTimeout;
    to.Deadline = from.Deadline;
    to.MinRate = from.MinRate;
    to.MaxReplyBytes = from.MaxReplyBytes;
    to.MaxDownloadBytes = from.MaxDownloadBytes;
    to.MaxRedirects = from.MaxRedirects;
    to.CaFile = from.CaFile;
    // The proxy is cleared explicitly, so the target does not keep one of its own when the source
    // has none.
    if (from.HasProxy())
        to.SetProxy(from.Proxy());
    else
        to.ClearProxy();
}
} // namespace

// Callable from the worker: SetStatus runs later on the dialog's thread, in the order in which the
// states were posted.
void TFrmKioskOnlineUpdate::PostStatus(TOnlineUpdateTask task, int state)
{
    QMetaObject::invokeMethod(this, [this, task, state] { SetStatus(task, state); }, Qt::QueuedConnection);
}

// Runs on the worker for each report of the download. 512 of 2048 bytes give 25; a report with the
// same whole percent as the last one is dropped, so a long download does not flood the event
// queue.
void TFrmKioskOnlineUpdate::PostProgress(std::int64_t received, std::int64_t total)
{
    // Without a known size no share can be worked out, and the bar stays busy.
    if (total <= 0)
        return;
    const int percent = int(std::clamp<std::int64_t>(received * 100 / total, 0, 100));
    if (percent == m_lastPercent)
        return;
    // Only the worker touches this during a run. Execute resets it to -1 before the start, so even
    // 0 percent counts as a change.
    m_lastPercent = percent;
    QMetaObject::invokeMethod(this, [this, percent] {
        pbProgress->setRange(0, 100);
        pbProgress->setValue(percent);
    }, Qt::QueuedConnection);
}

// A needed task is run and reported as running, then as done or failed. One that was requested but
// is not needed is only marked so. m_needed is looked up at the moment of the call, so Check can
// still add the task that follows it.
void TFrmKioskOnlineUpdate::RunTask(TOnlineUpdateTask task, const std::function<void()> &step)
{
    // On the worker: the states reach the grid through the dialog's event loop.
    if (m_needed.contains(task)) {
        PostStatus(task, StateRunning);
        try {
            step();
        } catch (...) {
            PostStatus(task, StateFailed);
            // The exception goes on and ends RunSteps, so the later steps do not start.
            throw;
        }
        PostStatus(task, StateDone);
        m_done << task;
    } else if (m_requested.contains(task)) {
        PostStatus(task, StateNotNeeded);
    }
}

// env and http belong to Execute, which waits for the worker before they go out of scope. The
// order of the steps is fixed: Check parses the reply that Connect fetched, and the download goes
// to the host that answered.
void TFrmKioskOnlineUpdate::RunSteps(const TOnlineUpdateEnvironment &env, const THttpClient &http,
                                     const std::shared_ptr<std::atomic<bool>> &cancel)
{
    // Four digits with leading zeros; a station without dealer number sends "-0001".
    const auto num4 = [](int v) { return TApplicationUrlBuilder::FormatNumber(v); };
    // Each client gets the same cancel flag, so one store in btnCancelClick reaches whichever
    // request is running.
    const auto client = [&](THttpClient &c) {
        CopyHttpSettings(http, c);
        c.SetCancelToken(cancel);
    };
    // Connect: ask the first server for the versions it offers.
    RunTask(TOnlineUpdateTask::Connect, [&] {
        try {
            const QString url = BuildUrl(env.serverHost, env.versionPath,
                                         {{QStringLiteral("version"), env.fileVersion},
                                          {QStringLiteral("dist"), env.distribution},
                                          {QStringLiteral("znr"), num4(env.headOfficeNumber)},
                                          {QStringLiteral("hnr"), num4(env.dealerNumber)}});
            THttpClient c;
            client(c);
            m_checkReply = c.Get(url);
            m_answeringHost = env.serverHost;
        } catch (const EHttpError &e) {
            // A cancellation is passed on unchanged. Other failures become
            // ConnectionFailedException, for which Execute shows its fixed text about the
            // connection, while the cause goes only to the log.
            if (e.ErrorKind() == EHttpError::Cancelled)
                throw;
            LogError(ExceptionMessage(e));
            throw ConnectionFailedException(QStringLiteral("connection failed"));
        } catch (const std::exception &e) {
            LogError(ExceptionMessage(e));
            throw ConnectionFailedException(QStringLiteral("connection failed"));
        }
    });
    // Check: is the lab's system settings version newer than ours?
    RunTask(TOnlineUpdateTask::Check, [&] {
        pugi::xml_document doc;
        // A reply that parses but has no root element is refused like malformed XML.
        if (!doc.load_buffer(m_checkReply.constData(), size_t(m_checkReply.size())) || !doc.document_element())
            throw Exception(QStringLiteral("Invalid reply of the update check"));
        if (m_requested.contains(TOnlineUpdateTask::SystemSettings)) {
            // A missing config element gives an empty text in pugixml, not a null pointer, and
            // counts as nothing to update.
            const QString remote = QString::fromUtf8(doc.document_element().child("config").text().get()).trimmed();
            LogInfo(Format("Checking System -> local %s, remote %s", env.localSystemVersion, remote));
            // A negative result means the local version is the older one. Otherwise the task stays
            // out of m_needed, and RunTask marks it as not needed.
            if (!remote.isEmpty() && CompareVersionTexts(env.localSystemVersion, remote) < 0)
                m_needed << TOnlineUpdateTask::SystemSettings;
        }
    });
    RunTask(TOnlineUpdateTask::SystemSettings, [&] {
        const QString url = BuildUrl(m_answeringHost, env.systemPath,
                                     {{QStringLiteral("version"), env.fileVersion},
                                      {QStringLiteral("dist"), env.distribution},
                                      {QStringLiteral("znr"), num4(env.headOfficeNumber)}});
        // The updater prepares its clients through this function, so the download shares the
        // settings and the cancel flag of the version check and also reports its progress.
        TSettingFileOnlineUpdater updater(env.updateDirectory, env.homeDirectory, [&](THttpClient &c) {
            client(c);
            c.OnDownload = [this](std::int64_t received, std::int64_t total) { PostProgress(received, total); };
        });
        updater.Validate = env.validateSystemSettings;
        updater.Execute(QStringLiteral("system.zip"), url, true);
    });
}

// Returns QDialog::Accepted after success and 0 after a failure, a cancellation or a call made
// during a run. Such a call is possible because the local event loop keeps delivering events.
int TFrmKioskOnlineUpdate::Execute()
{
    if (m_running)
        return 0;
    m_running = true;
    m_cancelRequested = false;
    m_lastPercent = -1;
    // Each run gets a new flag, so the cancellation of an earlier run cannot stop this one.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_needed.clear();
    m_needed << TOnlineUpdateTask::Connect << TOnlineUpdateTask::Check;
    pbProgress->setRange(0, 0);
    btnCancel->setEnabled(true);
    ShowError(false);
    // Resets m_running and hides the bar on the early returns as well as at the end.
    struct Running
    {
        TFrmKioskOnlineUpdate *self;
        ~Running()
        {
            self->m_running = false;
            self->pbProgress->hide();
        }
    } running{this};
    try {
        // Read on the dialog's thread and anew for each run. It stands inside the try, so a
        // failure here is shown in the dialog too.
        const TOnlineUpdateEnvironment env = m_environment();
        THttpClient http;
        if (env.configureHttp)
            env.configureHttp(http);
        // An exception must not leave the thread function, so it is kept here and thrown again on
        // the dialog's thread. It may be read only after wait().
        std::exception_ptr failure;
        QEventLoop loop;
        const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                RunSteps(env, http, cancel);
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued, so the quit still reaches the loop if the worker ends before exec() has
            // started; a direct call would be lost then.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }));
        worker->setObjectName(QStringLiteral("OnlineUpdate"));
        worker->start();
        loop.exec();
        // After the worker's own quit the steps are already over, so setting the flag then changes
        // nothing.
        if (!worker->isFinished())
            cancel->store(true); // the loop was ended from outside (the program quits)
        // The worker uses env, http, failure and loop by reference, so this function may not go on
        // before the thread has ended.
        worker->wait();
        // The states the worker posted last are shown before the result.
        QCoreApplication::sendPostedEvents(this);
        if (failure)
            std::rethrow_exception(failure);
        // The reload happens on the dialog's thread, after the worker has ended. If it fails, the
        // row already marked as done turns to failed.
        if (m_done.contains(TOnlineUpdateTask::SystemSettings) && env.reloadSystemSettings) {
            try {
                env.reloadSystemSettings();
            } catch (...) {
                SetStatus(TOnlineUpdateTask::SystemSettings, StateFailed);
                throw;
            }
        }
        // A failed run does not get here and leaves no stamp; a run that found nothing newer does
        // stamp.
        if (env.storeUpdateStamp)
            env.storeUpdateStamp();
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    } catch (const ConnectionFailedException &) {
        edtError->setPlainText(QStringLiteral(
            "Es kann keine Verbindung mit dem Server hergestellt werden. \r\nBitte stellen Sie sicher dass Sie mit "
            "dem Internet verbunden sind und überprüfen die Interneteinstellungen."));
        m_running = false;
        ShowError(true);
    } catch (const std::exception &e) {
        m_running = false;
        // An error during a cancelled run is only logged; FormActivate and btnRetryClick then
        // close the dialog.
        if (m_cancelRequested) {
            LogInfo(QStringLiteral("Online update cancelled"));
            return 0;
        }
        LogError(ExceptionMessage(e));
        QString text = ExceptionMessage(e);
        if (const auto *app = dynamic_cast<const ApplicationException *>(&e))
            for (const auto &inner : app->InnerMessages())
                text += QStringLiteral("\r\n") + inner.message;
        // a download given up because the line stayed silent says so in the
        // dealer's words: the settings in use stay as they are
        const QString silent = THttpClient::IsSilentReply(e)
            ? THttpClient::SilentReplyText() + QStringLiteral(" Die bisherigen Einstellungen bleiben erhalten.\r\n\r\n")
            : QString();
        edtError->setPlainText(QStringLiteral("Beim Aktualisieren ist ein Fehler aufgetreten.\r\n\r\n") + silent + text);
        ShowError(true);
    }
    return 0;
}

void TFrmKioskOnlineUpdate::showEvent(QShowEvent *event)
{
    TKioskDialog::showEvent(event);
    // A dialog can be shown more than once, but only the first time starts a run. The zero timer
    // lets showEvent return first, because Execute stays in its own event loop until the run ends.
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

void TFrmKioskOnlineUpdate::FormActivate()
{
    m_closeResult = Execute();
    // Looked at before the result, so a request to cancel closes the dialog as rejected whatever
    // the run returned.
    if (m_cancelRequested) {
        done(QDialog::Rejected);
        return;
    }
    if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED")) {
        // Nobody is at the screen to retry or cancel: report and close at once.
        if (m_closeResult == 0)
            std::fprintf(stderr, "Online Update: %s\n", ErrorText().toUtf8().constData());
        done(m_closeResult != 0 ? m_closeResult : int(QDialog::Rejected));
        return;
    }
    // The timer also fires after a failure, but m_closeResult is 0 then and the dialog stays open
    // for a retry.
    m_tmClose->Start();
}

void TFrmKioskOnlineUpdate::TmCloseTimer()
{
    m_tmClose->Stop();
    if (m_closeResult != 0)
        done(m_closeResult);
}

void TFrmKioskOnlineUpdate::btnRetryClick()
{
    if (m_running)
        return;
    for (TOnlineUpdateTask t : m_requested)
        SetStatus(t, StateNone);
    // Without this, an entry left by a run that failed at the reload would make the next run
    // reload even if it installed nothing.
    m_done.clear();
    const int result = Execute();
    if (result == QDialog::Accepted)
        done(QDialog::Accepted);
    else if (m_cancelRequested)
        done(QDialog::Rejected);
}

void TFrmKioskOnlineUpdate::btnCancelClick()
{
    if (!m_running) {
        // The base class is named explicitly, because the override in this class leads back here.
        QDialog::reject();
        return;
    }
    // The running request ends at once; the run then closes the dialog.
    LogInfo(QStringLiteral("Online update: cancel requested"));
    // The dialog cannot close yet, as Execute is still on the stack and uses its widgets. It looks
    // at this flag once the worker has ended.
    m_cancelRequested = true;
    if (m_cancel)
        m_cancel->store(true);
    btnCancel->setEnabled(false);
}

// Qt calls this for the Escape key, so the key takes the same way as the button and does not close
// the dialog under a running update.
void TFrmKioskOnlineUpdate::reject()
{
    btnCancelClick();
}

} // namespace pelvaro
