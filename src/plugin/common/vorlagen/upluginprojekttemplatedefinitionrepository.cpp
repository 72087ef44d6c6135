/*
 * Holds the catalogue in memory as two lists, categories and templates, and answers lookups by id.
 * Load empties the lists and hands over to the base class when the archive exists; LoadFromXml
 * then fills them from the parsed document, categories first because each template is checked
 * against them. The repository owns the entries and gives out plain pointers, which end with the
 * next load or with the repository itself.
 */
#include "upluginprojekttemplatedefinitionrepository.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/ulogfile.h"
#include "upluginprojekttemplatenames.h"

#include <QDir>
#include <QFileInfo>
#include <pugixml.hpp>

namespace pelvaro {

TPluginProjektTemplateDefinitionRepository::TPluginProjektTemplateDefinitionRepository(const QString &folder)
    : m_folder(folder.isEmpty() ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() : folder)
{
    // Both forms of a folder end up the same: "/a/b" and "/a/b/" are kept and returned as "/a/b/".
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

TPluginProjektTemplateDefinitionRepository::~TPluginProjektTemplateDefinitionRepository() = default;

QString TPluginProjektTemplateDefinitionRepository::FileName() const
{
    return TemplateFolder::CatalogueFile();
}

QString TPluginProjektTemplateDefinitionRepository::GetDirectory() const
{
    return m_folder;
}

// The folder and the "Alle" category stay, since they do not come from the file. Emptying the
// lists destroys the entries, so pointers from GetTemplate, GetKategorie or FillKategorien must
// not be used afterwards.
void TPluginProjektTemplateDefinitionRepository::clear()
{
    m_version.clear();
    m_date = QDateTime();
    m_templates.clear();
    m_kategorien.clear();
    m_skipped = 0;
}

void TPluginProjektTemplateDefinitionRepository::Load()
{
    // Comes before the test for the file, so a reload after the file has gone gives an empty
    // catalogue and not the previous one.
    clear();
    if (QFileInfo::exists(ArchivePath()))
        TSettings::Load();
}

void TPluginProjektTemplateDefinitionRepository::LoadFromXml(pugi::xml_document &doc)
{
    try {
        TSettings::LoadFromXml(doc);
        // LoadFromXml can also be called without Load; without this a second call would append to
        // the old lists.
        clear();
        const pugi::xml_node root = doc.document_element();
        m_version = Attribute(root, QStringLiteral("version"));
        // Taken from the archive on disk, not from the document.
        m_date = QFileInfo(ArchivePath()).lastModified();
        // Both sections are fetched before any entry is read, so a missing one fails the whole
        // load instead of counting as a skipped entry.
        const pugi::xml_node categories = RequireChild(root, QStringLiteral("categories"));
        const pugi::xml_node themes = RequireChild(root, QStringLiteral("themes"));
        for (const pugi::xml_node &node : categories.children()) {
            // Passes over comments and text between the elements.
            if (node.type() != pugi::node_element)
                continue;
            auto kategorie = std::make_unique<TPluginProjektTemplateKategorie>();
            // No inner catch here: an error in a category ends the whole load, while one in a
            // template below costs only that template.
            kategorie->LoadFromXml(node);
            m_kategorien.push_back(std::move(kategorie));
        }
        for (const pugi::xml_node &node : themes.children()) {
            if (node.type() != pugi::node_element)
                continue;
            auto definition = std::make_unique<TPluginProjektTemplateDefinition>();
            QString reason;
            try {
                definition->LoadFromXml(node);
                // The first failing test gives the reason. The lookups pass true so that a miss
                // returns null instead of raising. The definition is not in the list yet, so
                // GetTemplate finds only entries accepted earlier: of "Basic" and "basic" the
                // first stays and the second is skipped.
                if (!TemplateFolder::IsPackageName(definition->Id))
                    reason = QStringLiteral("its id is no plain folder name");
                else if (!TemplateFolder::IsSafeRelativePath(definition->PreviewImage))
                    reason = QStringLiteral("its preview lies outside the folder");
                else if (!GetKategorie(definition->Category, true))
                    reason = Format("its category '%s' is not listed", definition->Category);
                else if (GetTemplate(definition->Id, true))
                    reason = QStringLiteral("its id is listed twice");
                else if (!TemplateFolder::IsVersionText(definition->Version))
                    reason = Format("its version '%s' is not made of numbers", definition->Version);
            } catch (const std::exception &e) {
                reason = ExceptionChainText(e);
            }
            if (!reason.isEmpty()) {
                ++m_skipped;
                LogWarning(Format("%s.Load: template '%s' skipped: %s", ClassName(), definition->Id, reason));
                continue;
            }
            // The list holds pointers, so an entry keeps its address while the vector grows.
            m_templates.push_back(std::move(definition));
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load", e, ClassName());
    }
}

void TPluginProjektTemplateDefinitionRepository::Save()
{
    throw Exception(Format("%s.Save: Unsupported Method", ClassName()));
}

const TPluginProjektTemplateDefinition *
TPluginProjektTemplateDefinitionRepository::GetTemplate(const QString &id, bool mayBeMissing) const
{
    for (const auto &t : m_templates) {
        if (t->Id.compare(id, Qt::CaseInsensitive) == 0)
            return t.get();
    }
    if (!mayBeMissing)
        throw Exception(Format("%s.GetTemplate: Template %s not found", ClassName(), id));
    return nullptr;
}

const TPluginProjektTemplateKategorie *
TPluginProjektTemplateDefinitionRepository::GetKategorie(const QString &id, bool mayBeMissing) const
{
    for (const auto &k : m_kategorien) {
        if (k->Id.compare(id, Qt::CaseInsensitive) == 0)
            return k.get();
    }
    if (!mayBeMissing)
        throw Exception(Format("%s.GetKategorie: Kategorie %s not found", ClassName(), id));
    return nullptr;
}

void TPluginProjektTemplateDefinitionRepository::FillKategorien(
    QList<QPair<QString, const TPluginProjektTemplateKategorie *>> &items, bool withAll) const
{
    // The pointers are borrowed, the one to m_all included, so the items must not outlive this
    // repository.
    items.clear();
    if (withAll)
        items.append({m_all.Title, &m_all});
    for (const auto &k : m_kategorien)
        items.append({k->Title, k.get()});
}

bool TPluginProjektTemplateDefinitionRepository::IsAllKategorie(const TPluginProjektTemplateKategorie &kategorie)
{
    // Decided by the id and not by the address, so a copy of the "Alle" category is recognised
    // too.
    return kategorie.Id == QStringLiteral("*");
}

} // namespace pelvaro
