/*
 * Judges names, versions and relative paths by their text alone, without looking at the disk.
 * IsPackageName builds on IsBackupOrStaging, while the version and path tests stand on their own.
 */
#include "upluginprojekttemplatenames.h"

#include <QStringList>

namespace pelvaro::TemplateFolder {

bool IsBackupOrStaging(const QString &name)
{
    return name.startsWith(u'.') || name.endsWith(BackupSuffix(), Qt::CaseInsensitive);
}

bool IsPackageName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200 || IsBackupOrStaging(name))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    for (const QString &reserved : {PreviewFolder(), CatalogueFile(), DownloadFile()}) {
        if (name.compare(reserved, Qt::CaseInsensitive) == 0)
            return false;
    }
    // White space at either end is refused rather than trimmed, so an accepted name can be used
    // exactly as it came.
    return name.trimmed() == name;
}

bool IsVersionText(const QString &version)
{
    if (version.trimmed().isEmpty())
        return false;
    for (const QString &part : version.trimmed().split(u'.')) {
        // Nine digits keep a part at 999999999 or less, which fits a 32-bit int. "1..2" fails on
        // its empty middle part.
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return true;
}

bool IsSafeRelativePath(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    if (p.isEmpty() || p.startsWith(u'/'))
        return false;
    // Empty parts are kept by split, so "a//b" and "preview/" are refused below.
    const QStringList parts = p.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..") || part.contains(u':'))
            return false;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

} // namespace pelvaro::TemplateFolder
