#include "ufrmpluginwizardautorecovercontroller.h"

#include "business/workdir/uautosavepictures.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/konfiguration/upluginimagefileimporter.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pelvaro {

namespace wizardrecover {

const QString kAutosave = QStringLiteral("autosave");
// The name an autosave's previous copy has between the two renames of a
// save on a file system that cannot exchange two folders.
const QString kInterruptedAutosave = TPluginProjektSaveController::OldName(kAutosave);

bool IsAutosaveFolder(const QString &name)
{
    return name.compare(kAutosave, Qt::CaseInsensitive) == 0;
}

QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace wizardrecover

bool TFrmPluginWizardAutoRecoverController::HasAutosave()
{
    const QString temp = TPluginApplicationSettings::Instance().GetTempDirectory();
    if (!QFileInfo(temp).isDir())
        return false;
    const QString top = QDir::cleanPath(temp);
    QDirIterator it(temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDir folder = it.fileInfo().dir();
        const QString name = folder.dirName();
        if (wizardrecover::IsAutosaveFolder(name))
            return true;
        // A part's autosave cut off between its two renames: its previous
        // copy is whole under the storage's leftover name.
        if (name == wizardrecover::kInterruptedAutosave) {
            const QString part = QFileInfo(folder.path()).path();
            if (QFileInfo(part).path() == top
                && TPluginProjektSaveController::HasInterruptedOld(part, wizardrecover::kAutosave))
                return true;
        }
    }
    return false;
}

void TFrmPluginWizardAutoRecoverController::RestoreInterruptedAutosaves(const QString &temp)
{
    DIR *dir = ::opendir(QFile::encodeName(temp).constData());
    if (!dir)
        return;
    QStringList parts;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder)
            parts << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    for (const QString &part : parts) {
        const QString folder = wizardrecover::WithSlash(temp) + part;
        if (TPluginProjektSaveController::RestoreInterruptedOld(folder, wizardrecover::kAutosave))
            LogInfo(QStringLiteral("Interrupted autosave of %1 put back").arg(part));
    }
}

TFrmPluginWizardAutoRecoverController::Folders TFrmPluginWizardAutoRecoverController::PluginFolders()
{
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    Folders folders;
    folders.temp = wizardrecover::WithSlash(root.GetTempDirectory());
    folders.save = wizardrecover::WithSlash(root.GetSaveDirectory());
    folders.templates = root.GetTemplateDirectory();
    folders.projectTemplates = root.GetProjectTemplateDirectory();
    folders.workingRoot = QFileInfo(QDir::cleanPath(folders.temp)).path() + u'/';
    return folders;
}

void TFrmPluginWizardAutoRecoverController::Execute(TPluginKonfigurationWizardData &data,
                                                    TPluginKonfigurationWizardProjectData *)
{
    PELVARO_TRY
    {
        LogInfo(QStringLiteral("Running auto recovery"));
        // Asked once for this recovery and forgotten at its end.
        m_folders = PluginFolders();
        m_templates = std::make_shared<TPluginProjektTemplateCache>();
        const auto forget = qScopeGuard([this] {
            m_folders.reset();
            m_templates.reset();
        });
        const Folders &folders = *m_folders;
        InitializeProjectEnvironment(data);
        for (const auto &project : data.Projects) {
            if (!project->Category)
                continue;
            if (!project->SaveDirName.isEmpty()
                && (!TPluginProjektDefinition::IsPlainFolderName(project->SaveDirName)
                    || !QFileInfo(folders.save + project->SaveDirName).isDir()))
                project->SaveDirName.clear();
            // A part that was never autosaved keeps what the environment says;
            // one whose autosave was cut off between its two renames is put
            // back from its whole previous copy first.
            const QString part = folders.temp + project->Category->Id;
            if (QFileInfo(part + u'/' + wizardrecover::kAutosave).isDir()
                || (TPluginProjektSaveController::RestoreInterruptedOld(part, wizardrecover::kAutosave)
                    && QFileInfo(part + u'/' + wizardrecover::kAutosave).isDir()))
                RecoverProject(*project, data);
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

bool TFrmPluginWizardAutoRecoverController::FindEnvironmentFile(const QString &folder, QString &file)
{
    file.clear();
    // One pass over the folder: files (or links to files), hidden ones too,
    // whose last extension is "env" in any case; the last in name order.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    QString last;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || QStringView(name).sliced(dot + 1).compare(QLatin1String("env"), Qt::CaseInsensitive) != 0)
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular && (last.isEmpty() || last < name))
            last = name;
    }
    ::closedir(dir);
    if (!last.isEmpty())
        file = QDir::isAbsolutePath(folder) ? wizardrecover::WithSlash(folder) + last : QDir(folder).absoluteFilePath(last);
    return !file.isEmpty();
}

void TFrmPluginWizardAutoRecoverController::InitializeProjectEnvironment(TPluginKonfigurationWizardData &data)
{
    PELVARO_TRY
    {
        const Folders &folders = m_folders ? *m_folders : PluginFolders();
        QString environment;
        if (FindEnvironmentFile(folders.temp + wizardrecover::kAutosave, environment)) {
            LogInfo(QStringLiteral("Autorecovering using project environment from file ") + environment);
            data.LoadProjectEnvironment(environment);
            if (QFileInfo(environment).fileName().compare(QLatin1String("autosave.env"), Qt::CaseInsensitive) == 0)
                data.ClearEnvironment();
            else
                data.SetEnvironmentDirectory(folders.save);
            return;
        }
        LogInfo(QStringLiteral("Autorecovering creating new project environment"));
        // The categories whose autosave holds a project ("config.zip"), after
        // autosaves cut off between their two renames are put back.
        const QString &temp = folders.temp;
        RestoreInterruptedAutosaves(temp);
        QStringList ids;
        QDirIterator it(temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().compare(QLatin1String("config.zip"), Qt::CaseInsensitive) != 0
                || !wizardrecover::IsAutosaveFolder(it.fileInfo().dir().dirName()))
                continue;
            const QString relative = QDir(temp).relativeFilePath(it.fileInfo().absolutePath());
            const QString id = relative.section(u'/', 0, 0);
            if (!ids.contains(id))
                ids << id;
        }
        if (ids.isEmpty())
            throw Exception(QStringLiteral("No project directory found in temp folder"));
        if (ids.size() > 1)
            throw Exception(Format("Project environment could not be rebuilt for multiple projects (%s). Environment "
                                   "file is missing.",
                                   ids.join(QStringLiteral("\r\n"))));
        TPluginKonfigurationWizardFactory factory(data.Categories);
        factory.Execute(data.GetProduktKategorie(ids.first()), nullptr, data);
        if (!factory.Changed)
            throw Exception(Format("Project environment rebuild for project %s failed", ids.first()));
    }
    PELVARO_RETHROW("%s.InitializeProjectEnvironment", ClassName())
}

void TFrmPluginWizardAutoRecoverController::RecoverProject(TPluginKonfigurationWizardProjectData &project,
                                                           const TPluginKonfigurationWizardData &data)
{
    LogInfo(QStringLiteral("Autorecovering project ") + project.Category->Id);
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    const Folders &folders = m_folders ? *m_folders : PluginFolders();
    const QString folder = folders.temp + project.Category->Id;
    const std::unique_ptr<TPluginProjektDefinition> kind = root.ProjektDefinitionClass();
    TPluginProjektLoadController loader;
    loader.TemplateDir = folders.templates;
    loader.ProjectTemplateDir = folders.projectTemplates;
    loader.SaveDir = folder;
    loader.ImageTargetDir = folder;
    loader.WorkingRootDir = folders.workingRoot;
    loader.DefinitionClass = kind.get();
    loader.UpgradeControllerClass = [] { return TPluginApplicationSettings::Instance().UpgradeControllerClass(); };
    loader.CopyImages = false;
    // The part's temp folder holds its pictures and its autosave alone: only the
    // autosave's own leftovers of an interrupted autosave matter.
    loader.OwnLeftoversOnly = true;
    loader.Templates = m_templates.get();
    // The customer's pictures as the autosave's record has them: where the
    // station found them (another reader than the first, say).
    std::vector<AutosavePictures::TPicture> pictures;
    AutosavePictures::Read(folder + u'/' + wizardrecover::kAutosave, pictures);
    const AutosavePictures::TRecordIndex record = AutosavePictures::IndexRecord(std::move(pictures));
    // A working copy that went after the autosave (its picture replaced or
    // taken out since) is made again from the customer's picture.
    loader.MissingPicture = [&record, &folder](const TPluginProjektPageLayoutImageArea &area) {
        const QString source = AutosavePictures::Follow(area.FileNameOriginal, record);
        if (source.isEmpty())
            return QString();
        TPluginImageFileImporter importer(folder);
        importer.Execute(source);
        return importer.ImportedFileName;
    };
    std::unique_ptr<TPluginProjektDefinition> loaded = kind->Create();
    loader.Execute(wizardrecover::kAutosave, *loaded, data.Categories);
    // Each page names its pictures where they are now, as the record does.
    for (const auto &page : loader.PageLayouts)
        for (const auto &area : page->Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || image->FileNameOriginal.isEmpty())
                continue;
            const QString now = AutosavePictures::Follow(image->FileNameOriginal, record);
            if (!now.isEmpty() && now != QDir::cleanPath(image->FileNameOriginal))
                image->FileNameOriginal = now;
        }
    loaded->Saved.SaveId = project.SaveDirName;
    loaded->Saved.SavedName = loaded->Description;
    project.Definition().Assign(*loaded);
    project.Definition().Saved = loaded->Saved;
    project.Definition().Description = loaded->Saved.SavedName;
    // The loader's pages are whole objects of the template's page class and
    // the loader goes with this call: they are taken over, not copied.
    project.PageLayouts = std::move(loader.PageLayouts);
    const QString preview = folder + QStringLiteral("/preview.jpg");
    if (QFileInfo::exists(preview))
        project.PreviewFilename = preview;
    project.State = TPluginKonfigurationWizardProjectData::psChanged;
}

} // namespace pelvaro
