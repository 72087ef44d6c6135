/*
 * Runs the plug-in's wizard once and turns its print files into order lines: the first file
 * becomes the main line, each further one a child tied to it by position id. Execute clears
 * leftovers, sets up and shows the wizard, builds the lines, then decides whether the autosave is
 * kept before it cleans up and frees the wizard. The wizard's hooks and the settings root's
 * progress event lead back into this object, so it must outlive the run. Stop sets m_stopped and
 * asks the wizard to close; Execute reads the flag at its later steps and ends with EAbort.
 */
#include "upluginengine.h"

#include "business/catalogue/uartikel.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/skin/uinputdevicetools.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "plugin/common/run/upluginprojektcleaner.h"
#include "plugin/common/engine/upluginwizardinterface.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "system/platform/uapplicationsystemanalyzer.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"


#include <QFileInfo>
#include <QWidget>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <utility>

namespace pelvaro {

namespace {
std::function<std::int64_t()> &TickSource()
{
    static std::function<std::int64_t()> source;
    return source;
}

// A long operation's progress shows in the caption after this long.
constexpr std::int64_t kProgressDelayMs = 3000;
// An error this recent at the end of a run keeps the autosave folder.
constexpr std::int64_t kKeepAutosaveSeconds = 3 * 60;
} // namespace

std::int64_t TPluginEngine::TickCount()
{
    if (TickSource())
        return TickSource()();
    // The steady clock does not jump when the system time is changed, so differences between two
    // ticks stay usable as durations.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TPluginEngine::SetTickSource(std::function<std::int64_t()> source)
{
    TickSource() = std::move(source);
}

TPluginEngine::TPluginEngine() = default;

TPluginEngine::~TPluginEngine()
{
    ReleaseWizard();
}

// Fills in what main and child lines have in common; position id, parent, price and page count are
// left to Execute.
std::unique_ptr<TPluginAuftragPosition> TPluginEngine::CreateAuftragPosition(const TArtikel &artikel,
                                                                            const QString &bezeichnung,
                                                                            const QString &thumbnail,
                                                                            const QString &fileName, int anzahl) const
{
    auto line = std::make_unique<TPluginAuftragPosition>();
    line->SetArtikel(TPluginAuftragPosition::MakeArtikel(artikel.Number, bezeichnung));
    line->SetAnzahl(anzahl);
    line->SetFilename(fileName);
    line->SetFilenameThumbnail(thumbnail);
    return line;
}

// Without a matching callback nothing happens and both flags keep the values the caller passed in;
// the viewer never changes them.
void TPluginEngine::OpenImageViewer(const QString &fileName, bool readOnly, bool &saved, bool &effectApplied)
{
    if (readOnly) {
        if (Callbacks.ViewImage)
            Callbacks.ViewImage(fileName);
    } else if (Callbacks.EditImage) {
        Callbacks.EditImage(fileName, QString(), saved, effectApplied);
    }
}

void TPluginEngine::OpenPreisliste(const TPluginProduktList &products)
{
    QStringList numbers;
    // Null products are skipped and repeated numbers dropped, in order of first appearance: 12, 7,
    // 12 is handed over as "12,7".
    for (const TPluginProdukt *product : products)
        if (product && !numbers.contains(product->ArtikelNr))
            numbers << product->ArtikelNr;
    if (Callbacks.Preisliste)
        Callbacks.Preisliste(numbers.join(u','));
}

// Takes the first preview that is both named and present on disk. With none it throws, which ends
// Execute before a line is handed over.
QString TPluginEngine::GetPreviewThumbnail(
    const std::vector<std::unique_ptr<TPluginKonfigurationWizardProjectData>> &projects) const
{
    for (const auto &project : projects)
        if (!project->PreviewFilename.isEmpty() && QFileInfo::exists(project->PreviewFilename))
            return project->PreviewFilename;
    throw Exception(Format("%s.GetPreviewThumbnail: no preview thumbnail found", ClassName()));
}

// The largest project counts, not the sum: projects of 24 and 36 pages give 36, an empty list 0.
int TPluginEngine::CountPages(const std::vector<std::unique_ptr<TPluginKonfigurationWizardProjectData>> &projects)
{
    int pages = 0;
    for (const auto &project : projects)
        pages = std::max(pages, TPluginProduktPreisBerechnung::ProjectPages(*project));
    return pages;
}

// State 0 begins an operation, 2 ends it, any other value updates it. The remembered caption
// doubles as the sign that an operation is under way, so updates without a beginning are ignored.
void TPluginEngine::DoProgress(int state, int percent)
{
    if (state == 0) {
        if (m_wizard) {
            m_progressStart = TickCount();
            m_progressCaption = m_wizard->Caption();
        }
        return;
    }
    if (m_progressCaption.isEmpty())
        return;
    if (state == 2) {
        // The caption is put back only if an update changed it; a short operation never touches
        // the window.
        if (m_wizard && m_wizard->Caption() != m_progressCaption)
            m_wizard->SetCaption(m_progressCaption);
        m_progressCaption.clear();
        return;
    }
    // At exactly 3000 ms the caption is still unchanged; from 3001 ms on, 40 percent of "Book"
    // shows as "40 % - Book".
    if (m_wizard && TickCount() - m_progressStart > kProgressDelayMs)
        m_wizard->SetCaption(QStringLiteral("%1 % - %2").arg(percent).arg(m_progressCaption));
}

void TPluginEngine::RemoveUnusedProjects(const TPluginProduktKategorieList &categories)
{
    LogInfo(QStringLiteral("Removing unused projects"));
    // A failed removal is only logged, so it does not turn a finished run into a failed one.
    try {
        TPluginUnnamedProjectCleaner().Execute(categories);
    } catch (const std::exception &e) {
        TApplicationSettings::LogException(QStringLiteral("Error removing unused projects"), e);
    }
}

void TPluginEngine::RemoveEmptyProjects()
{
    LogInfo(QStringLiteral("Removing empty projects"));
    try {
        TPluginProjektEmptyCleaner().Execute();
    } catch (const std::exception &e) {
        TApplicationSettings::LogException(QStringLiteral("Error removing empty projects"), e);
    }
}

void TPluginEngine::CleanAutosave()
{
    TFraPluginKonfigurationAutoSaveController controller(1000);
    controller.Reset();
}

void TPluginEngine::InitializeOsDependencies()
{
    PELVARO_TRY
    {
        if (TPluginApplicationSettings::Instance().OsType == TApplicationSystemAnalyzer::kOsWine) {
            LogDebug(QStringLiteral("Deactivating InputDesktopChecking"));
            TInputDeviceTools::SetInputDesktopChecking(false);
        }
    }
    PELVARO_RETHROW("%s.InitializeOsDependencies", ClassName())
}

void TPluginEngine::Stop()
{
    // A second call does nothing. The flag is not cleared again here, so an engine once stopped
    // does not show a wizard in a later Execute.
    if (std::exchange(m_stopped, true))
        return;
    LogWarning(QStringLiteral("The station is stopped from outside; the wizard closes, its autosave stays"));
    // The wizard autosaves the design as it is and leaves its loop without
    // its close questions; a box above it ends with the host's loops. Before
    // the wizard is shown, Execute does not show it.
    if (m_wizard)
        m_wizard->Stop();
}

void TPluginEngine::ReleaseWizard()
{
    // May be called repeatedly: Execute frees the wizard on both of its ways out, and the
    // destructor calls this again.
    if (!m_wizard)
        return;
    LogDebug(QStringLiteral("Before throwing away handle"));
    LogDebug(QStringLiteral("Befeore freeing frm"));
    m_wizard.reset();
    LogDebug(QStringLiteral("After freeing frm"));
}

void TPluginEngine::Execute(TPluginAuftragPositionList &lines)
{
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    TSkinController::SetSkinDirectory(root.GetSkinDirectory());
    InitializeOsDependencies();
    // A save or an import cut off in the last run leaves nothing behind, a
    // template update cut off leaves the template as it was.
    TPluginProjektPendingFolders::CleanUp(root.GetSaveDirectory());
    TPluginProjektTemplateAbstractDownloader::CleanUp(root.GetProjectTemplateDirectory());

    m_wizard = CreatePluginWizard();
    // The progress event points here until the run ends, whichever way it ends.
    struct ProgressHook
    {
        TPluginApplicationSettings &root;
        // The event's lambda captures the engine; left installed in the settings root, it could be
        // called after the engine is gone.
        ~ProgressHook() { root.OnProgress = nullptr; }
    } progressHook{root};
    try {
        IPluginWizard &wizard = *m_wizard;
        if (wizard.Window() && !WizardIcon.isNull())
            wizard.Window()->setWindowIcon(WizardIcon);
        wizard.WizardDefinition().Assign(m_definition);
        wizard.SetBrowseDrive(BrowseDrive);
        wizard.SetBrowseDir(BrowseDir);
        wizard.SetImageHook([this](const QString &file, bool readOnly, bool &saved, bool &effect) {
            OpenImageViewer(file, readOnly, saved, effect);
        });
        wizard.SetPreislisteHook([this](const TPluginProduktList &products) { OpenPreisliste(products); });
        wizard.Initialize();
        // Set after Initialize, so progress reported while the wizard initializes does not reach
        // DoProgress.
        root.OnProgress = [this](TApplicationSettings *, int state, int value) { DoProgress(state, value); };

        // A stop before the wizard shows (while the run was being set up):
        // the design in the temp folder stays as it is.
        const bool finished = !m_stopped && wizard.ShowModal();
        // The flag is asked again because the stop may have come while the wizard was open; then
        // no lines are made, even if the wizard reports it finished.
        if (finished && !m_stopped) {
            TPluginKonfigurationWizardData &data = wizard.WizardData();
            // No print files is not an error: the run goes on to its end with the caller's list
            // unchanged.
            if (!data.PrintFiles.isEmpty()) {
                if (!data.MainArtikel)
                    throw Exception(Format("%s.Execute: no article chosen", ClassName()));
                const QString thumbnail = GetPreviewThumbnail(data.Projects);
                // Lines are gathered here first, so an exception while they are being made leaves
                // the caller's list without a half-built order.
                TPluginAuftragPositionList made;
                auto main = CreateAuftragPosition(*data.MainArtikel, data.Bezeichnung, thumbnail,
                                                  data.PrintFiles.first(), data.Anzahl);
                // The id is the low 32 bits of the tick count, which may come out negative:
                // 3000000000 becomes -1294967296. Going through the unsigned type makes the cut
                // explicit.
                main->SetPositionId(static_cast<std::int32_t>(static_cast<std::uint32_t>(TickCount())));
                main->SetPreis(data.Preis);
                const TArtikel *childArtikel = data.MainArtikel;
                // With a page article the main line carries the page count and the children are
                // made with that article; without one, the children use the main article too.
                if (data.PageArtikel) {
                    main->SetArtikelSeitePositionCnt(CountPages(data.Projects));
                    childArtikel = data.PageArtikel;
                }
                // Read before the move below, which leaves main empty.
                const std::int32_t parentId = main->GetPositionId();
                made.push_back(std::move(main));
                const QString childThumbnail = data.GetFirstProject()->PreviewFilename;
                // Starts at 1 because file 0 belongs to the main line: three files make one main
                // line and two children. Only the main line is given the price.
                for (qsizetype i = 1; i < data.PrintFiles.size(); ++i) {
                    auto child = CreateAuftragPosition(*childArtikel, data.Bezeichnung, childThumbnail,
                                                       data.PrintFiles.at(i), data.Anzahl);
                    child->SetParentId(parentId);
                    made.push_back(std::move(child));
                }
                for (auto &line : made)
                    lines.push_back(std::move(line));
            }
        }
        // Taken over after a cancelled or stopped wizard as well, so the next run starts browsing
        // from there.
        BrowseDir = wizard.GetBrowseDir();

        // An error in the last three minutes: the autosave stays for the
        // recovery at the next run. The dealer's settings are saved all the same,
        // so a job number the run took is never issued again.
        const QDateTime now = Services::Now();
        if (m_stopped) {
            // As after an abnormal end: the next start keeps it for its customer's card.
            LogWarning(QStringLiteral("Keeping autosave folder: the station is stopped from outside"));
            AutosaveKept = true;
        } else if (m_wizard->KeepsAutosave()) {
            LogWarning(QStringLiteral("Keeping autosave folder: the recovery question was not answered"));
            AutosaveKept = true;
        } else if (!root.LastExceptionTime.isNull() && root.LastExceptionTime.secsTo(now) < kKeepAutosaveSeconds) {
            LogWarning(Format("Keeping autosave folder due to exception \"%s\"", root.LastExceptionMessage));
            AutosaveKept = true;
        }
        TUserSettings &user = root.GetUserSettings();
        if (user.Plugins.IsModified()) {
            LogDebug(QStringLiteral("Saving Usersettings"));
            user.Save();
        }
        // Has to run before the wizard is freed, since the categories come from its data.
        if (!AutosaveKept) {
            RemoveUnusedProjects(m_wizard->WizardData().Categories);
            RemoveEmptyProjects();
            CleanAutosave();
        }
    } catch (...) {
        // Catches everything, not just std::exception, so the wizard is freed before the error
        // travels on. A failure ahead of the cleanup also skips it, leaving the autosave in place.
        ReleaseWizard();
        throw;
    }
    LogInfo(QStringLiteral("Shutting down pluginengine"));
    ReleaseWizard();
    // Thrown only after the settings are saved and the wizard is freed; it lets the caller tell a
    // stopped run from one that simply produced no lines.
    if (m_stopped)
        throw EAbort(QStringLiteral("Stopped from outside"));
}

} // namespace pelvaro
