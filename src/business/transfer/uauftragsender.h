#pragma once

// The order sender: a worker thread that carries one finished order to the lab.
// It registers the order at an order server (chosen by load, with a random
// fallback), checks a card payment, lets its transport (FTP or HTTP subclass)
// transfer the image files, redeems the voucher and tells the order server that
// the order is complete. Every step is reported as a numbered status.
//
// The sender never waits for the thread that created it. Each status row is
// queued to that thread with its own code and text, in order, none dropped;
// its handler reads them through StatusCode() and StatusText(). Progress, at
// most ten times a second, is queued too: one report stands in the queue at a
// time and shows the newest percentage of the row shown when it runs (a row
// ends on the last percentage it reached). A cancel is a flag the run reads at
// its next step, and it breaks the running transfer at once, so a cancel
// tapped while a row is shown stops the run at latest in the file after it.
// Activity() counts every movement of the bytes. Checkpoints are
// handed to their handler on the sender's own thread. Run() executes the whole
// run in the calling thread instead of the sender's own (tests, tools).
//
// No request of a run is ended for its duration while its bytes keep moving
// (src/system/net/utransferbudget.h); silence ends it after the time-out of
// the settings, and a connection given up is closed before the next attempt.
//
// A sender that failed is continued by a new one made from it (or from its last
// checkpoint, after the station was restarted): same order number, after the
// last file sent, when the upload server still takes it. A continued run first
// asks the upload server which files it holds: a file that arrived whole while
// its answer was lost is not sent again, and neither is the order description.
// Once the description went up the files are never touched again, and once the
// finish was asked for only the finish is repeated (the order server has no
// request that tells whether it finished an order; a finished order finished
// again stays one order).

#include "uauftragsendercheckpoint.h"

#include "business/settings/usystemsettings.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace pelvaro {

class TAuftrag;
class TAuftragUploadPosition;
class TAuftragSenderImageOptimizerThread;
class THttpClient;
class TFtpClient;

class TAuftragSender : public QThread
{
    Q_OBJECT

public:
    enum TStatus : std::uint8_t {
        ssConnect = 0,
        ssRegistered = 1,
        ssCardCheck = 2,
        ssContinued = 3,
        ssOptimize = 4,
        ssTransfer = 5,
        ssAttemptFailed = 6,
        ssRetry = 7,
        ssResend = 8,
        ssMissing = 9,
        ssDescription = 10,
        ssDone = 11,
        ssAborted = 12,
        ssError = 13,
    };
    enum TMode : std::uint8_t { mdPrepare = 0, mdStart = 1, mdFinish = 2, mdCancel = 3 };

    // A sender for a new registration.
    explicit TAuftragSender(TAuftrag &auftrag);
    // A sender that continues the previous one (it may be of the other transport).
    struct TContinue {};
    TAuftragSender(const TAuftragSender &previous, TContinue);
    // A sender that continues from a stored checkpoint of the same order.
    TAuftragSender(TAuftrag &auftrag, const TAuftragSenderCheckpoint &checkpoint);
    // Deletes the description file; waits for the thread when it still runs.
    ~TAuftragSender() override;

    virtual QString ClassName() const { return QStringLiteral("TAuftragSender"); }
    // 'F' for the FTP transport, 'H' otherwise.
    virtual char TransportType() const { return 'H'; }

    std::function<void(TAuftragSender *)> OnStatus;
    std::function<void(TAuftragSender *)> OnProgress;
    // After registration, each file through, the description sent and the
    // confirmed finish; called on the sender's own thread (so the handler must
    // be safe there, and never waits for the thread that created the sender).
    // Every checkpoint but a file's (stage stFileSent) is stored before the
    // handler returns, so the run goes on only once it is durable; a file's may
    // be written while the next file goes out (lost, it costs that file once
    // more). A handler that raises ends the run with that error.
    std::function<void(TAuftragSender *, const TAuftragSenderCheckpoint &)> OnCheckpoint;
    // A new registration's idempotency key, made before its first "prepare"
    // and handed to this handler (on the sender's thread) before the lab hears
    // of it; the run waits for it, and a handler that raises ends the run. So
    // the key can be kept with the order until the lab's number is known, and
    // a later sender of the same order - from the dealer's queue, after a
    // restart - registers under the same key (SetRegistrationKey).
    std::function<void(TAuftragSender *, const QString &key)> OnRegistrationKey;
    // The key of a registration an earlier run began and never heard answered
    // (before the run starts); empty: a new key is made.
    void SetRegistrationKey(const QString &key) { m_registrationKey = key; }
    QString RegistrationKey() const { return m_registrationKey; }

    // The time a request of the upload road may take apart from the time its
    // bytes need at the slowest line's rate (utransferbudget.h); 0: the
    // clients' default. For tests and tools; process-wide.
    static void SetRequestDeadline(int ms);
    static int RequestDeadline();
    // Called on the sender's own thread at each status of every sender, before
    // its row is queued, the run waiting for it: for tests and tools that act
    // at an exact step. Process-wide; nothing: none.
    using TStatusHook = std::function<void(TAuftragSender *, std::uint8_t code, const QString &text)>;
    static void SetStatusHook(TStatusHook hook);

    // Runs the whole run in the calling thread (status handlers called directly).
    void Run();
    // User cancel (any thread): stops the run; every request of it, running or
    // still to come, fails at once. The run then ends with status 12.
    virtual void Cancel();
    // Removes the registered order from the order server (after a failed run).
    void CancelOrder();

    // The newest status; inside OnStatus and OnProgress on the creating thread
    // the row and percentage handed to it. Any thread.
    std::uint8_t StatusCode() const;
    QString StatusText() const;
    int Progress() const;
    // Grows whenever bytes of the current transfer moved (also when the
    // percentage shown stays the same); any thread.
    std::uint64_t Activity() const { return m_activity.load(); }
    // The run ended because the lab refused the session's login (the station's
    // settings are not at fault).
    bool RefusedByLab() const { return m_refusedByLab; }
    // The status text of that end.
    static QString LabRefusedText();
    // The run ended because the lab took the connection but withheld its
    // answer to the login at every attempt (the station's settings are not at
    // fault either).
    bool LabSilent() const { return m_labSilent; }
    static QString LabSilentText();
    // The text of a run that ended because the lab took a file whole at every
    // attempt but never confirmed it (also LabSilent).
    static QString LabUnconfirmedText();
    std::int64_t ProgressMax() const { return m_progressMax; }
    bool Failed() const { return m_failed; }
    bool Sent() const { return m_sent; }
    int LastIndex() const { return m_lastIndex; }
    // How far the order got at the lab (of this run or the one it continues).
    TAuftragSenderCheckpoint::TStage Stage() const { return m_stage; }
    QString AuftragNr() const { return m_auftragNr; }
    QString DscFileName() const { return m_dscFileName; }
    TAuftrag &Auftrag() const { return m_auftrag; }
    const std::vector<std::unique_ptr<TAuftragUploadPosition>> &UploadPositionen() const { return m_uploadPositionen; }
    const std::optional<TSystemSettingsServer> &UploadServer() const { return m_uploadServer; }
    const std::optional<TSystemSettingsServer> &AuftragServer() const { return m_auftragServer; }
    // A redemption of the voucher may be under way from an earlier run: its
    // "bon used" counts as done.
    void SetGutscheinUnderWay(bool underWay) { m_gutscheinPending = underWay; }
    bool GutscheinUnderWay() const { return m_gutscheinPending; }
    // The state a continuing sender needs.
    TAuftragSenderCheckpoint Checkpoint(TAuftragSenderCheckpoint::TStage stage) const;

    // The upload files of an order in transfer order (see BuildUploadPositions).
    static std::vector<std::unique_ptr<TAuftragUploadPosition>> BuildUploadPositions(const TAuftrag &auftrag);
    // "prepare", "start", "finish", "cancel".
    static QString ModeWord(TMode mode);
    // MD5 as 32 hexadecimal digits.
    static QString Md5Hex(const QString &text, bool upperCase = true);

    // The order server request of a mode (public for tests and the queue screens).
    QString BuildUrl(TMode mode) const;

protected:
    std::atomic<bool> m_labSilent{false};
    void run() override;

    // The transfer step; the base raises "TAuftragSender.Upload: Unsupported method".
    virtual void Upload();
    // The order server request of mode finish or cancel.
    virtual void Finish(TMode mode);

    // For the transports.
    void SetStatus(std::uint8_t code, const QString &text = QString());
    void SetProgressMax(std::int64_t max);
    void SetProgress(std::int64_t count);
    void ReportCheckpoint(TAuftragSenderCheckpoint::TStage stage);
    // An optimiser thread for the upload file, started; none without target
    // size. A file that is neither converted nor copied is prepared at once
    // on this thread (the thread is returned done, never started).
    std::unique_ptr<TAuftragSenderImageOptimizerThread> StartImageOptimizer(int index);
    void WriteDsc();
    void WriteStatistik(std::int64_t seconds);
    // The statistics file's path ("statistik.xml" in the temp folder).
    static QString StatistikFileName();
    // The folder the optimiser writes this order's files into.
    QString OptimizedDirectory() const;
    // The file went through with this size: the last index moves on.
    void FileSent(int index);
    void SetLastIndex(int index) { m_lastIndex = index; }
    // Cancels a running thread and waits for its end (destructors of the transports).
    void StopAndWait();
    // Size of the file as it was sent, else the current local file's size.
    std::int64_t SentSize(int index) const;
    bool Stopped() const { return m_cancel->load(); }
    // Raises EAbort when the run was told to stop.
    void CheckStopped(const QString &message) const;
    // Whether a failed attempt sent its file and only the lab's answer to it
    // never came (the lab may hold the file whole).
    static bool IsUnanswered(const std::exception &e);
    // After the last attempt at a file failed: every attempt unanswered ends
    // the run with LabUnconfirmedText (the lab is silent, nobody cancelled),
    // anything else with the abort "Upload failed".
    [[noreturn]] void FileFailed(bool everyAttemptUnanswered);
    // Whether the error that ends the run is the lab refusing its login (the
    // transport knows); the base: never.
    virtual bool IsRefusedByLab(const std::exception &) const { return false; }

    // HTTP: a client set up by the settings root (time-outs, proxy) that the
    // run's cancel reaches.
    struct THttpLease
    {
        // Takes the settings' time-outs, proxy and request limit as they are
        // now: each attempt of a long order follows what the dealer set last.
        static void Configure(THttpClient &client);
        THttpLease(TAuftragSender &owner);
        ~THttpLease();
        THttpClient &operator*() const { return *client; }
        THttpClient *operator->() const { return client.get(); }
        TAuftragSender &owner;
        std::unique_ptr<THttpClient> client;
    };
    QByteArray HttpGet(const QString &url);
    // GET with extra request headers.
    QByteArray HttpGet(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers);
    void RegisterFtp(TFtpClient *client);
    void UnregisterFtp(TFtpClient *client);
    std::shared_ptr<std::atomic<bool>> CancelToken() const { return m_cancel; }
    // The source of each upload file before the optimiser touched it.
    struct TSource
    {
        QString Directory;
        QString FileName;
        QString TargetName;
    };
    const TSource &Source(int index) const { return m_sources.at(std::size_t(index)); }

    // The transports' common steps. SendFiles: the files of the list after
    // position index, each prepared one file ahead by the optimiser thread (at
    // once, when there is nothing to convert or copy), sent by
    // send(file); index moves on with each file through; the main pass (list of all
    // files) reports a checkpoint after each. stopMessage: the abort's text.
    void SendFiles(const std::vector<int> &list, int &index, bool mainPass, const QString &stopMessage,
                   const std::function<void(TAuftragUploadPosition &)> &send);
    // Every file, then the check, the one resend of what is missing and the check
    // again; raises the abort "retry failed" after status 9 when files still miss.
    void SendAllChecked(const QString &stopMessage, const std::function<void(TAuftragUploadPosition &)> &send,
                        const std::function<std::vector<int>()> &check);
    // The files the server lacks or holds with another size, by the server's size of
    // a name (nothing: not there); "existence" only asks for the name. Empty when the
    // check is switched off ("uploadverification" none) - then serverSize is not asked.
    std::vector<int> FilesMissingOnServer(const std::function<std::optional<std::int64_t>(const QString &)> &serverSize);

    // A file the upload server holds, by its name there and its size.
    struct TServerFile
    {
        QString Name;
        std::int64_t Size = -1;
    };
    // What the upload server holds of this order (the transport's listing).
    virtual std::vector<TServerFile> ServerFiles() { return {}; }
    // A continued run: the server's files as the run began (the first entry of a
    // name, ignoring case); none when the listing failed or the run is new.
    // size -1: any size.
    bool OnServer(const QString &name, std::int64_t size) const;
    // The size of the first file of that name, ignoring case; none: not there.
    static std::optional<std::int64_t> SizeOn(const std::vector<TServerFile> &files, const QString &name);
    static std::int64_t LocalSize(const QString &path);

    // The step reached and the handling of a failure of the run.
    void HandleError(const QString &method, int step, std::exception_ptr error);

    // The order server that receives registration, finish and cancel; the server
    // that receives the files.
    std::optional<TSystemSettingsServer> m_auftragServer;
    std::optional<TSystemSettingsServer> m_uploadServer;
    TSystemSettingsUrls m_urls;
    QString m_ftpPassword;

private:
    void Execute();
    void RegisterOrder();
    std::optional<TSystemSettingsServer> FindServer(const QByteArray &prepareReply);
    std::optional<TSystemSettingsServer> FindServerRandom();
    // A "prepare" request, sent under the registration's idempotency key.
    QByteArray PrepareRequest();
    bool ConnectToServer(const TSystemSettingsServer &server);
    struct THandedRow
    {
        std::uint8_t Code = 0;
        QString Text;
    };
    bool OnCreatingThread() const;
    void DeliverProgress();
    // The creating thread's side: a queued row and a progress report handed to
    // their handlers.
    void HandRow(const THandedRow &row, std::uint64_t previous);
    void HandProgress(std::uint64_t report);
    void CaptureSources();

    TAuftrag &m_auftrag;
    std::vector<std::unique_ptr<TAuftragUploadPosition>> m_uploadPositionen;
    std::vector<TSource> m_sources;
    std::vector<std::int64_t> m_sentSizes;
    QString m_auftragNr;
    // The idempotency key of the registration under way: every "prepare" of
    // it carries the same key until the lab has answered with a number, so a
    // lab whose answer was lost (a time-out) answers the repeat - to the same
    // server or another - with the registration it already holds instead of
    // opening a second one. Kept by a continued sender.
    QString m_registrationKey;
    QString m_dscFileName;
    mutable std::mutex m_statusLock;  // m_statusText
    QString m_statusText;
    std::atomic<std::uint8_t> m_statusCode{0};
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_progressQueued{false};  // a progress report waits in the creating thread's queue
    std::atomic<std::uint32_t> m_rowsQueued{0};     // status rows queued to the creating thread
    std::atomic<std::uint64_t> m_progressReport{~std::uint64_t(0)};  // rows queued before it, percentage; none yet
    // creating thread only
    std::uint32_t m_rowsHanded = 0;
    std::uint64_t m_progressHandedReport = ~std::uint64_t(0);
    std::optional<THandedRow> m_handedRow;
    std::optional<int> m_handedProgress;
    std::int64_t m_progressMax = 0;
    std::int64_t m_lastProgressAt = -1;  // ms of the last progress report
    int m_lastReportedProgress = -1;
    std::int64_t m_lastCount = 0;  // bytes of the last progress given
    std::atomic<std::uint64_t> m_activity{0};
    std::atomic<bool> m_refusedByLab{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_sent{false};
    std::atomic<int> m_lastIndex{-1};  // read by the progress handler on the creating thread
    TAuftragSenderCheckpoint::TStage m_stage = TAuftragSenderCheckpoint::stRegistered;
    bool m_continued = false;  // this run continues the order under its number
    std::optional<std::vector<TServerFile>> m_onServer;
    bool m_gutscheinPending = false;
    bool m_inline = false;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::mutex m_clientsLock;
    std::set<THttpClient *> m_httpClients;
    std::set<TFtpClient *> m_ftpClients;
};

} // namespace pelvaro
