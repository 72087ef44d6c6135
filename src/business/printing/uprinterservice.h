#pragma once

// The printers of the station: CUPS queues reached through Qt PrintSupport (a
// fresh QPrinter per job with the queue's defaults, so nothing needs restoring)
// and libcups for the list of queues and their job counts. Tests replace the
// service with TSimulatedPrinterService.

#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPrinter;

namespace pelvaro {

struct TPrinterQueue
{
    QString Name;        // the queue's name (no blanks)
    QString Description; // "printer-info", what a dealer sees
    bool IsDefault = false;
};

class IPrinterService
{
public:
    virtual ~IPrinterService();
    virtual std::vector<TPrinterQueue> Queues() = 0;
    // The default queue's name; empty when there is none.
    virtual QString DefaultQueue() = 0;
    // Jobs waiting or printing in the queue; raises when the queue cannot be asked.
    virtual int JobCount(const QString &queue) = 0;
    // A new printer for the queue with its defaults.
    virtual std::unique_ptr<QPrinter> CreatePrinter(const QString &queue) = 0;
    // Called when a job on a printer of CreatePrinter has ended (painter closed).
    virtual void JobEnded(QPrinter &printer);
    // Called instead of JobEnded when a job could not start or finish: what it
    // left behind goes.
    virtual void JobFailed(QPrinter &printer);
    // Why a job on a printer of CreatePrinter could not start or finish, as far
    // as the station can tell (the output file and the system's error, the
    // printing library's last error); empty when it finds nothing.
    virtual QString FailureReason(QPrinter &printer);
    // FailureReason, or "keine Ursache gemeldet" when it finds nothing: what
    // follows a failed job's message.
    QString FailureReasonText(QPrinter &printer);

    // The queue a configured name means: a queue of that name, else one whose
    // description is that name (both without regard to case); empty when none.
    QString FindQueue(const QString &configured);
};

// The CUPS backend (the server of CUPS_SERVER or the client configuration).
class TCupsPrinterService : public IPrinterService
{
public:
    std::vector<TPrinterQueue> Queues() override;
    QString DefaultQueue() override;
    int JobCount(const QString &queue) override;
    std::unique_ptr<QPrinter> CreatePrinter(const QString &queue) override;
    QString FailureReason(QPrinter &printer) override;

    // The reason the library gives for its last failure: its text, else its
    // status code; empty when the status is not an error.
    static QString LibraryError(int status, const char *text);
};

// A scripted backend: queues as given, job counts from a script, every job
// written as a PDF file into a folder, failures on demand. A job is written to a
// hidden temporary name and takes the next free name "<queue>-<n>.pdf" when it
// ends (never one that another job, of this or another process, already holds);
// a failed job leaves nothing.
class TSimulatedPrinterService : public IPrinterService
{
public:
    explicit TSimulatedPrinterService(QString outputFolder);
    ~TSimulatedPrinterService() override;

    std::vector<TPrinterQueue> Queues() override { return QueueList; }
    QString DefaultQueue() override;
    int JobCount(const QString &queue) override;
    std::unique_ptr<QPrinter> CreatePrinter(const QString &queue) override;
    void JobEnded(QPrinter &printer) override;
    void JobFailed(QPrinter &printer) override;

    std::vector<TPrinterQueue> QueueList;
    // Answers of JobCount in turn (the last one repeats); empty: 0.
    std::vector<int> JobCounts;
    // Raised by CreatePrinter while not empty (then cleared when FailOnce).
    QString Failure;
    bool FailOnce = true;

    struct Job
    {
        QString Queue;
        QString File;
        int Copies = 1;
    };
    std::vector<Job> Jobs;
    int JobCountCalls = 0;

private:
    QString m_folder;
    int m_next = 0;
    // Temporary files of jobs under way, with their queue.
    std::map<QString, QString> m_pending;
};

// A station without printers (the demo) prints into the folder
// PELVARO_SIMULATED_PRINTERS names: a simulated service whose default queue
// is "Demo-Drucker"; nullptr when the variable is not set.
std::unique_ptr<TSimulatedPrinterService> SimulatedPrintersFromEnvironment();

// Why a file cannot be written now: "<file>: <system error>" of creating or
// opening it (without truncating one that exists), else empty. A file it
// creates to try goes again.
QString FileWriteProblem(const QString &file);

// The text of a printing failure for the customer and the log: the message with
// its chain, or the exception's class when it carries no text; never empty.
QString PrintFailureText(const std::exception &e);

namespace Services {
IPrinterService &Printers();
// Replaces the service; nullptr restores CUPS. Returns the one installed before.
std::unique_ptr<IPrinterService> SetPrinterService(std::unique_ptr<IPrinterService> service);
} // namespace Services

} // namespace pelvaro
