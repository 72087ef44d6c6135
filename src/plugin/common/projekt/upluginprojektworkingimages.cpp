#include "plugin/common/projekt/upluginprojektworkingimages.h"

#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QFile>
#include <QFileInfo>

namespace pelvaro::PluginWorkingImages {

namespace {

constexpr int kCounterLimit = 100000;

bool Taken(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void DropSidecar(const QString &path)
{
    const QString sidecar = PluginProjektPaths::PreviewNameOf(path);
    if (Taken(sidecar))
        QFile::remove(sidecar);
}

} // namespace

QString NameOf(const QString &prefix, int counter, const QString &extension)
{
    return prefix + u'_' + QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0')) + extension;
}

QString NextFreePath(const QString &folder, const QString &prefix, const QString &extension)
{
    TFileTools::ForceDirectories(folder);
    for (int counter = 0; counter < kCounterLimit; ++counter) {
        const QString path = PluginProjektPaths::Join(folder, NameOf(prefix, counter, extension));
        if (Taken(path))
            continue;
        DropSidecar(path);
        return path;
    }
    throw Exception(Format("No free file name %s in %s", NameOf(prefix, kCounterLimit - 1, extension), folder));
}

QString CopyToFreeName(const QString &source, const QString &folder, const QString &prefix,
                       const QString &extension)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = NextFreePath(folder, prefix, extension);
        try {
            PluginProjektFiles::CopyNew(source, target);
            return target;
        } catch (const std::exception &) {
            // Taken meanwhile: the next free name. Any other failure stands.
            if (!Taken(target))
                throw;
        }
    }
    throw Exception(Format("Could not copy %s into %s", source, folder));
}

bool RemoveImage(const QString &path)
{
    DropSidecar(path);
    return !Taken(path) || QFile::remove(path);
}

} // namespace pelvaro::PluginWorkingImages
