/*
 * Gives the classes around the order archive their directories, password, folder list, zip paths
 * and percentages, as functions that keep no state of their own.
 */
#include "uauftragarchiv.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "system/files/ufilelist.h"
#include "system/text/unumbers.h"

#include <algorithm>

namespace pelvaro::TAuftragArchiv {

QString ConfiguredDirectory()
{
    // The cast gives null when the active user settings are of another type; that counts as no
    // directory configured.
    const auto *user = dynamic_cast<const TKioskUserSettings *>(&TApplicationSettings::Instance().UserSettings());
    if (!user || user->Archiv.Directory.trimmed().isEmpty())
        return QString();
    return TWorkingDirectoryUserSettings().SolveDir(user->Archiv.Directory, QString());
}

QString TempDirectory()
{
    return TApplicationSettings::Instance().GetTempDirectory();
}

QString Password()
{
    return TApplicationSettings::GetAuftragExportPassword();
}

QStringList ListFolders(const QString &archivDirectory)
{
    TFileList list(archivDirectory, TFileList::Kind::Folders);
    QStringList folders = list.Items();
    std::sort(folders.begin(), folders.end());
    return folders;
}

QString ZipPathOf(const QString &archivDirectory, const QString &folder)
{
    QString dir = archivDirectory;
    // Works with or without a trailing separator: "/archiv" and "/archiv/" with folder "4711" both
    // give "/archiv/4711/4711.zip".
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + folder + u'/' + folder + QStringLiteral(".zip");
}

int Percent(qint64 k, qint64 n)
{
    // An empty total gives 0 instead of a division by zero. Otherwise 2 of 3 gives 67.
    if (n <= 0)
        return 0;
    return static_cast<int>(Numbers::RoundHalfEven(static_cast<double>(k) * 100.0 / static_cast<double>(n)));
}

} // namespace pelvaro::TAuftragArchiv
