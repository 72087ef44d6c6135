#pragma once

// Copies a file in one pass, hashing the bytes as they are written, so every copy
// is proven equal to what was read earlier without reading either file again.
//
// A file's digest is its MD5 (what an order keeps and the lab checks) and a
// 128-bit fingerprint (XXH3) that costs next to nothing to compute. Whoever read
// a file once for its MD5 keeps both; a later copy then proves itself against the
// fingerprint alone instead of computing a second MD5. A copy that cannot be
// proven equal leaves no file behind.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelvaro {

struct TFileDigest
{
    QString Md5;            // 32 upper-case hex digits; empty when unknown
    QByteArray Fingerprint; // 16 bytes; empty when unknown

    bool IsEmpty() const { return Md5.isEmpty() && Fingerprint.isEmpty(); }
};

class TCheckedFileCopy
{
public:
    enum TOption : unsigned {
        // The source is opened without following a link (a customer's medium).
        NoFollow = 1,
        // The copy is written under its own name, for a folder no one sees until it
        // is complete; otherwise it is written as a file without a name in the
        // target's folder (or under a temporary name where the file system has no
        // such files) and named only once proven.
        InPlace = 2,
        // The medium starts receiving the copy at once, so a later flush of the
        // whole folder waits less.
        StartWriteback = 4,
    };

    // The error text of a copy that differs from what it was expected to be.
    static QString MismatchText();

    // Reads a file once: its MD5 and fingerprint. Raises EInOutError with the reason.
    static TFileDigest Digest(const QString &path, unsigned options = NoFollow);
    // The same read also looks for marker (exact bytes, anywhere in the file):
    // markerFound tells whether it occurs. One pass for what adding a picture
    // needs to know of its file.
    // stop, when given, ends the read at its next chunk with EAbort once set.
    static TFileDigest Digest(const QString &path, unsigned options, const QByteArray &marker, bool &markerFound,
                              const std::atomic<bool> *stop = nullptr);

    // Copies source to target (an existing target is replaced). The kernel copies
    // the bytes where it can (copy_file_range, sendfile), otherwise they pass
    // through a buffer; then the copy itself is hashed. expected is what it must
    // hash to: with a fingerprint the copy is checked against it and the MD5 taken
    // over; with only an MD5 the copy's MD5 is checked; with neither both are
    // computed. Returns the copy's digest. Raises EInOutError with the reason
    // (MismatchText() when the copy differs); nothing of either name is left then.
    static TFileDigest Copy(const QString &source, const QString &target, const TFileDigest &expected,
                            unsigned options);

    // Waits until everything written to the file system that holds path has
    // reached its medium. Raises EInOutError.
    static void FlushFileSystem(const QString &path);
    // Makes a folder's entries (a file renamed into it) durable. Raises EInOutError.
    static void FlushDirectory(const QString &path);

    // The processors this process may run on.
    static int Processors();
};

// A few threads of their own that run jobs in the order they were added; the
// caller waits for each job in that order and gets what it raised, so work done
// side by side reaches the caller as if done one job after another. The caller
// bounds how far it runs ahead (jobs added and not yet waited for).
class TFileJobs
{
public:
    // threads <= 0: one a processor.
    explicit TFileJobs(int threads);
    // Drops the jobs not started and waits for those running.
    ~TFileJobs();
    TFileJobs(const TFileJobs &) = delete;
    TFileJobs &operator=(const TFileJobs &) = delete;

    int Threads() const { return m_threads; }
    // Queues a job; returns its number (0, 1, 2, ... in the order added).
    std::int64_t Add(std::function<void()> job);
    // Waits until job `ticket` ran; raises what it raised. A job dropped by Cancel
    // raises EAbort.
    void Wait(std::int64_t ticket);
    // Drops the jobs not started yet; running ones finish.
    void Cancel();

private:
    struct TJob
    {
        std::function<void()> Work;
        bool Done = false;
        bool Taken = false; // waited for
        std::exception_ptr Error;
    };
    void Run();
    TJob *Find(std::int64_t ticket);

    int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<TJob> m_jobs;       // from m_first on, in the order added
    std::int64_t m_first = 0;      // number of m_jobs.front()
    std::int64_t m_next = 0;       // next job to start
    bool m_ending = false;
    std::vector<std::thread> m_workers;
};

// Reads a list of files for their digests (and a marker) on a few threads,
// ahead of the file asked for: a customer who adds many pictures waits for the
// slowest part of one read, not the sum of them. Each thread reads a batch of
// consecutive files side by side, their MD5s computed together (TMd5Lanes).
// Each file's digest, or the error its read raised, is taken in the order of
// the list.
class TFileDigestAhead
{
public:
    // What else is done with a file on the thread that read it, after its digest
    // (index: its place in the list). What it raises is dropped: a failure there
    // is not the file's read error, and the caller does that work itself then.
    using TAlso = std::function<void(int index, const QString &path)>;
    TFileDigestAhead(const QStringList &paths, unsigned options, const QByteArray &marker, int threads = 0,
                     TAlso also = {});
    // Stops the reads ahead (a read under way ends at its next chunk).
    ~TFileDigestAhead();
    TFileDigestAhead(const TFileDigestAhead &) = delete;
    TFileDigestAhead &operator=(const TFileDigestAhead &) = delete;

    // The digest of path: read ahead when it is the list's next file, read now
    // otherwise. Raises what TCheckedFileCopy::Digest raises for it.
    // index, when given, tells the file's place in the list (-1: read now).
    TFileDigest Take(const QString &path, bool &markerFound, int *index = nullptr);

    // Files read side by side on one thread.
    int BatchSize() const { return m_batch; }

private:
    struct TResult
    {
        TFileDigest Digest;
        bool MarkerFound = false;
        std::exception_ptr Error;
        bool Ready = false; // digest and the work after it done; under m_mutex
    };
    void Queue(int batch);
    void ReadBatch(int batch);

    const QStringList m_paths; // read by the jobs: never detached after construction
    unsigned m_options;
    QByteArray m_marker;
    TAlso m_also;
    std::atomic<bool> m_stop{false};
    std::vector<TResult> m_results;
    int m_batch = 1;     // files a job reads side by side
    int m_batches = 0;   // jobs for the whole list
    int m_taken = 0;     // files taken from the list
    int m_queued = 0;    // batches handed to the jobs
    int m_ahead = 0;     // at most this many batches under way
    std::mutex m_mutex;
    std::condition_variable m_ready;
    TFileJobs m_jobs; // last: its threads end before the rest goes
};

} // namespace pelvaro
