#include "ustationrecovery.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pelvaro {

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

// A folder for the stamp that does not exist yet ("..._023512", "..._023512-2", ...).
QString NewDatedFolder(const QString &root, const QDateTime &now)
{
    const QString base = root + u'/' + now.toString(kStampFormat);
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + u'-' + QString::number(n);
    return folder;
}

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

bool IsEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool s_tempMustStay = false;

} // namespace

bool TStationRecovery::TempMustStay()
{
    return s_tempMustStay;
}

QString TStationRecovery::MarkerPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.running");
}

bool TStationRecovery::LastRunEndedAbnormally()
{
    return QFileInfo::exists(MarkerPath());
}

void TStationRecovery::MarkRunning()
{
    try {
        QSaveFile file(MarkerPath());
        if (!file.open(QIODevice::WriteOnly))
            throw EInOutError(file.errorString());
        const QByteArray text = "pid=" + QByteArray::number(static_cast<qint64>(::getpid())) + "\nstarted="
            + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        if (file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Run marker not written (%1): %2").arg(MarkerPath(), ExceptionMessage(e)));
    }
}

void TStationRecovery::MarkEnded()
{
    const QString marker = MarkerPath();
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        LogError(QStringLiteral("Run marker not removed: ") + marker);
}

QString TStationRecovery::RecoveredRoot()
{
    if (!TApplicationSettings::HasInstance())
        return QString();
    QString dir = TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory();
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    return dir + QStringLiteral("/recovered");
}

QString TStationRecovery::KeepOrderFilesAside(const QDateTime &now)
{
    const QString temp = QDir::cleanPath(TApplicationSettings::Instance().GetTempDirectory());
    const QFileInfo tempInfo(temp);
    if (temp.isEmpty() || !tempInfo.isDir() || tempInfo.isSymLink() || IsEmptyFolder(temp))
        return QString();
    const QString root = RecoveredRoot();
    TFileTools::ForceDirectories(root);
    const QString folder = NewDatedFolder(root, now);
    // The temp folder as a whole: one rename, nothing half moved.
    int error = 0;
    const QString target = folder + QStringLiteral("/temp");
    TFileTools::ForceDirectories(folder);
    if (RenamePath(temp, target, error)) {
        TFileTools::ForceDirectories(temp);
        return folder;
    }
    if (error != EXDEV && error != EBUSY)
        throw EInOutError(QStringLiteral("%1 not moved to %2: %3")
                              .arg(temp, target, QString::fromLocal8Bit(std::strerror(error))));
    // The temp folder is a file system of its own: its content is copied; the
    // start-up's clean-up then empties it as after a normal end.
    CopyTree(temp, target);
    return folder;
}

void TStationRecovery::RecoverAfterAbnormalEnd()
{
    if (!LastRunEndedAbnormally())
        return;
    try {
        const QString folder = KeepOrderFilesAside(Services::Now());
        if (folder.isEmpty())
            LogWarning(QStringLiteral("The last run did not end normally; it left no order files"));
        else
            LogWarning(QStringLiteral("The last run did not end normally; its order files were kept in ") + folder);
    } catch (const std::exception &e) {
        LogError(QStringLiteral("The last run did not end normally; its order files could not be kept aside, "
                                "the temp folder stays as it is: ")
                 + ExceptionMessage(e));
        s_tempMustStay = true;
    }
}

void TStationRecovery::CleanOld(const QString &root, int keepDays, const QDate &today)
{
    if (keepDays <= 0)
        return;
    if (!QFileInfo(root).isDir())
        return;
    const QDate limit = today.addDays(-keepDays);
    TFileTools::AddDeletableRoot(root);
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDate date = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date >= limit)
            continue;
        LogInfo(QStringLiteral("Removing kept order files ") + name);
        if (!TFileTools::DeleteDirectory(root + u'/' + name))
            LogError(QStringLiteral("Kept order files not removed: ") + name);
    }
}

} // namespace pelvaro
