#pragma once

// The printers of the station: CUPS queues reached through Qt PrintSupport (a
// fresh QPrinter per job with the queue's defaults, so nothing needs restoring)
// and libcups for the list of queues and their job counts. Tests replace the
// service with TSimulatedPrinterService.

#include <QString>
#include <functional>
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
};

// A scripted backend: queues as given, job counts from a script, every job
// written as a PDF file into a folder (named "<queue>-<n>.pdf"), failures on
// demand.
class TSimulatedPrinterService : public IPrinterService
{
public:
    explicit TSimulatedPrinterService(QString outputFolder);

    std::vector<TPrinterQueue> Queues() override { return QueueList; }
    QString DefaultQueue() override;
    int JobCount(const QString &queue) override;
    std::unique_ptr<QPrinter> CreatePrinter(const QString &queue) override;
    void JobEnded(QPrinter &printer) override;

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
};

namespace Services {
IPrinterService &Printers();
// Replaces the service; nullptr restores CUPS. Returns the one installed before.
std::unique_ptr<IPrinterService> SetPrinterService(std::unique_ptr<IPrinterService> service);
} // namespace Services

} // namespace pelvaro
