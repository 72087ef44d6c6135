// The session's special folders and programs run with administrator rights.

#include "ufiletools.h"

#include "system/uplatform.h"
#include "system/uregistry.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

namespace {

// Ties one folder id to the two names it may be looked up by; the XDG name is the common key that
// both lookups return.
struct FolderName
{
    int id;
    const char *valueName; // the name the station's files use
    const char *xdgName;   // the name of user-dirs.dirs / user-dirs.defaults
};

// The application-data and profile ids are missing here because GetShellFolderPath handles them
// itself. Any other id without a row resolves to an empty path.
constexpr FolderName kFolders[] = {
    {TFileTools::sfDesktop, "Desktop", "DESKTOP"},
    {TFileTools::sfPersonal, "Personal", "DOCUMENTS"},
    {TFileTools::sfMyMusic, "My Music", "MUSIC"},
    {TFileTools::sfMyVideo, "My Video", "VIDEOS"},
    {TFileTools::sfTemplates, "Templates", "TEMPLATES"},
    {TFileTools::sfMyPictures, "My Pictures", "PICTURES"},
};

// The fallback applies only when HOME is unset; a HOME set to an empty string comes back empty.
QString homeFolder()
{
    return qEnvironmentVariable("HOME", QDir::homePath());
}

QString xdgNameOfId(int id)
{
    for (const auto &f : kFolders)
        if (f.id == id)
            return QString::fromLatin1(f.xdgName);
    return {};
}

// Accepts either naming in any letter case: "my pictures" and "Pictures" both give "PICTURES".
// Empty when no row matches.
QString xdgNameOfValue(const QString &valueName)
{
    for (const auto &f : kFolders) {
        if (valueName.compare(QLatin1String(f.valueName), Qt::CaseInsensitive) == 0
            || valueName.compare(QLatin1String(f.xdgName), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f.xdgName);
    }
    return {};
}

// Lines of a small text file; none when it cannot be read or is unreasonably big.
QStringList readLines(const QString &path)
{
    QFile f(path);
    // The limit is 65536 bytes; a file of exactly that size is still read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

// XDG_<NAME>_DIR="$HOME/..." or an absolute path, from the user's user-dirs.dirs.
QString userDirsValue(const QString &xdgName)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = homeFolder() + QStringLiteral("/.config");
    // The key ends in "=" and is compared with case, so a line starting with "#" never matches.
    // The first matching line decides, even when its value is then rejected.
    const QString key = QStringLiteral("XDG_%1_DIR=").arg(xdgName);
    for (QString line : readLines(config + QStringLiteral("/user-dirs.dirs"))) {
        line = line.trimmed();
        if (!line.startsWith(key))
            continue;
        QString value = line.mid(key.size());
        // The size check keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // With home /home/u, "$HOME/Music" loses its first 5 characters and becomes /home/u/Music.
        if (value.startsWith(QLatin1String("$HOME")))
            value = homeFolder() + value.mid(5);
        if (!QDir::isAbsolutePath(value))
            return {};
        return QDir::cleanPath(value);
    }
    return {};
}

// <NAME>=relative/path from the first user-dirs.defaults of XDG_CONFIG_DIRS.
QString machineDefaultsValue(const QString &xdgName)
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    const QString key = xdgName + u'=';
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        const QString file = dir + QStringLiteral("/user-dirs.defaults");
        // Only a missing file moves the search to the next folder. The first file that exists
        // settles the result, even if it lacks the key or cannot be read.
        if (!QFileInfo::exists(file))
            continue;
        for (QString line : readLines(file)) {
            line = line.trimmed();
            if (!line.startsWith(key))
                continue;
            const QString rel = line.mid(key.size()).trimmed();
            if (rel.isEmpty() || QDir::isAbsolutePath(rel))
                return {};
            // With home /home/u, the line DOCUMENTS=Documents gives /home/u/Documents.
            return QDir::cleanPath(homeFolder() + u'/' + rel);
        }
        return {};
    }
    return {};
}

} // namespace

QString TFileTools::GetShellFolderPath(int folderId)
{
    QString path;
    switch (folderId) {
    case sfAppData:
    case sfLocalAppData:
        // Returned as the platform gives it, without the folder check that the other ids pass
        // through below.
        return Platform::AppDataDir();
    case sfProfile:
        path = homeFolder();
        break;
    default: {
        const QString xdg = xdgNameOfId(folderId);
        if (xdg.isEmpty())
            return {};
        path = userDirsValue(xdg);
        break;
    }
    }
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

// The existence check applies only to the lookup by id. If the user's file names /home/u/Pics and
// that folder is absent, the first step is empty, but the lookup by value name still returns
// /home/u/Pics, so callers must not assume the folder exists.
QString TFileTools::GetSpecialFolder(int folderId, const QString &valueName)
{
    QString path = GetShellFolderPath(folderId);
    if (!path.isEmpty())
        return path;
    const QString xdg = xdgNameOfValue(valueName);
    if (xdg.isEmpty())
        return {};
    path = userDirsValue(xdg);
    if (path.isEmpty())
        path = machineDefaultsValue(xdg);
    return path;
}

QString TFileTools::GetAppDataDir()
{
    // "AppData" matches no row of kFolders, so the result is Platform::AppDataDir() or empty.
    return GetSpecialFolder(sfAppData, QStringLiteral("AppData"));
}

QString TFileTools::ElevationHelper()
{
    try {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro")))
            return {};
        return registry.ReadString(QStringLiteral("ElevationHelper")).trimmed();
    } catch (const std::exception &) {
        return {}; // no home folder, no registry: nothing configured
    }
}

int TFileTools::ExecuteElevatedAndWait(const QString &program, const QStringList &arguments)
{
    const QString helper = ElevationHelper();
    if (helper.isEmpty())
        throw Exception(Format("No elevation helper configured; %s is not run with administrator rights", program));
    const QFileInfo fi(helper);
    // The absolute path is required because QFileInfo would resolve a bare name such as "pkexec"
    // against the current directory.
    if (!QDir::isAbsolutePath(helper) || !fi.isFile() || !fi.isExecutable())
        throw Exception(Format("Elevation helper %s is not an executable file; %s is not run", helper, program));
    // The program becomes the helper's first argument: program P with arguments A and B is passed
    // as P, A, B.
    return ExecuteAndWait(QString(), helper, QStringList{program} + arguments);
}

} // namespace pelvaro
