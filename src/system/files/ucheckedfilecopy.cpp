#include "ucheckedfilecopy.h"

#include "umd5lanes.h"
#include "system/uexception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <immintrin.h>
#include <memory>
#include <sched.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <xxhash.h>

namespace pelvaro {

namespace {

constexpr size_t kChunk = 1024 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed at the end of its scope.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One read buffer a thread, kept between files.
char *buffer()
{
    thread_local std::unique_ptr<char[]> chunk(new char[kChunk]);
    return chunk.get();
}

class TMd5
{
public:
    TMd5() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) != 1)
            throw EInOutError(QStringLiteral("MD5 is not available"));
    }
    void Add(const char *data, size_t size) { EVP_DigestUpdate(m_ctx.get(), data, size); }
    QString Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_ctx.get(), digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx;
};

class TFingerprint
{
public:
    TFingerprint() : m_state(XXH3_createState(), &XXH3_freeState)
    {
        if (!m_state || XXH3_128bits_reset(m_state.get()) != XXH_OK)
            throw EInOutError(QStringLiteral("No memory for a fingerprint"));
    }
    void Add(const char *data, size_t size) { XXH3_128bits_update(m_state.get(), data, size); }
    QByteArray Bytes()
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state.get()));
        return QByteArray(reinterpret_cast<const char *>(canonical.digest), int(sizeof(canonical.digest)));
    }

private:
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> m_state;
};

int openSource(const QString &path, unsigned options)
{
    const int flags = O_RDONLY | O_CLOEXEC | ((options & TCheckedFileCopy::NoFollow) ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(path, errnoText(errno)));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Reads up to one chunk; 0 at the end, -1 (errno set) on failure.
ssize_t readChunk(int fd, char *into)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, kChunk);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Hashes the first size bytes of a file that was just written (the copy),
// read back through the thread's buffer. (Mapping the file saves the copy into
// the buffer but pays for every page's mapping and unmapping; on a virtual
// machine that made the proof two to four times as dear as reading it.)
// md5 may be null.
void hashWritten(int fd, qint64 size, TMd5 *md5, TFingerprint &fingerprint, const QString &target)
{
    char *data = buffer();
    for (qint64 offset = 0; offset < size;) {
        const size_t want = size_t(std::min<qint64>(qint64(kChunk), size - offset));
        const ssize_t got = ::pread(fd, data, want, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2")
                                  .arg(target, got < 0 ? errnoText(errno) : QStringLiteral("file ended early")));
        if (md5)
            md5->Add(data, size_t(got));
        fingerprint.Add(data, size_t(got));
        offset += got;
    }
}

// Whether a file made without a name (O_TMPFILE) can be given one: through
// its entry under /proc/self/fd.
bool unnamedFilesNameable()
{
    static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    return nameable;
}

// Gives the unnamed file open as fd the name target. A name already taken is
// replaced: the file is named with a temporary name first, then renamed over
// it. Returns 0 or the error.
int nameUnnamedFile(int fd, const QString &folder, const QByteArray &target)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = QFile::encodeName(folder) + "/.copy-"
                                     + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::rename(temporary.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            return error;
        }
        return 0;
    }
    return EEXIST;
}

// A kernel copy that cannot serve these two files (nothing was copied yet): the
// next way is tried.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF
           || error == ETXTBSY;
}

// A failure of the copy's writing side (the reading side otherwise).
bool isWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

// Whether needle (at least two bytes) occurs in data: 32 places at a time are
// tested for its first and last byte, and only where both match are the bytes
// between compared. In a picture's bytes that is rarely more than a few places
// a megabyte.
__attribute__((target("avx2"))) bool containsMarkerAvx2(const char *data, size_t n, const char *needle, size_t m)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    size_t at = 0;
    for (; at + m + 31 <= n; at += 32) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at));
        const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + m - 1));
        auto both = std::uint32_t(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
        while (both != 0) {
            const size_t place = at + size_t(__builtin_ctz(both));
            if (std::memcmp(data + place + 1, needle + 1, m - 2) == 0)
                return true;
            both &= both - 1;
        }
    }
    // The last places, where 32 of them no longer fit.
    return at < n && ::memmem(data + at, n - at, needle, m) != nullptr;
}

bool containsMarker(const char *data, size_t n, const char *needle, size_t m)
{
    static const bool avx2 = TMd5Lanes::SideBySide();
    if (m >= 2 && avx2)
        return containsMarkerAvx2(data, n, needle, m);
    return ::memmem(data, n, needle, m) != nullptr;
}

// Looks for a marker (exact bytes) in a file read chunk by chunk, also where it
// is split between two chunks.
class TMarkerSearch
{
public:
    explicit TMarkerSearch(const QByteArray &marker) : m_marker(marker) {}
    void Add(const char *data, size_t n)
    {
        const size_t m = size_t(m_marker.size());
        if (m == 0 || m_found)
            return;
        if (!m_carry.isEmpty()) {
            const QByteArray joint = m_carry + QByteArray::fromRawData(data, int(std::min(n, m - 1)));
            m_found = joint.contains(m_marker);
        }
        if (!m_found)
            m_found = containsMarker(data, n, m_marker.constData(), m);
        if (n >= m - 1)
            m_carry = QByteArray(data + n - (m - 1), int(m - 1));
        else
            m_carry = (m_carry + QByteArray::fromRawData(data, int(n))).right(int(m - 1));
    }
    bool Found() const { return m_found; }

private:
    const QByteArray &m_marker;
    // The last m - 1 bytes before the next chunk, for a marker split between two.
    QByteArray m_carry;
    bool m_found = false;
};

// One read of a file for its digest and a marker; stop (when given) ends the
// read at its next chunk with EAbort.
TFileDigest digestFile(const QString &path, unsigned options, const QByteArray &marker, bool &markerFound,
                       const std::atomic<bool> *stop)
{
    markerFound = false;
    Fd in;
    in.fd = openSource(path, options);
    TMd5 md5;
    TFingerprint fingerprint;
    TMarkerSearch search(marker);
    char *data = buffer();
    for (;;) {
        const ssize_t got = readChunk(in.fd, data);
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, errnoText(errno)));
        if (got == 0)
            break;
        if (stop && stop->load(std::memory_order_relaxed))
            throw EAbort(QStringLiteral("Reading %1 stopped").arg(path));
        const size_t n = size_t(got);
        md5.Add(data, n);
        fingerprint.Add(data, n);
        search.Add(data, n);
    }
    markerFound = search.Found();
    return TFileDigest{md5.Hex(), fingerprint.Bytes()};
}

// What reading one file of a batch gave: its digest and marker, or its error.
struct TBatchRead
{
    TFileDigest Digest;
    bool MarkerFound = false;
    std::exception_ptr Error;
    bool Done = false;
};

// A read of each lane: files read side by side keep their chunks small enough
// that all of them stay in the processor's cache while they are hashed.
constexpr size_t kLaneChunk = 128 * 1024;

char *laneBuffers()
{
    thread_local std::unique_ptr<char[]> chunks(new char[kLaneChunk * TMd5Lanes::kLanes]);
    return chunks.get();
}

// Reads up to TMd5Lanes::kLanes files side by side, a chunk of each in turn,
// their MD5s computed together. Each file gets its digest or its own error; a
// stop ends the files still being read with EAbort at their next chunk.
void digestSideBySide(const QString *paths, int count, unsigned options, const QByteArray &marker,
                      const std::atomic<bool> *stop, TBatchRead *reads)
{
    struct TLane
    {
        Fd In;
        std::unique_ptr<TFingerprint> Fingerprint;
        std::unique_ptr<TMarkerSearch> Search;
    };
    TLane lanes[TMd5Lanes::kLanes];
    TMd5Lanes md5;
    const auto fail = [&](int lane, std::exception_ptr error) {
        reads[lane].Error = std::move(error);
        reads[lane].Done = true;
        ::close(lanes[lane].In.fd);
        lanes[lane].In.fd = -1;
        md5.Reset(lane);
    };
    for (int lane = 0; lane < count; ++lane) {
        try {
            lanes[lane].In.fd = openSource(paths[lane], options);
            lanes[lane].Fingerprint = std::make_unique<TFingerprint>();
            lanes[lane].Search = std::make_unique<TMarkerSearch>(marker);
        } catch (...) {
            reads[lane].Error = std::current_exception();
            reads[lane].Done = true;
        }
    }
    char *chunks = laneBuffers();
    for (;;) {
        const char *data[TMd5Lanes::kLanes] = {};
        size_t size[TMd5Lanes::kLanes] = {};
        bool reading = false;
        for (int lane = 0; lane < count; ++lane) {
            if (reads[lane].Done)
                continue;
            if (stop && stop->load(std::memory_order_relaxed)) {
                fail(lane, std::make_exception_ptr(EAbort(QStringLiteral("Reading %1 stopped").arg(paths[lane]))));
                continue;
            }
            char *into = chunks + size_t(lane) * kLaneChunk;
            ssize_t got;
            do
                got = ::read(lanes[lane].In.fd, into, kLaneChunk);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                fail(lane, std::make_exception_ptr(
                               EInOutError(QStringLiteral("Cannot read %1: %2").arg(paths[lane], errnoText(errno)))));
                continue;
            }
            if (got == 0) {
                reads[lane].Digest = TFileDigest{md5.FinalHex(lane), lanes[lane].Fingerprint->Bytes()};
                reads[lane].MarkerFound = lanes[lane].Search->Found();
                reads[lane].Done = true;
                ::close(lanes[lane].In.fd);
                lanes[lane].In.fd = -1;
                continue;
            }
            lanes[lane].Fingerprint->Add(into, size_t(got));
            lanes[lane].Search->Add(into, size_t(got));
            data[lane] = into;
            size[lane] = size_t(got);
            reading = true;
        }
        if (!reading)
            break;
        md5.Add(data, size);
    }
}

} // namespace

QString TCheckedFileCopy::MismatchText()
{
    return QStringLiteral("Die Kopie stimmt nicht mit dem Original überein.");
}

TFileDigest TCheckedFileCopy::Digest(const QString &path, unsigned options)
{
    bool unused = false;
    return Digest(path, options, QByteArray(), unused);
}

TFileDigest TCheckedFileCopy::Digest(const QString &path, unsigned options, const QByteArray &marker,
                                     bool &markerFound, const std::atomic<bool> *stop)
{
    return digestFile(path, options, marker, markerFound, stop);
}

TFileDigest TCheckedFileCopy::Copy(const QString &source, const QString &target, const TFileDigest &expected,
                                   unsigned options)
{
    Fd in;
    in.fd = openSource(source, options);
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray written; // the name the bytes go to; empty: a file without a name yet
    Fd out;
    if (options & InPlace) {
        written = QFile::encodeName(target);
        // Read and write: the copy is read back to be proven.
        out.fd = ::open(written.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        // A file without a name in the target's folder, named only once proven:
        // no one sees it before, and nothing is left of it if the copy fails or
        // the station stops. Its making does not hold the folder, so copies made
        // side by side do not wait for each other there.
        if (unnamedFilesNameable())
            out.fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (out.fd < 0) {
            // A file system without such files: a short temporary name (the
            // target's own may already be as long as a file name can be).
            written = QFile::encodeName(folder + QStringLiteral("/.copy-XXXXXX"));
            out.fd = ::mkostemp(written.data(), O_CLOEXEC);
        }
    }
    if (out.fd < 0)
        throw EInOutError(QStringLiteral("Cannot create a file in %1: %2").arg(folder, errnoText(errno)));
    const auto fail = [&](const QString &what) {
        ::close(out.fd);
        out.fd = -1;
        if (!written.isEmpty())
            ::unlink(written.constData());
        throw EInOutError(what);
    };

    // With a fingerprint to compare against, the MD5 is known already.
    const bool checkFingerprint = !expected.Fingerprint.isEmpty();
    std::unique_ptr<TMd5> md5;
    if (!checkFingerprint)
        md5 = std::make_unique<TMd5>();
    TFingerprint fingerprint;

    // The kernel copies the bytes without them passing through this process:
    // copy_file_range, or sendfile between file systems that refuse it.
    enum { ByRange, BySendfile, ByBuffer } way = ByRange;
    qint64 copiedBytes = 0;
    while (way != ByBuffer) {
        constexpr size_t kStep = size_t(1) << 30;
        const ssize_t moved = way == ByRange ? ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kStep, 0)
                                             : ::sendfile(out.fd, in.fd, nullptr, kStep);
        if (moved < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (copiedBytes == 0 && kernelCopyUnsupported(error)) {
                way = way == ByRange ? BySendfile : ByBuffer;
                continue;
            }
            if (isWriteError(error))
                fail(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(error)));
            fail(QStringLiteral("Cannot read %1: %2").arg(source, errnoText(error)));
        }
        if (moved == 0) {
            // Nothing at all: an empty file, or one whose file system gives its
            // bytes only to a read (its size may say 0); the next way tells.
            if (copiedBytes == 0) {
                way = way == ByRange ? BySendfile : ByBuffer;
                continue;
            }
            break;
        }
        copiedBytes += qint64(moved);
    }
    if (way != ByBuffer) {
        // What the copy holds is what is proven.
        try {
            hashWritten(out.fd, copiedBytes, md5.get(), fingerprint, target);
        } catch (const std::exception &e) {
            fail(ExceptionMessage(e));
        }
    } else {
        char *data = buffer();
        for (;;) {
            const ssize_t got = readChunk(in.fd, data);
            if (got < 0)
                fail(QStringLiteral("Cannot read %1: %2").arg(source, errnoText(errno)));
            if (got == 0)
                break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out.fd, data + done, size_t(got - done));
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(errno)));
                }
                done += put;
            }
            // What went to the copy is what is hashed.
            if (md5)
                md5->Add(data, size_t(got));
            fingerprint.Add(data, size_t(got));
        }
    }
    TFileDigest copied;
    copied.Fingerprint = fingerprint.Bytes();
    copied.Md5 = md5 ? md5->Hex() : expected.Md5;
    const bool equal = checkFingerprint ? copied.Fingerprint == expected.Fingerprint
                                        : expected.Md5.isEmpty() || expected.Md5.compare(copied.Md5, Qt::CaseInsensitive) == 0;
    if (!equal)
        fail(MismatchText());
    // The copy belongs to the station now and may be changed by it.
    ::fchmod(out.fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (options & StartWriteback)
        ::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (written.isEmpty()) {
        const int error = nameUnnamedFile(out.fd, folder, QFile::encodeName(target));
        if (error != 0)
            fail(QStringLiteral("Cannot create %1: %2").arg(target, errnoText(error)));
        const int closed = ::close(out.fd);
        out.fd = -1;
        if (closed != 0) {
            const int closeError = errno;
            ::unlink(QFile::encodeName(target).constData());
            throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(closeError)));
        }
        return copied;
    }
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(written.constData());
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(error)));
    }
    if (!(options & InPlace) && ::rename(written.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(written.constData());
        throw EInOutError(QStringLiteral("Cannot rename %1 to %2: %3")
                              .arg(QFile::decodeName(written), target, errnoText(error)));
    }
    return copied;
}

void TCheckedFileCopy::FlushFileSystem(const QString &path)
{
    Fd fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0)
        throw EInOutError(QStringLiteral("Cannot flush %1: %2").arg(path, errnoText(errno)));
}

void TCheckedFileCopy::FlushDirectory(const QString &path)
{
    Fd fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd.fd < 0 || ::fsync(fd.fd) != 0)
        throw EInOutError(QStringLiteral("Cannot flush %1: %2").arg(path, errnoText(errno)));
}

int TCheckedFileCopy::Processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

TFileJobs::TFileJobs(int threads) : m_threads(threads > 0 ? threads : TCheckedFileCopy::Processors()) {}

TFileJobs::~TFileJobs()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_work.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

std::int64_t TFileJobs::Add(std::function<void()> job)
{
    std::int64_t ticket;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_first + std::int64_t(m_jobs.size());
        m_jobs.push_back(TJob{std::move(job), false, false, nullptr});
        // Threads are started as jobs come, up to their number.
        if (int(m_workers.size()) < m_threads)
            m_workers.emplace_back([this] { Run(); });
    }
    m_work.notify_one();
    return ticket;
}

TFileJobs::TJob *TFileJobs::Find(std::int64_t ticket)
{
    if (ticket < m_first || ticket >= m_first + std::int64_t(m_jobs.size()))
        return nullptr;
    return &m_jobs[size_t(ticket - m_first)];
}

void TFileJobs::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_ending || m_next < m_first + std::int64_t(m_jobs.size()); });
        if (m_ending)
            return;
        const std::int64_t ticket = m_next++;
        std::function<void()> work = std::move(Find(ticket)->Work);
        lock.unlock();
        // Nothing a job raises leaves its thread: the one who waits for it gets it.
        std::exception_ptr error;
        try {
            if (work)
                work();
        } catch (...) {
            error = std::current_exception();
        }
        work = nullptr;
        lock.lock();
        if (TJob *job = Find(ticket)) {
            job->Done = true;
            job->Error = error;
        }
        m_done.notify_all();
    }
}

void TFileJobs::Wait(std::int64_t ticket)
{
    std::unique_lock lock(m_mutex);
    TJob *job = Find(ticket);
    if (!job || job->Taken)
        throw Exception(QStringLiteral("No job %1 to wait for").arg(ticket));
    m_done.wait(lock, [&] { return Find(ticket)->Done; });
    job = Find(ticket);
    job->Taken = true;
    const std::exception_ptr error = job->Error;
    // Jobs waited for are forgotten from the front.
    while (!m_jobs.empty() && m_jobs.front().Taken) {
        m_jobs.pop_front();
        ++m_first;
    }
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void TFileJobs::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        for (std::int64_t ticket = m_next; ticket < m_first + std::int64_t(m_jobs.size()); ++ticket) {
            TJob *job = Find(ticket);
            job->Work = nullptr;
            job->Done = true;
            job->Error = std::make_exception_ptr(EAbort(QStringLiteral("Job dropped")));
        }
        m_next = m_first + std::int64_t(m_jobs.size());
    }
    m_done.notify_all();
}

namespace {

// Files read side by side on one thread: as many as the lanes hold, fewer when
// the list is short, so every thread gets some of it.
int digestBatchSize(int files, int threads)
{
    if (!TMd5Lanes::SideBySide())
        return 1;
    const int spread = (files + threads - 1) / std::max(1, threads);
    return std::clamp(spread, 1, int(TMd5Lanes::kLanes));
}

int digestThreadsFor(int files, int threads)
{
    return std::min(threads > 0 ? threads : TCheckedFileCopy::Processors(), std::max(1, files));
}

} // namespace

TFileDigestAhead::TFileDigestAhead(const QStringList &paths, unsigned options, const QByteArray &marker, int threads,
                                   TAlso also)
    : m_paths(paths), m_options(options), m_marker(marker), m_also(std::move(also)), m_results(size_t(paths.size())),
      m_jobs(digestThreadsFor(int(paths.size()), threads))
{
    m_batch = digestBatchSize(int(m_paths.size()), m_jobs.Threads());
    m_batches = (int(m_paths.size()) + m_batch - 1) / m_batch;
    // Enough batches under way to keep every thread busy while the caller takes
    // one; no more, so a stop leaves little read for nothing.
    m_ahead = 2 * m_jobs.Threads();
    while (m_queued < m_batches && m_queued < m_ahead)
        Queue(m_queued);
}

TFileDigestAhead::~TFileDigestAhead()
{
    m_stop = true;
    m_jobs.Cancel();
}

void TFileDigestAhead::Queue(int batch)
{
    m_jobs.Add([this, batch] {
        try {
            ReadBatch(batch);
        } catch (...) {
            // Whatever went wrong reaches the files not handed over yet, so no
            // one waits for them for ever.
            const std::exception_ptr error = std::current_exception();
            std::lock_guard lock(m_mutex);
            for (int i = batch * m_batch; i < std::min(int(m_paths.size()), (batch + 1) * m_batch); ++i) {
                TResult &result = m_results[size_t(i)];
                if (!result.Ready) {
                    result.Error = error;
                    result.Ready = true;
                }
            }
            m_ready.notify_all();
        }
    });
    m_queued = batch + 1;
}

void TFileDigestAhead::ReadBatch(int batch)
{
    const int first = batch * m_batch;
    const int count = std::min(m_batch, int(m_paths.size()) - first);
    std::vector<TBatchRead> reads(static_cast<size_t>(count));
    try {
        if (count == 1) {
            try {
                reads[0].Digest = digestFile(m_paths[first], m_options, m_marker, reads[0].MarkerFound, &m_stop);
            } catch (...) {
                reads[0].Error = std::current_exception();
            }
        } else {
            digestSideBySide(&m_paths[first], count, m_options, m_marker, &m_stop, reads.data());
        }
    } catch (...) {
        // Nothing read is lost: the files not done yet get the reason.
        for (TBatchRead &read : reads)
            if (!read.Done && !read.Error)
                read.Error = std::current_exception();
    }
    for (int i = 0; i < count; ++i) {
        TResult &result = m_results[size_t(first + i)];
        result.Digest = std::move(reads[size_t(i)].Digest);
        result.MarkerFound = reads[size_t(i)].MarkerFound;
        result.Error = reads[size_t(i)].Error;
        if (m_also && !result.Error && !m_stop) {
            try {
                m_also(first + i, m_paths[first + i]);
            } catch (...) {
            }
        }
        {
            std::lock_guard lock(m_mutex);
            result.Ready = true;
        }
        m_ready.notify_all();
    }
}

TFileDigest TFileDigestAhead::Take(const QString &path, bool &markerFound, int *taken)
{
    if (taken)
        *taken = -1;
    if (m_taken >= m_paths.size() || m_paths[m_taken] != path)
        return TCheckedFileCopy::Digest(path, m_options, m_marker, markerFound);
    const int index = m_taken++;
    if (taken)
        *taken = index;
    const int batch = index / m_batch;
    while (m_queued < m_batches && m_queued < batch + m_ahead)
        Queue(m_queued);
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_results[size_t(index)].Ready; });
    }
    TResult &result = m_results[size_t(index)];
    // The batch's job is forgotten once its last file is taken.
    if (index == std::min(int(m_paths.size()), (batch + 1) * m_batch) - 1) {
        m_jobs.Wait(batch);
    }
    if (result.Error)
        std::rethrow_exception(result.Error);
    markerFound = result.MarkerFound;
    return std::move(result.Digest);
}

} // namespace pelvaro
