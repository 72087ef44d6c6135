/*
 * Creates, finds, saves and restores the projects of a wizard run. SaveProjectEnvironment writes
 * each project's category and save folder through a temporary TPluginProjektEnvironment, and
 * LoadProjectEnvironment turns such entries back into projects. EnvironmentFilename ties the calls
 * together: a load or a save without keepName sets it, and a later save without a file name writes
 * to it again. The settings root must exist before a project is added, because each project gets
 * its definition from there.
 */
#include "upluginkonfigurationwizarddata.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QFileInfo>

namespace pelvaro {

namespace {
// An empty folder stays empty, so a name appended to it stays relative instead of moving to the
// root: "save" gives "save/", "" gives "".
QString folderWithSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}
} // namespace

// ---- TPluginKonfigurationWizardProjectData --------------------------------

TPluginKonfigurationWizardProjectData::TPluginKonfigurationWizardProjectData(const TPluginProduktKategorie *category)
    : Category(category), m_definition(TPluginApplicationSettings::Instance().ProjektDefinitionClass())
{
}

// Defined here because the header only forward-declares the definition and page layout classes,
// and unique_ptr needs the complete types to delete them.
TPluginKonfigurationWizardProjectData::~TPluginKonfigurationWizardProjectData() = default;

// The source must not be this object's own PageLayouts, since that list is emptied before the
// copying starts. Its entries must not be null.
void TPluginKonfigurationWizardProjectData::AssignPageLayouts(
    const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts)
{
    PageLayouts.clear();
    for (const auto &layout : layouts) {
        std::unique_ptr<TPluginProjektPageLayout> copy = layout->Create();
        copy->Assign(*layout);
        PageLayouts.push_back(std::move(copy));
    }
}

bool TPluginKonfigurationWizardProjectData::IsInitialized() const
{
    return !m_definition->Id.isEmpty();
}

QString TPluginKonfigurationWizardProjectData::GetTempDir() const
{
    // An empty id would otherwise yield the temp folder shared by all categories. With the id "A4"
    // the result is "<work>/temp/A4", without a trailing separator.
    if (!Category || Category->Id.isEmpty())
        throw Exception(Format("%s.GetTempDir: Produktkategorie not known yet", ClassName()));
    return TPluginApplicationSettings::Instance().GetTempDirectory() + Category->Id;
}

// ---- TPluginKonfigurationWizardData ---------------------------------------

TPluginKonfigurationWizardData::TPluginKonfigurationWizardData() = default;
TPluginKonfigurationWizardData::~TPluginKonfigurationWizardData() = default;

TPluginKonfigurationWizardProjectData *TPluginKonfigurationWizardData::GetFirstProject() const
{
    if (Projects.empty())
        throw Exception(Format("%s.GetFirstProject: List index out of bounds (0)", ClassName()));
    return Projects.front().get();
}

// The returned pointer stays valid while further projects are added, because the vector moves only
// the unique_ptrs. It dangles after ClearProjects, and so after Reset or a load.
TPluginKonfigurationWizardProjectData *TPluginKonfigurationWizardData::AddProject(
    const TPluginProduktKategorie *category)
{
    Projects.push_back(std::make_unique<TPluginKonfigurationWizardProjectData>(category));
    return Projects.back().get();
}

// Categories, the articles, quantity, price, designation and PrintFiles keep their values.
void TPluginKonfigurationWizardData::Reset()
{
    ChosenKategorie = nullptr;
    ClearEnvironment();
    ClearProjects();
}

TPluginKonfigurationWizardProjectData *TPluginKonfigurationWizardData::GetProject(const QString &categoryId,
                                                                                 bool mayBeMissing) const
{
    TPluginKonfigurationWizardProjectData *found = nullptr;
    // The loop runs on after a match, which is what makes the last project win. Projects without a
    // category are passed over.
    for (const auto &project : Projects)
        if (project->Category && project->Category->Id == categoryId)
            found = project.get();
    if (!found && !mayBeMissing)
        throw Exception(Format("%s.GetProject: No project found for ProduktKategorie %s", ClassName(), categoryId));
    return found;
}

void TPluginKonfigurationWizardData::GetProjectSaveDirs(QStringList &list, const QStringList &exclude) const
{
    for (const auto &project : Projects)
        if (!project->SaveDirName.isEmpty())
            list << project->SaveDirName;
    // Each excluded name takes out one entry at most: "A", "a", "B" without "a" leaves "a", "B".
    // Entries the caller had in the list beforehand can be removed too.
    for (const QString &name : exclude) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).compare(name, Qt::CaseInsensitive) == 0) {
                list.removeAt(i);
                break;
            }
        }
    }
}

void TPluginKonfigurationWizardData::SaveProjectEnvironment(const QString &folder, const QString &fileName,
                                                            bool keepName)
{
    // The path is remembered only after Save has returned, so a failed save leaves
    // EnvironmentFilename as it was.
    PELVARO_TRY
    {
        TPluginProjektEnvironment environment(Categories);
        environment.Kategorie = ChosenKategorie;
        environment.Description = EnvironmentDescription;
        for (const auto &project : Projects)
            environment.AddProject(project->Category, project->SaveDirName);
        const QString path = GetEnvironmentFilename(folder, fileName);
        environment.Save(path);
        if (!keepName)
            EnvironmentFilename = path;
    }
    PELVARO_RETHROW("%s.SaveProjectEnvironment", ClassName())
}

QString TPluginKonfigurationWizardData::GetEnvironmentFilename(const QString &folder, const QString &fileName) const
{
    if (!fileName.isEmpty())
        return folderWithSlash(folder) + fileName;
    // The remembered path wins over folder, which is then ignored. SetEnvironmentDirectory is the
    // way to move it.
    if (!EnvironmentFilename.isEmpty())
        return EnvironmentFilename;
    // A name per second: when this second's file exists, the next seconds'.
    const QDateTime now = Services::Now();
    // addSecs carries over into minutes and hours: when the name ending in 105959 is taken, the
    // next one tried ends in 110000.
    for (int i = 0; i < kEnvironmentNameTries; ++i) {
        const QString path =
            folderWithSlash(folder) + now.addSecs(i).toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".env");
        if (!QFileInfo::exists(path))
            return path;
    }
    throw Exception(Format("%s.GetEnvironmentFilename: failed creating unique filename", ClassName()));
}

void TPluginKonfigurationWizardData::LoadProjectEnvironment(const QString &path)
{
    // The file name is cleared first and set last, so after a failed load no old path is left for
    // a save to overwrite. The old projects go only once the file has been read. The new ones
    // carry just category and save folder; their state stays psNotLoaded and their definitions and
    // pages are still to be loaded.
    PELVARO_TRY
    {
        EnvironmentFilename.clear();
        TPluginProjektEnvironment environment(Categories);
        environment.Load(path);
        EnvironmentDescription = environment.Description;
        ChosenKategorie = environment.Kategorie;
        ClearProjects();
        for (const auto &entry : environment.Projects)
            AddProject(entry->Category)->SaveDirName = entry->SaveDirName;
        EnvironmentFilename = path;
    }
    PELVARO_RETHROW("%s.LoadProjectEnvironment", ClassName())
}

const TPluginProduktKategorie *TPluginKonfigurationWizardData::GetProduktKategorie(const QString &id) const
{
    const TPluginProduktKategorie *found = nullptr;
    for (const TPluginProduktKategorie *category : Categories)
        if (category->Id == id)
            found = category;
    if (!found)
        throw Exception(Format("%s.GetProduktKategorie", ClassName()));
    return found;
}

QString TPluginKonfigurationWizardData::GetSavedProjectName() const
{
    for (const auto &project : Projects) {
        if (project->New || !project->Definition().Saved.IsSaved())
            continue;
        QString name = project->Definition().Description;
        // "Sommer - Wandkalender" in the category "Wandkalender" gives "Sommer". Every occurrence
        // of the suffix text is removed, not just one at the end.
        if (project->Category)
            name.remove(QStringLiteral(" - ") + project->Category->Title, Qt::CaseInsensitive);
        return name;
    }
    return QString();
}

// Projects in the state psNotLoaded count as unmodified, like psUnchanged ones.
bool TPluginKonfigurationWizardData::IsModified() const
{
    for (const auto &project : Projects)
        if (project->State == TPluginKonfigurationWizardProjectData::psChanged)
            return true;
    return false;
}

void TPluginKonfigurationWizardData::ClearEnvironment()
{
    EnvironmentDescription.clear();
    EnvironmentFilename.clear();
}

void TPluginKonfigurationWizardData::SetEnvironmentDirectory(const QString &folder)
{
    // Without this return an empty name would become the bare folder, and GetEnvironmentFilename
    // would hand that out as the remembered file.
    if (EnvironmentFilename.isEmpty())
        return;
    const QString name = QFileInfo(EnvironmentFilename).fileName();
    EnvironmentFilename = folderWithSlash(folder) + name;
}

} // namespace pelvaro
