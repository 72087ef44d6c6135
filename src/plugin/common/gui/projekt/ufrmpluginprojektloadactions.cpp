/*
 * Deletes and renames saved projects and combinations on disk. A combination is looked up by its
 * environment file, then its parts are handled, and the environment file itself comes last, so a
 * failure halfway leaves it in place and the action can be repeated. RenameEnvironment passes each
 * part to RenameProject, whereas RemoveEnvironment deletes folders itself because it has to spare
 * those that other environments share. Folder names are tested with IsProjectFolderName before
 * anything below them is changed.
 */
#include "ufrmpluginprojektloadactions.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

namespace {

using PluginProjektPaths::Join;

// The leading dot rules out "." and "..", which would lead to the save folder itself or its
// parent, as well as hidden names. Environment file names go through the same test.
bool IsProjectFolderName(const QString &name)
{
    return TPluginProjektDefinition::IsPlainFolderName(name) && !name.startsWith(u'.');
}

bool OpenIn(const QStringList &openIds, const QStringList &openEnvironments, const QString &id, const QString &env)
{
    // A given environment file decides alone and the id is then ignored; only with an empty one
    // does the id count.
    if (!env.isEmpty())
        return openEnvironments.contains(env);
    return openIds.contains(id);
}

} // namespace

bool TFrmPluginProjektLoadDeleteController::IsOpen(const QString &projektId, const QString &environmentFile) const
{
    return OpenIn(m_openProjectIds, m_openEnvironmentFiles, projektId, environmentFile);
}

// Refuses an open or unknown environment before anything is deleted. The crawler is dropped at the
// very end, because its list no longer matches the disk and environment is used up to then.
void TFrmPluginProjektLoadDeleteController::RemoveEnvironment(const QString &environmentFile)
{
    PELVARO_TRY
    {
        if (IsOpen(QString(), environmentFile))
            throw Exception(Format("Environment %s is open", environmentFile));
        LogInfo(QStringLiteral("Deleting project ") + environmentFile);
        TPluginProjektEnvironmentCrawler &crawler = EnvironmentCrawler();
        TPluginProjektEnvironment *environment = crawler.FindEnvironment(environmentFile);
        if (!environment || !IsProjectFolderName(environmentFile))
            throw Exception(Format("Environment %s not found", environmentFile));
        const QString save = GetSaveDir();
        PELVARO_TRY
        {
            for (const auto &project : environment->Projects) {
                const QString folder = project->SaveDirName;
                if (folder.isEmpty())
                    continue;
                // A bad name skips just this part; the rest of the combination is still deleted.
                if (!IsProjectFolderName(folder)) {
                    LogWarning(Format("Not deleting %s: not a project folder", folder));
                    continue;
                }
                // With environment X listing p1 and p2 and environment Y listing p2, removing X
                // deletes p1 and keeps p2, which Y still needs.
                const TPluginProjektEnvironment *other = nullptr;
                for (const auto &candidate : crawler.Environments)
                    if (candidate.get() != environment && candidate->ContainsSaveDir(folder))
                        other = candidate.get();
                if (other) {
                    LogInfo(Format("Not deleting %s, used also in environment %s", folder, other->FileName));
                    continue;
                }
                const QString path = Join(save, folder);
                // A folder that is already gone is no error, so a deletion that stopped halfway
                // can be run again.
                if (!QFileInfo(path).isDir())
                    continue;
                LogInfo(QStringLiteral("Deleting project ") + folder);
                // Throwing here keeps the environment file, which still lists the folders that are
                // left.
                if (!TFileTools::DeleteDirectory(path))
                    throw Exception(Format("Could not delete %s", path));
            }
        }
        PELVARO_RETHROW("%s.RemoveEnvironmentProjects", ClassName())
        const QString path = Join(save, environmentFile);
        if (!TFileTools::DeleteFile(path))
            throw Exception(Format("Could not delete %s", path));
        m_crawler.reset();
    }
    PELVARO_RETHROW("%s.RemoveEnvironment", ClassName())
}

// An invalid name or an open project raises an error, but a folder that does not exist returns
// quietly, as there is nothing left to delete.
void TFrmPluginProjektLoadDeleteController::RemoveProject(const QString &projektId)
{
    PELVARO_TRY
    {
        if (!IsProjectFolderName(projektId))
            throw Exception(Format("Invalid project %s", projektId));
        if (IsOpen(projektId, QString()))
            throw Exception(Format("Project %s is open", projektId));
        const QString path = Join(GetSaveDir(), projektId);
        if (!QFileInfo(path).isDir())
            return;
        LogInfo(QStringLiteral("Deleting project ") + projektId);
        if (!TFileTools::DeleteDirectory(path))
            throw Exception(Format("Could not delete %s", path));
    }
    PELVARO_RETHROW("%s.RemoveProject", ClassName())
}

bool TFrmPluginProjektLoadRenameController::IsOpen(const QString &projektId, const QString &environmentFile) const
{
    return OpenIn(m_openProjectIds, m_openEnvironmentFiles, projektId, environmentFile);
}

// Loads the definition, changes its description and saves it back into the same folder. Unlike
// RemoveProject, it raises an error when the folder is missing. The default-constructed base
// serves only to create the definition when DefinitionClass is null.
void TFrmPluginProjektLoadRenameController::RenameProject(const QString &projektId, const QString &name)
{
    PELVARO_TRY
    {
        const QString folder = Join(GetSaveDir(), projektId);
        if (!IsProjectFolderName(projektId) || !QFileInfo(folder).isDir())
            throw Exception(Format("Directory %s does not exist", folder));
        const TPluginProjektDefinition base;
        std::unique_ptr<TPluginProjektDefinition> definition = (DefinitionClass ? *DefinitionClass : base).Create();
        definition->Load(folder, false);
        const TPluginProduktKategorie *category = nullptr;
        for (const TPluginProduktKategorie *candidate : m_categories) {
            // A definition that names no category is matched by the category's Template against
            // its own Id, otherwise the category's Id decides. The first match wins; without one
            // the name is stored without a suffix.
            if (candidate && (definition->ProduktKategorie.isEmpty() ? candidate->Template == definition->Id
                                                                       : candidate->Id == definition->ProduktKategorie)) {
                category = candidate;
                break;
            }
        }
        TPluginProjektSaveNameExtender names(m_categories);
        definition->Description = category ? names.ExtendName(name, *category) : name;
        // Only config.zip changes, replaced in one rename; what a rename cut
        // short left behind of its new file goes first.
        for (const QString &left : QDir(folder).entryList({QStringLiteral(".config.zip.*.tmp"), QStringLiteral(".config.zip.*.tmp.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(Join(folder, left));
        definition->SaveToDirectory(folder, false);
    }
    PELVARO_RETHROW("%s.RenameProject", ClassName())
}

void TFrmPluginProjektLoadRenameController::RenameEnvironment(const QString &environmentFile, const QString &name)
{
    // Parts with a bad name or a missing folder are passed over, since RenameProject would raise
    // an error for them and stop the loop. If a part does fail, those before it keep the new name
    // and the environment file its old description. The description gets the name as given,
    // without the suffix the parts receive.
    PELVARO_TRY
    {
        TPluginProjektEnvironment *environment = EnvironmentCrawler().FindEnvironment(environmentFile);
        if (!environment || !IsProjectFolderName(environmentFile))
            throw Exception(Format("Environment %s not found", environmentFile));
        const QString save = GetSaveDir();
        PELVARO_TRY
        {
            for (const auto &project : environment->Projects)
                if (IsProjectFolderName(project->SaveDirName) && QFileInfo(Join(save, project->SaveDirName)).isDir())
                    RenameProject(project->SaveDirName, name);
        }
        PELVARO_RETHROW("%s.RenameEnvironmentProjects", ClassName())
        environment->Description = name;
        environment->Save(Join(save, environmentFile));
    }
    PELVARO_RETHROW("%s.RenameEnvironment", ClassName())
}

} // namespace pelvaro
