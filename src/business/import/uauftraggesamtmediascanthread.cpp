#include "uauftraggesamtmediascanthread.h"

#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
// Folders deeper than this are not a camera's or a customer's: the walk refuses them.
constexpr int kMaxDepth = 64;

QString scanFolderWithSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}
} // namespace

TAuftragGesamtMediaScanThread::TAuftragGesamtMediaScanThread(QObject *parent) : QThread(parent) {}

TAuftragGesamtMediaScanThread::~TAuftragGesamtMediaScanThread()
{
    Stop();
}

void TAuftragGesamtMediaScanThread::RequestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_shown.wakeAll();
}

void TAuftragGesamtMediaScanThread::Stop()
{
    RequestStop();
    if (QThread::currentThread() != this)
        wait();
}

void TAuftragGesamtMediaScanThread::Deliver(quint8 status, const QString &text)
{
    if (OnStatus)
        OnStatus(this, status, text);
}

void TAuftragGesamtMediaScanThread::Report(quint8 status, const QString &text)
{
    quint64 ticket;
    {
        QMutexLocker lock(&m_mutex);
        if (m_stop && status != ssStopped && status != ssFailed)
            return;
        ticket = ++m_posted;
    }
    QPointer<TAuftragGesamtMediaScanThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, status, text, ticket] {
            if (!self)
                return;
            self->Deliver(status, text);
            QMutexLocker lock(&self->m_mutex);
            self->m_acked = std::max(self->m_acked, ticket);
            self->m_shown.wakeAll();
        },
        Qt::QueuedConnection);
    // Wait until it was shown, unless the scan is asked to stop meanwhile (the
    // page may be waiting for the scan to end and cannot show anything).
    QMutexLocker lock(&m_mutex);
    while (m_acked < ticket && !m_stop)
        m_shown.wait(&m_mutex);
}

void TAuftragGesamtMediaScanThread::ReportPath(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        m_latestPath = path;
        if (m_pathPending)
            return; // the report on its way shows the latest path
        m_pathPending = true;
    }
    QPointer<TAuftragGesamtMediaScanThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            QString latest;
            {
                QMutexLocker lock(&self->m_mutex);
                latest = self->m_latestPath;
                self->m_pathPending = false;
            }
            self->Deliver(ssPath, latest);
        },
        Qt::QueuedConnection);
}

void TAuftragGesamtMediaScanThread::run()
{
    m_failed = false;
    m_finished = false;
    try {
        Report(ssBegin, QString());
        Report(ssStarting, QString());
        m_files.clear();
        m_checksums.clear();
        m_digests.clear();
        struct stat root {};
        if (::stat(QFile::encodeName(RootPath).constData(), &root) != 0 || !S_ISDIR(root.st_mode))
            throw Exception(QStringLiteral("Directory ") + scanFolderWithSlash(RootPath) + QStringLiteral(" does not exist"));
        // The files are read for their digests on a few threads while the walk
        // goes on; the digests are taken in the walk's order.
        TFileJobs jobs(0);
        std::deque<TPendingDigest> pending;
        m_jobs = &jobs;
        m_pending = &pending;
        struct TJobsEnd
        {
            TAuftragGesamtMediaScanThread *scan;
            ~TJobsEnd()
            {
                scan->m_jobs = nullptr;
                scan->m_pending = nullptr;
            }
        } jobsEnd{this};
        try {
            ScanFolder(QString(), root.st_dev, 0);
            while (!pending.empty())
                TakeDigest();
        } catch (const EAbort &) {
            jobs.Cancel();
            throw;
        } catch (...) {
            // A file found before the walk failed reports its own error first, as
            // if it had been read before the walk went on.
            while (!pending.empty())
                TakeDigest();
            throw;
        }
        Report(ssFinished, QString::number(m_files.size()));
        m_finished = true;
    } catch (const EAbort &e) {
        m_failed = true;
        Report(ssStopped, ExceptionMessage(e));
    } catch (const std::exception &e) {
        m_failed = true;
        Report(ssFailed, ExceptionMessage(e));
    }
}

void TAuftragGesamtMediaScanThread::QueueDigest(const QString &full)
{
    // A few reads ahead of the oldest keep every thread busy; no more.
    while (m_pending->size() >= size_t(2 * m_jobs->Threads()))
        TakeDigest();
    TPendingDigest entry{-1, std::make_shared<TFileDigest>()};
    entry.Ticket = m_jobs->Add([digest = entry.Digest, full, stop = &m_stop] {
        bool unused = false;
        *digest = TCheckedFileCopy::Digest(full, TCheckedFileCopy::NoFollow, QByteArray(), unused, stop);
    });
    m_pending->push_back(std::move(entry));
}

void TAuftragGesamtMediaScanThread::TakeDigest()
{
    TPendingDigest entry = std::move(m_pending->front());
    m_pending->pop_front();
    try {
        m_jobs->Wait(entry.Ticket);
    } catch (const EAbort &) {
        // A read ended by a stop, or dropped: the scan ends as stopped.
        throw EAbort(QStringLiteral("Scanning terminated"));
    }
    m_digests.push_back(*entry.Digest);
    m_checksums << m_digests.back().Md5;
}

void TAuftragGesamtMediaScanThread::ScanFolder(const QString &relative, unsigned long long device, int depth)
{
    const QString folder = relative.isEmpty() ? scanFolderWithSlash(RootPath) : scanFolderWithSlash(scanFolderWithSlash(RootPath) + relative);
    if (depth > kMaxDepth)
        throw Exception(QStringLiteral("Directory ") + folder + QStringLiteral(" lies too deep"));
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Exception(QStringLiteral("Directory ") + folder + QStringLiteral(" does not exist"));
    ReportPath(folder);
    struct Entry
    {
        QString name;
        bool dir;
    };
    std::vector<Entry> entries;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        throw Exception(QStringLiteral("Directory ") + folder + QStringLiteral(" cannot be read"));
    }
    while (const dirent *e = ::readdir(dir)) {
        if (m_stop)
            break;
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Links are not followed; other file systems mounted below are not entered.
        if (S_ISLNK(st.st_mode) || st.st_dev != device)
            continue;
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            entries.push_back({QFile::decodeName(raw), S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (const Entry &e : entries) {
        if (m_stop)
            break;
        const QString rel = relative.isEmpty() ? e.name : relative + u'/' + e.name;
        if (e.dir) {
            ScanFolder(rel, device, depth + 1);
            continue;
        }
        const QString full = folder + e.name;
        m_files << rel;
        ReportPath(full);
        QueueDigest(full);
    }
    if (m_stop)
        throw EAbort(QStringLiteral("Scanning terminated"));
}

} // namespace pelvaro
