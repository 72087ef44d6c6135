#pragma once

// The design step of a design plug-in's wizard: the frame every product's own
// design frame derives from. Its surface is the skin "layout_konfiguration.xml"
// of the plug-in's skin folder (or the template's own design skin): the page
// strip, the style and page-count combos, the place of the layout editor, the
// choice lists and the image browser, and the step's 14 skin buttons.
//
// While a project is open the frame holds a working copy of the project's
// template definition and a workspace of page layouts; the visible layout
// editor canvas shows one of them. Leaving the step forwards (or switching to
// another part of a combination) copies the workspace back into the project.
//
// Commands that other units carry out (page clipboard, the full-screen
// preview, the image browser, custom backgrounds and borders, autofill) are
// reached through TFraPluginKonfigurationServices; a service that is not set
// leaves its command without effect.

#include "plugin/common/gui/ufraplugintask.h"

#include "business/settings/upluginsusersettings.h"
#include "gui/skin/ufingerhold.h"
#include "gui/skin/uskinvalues.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QPushButton>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QMenu;

class QTimer;

namespace pelvaro {

class ITimer;
class TFraLayoutEditor;
class TFrmPluginBackgroundCustomizeDlg;
class TFrmPluginAutofillDlg;
class TFrmPluginBorderCustomizeDlg;
class TFrmPluginStatus;
class TFrmPluginKonfigurationBackgroundIncompatibleDlg;
class TPluginProjektPageLayoutBackground;
class TPluginProjektPageLayoutImageArea;
class TFraPluginKonfigurationLayoutEditorController;
class TFraPluginKonfigurationLayoutAuswahlController;
class TFraPluginKonfigurationLayoutCommandController;
class TFraPluginKonfigurationExplorerController;
class TFraPluginKonfigurationExplorerCommandController;
class ILayoutAuswahlEditor;
class TFrmPluginKonfigurationPreview;
class TLayoutEditorActionLayoutChange;
class TFraLayoutEditorCommandController;
class TFraPluginKonfigurationAdvancedModeCommandController;
class TFraPluginKonfigurationAutoSaveController;
class TFraPluginKonfigurationPageLst;
class TFraPluginKonfigurationSeitenAnzahlAuswahlController;
class TFraPluginKonfigurationStyleAuswahlController;
class TPluginExplorerSelectedFiles;
class TPluginKonfigurationWizardProjectData;
class TPluginKonfigurationWizardSeitenProvider;
class TPluginProdukt;
class TPluginProduktKombinationNavigator;
class TPluginProjektChangeManager;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginKatalogSettings;
class TPluginPageKinds;
class TSkinGuiButton;
class TFraPluginKonfiguration;

// What the design step asks of the units around it.
// Each is optional; the page clipboard, the full-screen preview and autofill
// have the step's own defaults (SetDefaultServices).
struct TFraPluginKonfigurationServices
{
    // The page clipboard: the shown page in, the held page onto the shown page.
    std::function<void(TFraPluginKonfiguration &)> CopyPage;
    std::function<void(TFraPluginKonfiguration &)> PastePage;
    // The full-screen preview of the workspace, modal; captions of the page strip.
    std::function<void(TFraPluginKonfiguration &, const QStringList &captions)> ShowFullscreenPreview;
    // The custom background (file empty: ask with the dialog; doubleSided: a
    // picture of the file list over the whole spread); answers whether it was
    // applied and whether only the shown page changed.
    std::function<bool(TFraPluginKonfiguration &, bool showDialog, bool toFollowingPages, const QString &file,
                       bool doubleSided, bool &currentPageOnly)>
        ChangeCustomBackground;
    // The image browser's selected files (full paths), the one under the
    // pointer first when the menu opens over it.
    std::function<QStringList()> SelectedFiles;
    // The border dialog on the selected image or pages; answers whether only
    // the shown page changed, or throws EAbort when cancelled.
    std::function<bool(TFraPluginKonfiguration &)> ChangeBorder;
    // Autofill: answers false when the customer cancelled.
    std::function<bool(TFraPluginKonfiguration &)> Autofill;
    // The image browser's used-files switch.
    std::function<bool()> IsHidingUsedFiles;
    std::function<void(bool hide)> SetHideUsedFiles;
    // The image browser's folder, its files in the list's order and the marked
    // ones (autofill takes its pictures from there).
    std::function<void(QString &folder, QStringList &files, QSet<QString> &marked)> BrowserFiles;
    // Imported copies no page uses any more are deleted and forgotten.
    std::function<void(TFraPluginKonfiguration &)> RemoveUnusedFiles;
    // A picture dropped onto the canvas at a canvas point: answers the working
    // copy's file name (empty when nothing was placed).
    std::function<QString(TFraPluginKonfiguration &, const QString &file, QPoint point)> AddImage;
    // The layout choice controller: keep the lists in step with the shown side.
    std::function<void(TFraPluginKonfiguration &)> SyncLayoutChoice;
    // Saving the project (the wizard's save controller); explicit: asked by the customer.
    std::function<void(TFraPluginKonfiguration &, bool explicitSave)> SaveProjekt;
    // The layout choice controller's last choice: a border the customer chose
    // in "Rahmen bearbeiten", whether a custom background went on.
    std::function<void(const QString &borderId, const QString &parameterValue, TColor colour)> RememberBorder;
    std::function<void(bool applied)> CustomBackgroundDone;
};

class TFraPluginKonfiguration : public TFraPluginTask
{
    Q_OBJECT
public:
    explicit TFraPluginKonfiguration(QWidget *owner = nullptr);
    ~TFraPluginKonfiguration() override;

    static constexpr const char *DefaultSkinFile = "layout_konfiguration.xml";

    QString ClassName() const override { return QStringLiteral("TFraPluginKonfiguration"); }
    void CreateSkinControls() override;
    void UpdateSkinVariables() override;
    void Initialize() override;
    void Finalize() override;
    void Activate() override;
    void HandleShortCut(int shortCut, bool &handled) override;
    void UpdateSize() override;

    // What each product's frame adds.
    virtual void UpdatePageCaptions();
    // Called for every workspace page a layout went to (from the list, by
    // autofill, by pasting, by a user template, when the project is opened).
    virtual void UpdatePageLayout(TPluginProjektPageLayout &) {}
    // Which template layouts the product's pages take by their kind (a
    // calendar's cover takes no month layout): the canvas, the layout list and
    // autofill keep to them. Every layout fits every page by default.
    virtual const TPluginPageKinds &PageKinds() const;
    virtual TPluginKatalogSettings *GetPluginSettings();
    virtual void UpdateDefinition() {}
    // Inserts count pages: after the second-to-last page when insertRight,
    // else at the end (a double-sided product's back cover stays last); the
    // pages take the template's layout for any page.
    virtual void InsertPages(bool insertRight, bool fixedPageCount, int count, bool askForCount);

    // A product's step adds the states of its own buttons.
    virtual void UpdateControlState();
    void SavePreviewImage();
    virtual void UpdateProjektData();
    // kind 0: the step forgets its project; 1: and the whole temp folder is
    // emptied; 2: and the project's temp folder.
    virtual void Reset(int kind);
    virtual void InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project);
    virtual void InitializeProjekt(TPluginKonfigurationWizardProjectData &project);
    // The pages into the workspace, each dated by UpdatePageLayout; with a
    // status window: "Seitenlayouts initialisieren" and the share done.
    void ApplyNewPageLayouts(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                             TFrmPluginStatus *status = nullptr);
    void ActivateKonfiguration();
    void ConfirmSave(const QString &question);
    void SaveProjekt(bool explicitSave);
    // The wizard's "saveProject": saves asking for the name; a failure is
    // reported to the customer and the workspace stays as it is.
    void SaveProjektClick();
    void AutoSave(bool force);
    // The autosave now, with what the canvas shows taken into the page first.
    // While the pages are being rebuilt (a project opened, a part of a set
    // shown) the autosave waits until they are whole again: false then.
    bool AutoSaveNow();
    // The timer's autosave of long work on one page (not forced; nothing
    // while the step shows no project).
    void TimedAutoSave();
    bool IsRebuilding() const { return m_rebuilding; }
    bool UpdateSkinFileName(bool force);
    void UpdateProduktKategorieButtons();
    void SetBrowseDir(const QString &folder) { m_browseDir = folder; }
    // The customer's medium the plug-in runs for: the browser shows it alone
    // and opens where its pictures are.
    void SetBrowseDrive(QChar drive);
    QString GetBrowseDir() const { return m_browseDir; }
    void ClickAutofill();
    void ShowSelectedPage();
    TFraLayoutEditor *GetActiveLayoutEditor() const;
    void UpdatePageCountSelection();
    void UpdateUsedFiles();

    // The step's commands.
    void btnPreviousClick();
    void btnNextClick();
    void btnPagePreviousClick();
    void btnPageNextClick();
    void btnPageCopyClick();
    void btnPageInsertClick();
    void btnPreviewClick();
    void btnPreviewFullscreenClick();
    void btnLayoutEditorUndoClick();
    void btnExplorerShowUsedFilesClick();
    void btnAdvancedModeClick();
    void btnBackgroundCustomClick(const QString &file = QString(), bool doubleSided = false);
    // The custom background on the shown page or from it on (file empty: the
    // dialog asks); answers whether it was applied.
    bool ChangeCustomBackground(bool showDialog, bool toFollowingPages, const QString &file, bool doubleSided = false);
    // Before the file list's menu opens: its background entries for a selection.
    void mnuFilesPopup();
    void btnBorderCustomClick();
    void btnAutofillClick();
    void ToggleImageAreaSeparation();
    void ToggleRasterDisplay();
    void ToggleRasterAlign();
    bool ChangePageCount(int count);
    bool DeleteTrailingPages(int layouts);
    bool EditorFileDrop(const QStringList &files, QPoint paintBoxPoint);
    void CanvasHeld();
    // The page's menu where the finger rested (a right click there), the hold
    // having become one at moment (TFingerTime's clock).
    void OpenCanvasMenu(QPoint at, qint64 moment);
    bool EditorFileDragOver(QPoint paintBoxPoint) const;
    bool CheckProjectsComplete();
    void SaveAdvancedModeSettings();

    // The workspace.
    void RecreateWorkspace(int layoutCount);
    // Shows that page in the canvas (-1: none) after committing the one shown.
    void ShowPage(int index);
    void GoToRelativePage(int delta);
    void UpdateEditorThumbnail(int index);
    int ShownPage() const { return m_shownPage; }
    int LayoutCount() const { return static_cast<int>(m_pages.size()); }
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &WorkspacePages() { return m_pages; }
    TPluginProjektDefinition &WorkingDefinition() const { return *m_definition; }
    // An empty page of the product's own layout class (a calendar's knows its areas).
    std::unique_ptr<TPluginProjektPageLayout> NewPageLayout() const;
    TPluginKonfigurationWizardSeitenProvider &PageProvider() const { return *m_provider; }
    TPluginExplorerSelectedFiles &UsedFiles() const { return *m_usedFiles; }
    TPluginKonfigurationWizardProjectData *CurrentProject() const { return m_project; }
    // The id of the style chosen in "cbxStyle" (empty: none).
    QString SelectedStyleId() const;
    TSkinGuiButton *SkinButton(const QString &name) const;
    // The editing side: the pages, the visible and the buffer canvas, their menu.
    TFraPluginKonfigurationLayoutEditorController &EditorController() const { return *m_editorController; }
    // The choice lists' controller (tab control "tabLayout") and the image
    // browser (tab control "tabFiles").
    TFraPluginKonfigurationLayoutAuswahlController &LayoutChoice() const { return *m_layoutChoice; }
    TFraPluginKonfigurationExplorerController &Browser() const { return *m_browser; }

    static TPluginsUserSettingsAdvancedMode &GetAdvancedModeSettings();

    std::vector<const TPluginProdukt *> ProduktList; // not owned
    std::function<void()> OnPrevious;
    std::function<void()> OnNext;
    std::function<void(const QString &categoryId)> OnSwitchProduct;
    std::function<void(const QString &file, bool readOnly, bool &changed, bool &saved)> OnOpenImage;
    std::function<void()> OnLayoutEditorActiveChange;
    // "Abbrechen": the wizard asks whether to end the run.
    std::function<void()> OnCancelQuery;
    TFraPluginKonfigurationServices Services;
    // The status window of the operation that opens a project or switches to
    // another part of a set (not owned; InitializeProjekt reports into it).
    TFrmPluginStatus *StatusWindow = nullptr;
    // Shows the full-screen preview modally (tests replace it).
    static std::function<void(TFrmPluginKonfigurationPreview &)> ShowPreviewModal;
    // Asks for a page count ("Seitenanzahl ändern"), preset; 0: cancelled.
    static std::function<int(int preset)> AskPageCount;
    // Show "Rahmen bearbeiten" and "Hintergrund bearbeiten" modally, true for
    // OK (tests answer them; empty: the dialogs' own).
    static std::function<bool(TFrmPluginBorderCustomizeDlg &)> ShowBorderDialog;
    static std::function<bool(TFrmPluginBackgroundCustomizeDlg &)> ShowBackgroundDialog;
    // Shows the "Autofill Assistent" modally, true for Start (tests answer it;
    // empty: the dialog's own).
    static std::function<bool(TFrmPluginAutofillDlg &)> ShowAutofillDialog;
    // The hidden canvas borders and backgrounds render pages on.
    TFraLayoutEditor *BufferEditor();
    // For the choice lists: a template's background on that side of the page
    // shown (mode 1) or of it and every following page (mode 2), pages whose
    // layout lacks it listed in "Hintergrund anpassen"; a border on the area
    // (target 0), the page shown (1), it and the following pages (2) or all
    // pages (3). Both answer what was done (0 / -1 nothing); the caller shows
    // the page again and keeps its undo step for the page shown only.
    int ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                const TPluginProjektPageLayoutBackground &background,
                                TPluginProjektPageLayoutSideType side, int mode);
    int ApplyImageBorder(TPluginProjektPageLayoutImageArea *area, TPluginProjektPageLayoutSideType side,
                         const QString &borderId, const QString &parameterValue, TColor colour, int target);
    // Shows "Hintergrund anpassen" modally (tests read it; empty: the dialog's own).
    static std::function<void(TFrmPluginKonfigurationBackgroundIncompatibleDlg &)> ShowIncompatiblePages;
    // Asks the name a project is saved under (empty: "Projekt speichern");
    // false: cancelled.
    static std::function<bool(bool savedBefore, const QString &proposal, QString &name, bool &saveAsNew)> AskSaveName;

    // Form components (placed by the skin).
    TFraPluginKonfigurationPageLst *FraPageLst = nullptr;
    QComboBox *cbxStyle = nullptr;
    QComboBox *cbxSeitenanzahl = nullptr;
    QWidget *pnlLayoutEditor = nullptr;
    // The choice lists and the image browser's folder tree and file list.
    QWidget *FraLayoutLst = nullptr;
    QWidget *FraBackgroundLst = nullptr;
    QWidget *FraUserTemplateLst = nullptr;
    QWidget *FraBorderLst = nullptr;
    QWidget *lstDirectories = nullptr;
    QWidget *lstFiles = nullptr;
    // The file list's menu: the two background entries, then the image
    // browser's "Anzeige", "Sortierung" and "Einstellungen".
    QMenu *mnuFiles = nullptr;
    QAction *mnuFilesImageAsBackground = nullptr;
    QAction *mnuFilesImageAsBackgroundDoubleSided = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void DoLayoutEditorActiveChange();
    void EditorContentChanged();
    void LayoutEditorActiveSideChange();
    // A selection in the visible canvas; by the customer, an image area's
    // picture is selected in the image browser when that option is on.
    void LayoutEditorActiveAreaChange(bool byUser);
    // The shown page was changed under the canvas: its areas are built anew.
    void ReloadShownPage();
    TFraPluginKonfigurationSeitenAnzahlAuswahlController &PageCountController() const { return *m_pageCount; }

private:
    void InitializePageCountSelection();
    // The change manager takes the project as shown now as unchanged.
    void TakeChangeSnapshot();
    std::unique_ptr<TLayoutEditorActionLayoutChange> CreateLayoutChangeUndo(int kind);
    void FinishLayoutChangeUndo(std::unique_ptr<TLayoutEditorActionLayoutChange> undo, bool currentPageOnly);
    void ApplyTemplateLayout(const TPluginProjektPageLayout &templateLayout, TPluginProjektPageLayout &page, int index);
    void BuildProvider();
    void ApplyAdvancedModeToEditor();
    void CreateEditorController();
    void RegisterEditorCommands();
    void ShowPageAndSelect(int index);
    QImage PagePicture(int index, int size);
    // The page with its pictures and texts, drawn by the hidden canvas (null
    // when the page is uninitialised or there is no canvas).
    QImage RenderPageContent(int index);
    // Strip thumbnails of pages with the customer's content are drawn by the
    // hidden canvas one page per turn of the event loop.
    void QueueContentThumbnail(int index);
    void RenderNextContentThumbnail();
    void RunGuarded(const char *name, const QString &message, const std::function<void()> &action);
    void SetDefaultServices();
    void CopyShownPage();
    void PasteOnShownPage();
    bool RunAutofill();
    void SaveThroughWizard(bool saveAs);
    bool RunBorderController();
    bool RunBackgroundCustomController(bool showDialog, bool toFollowingPages, const QString &file, bool doubleSided,
                                       bool &currentPageOnly);
    void ShowFullscreenPreview(const QStringList &captions);

    std::unique_ptr<TPluginProjektDefinition> m_definition;
    std::unique_ptr<TPluginKonfigurationWizardSeitenProvider> m_provider;
    std::unique_ptr<TFraPluginKonfigurationAutoSaveController> m_autoSave;
    std::unique_ptr<TPluginExplorerSelectedFiles> m_usedFiles;
    std::unique_ptr<TFraPluginKonfigurationStyleAuswahlController> m_style;
    std::unique_ptr<TFraPluginKonfigurationSeitenAnzahlAuswahlController> m_pageCount;
    std::unique_ptr<TFraPluginKonfigurationAdvancedModeCommandController> m_advancedCommands;
    std::unique_ptr<TPluginProjektChangeManager> m_changes;
    std::unique_ptr<TPluginProduktKombinationNavigator> m_navigator;
    std::unique_ptr<TFraLayoutEditorCommandController> m_editorCommands;

    // The layout editor controller holds the workspace's pages and both canvases.
    std::unique_ptr<TFraPluginKonfigurationLayoutEditorController> m_editorController;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &m_pages; // the controller's
    TFraLayoutEditor *m_editor = nullptr; // the controller's visible canvas (owned by the paint box)
    bool m_editorLoaded = false;          // the canvas holds the shown page
    // Ends the outermost rebuild of the pages (outer); whole: they are, and
    // the autosave a stop asked for meanwhile runs now, else the last stays.
    void EndRebuild(bool outer, bool whole);
    bool m_rebuilding = false;            // the workspace pages are being replaced
    bool m_autoSaveWhenRebuilt = false;   // a stop asked for the autosave meanwhile
    bool m_pageCopied = false;            // "Einfügen" has a copied page to put down
    QPoint m_canvasPressPos{-1, -1};      // where a finger went down on the step (tap to place)
    std::unique_ptr<ITimer> m_canvasHold; // a finger held still on the page opens its menu
    TFingerHold m_canvasFinger;           // ... judged by when it pressed and lifted
    int m_shownPage = -1;
    std::vector<int> m_thumbnailQueue;     // pages whose strip picture the hidden canvas still draws
    QTimer *m_thumbnailTimer = nullptr;
    std::vector<TSkinGuiButton *> m_buttons; // owned by the paint box
    TPluginKonfigurationWizardProjectData *m_project = nullptr;
    QString m_browseDir;
    QChar m_browseDrive;
    // The page clipboard: a copy of a page and the side it was copied from.
    std::unique_ptr<TPluginProjektPageLayout> m_clipboardPage;
    TPluginProjektPageLayoutSideType m_clipboardSide = TPluginProjektPageLayoutSideType::stSingle;

    // The choice lists with their controller and the image browser (after the
    // editor controller: they go first).
    void InitializeChoicesAndBrowser();
    void ConnectLayoutChoice();
    std::unique_ptr<TFraPluginKonfigurationLayoutCommandController> m_layoutCommands;
    std::unique_ptr<TFraPluginKonfigurationLayoutAuswahlController> m_layoutChoice;
    std::unique_ptr<ILayoutAuswahlEditor> m_layoutChoiceEditor;
    std::unique_ptr<TFraPluginKonfigurationExplorerCommandController> m_explorerCommands;
    std::unique_ptr<TFraPluginKonfigurationExplorerController> m_browser;
};

} // namespace pelvaro
