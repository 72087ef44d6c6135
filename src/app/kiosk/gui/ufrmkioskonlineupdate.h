#pragma once

// The daily online update of the system settings at start-up: connect to the
// lab's first server, ask whether a newer "system.zip" exists, download, test
// and install it. The dialog shows the three steps, closes itself half a second
// after success and offers retry or cancel after a failure.
//
// The dialog paints before anything goes over the network: the requests, the
// download and its installation run in a worker thread that reports each step's
// state (and the download's progress) back to the dialog, while the dialog's
// event loop keeps turning. "Abbrechen" stays on screen during the run and ends
// the wait at once: the running request is cancelled and the dialog closes.

#include "gui/ukioskdialog.h"
#include "system/uexception.h"

#include <QList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace pelvaro {

class ITimer;
class THttpClient;

enum class TOnlineUpdateTask { Connect = 0, Check = 1, SystemSettings = 2 };
using TOnlineUpdateTasks = QList<TOnlineUpdateTask>;

QString OnlineUpdateTaskName(TOnlineUpdateTask task);

// What the update needs to know about the station, read when a run starts.
struct TOnlineUpdateEnvironment
{
    QString serverHost;        // the first server's host ("lab.example:8080" or with "https://")
    QString versionPath;       // path of the version check service
    QString systemPath;        // path of the system settings service
    QString fileVersion;       // the program's version
    QString distribution;
    int headOfficeNumber = 0;  // "znr"
    int dealerNumber = 0;      // "hnr"
    QString localSystemVersion;
    QString updateDirectory;
    QString homeDirectory;
    std::function<void(THttpClient &)> configureHttp; // time-outs and proxy
    std::function<void()> reloadSystemSettings;
    std::function<void(const QString &)> validateSystemSettings; // loads a downloaded archive fully; raises
    std::function<void()> storeUpdateStamp; // stamps now into the user settings and saves them
};

class ConnectionFailedException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ConnectionFailedException"); }
};

class TFrmKioskOnlineUpdate : public TKioskDialog
{
    Q_OBJECT
public:
    enum TaskState { StateNone = 0, StateRunning = 1, StateNotNeeded = 2, StateDone = 3, StateFailed = 4 };

    TFrmKioskOnlineUpdate(QWidget *owner, const TOnlineUpdateTasks &tasks,
                          std::function<TOnlineUpdateEnvironment()> environment);
    ~TFrmKioskOnlineUpdate() override;

    // One run of all steps; returns the modal result it produced (OK or none).
    // The steps run in a worker; this waits for it with the event loop turning.
    int Execute();
    // True while a run is going on.
    bool Running() const { return m_running; }
    // True once "Abbrechen" (or Escape) asked to end the run.
    bool CancelRequested() const { return m_cancelRequested; }
    void SetStatus(TOnlineUpdateTask task, int state, const QString &text = QString());
    int Status(TOnlineUpdateTask task) const;
    QString StatusText(TOnlineUpdateTask task) const;
    void ShowError(bool visible);
    bool ErrorShown() const;
    QString ErrorText() const;

    // Builds the request URLs (query values encoded).
    static QString BuildUrl(const QString &host, const QString &path, const QList<QPair<QString, QString>> &query);

    QTableWidget *grdStatus = nullptr;
    QLabel *lblError = nullptr;
    QPlainTextEdit *edtError = nullptr;
    QPushButton *btnRetry = nullptr;
    QPushButton *btnCancel = nullptr;
    // Busy while a step waits for the lab; the download's share once its size is known.
    QProgressBar *pbProgress = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void TmCloseTimer();
    void btnRetryClick();
    void btnCancelClick();
    // Runs on the worker: the network and file steps; states go back queued.
    void RunSteps(const TOnlineUpdateEnvironment &env, const THttpClient &http,
                  const std::shared_ptr<std::atomic<bool>> &cancel);
    void RunTask(TOnlineUpdateTask task, const std::function<void()> &step);
    void PostStatus(TOnlineUpdateTask task, int state);
    void PostProgress(std::int64_t received, std::int64_t total);
    int RowOf(TOnlineUpdateTask task) const;

    TOnlineUpdateTasks m_requested;
    TOnlineUpdateTasks m_needed;
    TOnlineUpdateTasks m_done;
    QList<int> m_states;
    std::function<TOnlineUpdateEnvironment()> m_environment;
    QByteArray m_checkReply;
    QString m_answeringHost;
    int m_closeResult = 0;
    bool m_activated = false;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_lastPercent = -1;
    std::unique_ptr<ITimer> m_tmClose;
};

} // namespace pelvaro
