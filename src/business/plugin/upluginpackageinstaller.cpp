/*
 * Checks a plug-in package in two stages and then swaps it in. The zip's entry list is judged
 * first, before anything is written: names, sizes, the single top folder, which becomes the id,
 * and the two required files. Only then is the package unpacked into a staging folder, where the
 * library's version record and the description are read. Two renames put it in place, and the
 * previous plug-in is deleted after both have succeeded.
 */
#include "upluginpackageinstaller.h"

#include "upluginsettings.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pelvaro {

namespace {

bool IsPlainId(const QString &id)
{
    // The first character must be a letter, digit or underscore, so an id cannot take the form of
    // the ".install-" and ".old-" folders that stand beside the plug-ins.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    return plain.match(id).hasMatch() && !id.contains(QStringLiteral(".."));
}

// Removes a folder below the plug-in root (the delete guard knows it by then).
void RemoveTree(const QString &path)
{
    // exists() follows links and is false for a dangling one; the second test catches that
    // leftover, which would otherwise keep its name occupied.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        TFileTools::DeleteDirectory(path);
}

} // namespace

QString TPluginPackageInstaller::Install(const QString &programDir, const QString &package, const QString &expectedId)
{
    const QString root = QDir(programDir).absoluteFilePath(QStringLiteral("plugins"));
    std::unique_ptr<TZipArchive> zip;
    try {
        zip = std::make_unique<TZipArchive>(package);
    } catch (const EZipError &e) {
        throw EPluginPackageRefused(Format("%s is no plugin package: %s", package, e.Message()));
    }

    const QList<TZipEntryInfo> entries = zip->Entries();
    if (entries.isEmpty())
        throw EPluginPackageRefused(Format("%s is empty", package));
    if (entries.size() > MaxEntries)
        throw EPluginPackageRefused(Format("%s holds more than %d entries", package, MaxEntries));
    QString id;
    std::int64_t expanded = 0;
    QSet<QString> names;
    for (const TZipEntryInfo &entry : entries) {
        const QString name = TZipArchive::NormalizeEntryName(entry.name);
        if (!entry.safe || entry.isLink || !TZipArchive::IsSafeEntryName(name))
            throw EPluginPackageRefused(Format("%s holds the unsafe entry %s", package, entry.name));
        // The first entry fixes the id and the others must share it: after "abc/abc.so", an entry
        // "xyz/a.txt" is refused. A plain file named just "abc" has the right top part but lies in
        // no folder, hence the slash test below.
        const QString top = name.section(u'/', 0, 0);
        if (id.isEmpty())
            id = top;
        if (top != id || (!entry.isDirectory && !name.contains(u'/')))
            throw EPluginPackageRefused(Format("%s holds %s outside the folder %s", package, entry.name, id));
        expanded += entry.size;
        if (entry.size < 0 || expanded > MaxExpandedBytes)
            throw EPluginPackageRefused(Format("%s expands beyond its limit", package));
        names.insert(name);
    }
    if (!IsPlainId(id))
        throw EPluginPackageRefused(Format("%s names the plugin folder '%s'", package, id));
    // Compared with case, unlike the description's id further down, because this id becomes the
    // folder and library name on disk.
    if (!expectedId.isEmpty() && id != expectedId)
        throw EPluginPackageRefused(Format("%s holds the plugin %s, not %s", package, id, expectedId));
    const QString library = id + u'/' + id + QStringLiteral(".so");
    if (!names.contains(library) || !names.contains(id + QStringLiteral("/system.zip")))
        throw EPluginPackageRefused(Format("%s lacks %s or %s/system.zip", package, library, id));

    QDir().mkpath(root);
    // Has to precede the first RemoveTree, since deleting is limited to registered roots.
    TFileTools::AddDeletableRoot(root);
    const QString pid = QString::number(::getpid());
    // Staging lies below the plug-in root so that the later rename stays within one folder tree;
    // rename() cannot move between file systems. The process id keeps two installers running at
    // once out of each other's folders.
    const QString staging = root + QStringLiteral("/.install-") + id + u'-' + pid;
    const QString old = root + QStringLiteral("/.old-") + id + u'-' + pid;
    const QString target = root + u'/' + id;
    RemoveTree(staging);
    RemoveTree(old);
    try {
        TFileTools::ForceDirectories(staging);
        zip->ExtractAll(staging);
        const QString unpacked = staging + u'/' + id;
        const QString version = TFileTools::GetFileVersion(unpacked + u'/' + id + QStringLiteral(".so"));
        // The version reader can answer with this text instead of an empty one, so both count as
        // no record.
        if (version.isEmpty() || version == u"Version Info Not Available")
            throw EPluginPackageRefused(Format("%s has no version record", library));
        TPluginSettings description;
        try {
            description.LoadFromDirectory(unpacked);
        } catch (const std::exception &e) {
            throw EPluginPackageRefused(Format("%s/system.zip cannot be read: %s", id, ExceptionChainText(e)));
        }
        if (description.Id.compare(id, Qt::CaseInsensitive) != 0)
            throw EPluginPackageRefused(Format("%s/system.zip names the plugin %s", id, description.Id));

        // The swap: the old plug-in steps aside, the new one takes its name.
        const bool hadOld = QFileInfo::exists(target);
        // rename() does not replace a folder that has content, so the installed plug-in must give
        // up its name first.
        if (hadOld && ::rename(QFile::encodeName(target).constData(), QFile::encodeName(old).constData()) != 0)
            throw Exception(Format("Cannot move %s aside: %s", target, QString::fromLocal8Bit(strerror(errno))));
        if (::rename(QFile::encodeName(unpacked).constData(), QFile::encodeName(target).constData()) != 0) {
            // Taken before the rename back, which may overwrite errno and hide the real cause.
            const QString cause = QString::fromLocal8Bit(strerror(errno));
            if (hadOld)
                ::rename(QFile::encodeName(old).constData(), QFile::encodeName(target).constData());
            throw Exception(Format("Cannot move %s into place: %s", target, cause));
        }
        LogInfo(Format("Plugin %s version %s, build %s installed", id, description.Version, version));
    } catch (...) {
        // Only staging is removed: the ".old-" folder still holds the previous plug-in if moving
        // it back did not succeed.
        RemoveTree(staging);
        throw;
    }
    RemoveTree(staging);
    RemoveTree(old);
    return id;
}

} // namespace pelvaro
