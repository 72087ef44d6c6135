#pragma once

// The environment file of a combination product: which combination category,
// its name as the customer saved it, and the save folder of each contained
// category's project. Save folder names must be one plain folder name (or empty:
// not saved yet), as the template clean-up deletes them.

#include "plugin/common/model/upluginproduktkategorie.h"

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektEnvironmentProject
{
public:
    bool Equals(const TPluginProjektEnvironmentProject &other) const
    {
        return Category == other.Category && SaveDirName == other.SaveDirName;
    }

    QString SaveDirName;
    const TPluginProduktKategorie *Category = nullptr; // not owned
};

class TPluginProjektEnvironment
{
public:
    // The plug-in's categories, against which ids are resolved (not owned).
    explicit TPluginProjektEnvironment(std::vector<const TPluginProduktKategorie *> categories);

    QString ClassName() const { return QStringLiteral("TPluginProjektEnvironment"); }
    // Failures become "%s.Load(%s)"; entries read before stay.
    void Load(const QString &path);
    // Written through a temporary file and renamed; failures become "%s.Save".
    void Save(const QString &path);
    // The last category with that id (case matters); raises
    // "%s.GetProduktKategorie(%s): does not exist".
    const TPluginProduktKategorie *GetProduktKategorie(const QString &id) const;
    TPluginProjektEnvironmentProject *NewProject(const TPluginProduktKategorie *category);
    TPluginProjektEnvironmentProject *AddProject(const TPluginProduktKategorie *category, const QString &saveDir);
    bool Equals(const TPluginProjektEnvironment &other) const;
    bool ContainsSaveDir(const QString &name) const { return FindProject(name) != nullptr; }
    TPluginProjektEnvironmentProject *FindProject(const QString &name) const;

    std::vector<std::unique_ptr<TPluginProjektEnvironmentProject>> Projects;
    const TPluginProduktKategorie *Kategorie = nullptr; // the combination, not owned
    QString Description;
    QString FileName;
    QString FolderName;

    static constexpr qint64 kMaxFileBytes = 4LL * 1024 * 1024;
    static constexpr int kMaxProjects = 1000;

private:
    std::vector<const TPluginProduktKategorie *> m_categories;
};

} // namespace pelvaro
