/*
 * Builds and takes apart stored paths as plain strings, without asking the file system whether
 * anything exists.
 */
#include "upluginprojektpaths.h"

#include "plugin/common/model/upluginprojektdefinition.h"

#include <QStringList>

namespace pelvaro::PluginProjektPaths {

QString Join(const QString &folder, const QString &name)
{
    // An empty folder gives the bare name, not a path from the root.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder + name;
    // One allocation for the whole path.
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(u'/').append(name);
    return path;
}

QString Resolve(const QString &root, const QString &stored)
{
    // An absolute path keeps its backslashes, since there they may be part of a name.
    if (stored.startsWith(u'/'))
        return stored;
    QString relative = stored;
    relative.replace(u'\\', u'/');
    return Join(root, relative);
}

QString FileNameOf(const QString &stored)
{
    // Without a separator both searches give -1, so the cut starts at 0 and the whole name is
    // returned.
    const qsizetype cut = std::max(stored.lastIndexOf(u'/'), stored.lastIndexOf(u'\\'));
    return stored.mid(cut + 1);
}

QString PreviewNameOf(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    // The last dot belongs to a folder or is missing: "dir.v1/photo" becomes
    // "dir.v1/photo.preview".
    if (dot <= slash)
        return path + QStringLiteral(".preview");
    return path.left(dot) + QStringLiteral(".preview") + path.mid(dot);
}

QStringList PlainElements(const QString &stored)
{
    if (stored.startsWith(u'/') || stored.startsWith(u'\\') || stored.contains(u':'))
        return {};
    QString relative = stored;
    relative.replace(u'\\', u'/');
    const QStringList elements = relative.split(u'/');
    for (const QString &element : elements) {
        // One unfit element refuses the whole path, so a caller never gets a shortened one.
        if (!TPluginProjektDefinition::IsPlainFolderName(element))
            return {};
    }
    return elements;
}

} // namespace pelvaro::PluginProjektPaths
