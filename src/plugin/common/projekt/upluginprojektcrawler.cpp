/*
 * Reads the project folders of a save folder into a list of entries, and adds or strips the
 * category suffix of project names. Execute rebuilds Entries on each call: it filters the
 * sub-folders by name and age, loads each definition and matches it to a known category; Find then
 * searches that list. Entries point to categories they don't own, so the categories must outlive
 * them. The name extender works on its own category list and touches no files.
 */
#include "upluginprojektcrawler.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

TPluginProjektCrawler::TPluginProjektCrawler(std::vector<const TPluginProduktKategorie *> categories, int maxAgeDays)
    : MaxAgeDays(maxAgeDays), m_categories(std::move(categories))
{
}

TPluginProjektCrawler::~TPluginProjektCrawler() = default;

void TPluginProjektCrawler::Execute(const QString &folder)
{
    // Destroys the earlier entries, so pointers got from Find before this call are no longer
    // valid.
    Entries.clear();
    Folder = folder;
    if (!QFileInfo(folder).isDir())
        return;
    const QDateTime now = Services::Now();
    const QFileInfoList dirs = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const TPluginProjektDefinition base;
    const TPluginProjektDefinition &kind = DefinitionClass ? *DefinitionClass : base;
    for (const QFileInfo &dir : dirs) {
        if (dir.isSymLink() || dir.fileName().startsWith(u'.'))
            continue;
        const QDateTime date = dir.lastModified();
        // The division drops the rest of a day: with MaxAgeDays 30, a folder changed 30 days and
        // 23 hours ago is still listed, one of 31 days is not. A negative value turns the filter
        // off.
        if (MaxAgeDays >= 0 && date.secsTo(now) / 86400 > MaxAgeDays)
            continue;
        auto entry = std::make_unique<TPluginProjektSaveEntry>();
        entry->Id = dir.fileName();
        entry->Modified = date;
        // Some file systems record no birth time; the date of the last change stands in for it.
        entry->Created = dir.birthTime().isValid() ? dir.birthTime() : date;
        QString categoryId;
        try {
            entry->Size = TFileTools::GetDirectorySize(dir.absoluteFilePath());
            std::unique_ptr<TPluginProjektDefinition> definition = kind.Create();
            definition->Load(dir.absoluteFilePath(), false);
            entry->Name = definition->Description;
            categoryId = definition->ProduktKategorie;
            for (const TPluginProduktKategorie *category : m_categories) {
                // A definition without a category id is matched by its template instead.
                if (category && (categoryId.isEmpty() ? category->Template == definition->Id : category->Id == categoryId)) {
                    entry->Kategorie = category;
                    break;
                }
            }
            const int sides = definition->GetSidesPerPage();
            // With one side per page, 10 layouts give 10 pages; with two sides they give 2 * 10 -
            // 2 * 1 = 18.
            entry->PageCount = sides * static_cast<int>(definition->PageLayouts.size()) - sides * (sides - 1);
        } catch (const std::exception &e) {
            entry->Error = ExceptionMessage(e);
            LogError(Format("%s.Execute: Error loading project %s ", ClassName(), entry->Id) + ExceptionChainText(e));
        }
        if (!entry->Kategorie && !entry->HasError()) {
            LogInfo(Format("Project %s ignored, Produktkategorie %s not known", entry->Id, categoryId));
            continue;
        }
        Entries.push_back(std::move(entry));
    }
}

const TPluginProjektSaveEntry *TPluginProjektCrawler::Find(const QString &id) const
{
    for (const auto &entry : Entries)
        if (entry->Id == id)
            return entry.get();
    return nullptr;
}

QString TPluginProjektSaveNameExtender::ExtendName(const QString &name, const TPluginProduktKategorie &category) const
{
    // The old suffix goes first, so extending a name twice doesn't pile up titles.
    return RemoveExtension(name) + QStringLiteral(" - ") + category.Title;
}

QString TPluginProjektSaveNameExtender::RemoveExtension(const QString &name) const
{
    const TPluginProduktKategorie *category = FindKategorie(name);
    if (!category)
        return name;
    // The 3 is the length of " - ": "Urlaub - Kalender" has 17 characters, less 8 for the title
    // and 3 leaves "Urlaub".
    return name.left(name.size() - category->Title.size() - 3);
}

const TPluginProduktKategorie *TPluginProjektSaveNameExtender::FindKategorie(const QString &name) const
{
    for (const TPluginProduktKategorie *category : m_categories) {
        if (category && name.endsWith(QStringLiteral(" - ") + category->Title))
            return category;
    }
    return nullptr;
}

} // namespace pelvaro
