// The design step's project rebuilt: a new or opened project's pages, the template's
// layouts and styles, resets, and the project's data (TFraPluginKonfiguration,
// ufrapluginkonfiguration.h).

#include "ufrapluginkonfiguration.h"

#include "gui/skin/ufingertime.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/ubusylook.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorcommandcontroller.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/konfiguration/upluginimagefileimporter.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahlcanvaseditor.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/gui/upluginproduktkombinationnavigator.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "business/settings/uusersettings.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/utimerservice.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDropEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace pelvaro {

// --- projects ---

void TFraPluginKonfiguration::BuildProvider()
{
    // The category chosen in the wizard takes precedence, and the project's own stands in when
    // there is none. The project's category is dereferenced below in either case, so it must not
    // be null.
    const TPluginProduktKategorie *chosen =
        WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie : m_project->Category;
    *m_provider = TPluginKonfigurationWizardSeitenProvider();
    // The provider was replaced by an empty one just above, so nothing from the previous project
    // remains in it. The sides per page and the sheet unit come from m_definition, which therefore
    // has to be loaded or assigned before BuildProvider is called, as both initialising methods
    // do.
    m_provider->Build(*chosen, *m_project->Category, ProduktList, m_definition->GetSidesPerPage(),
                      m_definition->SheetUnit);
    m_navigator->Initialize(chosen, m_project->Category->Id);
}

// Called once the workspace has its pages, because the count selected at the end is derived from
// LayoutCount().
void TFraPluginKonfiguration::InitializePageCountSelection()
{
    m_pageCount->Initialize(cbxSeitenanzahl, *m_provider, SkinController());
    UpdatePageCountSelection();
}

void TFraPluginKonfiguration::UpdatePageCountSelection()
{
    // The workspace counts layouts while the box counts pages, so the provider converts between
    // them. Without a combo box there is nothing to update.
    if (m_pageCount->HasComboBox())
        m_pageCount->SetPageCount(m_provider->LayoutsToPages(LayoutCount()));
}

// Replaces the page's content with the template layout on the sides of the product. The disabled
// side depends on the position and on the total number of layouts, so the workspace must already
// have its final size when this runs.
void TFraPluginKonfiguration::ApplyTemplateLayout(const TPluginProjektPageLayout &templateLayout,
                                                  TPluginProjektPageLayout &page, int index)
{
    // Every side of the product's page; a spread's blank cover insides stay disabled.
    TPluginProjektSideSet sides;
    for (TPluginProjektPageLayoutSideType type : GetSideTypes(m_definition->Sided))
        sides.insert(type);
    TPluginProjektPageLayoutApplyController apply;
    apply.Execute(templateLayout, *m_definition, TPluginProjektApplyMode::amReplace, page, sides,
                  TPluginProjektPageLayoutApplyController::GetDisabledSide(index, LayoutCount()));
    // Positions count from 0 and page numbers from 1, so the page at index 0 becomes number 1.
    page.PageNumber = index + 1;
}

// Builds a project from its category's template: load the definition, settle the number of
// layouts, create that many pages, fill them from the default layouts, then copy the result into
// the project. The change snapshot comes near the end, so everything set up here counts as
// unchanged. A failure at any of these steps clears the definition and is raised again with the
// method's name.
void TFraPluginKonfiguration::InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project)
{
    try {
        if (!project.Category)
            throw Exception(QStringLiteral("no category"));
        m_project = &project;
        m_layoutChoice->SetProductCategory(project.Category);
        LogInfo(Format("%s.InitializeProjekt: Initializing new workspace for project ProduktKategorie %s in "
                       "ProduktKategorie %s",
                       ClassName(), project.Category->Id,
                       WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie->Id : QString()));
        m_definition->Clear();
        m_style->Clear();
        const QString folder =
            TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/' + project.Category->Template;
        m_definition->Load(folder, false);
        // Set after Load, so that the project's category stands whatever the template brought
        // along.
        m_definition->ProduktKategorie = project.Category->Id;
        // Template backgrounds whose pictures are missing are not offered;
        // the installed theme packages add their layouts and styles.
        TPluginProjektDefinitionBackgroundAutoConfiguration().Execute(*m_definition, folder);
        TPluginProjektDefinitionThemeLayoutDecorator().Execute(*m_definition);
        BuildProvider();
        UpdateSkinFileName(true);
        // The count the chosen product asks for, else the fewest the products allow.
        int layouts = 0;
        // A requested count is used if the provider accepts it. If it does not, the provider's
        // minimum applies as long as it lists any counts; with an empty list the requested count
        // is converted as it is. Without a request and without a list, the project gets as many
        // layouts as the template has page layouts.
        if (project.PageCount > 0 && m_provider->IsValidPageCount(project.PageCount))
            layouts = m_provider->PagesToLayouts(project.PageCount);
        else if (!m_provider->Counts().empty())
            layouts = m_provider->GetLayoutsMin();
        else if (project.PageCount > 0)
            layouts = m_provider->PagesToLayouts(project.PageCount);
        else
            layouts = static_cast<int>(m_definition->PageLayouts.size());
        // Comes before everything that asks for LayoutCount(): the page count box, the disabled
        // sides and the loop over the pages.
        RecreateWorkspace(layouts);
        m_style->Initialize(cbxStyle, *m_definition);
        m_style->SelectDefault(false);
        InitializePageCountSelection();
        // The template's default layouts: the first page's on page 0, the
        // layout for any page on the others.
        const TPluginProjektPageLayout *first = m_definition->FindPageLayout(m_definition->DefaultLayout.FirstPageId);
        const TPluginProjektPageLayout *any = m_definition->FindPageLayout(m_definition->DefaultLayout.AnyPageId);
        // A missing default falls back step by step: the first page takes the template's first
        // layout, and the other pages take whatever the first page uses. Once the check for a
        // first layout has passed, both pointers can be dereferenced in the loop.
        if (!first && !m_definition->PageLayouts.empty())
            first = m_definition->PageLayouts.front().get();
        if (!any)
            any = first;
        if (!first)
            throw Exception(Format("Template %s has no page layout", folder));
        // No page is shown while the layouts are exchanged, so the editor does not hold one of the
        // pages being refilled.
        ShowPage(-1);
        for (int i = 0; i < LayoutCount(); ++i) {
            TPluginProjektPageLayout &page = *m_pages[std::size_t(i)];
            ApplyTemplateLayout(i == 0 ? *first : *any, page, i);
            UpdatePageLayout(page);
            UpdateEditorThumbnail(i);
        }
        UpdatePageCaptions();
        project.New = true;
        project.State = TPluginKonfigurationWizardProjectData::psUnchanged;
        // The new project holds its template and first pages at once (a save
        // or a set's other part may read it before the step is left).
        project.Definition().Assign(*m_definition);
        // Both the definition and the pages are copied, so later edits in the workspace reach the
        // project when UpdateProjektData copies them again.
        project.AssignPageLayouts(m_pages);
        FraPageLst->lstImages->ArrangePositions();
        FraPageLst->SelectPage(0);
        ShowPage(0);
        // Page 0 already got a picture in the loop, while no page was shown. It is drawn again now
        // that the page is on the canvas.
        UpdateEditorThumbnail(0);
        DoLayoutEditorActiveChange();
        UpdateUsedFiles();
        if (Services.SyncLayoutChoice)
            Services.SyncLayoutChoice(*this);
        UpdateControlState();
        // Has to follow the last automatic change to pages, style and page count; a change made
        // after it would look like one of the customer's.
        TakeChangeSnapshot();
        // The project's picture, as the saved-project list shows it.
        SavePreviewImage();
    } catch (const std::exception &e) {
        // The half-loaded template is dropped before the error goes on. Writing the preview
        // picture also lies inside this try, so a failure there ends up here as well.
        m_definition->Clear();
        throw ApplicationException(Format("%s.InitializeProjekt: Error initializing", ClassName()), e);
    }
}

// Rebuilds the workspace from a project that already has a definition, without going back to the
// template folder. The definition is assigned first because the provider, the skin and the new
// pages depend on it. An empty definition Id means the project was never set up and is refused
// before m_project changes.
void TFraPluginKonfiguration::InitializeProjekt(TPluginKonfigurationWizardProjectData &project)
{
    // The pages are whole only at the end: an autosave a stop asks for
    // meanwhile runs then; after a failure the last autosave stays.
    const bool outer = !std::exchange(m_rebuilding, true);
    // Ends the rebuild on every way out. After success EndRebuild has already cleared
    // m_rebuilding, so this second call does nothing; after an exception it is the call that ends
    // the rebuild as not whole.
    const auto failed = qScopeGuard([this, outer] { EndRebuild(outer, false); });
    PELVARO_TRY
    {
        if (project.Definition().Id.isEmpty())
            throw Exception(QStringLiteral("Project not yet created"));
        m_project = &project;
        m_layoutChoice->SetProductCategory(project.Category);
        m_style->Clear();
        LogInfo(Format("%s.InitializeProjekt: Initializing project workspace for project ProduktKategorie %s in "
                       "ProduktKategorie %s",
                       ClassName(), project.Category ? project.Category->Id : QString(),
                       WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie->Id : QString()));
        m_definition->Assign(project.Definition());
        BuildProvider();
        m_changes->UpdateSnapshot(*m_definition, project.PageLayouts);
        UpdateSkinFileName(false);
        ApplyNewPageLayouts(project.PageLayouts, StatusWindow);
        m_style->Initialize(cbxStyle, *m_definition);
        m_style->SelectDefault(true);
        InitializePageCountSelection();
        if (m_shownPage < 0) {
            // ApplyNewPageLayouts returns to the page shown before. If there was none, as when no
            // page had been opened yet, it leaves none shown, and the first page is opened here.
            ShowPage(0);
            UpdateEditorThumbnail(0);
        }
        FraPageLst->SelectPage(std::max(0, m_shownPage));
        if (Services.SyncLayoutChoice)
            Services.SyncLayoutChoice(*this);
        UpdateControlState();
        TakeChangeSnapshot();
        EndRebuild(outer, true);
    }
    PELVARO_RETHROW("%s.InitializeProjekt", ClassName())
}

// Rebuilds can nest: InitializeProjekt sets m_rebuilding and then calls ApplyNewPageLayouts, which
// finds it set and gets outer as false. Its EndRebuild calls return at once, so a postponed
// autosave waits until the outer method has finished too.
void TFraPluginKonfiguration::EndRebuild(bool outer, bool whole)
{
    if (!outer || !m_rebuilding)
        return;
    // Cleared before the save below, so that AutoSaveNow runs with the rebuild over and the scope
    // guard's later call finds nothing left to do.
    m_rebuilding = false;
    // Reading the request also withdraws it, so it is served at most once. After a failed rebuild
    // it is dropped as well, because saving then would replace a whole autosave with incomplete
    // pages.
    if (!std::exchange(m_autoSaveWhenRebuilt, false))
        return;
    if (!whole) {
        LogWarning(QStringLiteral("The pages were not rebuilt; the last whole autosave stays"));
        return;
    }
    // The stop asked nobody and waits for nobody: a failure is logged.
    try {
        // An exception let out here would make the callers report a finished rebuild as failed.
        AutoSaveNow();
        LogInfo(QStringLiteral("The design in progress was autosaved once its pages were whole"));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("The design in progress was not autosaved; its last autosave stays"), e);
    }
}

// One table shared by all instances, built on the first call and kept until the program ends, so
// the reference may be held.
const TPluginPageKinds &TFraPluginKonfiguration::PageKinds() const
{
    static const TPluginPageKinds kinds;
    return kinds;
}

// An empty string means that no style is selected or that the style controller does not exist.
QString TFraPluginKonfiguration::SelectedStyleId() const
{
    const TPluginProduktLayoutStyle *style = m_style ? m_style->GetSelectedStyle() : nullptr;
    return style ? style->Id : QString();
}

void TFraPluginKonfiguration::TakeChangeSnapshot()
{
    // The project as the step shows it once set up (the template's texts, the
    // style and page count it chose) is the unchanged state: leaving it asks
    // about saving only after the customer changed something.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    // UpdateProjektData later compares the workspace with this state through HasChanged. The
    // editor was written back first; otherwise content still held by the canvas would be missing
    // here and show up as a change later.
    m_changes->UpdateSnapshot(*m_definition, m_pages);
}

// The definition can name its own class of page layout, whose factory is used then; without one a
// plain layout is made. The caller owns the result.
std::unique_ptr<TPluginProjektPageLayout> TFraPluginKonfiguration::NewPageLayout() const
{
    if (m_definition && m_definition->PageLayoutClass)
        return m_definition->PageLayoutClass->Create();
    return std::make_unique<TPluginProjektPageLayout>();
}

// Sizes the workspace to the given pages and copies them in one by one; the originals stay with
// the caller. The shown position is noted before the workspace is recreated and is restored
// afterwards: position 2 of 4 stays 2, position 5 falls back to 0, and -1 leaves no page shown.
// The status window is optional.
void TFraPluginKonfiguration::ApplyNewPageLayouts(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                  TFrmPluginStatus *status)
{
    PELVARO_TRY
    {
        if (status)
            status->SetStatus(QStringLiteral("Seitenlayouts initialisieren"));
        const bool outer = !std::exchange(m_rebuilding, true);
        const auto failed = qScopeGuard([this, outer] { EndRebuild(outer, false); });
        const int shown = m_shownPage;
        RecreateWorkspace(static_cast<int>(pages.size()));
        ShowPage(-1);
        const std::size_t n = std::min(pages.size(), m_pages.size());
        for (std::size_t i = 0; i < n; ++i) {
            // After a stop the copy ends at once, without turning the loop.
            if (status && !m_autoSaveWhenRebuilt) {
                // With 8 pages the first step gives 12.5, rounded to 13, and the last gives 100.
                // Counting from i + 1 lets the bar reach the end.
                status->SetProgress(qRound((i + 1) * 100.0 / n));
                // the window repaints; the customer's input waits
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // Events handled just above may have brought a stop that sets m_autoSaveWhenRebuilt.
            // The copying still goes on to the last page, so that the postponed autosave finds
            // whole pages.
            m_pages[i]->Assign(*pages[i]);
            UpdatePageLayout(*m_pages[i]);
            UpdateEditorThumbnail(static_cast<int>(i));
        }
        UpdatePageCaptions();
        FraPageLst->lstImages->ArrangePositions();
        const int target = shown >= LayoutCount() ? 0 : shown;
        ShowPage(target);
        if (target >= 0) {
            // The strip's selection is set here because the ShowPage call above is given a
            // position and not a strip entry.
            FraPageLst->SelectPage(target);
            // The strip's picture of the page shown comes from the canvas, which
            // has the page's own pictures, not only the template's previews.
            UpdateEditorThumbnail(target);
        }
        EndRebuild(outer, true);
    }
    PELVARO_RETHROW("%s.ApplyNewPageLayouts", ClassName())
}

// Empties the workspace and detaches it from its project. The kind decides about temporary files:
// 1 clears the whole temp directory, 2 just that of the project's category, and other values leave
// the files alone. The number of pages stays as it was.
void TFraPluginKonfiguration::Reset(int kind)
{
    PELVARO_TRY
    {
        m_style->Clear();
        m_layoutChoice->Reset();
        SaveAdvancedModeSettings();
        ShowPage(-1);
        m_definition->Clear();
        for (auto &page : m_pages) {
            // The old page object goes away with the assignment below, so its number is saved
            // first and given to the empty page that takes its place. ShowPage(-1) ran earlier, so
            // that no page is on display while its object is exchanged.
            const int number = page->PageNumber;
            page = NewPageLayout();
            page->PageNumber = number;
        }
        m_changes->Clear();
        // The strip's pictures still to draw were of the pages just dropped.
        m_thumbnailQueue.clear();
        m_thumbnailTimer->stop();
        FraPageLst->Clear();
        const TPluginKonfigurationWizardProjectData *project = m_project;
        if (kind == 1)
            TPluginApplicationSettings::Instance().ClearTempDirectory();
        else if (kind == 2 && project && project->Category)
            TPluginApplicationSettings::Instance().ClearTempDirectory(project->Category->Id);
        m_project = nullptr;
        UpdateUsedFiles();
        UpdateControlState();
    }
    PELVARO_RETHROW("%s.Reset", ClassName())
}

// Writes page 0 as preview.jpg into the project's temp directory. If page 0 is on the canvas, the
// editor saves it directly; otherwise it is rendered separately or, failing that, taken from
// PagePicture. Without a project nothing happens.
void TFraPluginKonfiguration::SavePreviewImage()
{
    if (!m_project)
        return;
    const QString temp = m_project->GetTempDir();
    QDir().mkpath(temp);
    m_project->PreviewFilename = QDir(temp).filePath(QStringLiteral("preview.jpg"));
    if (m_shownPage == 0 && GetActiveLayoutEditor()) {
        m_editor->SaveToLayout();
        m_editor->SaveToJpegFile(m_project->PreviewFilename, 2);
        return;
    }
    // Another page (or none) is shown: page 0 with its pictures and texts
    // through the hidden canvas, the shown page written back first.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    // Stays null when the rendering fails, and that selects the substitute picture below.
    QImage page;
    try {
        page = RenderPageContent(0);
    } catch (const EAbort &) {
        // An abort is passed on and not treated as an unreadable picture, so it does not lead to
        // the substitute.
        throw;
    } catch (const std::exception &e) {
        // A page whose pictures cannot be read (a template's background gone)
        // is saved as it is, as the canvas keeps it: the picture then shows
        // the template's pictures.
        LogException(Format("%s.SavePreviewImage", ClassName()), e);
    }
    const QImage picture = page.isNull() ? PagePicture(0, 400) : page;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a write that
    // breaks off leaves an existing preview.jpg intact.
    QSaveFile file(m_project->PreviewFilename);
    // The steps run in this order and stop at the first failure, so an incomplete JPEG is not
    // committed.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "JPEG", 90) || !file.commit())
        throw EInOutError(Format("%s.SavePreviewImage(%s): %s", ClassName(), m_project->PreviewFilename,
                                 file.errorString()));
}

// Carries the workspace back into the project. The editor is written back first because the
// autosave, the copies and the comparison all work on m_pages, which lacks edits still on the
// canvas.
void TFraPluginKonfiguration::UpdateProjektData()
{
    if (!m_project)
        return;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    AutoSave(true);
    SavePreviewImage();
    m_project->Definition().Assign(*m_definition);
    m_project->AssignPageLayouts(m_pages);
    // Compares with the last snapshot. The state is only raised to changed here; when nothing
    // differs it keeps its value, so an earlier psChanged is not lost.
    if (m_changes->HasChanged(*m_definition, m_pages))
        m_project->State = TPluginKonfigurationWizardProjectData::psChanged;
}

} // namespace pelvaro
