#pragma once

// The state of one wizard run, shared by every step: the category the customer
// chose (plain or a combination), one project per category of that choice with
// its definition and pages, the environment file tying a combination's projects
// together, and at the end what the overview decided (article, quantity, price,
// designation) with the print files the run produced. Beside it the fixed input
// of the wizard (what the plug-in offers and how it asks).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TArtikel;
class TFraPluginKonfiguration;
class TPluginProdukt;
class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;

using TPluginProduktKategorieList = std::vector<const TPluginProduktKategorie *>;
using TPluginProduktList = std::vector<const TPluginProdukt *>;
// Creates the product's design step with the wizard as owner and parent.
using TPluginDesignFrameClass = std::function<TFraPluginKonfiguration *(QWidget *owner)>;

class TPluginKonfigurationWizardProjectData
{
public:
    enum TState { psNotLoaded = 0, psUnchanged = 1, psChanged = 2 };

    // A new definition of the settings root's definition class.
    explicit TPluginKonfigurationWizardProjectData(const TPluginProduktKategorie *category = nullptr);
    ~TPluginKonfigurationWizardProjectData();

    QString ClassName() const { return QStringLiteral("TPluginKonfigurationWizardProjectData"); }
    // Replaces the pages with copies of the given ones, each of its own class.
    void AssignPageLayouts(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts);
    // A template or a saved project has been loaded (the definition has an id).
    bool IsInitialized() const;
    // The settings root's temp folder followed by the category id; raises
    // "%s.GetTempDir: Produktkategorie not known yet" without a category id.
    QString GetTempDir() const;
    TPluginProjektDefinition &Definition() const { return *m_definition; }

    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PageLayouts;
    const TPluginProduktKategorie *Category = nullptr; // not owned
    QString PreviewFilename;
    QString ProjectTag;
    QString SaveDirName;
    bool New = false;
    TState State = psNotLoaded;
    int PageCount = 0; // asked by the chosen product; 0: none

private:
    std::unique_ptr<TPluginProjektDefinition> m_definition;
};

class TPluginKonfigurationWizardData
{
public:
    TPluginKonfigurationWizardData();
    virtual ~TPluginKonfigurationWizardData();

    virtual QString ClassName() const { return QStringLiteral("TPluginKonfigurationWizardData"); }

    // Raises "%s.GetFirstProject: List index out of bounds (0)" without projects.
    TPluginKonfigurationWizardProjectData *GetFirstProject() const;
    TPluginKonfigurationWizardProjectData *AddProject(const TPluginProduktKategorie *category);
    void ClearProjects() { Projects.clear(); }
    // Forgets the chosen category and the environment, empties the projects.
    void Reset();
    // The last project of that category id (case matters); none: nullptr when
    // mayBeMissing, else raises "%s.GetProject: No project found for ProduktKategorie %s".
    TPluginKonfigurationWizardProjectData *GetProject(const QString &categoryId, bool mayBeMissing) const;
    // Appends every non-empty save folder name, then removes the first entry
    // equal (ignoring case) to each excluded name.
    void GetProjectSaveDirs(QStringList &list, const QStringList &exclude) const;
    // Writes the combination's environment file into folder (as fileName when
    // given); unless keepName, remembers its path. Errors: "%s.SaveProjectEnvironment".
    void SaveProjectEnvironment(const QString &folder, const QString &fileName, bool keepName);
    // fileName in folder; else the remembered path; else a new name from the
    // local time ("yyyyMMddhhmmss.env"), the next seconds tried while one exists.
    QString GetEnvironmentFilename(const QString &folder, const QString &fileName) const;
    // Rebuilds the projects from an environment file. Errors: "%s.LoadProjectEnvironment".
    void LoadProjectEnvironment(const QString &path);
    // The last category with that id among Categories; raises "%s.GetProduktKategorie".
    const TPluginProduktKategorie *GetProduktKategorie(const QString &id) const;
    // The name of the first saved project that is not new, without " - <category title>".
    QString GetSavedProjectName() const;
    bool IsModified() const;
    void ClearEnvironment();
    // Keeps the environment file's name and puts it into folder.
    void SetEnvironmentDirectory(const QString &folder);

    const TArtikel *MainArtikel = nullptr; // not owned
    const TArtikel *PageArtikel = nullptr; // not owned; none: no page article
    int Anzahl = 0;
    double Preis = 0;
    QString Bezeichnung;
    std::vector<std::unique_ptr<TPluginKonfigurationWizardProjectData>> Projects;
    QStringList PrintFiles;
    const TPluginProduktKategorie *ChosenKategorie = nullptr; // not owned
    TPluginProduktKategorieList Categories;                    // not owned
    QString EnvironmentFilename;
    QString EnvironmentDescription;

    // How many names from consecutive seconds GetEnvironmentFilename tries.
    static constexpr int kEnvironmentNameTries = 60;
};

class TPluginKonfigurationWizardDefinition
{
public:
    // Takes over the other's lists (by reference), question and frame class.
    void Assign(const TPluginKonfigurationWizardDefinition &other) { *this = other; }

    TPluginProduktList Products;          // not owned
    TPluginProduktKategorieList Categories; // not owned
    QString SaveQuestion;
    TPluginDesignFrameClass DesignFrameClass;
};

// (Re)builds the project list when the customer picks a category.
class TPluginKonfigurationWizardFactory
{
public:
    explicit TPluginKonfigurationWizardFactory(TPluginProduktKategorieList categories)
        : m_categories(std::move(categories))
    {
    }
    QString ClassName() const { return QStringLiteral("TPluginKonfigurationWizardFactory"); }

    // Makes data's projects fit the category: nothing changes when it is chosen
    // already and the product asks no other pages (Changed false); else one project per contained category of a
    // combination (with the product's page count for it), or one for a plain
    // category (with the product's pages when it is page-filling). Errors:
    // "%s.Execute"; projects added before the error stay (Undo removes them).
    void Execute(const TPluginProduktKategorie *category, const TPluginProdukt *product,
                 TPluginKonfigurationWizardData &data);
    TPluginKonfigurationWizardProjectData *GetFirstProject() const;
    // The category is chosen already, but the product asks other pages of its
    // projects than they were made with (a book of 36 pages after one of 24):
    // choosing it makes the projects anew.
    static bool ChangesPages(const TPluginProduktKategorie *category, const TPluginProdukt *product,
                             const TPluginKonfigurationWizardData &data);
    // Forgets data's choice, projects and environment. Errors: "%s.Undo".
    void Undo(TPluginKonfigurationWizardData &data);

    bool Changed = false;

private:
    TPluginProduktKategorieList m_categories;
    TPluginKonfigurationWizardData *m_data = nullptr;
};

} // namespace pelvaro
