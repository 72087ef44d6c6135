#include "ufiletools.h"

#include "system/uexception.h"
#include "ufilelist.h"
#include "system/uplatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

namespace pelvaro {

namespace {
std::mutex g_rootsMutex;
QStringList g_roots;

QString normalized(const QString &path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// The path with every link among its parent folders resolved; the last element
// stays as it is (a link there is removed as a link, never followed). So a link
// inside a station folder cannot lead a delete outside of it.
QString resolvedParents(const QString &path)
{
    // The kernel resolves "link/.." to the parent of the link's target, so the
    // folder part is resolved on disk before anything is cleaned as text.
    // (Qt's absolute paths are cleaned as text already: build it by hand.)
    QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    while (absolute.size() > 1 && absolute.endsWith(u'/'))
        absolute.chop(1);
    const auto canonical = [](const QString &p) {
        char *resolved = ::realpath(QFile::encodeName(p).constData(), nullptr);
        if (!resolved)
            return QString();
        const QString result = QFile::decodeName(resolved);
        ::free(resolved);
        return result;
    };
    const qsizetype slash = absolute.lastIndexOf(u'/');
    const QString last = absolute.mid(slash + 1);
    if (last == QStringLiteral("..") || last == QStringLiteral(".")) {
        return canonical(absolute);  // empty (refused) when it does not resolve
    }
    const QString folder = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    const QString parent = canonical(folder);
    if (parent.isEmpty()) {
        // A folder that does not resolve: ".." in it could only be read as
        // text, so such a path is refused (the empty path).
        if (absolute.contains(QStringLiteral("/../")) || absolute.contains(QStringLiteral("/./")))
            return QString();
        return normalized(absolute);
    }
    return parent == QStringLiteral("/") ? parent + last : parent + u'/' + last;
}

// A root as it lies on disk (links resolved) when it exists.
QString resolvedRoot(const QString &root)
{
    const QString canonical = QFileInfo(root).canonicalFilePath();
    return canonical.isEmpty() ? normalized(root) : canonical;
}

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + u'/');
}

// The id of the mount a path lies on (no link followed), 0 when unknown. The
// kernel reports it after the device numbers of struct statx (the C library's
// copy of the struct keeps that field as padding).
quint64 mountId(const QString &path)
{
    struct statx st {};
    const QByteArray p = QFile::encodeName(path);
    if (::statx(AT_FDCWD, p.constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) != 0)
        return 0;
    if (!(st.stx_mask & STATX_MNT_ID))
        return 0;
    quint64 id = 0;
    std::memcpy(&id, reinterpret_cast<const char *>(&st) + offsetof(struct statx, stx_dev_minor) + sizeof st.stx_dev_minor,
                sizeof id);
    return id;
}

bool isMountPoint(const QString &path)
{
    struct stat self {}, parent {};
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &self) != 0)
        return false;
    if (!S_ISDIR(self.st_mode))
        return false;
    const QByteArray up = QFile::encodeName(path + QStringLiteral("/.."));
    if (::stat(up.constData(), &parent) != 0)
        return false;
    if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino)
        return true;
    // A bind mount of the same file system has the same device: the mount ids differ.
    const quint64 own = mountId(path);
    const quint64 above = mountId(path + QStringLiteral("/.."));
    return own != 0 && above != 0 && own != above;
}

// Removes a tree without following links; a link is removed as a link.
bool removeTree(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isDir())
        return QFile::remove(path);
    if (isMountPoint(path))
        return false;  // never leave this file system
    bool ok = true;
    QDir dir(path);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        if (e.isDir() && !e.isSymLink() && isMountPoint(e.absoluteFilePath()))
            return false; // never leave this file system
        ok = removeTree(e.absoluteFilePath()) && ok;
    }
    return QDir().rmdir(path) && ok;
}
} // namespace

bool TFileTools::GetFileTimes(const QString &path, QDateTime &creation, QDateTime &lastAccess, QDateTime &lastWrite)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    QDateTime birth = fi.birthTime();
    if (!birth.isValid())
        birth = fi.metadataChangeTime();
    creation = birth;
    lastAccess = fi.lastRead();
    lastWrite = fi.lastModified();
    return true;
}

void TFileTools::AddDeletableRoot(const QString &folder)
{
    if (folder.isEmpty())
        return;
    std::lock_guard lock(g_rootsMutex);
    const QString n = normalized(folder);
    if (!g_roots.contains(n))
        g_roots << n;
}

void TFileTools::RemoveDeletableRoot(const QString &folder)
{
    std::lock_guard lock(g_rootsMutex);
    g_roots.removeAll(normalized(folder));
}

bool TFileTools::IsDeletable(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString p = resolvedParents(path);
    if (p == QStringLiteral("/") || p == resolvedRoot(QDir::homePath()) || p == normalized(QDir::homePath()))
        return false;
    if (isMountPoint(p))
        return false;
    QStringList roots;
    {
        std::lock_guard lock(g_rootsMutex);
        roots = g_roots;
    }
    try {
        roots << normalized(Platform::HomeDir());
    } catch (const std::exception &) {
    }
    for (const QString &r : roots) {
        if (r.isEmpty() || r == QStringLiteral("/"))
            continue;
        if (isInside(p, resolvedRoot(r)))
            return true;
    }
    return false;
}

namespace {

// What a delete works on: the path without trailing separators, its parents
// resolved; everything after works on this, never on the text given.
QString deleteTarget(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return resolvedParents(p);
}

// Removes the one file, folder or link of that name, when a station folder holds it.
bool deleteNamed(const QString &path)
{
    const QString target = deleteTarget(path);
    if (!TFileTools::IsDeletable(target))
        return false;
    const QFileInfo fi(target);
    if (!fi.exists() && !fi.isSymLink())
        return false;
    return removeTree(target);
}

} // namespace

bool TFileTools::DeleteDirectory(const QString &path)
{
    // The name is taken literally: a folder named "*" or "?" is that one folder.
    return deleteNamed(path);
}

bool TFileTools::DeleteMatching(const QString &folder, const QString &pattern)
{
    if (pattern.isEmpty())
        return false;
    const QString p = deleteTarget(folder);
    if (!IsDeletable(p))
        return false;
    const QFileInfo fi(p);
    if (fi.isSymLink())
        return false; // the contents of a link's target are not ours to clear
    if (!fi.isDir())
        return false;
    // "*.*" stands for every entry, with or without a dot in its name.
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    bool ok = true;
    QDir dir(p);
    const auto entries = dir.entryInfoList({filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries)
        ok = removeTree(e.absoluteFilePath()) && ok;
    return ok;
}

QString TFileTools::FreeBackupName(const QString &path, const QString &suffix)
{
    const QString first = path + suffix;
    if (!QFileInfo(first).exists() && !QFileInfo(first).isSymLink())
        return first;
    for (int n = 2;; ++n) {
        const QString name = first + u'.' + QString::number(n);
        if (!QFileInfo(name).exists() && !QFileInfo(name).isSymLink())
            return name;
    }
}

QString TFileTools::LatestBackupName(const QString &path, const QString &suffix)
{
    const QString first = path + suffix;
    if (!QFileInfo(first).exists())
        return QString();
    QString latest = first;
    for (int n = 2; QFileInfo(first + u'.' + QString::number(n)).exists(); ++n)
        latest = first + u'.' + QString::number(n);
    return latest;
}

bool TFileTools::ClearDirectory(const QString &path)
{
    return DeleteMatching(path, QStringLiteral("*"));
}

bool TFileTools::DeleteFile(const QString &path)
{
    // The name is taken literally: "photo?.jpg" is that one file, never a pattern.
    return deleteNamed(path);
}

std::int64_t TFileTools::GetFileSize(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format("File %s could not be opened: %s", path, f.errorString()));
    return static_cast<std::int64_t>(f.size());
}

QString TFileTools::GetFileVersion(const QString &path)
{
    // The build writes "PELVARO-FILE-VERSION:" followed by the version and a NUL
    // into every program and plug-in (pelvaro_file_version.h); it is read here
    // without loading the file.
    static const QByteArray marker("PELVARO-FILE-VERSION:");
    std::int64_t at = -1;
    try {
        at = FindTextInFile(path, marker + "v=", true);
    } catch (const std::exception &) {
        return {};
    }
    if (at < 0)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(at + marker.size() + 2))
        return {};
    const QByteArray chunk = f.read(64);
    const qsizetype end = chunk.indexOf('\0');
    const QByteArray value = end >= 0 ? chunk.left(end) : chunk;
    if (value.size() < 1)
        return QStringLiteral("Version Info Not Available");
    return QString::fromLatin1(value);
}

int TFileTools::ExecuteAndWait(const QString &workingDir, const QString &program, const QStringList &arguments,
                               QString *errorOutput)
{
    if (!errorOutput)
        return ExecuteAndWait(workingDir, program, arguments);
    errorOutput->clear();
    QProcess proc;
    proc.setWorkingDirectory(workingDir);
    proc.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    proc.setReadChannel(QProcess::StandardError);
    proc.start(program, arguments);
    if (!proc.waitForStarted(-1))
        throw Exception(proc.errorString());
    constexpr qsizetype kKeep = 64 * 1024;
    QByteArray error;
    const auto take = [&] {
        error += proc.readAllStandardError();
        if (error.size() > kKeep)
            error.remove(0, error.size() - kKeep);
    };
    while (!proc.waitForFinished(100))
        take();
    take();
    *errorOutput = QString::fromUtf8(error);
    if (proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

int TFileTools::ExecuteAndWait(const QString &workingDir, const QString &program, const QStringList &arguments)
{
    QProcess proc;
    proc.setWorkingDirectory(workingDir);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(program, arguments);
    if (!proc.waitForStarted(-1))
        throw Exception(proc.errorString());
    proc.waitForFinished(-1);
    if (proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

void TFileTools::ForceDirectories(const QString &path)
{
    Platform::ForceDirectories(path);
}

bool TFileTools::FileExists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

std::int64_t TFileTools::FindTextInFile(const QString &fileName, const QByteArray &text, bool caseSensitive)
{
    if (fileName.isEmpty() || text.isEmpty())
        return -1;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format("File %s could not be opened: %s", fileName, f.errorString()));
    // A match never spans a zero byte; a text holding one can never match.
    if (text.contains('\0'))
        return -1;
    // Letters are compared ignoring case as ASCII upper case, the block upper-cased
    // in place; zero bytes stay zero, so a match of the zero-free text cannot span one.
    const QByteArray needle = caseSensitive ? text : text.toUpper();
    const std::size_t n = static_cast<std::size_t>(needle.size());
    constexpr std::size_t kBlock = 256 * 1024;
    // One buffer for the whole file: the tail of the previous block (n - 1 bytes,
    // so a match across the border is found) followed by the next block.
    std::vector<char> buffer(kBlock + n);
    std::size_t kept = 0;  // bytes carried over at the buffer's start
    qint64 base = 0;       // file offset of buffer[0]
    for (;;) {
        const qint64 got = f.read(buffer.data() + kept, static_cast<qint64>(kBlock));
        if (got < 0)
            throw EInOutError(Format("File %s could not be read: %s", fileName, f.errorString()));
        if (got == 0)
            return -1;
        if (!caseSensitive) {
            for (char *c = buffer.data() + kept, *e = c + got; c != e; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = static_cast<char>(*c - ('a' - 'A'));
        }
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        if (const void *hit = ::memmem(buffer.data(), filled, needle.constData(), n))
            return base + (static_cast<const char *>(hit) - buffer.data());
        kept = std::min(filled, n - 1);
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
        base += static_cast<qint64>(filled - kept);
    }
}

std::int64_t TFileTools::GetDirectorySize(const QString &folder)
{
    TFileList list(folder, TFileList::Kind::Files, true);
    std::int64_t total = 0;
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    for (const QString &rel : list.Items())
        total += GetFileSize(base + rel);
    return total;
}

std::int64_t TFileTools::GetFilesSize(const QStringList &paths)
{
    std::int64_t total = 0;
    for (const QString &p : paths)
        total += GetFileSize(p);
    return total;
}

void TFileTools::CopyFile(const QString &source, const QString &target, bool failIfExists)
{
    try {
        if (failIfExists && QFileInfo::exists(target))
            throw EInOutError(Format("The file %s exists.", target));
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw EInOutError(Format("%s: %s", source, in.errorString()));
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw EInOutError(Format("%s: %s", target, out.errorString()));
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            const QString error = WriteAll(out, chunk);
            if (!error.isEmpty())
                throw EInOutError(Format("%s: %s", target, error));
        }
        if (in.error() != QFileDevice::NoError)
            throw EInOutError(Format("%s: %s", source, in.errorString()));
        if (!out.commit())
            throw EInOutError(Format("%s: %s", target, out.errorString()));
    } catch (const std::exception &e) {
        throw CreateFmt("%s.CopyFile(%s,%s,%s)", e, QStringLiteral("TFileTools"), source, target, failIfExists);
    }
}

void TFileTools::WriteFileAtomic(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(Format("%s: %s", path, out.errorString()));
    const QString error = WriteAll(out, bytes);
    if (!error.isEmpty()) {
        out.cancelWriting();
        throw EInOutError(Format("%s: %s", path, error));
    }
    if (!out.commit())
        throw EInOutError(Format("%s: %s", path, out.errorString()));
}

QString TFileTools::WriteAll(QFileDevice &file, const char *data, std::int64_t size)
{
    // Qt's own write reports a short write with no reason, and a buffered one
    // may even go unnoticed: write to the descriptor and keep errno.
    if (!file.flush())
        return file.errorString();
    const int fd = file.handle();
    if (fd < 0) {
        if (file.write(data, size) != size)
            return file.errorString();
        return QString();
    }
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(std::min<std::int64_t>(size - done, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        if (n == 0)
            return QString::fromLocal8Bit(std::strerror(ENOSPC));
        done += n;
    }
    return QString();
}

namespace {
QString slashed(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

// Moves one file without ever replacing one: renameat2 with RENAME_NOREPLACE,
// or a hard link and an unlink where the file system lacks the flag.
int moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int err = errno;
        ::unlink(to.constData());
        return err;
    }
    return 0;
}

void copyTree(const QString &source, const QString &target, const QString &relative, bool move)
{
    const QString from = relative.isEmpty() ? source : source + u'/' + relative;
    const QDir dir(from);
    const auto files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (!files.isEmpty())
        TFileTools::ForceDirectories(relative.isEmpty() ? target : target + u'/' + relative);
    for (const QFileInfo &f : files) {
        const QString rel = relative.isEmpty() ? f.fileName() : relative + u'/' + f.fileName();
        const QString src = source + u'/' + rel;
        const QString dst = target + u'/' + rel;
        if (!move) {
            TFileTools::CopyFile(src, dst, true);
            continue;
        }
        const int err = moveNoReplace(QFile::encodeName(src), QFile::encodeName(dst));
        if (err == EXDEV) {
            TFileTools::CopyFile(src, dst, true);
            if (!TFileTools::DeleteFile(src))
                throw EInOutError(Format("%s could not be deleted after copying it to %s", src, dst));
        } else if (err != 0) {
            throw EInOutError(Format("%s -> %s: %s (Code %d)", src, dst, QString::fromLocal8Bit(std::strerror(err)), err));
        }
    }
    const auto dirs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                        QDir::Name);
    for (const QFileInfo &d : dirs)
        copyTree(source, target, relative.isEmpty() ? d.fileName() : relative + u'/' + d.fileName(), move);
}
} // namespace

int TFileTools::RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

QDateTime TFileTools::GetDirectoryDate(const QString &folder)
{
    const QFileInfo fi(slashed(folder));
    if (!fi.isDir())
        return QDateTime();
    return fi.lastModified();
}

bool TFileTools::DeleteFiles(const QStringList &paths, bool onlyExisting)
{
    bool ok = true;
    for (const QString &path : paths) {
        const QString p = slashed(path);
        const QFileInfo fi(p);
        const bool isFile = fi.isSymLink() || (fi.exists() && !fi.isDir());
        if (onlyExisting && !isFile)
            continue;
        if (!isFile || !DeleteFile(p))
            ok = false;
    }
    return ok;
}

void TFileTools::CopyDirectory(const QString &source, const QString &target, bool move)
{
    QString from = slashed(source);
    QString to = slashed(target);
    while (from.size() > 1 && from.endsWith(u'/'))
        from.chop(1);
    while (to.size() > 1 && to.endsWith(u'/'))
        to.chop(1);
    copyTree(from, to, QString(), move);
}

bool TFileTools::SetFileDate(const QString &path, const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>(((ms % 1000) + 1000) % 1000) * 1000000L;
    const QByteArray p = QFile::encodeName(slashed(path));
    return !p.isEmpty() && ::utimensat(AT_FDCWD, p.constData(), times, 0) == 0;
}

QString TFileTools::FindFileIgnoringCase(const QString &folder, const QString &name)
{
    const QString rel = slashed(name);
    if (rel.isEmpty() || rel.startsWith(u'/'))
        return QString();
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    QString current = slashed(folder);
    while (current.size() > 1 && current.endsWith(u'/'))
        current.chop(1);
    for (const QString &part : parts) {
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            return QString();
        const QString exact = current + u'/' + part;
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const auto entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name);
        const auto hit = std::find_if(entries.begin(), entries.end(), [&](const QString &e) {
            return e.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (hit == entries.end())
            return QString();
        current += u'/' + *hit;
    }
    return parts.isEmpty() ? QString() : current;
}

} // namespace pelvaro
