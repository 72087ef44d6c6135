/*
 * Builds the surface of the design step and drives its skin, its buttons and the way from step to
 * step. The constructor makes the widgets, the file menu and the controllers; Initialize then
 * loads the skin, registers the commands and starts an empty workspace, so it has to run before
 * the step is used. The open project, the index of the shown page and the canvas are the shared
 * state: UpdateControlState reads them to set the buttons, and a change to them shows there only
 * after it has run again. Next and Previous walk through the parts of a combination first and
 * leave the step at its ends.
 */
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

namespace {

// The step's skin buttons in the order they are made.
const char *const kKonfigurationButtons[] = {
    "btnExplorerShowUsedFiles", "btnPrevious",   "btnNext",     "btnPageNext",         "btnPagePrevious",
    "btnBackgroundCustom",      "btnPageCopy",   "btnPageInsert", "btnPreviewFullscreen", "btnBorderCustom",
    "btnPreview",               "btnAutofill",   "btnLayoutEditorUndo", "btnLayoutEditorAdvanced"};

// A click that fails tells the customer and leaves the step as it was:
// nothing is thrown through Qt's event loop.
void KonfigurationReport(const QString &where, const QString &message, const std::exception &e)
{
    // Logged before the settings are asked for, so a failure leaves a trace even when there is no
    // settings instance to show the message.
    LogException(where, e);
    if (TPluginApplicationSettings::HasInstance())
        TPluginApplicationSettings::Instance().HandleException(message, e, 0, true);
}

} // namespace

// m_pages is a reference into the editor controller, so the controller has to exist first. C++
// initialises members in the order the header declares them, not in the order of this list:
// m_editorController must stay declared above m_pages.
TFraPluginKonfiguration::TFraPluginKonfiguration(QWidget *owner)
    : TFraPluginTask(owner),
      m_editorController(std::make_unique<TFraPluginKonfigurationLayoutEditorController>()),
      m_pages(m_editorController->Pages()),
      m_canvasFinger(TFraPluginKonfigurationPageLst::HoldMs)
{
    setObjectName(QStringLiteral("FraPluginKonfiguration"));
    // single shot: the handler runs once per press
    m_canvasHold = Services::CreateTimer();
    // The timer and the finger's own judgement use the same HoldMs constant as the page strip. If
    // they differed, the timer could ask about a hold that the finger does not yet count as one.
    m_canvasHold->SetInterval(TFraPluginKonfigurationPageLst::HoldMs);
    m_canvasHold->SetOnTimer([this] {
        m_canvasHold->Stop();
        // Only a finger still down when the station has taken in what the
        // display sent is held: a busy station's timer may run out before it
        // handles a quick tap's lift.
        m_canvasFinger.Due(this, [this] { CanvasHeld(); });
    });
    // Interval 0 with single shot means one start gives one call once the event loop is running
    // again. Clicks and repaints get their turn between two thumbnails, where a plain loop over
    // the queue would hold up the step.
    m_thumbnailTimer = new QTimer(this);
    m_thumbnailTimer->setSingleShot(true);
    m_thumbnailTimer->setInterval(0);
    connect(m_thumbnailTimer, &QTimer::timeout, this, [this] { RenderNextContentThumbnail(); });
    FraPageLst = new TFraPluginKonfigurationPageLst(this);
    FraPageLst->setObjectName(QStringLiteral("FraPageLst"));
    FraPageLst->OnPageClick = [this] {
        RunGuarded("ShowSelectedPage", QStringLiteral("Es ist ein Fehler aufgetreten."), [this] { ShowSelectedPage(); });
    };
    cbxStyle = new QComboBox(this);
    cbxStyle->setObjectName(QStringLiteral("cbxStyle"));
    // Twelve entries show at once; a longer list of styles scrolls.
    cbxStyle->setMaxVisibleItems(12);
    // Neither a click nor Tab gives this combo the keyboard, so keys pressed after choosing a
    // style are not spent on changing the style again.
    cbxStyle->setFocusPolicy(Qt::NoFocus);
    cbxSeitenanzahl = new QComboBox(this);
    cbxSeitenanzahl->setObjectName(QStringLiteral("cbxSeitenanzahl"));
    // A placeholder that only marks a place: the canvas takes over its geometry in Activate,
    // UpdateSize and UpdateSkinFileName. The panel itself stays hidden, so it does not cover the
    // canvas.
    pnlLayoutEditor = new QWidget(this);
    pnlLayoutEditor->setObjectName(QStringLiteral("pnlLayoutEditor"));
    pnlLayoutEditor->hide();
    // The skin places each list by its name; its tab controls show one at a time.
    const auto place = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // The lists are kept in typed locals because the members are plain QWidget pointers; SetLists
    // and the explorer controller further down need the real types. Being children of the step,
    // they are deleted by Qt together with it.
    auto *layouts = new TFraPluginPageLayoutAuswahlLst(this);
    auto *backgrounds = new TFraPluginPageLayoutBackgroundAuswahlLst(this);
    auto *userTemplates = new TFraPluginPageLayoutUserTemplateAuswahlLst(this);
    auto *borders = new TFraPluginPageLayoutBorderAuswahlLst(this);
    auto *tree = new TExplorerFolderTree(this);
    auto *files = new TExplorerFileList(this);
    FraLayoutLst = place(layouts, "FraLayoutLst");
    FraBackgroundLst = place(backgrounds, "FraBackgroundLst");
    // Of the choice lists only the layouts start visible, and of the browser's pair only the
    // files. The lists share their place, so a second visible one would lie over the first until a
    // tab is chosen.
    FraBackgroundLst->hide();
    FraUserTemplateLst = place(userTemplates, "FraUserTemplateLst");
    FraUserTemplateLst->hide();
    FraBorderLst = place(borders, "FraBorderLst");
    FraBorderLst->hide();
    lstDirectories = place(tree, "lstDirectories");
    lstDirectories->hide();
    lstFiles = place(files, "lstFiles");
    mnuFiles = new QMenu(this);
    mnuFiles->setObjectName(QStringLiteral("mnuFiles"));
    // Makes a menu entry that can be found by its object name and carries its choice as a number
    // in the action's data. Entries without a tag get 0.
    const auto entry = [](QMenu *menu, const char *name, const QString &caption, int tag = 0) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        return a;
    };
    mnuFilesImageAsBackground = entry(mnuFiles, "mnuFilesImageAsBackground", QStringLiteral("Bild als Hintergrund verwenden"));
    mnuFilesImageAsBackgroundDoubleSided = entry(mnuFiles, "mnuFilesImageAsBackgroundDoubleSided",
                                                 QStringLiteral("Bild als Doppelseiten-Hintergrund verwenden"));
    mnuFiles->addSeparator();
    QMenu *display = mnuFiles->addMenu(QStringLiteral("Anzeige"));
    display->menuAction()->setObjectName(QStringLiteral("mnuFilesDisplay"));
    // The tags do not follow the order in the menu: large is 2, medium 1, small 0 and details 3.
    // Reordering the entries must leave their numbers alone.
    entry(display, "mnuFilesDisplayThumbsLarge", QStringLiteral("Große Symbole"), 2);
    entry(display, "mnuFilesDisplayThumbsMedium", QStringLiteral("Mittelgroße Symbole"), 1);
    entry(display, "mnuFilesDisplayThumbsSmall", QStringLiteral("Kleine Symbole"), 0);
    display->addSeparator();
    entry(display, "mnuFilesDisplayDetails", QStringLiteral("Details"), 3);
    QMenu *sort = mnuFiles->addMenu(QStringLiteral("Sortierung"));
    sort->menuAction()->setObjectName(QStringLiteral("mnuFilesSort"));
    entry(sort, "mnuFilesSortOrderFilename", QStringLiteral("Dateiname"), 0);
    entry(sort, "mnuFilesSortOrderFiledate", QStringLiteral("Datum"), 1);
    entry(sort, "mnuFilesSortOrderExifCaptureDate", QStringLiteral("Aufnahmedatum"), 2);
    sort->addSeparator();
    // The direction tags start again at 0, so 1 is "Datum" among the sort fields but "Absteigend"
    // here. A tag has a meaning only together with the name of its entry.
    entry(sort, "mnuFilesSortDirectionAscending", QStringLiteral("Aufsteigend"), 0);
    entry(sort, "mnuFilesSortDirectionDescending", QStringLiteral("Absteigend"), 1);
    QMenu *options = mnuFiles->addMenu(QStringLiteral("Einstellungen"));
    options->menuAction()->setObjectName(QStringLiteral("mnuFilesOptions"));
    entry(options, "mnuFilesOptionPreviewOnHover", QStringLiteral("automatische Bildvorschau"))->setCheckable(true);
    entry(options, "mnuFilesOptionImageSelectedSynch", QStringLiteral("Bildauswahl an Bereich anpassen"))
        ->setCheckable(true);
    connect(mnuFiles, &QMenu::aboutToShow, this, [this] {
        RunGuarded("mnuFilesPopup", QStringLiteral("Es ist ein Fehler aufgetreten."), [this] { mnuFilesPopup(); });
    });
    // Both background entries share one handler; comparing the captured action with the
    // double-sided one decides whether the picture goes over the whole spread.
    for (QAction *background : {mnuFilesImageAsBackground, mnuFilesImageAsBackgroundDoubleSided})
        connect(background, &QAction::triggered, this, [this, background] {
            // The service is looked up at the time of the click, so it may be set after
            // construction. Unset or with nothing selected the click does nothing, and of several
            // selected files only the first is used.
            const QStringList selected = Services.SelectedFiles ? Services.SelectedFiles() : QStringList();
            if (!selected.isEmpty())
                btnBackgroundCustomClick(selected.first(), background == mnuFilesImageAsBackgroundDoubleSided);
        });

    // Without application settings the plain definition class stands in, because methods such as
    // UpdateSkinVariables and UpdatePageCaptions dereference m_definition without testing it.
    m_definition = TPluginApplicationSettings::HasInstance()
                       ? TPluginApplicationSettings::Instance().ProjektDefinitionClass()
                       : std::make_unique<TPluginProjektDefinition>();
    m_provider = std::make_unique<TPluginKonfigurationWizardSeitenProvider>();
    // GetPluginSettings is virtual, but a call from a constructor reaches this class's version,
    // not the override of a product's frame. Without settings the autosave controller is given 0.
    const TPluginKatalogSettings *settings = GetPluginSettings();
    m_autoSave = std::make_unique<TFraPluginKonfigurationAutoSaveController>(settings ? settings->AutoSave : 0);
    m_autoSave->ProgressWindow = [] { return std::make_unique<TFrmPluginStatus>(); };
    // Long work on one page is autosaved too, never while a dialog, a finger
    // or a rebuild of the pages holds the step.
    m_autoSave->StartTimer([this] { TimedAutoSave(); },
                           [this] { return !m_rebuilding && TFraPluginKonfigurationAutoSaveController::IsIdle(this); });
    m_usedFiles = std::make_unique<TPluginExplorerSelectedFiles>();
    m_style = std::make_unique<TFraPluginKonfigurationStyleAuswahlController>();
    m_pageCount = std::make_unique<TFraPluginKonfigurationSeitenAnzahlAuswahlController>();
    m_advancedCommands = std::make_unique<TFraPluginKonfigurationAdvancedModeCommandController>();
    m_changes = std::make_unique<TPluginProjektChangeManager>();
    m_navigator = std::make_unique<TPluginProduktKombinationNavigator>();
    m_editorCommands = std::make_unique<TFraLayoutEditorCommandController>();
    m_layoutCommands = std::make_unique<TFraPluginKonfigurationLayoutCommandController>();
    m_layoutChoice = std::make_unique<TFraPluginKonfigurationLayoutAuswahlController>();
    // Has to come after the four lists are made and before a skin is bound: UpdateSkinFileName
    // later gives the same controller its skin and tab control.
    m_layoutChoice->SetLists(layouts, backgrounds, userTemplates, borders);
    m_explorerCommands = std::make_unique<TFraPluginKonfigurationExplorerCommandController>();
    m_browser = std::make_unique<TFraPluginKonfigurationExplorerController>(tree, files);
    // The defaults go in first, so the AddImage assigned below is the one that counts whatever the
    // defaults set.
    SetDefaultServices();
    // A picture dropped onto the page goes through the editor controller
    // (refusals of station folders, the Adobe RGB question) into the
    // project's temp folder.
    // The used files know the copy by its name in the project, as the pages do.
    Services.AddImage = [](TFraPluginKonfiguration &f, const QString &file, QPoint point) {
        // Stays empty when no project is open or the controller places nothing, and an empty
        // answer tells the caller just that. Otherwise the folder is cut off: "temp/p1/a.jpg" is
        // answered as "a.jpg".
        QString working;
        if (f.m_project)
            f.m_editorController->AddImage(file, point, f.m_project->GetTempDir(), working);
        return working.isEmpty() ? working : QFileInfo(working).fileName();
    };
}

TFraPluginKonfiguration::~TFraPluginKonfiguration()
{
    // The body of a destructor runs before the members are destroyed, so the command controllers
    // still exist here and can forget this task. Left registered, they would hold a pointer to a
    // step that is gone.
    m_editorCommands->UnregisterTask(this);
    m_advancedCommands->UnregisterTask(this);
    m_layoutCommands->UnregisterTask(this);
    m_explorerCommands->UnregisterTask(this);
    // The lists' controller lets go of the editing side before it goes.
    m_layoutChoice->SetLayoutEditorController(nullptr);
}

// Null when there are no application settings. Callers have to test for it, as the constructor
// does.
TPluginKatalogSettings *TFraPluginKonfiguration::GetPluginSettings()
{
    return TPluginApplicationSettings::HasInstance() ? &TPluginApplicationSettings::Instance().PluginSettings()
                                                     : nullptr;
}

TPluginsUserSettingsAdvancedMode &TFraPluginKonfiguration::GetAdvancedModeSettings()
{
    // One fallback object for the whole process, so that a reference can be returned without
    // application settings. Changes made to it last while the program runs but do not reach the
    // user settings.
    static TPluginsUserSettingsAdvancedMode none;
    if (!TPluginApplicationSettings::HasInstance())
        return none;
    return TPluginApplicationSettings::Instance().GetUserSettings().Plugins.AdvancedMode;
}

// Runs a command so that its failure ends here: the error is logged under class and command name
// and the customer sees the message. Handlers are tried in order, so an EAbort ends in the first
// one and brings no second message after that of the check which threw it.
void TFraPluginKonfiguration::RunGuarded(const char *name, const QString &message, const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
        // a check told the customer
    } catch (const std::exception &e) {
        KonfigurationReport(Format("%s.%s", ClassName(), QString::fromLatin1(name)), message, e);
    }
}

void TFraPluginKonfiguration::CreateSkinControls()
{
    TFraPluginTask::CreateSkinControls();
    using TClick = void (TFraPluginKonfiguration::*)();
    // Entry i belongs to entry i of kKonfigurationButtons, and both lists have 14 entries. The
    // loop below runs over the names, so a name added there without a handler here would read past
    // the end of this array.
    const TClick handlers[] = {&TFraPluginKonfiguration::btnExplorerShowUsedFilesClick,
                               &TFraPluginKonfiguration::btnPreviousClick,
                               &TFraPluginKonfiguration::btnNextClick,
                               &TFraPluginKonfiguration::btnPageNextClick,
                               &TFraPluginKonfiguration::btnPagePreviousClick,
                               nullptr, // the custom background takes a file
                               &TFraPluginKonfiguration::btnPageCopyClick,
                               &TFraPluginKonfiguration::btnPageInsertClick,
                               &TFraPluginKonfiguration::btnPreviewFullscreenClick,
                               &TFraPluginKonfiguration::btnBorderCustomClick,
                               &TFraPluginKonfiguration::btnPreviewClick,
                               &TFraPluginKonfiguration::btnAutofillClick,
                               &TFraPluginKonfiguration::btnLayoutEditorUndoClick,
                               &TFraPluginKonfiguration::btnAdvancedModeClick};
    for (std::size_t i = 0; i < std::size(kKonfigurationButtons); ++i) {
        const QString name = QString::fromLatin1(kKonfigurationButtons[i]);
        const TClick handler = handlers[i];
        // Name and handler are captured by value because both are gone when the loop turn ends,
        // long before the first click. The null handler, index 5, stands for btnBackgroundCustom,
        // which is called with its default empty file and so asks with the dialog.
        m_buttons.push_back(AddSkinButton(name, [this, name, handler](TSkinGuiControl *) {
            RunGuarded("SkinButtonClick", QStringLiteral("Es ist ein Fehler aufgetreten."), [this, handler] {
                if (handler)
                    (this->*handler)();
                else
                    btnBackgroundCustomClick();
            });
        }));
    }
    // "Abbrechen": the wizard asks whether the run ends.
    m_buttons.push_back(AddSkinButton(QStringLiteral("btnCancel"), [this](TSkinGuiControl *) {
        RunGuarded("btnCancelClick", QStringLiteral("Es ist ein Fehler aufgetreten."), [this] {
            if (OnCancelQuery)
                OnCancelQuery();
        });
    }));
}

// Looks the button up by name without regard to case. Null is an ordinary answer, so a caller has
// to test it before use. The buttons belong to the paint box and must not be deleted through this
// pointer.
TSkinGuiButton *TFraPluginKonfiguration::SkinButton(const QString &name) const
{
    for (TSkinGuiButton *b : m_buttons)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void TFraPluginKonfiguration::UpdateSkinVariables()
{
    TFraPluginTask::UpdateSkinVariables();
    TSkinController *skin = SkinController();
    // Without a skin or before the definition has an id there is nothing to describe. The skin
    // then keeps only what the base class put in.
    if (!skin || m_definition->Id.isEmpty())
        return;
    // A reference to the skin's own list, so the entries below are added behind those of the base
    // class.
    QStringList &v = skin->Variables;
    const QString category = m_project && m_project->Category ? m_project->Category->Id : QString();
    v.append(QStringLiteral("GRUPPE=") + category);
    v.append(QStringLiteral("EXPERTMODE=") + (GetAdvancedModeSettings().Active ? QStringLiteral("on") : QStringLiteral("off")));
    // GetPagesMax is asked only when the provider knows page counts; otherwise the skin gets 0.
    v.append(QStringLiteral("PAGESMAX=") + QString::number(m_provider->Counts().empty() ? 0 : m_provider->GetPagesMax()));
    // "last" also stands for a product outside a combination, as nothing follows it. A set of
    // three parts gives "first", "any" and "last"; a set of two gives "first" and "last".
    QString position = QStringLiteral("last");
    if (m_navigator->IsCombination() && m_navigator->HasNext())
        position = m_navigator->HasPrevious() ? QStringLiteral("any") : QStringLiteral("first");
    v.append(QStringLiteral("GRUPPENPOS=") + position);
    // Counting the pages needs the wizard's data and an analyzer, so it is done only for a
    // definition whose overlay elements depend on conditions. Otherwise PAGES is missing from the
    // list.
    if (m_definition->HasConditionalOverlayElements() && WizardData) {
        TPluginKonfigurationWizardSeitenanalyzer analyzer;
        analyzer.Initialize(WizardData);
        v.append(QStringLiteral("PAGES=") + QString::number(analyzer.GetMaxPages()));
    }
    // Has to stay the last step: the layout editor takes over the list as it is now, and a
    // variable appended afterwards would reach the skin but not the editor.
    TFraLayoutEditor::GetSkinVariables() = v;
}

void TFraPluginKonfiguration::Initialize()
{
    TFraPluginTask::Initialize();
    InitSkin();
    // Picture files dragged onto the page being designed (tiles of the step's
    // own lists reach the canvas through the paint box).
    PaintBox()->installEventFilter(this);
    m_editorCommands->RegisterTask(this);
    // The three handlers are set before the commands are registered, so none of these commands can
    // arrive while its handler is still empty.
    m_advancedCommands->OnImageAreaSeparation = [this](TFraPluginCommandDispatcher *) { ToggleImageAreaSeparation(); };
    m_advancedCommands->OnRasterDisplay = [this](TFraPluginCommandDispatcher *) { ToggleRasterDisplay(); };
    m_advancedCommands->OnRasterAlign = [this](TFraPluginCommandDispatcher *) { ToggleRasterAlign(); };
    m_advancedCommands->RegisterTask(this);
    InitializeChoicesAndBrowser();
    // A new choice in the page-count combo goes on to ChangePageCount. An error there is reported
    // like that of a button and does not travel up into the combo's signal.
    m_pageCount->OnChange = [this] {
        RunGuarded("cbxSeitenanzahlChange", QStringLiteral("Es ist ein Fehler aufgetreten."),
                   [this] { ChangePageCount(m_pageCount->GetPageCount()); });
    };
    // Zero layouts: the step comes up without pages, and opening a project fills the workspace.
    RecreateWorkspace(0);
    // The theme packages' borders join the border catalogue.
    TPluginImageBorderThemeLayoutDecorator().Execute();
    // Comes last because it reads what the steps above set up: the skin's buttons, the command
    // controllers and the workspace.
    UpdateControlState();
}

void TFraPluginKonfiguration::Finalize()
{
    // Clearing the skin frees its tab control: the lists' controller lets go of it first.
    m_layoutChoice->SetTabControl(nullptr);
    TFraPluginTask::Finalize();
    SaveAdvancedModeSettings();
}

// Only remembers the drive. A browser that is already open is not moved by this call.
void TFraPluginKonfiguration::SetBrowseDrive(QChar drive)
{
    m_browseDrive = drive;
}

void TFraPluginKonfiguration::Activate()
{
    TFraPluginTask::Activate();
    // The canvas does not follow the panel by itself, so it gets the panel's place again whenever
    // the step is activated. Before a canvas exists there is nothing to place.
    if (m_editor)
        m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
    m_browser->OpenStartFolder(m_browseDir);
}

// Activate is virtual, so a product's own version runs here. The buttons are refreshed after it
// because this class's Activate does not do so.
void TFraPluginKonfiguration::ActivateKonfiguration()
{
    Activate();
    UpdateControlState();
}

// Offers the key to the base class, then to the page keys and last to the paint box, each only
// while nobody has handled it. Without an open project Page Up and Page Down go straight on to the
// paint box.
void TFraPluginKonfiguration::HandleShortCut(int shortCut, bool &handled)
{
    TFraPluginTask::HandleShortCut(shortCut, handled);
    if (!handled && m_project) {
        if (shortCut == Qt::Key_PageUp) {
            // Set before the page is turned, so the key counts as used even when the turn fails.
            // The paint box would otherwise get the same key after the error message.
            handled = true;
            RunGuarded("btnPagePreviousClick", QStringLiteral("Es ist ein Fehler aufgetreten."),
                       [this] { btnPagePreviousClick(); });
        } else if (shortCut == Qt::Key_PageDown) {
            handled = true;
            RunGuarded("btnPageNextClick", QStringLiteral("Es ist ein Fehler aufgetreten."),
                       [this] { btnPageNextClick(); });
        }
    }
    if (!handled && PaintBox())
        PaintBox()->HandleShortCut(shortCut, handled);
}

void TFraPluginKonfiguration::UpdateSize()
{
    PELVARO_TRY
    {
        const QSize before = pnlLayoutEditor->size();
        TFraPluginTask::UpdateSize();
        if (m_editor && pnlLayoutEditor->size() != before) {
            // ShowPage(-1) commits what the canvas holds while it still has its old size and
            // leaves no page shown during the change. That is why the index is kept: with page 3
            // shown, the step goes from 3 to -1, resizes, and returns to 3.
            const int shown = m_shownPage;
            ShowPage(-1);
            // Both canvases take the new place; the shown page is loaded again.
            m_editorController->UpdateSize(pnlLayoutEditor->geometry());
            ShowPage(shown);
        }
    }
    PELVARO_RETHROW("%s.UpdateSize", ClassName())
}

void TFraPluginKonfiguration::UpdatePageCaptions()
{
    // Page numbers; a double-sided product's first and last pages are its covers.
    const bool doublePage = m_definition->GetSidesPerPage() == 2;
    // The count comes from the strip and not from the workspace, so a caption is never set for an
    // entry the strip lacks.
    const int n = FraPageLst->PageCount();
    for (int i = 0; i < n; ++i) {
        // With five double-sided entries the captions are "Umschlag", "1 - 2", "3 - 4", "5 - 6"
        // and "Rückseite": entry 2 gives 2*2-1 and 2*2. The first entry is tested first, so a
        // single one is "Umschlag". A single-sided product simply counts from 1.
        QString caption;
        if (doublePage)
            caption = i == 0 ? QStringLiteral("Umschlag") : i == n - 1 ? QStringLiteral("Rückseite")
                                                          : QStringLiteral("%1 - %2").arg(2 * i - 1).arg(2 * i);
        else
            caption = QString::number(i + 1);
        FraPageLst->SetPageCaption(i, caption);
    }
}

// Works out the button states anew from the project, the shown page and the editor instead of
// tracking changes, so it may be called at any time and repeatedly. Without a paint box it does
// nothing.
void TFraPluginKonfiguration::UpdateControlState()
{
    // Counts how far the update has come, for the error text only. A message with
    // "DebugFortschritt 4" means that finding the active editor or setting the undo button failed.
    // The numbers need not be consecutive, but each has to be set before the part it stands for.
    int stage = 0;
    try {
        TSkinGuiPaintbox *box = PaintBox();
        if (!box)
            return;
        // Gathers the changes between begin and end. The guard calls EndUpdate even when a line
        // below throws; the paint box would otherwise stay in its update.
        box->BeginUpdate();
        const auto done = qScopeGuard([box] { box->EndUpdate(); });
        stage = 1;
        // The border button appears only when the open project's category names a border set;
        // without a project it is hidden.
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnBorderCustom")))
            b->SetVisible(m_project && m_project->Category && !m_project->Category->BorderSet.isEmpty());
        stage = 2;
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPagePrevious")))
            b->SetEnabled(m_shownPage > 0);
        // With four layouts the button is on for pages 0 to 2 and off for page 3. The test for 0
        // is needed because -1, no page shown, is also smaller than the last index.
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPageNext")))
            b->SetEnabled(m_shownPage >= 0 && m_shownPage < LayoutCount() - 1);
        // Pasting needs both a page copied before and a page shown to put it on.
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPageInsert")))
            b->SetEnabled(m_pageCopied && m_shownPage >= 0);
        stage = 3;
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnLayoutEditorAdvanced")))
            b->SetChecked(GetAdvancedModeSettings().Active);
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPreview")))
            b->SetChecked(m_editor && m_shownPage >= 0 && m_editor->PreviewMode);
        // The button shows the opposite of the service's answer: checked while used files are
        // visible. Without the service it stays unchecked.
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnExplorerShowUsedFiles")))
            b->SetChecked(Services.IsHidingUsedFiles && !Services.IsHidingUsedFiles());
        stage = 4;
        // Null while no page is loaded. Undo is then off, and the editor commands are told that no
        // area is selected.
        TFraLayoutEditor *editor = GetActiveLayoutEditor();
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnLayoutEditorUndo")))
            b->SetEnabled(editor && editor->HasUndoActions());
        stage = 5;
        m_editorCommands->UpdateCommandStates(editor ? editor->SelectedArea() : nullptr, GetAdvancedModeSettings());
        stage = 6;
        // While the advanced mode is on and a page is loaded, the switches show what the canvas
        // itself uses. In the other cases they show the stored user settings.
        if (GetAdvancedModeSettings().Active && editor)
            m_advancedCommands->UpdateFromEditor(editor->AdvancedModeSettings, editor->RasterSettings);
        else
            m_advancedCommands->UpdateFromUserSettings(GetAdvancedModeSettings());
        stage = 9;
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.UpdateControlState(DebugFortschritt %d)", ClassName(), stage), e);
    }
}

// Having a canvas is not enough: it must hold the shown page, and that index must lie inside the
// workspace. A null answer therefore means there is no page to work on, not that the canvas is
// missing.
TFraLayoutEditor *TFraPluginKonfiguration::GetActiveLayoutEditor() const
{
    return m_editorLoaded && m_shownPage >= 0 && m_shownPage < LayoutCount() ? m_editor : nullptr;
}

// --- skin ---

bool TFraPluginKonfiguration::UpdateSkinFileName(bool force)
{
    PELVARO_TRY
    {
        QString name = QString::fromLatin1(DefaultSkinFile);
        const QString own = m_definition->KonfigurationSkinFile;
        // The template's own design skin when it is a file of the skin folder.
        if (!own.isEmpty() && TPluginProjektDefinition::IsPlainFolderName(own)) {
            // The template's own skin replaces the default name only when its file exists. With an
            // empty, unsuitable or missing name the step falls back to DefaultSkinFile, so name is
            // never empty here.
            const QString path = SkinFilePath(TSkinController::DefaultSkinDirectory(), own);
            if (!path.isEmpty() && QFileInfo(path).isFile())
                name = own;
        }
        bool reloaded = false;
        if (name != SkinFile || force) {
            // Reached when the name differs from the loaded skin or the caller forces it; the same
            // skin is otherwise not loaded twice. Only this branch makes the method answer true.
            SkinFile = name;
            LogInfo(Format("Reloading Skin %s", name));
            ReloadSkin();
            if (m_editor)
                m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
            // The new skin's tab controls.
            m_layoutChoice->SetSkinController(SkinController());
            // Loading a skin replaces its tab controls, so the list controller must be bound to
            // the new one. The skin controller is handed over first, since the tab control belongs
            // to it.
            m_layoutChoice->RebindTabControl();
            m_browser->SetSkinController(SkinController());
            // A new skin's browser tab shows the folders: the pictures of the
            // folder chosen (or of the medium's first) show again, as when
            // the step came up (a set's next part reloads the skin).
            m_browser->OpenStartFolder(m_browseDir);
            reloaded = true;
        }
        UpdateProduktKategorieButtons();
        return reloaded;
    }
    PELVARO_RETHROW("%s.UpdateSkinFileName", ClassName())
}

// Shows those category buttons that belong to the chosen combination and hides the others. It also
// runs when the skin was not reloaded, because the chosen category can change under the same skin.
void TFraPluginKonfiguration::UpdateProduktKategorieButtons()
{
    TSkinGuiPaintbox *box = PaintBox();
    TSkinController *skin = SkinController();
    if (!box || !skin)
        return;
    const QString combination = WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie->Id : QString();
    // Tries the names btnProduktKategorie1 to btnProduktKategorie10. A skin may leave out any of
    // them, even in the middle, since a missing one is skipped and does not end the search.
    for (int n = 1; n <= 10; ++n) {
        TSkinGuiControl *c = box->FindControl(QStringLiteral("btnProduktKategorie") + QString::number(n));
        if (!c)
            continue;
        // The button's category stands in its skin properties as text: "containingCategory=SET1"
        // yields "SET1". If the property is listed more than once, the last one counts.
        QStringList properties;
        skin->GetControlProperties(c, properties, true);
        QString containing;
        for (const QString &p : properties)
            if (p.startsWith(QLatin1String("containingCategory=")))
                containing = p.mid(int(qstrlen("containingCategory=")));
        // The test for an empty combination is needed: a button without the property has an empty
        // category too, and would otherwise match and appear outside a combination.
        c->SetVisible(!combination.isEmpty() && containing == combination);
    }
}

// For a call from outside the step's buttons. Nothing happens while the step is not on screen, so
// autofill cannot start on pages the customer does not see.
void TFraPluginKonfiguration::ClickAutofill()
{
    if (isVisible())
        RunGuarded("btnAutofillClick", QStringLiteral("Es ist ein Fehler beim Autofill aufgetreten."),
                   [this] { btnAutofillClick(); });
}

// Answers whether the wizard may go on: each project it looks at must be initialised and keep to
// the page limit of its product. The first project that is not initialised ends the search and
// brings the message at the end. Without wizard data there is nothing to check and the answer is
// true.
bool TFraPluginKonfiguration::CheckProjectsComplete()
{
    bool result = true;
    if (!WizardData)
        return true;
    for (const auto &project : WizardData->Projects) {
        if (!result)
            break;
        result = project->IsInitialized();
        // A project without a category has no page limits to look up, so being initialised is
        // enough for it.
        if (!result || !project->Category)
            continue;
        // A provider of its own for each project: the step's m_provider describes the product
        // being designed, and building another part's limits into it would disturb the combo and
        // the skin variables.
        TPluginKonfigurationWizardSeitenProvider provider;
        const TPluginProduktKategorie *chosen = WizardData->ChosenKategorie ? WizardData->ChosenKategorie
                                                                            : project->Category;
        provider.Build(*chosen, *project->Category, ProduktList, project->Definition().GetSidesPerPage(), QString());
        const int n = static_cast<int>(project->PageLayouts.size());
        // No known counts means no limit to compare with, so the project passes.
        if (provider.Counts().empty())
            continue;
        // The comparison is made in layouts, while the message speaks of pages as the customer
        // counts them. A double-sided product has more pages than layouts, so LayoutsToPages
        // converts the number first.
        TGuiValidator::Validate(n <= provider.GetLayoutsMax(), nullptr, TMsgDlgType::Warning,
                                Format("Das eingefügte Projekt hat %d Seiten.\r\nFür das Produkt \"%s\" sind aber max. "
                                       "%d Seiten möglich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an.",
                                       provider.LayoutsToPages(n), chosen->Title, provider.GetPagesMax()));
    }
    if (!result)
        MessageDlg(QStringLiteral("Es wurden noch nicht alle im Set enthaltenen Produkte gestaltet.\r\nKlicken Sie auf "
                                  "Zurück um alle Teile im Set zu kontrollieren."),
                   TMsgDlgType::Warning, mbOK);
    return result;
}

void TFraPluginKonfiguration::btnNextClick()
{
    try {
        // Saving the pages and making the next step's prices take a while.
        const TBusyLook busy(this);
        // Comes before both branches: the switch to another part leaves this workspace, and the
        // check below reads the page counts from the projects, which would still be the old ones.
        UpdateProjektData();
        QString next;
        // In a set of three parts the button leads from the first to the second and from there to
        // the third; only on the third does it check the whole set and leave the step. Without a
        // switch handler the set is checked at once.
        if (m_navigator->IsCombination() && m_navigator->HasNext() && OnSwitchProduct) {
            m_navigator->GetNext(next);
            const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
            OnSwitchProduct(next);
        } else if (CheckProjectsComplete()) {
            // Taken only after the check has passed, and held until the block ends, so it covers
            // the whole call of OnNext.
            const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
            if (OnNext)
                OnNext();
        }
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        KonfigurationReport(Format("%s.btnNextClick", ClassName()),
                            QStringLiteral("Fehler beim Abschließen der Konfiguration."), e);
    }
}

void TFraPluginKonfiguration::btnPreviousClick()
{
    try {
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        if (m_navigator->IsCombination() && m_navigator->HasPrevious() && OnSwitchProduct) {
            // Copies the workspace into the project before the part is left, so the changes are
            // there when the customer returns to it. Leaving the step backwards, below, does not
            // copy.
            UpdateProjektData();
            QString previous;
            m_navigator->GetPrevious(previous);
            OnSwitchProduct(previous);
            return;
        }
        // Input stays blocked while the wizard goes back, so a second click cannot start another
        // change of step meanwhile.
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().BlockUserInput();
        // The guard lifts the block on every way out, an exception from OnPrevious included; the
        // program would otherwise stay without input. It asks for the settings instance again
        // instead of keeping a reference over the call.
        const auto unblock = qScopeGuard([] {
            if (TPluginApplicationSettings::HasInstance())
                TPluginApplicationSettings::Instance().UnblockUserInput();
        });
        if (OnPrevious)
            OnPrevious();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        KonfigurationReport(Format("%s.btnPreviousClick", ClassName()), QStringLiteral("Es ist ein Fehler aufgetreten."),
                            e);
    }
}

} // namespace pelvaro
