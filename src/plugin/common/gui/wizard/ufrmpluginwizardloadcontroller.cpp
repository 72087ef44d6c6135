/*
 * Takes a saved project, an environment file or a template from the customer's choice to pages on
 * the design step. Execute drives the run: the choice, the save question and the checks come
 * first, while the open design still stands; then the design step is reset, the wizard data is
 * told what to load, and Load reads the parts from disk. LoadMode, settled once, decides what is
 * cleared and which parts are touched. A template is unpacked and then treated like a saved
 * project, with m_projectsDir pointing at the unpacked copy until RemoveTemplateSaveDirs clears
 * it.
 */
#include "ufrmpluginwizardloadcontroller.h"

#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/engine/uressourcelimitwarner.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloaddlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektloadmessage.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "business/settings/usystemsettings.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>
#include <pugixml.hpp>

namespace pelvaro {

namespace wizardload {

// Names are appended to folders by plain concatenation, so "/work/save" has to become
// "/work/save/" first; a path that already ends in a slash comes back unchanged.
QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Input that arrived while a project loaded is swallowed by the input block and
// dropped before the block lifts.
class InputBlock
{
public:
    InputBlock() { TPluginApplicationSettings::Instance().BlockUserInput(); }
    ~InputBlock()
    {
        QCoreApplication::processEvents();
        TPluginApplicationSettings::Instance().UnblockUserInput();
    }
    // Each destructor lifts the block, so a copy would lift it without having set it; copying is
    // ruled out.
    InputBlock(const InputBlock &) = delete;
    InputBlock &operator=(const InputBlock &) = delete;
};

// Empties a folder as the settings root's ClearTempDirectory does, keeping the one entry named keep.
void ClearFolderBut(const QString &folder, const QString &keep)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Hidden adds names that start with a dot and System adds broken links, which a plain listing
    // would leave in the folder.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The name is compared bare and case-sensitively, so keep must be the entry's name and not a
    // path. An entry that cannot be deleted is logged and the loop goes on with the rest.
    for (const QFileInfo &entry : entries)
        if (entry.fileName() != keep && !TFileTools::DeleteDirectory(entry.absoluteFilePath()))
            LogWarning(Format("Could not delete %s", entry.absoluteFilePath()));
}

// The note reaches the log in every case. The window is skipped without a QApplication, where no
// widget may be created, and when PELVARO_UNATTENDED is set, even to an empty value, because exec
// would wait for somebody to answer.
void ShowNoteWindow(const QString &caption, const QString &text)
{
    LogWarning(caption + QStringLiteral(": ") + text);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || qEnvironmentVariableIsSet("PELVARO_UNATTENDED"))
        return;
    TKioskMessageDlg window(QApplication::activeWindow(), text, TMsgDlgType::Warning, mbOK);
    window.SetTitle(caption);
    window.exec();
}

} // namespace wizardload

TFrmPluginWizardLoadController::TFrmPluginWizardLoadController(const TPluginKonfigurationWizardDefinition &definition)
    : SaveDir(wizardload::WithSlash(TPluginApplicationSettings::Instance().GetSaveDirectory())), m_definition(definition)
{
}

TFrmPluginWizardLoadController::~TFrmPluginWizardLoadController() = default;

// Returns true only when Load has finished. A cancelled choice, a stop, a refused project and an
// abort return false; other errors are raised with the debug level, which tells how far the run
// got: 0 up to the template's unpacking and the choice of mode, 1 during the disk space and file
// checks, 2 once the open design is being given up.
bool TFrmPluginWizardLoadController::Execute(TFraPluginKonfiguration &design, TPluginKonfigurationWizardData &data)
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    m_debugLevel = 0;
    DesignStepKept = true;
    TDialogChoice choice;
    QString projectName;
    std::unique_ptr<TFrmPluginStatus> status;
    // Called on each way out. It tests the choice and not FromTemplate, because an unpacking that
    // fails halfway leaves files behind before FromTemplate is set. RemoveTemplateSaveDirs logs
    // its own errors, so the error being handled is not replaced by one from the clean-up.
    const auto cleanUp = [&] {
        if (!choice.TemplateId.isEmpty())
            RemoveTemplateSaveDirs(projectName);
        status.reset();
    };
    // A stop taken meanwhile (in the dialog, the save question, the
    // template's unpacking) kept the open project: it stays as it is, and
    // nobody is asked anything more.
    const auto stopping = [this] {
        // Stopped is optional: without the callback no stop is ever noticed and the load runs
        // through.
        if (!Stopped || !Stopped())
            return false;
        LogInfo(QStringLiteral("The station is stopping; the project is not opened and the design in progress "
                               "stays"));
        return true;
    };
    try {
        // The stop is asked about after the dialog has returned, since it may have come while the
        // dialog was open, and before ConfirmSave, so that no save question follows it.
        if (!ShowLoadDialog(design, data, choice) || stopping()) {
            cleanUp();
            return false;
        }
        // An insert replaces one part of the open combination and goes on without this question.
        // If the question ends in an abort, the handler below returns false with DesignStepKept
        // still true.
        if (!Insert)
            design.ConfirmSave(QStringLiteral("Wollen Sie die Änderungen im bisherigen Projekt speichern?"));
        projectName = choice.ProjectName;
        // From here on projectName is the generated project's id or its environment file, so the
        // steps below need no template case of their own to find it.
        if (!choice.TemplateId.isEmpty())
            projectName = ImportProjektFromTemplate(choice.TemplateId);
        design.repaint();
        // Must be settled before InitializeProjectEnvironment runs, because that replaces the
        // chosen category and the projects this decision looks at.
        LoadMode = DetermineLoadMode(projectName, design.isVisible(), data);
        if (LoadMode == lmSingle && !CanOpenProject(projectName, data)) {
            cleanUp();
            return false;
        }
        m_debugLevel = 1;
        CheckDiskSpace(projectName);
        // A project whose files cannot be read is refused while the open one is still there.
        CheckProjectFiles(projectName, data);
        // The last place where a stop leaves the open project as it is; the lines below begin to
        // take it down.
        if (stopping()) {
            cleanUp();
            return false;
        }
        m_debugLevel = 2;
        // Both flags change before the first destructive call, so an error out of Reset already
        // finds the design marked as gone. Only RestartPart sets DesignStepKept back to true,
        // after a failed insert has been replaced by an empty part.
        DesignStepKept = false;
        Committed = true;
        if (LoadMode == lmInsert) {
            // Only the part being replaced loses its folder; the part on screen
            // may be another one, whose pictures stay.
            const TPluginProduktKategorie *category = GetProjectCategory(projectName);
            design.Reset(0);
            TPluginApplicationSettings::Instance().ClearTempDirectory(category->Id);
        } else if (FromTemplate) {
            // The whole temp folder but the unpacked template, which is read next.
            design.Reset(0);
            // ClearFolderBut compares bare names, hence only the last component of the work
            // folder's path. Clearing the temp folder completely would delete the projects that
            // Load is about to read.
            wizardload::ClearFolderBut(TPluginApplicationSettings::Instance().GetTempDirectory(),
                                       QFileInfo(TemplateWorkDir()).fileName());
        } else {
            design.Reset(1);
        }
        // Runs between the reset and InitializeProjectEnvironment, so the callback comes before
        // the data is switched to the new project.
        if (AfterClose)
            AfterClose();
        InitializeProjectEnvironment(projectName, data);
        // Without a QApplication status stays null, and Load and LoadProject test it before each
        // use.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            status = std::make_unique<TFrmPluginStatus>();
            status->ShowStatus(QStringLiteral("Projekt öffnen"), QString());
        }
        bool result = false;
        {
            // The inner scope ends the block as soon as Load returns or throws, so input is
            // possible again before cleanUp closes the status window or an error travels on.
            const wizardload::InputBlock block;
            result = Load(projectName, data, status.get(), design, choice.VerifyImages);
        }
        cleanUp();
        return result;
    } catch (const EAbort &) {
        // An abort is a quiet end, not an error. False alone does not say that the open design
        // survived; DesignStepKept does.
        cleanUp();
        return false;
    } catch (const std::exception &e) {
        cleanUp();
        throw CreateFmt("%s.Execute: error at debuglevel %d", e, ClassName(), m_debugLevel);
    }
}

// Describes the open project in a setup and hands it to the ShowDialog callback if there is one,
// otherwise to the real dialog. Both ways fill the same choice, so Execute does not see which one
// answered.
bool TFrmPluginWizardLoadController::ShowLoadDialog(TFraPluginKonfiguration &design, TPluginKonfigurationWizardData &data,
                                                    TDialogChoice &choice)
{
    TDialogSetup setup;
    setup.ImportExport = ImportExport;
    data.GetProjectSaveDirs(setup.OpenProjectIds, QStringList());
    setup.OpenEnvironmentFile = QFileInfo(data.EnvironmentFilename).fileName();
    setup.TemplateCategory = TemplateCategory;
    setup.Categories = data.Categories.empty() ? m_definition.Categories : data.Categories;
    // Narrows the list to what fits the design on screen. With combination K open at its part P, a
    // plain open filters on K and P, while an insert filters on P alone, starts with single
    // projects and may show all categories. A product that is no combination filters on its
    // current part's category. Import and export, or a hidden design step, set no filter.
    if (design.isVisible() && !ImportExport && data.ChosenKategorie) {
        if (!data.ChosenKategorie->IsCombination()) {
            setup.SingleProjectsAtStart = true;
        } else if (Insert) {
            setup.SingleProjectsAtStart = true;
            setup.InsertMode = true;
            setup.ShowAllCategories = true;
        } else {
            setup.KategorieFilter << data.ChosenKategorie->Id;
        }
        if (design.CurrentProject() && design.CurrentProject()->Category)
            setup.KategorieFilter << design.CurrentProject()->Category->Id;
    }
    if (ShowDialog) {
        const bool ok = ShowDialog(setup, choice);
        if (choice.TemplatesChanged)
            DecorateThemeBorders();
        return ok;
    }

    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    std::unique_ptr<TFrmPluginProjektLoadDlg> dialog =
        setup.ImportExport ? std::make_unique<TFrmPluginProjektImportExportDlg>()
                           : std::make_unique<TFrmPluginProjektLoadDlg>();
    dialog->SaveDir = SaveDir;
    dialog->SkinDir = root.GetSkinDirectory();
    dialog->OpenProjectIds = setup.OpenProjectIds;
    dialog->OpenEnvironmentFile = setup.OpenEnvironmentFile;
    dialog->Categories = setup.Categories;
    dialog->SingleProjectsAtStart = setup.SingleProjectsAtStart;
    dialog->ShowAllCategories = setup.ShowAllCategories;
    try {
        dialog->ImportPrefix = root.GetPluginImportPrefix();
    } catch (const std::exception &) {
        // a plug-in without its own prefix exports under the default one
    }
    dialog->InsertMode = setup.InsertMode;
    dialog->FixedKategorien = setup.KategorieFilter;
    // Templates are offered for a plain open only, and only when the system settings name an
    // address for them.
    dialog->ShowTemplates = !setup.ImportExport && !setup.InsertMode
        && !root.GetSystemSettings().Urls().PluginProjectTemplate.isEmpty();
    dialog->Initialize();
    const bool ok = dialog->Execute();
    // Looked at before the answer: templates may have changed in the dialog although the customer
    // then cancelled it, and their borders need decorating all the same.
    if (dialog->TemplatesChanged())
        DecorateThemeBorders();
    if (!ok)
        return false;
    choice.TemplateId = dialog->GetSelectedTemplateId();
    choice.VerifyImages = dialog->GetVerifyImages();
    const QString environment = dialog->GetSelectedEnvironmentFile();
    // A selected environment file wins over a selected project id. With a template both may be
    // empty, and Execute fills the name in after unpacking; when there is no template either, the
    // dialog counts as cancelled.
    choice.ProjectName = environment.isEmpty() ? dialog->GetSelectedProjektId() : environment;
    return !choice.ProjectName.isEmpty() || !choice.TemplateId.isEmpty();
}

void TFrmPluginWizardLoadController::DecorateThemeBorders()
{
    try {
        TPluginImageBorderThemeLayoutDecorator().Execute();
    } catch (const std::exception &e) {
        throw CreateFmt("%s.DecorateThemeBorders", e, ClassName());
    }
}

// Decides by the name alone, without looking at the disk: "trip.env" and "trip.ENV" are
// environment files, a folder id without an extension is a single project. The whole load branches
// on this, so a project folder must not end in ".env".
bool TFrmPluginWizardLoadController::IsEnvironmentFile(const QString &projectName)
{
    return QFileInfo(projectName).suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) == 0;
}

// Reads the project's settings on the first request and answers later ones from m_cache, so a
// change on disk in between is not noticed. Never returns null: a project that fits no category
// raises an error, which is why callers use the result untested.
const TPluginProduktKategorie *TFrmPluginWizardLoadController::GetProjectCategory(const QString &projectName,
                                                                                 QString *savedName)
{
    for (const TCacheEntry &entry : m_cache)
        if (entry.SaveDirName == projectName) {
            if (savedName)
                *savedName = entry.Name;
            return entry.Category;
        }
    // The name is about to be joined to a path, so anything but a plain folder name is refused. A
    // leading dot is refused as well; the storage gives such names to its leftovers, as in
    // ".autosave.old".
    if (!TPluginProjektDefinition::IsPlainFolderName(projectName) || projectName.startsWith(u'.'))
        throw Exception(Format("Invalid project id %s", projectName));
    std::unique_ptr<TPluginProjektDefinition> definition =
        TPluginApplicationSettings::Instance().ProjektDefinitionClass();
    TPluginProjektLoadController::ReadProjectConfig(ProjectsDir() + projectName, *definition);
    const TPluginProduktKategorie *found = nullptr;
    for (const TPluginProduktKategorie *category : m_definition.Categories) {
        // Settings that name a category are matched by its id, settings without one by their
        // template. The first match in the definition's order wins, so of two categories sharing a
        // template the earlier one is taken.
        if (category && (definition->ProduktKategorie.isEmpty() ? category->Template == definition->Id
                                                                : category->Id == definition->ProduktKategorie)) {
            found = category;
            break;
        }
    }
    if (!found)
        throw Exception(Format("Project %s belongs to no ProduktKategorie of this plugin", projectName));
    m_cache.push_back({projectName, definition->Description, found});
    if (savedName)
        *savedName = definition->Description;
    return found;
}

// An insert needs all of it: Insert asked for, a visible design step, an open combination, and a
// part of the project's category in it. If one is missing the project counts as single, even with
// Insert set, and CanOpenProject then judges whether it may be opened.
TFrmPluginWizardLoadController::TLoadMode
TFrmPluginWizardLoadController::DetermineLoadMode(const QString &projectName, bool designVisible,
                                                  const TPluginKonfigurationWizardData &data)
{
    if (IsEnvironmentFile(projectName))
        return lmEnvironment;
    const TPluginProduktKategorie *category = GetProjectCategory(projectName);
    // GetProject is called with true where its answer is tested for null, as here, and with false
    // where the result is used without a test.
    if (designVisible && data.ChosenKategorie && data.ChosenKategorie->IsCombination() && Insert
        && data.GetProject(category->Id, true))
        return lmInsert;
    return lmSingle;
}

// A standalone category opens by itself; any other needs an open combination that has a part of
// that category. On false the customer has already been told why, so Execute just returns.
bool TFrmPluginWizardLoadController::CanOpenProject(const QString &projectName, const TPluginKonfigurationWizardData &data)
{
    const TPluginProduktKategorie *category = GetProjectCategory(projectName);
    if (category->Standalone)
        return true;
    if (data.ChosenKategorie && data.ChosenKategorie->IsCombination() && data.GetProject(category->Id, true))
        return true;
    MessageDlg(QStringLiteral("Das Projekt kann nicht ausserhalb einer Produktkombination geöffnet werden.\r\n"
                              "Bitte legen Sie zuerst ein neues Projekt an."),
               TMsgDlgType::Information, mbOK);
    return false;
}

qint64 TFrmPluginWizardLoadController::ProjectSizeMB(const QString &projectName)
{
    qint64 bytes = 0;
    // Adds up the parts under the same conditions Load applies, so a part whose folder is missing
    // adds nothing.
    if (IsEnvironmentFile(projectName)) {
        TPluginProjektEnvironment environment(m_definition.Categories);
        environment.Load(ProjectsDir() + projectName);
        for (const auto &entry : environment.Projects)
            if (!entry->SaveDirName.isEmpty() && TPluginProjektDefinition::IsPlainFolderName(entry->SaveDirName)
                && QFileInfo(ProjectsDir() + entry->SaveDirName).isDir())
                bytes += TFileTools::GetDirectorySize(ProjectsDir() + entry->SaveDirName);
    } else {
        bytes = TFileTools::GetDirectorySize(ProjectsDir() + projectName);
    }
    // Rounds once, after summing: three parts of 0.4 MB make 1.2 MB and give 1, whereas rounding
    // each part would give 0. A single project of 0.4 MB is reported as 0.
    return static_cast<qint64>(std::llround(static_cast<double>(bytes) / 1024.0 / 1024.0));
}

void TFrmPluginWizardLoadController::CheckDiskSpace(const QString &projectName)
{
    plugin::TRessourceLimitWarner warner;
    warner.Execute(plugin::TRessourceWarningType::wtLoadProject, {QVariant(ProjectSizeMB(projectName))});
}

void TFrmPluginWizardLoadController::CheckProjectFiles(const QString &projectName,
                                                       const TPluginKonfigurationWizardData &data) const
{
    // GetProjectCategory writes to m_cache, which is all this check changes; hence the cast in a
    // const method.
    auto *self = const_cast<TFrmPluginWizardLoadController *>(this);
    QStringList folders;
    if (IsEnvironmentFile(projectName)) {
        TPluginProjektEnvironment environment(data.Categories.empty() ? m_definition.Categories : data.Categories);
        environment.Load(ProjectsDir() + projectName);
        // The same conditions as in Load: a part that Load would pass over must not make the whole
        // project be refused here.
        for (const auto &entry : environment.Projects)
            if (!entry->SaveDirName.isEmpty() && TPluginProjektDefinition::IsPlainFolderName(entry->SaveDirName)
                && QFileInfo(ProjectsDir() + entry->SaveDirName).isDir())
                folders << entry->SaveDirName;
    } else {
        folders << projectName;
    }
    // Its settings and every page file parse: the pages are only parsed here,
    // the load builds them.
    for (const QString &folder : std::as_const(folders)) {
        self->GetProjectCategory(folder);
        const QDir dir(ProjectsDir() + folder);
        // The filter ignores case, as QDir does by default, so "PAGE.XML" is found too. The
        // settings file is passed over because GetProjectCategory has already dealt with the
        // settings.
        for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name)) {
            if (name.compare(QLatin1String("config.xml"), Qt::CaseInsensitive) == 0)
                continue;
            pugi::xml_document page;
            const pugi::xml_parse_result parsed = page.load_file(QFile::encodeName(dir.filePath(name)).constData());
            if (!parsed)
                throw Exception(Format("Page file %s is damaged: %s", dir.filePath(name),
                                       QString::fromUtf8(parsed.description())));
        }
    }
}

void TFrmPluginWizardLoadController::InitializeProjectEnvironment(const QString &projectName,
                                                                  TPluginKonfigurationWizardData &data)
{
    PELVARO_TRY
    {
        switch (LoadMode) {
        // Touches only the one part's entry; the chosen combination and its other parts stay. Load
        // later recognises the part by the SaveDirName set here.
        case lmInsert: {
            TPluginKonfigurationWizardProjectData *project = data.GetProject(GetProjectCategory(projectName)->Id, false);
            project->SaveDirName = projectName;
            project->New = true;
            break;
        }
        // The category is fetched first, so an error from it leaves the data unchanged. Afterwards
        // the data holds exactly one project, whatever was open before.
        case lmSingle: {
            const TPluginProduktKategorie *category = GetProjectCategory(projectName);
            data.ChosenKategorie = category;
            data.ClearProjects();
            data.ClearEnvironment();
            data.AddProject(category)->SaveDirName = projectName;
            break;
        }
        case lmEnvironment: {
            const QString path = ProjectsDir() + projectName;
            if (!QFileInfo::exists(path))
                throw Exception(Format("ProjektEnvironmentFile %s does not exist", path));
            data.LoadProjectEnvironment(path);
            break;
        }
        }
    }
    PELVARO_RETHROW("%s.InitializeProjectEnvironment", ClassName())
}

// Reads one part into objects of its own and hands them to the project only when the loader has
// succeeded. The pictures are copied into the category's temp folder, so the design does not work
// on the saved files.
void TFrmPluginWizardLoadController::LoadProject(const TPluginKonfigurationWizardData &data,
                                                 TPluginKonfigurationWizardProjectData &project, TFrmPluginStatus *status,
                                                 bool verifyImages)
{
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    const TPluginProduktKategorie &category = *project.Category;
    if (status)
        status->SetStatus(Format("Bilddateien laden %s", category.Title));
    LogInfo(Format("Loading subproject %s (ProduktKategorie %s)", project.SaveDirName, category.Id));
    const QString temp = root.GetTempSubDirectory(category.Id);
    TFileTools::ForceDirectories(temp);

    const std::unique_ptr<TPluginProjektDefinition> kind = root.ProjektDefinitionClass();
    TPluginProjektLoadController loader;
    loader.TemplateDir = root.GetTemplateDirectory();
    loader.SaveDir = ProjectsDir();
    loader.ImageTargetDir = temp;
    // The parent of the projects folder: "/work/save/" becomes "/work/save" and then "/work/".
    // Without cleanPath the trailing slash would make path() return "/work/save", and stored
    // picture paths such as save/<id>/<name> would resolve one level too deep.
    loader.WorkingRootDir = QFileInfo(QDir::cleanPath(ProjectsDir())).path() + u'/';
    loader.DefinitionClass = kind.get();
    loader.UpgradeControllerClass = [] { return TPluginApplicationSettings::Instance().UpgradeControllerClass(); };
    loader.CopyImages = true;
    loader.VerifyImages = verifyImages;
    loader.OnProgress = [status](int percent) {
        if (status) {
            status->SetProgress(percent);
            // Repaints at once, because an ordinary update would wait for the event loop while the
            // files are being read.
            status->repaint();
        }
    };
    std::unique_ptr<TPluginProjektDefinition> loaded = kind->Create();
    loader.Execute(project.SaveDirName, *loaded, m_definition.Categories);
    project.Definition().Assign(*loaded);
    project.AssignPageLayouts(loader.PageLayouts);

    // PreviewFilename is pointed at the project's temp folder: for a template, the folder the
    // preview comes from is deleted at the end of Execute.
    const QString preview = ProjectsDir() + project.SaveDirName + QStringLiteral("/preview.jpg");
    if (QFileInfo::exists(preview)) {
        const QString target = project.GetTempDir() + QStringLiteral("/preview.jpg");
        TFrmPluginWizardSaveController::ReplaceFile(preview, target);
        project.PreviewFilename = target;
    }
    // A design made from a template must not refer to the unpacked copy, so it loses its save data
    // and counts as new. A project opened from the save folder keeps its SaveDirName and starts as
    // unchanged.
    if (FromTemplate) {
        project.Definition().Saved.Clear();
        project.New = true;
        project.SaveDirName.clear();
    } else {
        project.State = TPluginKonfigurationWizardProjectData::psUnchanged;
    }
    // The page count in the log follows from the layouts: 13 layouts at 2 sides give (13 - 2 + 1)
    // * 2 = 24 pages. With no layouts the formula turns negative, so it is held at 0.
    const int layouts = static_cast<int>(loader.PageLayouts.size());
    const int sides = loaded->GetSidesPerPage();
    LogInfo(Format("Loaded project containing %d layouts, %d pages, %d images", layouts,
                   std::max(0, (layouts - sides + 1) * sides), TFrmPluginWizardSaveController::CountImages(loader.PageLayouts)));
    if (loaded->UpgradedOnLoad)
        MessageDlg(QStringLiteral("Das ") + category.Title
                       + QStringLiteral(" im Projekt wurde beim Laden an die aktualisierten Vorlagen angepasst.\r\n\r\n"
                                        "Dadurch kann sich das Design geringfügig ändern.\r\n"
                                        "Bitte kontrollieren Sie das Layout bevor Sie die Bestellung durchführen."),
                   TMsgDlgType::Information, mbOK);
    CheckSeitenanzahl(data, *loaded, category, layouts);
    if (!loader.Messages.empty())
        HandleLoadMessages(category.Title, loader.Messages);
}

// Reads the parts that belong to projectName, then opens one of them in the design step. On an
// error it brings data and design step back to a usable state before raising, so the caller never
// has to undo a half-loaded project.
bool TFrmPluginWizardLoadController::Load(const QString &projectName, TPluginKonfigurationWizardData &data,
                                          TFrmPluginStatus *status, TFraPluginKonfiguration &design, bool verifyImages)
{
    TPluginKonfigurationWizardProjectData *inserted = nullptr;
    try {
        LogInfo(Format("Loading project %s (ProduktKategorie %s)", projectName,
                       data.ChosenKategorie ? data.ChosenKategorie->Id : QString()));
        if (LoadMode == lmInsert)
            inserted = data.GetProject(GetProjectCategory(projectName)->Id, false);
        std::vector<TPluginKonfigurationWizardProjectData *> loaded;
        for (const auto &project : data.Projects) {
            // An environment file loads each part that has a save folder; a single project or an
            // insert loads only the entry carrying its name, so the other parts of a combination
            // are not read again.
            if (project->SaveDirName.isEmpty()
                || (!IsEnvironmentFile(projectName) && project->SaveDirName != projectName))
                continue;
            if (!TPluginProjektDefinition::IsPlainFolderName(project->SaveDirName)
                || !QFileInfo(ProjectsDir() + project->SaveDirName).isDir()) {
                // A part whose folder is gone is no error: it stays in the data without a save
                // folder, and if it is the one to be shown it is started as a new project below.
                project->SaveDirName.clear();
                continue;
            }
            LoadProject(data, *project, status, verifyImages);
            loaded.push_back(project.get());
        }
        if (FromTemplate)
            data.ClearEnvironment();
        const TPluginProduktKategorie *category = GetProduktKategorieOfInterest(projectName, data);
        if (status)
            status->ClearStatus();
        // Painting is held back until the new pages are in place. Both the normal end and the
        // error path have to switch it on again, or the design step would stay frozen.
        design.setUpdatesEnabled(false);
        TPluginKonfigurationWizardProjectData *project = data.GetProject(category->Id, false);
        // A project generated from a template has no save folder but its pages.
        if (std::find(loaded.begin(), loaded.end(), project) != loaded.end()) {
            design.StatusWindow = status;
            // The status window dies in Execute's clean-up, so the design step must let go of the
            // pointer even when InitializeProjekt throws.
            const auto detach = qScopeGuard([&design] { design.StatusWindow = nullptr; });
            design.InitializeProjekt(*project);
        } else {
            LogWarning(Format("Initializing new project %s", category->Id));
            TFileTools::ForceDirectories(project->GetTempDir());
            design.InitializeNewProjekt(*project);
        }
        design.setUpdatesEnabled(true);
        return true;
    } catch (const std::exception &e) {
        design.setUpdatesEnabled(true);
        // The clean-up has its own handler: if it fails too, that is only logged, and the error
        // raised below is still the one that stopped the load.
        try {
            // After a failed insert only that part starts anew and the rest of the combination
            // lives on; in the other modes the old project is already gone, so everything is
            // undone.
            if (inserted) {
                RestartPart(*inserted, design);
            } else {
                design.Reset(1);
                TPluginKonfigurationWizardFactory(m_definition.Categories).Undo(data);
            }
        } catch (const std::exception &cleanUp) {
            LogException(QStringLiteral("Cleaning after a failed load"), cleanUp);
        }
        throw CreateFmt("%s.Load", e, ClassName());
    }
}

// Turns a part whose insert failed into an empty one. The design step is reset before the temp
// files go, the folder is made again before the new project needs it, and the save folder name is
// dropped so the part no longer points at the failed project. DesignStepKept comes last: if
// building the empty part throws, it stays false.
void TFrmPluginWizardLoadController::RestartPart(TPluginKonfigurationWizardProjectData &project,
                                                 TFraPluginKonfiguration &design)
{
    LogWarning(Format("Starting part %s anew after a failed insert", project.Category->Id));
    design.Reset(0);
    TPluginApplicationSettings::Instance().ClearTempDirectory(project.Category->Id);
    project.PageLayouts.clear();
    project.Definition().Saved.Clear();
    project.SaveDirName.clear();
    project.New = false;
    project.State = TPluginKonfigurationWizardProjectData::psNotLoaded;
    TFileTools::ForceDirectories(project.GetTempDir());
    design.InitializeNewProjekt(project);
    DesignStepKept = true;
}

// Returns the note for a page count the product does not offer, or an empty text when it fits. The
// limits are compared in layouts, the gaps between them in pages: if a product offers 24, 28 and
// 32 pages, 26 passes both limits and is caught by the last test.
QString TFrmPluginWizardLoadController::SeitenanzahlText(const TPluginKonfigurationWizardData &data,
                                                        const TPluginProjektDefinition &definition,
                                                        const TPluginProduktKategorie &category, int layouts) const
{
    // For a part of a combination the combination is the product being ordered, so its title
    // appears in the note and it goes to the provider together with the part's category.
    const TPluginProduktKategorie &chosen = data.ChosenKategorie ? *data.ChosenKategorie : category;
    TPluginKonfigurationWizardSeitenProvider provider;
    provider.Build(chosen, category, m_definition.Products, definition.GetSidesPerPage(), definition.SheetUnit);
    // A product without page counts asks for none.
    if (provider.Counts().empty())
        return QString();
    const int pages = provider.LayoutsToPages(layouts);
    if (layouts < provider.GetLayoutsMin())
        return Format("Das eingefügte Projekt hat nur %d Seiten.\r\nFür das Produkt \"%s\" sind aber mind. %d Seiten "
                      "erforderlich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an.",
                      pages, chosen.Title, provider.GetPagesMin());
    if (layouts > provider.GetLayoutsMax())
        return Format("Das eingefügte Projekt hat %d Seiten.\r\nFür das Produkt \"%s\" sind aber max. %d Seiten "
                      "möglich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an.",
                      pages, chosen.Title, provider.GetPagesMax());
    if (!provider.ContainsPageCount(pages))
        return Format("Das eingefügte Projekt hat %d Seiten.\r\nFür das Produkt \"%s\" sind nur die Seiten %s "
                      "möglich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an.",
                      pages, chosen.Title, provider.GetPagesText());
    return QString();
}

// An unsuitable page count never fails the load; the customer is only asked to adjust it. During a
// stop the note goes to the log instead, since a window would wait for an answer.
void TFrmPluginWizardLoadController::CheckSeitenanzahl(const TPluginKonfigurationWizardData &data,
                                                       const TPluginProjektDefinition &definition,
                                                       const TPluginProduktKategorie &category, int layouts)
{
    PELVARO_TRY
    {
        const QString text = SeitenanzahlText(data, definition, category, layouts);
        if (text.isEmpty())
            return;
        if (Stopped && Stopped())
            LogInfo(QStringLiteral("Not shown at the stop: ") + text);
        else if (ShowNote)
            ShowNote(QStringLiteral("Hinweis zur Seitenanzahl"), text);
        else
            wizardload::ShowNoteWindow(QStringLiteral("Hinweis zur Seitenanzahl"), text);
    }
    PELVARO_RETHROW("%s.CheckSeitenanzahl", ClassName())
}

QString TFrmPluginWizardLoadController::LoadMessagesText(
    const QString &title, const std::vector<std::unique_ptr<TPluginProjektLoadMessage>> &messages) const
{
    QString lines;
    for (const auto &message : messages) {
        // Relies on mtPageDropped being the last known type: a type added after it makes the
        // report throw, and with it the load, until this limit is moved.
        if (message->MessageType > TPluginProjektLoadMessage::mtPageDropped)
            throw Exception(
                Format("%s.HandleLoadMessages: unsupported MessageTyp %d", ClassName(), int(message->MessageType)));
        lines += message->GetMessageText() + QStringLiteral("\r\n\r\n");
    }
    return Format("Es sind %d Fehler beim Laden im %s aufgetreten.\r\nBitte kontrollieren Sie die Seiten bevor Sie die "
                  "Bestellung durchführen.\r\n\r\n",
                  static_cast<int>(messages.size()), title)
        + lines;
}

void TFrmPluginWizardLoadController::HandleLoadMessages(
    const QString &title, const std::vector<std::unique_ptr<TPluginProjektLoadMessage>> &messages)
{
    PELVARO_TRY
    {
        const QString report = LoadMessagesText(title, messages);
        // The warning form is not recorded as the plug-in's last error.
        TPluginApplicationSettings::Instance().HandleException(report, Exception(report), 1, false);
    }
    PELVARO_RETHROW("%s.HandleLoadMessages", ClassName())
}

// Unpacks the template into a work folder emptied beforehand, gives its projects new ids and
// returns the environment file, or the first new id when there is none. m_projectsDir and
// FromTemplate are set only after everything has succeeded, so a failed unpacking leaves the save
// folder as the source.
QString TFrmPluginWizardLoadController::ImportProjektFromTemplate(const QString &templateId)
{
    PELVARO_TRY
    {
        if (!TPluginProjektDefinition::IsPlainFolderName(templateId))
            throw Exception(Format("Invalid template id %s", templateId));
        std::unique_ptr<TFrmPluginStatus> status;
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // Local to this method, so the window closes on return or error, before Execute opens
            // its own for the load.
            status = std::make_unique<TFrmPluginStatus>();
            status->ShowStatus(QStringLiteral("Projekt aus Vorlage generieren"), QString());
        }
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        const QString work = TemplateWorkDir();
        if (QFileInfo(work).isDir() && !TFileTools::DeleteDirectory(work))
            throw Exception(Format("Could not delete %s", work));
        // The template's projects are read where they are unpacked, in a
        // "save" folder of their own: their pictures' stored paths
        // (save/<id>/<name>) resolve against the work folder as they would
        // against the working directory. The save folder never sees them, so
        // nothing of a template is left there whenever the station stops.
        const QString projects = wizardload::WithSlash(work + QStringLiteral("/save"));
        TFileTools::ForceDirectories(projects);

        TFrmPluginProjektLoadImportController import(QStringList(), QStringList(), m_definition.Categories);
        import.SaveDir = projects;
        import.ImportEnvironment(wizardload::WithSlash(root.GetProjectTemplateDirectory()) + templateId
                                 + QStringLiteral("/template.zip"));
        const std::unique_ptr<TPluginProjektDefinition> kind = root.ProjektDefinitionClass();
        TPluginProjektImportAsNewController asNew(m_definition.Categories);
        asNew.DefinitionClass = kind.get();
        asNew.Execute(projects);

        m_projectsDir = projects;
        FromTemplate = true;
        return asNew.GetEnvironmentFileName().isEmpty() ? asNew.FirstNewProjectId() : asNew.GetEnvironmentFileName();
    }
    PELVARO_RETHROW("%s.ImportProjektFromTemplate", ClassName())
}

// The folder lies below the temp folder, so anything that empties the temp folder during a
// template load has to spare it.
QString TFrmPluginWizardLoadController::TemplateWorkDir()
{
    return TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("load.ctl"));
}

// Never lets a standard exception out, because Execute calls it from its error handlers as well.
// It may run when nothing was unpacked; then there is simply no folder to delete.
void TFrmPluginWizardLoadController::RemoveTemplateSaveDirs(const QString &)
{
    try {
        LogInfo(QStringLiteral("Removing template save dirs after importing"));
        // The loaded pages name their pictures in the category's temp folder:
        // the unpacked template is no longer needed.
        m_projectsDir.clear();
        const QString work = TemplateWorkDir();
        const QFileInfo info(work);
        // exists() follows links and answers false for a broken one, so a link is tested for
        // separately and removed too.
        if ((info.exists() || info.isSymLink()) && !TFileTools::DeleteDirectory(work))
            throw Exception(Format("Could not delete %s", work));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Errors cleaning template save dirs"), e);
    }
}

// Picks the part the design step opens with: the project's own category for a single project or an
// insert, the chosen category for an environment, and for a combination the first entry of
// Contains, which therefore must not be empty.
const TPluginProduktKategorie *
TFrmPluginWizardLoadController::GetProduktKategorieOfInterest(const QString &projectName,
                                                              const TPluginKonfigurationWizardData &data)
{
    PELVARO_TRY
    {
        if (!IsEnvironmentFile(projectName))
            return GetProjectCategory(projectName);
        if (!data.ChosenKategorie)
            throw Exception(QStringLiteral("No ProduktKategorie chosen"));
        if (!data.ChosenKategorie->IsCombination())
            return data.ChosenKategorie;
        return data.GetProduktKategorie(data.ChosenKategorie->Contains.first());
    }
    PELVARO_RETHROW("%s.GetProduktKategorieOfInterest", ClassName())
}

} // namespace pelvaro
