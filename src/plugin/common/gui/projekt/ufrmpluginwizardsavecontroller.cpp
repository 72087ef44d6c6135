/*
 * Writes the wizard's projects to the save folder under one name. Execute first settles the name,
 * then saves the edited project from the working copy and those other loaded projects that need
 * it, and last the environment file of a combination. SaveProject gives a project its folder and
 * hands the writing to the storage's save controller. The wizard data is shared state: folder
 * names, project states and the environment description are updated along the way. An exception
 * ends the run, leaving the projects not yet reached marked as they were.
 */
#include "ufrmpluginwizardsavecontroller.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektsavedlg.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace pelvaro {

namespace wizardsave {

// Folder ids are appended to SaveDir directly, so a SaveDir set from outside needs the closing
// slash too.
QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A new project folder takes its id from the clock; never one that exists.
constexpr int kFreeIdTries = 5;

} // namespace wizardsave

// Both data and current are borrowed and must outlive the controller. current is only compared
// with the entries of data.Projects, to find the one whose live state is in Execute's working
// copy.
TFrmPluginWizardSaveController::TFrmPluginWizardSaveController(TPluginKonfigurationWizardData &data,
                                                               TPluginKonfigurationWizardProjectData *current)
    : SaveDir(wizardsave::WithSlash(TPluginApplicationSettings::Instance().GetSaveDirectory())), m_data(data),
      m_current(current), m_extender(std::make_unique<TPluginProjektSaveNameExtender>(data.Categories))
{
}

TFrmPluginWizardSaveController::~TFrmPluginWizardSaveController() = default;

void TFrmPluginWizardSaveController::Execute(TPluginProjektDefinition &working, const TPages &layouts, bool saveAs,
                                             TPluginProjektChangeManager *changes)
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Comes before any change to the data: a cancelled question throws from here and leaves
    // everything as it was.
    const TSaveNames names = GetSaveNames(saveAs, working);
    LogInfo(Format("Saving %d project(s) %s as %s", static_cast<int>(m_data.Projects.size()),
                   m_data.ChosenKategorie ? m_data.ChosenKategorie->Id : QString(), names.NewName));
    std::unique_ptr<TFrmPluginStatus> status;
    // Widgets need a QApplication; without one status stays null, which SaveProject allows for.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        status = std::make_unique<TFrmPluginStatus>();
        status->ShowStatus(QStringLiteral("Projekt speichern"), QString());
    }
    // Saved as new, every part of a combination goes to a new folder under a new
    // environment file: nothing of the project it came from is written.
    if (names.SaveAsNew)
        m_data.EnvironmentFilename.clear();
    // A combination's new folders are pending until its environment file names them.
    TPluginProjektPendingFolders pending(SaveDir);
    if (m_data.ChosenKategorie && m_data.ChosenKategorie->IsCombination())
        m_pending = &pending;
    // m_pending points to a local object, so it is cleared on every way out, exceptions included.
    // Declared after pending, this guard is destroyed before it.
    struct PendingReset
    {
        TPluginProjektPendingFolders *&pending;
        ~PendingReset() { pending = nullptr; }
    } pendingReset{m_pending};
    for (const auto &project : m_data.Projects) {
        if (!project->Category)
            continue;
        if (project.get() == m_current) {
            SaveProject(working, layouts, status.get(), names.SaveAsNew, names.NewName, *project->Category,
                        project->PreviewFilename);
            // Copied after the save, so that the project also gets the save id that is read from
            // its definition below.
            project->Definition().Assign(working);
        } else if (!project->IsInitialized()) {
            // A project that was never loaded has no content to write. Saved as new, it drops its
            // folder name so that the new combination does not point into the old one.
            if (names.SaveAsNew)
                project->SaveDirName.clear();
            continue;
        } else if (names.SaveAsNew || project->State != TPluginKonfigurationWizardProjectData::psUnchanged
                   || (names.NameChanged
                       && m_extender->RemoveExtension(project->Definition().Saved.SavedName) == names.OldName)) {
            // Reached by changed parts, by all loaded ones when saving as new, and by unchanged
            // ones carrying the old name. If "Urlaub" becomes "Sommer", a part saved as "Urlaub -
            // Kalender" is written again, while a part with a name of its own is left alone.
            SaveProject(project->Definition(), project->PageLayouts, status.get(), names.SaveAsNew, names.NewName,
                        *project->Category, project->PreviewFilename);
        } else {
            continue;
        }
        // Only after a save that returned: if SaveProject throws, the state stays and the next
        // save takes the project again.
        project->SaveDirName = project->Definition().Saved.SaveId;
        project->State = TPluginKonfigurationWizardProjectData::psUnchanged;
    }
    // The environment file comes after the parts because it names their folders, and Done()
    // follows only when it has been written.
    SaveEnvironment(names.NewName, names.NameChanged);
    pending.Done();
    if (changes)
        changes->UpdateSnapshot(working, layouts);
}

TFrmPluginWizardSaveController::TSaveNames TFrmPluginWizardSaveController::GetSaveNames(bool saveAs,
                                                                                     const TPluginProjektDefinition &working)
{
    TSaveNames names;
    const bool savedBefore = working.Saved.IsSaved();
    const QString combinationName = m_data.GetSavedProjectName();
    // A part never saved before, within a combination that has a name, takes that name without a
    // question.
    if (!saveAs && !savedBefore && !combinationName.isEmpty()) {
        names.NewName = combinationName;
    } else if (saveAs || !savedBefore) {
        // The proposal is the combination's description, else the project's own saved name, else
        // the name of the saved combination.
        const QString proposal = !m_data.EnvironmentDescription.isEmpty() ? m_data.EnvironmentDescription
                                 : savedBefore                           ? working.Saved.SavedName
                                                                         : combinationName;
        names.OldName = proposal;
        const auto [name, asNew] = AskSaveName(savedBefore, proposal);
        names.NewName = name;
        names.SaveAsNew = asNew;
        // Without an old name this is a first naming, not a rename, so no unchanged part is
        // written again for it.
        names.NameChanged = !names.OldName.isEmpty() && names.OldName != names.NewName;
    } else {
        names.NewName =
            !m_data.EnvironmentDescription.isEmpty() ? m_data.EnvironmentDescription : working.Saved.SavedName;
    }
    // Both names lose their category suffix, since SaveProject appends the title of each part:
    // "Urlaub - Kalender" would otherwise become "Urlaub - Kalender - Poster".
    names.OldName = m_extender->RemoveExtension(names.OldName);
    names.NewName = m_extender->RemoveExtension(names.NewName);
    return names;
}

std::pair<QString, bool> TFrmPluginWizardSaveController::AskSaveName(bool savedBefore, const QString &proposal)
{
    QString name = proposal;
    bool asNew = false;
    bool ok = false;
    if (AskName) {
        // name already holds the proposal, so a callback that returns true without touching it
        // accepts the proposal.
        ok = AskName(savedBefore, proposal, name, asNew);
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())
               || qEnvironmentVariableIsSet("PELVARO_UNATTENDED")) {
        // Nobody at the screen: the proposal, else the product's title.
        if (name.trimmed().isEmpty() && m_data.ChosenKategorie)
            name = m_data.ChosenKategorie->Title;
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Projekt");
        LogInfo(Format("Saving unattended as %s", name));
        ok = true;
    } else {
        TFrmPluginProjektSaveDlg dialog;
        dialog.setWindowTitle(QStringLiteral("Projekt speichern"));
        dialog.Categories = m_data.Categories;
        dialog.SaveAsNewAllowed = savedBefore;
        // After Categories, which SetProjektName needs to recognise the suffix.
        dialog.SetProjektName(proposal);
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            name = dialog.GetProjektName();
            asNew = dialog.GetSaveAsNew();
        }
    }
    if (!ok)
        throw EAbort(QStringLiteral("Saving aborted"));
    return {name, asNew};
}

void TFrmPluginWizardSaveController::SaveProject(TPluginProjektDefinition &definition, const TPages &layouts,
                                                 TFrmPluginStatus *status, bool asNew, const QString &name,
                                                 const TPluginProduktKategorie &category, const QString &preview)
{
    const QString suffix = m_data.ChosenKategorie && m_data.ChosenKategorie->IsCombination()
        ? QStringLiteral(" - ") + category.Title
        : QString();
    if (status)
        status->SetStatus(category.Title);
    // A project with a save id is written to its own folder again; an empty id or asNew leads to a
    // new one.
    QString folder = asNew ? QString() : definition.Saved.SaveId;
    if (folder.isEmpty()) {
        // A new folder's id is the time to the second: a second new folder
        // within the same second waits, and none takes the id of one that exists.
        if (LastSave.isValid() && LastSave.secsTo(Services::Now()) == 0)
            Services::Sleep(1000);
        // At most five tries, a second apart, so each sees a new clock value; at 14:05:09 the id
        // ends in 140509. A hidden ".saving" folder of that id counts as taken too. A clash
        // empties folder, which after the last try means failure.
        for (int i = 0; i < wizardsave::kFreeIdTries; ++i) {
            folder = Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"));
            if (!QFileInfo::exists(SaveDir + folder) && !QFileInfo::exists(SaveDir + u'.' + folder + QStringLiteral(".saving")))
                break;
            folder.clear();
            Services::Sleep(1000);
        }
        if (folder.isEmpty())
            throw Exception(Format("%s.SaveProject: no free project id", ClassName()));
        // Registered before the saver writes anything, so the folder is known as pending from the
        // start.
        if (m_pending)
            m_pending->Add({folder});
    }
    TPluginProjektSaveController saver;
    saver.SaveDir = SaveDir;
    // The parent of the save folder: "/data/projekte/" gives "/data/". Without cleanPath the
    // closing slash would make path() return the save folder itself.
    saver.WorkingRootDir = QFileInfo(QDir::cleanPath(SaveDir)).path() + u'/';
    saver.CopyImages = true;
    saver.PreviewFile = preview;
    saver.Execute(definition, &category, layouts, folder, name + suffix, [status](int percent) {
        if (status)
            status->SetProgress(percent);
    });
    const int count = static_cast<int>(layouts.size());
    const int sides = definition.GetSidesPerPage();
    // Read after the save, when a new project has its id. With two sides per page, 10 layouts are
    // logged as (10 - 2 + 1) * 2 = 18 pages; the maximum keeps an empty project at 0.
    LogInfo(Format("Saved project %s containing %d Layouts, %d pages, %d images in %s", category.Id, count,
                   std::max(0, (count - sides + 1) * sides), CountImages(layouts), definition.Saved.SaveId));
    // Set after overwriting a folder too, so the next new folder in the same second also waits.
    LastSave = Services::Now();
}

void TFrmPluginWizardSaveController::SaveEnvironment(const QString &newName, bool nameChanged)
{
    if (!m_data.ChosenKategorie || !m_data.ChosenKategorie->IsCombination())
        return;
    // An existing description stays unless the customer changed the name.
    if (m_data.EnvironmentDescription.isEmpty() || nameChanged)
        m_data.EnvironmentDescription = newName;
    m_data.SaveProjectEnvironment(SaveDir, QString(), false);
}

int TFrmPluginWizardSaveController::CountImages(const TPages &layouts)
{
    int count = 0;
    for (const auto &layout : layouts)
        for (const auto &area : layout->Areas)
            if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                if (!image->FileName.isEmpty())
                    ++count;
    return count;
}

void TFrmPluginWizardSaveController::ReplaceFile(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    // In the target's own folder, because a rename is atomic only within one file system: "a.jpg"
    // is prepared as ".a.jpg.part". Until the rename the target is untouched.
    const QString part = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    QFile::remove(part);
    TFileTools::CopyFile(source, part, false);
    // QFile::rename would refuse a target that exists.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw Exception(Format("Could not replace %s", target));
    }
}

} // namespace pelvaro
