/*
 * Gives out file names for working images and deletes such images, holding a deletion back while
 * an autosave still names the file. Two static containers carry the state: one maps an autosave to
 * the paths it names, the other holds the deletions that wait. AutosaveNames and AutosaveGone
 * change the first and then sweep the second.
 */
#include "plugin/common/projekt/upluginprojektworkingimages.h"

#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <QFileInfo>

namespace pelvaro::PluginWorkingImages {

namespace {

constexpr int kWorkingCounterLimit = 100000;

bool WorkingNameTaken(const QString &path)
{
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void DropWorkingSidecar(const QString &path)
{
    const QString sidecar = PluginProjektPaths::PreviewNameOf(path);
    if (WorkingNameTaken(sidecar))
        QFile::remove(sidecar);
}

} // namespace

QString NameOf(const QString &prefix, int counter, const QString &extension)
{
    return prefix + u'_' + QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0')) + extension;
}

QString NextFreePath(const QString &folder, const QString &prefix, const QString &extension)
{
    int counter = 0;
    return NextFreePath(folder, prefix, extension, counter);
}

QString NextFreePath(const QString &folder, const QString &prefix, const QString &extension, int &counter)
{
    TFileTools::ForceDirectories(folder);
    // With files 00003 and 00004 present, a start at 3 returns 00005 and leaves counter at 5. The
    // next call tests 5 again, so the name is given out twice unless the caller has created the
    // file by then.
    for (counter = std::max(counter, 0); counter < kWorkingCounterLimit; ++counter) {
        const QString path = PluginProjektPaths::Join(folder, NameOf(prefix, counter, extension));
        if (WorkingNameTaken(path))
            continue;
        DropWorkingSidecar(path);
        return path;
    }
    throw Exception(Format("No free file name %s in %s", NameOf(prefix, kWorkingCounterLimit - 1, extension), folder));
}

QString CopyToFreeName(const QString &source, const QString &folder, const QString &prefix,
                       const QString &extension)
{
    int counter = 0;
    return CopyToFreeName(source, folder, prefix, extension, counter);
}

QString CopyToFreeName(const QString &source, const QString &folder, const QString &prefix,
                       const QString &extension, int &counter)
{
    // Losing a name to another writer leaves counter on it; the next attempt finds it taken and
    // moves on. The limit keeps the loop finite.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = NextFreePath(folder, prefix, extension, counter);
        try {
            PluginProjektFiles::CopyWorking(source, target);
            return target;
        } catch (const std::exception &) {
            // WorkingNameTaken meanwhile: the next free name. Any other failure stands.
            if (!WorkingNameTaken(target))
                throw;
        }
    }
    throw Exception(Format("Could not copy %s into %s", source, folder));
}

namespace {

// What each autosave names (by its folder), and what of it was let go since
// (clean paths).
QHash<QString, QSet<QString>> &Named()
{
    static QHash<QString, QSet<QString>> named;
    return named;
}

QSet<QString> &Waiting()
{
    static QSet<QString> waiting;
    return waiting;
}

bool IsNamed(const QString &clean)
{
    for (const QSet<QString> &named : std::as_const(Named()))
        if (named.contains(clean))
            return true;
    return false;
}

bool RemoveNow(const QString &path)
{
    // An image that is already gone counts as removed, so asking twice does no harm.
    DropWorkingSidecar(path);
    return !WorkingNameTaken(path) || QFile::remove(path);
}

// The waiting images no autosave names any more go.
void RemoveWaiting()
{
    for (auto it = Waiting().begin(); it != Waiting().end();) {
        if (IsNamed(*it)) {
            ++it;
            continue;
        }
        if (!RemoveNow(*it))
            LogWarning(QStringLiteral("Could not delete the working image ") + *it);
        // The entry goes even when the deletion failed, so a file that cannot be deleted is logged
        // once and not tried again.
        it = Waiting().erase(it);
    }
}

} // namespace

bool RemoveImage(const QString &path)
{
    // Paths are compared as cleaned strings, so "a//b.jpg" and "a/b.jpg" are one image.
    const QString clean = QDir::cleanPath(path);
    if (IsNamed(clean)) {
        Waiting().insert(clean);
        return true;
    }
    return RemoveNow(path);
}

void AutosaveNames(const QString &autosave, const QStringList &paths)
{
    QSet<QString> named;
    for (const QString &path : paths)
        if (!path.isEmpty())
            named.insert(QDir::cleanPath(path));
    // The new set must be in place before the sweep, which deletes whatever no set contains.
    Named().insert(QDir::cleanPath(autosave), std::move(named));
    RemoveWaiting();
}

void AutosaveGone()
{
    Named().clear();
    RemoveWaiting();
}

QStringList WaitingImages()
{
    QStringList waiting(Waiting().begin(), Waiting().end());
    waiting.sort();
    return waiting;
}

} // namespace pelvaro::PluginWorkingImages
