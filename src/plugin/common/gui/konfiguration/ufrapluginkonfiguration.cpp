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
    LogException(where, e);
    if (TPluginApplicationSettings::HasInstance())
        TPluginApplicationSettings::Instance().HandleException(message, e, 0, true);
}

} // namespace

TFraPluginKonfiguration::TFraPluginKonfiguration(QWidget *owner)
    : TFraPluginTask(owner),
      m_editorController(std::make_unique<TFraPluginKonfigurationLayoutEditorController>()),
      m_pages(m_editorController->Pages()),
      m_canvasFinger(TFraPluginKonfigurationPageLst::HoldMs)
{
    setObjectName(QStringLiteral("FraPluginKonfiguration"));
    // single shot: the handler runs once per press
    m_canvasHold = Services::CreateTimer();
    m_canvasHold->SetInterval(TFraPluginKonfigurationPageLst::HoldMs);
    m_canvasHold->SetOnTimer([this] {
        m_canvasHold->Stop();
        // Only a finger still down when the station has taken in what the
        // display sent is held: a busy station's timer may run out before it
        // handles a quick tap's lift.
        m_canvasFinger.Due(this, [this] { CanvasHeld(); });
    });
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
    cbxStyle->setMaxVisibleItems(12);
    cbxStyle->setFocusPolicy(Qt::NoFocus);
    cbxSeitenanzahl = new QComboBox(this);
    cbxSeitenanzahl->setObjectName(QStringLiteral("cbxSeitenanzahl"));
    pnlLayoutEditor = new QWidget(this);
    pnlLayoutEditor->setObjectName(QStringLiteral("pnlLayoutEditor"));
    pnlLayoutEditor->hide();
    // The skin places each list by its name; its tab controls show one at a time.
    const auto place = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto *layouts = new TFraPluginPageLayoutAuswahlLst(this);
    auto *backgrounds = new TFraPluginPageLayoutBackgroundAuswahlLst(this);
    auto *userTemplates = new TFraPluginPageLayoutUserTemplateAuswahlLst(this);
    auto *borders = new TFraPluginPageLayoutBorderAuswahlLst(this);
    auto *tree = new TExplorerFolderTree(this);
    auto *files = new TExplorerFileList(this);
    FraLayoutLst = place(layouts, "FraLayoutLst");
    FraBackgroundLst = place(backgrounds, "FraBackgroundLst");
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
    for (QAction *background : {mnuFilesImageAsBackground, mnuFilesImageAsBackgroundDoubleSided})
        connect(background, &QAction::triggered, this, [this, background] {
            const QStringList selected = Services.SelectedFiles ? Services.SelectedFiles() : QStringList();
            if (!selected.isEmpty())
                btnBackgroundCustomClick(selected.first(), background == mnuFilesImageAsBackgroundDoubleSided);
        });

    m_definition = TPluginApplicationSettings::HasInstance()
                       ? TPluginApplicationSettings::Instance().ProjektDefinitionClass()
                       : std::make_unique<TPluginProjektDefinition>();
    m_provider = std::make_unique<TPluginKonfigurationWizardSeitenProvider>();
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
    m_layoutChoice->SetLists(layouts, backgrounds, userTemplates, borders);
    m_explorerCommands = std::make_unique<TFraPluginKonfigurationExplorerCommandController>();
    m_browser = std::make_unique<TFraPluginKonfigurationExplorerController>(tree, files);
    SetDefaultServices();
    // A picture dropped onto the page goes through the editor controller
    // (refusals of station folders, the Adobe RGB question) into the
    // project's temp folder.
    // The used files know the copy by its name in the project, as the pages do.
    Services.AddImage = [](TFraPluginKonfiguration &f, const QString &file, QPoint point) {
        QString working;
        if (f.m_project)
            f.m_editorController->AddImage(file, point, f.m_project->GetTempDir(), working);
        return working.isEmpty() ? working : QFileInfo(working).fileName();
    };
}

TFraPluginKonfiguration::~TFraPluginKonfiguration()
{
    m_editorCommands->UnregisterTask(this);
    m_advancedCommands->UnregisterTask(this);
    m_layoutCommands->UnregisterTask(this);
    m_explorerCommands->UnregisterTask(this);
    // The lists' controller lets go of the editing side before it goes.
    m_layoutChoice->SetLayoutEditorController(nullptr);
}

bool TFraPluginKonfiguration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != PaintBox())
        return TFraPluginTask::eventFilter(watched, event);
    const auto files = [](const QMimeData *mime) {
        QStringList out;
        if (mime && mime->hasUrls())
            for (const QUrl &url : mime->urls())
                if (url.isLocalFile())
                    out << url.toLocalFile();
        return out;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_canvasHold->Stop();
        m_canvasFinger.Cancel();
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_canvasPressPos = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (EditorFileDragOver(m_canvasPressPos))
                m_canvasHold->Start(m_canvasFinger.Pressed(*static_cast<QMouseEvent *>(event)));
        }
        return TFraPluginTask::eventFilter(watched, event);
    case QEvent::MouseMove:
        if (m_canvasFinger.Pending()
            && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_canvasPressPos).manhattanLength()
                   > TFraPluginKonfigurationPageLst::HoldTolerance) {
            m_canvasHold->Stop();
            m_canvasFinger.Cancel();
        }
        return TFraPluginTask::eventFilter(watched, event);
    case QEvent::MouseButtonRelease: {
        m_canvasHold->Stop();
        // A finger that rested for the hold's time by the display's stamps,
        // its press and lift handled one after the other by a busy station:
        // the menu opens at the lift, as the timer would have opened it.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && m_canvasFinger.Lifted(*static_cast<QMouseEvent *>(event)) && m_canvasPressPos.x() >= 0
            && !(m_editor && m_editor->PressTookHandle()) && EditorFileDragOver(m_canvasPressPos)) {
            const QPoint at = std::exchange(m_canvasPressPos, QPoint(-1, -1));
            const qint64 lifted = TFingerTime::Of(*static_cast<QMouseEvent *>(event)).value_or(TFingerTime::Now());
            QMetaObject::invokeMethod(this, [this, at, lifted] { OpenCanvasMenu(at, lifted); }, Qt::QueuedConnection);
            return TFraPluginTask::eventFilter(watched, event);
        }
        // A tap on an image area takes the picture a tap in the browser chose,
        // once the canvas has finished with the tap itself.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const bool tap = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_canvasPressPos.x() >= 0
                         && (at - m_canvasPressPos).manhattanLength() <= QApplication::startDragDistance();
        m_canvasPressPos = QPoint(-1, -1);
        if (tap && !m_browser->PickedFile().isEmpty() && EditorFileDragOver(at))
            QMetaObject::invokeMethod(
                this,
                [this, at] {
                    const QString picked = m_browser->PickedFile();
                    if (!picked.isEmpty() && EditorFileDragOver(at) && EditorFileDrop({picked}, at))
                        m_browser->TakePickedFile();
                },
                Qt::QueuedConnection);
        return TFraPluginTask::eventFilter(watched, event);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (files(drag->mimeData()).isEmpty())
            return false;
        // The step takes the drag where it enters; only the page accepts the drop.
        if (event->type() == QEvent::DragEnter || EditorFileDragOver(drag->position().toPoint()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList dropped = files(drop->mimeData());
        if (dropped.isEmpty())
            return false;
        if (EditorFileDrop(dropped, drop->position().toPoint()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return TFraPluginTask::eventFilter(watched, event);
    }
}

void TFraPluginKonfiguration::CanvasHeld()
{
    // The finger stayed on the page: its press ends where it began (nothing
    // moved) and the page's menu opens there, as a right click opens it.
    QWidget *box = PaintBox();
    // A finger held on a handle has taken it to size or turn the area: that
    // goes on when the finger moves, and ends as it was when it lifts.
    if (m_editor && m_editor->PressTookHandle())
        return;
    const QPoint at = m_canvasPressPos;
    m_canvasPressPos = QPoint(-1, -1);
    if (!box || at.x() < 0 || !EditorFileDragOver(at))
        return;
    const QPoint global = box->mapToGlobal(at);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
    OpenCanvasMenu(at, TFingerTime::Now());
}

void TFraPluginKonfiguration::OpenCanvasMenu(QPoint at, qint64 moment)
{
    QWidget *box = PaintBox();
    if (!box || !EditorFileDragOver(at))
        return;
    const QPoint global = box->mapToGlobal(at);
    // Stamped with the moment the hold became one: the paint box's bounce
    // filter measures it from the finger's press, not from when a busy
    // station handled that press (perhaps a moment ago).
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    press.setTimestamp(TFingerTime::StampFor(moment));
    QApplication::sendEvent(box, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(TFingerTime::StampFor(moment));
    QApplication::sendEvent(box, &up);
}

TPluginKatalogSettings *TFraPluginKonfiguration::GetPluginSettings()
{
    return TPluginApplicationSettings::HasInstance() ? &TPluginApplicationSettings::Instance().PluginSettings()
                                                     : nullptr;
}

TPluginsUserSettingsAdvancedMode &TFraPluginKonfiguration::GetAdvancedModeSettings()
{
    static TPluginsUserSettingsAdvancedMode none;
    if (!TPluginApplicationSettings::HasInstance())
        return none;
    return TPluginApplicationSettings::Instance().GetUserSettings().Plugins.AdvancedMode;
}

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
    if (!skin || m_definition->Id.isEmpty())
        return;
    QStringList &v = skin->Variables;
    const QString category = m_project && m_project->Category ? m_project->Category->Id : QString();
    v.append(QStringLiteral("GRUPPE=") + category);
    v.append(QStringLiteral("EXPERTMODE=") + (GetAdvancedModeSettings().Active ? QStringLiteral("on") : QStringLiteral("off")));
    v.append(QStringLiteral("PAGESMAX=") + QString::number(m_provider->Counts().empty() ? 0 : m_provider->GetPagesMax()));
    QString position = QStringLiteral("last");
    if (m_navigator->IsCombination() && m_navigator->HasNext())
        position = m_navigator->HasPrevious() ? QStringLiteral("any") : QStringLiteral("first");
    v.append(QStringLiteral("GRUPPENPOS=") + position);
    if (m_definition->HasConditionalOverlayElements() && WizardData) {
        TPluginKonfigurationWizardSeitenanalyzer analyzer;
        analyzer.Initialize(WizardData);
        v.append(QStringLiteral("PAGES=") + QString::number(analyzer.GetMaxPages()));
    }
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
    m_advancedCommands->OnImageAreaSeparation = [this](TFraPluginCommandDispatcher *) { ToggleImageAreaSeparation(); };
    m_advancedCommands->OnRasterDisplay = [this](TFraPluginCommandDispatcher *) { ToggleRasterDisplay(); };
    m_advancedCommands->OnRasterAlign = [this](TFraPluginCommandDispatcher *) { ToggleRasterAlign(); };
    m_advancedCommands->RegisterTask(this);
    InitializeChoicesAndBrowser();
    m_pageCount->OnChange = [this] {
        RunGuarded("cbxSeitenanzahlChange", QStringLiteral("Es ist ein Fehler aufgetreten."),
                   [this] { ChangePageCount(m_pageCount->GetPageCount()); });
    };
    RecreateWorkspace(0);
    // The theme packages' borders join the border catalogue.
    TPluginImageBorderThemeLayoutDecorator().Execute();
    UpdateControlState();
}

void TFraPluginKonfiguration::Finalize()
{
    // Clearing the skin frees its tab control: the lists' controller lets go of it first.
    m_layoutChoice->SetTabControl(nullptr);
    TFraPluginTask::Finalize();
    SaveAdvancedModeSettings();
}

void TFraPluginKonfiguration::SetBrowseDrive(QChar drive)
{
    m_browseDrive = drive;
}

void TFraPluginKonfiguration::Activate()
{
    TFraPluginTask::Activate();
    if (m_editor)
        m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
    m_browser->OpenStartFolder(m_browseDir);
}

void TFraPluginKonfiguration::ActivateKonfiguration()
{
    Activate();
    UpdateControlState();
}

void TFraPluginKonfiguration::HandleShortCut(int shortCut, bool &handled)
{
    TFraPluginTask::HandleShortCut(shortCut, handled);
    if (!handled && m_project) {
        if (shortCut == Qt::Key_PageUp) {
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
    const int n = FraPageLst->PageCount();
    for (int i = 0; i < n; ++i) {
        QString caption;
        if (doublePage)
            caption = i == 0 ? QStringLiteral("Umschlag") : i == n - 1 ? QStringLiteral("Rückseite")
                                                          : QStringLiteral("%1 - %2").arg(2 * i - 1).arg(2 * i);
        else
            caption = QString::number(i + 1);
        FraPageLst->SetPageCaption(i, caption);
    }
}

void TFraPluginKonfiguration::UpdateControlState()
{
    int stage = 0;
    try {
        TSkinGuiPaintbox *box = PaintBox();
        if (!box)
            return;
        box->BeginUpdate();
        const auto done = qScopeGuard([box] { box->EndUpdate(); });
        stage = 1;
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnBorderCustom")))
            b->SetVisible(m_project && m_project->Category && !m_project->Category->BorderSet.isEmpty());
        stage = 2;
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPagePrevious")))
            b->SetEnabled(m_shownPage > 0);
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPageNext")))
            b->SetEnabled(m_shownPage >= 0 && m_shownPage < LayoutCount() - 1);
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPageInsert")))
            b->SetEnabled(m_pageCopied && m_shownPage >= 0);
        stage = 3;
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnLayoutEditorAdvanced")))
            b->SetChecked(GetAdvancedModeSettings().Active);
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnPreview")))
            b->SetChecked(m_editor && m_shownPage >= 0 && m_editor->PreviewMode);
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnExplorerShowUsedFiles")))
            b->SetChecked(Services.IsHidingUsedFiles && !Services.IsHidingUsedFiles());
        stage = 4;
        TFraLayoutEditor *editor = GetActiveLayoutEditor();
        if (TSkinGuiButton *b = SkinButton(QStringLiteral("btnLayoutEditorUndo")))
            b->SetEnabled(editor && editor->HasUndoActions());
        stage = 5;
        m_editorCommands->UpdateCommandStates(editor ? editor->SelectedArea() : nullptr, GetAdvancedModeSettings());
        stage = 6;
        if (GetAdvancedModeSettings().Active && editor)
            m_advancedCommands->UpdateFromEditor(editor->AdvancedModeSettings, editor->RasterSettings);
        else
            m_advancedCommands->UpdateFromUserSettings(GetAdvancedModeSettings());
        stage = 9;
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.UpdateControlState(DebugFortschritt %d)", ClassName(), stage), e);
    }
}

TFraLayoutEditor *TFraPluginKonfiguration::GetActiveLayoutEditor() const
{
    return m_editorLoaded && m_shownPage >= 0 && m_shownPage < LayoutCount() ? m_editor : nullptr;
}

// --- the workspace ---

void TFraPluginKonfiguration::RecreateWorkspace(int layoutCount)
{
    PELVARO_TRY
    {
        if (m_editor) {
            ShowPage(-1);
            DoLayoutEditorActiveChange();
        }
        m_editorCommands->ClearHandlers();
        m_thumbnailQueue.clear();
        FraPageLst->Clear();
        FraPageLst->DoublePage = m_definition->Sided == TPluginProjektPageLayoutSideMode::smDouble;
        m_pages.clear();
        for (int i = 0; i < std::max(1, layoutCount); ++i) {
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
    c.OnPagePasted = c.OnPagesChanged;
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
    ConnectLayoutChoice();
}

namespace {

// The editing side the choice lists' controller works on: the visible canvas
// (its half is the canvas editor's), the pages through the step and its
// layout editor controller, backgrounds and borders through their controllers.
class TKonfigurationLayoutAuswahlEditor : public TLayoutAuswahlCanvasEditor
{
public:
    explicit TKonfigurationLayoutAuswahlEditor(TFraPluginKonfiguration &step)
        : TLayoutAuswahlCanvasEditor(step.EditorController().Active()), m_step(step)
    {
    }

    TPluginProjektPageLayout *GetShownPageLayout() const override
    {
        return m_step.GetActiveLayoutEditor() ? TLayoutAuswahlCanvasEditor::GetShownPageLayout() : nullptr;
    }
    int GetCurrentPageIndex() const override { return m_step.ShownPage(); }
    int GetPageCount() const override { return m_step.LayoutCount(); }
    bool IsProjectEmpty() const override { return m_step.EditorController().IsProjectEmpty(); }
    void ShowPage(int index) override
    {
        if (index == m_step.ShownPage())
            return;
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
        apply.Remove = borderId.isEmpty();
        apply.Target = static_cast<int>(target);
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
    m_layoutChoice->SetLayoutEditorController(side);
    m_layoutChoiceEditor = std::move(editor);
    // A tile of a list dropped on the canvas, a page kept as own template,
    // "Letzte Auswahl wiederholen" of the canvas's menu.
    m_editorController->OnDrop = [this, side](TFraLayoutEditor &, QObject *source, int x, int y) {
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
        f.m_browser->AddUsedFiles(pages);
        f.m_browser->RemoveUnusedFiles(pages, f.m_project->Category->Id, !f.m_browser->HideUsedFiles());
    };
}

void TFraPluginKonfiguration::RegisterEditorCommands()
{
    m_editorCommands->ClearHandlers();
    if (!m_editor)
        return;
    // The skin's "layouteditor.*" buttons act on the visible canvas's selection.
    const auto on = [this](void (TFraLayoutEditor::*operation)()) {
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
    const TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    if (mode.Active) {
        if (!m_editor->AdvancedMode())
            m_editor->ToggleAdvancedMode(mode.ImageAreaSeparation);
        m_editor->SetRasterOptions(mode.GridVisible, mode.GridActive);
    } else {
        if (m_editor->AdvancedMode())
            m_editor->ToggleAdvancedMode(mode.ImageAreaSeparation);
        m_editor->SetRasterOptions(false, false);
    }
}

void TFraPluginKonfiguration::ShowPage(int index)
{
    if (!m_editor)
        return;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    m_editorLoaded = false;
    if (index < 0 || index >= LayoutCount() || m_pages[std::size_t(index)]->IsEmpty()) {
        m_editorController->ShowPage(-1);
        m_editor->SetVisible(false);
        m_shownPage = index >= 0 && index < LayoutCount() ? index : -1;
        return;
    }
    m_shownPage = index;
    m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
    try {
        m_editorController->ShowPage(index);
        m_editor->SetVisible(true);
        m_editorLoaded = true;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // A page whose pictures cannot be read (a template's background gone)
        // stays in the project untouched; the canvas shows nothing of it.
        LogException(Format("%s.ShowPage(%d)", ClassName(), index), e);
        m_editorController->ShowPage(-1);
        m_editor->SetVisible(false);
    }
}

void TFraPluginKonfiguration::ShowPageAndSelect(int index)
{
    UpdateEditorThumbnail(-1);
    ShowPage(index);
    if (index >= 0)
        FraPageLst->SelectPage(index);
}

void TFraPluginKonfiguration::GoToRelativePage(int delta)
{
    const int target = m_shownPage + delta;
    if (target < 0 || target >= LayoutCount())
        return;
    ShowPageAndSelect(target);
    // the choice lists offer and mark what the page now shown carries
    if (Services.SyncLayoutChoice)
        Services.SyncLayoutChoice(*this);
    UpdateControlState();
}

QImage TFraPluginKonfiguration::PagePicture(int index, int size)
{
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (index < 0 || index >= LayoutCount())
        return picture;
    if (index == m_shownPage && m_editor && GetActiveLayoutEditor()) {
        const QImage shown = m_editor->RenderToBitmap(2);
        if (!shown.isNull())
            return shown.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const TPluginProjektPageLayout &layout = *m_pages[std::size_t(index)];
    QPainter p(&picture);
    int x = 0;
    const int sides = static_cast<int>(layout.Sides.size());
    for (const auto &side : layout.Sides) {
        const QRect cell(x, 0, size / std::max(1, sides), size);
        x += cell.width();
        const QString file = side->GetPreviewFilename();
        if (file.isEmpty())
            continue;
        QImageReader reader(file);
        reader.setScaledSize(cell.size());
        const QImage image = reader.read();
        if (!image.isNull())
            p.drawImage(cell, image);
        if (!side->Enabled)
            p.fillRect(cell, QColor(200, 200, 200));
    }
    return picture;
}

QImage TFraPluginKonfiguration::RenderPageContent(int index)
{
    if (!m_editor || index < 0 || index >= LayoutCount() || m_pages[std::size_t(index)]->IsEmpty())
        return QImage();
    // The hidden canvas takes the visible one's place first: its page is laid
    // out inside the canvas's rectangle, which may be stale or still empty.
    TFraLayoutEditor *buffer = BufferEditor();
    if (!buffer)
        return QImage();
    const auto release = qScopeGuard([buffer] { buffer->Reset(); });
    m_editorController->LoadBufferPage(index);
    return buffer->RenderToBitmap(dfContentOnly);
}

void TFraPluginKonfiguration::UpdateEditorThumbnail(int index)
{
    if (index < 0)
        index = m_shownPage;
    if (index < 0 || index >= LayoutCount())
        return;
    FraPageLst->SetPagePreview(index, *m_pages[std::size_t(index)], PagePicture(index, 200),
                              PagePicture(index, FraPageLst->ThumbnailSize()));
    // A page with the customer's pictures or texts is drawn with them a
    // moment later; the template's pictures stand in until then.
    if (index != m_shownPage && m_pages[std::size_t(index)]->HasContent())
        QueueContentThumbnail(index);
}

void TFraPluginKonfiguration::QueueContentThumbnail(int index)
{
    if (!m_editor)
        return;
    if (std::find(m_thumbnailQueue.begin(), m_thumbnailQueue.end(), index) == m_thumbnailQueue.end())
        m_thumbnailQueue.push_back(index);
    if (!m_thumbnailTimer->isActive())
        m_thumbnailTimer->start(0);
}

void TFraPluginKonfiguration::RenderNextContentThumbnail()
{
    if (m_thumbnailQueue.empty())
        return;
    // An operation that waits on the event loop with a page in the hidden
    // canvas keeps it until it is done (every user empties it again): the
    // strip looks again a moment later and never takes the page from it.
    TFraLayoutEditor *buffer = m_editorController->Buffer();
    if (buffer && buffer->AreaCount() > 0) {
        m_thumbnailTimer->start(20);
        return;
    }
    const int index = m_thumbnailQueue.front();
    m_thumbnailQueue.erase(m_thumbnailQueue.begin());
    try {
        // The page may have gone, or its tile not be there yet (its own
        // update queues it again); the page shown now is drawn by the canvas.
        if (index < 0 || index >= LayoutCount() || index >= FraPageLst->PageCount()) {
            // nothing to draw
        } else if (index == m_shownPage) {
            if (GetActiveLayoutEditor())
                UpdateEditorThumbnail(index);
        } else if (m_pages[std::size_t(index)]->HasContent()) {
            const QImage page = RenderPageContent(index);
            if (!page.isNull()) {
                const int thumb = FraPageLst->ThumbnailSize();
                FraPageLst->SetPagePreview(
                    index, *m_pages[std::size_t(index)],
                    page.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                    page.scaled(thumb, thumb, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }
    } catch (const std::exception &e) {
        // The tile keeps the template's picture.
        LogException(Format("%s.RenderNextContentThumbnail(%d)", ClassName(), index), e);
    }
    if (!m_thumbnailQueue.empty())
        m_thumbnailTimer->start(0);
}

void TFraPluginKonfiguration::ShowSelectedPage()
{
    const int index = FraPageLst->GetSelectedIndex();
    if (index < 0)
        throw Exception(QStringLiteral("WorkLayout not found in list"));
    if (index == m_shownPage && ((m_editor && m_editor->IsVisible()) || m_pages[std::size_t(index)]->IsEmpty()))
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    UpdateEditorThumbnail(-1);
    ShowPage(index);
    if (Services.SyncLayoutChoice)
        Services.SyncLayoutChoice(*this);
    UpdateControlState();
    AutoSave(false);
}

void TFraPluginKonfiguration::LayoutEditorActiveSideChange()
{
    PELVARO_TRY
    {
        if (Services.SyncLayoutChoice)
            Services.SyncLayoutChoice(*this);
        UpdateControlState();
    }
    PELVARO_RETHROW("%s.LayoutEditorActiveSideChange", ClassName())
}

void TFraPluginKonfiguration::EditorContentChanged()
{
    UpdateUsedFiles();
    UpdateControlState();
}

void TFraPluginKonfiguration::LayoutEditorActiveAreaChange(bool byUser)
{
    PELVARO_TRY
    {
        if (!m_editor)
            return;
        if (PaintBox())
            m_editorCommands->UpdateCommandStates(m_editor->SelectedArea(), GetAdvancedModeSettings());
        const auto *image = dynamic_cast<const TPluginImageArea *>(m_editor->SelectedArea());
        if (!byUser || !image || !image->HasImage() || !m_browser || !TApplicationSettings::HasInstance()
            || !TApplicationSettings::Instance().UserSettings().Plugins.Explorer.ImageSelectionSynchronization)
            return;
        m_browser->SelectFile(image->OriginalFileName);
    }
    PELVARO_RETHROW("%s.LayoutEditorActiveAreaChange", ClassName())
}

void TFraPluginKonfiguration::UpdateUsedFiles()
{
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    if (Services.RemoveUnusedFiles)
        Services.RemoveUnusedFiles(*this);
}

void TFraPluginKonfiguration::DoLayoutEditorActiveChange()
{
    PELVARO_TRY
    {
        if (OnLayoutEditorActiveChange)
            OnLayoutEditorActiveChange();
    }
    PELVARO_RETHROW("%s.DoLayoutEditorActiveChange", ClassName())
}

void TFraPluginKonfiguration::SaveAdvancedModeSettings()
{
    PELVARO_TRY
    {
        TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
        TFraLayoutEditor *editor = GetActiveLayoutEditor();
        if (!mode.Active || !editor)
            return;
        mode.GridActive = editor->RasterSettings.AlignToRaster;
        mode.GridVisible = editor->RasterSettings.DisplayRaster;
        mode.ImageAreaSeparation = editor->AdvancedModeSettings.ImageAreaSeparation;
    }
    PELVARO_RETHROW("%s.SaveAdvancedModeSettings", ClassName())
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
            const QString path = SkinFilePath(TSkinController::DefaultSkinDirectory(), own);
            if (!path.isEmpty() && QFileInfo(path).isFile())
                name = own;
        }
        bool reloaded = false;
        if (name != SkinFile || force) {
            SkinFile = name;
            LogInfo(Format("Reloading Skin %s", name));
            ReloadSkin();
            if (m_editor)
                m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
            // The new skin's tab controls.
            m_layoutChoice->SetSkinController(SkinController());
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

void TFraPluginKonfiguration::UpdateProduktKategorieButtons()
{
    TSkinGuiPaintbox *box = PaintBox();
    TSkinController *skin = SkinController();
    if (!box || !skin)
        return;
    const QString combination = WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie->Id : QString();
    for (int n = 1; n <= 10; ++n) {
        TSkinGuiControl *c = box->FindControl(QStringLiteral("btnProduktKategorie") + QString::number(n));
        if (!c)
            continue;
        QStringList properties;
        skin->GetControlProperties(c, properties, true);
        QString containing;
        for (const QString &p : properties)
            if (p.startsWith(QLatin1String("containingCategory=")))
                containing = p.mid(int(qstrlen("containingCategory=")));
        c->SetVisible(!combination.isEmpty() && containing == combination);
    }
}

// --- projects ---

void TFraPluginKonfiguration::BuildProvider()
{
    const TPluginProduktKategorie *chosen =
        WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie : m_project->Category;
    *m_provider = TPluginKonfigurationWizardSeitenProvider();
    m_provider->Build(*chosen, *m_project->Category, ProduktList, m_definition->GetSidesPerPage(),
                      m_definition->SheetUnit);
    m_navigator->Initialize(chosen, m_project->Category->Id);
}

void TFraPluginKonfiguration::InitializePageCountSelection()
{
    m_pageCount->Initialize(cbxSeitenanzahl, *m_provider, SkinController());
    UpdatePageCountSelection();
}

void TFraPluginKonfiguration::UpdatePageCountSelection()
{
    if (m_pageCount->HasComboBox())
        m_pageCount->SetPageCount(m_provider->LayoutsToPages(LayoutCount()));
}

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
    page.PageNumber = index + 1;
}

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
        m_definition->ProduktKategorie = project.Category->Id;
        // Template backgrounds whose pictures are missing are not offered;
        // the installed theme packages add their layouts and styles.
        TPluginProjektDefinitionBackgroundAutoConfiguration().Execute(*m_definition, folder);
        TPluginProjektDefinitionThemeLayoutDecorator().Execute(*m_definition);
        BuildProvider();
        UpdateSkinFileName(true);
        // The count the chosen product asks for, else the fewest the products allow.
        int layouts = 0;
        if (project.PageCount > 0 && m_provider->IsValidPageCount(project.PageCount))
            layouts = m_provider->PagesToLayouts(project.PageCount);
        else if (!m_provider->Counts().empty())
            layouts = m_provider->GetLayoutsMin();
        else if (project.PageCount > 0)
            layouts = m_provider->PagesToLayouts(project.PageCount);
        else
            layouts = static_cast<int>(m_definition->PageLayouts.size());
        RecreateWorkspace(layouts);
        m_style->Initialize(cbxStyle, *m_definition);
        m_style->SelectDefault(false);
        InitializePageCountSelection();
        // The template's default layouts: the first page's on page 0, the
        // layout for any page on the others.
        const TPluginProjektPageLayout *first = m_definition->FindPageLayout(m_definition->DefaultLayout.FirstPageId);
        const TPluginProjektPageLayout *any = m_definition->FindPageLayout(m_definition->DefaultLayout.AnyPageId);
        if (!first && !m_definition->PageLayouts.empty())
            first = m_definition->PageLayouts.front().get();
        if (!any)
            any = first;
        if (!first)
            throw Exception(Format("Template %s has no page layout", folder));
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
        project.AssignPageLayouts(m_pages);
        FraPageLst->lstImages->ArrangePositions();
        FraPageLst->SelectPage(0);
        ShowPage(0);
        UpdateEditorThumbnail(0);
        DoLayoutEditorActiveChange();
        UpdateUsedFiles();
        if (Services.SyncLayoutChoice)
            Services.SyncLayoutChoice(*this);
        UpdateControlState();
        TakeChangeSnapshot();
        // The project's picture, as the saved-project list shows it.
        SavePreviewImage();
    } catch (const std::exception &e) {
        m_definition->Clear();
        throw ApplicationException(Format("%s.InitializeProjekt: Error initializing", ClassName()), e);
    }
}

void TFraPluginKonfiguration::InitializeProjekt(TPluginKonfigurationWizardProjectData &project)
{
    // The pages are whole only at the end: an autosave a stop asks for
    // meanwhile runs then; after a failure the last autosave stays.
    const bool outer = !std::exchange(m_rebuilding, true);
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

void TFraPluginKonfiguration::EndRebuild(bool outer, bool whole)
{
    if (!outer || !m_rebuilding)
        return;
    m_rebuilding = false;
    if (!std::exchange(m_autoSaveWhenRebuilt, false))
        return;
    if (!whole) {
        LogWarning(QStringLiteral("The pages were not rebuilt; the last whole autosave stays"));
        return;
    }
    // The stop asked nobody and waits for nobody: a failure is logged.
    try {
        AutoSaveNow();
        LogInfo(QStringLiteral("The design in progress was autosaved once its pages were whole"));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("The design in progress was not autosaved; its last autosave stays"), e);
    }
}

const TPluginPageKinds &TFraPluginKonfiguration::PageKinds() const
{
    static const TPluginPageKinds kinds;
    return kinds;
}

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
    m_changes->UpdateSnapshot(*m_definition, m_pages);
}

std::unique_ptr<TPluginProjektPageLayout> TFraPluginKonfiguration::NewPageLayout() const
{
    if (m_definition && m_definition->PageLayoutClass)
        return m_definition->PageLayoutClass->Create();
    return std::make_unique<TPluginProjektPageLayout>();
}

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
                status->SetProgress(qRound((i + 1) * 100.0 / n));
                // the window repaints; the customer's input waits
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            m_pages[i]->Assign(*pages[i]);
            UpdatePageLayout(*m_pages[i]);
            UpdateEditorThumbnail(static_cast<int>(i));
        }
        UpdatePageCaptions();
        FraPageLst->lstImages->ArrangePositions();
        const int target = shown >= LayoutCount() ? 0 : shown;
        ShowPage(target);
        if (target >= 0) {
            FraPageLst->SelectPage(target);
            // The strip's picture of the page shown comes from the canvas, which
            // has the page's own pictures, not only the template's previews.
            UpdateEditorThumbnail(target);
        }
        EndRebuild(outer, true);
    }
    PELVARO_RETHROW("%s.ApplyNewPageLayouts", ClassName())
}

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
    QImage page;
    try {
        page = RenderPageContent(0);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // A page whose pictures cannot be read (a template's background gone)
        // is saved as it is, as the canvas keeps it: the picture then shows
        // the template's pictures.
        LogException(Format("%s.SavePreviewImage", ClassName()), e);
    }
    const QImage picture = page.isNull() ? PagePicture(0, 400) : page;
    QSaveFile file(m_project->PreviewFilename);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "JPEG", 90) || !file.commit())
        throw EInOutError(Format("%s.SavePreviewImage(%s): %s", ClassName(), m_project->PreviewFilename,
                                 file.errorString()));
}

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
    if (m_changes->HasChanged(*m_definition, m_pages))
        m_project->State = TPluginKonfigurationWizardProjectData::psChanged;
}

void TFraPluginKonfiguration::AutoSave(bool force)
{
    if (!m_project || !WizardData || m_definition->Id.isEmpty())
        return;
    UpdateDefinition();
    m_autoSave->Execute(*m_definition, m_pages, *WizardData, *m_project, force);
}

bool TFraPluginKonfiguration::AutoSaveNow()
{
    if (m_rebuilding) {
        m_autoSaveWhenRebuilt = true;
        LogInfo(QStringLiteral("The pages are being rebuilt; the autosave follows once they are whole"));
        return false;
    }
    if (!m_project)
        return false;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    AutoSave(true);
    return true;
}

void TFraPluginKonfiguration::TimedAutoSave()
{
    if (m_rebuilding || !m_project || !isVisible())
        return;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    AutoSave(false);
}

void TFraPluginKonfiguration::ConfirmSave(const QString &question)
{
    if (!m_project || m_definition->Id.isEmpty() || !Services.SaveProjekt)
        return;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    if (!m_changes->HasChanged(*m_definition, m_pages) && !(WizardData && WizardData->IsModified()))
        return;
    const int answer = MessageDlg(question, TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
    if (answer == mrCancel)
        throw EAbort(QStringLiteral("Saving aborted"));
    if (answer == mrYes)
        SaveProjekt(false);
}

void TFraPluginKonfiguration::SaveProjekt(bool explicitSave)
{
    UpdateDefinition();
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    SavePreviewImage();
    if (Services.SaveProjekt)
        Services.SaveProjekt(*this, explicitSave);
}

void TFraPluginKonfiguration::ClickAutofill()
{
    if (isVisible())
        RunGuarded("btnAutofillClick", QStringLiteral("Es ist ein Fehler beim Autofill aufgetreten."),
                   [this] { btnAutofillClick(); });
}

bool TFraPluginKonfiguration::CheckProjectsComplete()
{
    bool result = true;
    if (!WizardData)
        return true;
    for (const auto &project : WizardData->Projects) {
        if (!result)
            break;
        result = project->IsInitialized();
        if (!result || !project->Category)
            continue;
        TPluginKonfigurationWizardSeitenProvider provider;
        const TPluginProduktKategorie *chosen = WizardData->ChosenKategorie ? WizardData->ChosenKategorie
                                                                            : project->Category;
        provider.Build(*chosen, *project->Category, ProduktList, project->Definition().GetSidesPerPage(), QString());
        const int n = static_cast<int>(project->PageLayouts.size());
        if (provider.Counts().empty())
            continue;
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
        UpdateProjektData();
        QString next;
        if (m_navigator->IsCombination() && m_navigator->HasNext() && OnSwitchProduct) {
            m_navigator->GetNext(next);
            const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
            OnSwitchProduct(next);
        } else if (CheckProjectsComplete()) {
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
            UpdateProjektData();
            QString previous;
            m_navigator->GetPrevious(previous);
            OnSwitchProduct(previous);
            return;
        }
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().BlockUserInput();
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
