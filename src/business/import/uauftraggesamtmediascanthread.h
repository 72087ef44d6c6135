#pragma once

// Walks a whole medium in a thread of its own and computes the MD5 of every file,
// for the order of all its images, with a fingerprint that lets the copy prove
// itself without a second MD5.
//
// Folders are read in name order ignoring case; links are never followed and the
// walk never leaves the medium's file system. Every report reaches OnStatus on
// the thread that created the scan: the reports of the start, the end, a stop
// and a failure wait until they were shown; the many reports of the path being
// read do not wait, and only the latest one is shown when several arrive at once.
// Stop asks the scan to end and waits for it; it never waits for a report.

#include "system/files/ucheckedfilecopy.h"

#include <QChar>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftragGesamtMediaScanThread : public QThread
{
    Q_OBJECT
public:
    enum TStatus : quint8 {
        ssBegin = 0,    // first report
        ssStarting = 1, // second report
        ssPath = 2,     // folder entered or file found (its full path)
        ssFinished = 3, // the number of files
        ssStopped = 4,  // stopped by the customer
        ssFailed = 5,   // the scan failed (the reason)
    };

    explicit TAuftragGesamtMediaScanThread(QObject *parent = nullptr);
    ~TAuftragGesamtMediaScanThread() override;

    // The medium's root folder; set before start.
    QString RootPath;
    // Reports, on the creating thread.
    std::function<void(TAuftragGesamtMediaScanThread *, quint8 status, const QString &text)> OnStatus;

    // Asks the scan to stop (it tests the request before each entry).
    void RequestStop();
    // Asks it to stop and waits until it ended; safe while a report is pending.
    void Stop();
    bool StopRequested() const { return m_stop.load(); }

    // Read after the thread ended.
    const QStringList &Files() const { return m_files; }       // relative to the root
    const QStringList &Checksums() const { return m_checksums; } // MD5, upper-case hex
    // Each file's digest (MD5 and fingerprint), to prove its copy against.
    const std::vector<TFileDigest> &Digests() const { return m_digests; }
    bool Failed() const { return m_failed; }
    bool IsFinished() const { return m_finished; }

protected:
    void run() override;

private:
    void Report(quint8 status, const QString &text);
    void ReportPath(const QString &path);
    void Deliver(quint8 status, const QString &text);
    void ScanFolder(const QString &relative, unsigned long long device, int depth);
    struct TPendingDigest
    {
        std::int64_t Ticket;
        std::shared_ptr<TFileDigest> Digest;
    };
    // Hands a file to the readers; takes the oldest digest first when enough are under way.
    void QueueDigest(const QString &full);
    // Waits for the oldest digest under way and keeps it. Raises its read's error.
    void TakeDigest();

    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QWaitCondition m_shown;
    quint64 m_posted = 0;   // blocking reports posted
    quint64 m_acked = 0;    // blocking reports shown
    QString m_latestPath;   // the newest path report not yet shown
    bool m_pathPending = false;
    QStringList m_files;
    QStringList m_checksums;
    std::vector<TFileDigest> m_digests;
    bool m_failed = false;
    bool m_finished = false;
    // While the scan runs: the readers and the digests under way, oldest first.
    TFileJobs *m_jobs = nullptr;
    std::deque<TPendingDigest> *m_pending = nullptr;
};

} // namespace pelvaro
