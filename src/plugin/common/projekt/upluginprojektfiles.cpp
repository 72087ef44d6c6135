/*
 * Makes, links, replaces, flushes and removes files through direct system calls, keeping no state
 * between calls. CopyNew, CopyWorking and CopyReplace all end in Copy, which moves the bytes with
 * CopyContent; KeepNew tries LinkNew first and copies only when no link can be made. Copying and
 * writing at most start the write-out, so nothing is durable until SyncFolder or SyncFolderFiles
 * has run after them. System errors that have no fallback are raised as an Exception with the
 * system's text, while RemoveFolder reports failure by its result.
 */
#include "upluginprojektfiles.h"

#include "plugin/common/projekt/upluginprojektfilebatch.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro::PluginProjektFiles {

namespace {

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The whole of in into out; errno of the failure, 0 when done.
int CopyContent(int in, int out)
{
    bool kernel = true;
    char buffer[1 << 16];
    for (;;) {
        if (kernel) {
            // Null offsets make the kernel advance both files' own positions, so each round, and
            // the plain read below, carries on where the last one ended. One call takes at most 1
            // GiB and may copy less.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // These codes mean the kernel cannot copy between these two files, so read and write
            // take over. Anything else, such as ENOSPC, is a real failure and would hit the plain
            // way too.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return errno;
            kernel = false; // the plain way, from where the kernel stopped
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take only part of the buffer: with 65536 bytes read and 40000 taken, the
        // next round writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

void Copy(const QString &source, const QString &target, bool writeSoon)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(errno)));
    // O_EXCL makes an existing target fail here, before the unlink further down can be reached, so
    // a file this call did not make is never removed.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Kept before close, which may set errno itself.
        const int code = errno;
        ::close(in);
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(code)));
    }
    int code = CopyContent(in, out);
    // Start writing it out now, so the flush before the swap finds little left to do.
    if (code == 0 && writeSoon)
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(in);
    // Close can be the first to report a failed write on some file systems, so it counts as a
    // failure of the copy. An earlier error is kept, being the cause.
    if (::close(out) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(to.constData());
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(code)));
    }
}

} // namespace

void CopyNew(const QString &source, const QString &target) { Copy(source, target, true); }

void CopyWorking(const QString &source, const QString &target) { Copy(source, target, false); }

bool LinkNew(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link is seen as a link and returns false below
    // instead of getting a second name.
    if (::lstat(from.constData(), &st) != 0)
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(errno)));
    if (!S_ISREG(st.st_mode))
        return false;
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) == 0)
        return true;
    // The listed codes say that a link is impossible here though a copy may work. Others are
    // raised, among them EEXIST for a target that already exists.
    switch (errno) {
    case EXDEV:
    case EPERM:
    case EMLINK:
    case ENOSYS:
    case EOPNOTSUPP:
        return false;
    default:
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(errno)));
    }
}

void KeepNew(const QString &source, const QString &target, const QString &workingRoot)
{
    // Both paths are cleaned so that ".." cannot feign a place inside, and the added "/" keeps
    // siblings out: with root /data/work, /data/work/a.jpg matches but /data/work2/a.jpg does not.
    const bool working =
        !workingRoot.isEmpty() && QDir::cleanPath(source).startsWith(QDir::cleanPath(workingRoot) + u'/');
    if (!working || !LinkNew(source, target))
        CopyNew(source, target);
}

void CopyReplace(const QString &source, const QString &target)
{
    // The part file lies in the target's folder, hence normally on the same file system, which
    // rename needs. A leftover one is removed first, because Copy refuses an existing file. Until
    // the rename succeeds the old target stays as it was.
    const QString part = target + QStringLiteral(".part");
    ::unlink(QFile::encodeName(part).constData());
    Copy(source, part, true);
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        ::unlink(QFile::encodeName(part).constData());
        throw Exception(Format("%s -> %s: %s", source, target, SystemError(code)));
    }
}

void WriteNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Exception(Format("%s: %s", path, SystemError(errno)));
    int code = 0;
    // Goes on after short writes and repeats interrupted ones. A write of 0 bytes is taken as a
    // full disk, or the loop would never end. Empty bytes skip the loop and leave an empty file.
    for (qsizetype done = 0; done < bytes.size() && code == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            code = ENOSPC;
        else if (errno != EINTR)
            code = errno;
    }
    // Only starts the write-out and does not wait for the disk. Its result is ignored because the
    // later flush is what makes the file durable.
    if (code == 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(name.constData());
        throw Exception(Format("%s: %s", path, SystemError(code)));
    }
}

void SyncFolder(const QString &path)
{
    // One flush of the file system that holds the folder: its files were
    // written out as they were closed, and one journal commit and one cache
    // flush of the disk make them all durable. Flushing file by file costs a
    // commit and a cache flush each, several times the copying itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Exception(Format("Could not open %s: %s", path, SystemError(errno)));
    // The second call is skipped when the first fails, so errno belongs to the call that failed.
    // It is read before close can change it.
    const int rc = ::syncfs(fd) == 0 && ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (rc != 0)
        throw Exception(Format("Could not flush %s: %s", path, SystemError(rc)));
}

void FlushFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Exception(Format("Could not open %s: %s", path, SystemError(errno)));
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (rc != 0)
        throw Exception(Format("Could not flush %s: %s", path, SystemError(rc)));
}

bool RemoveFolder(const QString &path)
{
    if (!TFileTools::IsDeletable(path))
        return false;
    // O_NOFOLLOW keeps a symbolic link at path from being emptied through to its target; such a
    // path fails to open and goes to DeleteDirectory.
    const int folder = ::open(QFile::encodeName(path).constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return TFileTools::DeleteDirectory(path);
    std::vector<std::string> names;
    bool rest = false;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and folder
    // stays open for the removals by name.
    if (DIR *dir = ::fdopendir(::dup(folder))) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct stat st;
            // Links count as files, since unlinking removes the link and not what it points to.
            // Some file systems report no type, so those entries are looked at; if that fails too,
            // the entry is left to DeleteDirectory.
            const bool file = entry->d_type == DT_REG || entry->d_type == DT_LNK
                || (entry->d_type == DT_UNKNOWN && ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                    && !S_ISDIR(st.st_mode));
            if (file)
                names.push_back(entry->d_name);
            else
                rest = true;
        }
        ::closedir(dir);
    } else {
        rest = true;
    }
    // Sized once before queuing, because the batch keeps pointers into results and names until Run
    // returns.
    std::vector<int> results(names.size(), 0);
    {
        TPluginProjektFileBatch batch;
        for (size_t i = 0; i < names.size(); ++i)
            batch.Remove(folder, names[i].c_str(), &results[i]);
        batch.Run();
    }
    ::close(folder);
    // A name already gone (-ENOENT) is as good as removed. Any other error sends the whole folder
    // through DeleteDirectory.
    rest = rest || std::any_of(results.begin(), results.end(), [](int r) { return r < 0 && r != -ENOENT; });
    if (rest)
        return TFileTools::DeleteDirectory(path);
    // rmdir takes only an empty folder, so an entry added since the listing makes it fail and
    // DeleteDirectory gets its turn.
    return ::rmdir(QFile::encodeName(path).constData()) == 0 || TFileTools::DeleteDirectory(path);
}

void SyncFolderFiles(const QString &path)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (folder < 0)
        throw Exception(Format("Could not open %s: %s", path, SystemError(errno)));
    struct TFile
    {
        std::string name;
        int fd = -1;
        int flushed = 0;
    };
    std::vector<TFile> files;
    int code = 0;
    if (DIR *dir = ::fdopendir(::dup(folder))) {
        while (const dirent *entry = ::readdir(dir)) {
            struct stat st;
            if (entry->d_type == DT_REG
                || (entry->d_type == DT_UNKNOWN && ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISREG(st.st_mode)))
                files.push_back({entry->d_name});
        }
        ::closedir(dir);
    } else {
        code = errno;
    }
    QString failed;
    {
        TPluginProjektFileBatch batch;
        // The list is complete by now and must not grow: the batch writes into each fd and reads
        // each name during Run.
        for (TFile &file : files)
            batch.Open(folder, file.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, &file.fd);
        batch.Run();
        // Needs a run of its own, as the descriptors exist only once the opens are done. Files
        // that failed to open are left out.
        for (TFile &file : files)
            if (file.fd >= 0)
                batch.Flush(file.fd, &file.flushed);
        batch.Run();
        for (TFile &file : files) {
            // Both fields hold -errno on failure, so an fd of -13 gives code 13. Only the first
            // failure is kept and named, but the loop goes on so that every open file is closed.
            const int rc = file.fd < 0 ? file.fd : file.flushed;
            if (rc < 0 && code == 0) {
                code = -rc;
                failed = QFile::decodeName(file.name.c_str());
            }
            if (file.fd >= 0)
                batch.Close(file.fd);
        }
        batch.Run();
    }
    if (code == 0 && ::fsync(folder) != 0)
        code = errno;
    ::close(folder);
    // Without a failed file the trouble lies with the folder itself (its listing or its own
    // flush), and the message names that.
    if (code != 0)
        throw Exception(Format("Could not flush %s: %s", failed.isEmpty() ? path : PluginProjektPaths::Join(path, failed),
                               SystemError(code)));
}

} // namespace pelvaro::PluginProjektFiles
