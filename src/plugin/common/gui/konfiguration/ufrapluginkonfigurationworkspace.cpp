// The design step's workspace: its pages and canvases, and the controllers of the
// layout lists, the browser and the editor commands wired to them
// (TFraPluginKonfiguration, ufrapluginkonfiguration.h).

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

// --- the workspace ---

void TFraPluginKonfiguration::RecreateWorkspace(int layoutCount)
{
    // Builds the step's pages anew and can be called repeatedly: old handlers, queued thumbnails,
    // list entries and pages go first, then the new pages are made, then the canvas is wired and
    // shows page 0. The canvas itself is created once and reused by later calls, which only give
    // it new bounds.
    PELVARO_TRY
    {
        if (m_editor) {
            // The canvas has to leave its page before m_pages.clear() destroys the layouts; in the
            // other order it could still refer to a page that is gone. On the first call there is
            // no canvas yet and nothing to detach.
            ShowPage(-1);
            DoLayoutEditorActiveChange();
        }
        m_editorCommands->ClearHandlers();
        m_thumbnailQueue.clear();
        FraPageLst->Clear();
        FraPageLst->DoublePage = m_definition->Sided == TPluginProjektPageLayoutSideMode::smDouble;
        m_pages.clear();
        for (int i = 0; i < std::max(1, layoutCount); ++i) {
            // A count of zero or less still yields one page, so ShowPage(0) below has a page to
            // show. Page numbers start at 1 while indexes start at 0: a count of 3 gives indexes
            // 0, 1, 2 with numbers 1, 2, 3.
            auto page = NewPageLayout();
            page->PageNumber = i + 1;
            m_pages.push_back(std::move(page));
        }
        // Without a paint box (a step that was never initialised) there is no canvas.
        if (!m_editor && PaintBox())
            CreateEditorController();
        RegisterEditorCommands();
        if (m_editor)
            m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
        for (int i = 0; i < LayoutCount(); ++i)
            UpdateEditorThumbnail(i);
        ShowPage(0);
        DoLayoutEditorActiveChange();
        ApplyAdvancedModeToEditor();
    }
    catch (const std::exception &e)
    {
        throw ApplicationException(QStringLiteral("Error in ReCreateWorkspace"), e);
    }
}

void TFraPluginKonfiguration::CreateEditorController()
{
    TFraPluginKonfigurationLayoutEditorController &c = *m_editorController;
    c.PageList = FraPageLst;
    // The lambda holds confirm by reference, which works because importer, and OnConfirm with it,
    // ends within this call; keeping the handler longer would leave a dangling reference. With no
    // confirm given, allow becomes true for each file asked about. The result is the name the
    // importer reports after Execute.
    c.ImportImage = [](const QString &file, const QString &target, const std::function<bool(const QString &)> &confirm) {
        TPluginImageFileImporter importer(target);
        importer.OnConfirm = [&confirm](const QString &name, int, bool &allow) { allow = !confirm || confirm(name); };
        importer.Execute(file);
        return importer.ImportedFileName;
    };
    c.OnAreaChange = [this](TFraLayoutEditor &) { EditorContentChanged(); };
    c.OnLayoutChanged = [this](TPluginProjektPageLayout &page) { UpdatePageLayout(page); };
    // a layout chosen for many pages goes only where the product takes it
    c.PageKinds = &PageKinds();
    c.OnPagesChanged = [this] {
        RunGuarded("EditorPagesChanged", QStringLiteral("Es ist ein Fehler aufgetreten."), [this] {
            UpdateUsedFiles();
            UpdateControlState();
        });
    };
    // This copies the handler as it stands, so it must follow the assignment above; placed
    // earlier, pasting a page would get an empty handler.
    c.OnPagePasted = c.OnPagesChanged;
    // The two flags change places on the way: the controller passes saved before effectApplied,
    // the step's OnOpenImage expects effectApplied before saved. Both are bool references, so the
    // compiler would not notice a mix-up. Without a handler both keep the values the caller gave
    // them.
    c.OnOpenImage = [this](const QString &file, bool readOnly, bool &saved, bool &effectApplied) {
        if (OnOpenImage)
            OnOpenImage(file, readOnly, effectApplied, saved);
    };
    c.Initialize(this, PaintBox(), m_definition.get(), 0, pnlLayoutEditor->geometry(), Qt::white);
    m_editor = c.Active();
    // The page in the step stands framed, as the canvas draws it by default.
    m_editor->OuterFrame = true;
    m_editor->OnActiveSideChange = [this](TFraLayoutEditor &) { LayoutEditorActiveSideChange(); };
    m_editor->OnPreviewEnd = [this](TFraLayoutEditor &) { UpdateControlState(); };
    m_editor->OnUpdateExternalButtonState = [this](TFraLayoutEditor &) { UpdateControlState(); };
    m_editor->OnActiveAreaChange = [this](TFraLayoutEditor &, bool byUser) { LayoutEditorActiveAreaChange(byUser); };
    // Must come after Initialize: the editing side built there takes the controller's active
    // canvas in its constructor.
    ConnectLayoutChoice();
}

namespace {

// The editing side the choice lists' controller works on: the visible canvas
// (its half is the canvas editor's), the pages through the step and its
// layout editor controller, backgrounds and borders through their controllers.
class TKonfigurationLayoutAuswahlEditor : public TLayoutAuswahlCanvasEditor
{
public:
    // The base class gets the canvas that is active at construction and m_step is a plain
    // reference, so an object of this class may be made only once the canvas exists and must not
    // outlive the step.
    explicit TKonfigurationLayoutAuswahlEditor(TFraPluginKonfiguration &step)
        : TLayoutAuswahlCanvasEditor(step.EditorController().Active()), m_step(step)
    {
    }

    TPluginProjektPageLayout *GetShownPageLayout() const override
    {
        // The step is asked on each call, since it may have no active canvas at the moment
        // although the base class was given one; callers then get null and must handle it.
        return m_step.GetActiveLayoutEditor() ? TLayoutAuswahlCanvasEditor::GetShownPageLayout() : nullptr;
    }
    int GetCurrentPageIndex() const override { return m_step.ShownPage(); }
    int GetPageCount() const override { return m_step.LayoutCount(); }
    bool IsProjectEmpty() const override { return m_step.EditorController().IsProjectEmpty(); }
    void ShowPage(int index) override
    {
        if (index == m_step.ShownPage())
            return;
        // Done before the switch, while the page being left is still the shown one, so that its
        // thumbnail takes in the latest changes.
        m_step.UpdateEditorThumbnail(-1);
        m_step.ShowPage(index);
        if (index >= 0)
            m_step.FraPageLst->SelectPage(index);
    }
    void ChangeLayout(const TPluginProjektPageLayout &templateLayout, const TPluginProjektPageLayoutSideTypes &sides,
                      TPluginProjektPageLayoutSideType activeSide, TPagesOfInterest pages, bool keepContent,
                      const TLayoutAuswahlProgress &progress) override
    {
        m_step.EditorController().ChangeLayout(templateLayout, sides, activeSide, pages, keepContent, progress);
    }
    void UpdateEditorThumbnails(int fromIndex) override
    {
        // A negative start counts as 0, and a start at or beyond the page count updates nothing.
        // With 5 pages and a start of 2, the pages at 2, 3 and 4 are redrawn.
        for (int i = std::max(0, fromIndex); i < m_step.LayoutCount(); ++i)
            m_step.UpdateEditorThumbnail(i);
    }
    void InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool toFollowingPages,
                            const TLayoutAuswahlProgress &progress) override
    {
        m_step.EditorController().InsertUserTemplate(userTemplate, toFollowingPages, progress);
    }
    int ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                const TPluginProjektPageLayoutBackground &background,
                                TPluginProjektPageLayoutSideType side, int mode) override
    {
        TFraPluginKonfigurationBackgroundController apply(m_step.WorkingDefinition(), m_step.WorkspacePages(),
                                                          m_step.ShownPage(), side, m_step.GetActiveLayoutEditor());
        apply.Resolution = SkinEnvironment::ScreenResolution();
        // Zero tells the caller that nothing was applied, and the thumbnails are then left alone.
        // Otherwise the answer is the controller's LastMode, not the mode argument, and the pages
        // from the shown one onwards are redrawn because following pages may have changed as well.
        if (!apply.Execute(templateLayout, background, mode))
            return 0;
        UpdateEditorThumbnails(m_step.ShownPage());
        return apply.LastMode;
    }
    int ApplyImageBorder(TPluginProjektPageLayoutImageArea *area, TPluginProjektPageLayoutSideType side,
                         const QString &borderId, const QString &parameterValue, TColor colour,
                         TBorderTarget target) override
    {
        const TPluginKonfigurationWizardProjectData *project = m_step.CurrentProject();
        TFraPluginKonfigurationBorderController apply(project ? project->Category : nullptr, m_step.WorkingDefinition(),
                                                      m_step.WorkspacePages(), m_step.ShownPage(), side, area,
                                                      m_step.GetActiveLayoutEditor());
        apply.Resolution = SkinEnvironment::ScreenResolution();
        apply.BorderId = borderId;
        apply.ParameterValue = parameterValue;
        apply.Color = colour;
        // An empty border id is the request to remove the border: Remove becomes true and BorderId
        // stays empty.
        apply.Remove = borderId.isEmpty();
        apply.Target = static_cast<int>(target);
        // No result is checked here, so the thumbnails from the shown page on are redrawn after
        // each call that returns, unlike the background case, which stops when Execute gives
        // false.
        apply.Execute();
        UpdateEditorThumbnails(m_step.ShownPage());
        return apply.LastTarget;
    }

private:
    TFraPluginKonfiguration &m_step;
};

} // namespace

void TFraPluginKonfiguration::ConnectLayoutChoice()
{
    auto editor = std::make_unique<TKonfigurationLayoutAuswahlEditor>(*this);
    ILayoutAuswahlEditor *side = editor.get();
    // The choice controller gets the new adapter before the assignment below destroys a previous
    // one, so it is not left pointing at a deleted object. Moving the unique_ptr does not move the
    // object, so side stays valid for the lambdas as long as m_layoutChoiceEditor keeps it.
    m_layoutChoice->SetLayoutEditorController(side);
    m_layoutChoiceEditor = std::move(editor);
    // A tile of a list dropped on the canvas, a page kept as own template,
    // "Letzte Auswahl wiederholen" of the canvas's menu.
    m_editorController->OnDrop = [this, side](TFraLayoutEditor &, QObject *source, int x, int y) {
        // Whether side has a drop handler is looked up at the moment of the drop, not while
        // wiring, so the handler may be set or replaced afterwards.
        RunGuarded("LayoutEditorDrop", QStringLiteral("Es ist ein Fehler aufgetreten."), [side, source, x, y] {
            if (side->OnDrop)
                side->OnDrop(source, x, y);
        });
        UpdateControlState();
    };
    m_editorController->OnUserTemplateSaved = [side](TPluginProjektUserTemplate &saved) {
        if (side->OnUserTemplateSaved)
            side->OnUserTemplateSaved(saved);
    };
    m_editorController->OnApplyRecentLayout = [side] {
        if (side->OnApplyRecentLayout)
            side->OnApplyRecentLayout();
    };
}

// Both controllers follow the same order: collaborators are set first, then Initialize runs, then
// the step registers with the matching command controller. The Services entries come last and call
// into the controllers prepared above.
void TFraPluginKonfiguration::InitializeChoicesAndBrowser()
{
    m_layoutChoice->SetStyleController(m_style.get());
    m_layoutChoice->SetDefinition(m_definition.get());
    m_layoutChoice->SetSkinController(SkinController());
    m_layoutChoice->SetPaintBox(PaintBox());
    m_layoutChoice->SetCommandController(m_layoutCommands.get());
    m_layoutChoice->Initialize();
    m_layoutChoice->OnCustomBackground = [this](bool showDialog, bool toFollowingPages, const QString &file,
                                                bool &done) {
        done = ChangeCustomBackground(showDialog, toFollowingPages, file);
    };
    // The list offers the page shown the layouts of its kind only.
    m_layoutChoice->PageKinds = &PageKinds();
    // Passed as a function so that the controller reads the current page at each question; a
    // copied number would be out of date after the next page change.
    m_layoutChoice->ShownPage = [this] { return m_shownPage; };
    m_layoutChoice->OnLayoutApplied = [this] {
        UpdateUsedFiles();
        UpdateControlState();
    };
    m_layoutCommands->RegisterTask(this);

    m_browser->UsedFiles = m_usedFiles.get();
    m_browser->mnuFiles = mnuFiles;
    m_browser->CommandController = m_explorerCommands.get();
    m_browser->SetSkinController(SkinController());
    m_browser->DoubleSided = false;
    m_browser->OnOpenImage = [this](const QString &file, bool readOnly) {
        if (!OnOpenImage)
            return;
        bool changed = false, saved = false;
        OnOpenImage(file, readOnly, changed, saved);
    };
    m_browser->Initialize();
    m_browser->ApplySettings();
    m_browser->SetBrowseDrive(m_browseDrive);
    m_explorerCommands->RegisterTask(this);

    // What the step asks of them.
    Services.SyncLayoutChoice = [](TFraPluginKonfiguration &f) { f.m_layoutChoice->Refresh(); };
    // Joins each selected name with the browser's current folder: folder D:/Bilder and name a.jpg
    // give D:/Bilder/a.jpg. Without a current folder the list is empty, as bare names would say
    // nothing about their place.
    Services.SelectedFiles = [this] {
        QStringList out;
        const QString folder = m_browser->GetCurrentPath();
        if (folder.isEmpty())
            return out;
        for (const QString &name : static_cast<TExplorerFileList *>(lstFiles)->SelectedNames())
            out << QDir(folder).filePath(name);
        return out;
    };
    Services.IsHidingUsedFiles = [this] { return m_browser->HideUsedFiles(); };
    Services.SetHideUsedFiles = [this](bool hide) { m_browser->SetHideUsedFiles(hide); };
    Services.BrowserFiles = [this](QString &folder, QStringList &names, QSet<QString> &marked) {
        folder = m_browser->GetCurrentPath();
        names.clear();
        marked.clear();
        if (folder.isEmpty())
            return;
        auto *list = static_cast<TExplorerFileList *>(lstFiles);
        // The path is cut to its file name so that names and marked hold the same form and an
        // entry of one can be looked up in the other.
        for (const auto &file : list->Model()->Files())
            names << QFileInfo(file.path).fileName();
        for (const QString &name : list->SelectedNames())
            marked.insert(name);
    };
    Services.RemoveUnusedFiles = [](TFraPluginKonfiguration &f) {
        if (!f.m_project || !f.m_project->Category)
            return;
        TFraPluginKonfigurationExplorerController::TPageLayouts pages;
        for (const auto &page : f.m_pages)
            pages.push_back(page.get());
        // The files on the current pages are added to the used ones before anything is removed;
        // the other way round, a file just placed on a page could still count as unused. The last
        // argument of the removal is the reverse of the hide setting: true when used files are
        // shown.
        f.m_browser->AddUsedFiles(pages);
        f.m_browser->RemoveUnusedFiles(pages, f.m_project->Category->Id, !f.m_browser->HideUsedFiles());
    };
}

// Called on each rebuild of the workspace. Without a canvas the handlers are cleared and none are
// set, so the commands have nothing to call.
void TFraPluginKonfiguration::RegisterEditorCommands()
{
    m_editorCommands->ClearHandlers();
    if (!m_editor)
        return;
    // The skin's "layouteditor.*" buttons act on the visible canvas's selection.
    const auto on = [this](void (TFraLayoutEditor::*operation)()) {
        // The inner lambda takes operation by value because the helper is a local that ends with
        // this method while the handler lives on in m_editorCommands. The canvas is fetched when
        // the command runs, so a button pressed without an active canvas only updates the
        // controls.
        return [this, operation](TFraPluginCommandDispatcher *) {
            RunGuarded("LayoutEditorCommand", QStringLiteral("Es ist ein Fehler aufgetreten."), [this, operation] {
                if (TFraLayoutEditor *editor = GetActiveLayoutEditor()) {
                    (editor->*operation)();
                    UpdateEditorThumbnail(-1);
                }
                UpdateControlState();
            });
        };
    };
    m_editorCommands->SetRotateImageLeft(on(&TFraLayoutEditor::RotateImageLeft));
    m_editorCommands->SetRotateImageRight(on(&TFraLayoutEditor::RotateImageRight));
    m_editorCommands->SetBringAreaToFront(on(&TFraLayoutEditor::BringAreaToFront));
    m_editorCommands->SetSendAreaToBack(on(&TFraLayoutEditor::SendAreaToBack));
    m_editorCommands->SetDuplicateArea(on(&TFraLayoutEditor::DuplicateArea));
    m_editorCommands->SetDeleteArea(on(&TFraLayoutEditor::DeleteArea));
    m_editorCommands->SetRemoveBorder(on(&TFraLayoutEditor::RemoveBorder));
    const auto add = [this](bool text) {
        return [this, text](TFraPluginCommandDispatcher *) {
            RunGuarded("LayoutEditorCommand", QStringLiteral("Es ist ein Fehler aufgetreten."), [this, text] {
                if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
                    text ? editor->NewTextArea() : editor->NewImageArea();
                UpdateControlState();
            });
        };
    };
    m_editorCommands->SetNewImageArea(add(false));
    m_editorCommands->SetNewTextArea(add(true));
    m_editorCommands->SetEditImage([this](TFraPluginCommandDispatcher *) {
        RunGuarded("LayoutEditorCommand", QStringLiteral("Es ist ein Fehler aufgetreten."), [this] {
            if (GetActiveLayoutEditor())
                m_editorController->EditImage();
            UpdateEditorThumbnail(-1);
        });
    });
}

void TFraPluginKonfiguration::ApplyAdvancedModeToEditor()
{
    if (!m_editor)
        return;
    // The mode is changed by a toggle, so the wanted state is compared with the present one first;
    // an unconditional call would switch the mode back on every second run. If the settings and
    // the canvas both have it on, only the raster options are set.
    const TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    if (mode.Active) {
        if (!m_editor->AdvancedMode())
            m_editor->ToggleAdvancedMode(mode.ImageAreaSeparation);
        m_editor->SetRasterOptions(mode.GridVisible, mode.GridActive);
    } else {
        if (m_editor->AdvancedMode())
            m_editor->ToggleAdvancedMode(mode.ImageAreaSeparation);
        // Outside advanced mode both raster options are turned off, whatever the grid settings
        // say; those are not changed here and count again once the mode is active.
        m_editor->SetRasterOptions(false, false);
    }
}

} // namespace pelvaro
