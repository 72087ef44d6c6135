/*
 * A URL is checked first and only then handed to the desktop or to the replacement set for it. Web
 * addresses need a host; local files must lie in one of the permitted folders once links are
 * resolved. One mutex guards the folder list and the opener, and both are copied out under it.
 */
#include "uopenurl.h"

#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace pelvaro {

namespace {
QMutex g_openUrlMutex;
QStringList g_folders;
std::function<bool(const QUrl &)> g_opener;

bool inside(const QString &file, const QString &folder)
{
    // Links and ".." parts are resolved before comparing. A file that does not exist gives an
    // empty path and so is refused.
    const QString f = QFileInfo(file).canonicalFilePath();
    const QString d = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps /srv/app from covering /srv/app2.
    return !f.isEmpty() && !d.isEmpty() && (f == d || f.startsWith(d + u'/'));
}
} // namespace

void TOpenUrl::AddOwnFolder(const QString &folder)
{
    QMutexLocker lock(&g_openUrlMutex);
    if (!g_folders.contains(folder))
        g_folders.append(folder);
}

bool TOpenUrl::IsAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return !url.host().isEmpty();
    if (!url.isLocalFile())
        return false;
    const QString file = url.toLocalFile();
    QStringList folders;
    {
        QMutexLocker lock(&g_openUrlMutex);
        folders = g_folders;
    }
    folders.prepend(Platform::ProgramDir());
    // HomeDir raises when there is no data folder; the other folders still count then.
    try {
        folders.append(Platform::HomeDir());
    } catch (const std::exception &) {
    }
    for (const QString &folder : folders)
        if (inside(file, folder))
            return true;
    return false;
}

bool TOpenUrl::Open(const QUrl &url)
{
    if (!IsAllowed(url)) {
        LogWarning(QStringLiteral("Refusing to open %1").arg(url.toDisplayString()));
        return false;
    }
    // Called outside the lock, so an opener may itself use this class without a deadlock.
    std::function<bool(const QUrl &)> opener;
    {
        QMutexLocker lock(&g_openUrlMutex);
        opener = g_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void TOpenUrl::SetOpener(std::function<bool(const QUrl &)> opener)
{
    QMutexLocker lock(&g_openUrlMutex);
    g_opener = std::move(opener);
}

} // namespace pelvaro
