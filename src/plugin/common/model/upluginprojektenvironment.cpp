/*
 * Holds the combination category and its list of projects in memory and moves them to and from an
 * XML file. Load resolves the category ids it reads to the pointers given to the constructor, and
 * both Load and callers append entries through NewProject, which goes through AddProject. Save
 * writes the ids back from those pointers. Equals and the name search work on the list as it
 * stands.
 */
#include "upluginprojektenvironment.h"

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QFile>
#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

// Only the vector is taken over. The categories must be non-null and outlive this object, since
// lookups dereference them and projects keep the pointers.
TPluginProjektEnvironment::TPluginProjektEnvironment(std::vector<const TPluginProduktKategorie *> categories)
    : m_categories(std::move(categories))
{
}

const TPluginProduktKategorie *TPluginProjektEnvironment::GetProduktKategorie(const QString &id) const
{
    const TPluginProduktKategorie *found = nullptr;
    // No break: a later duplicate id replaces an earlier match.
    for (const TPluginProduktKategorie *c : m_categories)
        if (c->Id == id)
            found = c;
    if (!found)
        throw Exception(Format("%s.GetProduktKategorie(%s): does not exist", ClassName(), id));
    return found;
}

TPluginProjektEnvironmentProject *TPluginProjektEnvironment::NewProject(const TPluginProduktKategorie *category)
{
    return AddProject(category, QString());
}

TPluginProjektEnvironmentProject *TPluginProjektEnvironment::AddProject(const TPluginProduktKategorie *category,
                                                                        const QString &saveDir)
{
    auto project = std::make_unique<TPluginProjektEnvironmentProject>();
    project->Category = category;
    project->SaveDirName = saveDir;
    // The list holds owning pointers, so the address returned stays valid while the vector grows,
    // until the entry is removed or Load clears the list.
    Projects.push_back(std::move(project));
    return Projects.back().get();
}

// Categories are compared by address and projects position by position, so the same projects in
// another order are unequal. Description, FileName and FolderName do not count.
bool TPluginProjektEnvironment::Equals(const TPluginProjektEnvironment &other) const
{
    if (Kategorie != other.Kategorie || Projects.size() != other.Projects.size())
        return false;
    for (std::size_t i = 0; i < Projects.size(); ++i)
        if (!Projects[i]->Equals(*other.Projects[i]))
            return false;
    return true;
}

// The first exact match wins. An empty name finds the first project not saved yet.
TPluginProjektEnvironmentProject *TPluginProjektEnvironment::FindProject(const QString &name) const
{
    for (const auto &project : Projects)
        if (project->SaveDirName == name)
            return project.get();
    return nullptr;
}

void TPluginProjektEnvironment::Load(const QString &path)
{
    try {
        // For "/a/b/env.xml" folder becomes "/a/b", FolderName "b" and FileName "env.xml". These
        // are set before the file is opened, so they change even when the load fails.
        QString folder = path.left(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
        FolderName = folder.mid(std::max(folder.lastIndexOf(u'/'), folder.lastIndexOf(u'\\')) + 1);
        FileName = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(Format("Cannot open %s: %s", path, file.errorString()));
        // One byte over the limit is asked for, so an oversized file shows itself without being
        // read whole.
        const QByteArray bytes = file.read(kMaxFileBytes + 1);
        if (bytes.size() > kMaxFileBytes)
            throw Exception(Format("File is larger than %d bytes", kMaxFileBytes));
        pugi::xml_document doc;
        TSettings::ParseDocument(doc, bytes);
        const pugi::xml_node root = doc.document_element();
        V::OptionalText(root, "description", Description);
        Kategorie = GetProduktKategorie(V::RequireText(root, "produktKategorie"));
        const pugi::xml_node projects = V::RequireChild(root, "projects");
        // Cleared only once the category and the projects element are found; an earlier failure
        // leaves the old list in place.
        Projects.clear();
        for (pugi::xml_node n : projects.children()) {
            if (n.type() != pugi::node_element)
                continue;
            // Tested before adding: the 1000th project is accepted, the 1001st raises.
            if (static_cast<int>(Projects.size()) >= kMaxProjects)
                throw Exception(Format("More than %d projects", kMaxProjects));
            const QString id = V::Attribute(n, "produktKategorie");
            // Ignores case, while the lookup below needs the exact id; an entry must pass both.
            if (!Kategorie->Contains.contains(id, Qt::CaseInsensitive))
                throw Exception(Format("ProduktKategorie %s not contained from %s", id, Kategorie->Id));
            const QString saveDir = V::Attribute(n, "saveDir");
            // The template clean-up deletes this folder inside the save folder.
            if (!saveDir.isEmpty() && !TPluginProjektDefinition::IsPlainFolderName(saveDir))
                throw Exception(Format("Save folder '%s' is not a plain folder name", saveDir));
            NewProject(GetProduktKategorie(id))->SaveDirName = saveDir;
        }
    } catch (const EAbort &) {
        // Caught ahead of the general handler so an abort passes on without the Load text.
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load(%s)", e, ClassName(), path);
    }
}

void TPluginProjektEnvironment::Save(const QString &path)
{
    PELVARO_TRY
    {
        pugi::xml_document doc;
        doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
        pugi::xml_node root = doc.append_child("projectEnvironment");
        V::AddText(root, "description", Description);
        V::AddText(root, "produktKategorie", Kategorie ? Kategorie->Id : QString());
        pugi::xml_node projects = V::AddText(root, "projects", QString());
        for (const auto &project : Projects) {
            pugi::xml_node n = projects.append_child("project");
            // A missing category is written as an empty id.
            V::SetAttribute(n, "produktKategorie", project->Category ? project->Category->Id : QString());
            V::SetAttribute(n, "saveDir", project->SaveDirName);
        }
        TFileTools::WriteFileAtomic(path, TSettings::SerializeDocument(doc));
        FileName = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

} // namespace pelvaro
