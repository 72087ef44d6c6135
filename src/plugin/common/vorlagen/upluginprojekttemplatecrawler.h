#pragma once

// The installed theme packages: every sub-folder of the project-templates
// folder except "preview" and the backup and staging folders the downloads
// leave (".bak", names starting with a dot). Folders are read in name order.
// A package that cannot be read (an empty or unreadable "version.txt", a
// version that is not made of numbers) is left out and logged, so it never
// breaks the others.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektTemplateEntry
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektTemplateEntry"); }

    // Reads one package folder; raises when it cannot be read.
    static std::unique_ptr<TPluginProjektTemplateEntry> Read(const QString &parentFolder, const QString &name);

    // Lists the layout files: every "*.xml" below the package but "config.xml"
    // and what lies in "borders", relative ("<template id>/<file>.xml"), in name order.
    void Build();
    // Raises "%s.GetThemeLayoutFileList: Build was not called first" before Build.
    const QStringList &GetThemeLayoutFileList() const;
    bool HasTemplates() const { return !TemplateIds.isEmpty(); }
    bool HasBorders() const { return !BorderIds.isEmpty(); }
    bool HasTemplate(const QString &templateId) const;
    QString PackageFolder() const { return Folder + Name; }

    QString Name;
    QString Version;        // first line of "version.txt", empty without the file
    QDateTime Date;         // the folder's modification time
    QStringList TemplateIds;
    QStringList BorderIds;
    QString Folder;         // the folder it was found in, with a trailing "/"

private:
    QStringList m_layoutFiles;
    bool m_built = false;
};

class TPluginProjektTemplateCrawler
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektTemplateCrawler"); }

    // Scans the folder (a missing one gives no entries).
    void Execute(const QString &folder);
    // Exact (case-sensitive) name; raises "%s.GetTemplate: Entry %s not found" unless mayBeMissing.
    TPluginProjektTemplateEntry *GetTemplateEntry(const QString &name, bool mayBeMissing) const;
    const std::vector<std::unique_ptr<TPluginProjektTemplateEntry>> &Entries() const { return m_entries; }
    // Folders left out by the last scan.
    const QStringList &Skipped() const { return m_skipped; }

private:
    std::vector<std::unique_ptr<TPluginProjektTemplateEntry>> m_entries;
    QStringList m_skipped;
};

} // namespace pelvaro
