/*
 * Turns a folder of installed packages into entries that hold version, date, template ids and
 * border ids. The crawler's Execute walks the sub-folders and calls Read for those that pass its
 * name filter; a package that fails there is logged and its name kept as skipped. Layout files are
 * not listed by the scan: a caller that wants them runs Build on an entry before asking for the
 * list.
 */
#include "upluginprojekttemplatecrawler.h"

#include "system/uexception.h"
#include "system/ulogfile.h"
#include "upluginprojekttemplatenames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

namespace {

QString bordersFolder() { return QStringLiteral("borders"); }

// Hidden folders are included, so names starting with a dot do reach the filter in Execute. A
// folder that does not exist yields an empty list, not an error.
QStringList subFolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

std::unique_ptr<TPluginProjektTemplateEntry> TPluginProjektTemplateEntry::Read(const QString &parentFolder,
                                                                               const QString &name)
{
    auto entry = std::make_unique<TPluginProjektTemplateEntry>();
    entry->Folder = parentFolder.endsWith(u'/') ? parentFolder : parentFolder + u'/';
    entry->Name = name;
    const QString folder = entry->PackageFolder();
    const QFileInfo info(folder);
    // Listing an unreadable folder would merely return nothing and make the package look empty.
    // The execute right is checked too, because files inside a folder cannot be reached without
    // it.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw EInOutError(Format("Folder %s cannot be read", folder));
    entry->Date = info.lastModified();
    const QString versionFile = folder + QStringLiteral("/version.txt");
    if (QFileInfo::exists(versionFile)) {
        QFile file(versionFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(Format("%s cannot be read: %s", versionFile, file.errorString()));
        const QByteArray head = file.read(4096);
        if (head.trimmed().isEmpty())
            throw EInOutError(Format("%s holds no version", versionFile));
        // Only the first line counts, and trimming also drops a carriage return: "2.1\r\nnotes"
        // gives "2.1".
        entry->Version = QString::fromUtf8(head.split('\n').constFirst()).trimmed();
        if (!TemplateFolder::IsVersionText(entry->Version))
            throw EConvertError(Format("'%s' in %s is no version", entry->Version, versionFile));
    }
    for (const QString &sub : subFolders(folder)) {
        if (sub.compare(bordersFolder(), Qt::CaseInsensitive) == 0)
            entry->BorderIds = subFolders(folder + u'/' + sub);
        else
            entry->TemplateIds << sub;
    }
    return entry;
}

bool TPluginProjektTemplateEntry::HasTemplate(const QString &templateId) const
{
    return TemplateIds.contains(templateId, Qt::CaseInsensitive);
}

void TPluginProjektTemplateEntry::Build()
{
    m_layoutFiles.clear();
    const QDir root(PackageFolder());
    QDirIterator it(root.path(), {QStringLiteral("*.xml"), QStringLiteral("*.XML"), QStringLiteral("*.Xml")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        if (!rel.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            continue;
        if (QFileInfo(rel).fileName().compare(QStringLiteral("config.xml"), Qt::CaseInsensitive) == 0)
            continue;
        // Only the top level is compared: "borders/b1/x.xml" is dropped, while "t1/borders/x.xml"
        // stays in the list.
        if (rel.section(u'/', 0, 0).compare(bordersFolder(), Qt::CaseInsensitive) == 0)
            continue;
        if (!m_layoutFiles.contains(rel))
            m_layoutFiles << rel;
    }
    // The directory iterator promises no order, so sorting makes the result repeatable.
    m_layoutFiles.sort();
    m_built = true;
}

const QStringList &TPluginProjektTemplateEntry::GetThemeLayoutFileList() const
{
    // Raising here keeps a forgotten Build apart from a package that really has no layouts.
    if (!m_built)
        throw Exception(Format("%s.GetThemeLayoutFileList: Build was not called first", ClassName()));
    return m_layoutFiles;
}

void TPluginProjektTemplateCrawler::Execute(const QString &folder)
{
    // This destroys the entries of the previous scan, so pointers obtained from GetTemplateEntry
    // must not be used after another Execute.
    m_entries.clear();
    m_skipped.clear();
    const QString parent = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString &name : subFolders(parent)) {
        if (name.compare(TemplateFolder::PreviewFolder(), Qt::CaseInsensitive) == 0
            || TemplateFolder::IsBackupOrStaging(name))
            continue;
        try {
            m_entries.push_back(TPluginProjektTemplateEntry::Read(parent, name));
        } catch (const std::exception &e) {
            m_skipped << name;
            LogWarning(Format("%s.Execute @DirInWork %s: package skipped: %s", ClassName(), parent + name,
                              ExceptionChainText(e)));
        }
    }
}

TPluginProjektTemplateEntry *TPluginProjektTemplateCrawler::GetTemplateEntry(const QString &name,
                                                                             bool mayBeMissing) const
{
    for (const auto &e : m_entries) {
        // The crawler keeps ownership of the entry it returns.
        if (e->Name == name)
            return e.get();
    }
    if (!mayBeMissing)
        throw Exception(Format("%s.GetTemplate: Entry %s not found", ClassName(), name));
    return nullptr;
}

} // namespace pelvaro
