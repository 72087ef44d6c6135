// Moving the folders a start keeps aside, the safe write of the station's
// records, and the archive clean-up of what was kept.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelvaro {

namespace StationRecoveryPrivate {

// Only picks a free name and creates nothing. With 2024-05-03_101500 already taken it returns
// 2024-05-03_101500-2, then -3, which is the suffix IsStamp accepts.
QString NewDatedFolder(const QString &root, const QDateTime &now)
{
    const QString base = root + u'/' + now.toString(kStampFormat);
    QString folder = base;
    // exists() follows links and is false for a dangling one, so the link check keeps such a name
    // from being chosen.
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + u'-' + QString::number(n);
    return folder;
}

// Uses the system call directly because RenameOrCopy needs the errno to decide whether a copy may
// replace the rename; error is set only on failure.
bool RenamePath(const QString &from, const QString &to, int &error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    error = errno;
    return false;
}

// Copies a folder tree (files and folders; links are not followed and not copied).
void CopyTree(const QString &from, const QString &to)
{
    TFileTools::ForceDirectories(to);
    // Hidden and system entries are included, so dot files come along. A folder is listed before
    // its content, so it exists before files are copied into it.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        const QString target = to + u'/' + QDir(from).relativeFilePath(item.filePath());
        if (item.isSymLink())
            continue;
        if (item.isDir())
            TFileTools::ForceDirectories(target);
        else
            TFileTools::CopyFile(item.filePath(), target, true);
    }
}

// True means the source itself was renamed and is gone from its old place. False means a complete
// copy stands at target and the source is still there, so the caller decides whether to empty,
// delete or keep it. Every other outcome raises.
bool RenameOrCopy(const QString &from, const QString &target)
{
    int error = 0;
    if (RenamePath(from, target, error))
        return true;
    // Only another file system (EXDEV) or a busy folder such as a mount point (EBUSY) leads to a
    // copy; any other error raises with the source untouched.
    if (error != EXDEV && error != EBUSY)
        throw EInOutError(
            QStringLiteral("%1 not moved to %2: %3").arg(from, target, QString::fromLocal8Bit(std::strerror(error))));
    // A copy is whole at its place or not there: it is made under a name of
    // its own and renamed when complete, so a record that names the target
    // never finds half of it.
    const QString part = target + QStringLiteral(".part");
    // A part left by a copy that broke off would mix its old files into the new one, so it has to
    // go first.
    if (QFileInfo::exists(part) || QFileInfo(part).isSymLink()) {
        TFileTools::AddDeletableRoot(part);
        if (!TFileTools::DeleteDirectory(part) && !TFileTools::DeleteFile(part))
            throw EInOutError(QStringLiteral("%1 not moved to %2: %3 is in the way").arg(from, target, part));
    }
    CopyTree(from, part);
    if (!RenamePath(part, target, error))
        throw EInOutError(QStringLiteral("%1 not moved to %2: %3")
                              .arg(from, target, QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

// Leaves from in place as an empty folder on both ways: created again after a rename, emptied
// after a copy.
void MoveFolder(const QString &from, const QString &target)
{
    TFileTools::ForceDirectories(QFileInfo(target).path());
    if (RenameOrCopy(from, target)) {
        TFileTools::ForceDirectories(from);
        return;
    }
    // Reached only once the copy is complete under its final name, so a failure here leaves the
    // files in both places and loses none.
    TFileTools::AddDeletableRoot(from);
    if (!TFileTools::ClearDirectory(from))
        throw EInOutError(QStringLiteral("%1 copied to %2 but not emptied").arg(from, target));
}

// Like MoveFolder, but from no longer exists afterwards.
void MoveFolderAway(const QString &from, const QString &target)
{
    TFileTools::ForceDirectories(QFileInfo(target).path());
    if (RenameOrCopy(from, target))
        return;
    TFileTools::AddDeletableRoot(from);
    if (!TFileTools::DeleteDirectory(from))
        throw EInOutError(QStringLiteral("%1 copied to %2 but not removed").arg(from, target));
}

QString RecoveredRootClean()
{
    return CleanFolder(TStationRecovery::RecoveredRoot());
}

// Checks the shape only, not the calendar: 2024-99-99_000000 passes too.
bool IsStamp(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(-\\d{1,4})?$"));
    return pattern.match(text).hasMatch();
}

// For /w/temp this finds /w/temp.kept-2024-05-03_101500 beside it, but not /w/temp.kept-old, whose
// ending is no stamp.
QStringList SetAsideFolders(const QString &folder)
{
    QStringList found;
    const QString path = CleanFolder(folder);
    if (path.isEmpty())
        return found;
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".kept-");
    const QDir parent(info.path());
    for (const QString &name : parent.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                                 | QDir::NoSymLinks | QDir::CaseSensitive,
                                                  QDir::Name))
        if (IsStamp(name.mid(prefix.size())))
            found << parent.filePath(name);
    return found;
}

// Hidden and system entries count as content; a missing folder counts as empty.
bool IsEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Cleaning drops a trailing slash, which the comparisons with a path plus "/" or ".kept-" rely on.
QString CleanFolder(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

// Makes one path part of an id: "a/b:c" becomes "a_b_c". Different ids can give the same name.
QString FolderName(const QString &id)
{
    QString name;
    for (const QChar c : id)
        name += c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    // An empty name or a dot name would point at the parent folders instead of a folder of its
    // own.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("_");
    return name;
}

// Empty text removes the record, and one already missing counts as success. Failures are logged
// and returned as false, never raised for a standard exception.
bool WriteRecord(const QString &path, const QByteArray &text, const QString &what)
{
    try {
        if (text.isEmpty()) {
            if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
                throw EInOutError(QStringLiteral("not removed"));
            return true;
        }
        TFileTools::WriteFileAtomic(path, text);
        return true;
    } catch (const std::exception &e) {
        LogError(Format("The record of %s (%s) was not written: %s", what, path, ExceptionMessage(e)));
        return false;
    }
}

} // namespace StationRecoveryPrivate

void TStationRecovery::CleanOld(const QString &root, int keepDays, const QDate &today)
{
    if (keepDays <= 0)
        return;
    if (!QFileInfo(root).isDir())
        return;
    // With today 2024-05-31 and keepDays 30 the limit is 2024-05-01: a folder of that day stays,
    // one of 2024-04-30 goes.
    const QDate limit = today.addDays(-keepDays);
    TFileTools::AddDeletableRoot(root);
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDate date = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        // Names that do not begin with a valid date are left alone.
        if (!date.isValid() || date >= limit)
            continue;
        LogInfo(QStringLiteral("Removing kept order files ") + name);
        if (!TFileTools::DeleteDirectory(root + u'/' + name)) {
            LogError(QStringLiteral("Kept order files not removed: ") + name);
            // While the folder is still there, even partly deleted, its records stay; they are
            // dropped only once it is gone.
            if (QFileInfo::exists(root + u'/' + name))
                continue;
        }
        // A design kept there is gone with it: no record names it any more,
        // so no start takes its place for a move cut short.
        StationRecoveryPrivate::ForgetKeptBelow(root + u'/' + name);
    }
}

} // namespace pelvaro
