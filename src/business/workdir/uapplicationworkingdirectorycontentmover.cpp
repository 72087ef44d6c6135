/*
 * Copies pairs of folders to their new place and deletes the sources after the copies are on disk
 * and the owner has been told. AddDirectory collects the pairs; Execute lists their content,
 * compares the size with the free space, lets CopyFiles do the copying, calls OnCopied and then
 * deletes. Files and links are written under a temporary name and renamed, so a final name never
 * stands for a half-written copy. An exception before or inside OnCopied leaves the sources
 * untouched. With an event loop at hand the copying runs in a worker thread, while the callbacks
 * stay on the calling thread.
 */
#include "uapplicationworkingdirectorycontentmover.h"

#include "uapplicationworkingdirectorychanger.h"
#include "system/files/ufiletools.h"
#include "system/platform/ufreespace.h"
#include "system/ulogfile.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace fs = std::filesystem;

namespace {

QString MoverClassName() { return QStringLiteral("TApplicationWorkingDirectoryContentMover"); }

QString JoinPath(const QString &folder, const QString &name)
{
    // The top folder of a walk has an empty relative name; this keeps a trailing slash out of its
    // messages.
    if (name.isEmpty())
        return folder;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// The error number is passed in and not read here, because a close or unlink on the way may
// overwrite errno.
[[noreturn]] void RaiseErrno(const QString &what, const QString &path, int error)
{
    throw Exception(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// A file descriptor closed when it goes out of scope.
struct Fd
{
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        // A negative value means nothing to close. CopyRegular sets it after closing the file
        // itself, so that a number reused elsewhere is not closed by mistake.
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// The nearest existing folder of a path (the target may not exist yet).
QString ExistingAncestor(QString path)
{
    path = QDir::cleanPath(path);
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        // For /data/new/save with just /data existing, the path shrinks to /data/new and then to
        // /data. A slash at position 0, or none, leaves the root.
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return QStringLiteral("/");
        path = path.left(slash);
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// One fixed name per target, so a move run again after a crash replaces what
// the crash left behind.
QString TempName(const QString &target)
{
    const QFileInfo info(target);
    // Lies in the target's own folder, so the rename stays within one file system: /new/a.db is
    // written as /new/.a.db.moving. The changer's IsMovingTemp recognises this pattern.
    return JoinPath(info.path(), QStringLiteral(".%1.moving").arg(info.fileName()));
}

void MakeFolders(const QString &folder)
{
    std::error_code error;
    // A folder that exists already is no error, so this can be called for each file without a
    // test.
    fs::create_directories(fs::path(Native(folder).toStdString()), error);
    if (error)
        throw Exception(QStringLiteral("Cannot create %1: %2").arg(folder, QString::fromLocal8Bit(error.message().c_str())));
}

void CopyRegular(const QString &source, const QString &target)
{
    // O_NOFOLLOW makes the open fail if the file was replaced by a link since it was listed.
    const Fd in(::open(Native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        RaiseErrno(QStringLiteral("Cannot open"), source, errno);
    // Taken from the open descriptor, so size, mode and times belong to the very file that is
    // read.
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        RaiseErrno(QStringLiteral("Cannot read"), source, errno);
    const QString temp = TempName(target);
    const QByteArray tempName = Native(temp);
    ::unlink(tempName.constData());
    // O_EXCL insists on a new file, which is why a leftover is unlinked first. The copy is
    // readable by the owner alone until the source's mode is set.
    Fd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0)
        RaiseErrno(QStringLiteral("Cannot create"), temp, errno);
    try {
        bool plain = false; // copy_file_range not available between these two
        std::int64_t done = 0;
        std::vector<char> buffer;
        while (true) {
            ssize_t n = -1;
            if (!plain) {
                // Null offsets use and advance the positions of both descriptors, so each turn
                // continues where the last one ended. It copies up to 1 GiB per call and returns 0
                // at the end of the file.
                n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
                // The switch to read and write is made just while nothing has been copied. The
                // same errors later on count as real failures.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                    && done == 0) {
                    plain = true;
                    continue;
                }
            } else {
                if (buffer.empty())
                    buffer.resize(1 << 20);
                n = ::read(in.fd, buffer.data(), buffer.size());
                if (n > 0) {
                    // write may take less than it was offered: of 1048576 bytes read and 1000000
                    // written, the next turn writes the remaining 48576.
                    for (ssize_t w = 0; w < n;) {
                        const ssize_t written = ::write(out.fd, buffer.data() + w, size_t(n - w));
                        if (written < 0) {
                            if (errno == EINTR)
                                continue;
                            RaiseErrno(QStringLiteral("Cannot write"), temp, errno);
                        }
                        w += written;
                    }
                }
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                RaiseErrno(QStringLiteral("Cannot copy to"), temp, errno);
            }
            if (n == 0)
                break;
            done += n;
        }
        // The loop reads to the end of the file, so one that grew or shrank meanwhile gives a
        // different count. The copy is then discarded by the handler below.
        if (done != st.st_size)
            throw Exception(QStringLiteral("%1 changed while it was copied").arg(source));
        ::fchmod(out.fd, st.st_mode & 07777);
        // The changer relies on the equal modification time to recognise its own copies when it
        // undoes a move.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.fd, times);
        // Closed by hand because an error in writing may be reported only now, and the destructor
        // would ignore it.
        if (::close(out.fd) != 0) {
            out.fd = -1;
            RaiseErrno(QStringLiteral("Cannot write"), temp, errno);
        }
        out.fd = -1;
        // Replaces an existing target in one step, so a reader sees either the old file or the
        // whole new one.
        if (::rename(tempName.constData(), Native(target).constData()) != 0)
            RaiseErrno(QStringLiteral("Cannot rename to"), target, errno);
    } catch (...) {
        ::unlink(tempName.constData());
        throw;
    }
}

// Copies the link's text unchanged, so a relative link is resolved from its new place afterwards.
void CopyLink(const QString &source, const QString &target)
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(Native(source).constData(), buffer.data(), buffer.size());
    // A completely filled buffer may hold a cut-off text, so anything of 4096 bytes or more is
    // refused.
    if (n < 0 || size_t(n) >= buffer.size())
        RaiseErrno(QStringLiteral("Cannot read link"), source, n < 0 ? errno : ENAMETOOLONG);
    // readlink writes no terminating zero; the length comes from its result.
    const std::string to(buffer.data(), size_t(n));
    const QByteArray temp = Native(TempName(target));
    ::unlink(temp.constData());
    // symlink cannot replace an existing entry, so links take the same way over a temporary name
    // as files.
    if (::symlink(to.c_str(), temp.constData()) != 0)
        RaiseErrno(QStringLiteral("Cannot create link"), target, errno);
    if (::rename(temp.constData(), Native(target).constData()) != 0) {
        // Saved first, as the unlink may change errno.
        const int error = errno;
        ::unlink(temp.constData());
        RaiseErrno(QStringLiteral("Cannot rename to"), target, error);
    }
}

void SyncFileSystem(const QString &folder)
{
    const Fd fd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Flushes the whole file system that holds the folder, data and renames alike, so one call per
    // target replaces a flush per file.
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0)
        RaiseErrno(QStringLiteral("Cannot flush"), folder, errno);
}

} // namespace

TApplicationWorkingDirectoryContentMover::TApplicationWorkingDirectoryContentMover() = default;
TApplicationWorkingDirectoryContentMover::~TApplicationWorkingDirectoryContentMover() = default;

void TApplicationWorkingDirectoryContentMover::AddDirectory(const QString &source, const QString &target)
{
    using Changer = TApplicationWorkingDirectoryChanger;
    const auto refuse = [](const QString &a, const QString &b) {
        throw Exception(Format("%s.AddDirectory: %s and %s overlap", MoverClassName(), a, b));
    };
    // With overlapping folders, deleting the source would take the fresh copies with it.
    if (Changer::Overlap(source, target))
        refuse(source, target);
    // The same danger across pairs: the source of one must not hold the target of another, in
    // either order of adding. Two sources or two targets are not compared with each other.
    for (const TApplicationWorkingDirectory &pair : m_directories) {
        if (Changer::Overlap(source, pair.Target))
            refuse(source, pair.Target);
        if (Changer::Overlap(target, pair.Source))
            refuse(target, pair.Source);
    }
    m_directories.push_back({source, target});
}

namespace {

// One folder level below an open folder: entries by lstat, links never followed.
void Walk(int folderFd, const QByteArray &prefix, const QString &source, const QString &target,
          std::vector<TApplicationWorkingDirectoryChangeDataFile> &files)
{
    // On success the stream owns folderFd and closedir closes it; on failure it is still open and
    // has to be closed here.
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        const int error = errno;
        ::close(folderFd);
        RaiseErrno(QStringLiteral("Cannot list"), JoinPath(source, QFile::decodeName(prefix)), error);
    }
    std::vector<std::pair<QByteArray, bool>> folders;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips "." and ".." alone; other names with a leading dot are saved data.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        TApplicationWorkingDirectoryChangeDataFile file;
        const QByteArray relative = prefix.isEmpty() ? QByteArray(name) : prefix + '/' + name;
        if (S_ISLNK(st.st_mode)) {
            file.Link = true;
            // For a link this is the length of its text: one pointing to "../a" adds 4 bytes.
            file.Size = st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            file.Folder = true;
            folders.emplace_back(relative, true);
        } else if (S_ISREG(st.st_mode)) {
            file.Size = st.st_size;
        } else {
            continue; // sockets, pipes and devices are no saved data
        }
        file.SourceDirectory = source;
        file.TargetDirectory = target;
        file.Name = QFile::decodeName(relative);
        files.push_back(std::move(file));
    }
    const int error = errno;
    const int fd = ::dirfd(dir);
    // Subfolders are entered after the listing of this level is complete. This level's descriptor
    // stays open meanwhile, so one is in use per level of depth.
    for (const auto &[relative, isFolder] : folders) {
        // For a name without a slash lastIndexOf gives -1, so mid(0) takes the whole name.
        const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
        // Opened relative to the parent's descriptor, so a renamed parent path does not matter. A
        // folder swapped for a link is refused.
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            const int e = errno;
            ::closedir(dir);
            RaiseErrno(QStringLiteral("Cannot open"), JoinPath(source, QFile::decodeName(relative)), e);
        }
        try {
            // Hands child over; the call closes it on success and on failure.
            Walk(child, relative, source, target, files);
        } catch (...) {
            ::closedir(dir);
            throw;
        }
    }
    ::closedir(dir);
    if (error != 0)
        RaiseErrno(QStringLiteral("Cannot list"), JoinPath(source, QFile::decodeName(prefix)), error);
}

} // namespace

std::vector<TApplicationWorkingDirectoryChangeDataFile>
TApplicationWorkingDirectoryContentMover::CollectFiles(const QString &source, const QString &target)
{
    std::vector<TApplicationWorkingDirectoryChangeDataFile> files;
    // No O_NOFOLLOW here: the top folder itself may be a link, unlike the folders below it.
    const int fd = ::open(Native(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        RaiseErrno(QStringLiteral("Cannot open"), source, errno);
    Walk(fd, QByteArray(), source, target, files);
    // A folder's name is a prefix of its content's names ("a" before "a/b"), so it is listed, and
    // later created, before what it holds.
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.Name < b.Name; });
    return files;
}

// Returns true when the space does not suffice and false when the work is done; failures raise.
bool TApplicationWorkingDirectoryContentMover::Execute()
{
    try {
        m_files.clear();
        m_totalSize = 0;
        // OnCopied still runs with nothing to copy, because the owner switches its settings there.
        if (m_directories.empty()) {
            if (OnCopied)
                OnCopied();
            return false;
        }
        for (const TApplicationWorkingDirectory &pair : m_directories) {
            if (!QFileInfo(pair.Source).isDir())
                continue;
            std::vector<TApplicationWorkingDirectoryChangeDataFile> files = CollectFiles(pair.Source, pair.Target);
            for (auto &f : files) {
                m_totalSize += f.Size;
                m_files.push_back(std::move(f));
            }
        }
        const QString firstTarget = ExistingAncestor(m_directories.front().Target);
        const std::optional<std::uint64_t> free = Services::FreeDiskBytes(firstTarget);
        // An unknown amount is an error of its own and is not taken for a full disk.
        if (!free)
            throw Exception(QStringLiteral("The free space of %1 cannot be read").arg(firstTarget));
        // Asks for a tenth more than the plain sizes: 1000 bytes are refused with 1050 free and
        // accepted with 1200. Nothing has been written at this point.
        if (double(m_totalSize) * 1.1 > double(*free)) {
            LogWarning(Format("Not enough space to move %d bytes to %s (%d bytes free)", m_totalSize, firstTarget,
                              qint64(*free)));
            return true;
        }
        CopyFiles();
        if (OnCopied)
            OnCopied();
        for (const TApplicationWorkingDirectory &pair : m_directories) {
            // The settings already name the new folder, so a source that cannot be deleted is
            // logged and does not fail the move.
            if (QFileInfo::exists(pair.Source) && !TFileTools::DeleteDirectory(pair.Source))
                LogWarning(Format("%s not deleted after moving", pair.Source));
        }
        return false;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, MoverClassName());
    }
}

void TApplicationWorkingDirectoryContentMover::CopyFiles()
{
    // The copying runs in a worker thread; this thread receives the progress and
    // keeps its events turning (a painted screen never freezes).
    struct Shared
    {
        std::mutex mutex;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };
    // The worker passes its result through this block: the mutex guards error, and done can be
    // read without it.
    auto shared = std::make_shared<Shared>();
    // Without an application object or an event dispatcher for this thread no queued call would be
    // delivered, so the copying then runs directly on this thread.
    const bool withLoop = QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
    // Created on the calling thread, so calls queued to it run there and OnProgress needs no
    // locking against the worker.
    QObject receiver;
    QEventLoop loop;
    const auto report = [&](int percent) {
        if (!OnProgress)
            return;
        if (!withLoop) {
            OnProgress(*this, percent);
            return;
        }
        QMetaObject::invokeMethod(&receiver, [this, percent] { if (OnProgress) OnProgress(*this, percent); },
                                  Qt::QueuedConnection);
    };
    const auto work = [this, shared, &report, &loop, withLoop, &receiver] {
        try {
            const std::size_t count = m_files.size();
            for (std::size_t i = 0; i < count; ++i) {
                const TApplicationWorkingDirectoryChangeDataFile &f = m_files[i];
                // Reported before an entry is copied, folders included: three entries give 33, 67
                // and 100, and 100 appears while the last one is still being copied.
                report(int(std::lround(double(i + 1) / double(count) * 100.0)));
                const QString from = JoinPath(f.SourceDirectory, f.Name);
                const QString to = JoinPath(f.TargetDirectory, f.Name);
                if (f.Folder) {
                    MakeFolders(to);
                    continue;
                }
                // Files directly in the source have no folder entry of their own to create the
                // target folder for them.
                MakeFolders(QFileInfo(to).path());
                if (f.Link)
                    CopyLink(from, to);
                else
                    CopyRegular(from, to);
            }
            // Belongs to the copying and ends before OnCopied: the sources may be deleted after
            // that. An empty source creates no target, hence the test for a folder.
            for (const TApplicationWorkingDirectory &pair : m_directories) {
                if (QFileInfo(pair.Target).isDir())
                    SyncFileSystem(pair.Target);
            }
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is stored and raised
            // again on the calling thread.
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->error = std::current_exception();
        }
        shared->done = true;
        // quit() has no effect on a loop that is not running yet. Queued, it waits until exec()
        // handles events, even if the worker finishes first.
        if (withLoop)
            QMetaObject::invokeMethod(&receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    };
    if (withLoop) {
        std::thread worker(work);
        // Skips the loop when the worker has already finished. If it finishes right after this
        // test, the queued quit ends the loop.
        if (!shared->done)
            loop.exec();
        // The worker uses local objects by reference, so it must have ended before this method
        // returns.
        worker.join();
        QCoreApplication::sendPostedEvents(&receiver); // progress still queued
    } else {
        work();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->error) {
        try {
            // Raised after the join, so Execute stops before OnCopied and before any source is
            // deleted.
            std::rethrow_exception(shared->error);
        } catch (const std::exception &e) {
            throw CreateFmt("%s.CopyFiles", e, MoverClassName());
        }
    }
}

} // namespace pelvaro
