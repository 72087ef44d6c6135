/*
 * Shows the saved projects as a list of tiles and, on an optional second tab, the project
 * templates, and lets the customer open, delete, rename, export or import them. The caller fills
 * the public fields, calls Initialize to copy them into the grid model and the controls, then
 * calls Execute, which migrates old files if needed, loads the list and runs the dialog. Filters,
 * menu and tab changes all lead to ReloadGrid, which loads the tab in front and ends in
 * UpdateControlState. The button handlers run inside Guarded, read the chosen tile through
 * Selected and leave the file work to controller objects. A derived dialog reuses all this without
 * the open and delete buttons.
 */
#include "ufrmpluginprojektloaddlg.h"

#include <algorithm>

#include "gui/files/ufrmfileopendialog.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "gui/uguivalidator.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloadactions.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektsavedlg.h"
#include "plugin/common/gui/vorlagen/ufrapluginprojekttemplate.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pelvaro {

namespace {
// Warning text shared by the open, delete, rename and export handlers when nothing is chosen.
// btnOpenClick also shows it when no template is selected on the templates tab.
const QString kSelect = QStringLiteral("Wählen Sie ein Projekt aus.");
} // namespace

// Builds the controls and connections only and loads no data. SaveDir, Categories and the other
// public fields are read later, so the caller can still set them before Initialize. BuildMenu has
// to come after the list is created, because the menu takes the list as its parent.
TFrmPluginProjektLoadDlg::TFrmPluginProjektLoadDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Projekt öffnen"))
{
    setObjectName(QStringLiteral("FrmPluginProjektLoadDlg"));
    m_grid = new TPluginProjektGridModel(this);
    auto *filter = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Auswahl Produktkategorie:"), this);
    cbxProduktKategorie = new QComboBox(this);
    cbxProduktKategorie->setObjectName(QStringLiteral("cbxProduktKategorie"));
    chkEinzelProjekteAnzeige = new QCheckBox(QStringLiteral("Einzelprojekte anzeigen"), this);
    chkEinzelProjekteAnzeige->setObjectName(QStringLiteral("chkEinzelProjekteAnzeige"));
    filter->addWidget(label);
    filter->addWidget(cbxProduktKategorie, 1);
    filter->addWidget(chkEinzelProjekteAnzeige);
    // The saved projects on the first tab, the project templates on the second.
    pcGrids = new QTabWidget(this);
    pcGrids->setObjectName(QStringLiteral("pcGrids"));
    auto *projects = new QWidget(pcGrids);
    projects->setObjectName(QStringLiteral("tabProjekte"));
    auto *page = new QVBoxLayout(projects);
    page->setContentsMargins(0, 0, 0, 0);
    // The tab is a light face: its texts are dark, or they vanish in it.
    // The filter's box and tick are a finger's size, their texts the body size.
    const KioskLook::TScreenLook &look = Look();
    const int body = KioskLook::TextPx(look, KioskLook::TTextRole::Body);
    // Each arg() call fills the lowest numbered marker left: %1 is the text colour, %2 the body
    // size, %3 minTouch and %4 half of it, so a minTouch of 60 gives a tick of 30. That tick size
    // lasts until UpdateControlState gives the check box a sheet of its own, which wins over this
    // inherited one. The list's font size comes from here too, as the list's own sheet sets only
    // colours and row height.
    projects->setStyleSheet(QStringLiteral("QLabel, QCheckBox, QListView { color: %1; font-size: %2px; }"
                                           "QComboBox { min-height: %3px; font-size: %2px; }"
                                           "QComboBox QAbstractItemView::item { min-height: %3px; }"
                                           "QCheckBox { min-height: %3px; }"
                                           "QCheckBox::indicator { width: %4px; height: %4px; }")
                                .arg(KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name())
                                .arg(body)
                                .arg(look.minTouch)
                                .arg(look.minTouch / 2));
    // The layout never squeezes the filter below a finger's height, whatever the
    // dialog's own style sheet gives the boxes.
    // (Polished first: the style sheets' own sizes are set when a widget is polished.)
    for (QWidget *w : {static_cast<QWidget *>(cbxProduktKategorie), static_cast<QWidget *>(chkEinzelProjekteAnzeige)}) {
        w->ensurePolished();
        w->setMinimumHeight(std::max(w->minimumHeight(), look.minTouch));
    }
    // The tick takes the row's whole height (a check box keeps its own by default).
    chkEinzelProjekteAnzeige->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pcGrids->addTab(projects, QStringLiteral("Eigene Projekte"));
    // With a single tab there is nothing to switch, so the bar stays hidden until Initialize adds
    // the templates tab.
    pcGrids->tabBar()->hide();
    Body()->addWidget(pcGrids, 1);
    page->addLayout(filter);
    lblLoadError = new QLabel(QStringLiteral("Beim Anzeigen der Projekte ist ein Fehler aufgetreten. Bitte wenden Sie "
                                             "sich an unseren Support."),
                              this);
    lblLoadError->setObjectName(QStringLiteral("lblLoadError"));
    lblLoadError->setWordWrap(true);
    lblLoadError->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Hidden until the grid model reports an entry it could not load, through the OnLoadError
    // callback set in Initialize.
    lblLoadError->hide();
    page->addWidget(lblLoadError);
    lvwProjekte = new QListView(this);
    lvwProjekte->setObjectName(QStringLiteral("lvwProjekte"));
    lvwProjekte->setModel(m_grid);
    lvwProjekte->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one item and use that size for all of them, which holds only as long
    // as every tile has the same height and width.
    lvwProjekte->setUniformItemSizes(true);
    lvwProjekte->setIconSize(QSize(90, 90));
    lvwProjekte->setMinimumSize(640, 300);
    page->addWidget(lvwProjekte, 1);
    btnOpen = AddButton(QStringLiteral("&Öffnen"), KioskLook::TColourRole::Primary, QStringLiteral("btnOpen"));
    btnProjektDelete = AddButton(QStringLiteral("&Löschen"), KioskLook::TColourRole::Danger, QStringLiteral("btnProjektDelete"));
    btnProjectRename = AddButton(QStringLiteral("Umbenennen"), KioskLook::TColourRole::Neutral, QStringLiteral("btnProjectRename"));
    btnProjectExport = AddButton(QStringLiteral("&Exportieren"), KioskLook::TColourRole::Neutral, QStringLiteral("btnProjectExport"));
    btnProjectImport = AddButton(QStringLiteral("&Importieren"), KioskLook::TColourRole::Neutral, QStringLiteral("btnProjectImport"));
    btnHelp = AddButton(QStringLiteral("Hilfe"), KioskLook::TColourRole::Action, QStringLiteral("btnHelp"));
    btnCancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    // The project actions get a row of their own above the dialog's buttons:
    // in one row the buttons would not fit the station's narrower screens.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // removeWidget only takes the button out of the layout; the button itself lives on and keeps
    // its connections. It has to leave the old row before it joins the new one, since a widget
    // belongs in one layout at a time.
    for (QPushButton *button : {btnProjectRename, btnProjectExport, btnProjectImport, btnProjektDelete}) {
        ButtonRow()->removeWidget(button);
        actions->addWidget(button);
    }
    Body()->addLayout(actions);
    BuildMenu();
    // An ordinary open clears m_verifyImages first. Otherwise a verified open that was stopped,
    // say because no tile was chosen, would leave the flag set for the next click.
    connect(btnOpen, &QPushButton::clicked, this, [this] {
        m_verifyImages = false;
        btnOpenClick();
    });
    connect(btnHelp, &QPushButton::clicked, this, &TFrmPluginProjektLoadDlg::btnHelpClick);
    connect(btnProjektDelete, &QPushButton::clicked, this, &TFrmPluginProjektLoadDlg::btnProjektDeleteClick);
    connect(btnProjectRename, &QPushButton::clicked, this, &TFrmPluginProjektLoadDlg::btnProjectRenameClick);
    connect(btnProjectExport, &QPushButton::clicked, this, &TFrmPluginProjektLoadDlg::btnProjectExportClick);
    connect(btnProjectImport, &QPushButton::clicked, this, &TFrmPluginProjektLoadDlg::btnProjectImportClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click counts as Open only while that button can be used. In
    // TFrmPluginProjektImportExportDlg the button is hidden, so a double click there does nothing.
    connect(lvwProjekte, &QListView::doubleClicked, this, [this] {
        if (btnOpen->isVisible() && btnOpen->isEnabled())
            btnOpenClick();
    });
    // Initialize sets this tick before the model has its data, so the handler does nothing until
    // m_initialized is set. Afterwards the categories are filled first, because the tick decides
    // which of them are offered and ReloadGrid reads the chosen one.
    connect(chkEinzelProjekteAnzeige, &QCheckBox::toggled, this, [this] {
        if (!m_initialized)
            return;
        FillKategorien();
        ReloadGrid(false);
    });
    connect(cbxProduktKategorie, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialized)
            ReloadGrid(false);
    });
    // Asks for the new name in btnProjectRenameClick. It is a replaceable function field: the
    // handler treats an empty field like a cancelled dialog. The name starts out blank, and the
    // caller's string is written only when the dialog is accepted.
    AskName = [this](QString &name) {
        TFrmPluginProjektSaveDlg dlg(this);
        dlg.Categories = Categories;
        dlg.SetProjektName(QString());
        if (dlg.exec() != QDialog::Accepted)
            return false;
        name = dlg.GetProjektName();
        return true;
    };
    // Asks for the file to export to (save is true) or to import from (save is false). Returns
    // false on cancel and also on an empty path, so a caller that gets true has a path to work
    // with.
    AskFile = [this](bool save, QString &path) {
        TFrmFileOpenDialog dlg(this);
        dlg.Mode = TFrmFileOpenDialog::fmFile;
        dlg.Options = TFrmFileOpenDialog::foDesktop | (save ? TFrmFileOpenDialog::foSave : 0u);
        dlg.Extensions = QStringList{u'.' + ImportPrefix.toLower()};
        dlg.ApplyOptions();
        dlg.setWindowTitle(save ? Format("Projekt exportieren (*.%s)", ImportPrefix.toLower())
                                : Format("Projektdatei auswählen (*.%s)", ImportPrefix));
        if (dlg.Execute() != mrOk)
            return false;
        // Only a name typed for saving may lack its extension, so it is completed there; a file
        // chosen for import is taken as it is.
        path = save ? dlg.AddDefaultExtension(dlg.GetFileName()) : dlg.GetFileName();
        return !path.isEmpty();
    };
}

TFrmPluginProjektLoadDlg::~TFrmPluginProjektLoadDlg() = default;

// Creates the list's context menu with its project, sort, column and view submenus. The entries
// lead to the same handlers as the buttons, so the checks and error messages are the same either
// way.
void TFrmPluginProjektLoadDlg::BuildMenu()
{
    mnuGrid = new QMenu(lvwProjekte);
    mnuGrid->setObjectName(QStringLiteral("mnuGrid"));
    const auto entry = [](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QMenu *project = mnuGrid->addMenu(QStringLiteral("Projekt"));
    project->setObjectName(QStringLiteral("mnuProject"));
    mnuProjectOpen = entry(project, QStringLiteral("mnuProjectOpen"), QStringLiteral("Öffnen"));
    mnuProjectOpenVerify = entry(project, QStringLiteral("mnuProjectOpenVerify"), QStringLiteral("Öffnen mit Bildüberprüfung"));
    N2 = project->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    mnuProjectRename = entry(project, QStringLiteral("mnuProjectRename"), QStringLiteral("Umbenennen"));
    mnuProjectDelete = entry(project, QStringLiteral("mnuProjectDelete"), QStringLiteral("&Löschen"));
    N1 = project->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    mnuProjectExport = entry(project, QStringLiteral("mnuProjectExport"), QStringLiteral("Exportieren"));
    mnuProjectImport = entry(project, QStringLiteral("mnuProjectImport"), QStringLiteral("Importieren"));

    QMenu *sort = mnuGrid->addMenu(QStringLiteral("Sortierung"));
    sort->setObjectName(QStringLiteral("mnuSortOrder"));
    auto *orders = new QActionGroup(sort);
    orders->setExclusive(true);
    // Each sort entry carries its order as an int in the action's data, which mnuSortOrderClick
    // casts back. A further order therefore needs only another call here, and no new handler.
    const auto order = [&](const QString &name, const QString &caption, TPluginProjektGridModel::TSortOrder value) {
        QAction *action = entry(sort, name, caption);
        action->setCheckable(true);
        action->setData(static_cast<int>(value));
        orders->addAction(action);
        return action;
    };
    mnuSortOrderName = order(QStringLiteral("mnuSortOrderName"), QStringLiteral("Name"), TPluginProjektGridModel::soName);
    mnuSortOrderCreated = order(QStringLiteral("mnuSortOrderCreated"), QStringLiteral("Erstellungsdatum"),
                                TPluginProjektGridModel::soCreated);
    mnuSortOrderModified = order(QStringLiteral("mnuSortOrderModified"), QStringLiteral("Änderungsdatum"),
                                 TPluginProjektGridModel::soModified);
    // setChecked does not emit triggered, so this sets the starting tick without running
    // mnuSortOrderClick.
    mnuSortOrderName->setChecked(true);

    QMenu *columns = mnuGrid->addMenu(QStringLiteral("Spalten"));
    columns->setObjectName(QStringLiteral("mnuColumns"));
    mnuColumnsSource = entry(columns, QStringLiteral("mnuColumnsSource"), QStringLiteral("Herkunft"));
    mnuColumnsSource->setCheckable(true);

    QMenu *display = mnuGrid->addMenu(QStringLiteral("Ansicht"));
    display->setObjectName(QStringLiteral("mnuDisplay"));
    mnuDisplayNonStandalones = entry(display, QStringLiteral("mnuDisplayNonStandalones"), QStringLiteral("Teilprojekte anzeigen"));
    mnuDisplayNonStandalones->setCheckable(true);

    // Goes through the button, so its handler clears m_verifyImages as for a normal open. The
    // entry below calls btnOpenClick directly, because a click on the button would clear the flag
    // it has just set.
    connect(mnuProjectOpen, &QAction::triggered, this, [this] { btnOpen->click(); });
    connect(mnuProjectOpenVerify, &QAction::triggered, this, [this] {
        m_verifyImages = true;
        btnOpenClick();
    });
    connect(mnuProjectRename, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::btnProjectRenameClick);
    connect(mnuProjectDelete, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::btnProjektDeleteClick);
    connect(mnuProjectExport, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::btnProjectExportClick);
    connect(mnuProjectImport, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::btnProjectImportClick);
    connect(orders, &QActionGroup::triggered, this, &TFrmPluginProjektLoadDlg::mnuSortOrderClick);
    connect(mnuColumnsSource, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::mnuColumnsSourceClick);
    connect(mnuDisplayNonStandalones, &QAction::triggered, this, &TFrmPluginProjektLoadDlg::mnuDisplayNonStandalonesClick);

    // A finger cannot right-click: held still on the list, it opens the menu.
    lvwProjekte->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvwProjekte, &QWidget::customContextMenuRequested, this, &TFrmPluginProjektLoadDlg::mnuGridPopup);
    m_hold = new TPressAndHoldFilter(lvwProjekte->viewport(), [this](QPoint at) { mnuGridPopup(at); });
    // a pointer held still on a row opens it too (a touch screen that moves the mouse)
    m_hold->WatchPointer(lvwProjekte->viewport());
}

// Opens the menu for a right click or a held finger. The row under the position becomes the
// current one first, so the entries act on the tile that was touched; on an empty spot the earlier
// selection stays. The position is in the viewport's coordinates, which is what both indexAt and
// the mapping to the screen below expect.
void TFrmPluginProjektLoadDlg::mnuGridPopup(const QPoint &viewportPos)
{
    const QModelIndex under = lvwProjekte->indexAt(viewportPos);
    if (under.isValid())
        lvwProjekte->setCurrentIndex(under);
    UpdateControlState();
    // Entries a finger hits, in the text size of the screen the dialog is on.
    const KioskLook::TScreenLook &look = Look();
    const QString touch = QStringLiteral("QMenu { font-size: %1px; } QMenu::item { min-height: %2px; padding: 0 32px; }")
                              .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
                              .arg(std::max(look.minTouch, MinButtonHeight));
    // The comparison avoids styling the menus again at each opening while the screen's look is
    // unchanged. Submenus are found as children of mnuGrid, so one added through addMenu is
    // covered without further work.
    if (mnuGrid->styleSheet() != touch) {
        QList<QMenu *> menus = mnuGrid->findChildren<QMenu *>();
        menus << mnuGrid;
        for (QMenu *menu : menus)
            menu->setStyleSheet(touch);
    }
    mnuGrid->popup(lvwProjekte->viewport()->mapToGlobal(viewportPos));
}

// Applies the order stored in the clicked entry. Sorting moves the tiles to other rows, so the
// selection is remembered by its two ids and not by its row: a tile that goes from row 4 to row 1
// is found again by comparing and made current at row 1.
void TFrmPluginProjektLoadDlg::mnuSortOrderClick(QAction *entry)
{
    // Only the chosen entry is ticked (the group sees to it); the tile the
    // customer had chosen stays chosen.
    const QString id = GetSelectedProjektId();
    const QString environment = GetSelectedEnvironmentFile();
    m_grid->Sort(static_cast<TPluginProjektGridModel::TSortOrder>(entry->data().toInt()));
    // Both the Id and the environment file must match. With nothing chosen the id is empty and no
    // row is made current.
    for (int row = 0; row < m_grid->Count(); ++row)
        if (!id.isEmpty() && m_grid->Tile(row).Id == id && m_grid->Tile(row).EnvironmentFile == environment)
            lvwProjekte->setCurrentIndex(m_grid->index(row));
}

// The model needs the new ShowSource before it builds its tiles again, so the field is set ahead
// of the reload. The saved projects have not changed, hence the false.
void TFrmPluginProjektLoadDlg::mnuColumnsSourceClick()
{
    Guarded(QStringLiteral("Fehler beim Aktualisieren der Liste."), [this] {
        m_grid->ShowSource = mnuColumnsSource->isChecked();
        ReloadGrid(false);
    });
}

// Passes no state on, since ReloadGrid reads the entry's tick itself.
void TFrmPluginProjektLoadDlg::mnuDisplayNonStandalonesClick()
{
    Guarded(QStringLiteral("Fehler beim Aktualisieren der Liste."), [this] { ReloadGrid(false); });
}

// Errors go to HandleException with an empty text instead of through Guarded, so this handler has
// no message of its own.
void TFrmPluginProjektLoadDlg::btnHelpClick()
{
    try {
        TFrmHelp help(this);
        help.ShowHelpFile(TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcProjectLoad));
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    }
}

// Fills the category box from Categories for the current state of the tick and goes back to the
// blank first entry. With the tick set, the categories that are no combinations are offered;
// without it, combinations and standalone ones. A standalone category that is no combination thus
// appears both ways, one that is neither only with the tick. Null entries are skipped.
void TFrmPluginProjektLoadDlg::FillKategorien()
{
    // clear() and addItem() change the current index and would start a reload for each change. The
    // signals stay blocked until the method returns, and the caller reloads once if it needs to.
    const QSignalBlocker block(cbxProduktKategorie);
    cbxProduktKategorie->clear();
    // The blank entry has an empty id, which ReloadGrid takes as no filter.
    cbxProduktKategorie->addItem(QString(), QString());
    const bool single = chkEinzelProjekteAnzeige->isChecked();
    for (const TPluginProduktKategorie *category : Categories) {
        if (!category)
            continue;
        const bool shown = single ? !category->IsCombination() : (category->IsCombination() || category->Standalone);
        if (shown)
            cbxProduktKategorie->addItem(category->Title.trimmed(), category->Id);
    }
    cbxProduktKategorie->setCurrentIndex(0);
}

// Copies the public fields into the model and the controls. Call it after setting the fields and
// before Execute, which does not call it. Fields the model holds a copy of, such as SaveDir or
// Categories, do not reach it when changed later.
void TFrmPluginProjektLoadDlg::Initialize()
{
    chkEinzelProjekteAnzeige->setChecked(SingleProjectsAtStart);
    mnuDisplayNonStandalones->setChecked(ShowAllCategories);
    m_grid->SaveDir = SaveDir;
    m_grid->OpenProjectIds = OpenProjectIds;
    // An empty file name has to become an empty list. A list holding one empty string would count
    // as one open file.
    m_grid->OpenEnvironmentFiles = OpenEnvironmentFile.isEmpty() ? QStringList() : QStringList{OpenEnvironmentFile};
    m_grid->Categories = Categories;
    m_grid->ShowAllCategories = ShowAllCategories;
    m_grid->OnLoadError = [this](const TPluginProjektSaveEntry &) { lblLoadError->show(); };
    // A preview file already set on the model is kept; the skin's picture is only the fallback.
    if (m_grid->NoPreviewFile.isEmpty() && !SkinDir.isEmpty())
        m_grid->NoPreviewFile = SkinDir + QStringLiteral("/preview_na.jpg");
    if (InsertMode) {
        btnOpen->setText(QStringLiteral("&Einfügen"));
        SetTitle(QStringLiteral("Projekt einfügen"));
        mnuProjectOpen->setText(QStringLiteral("Einfügen"));
        mnuProjectOpenVerify->setText(QStringLiteral("Einfügen mit Bildüberprüfung"));
    }
    // Templates are not offered when inserting into a project. The test for FraTemplate keeps a
    // second call from adding the tab and its connections twice.
    if (ShowTemplates && !InsertMode && !FraTemplate) {
        FraTemplate = new TFraPluginProjektTemplate(pcGrids, TemplateDir);
        FraTemplate->setObjectName(QStringLiteral("FraTemplate"));
        FraTemplate->SetSaveFolder(SaveDir);
        pcGrids->addTab(FraTemplate, QStringLiteral("Projektvorlagen"));
        // the tabs' faces are light: their captions dark; each tab a target
        // a finger hits
        pcGrids->tabBar()->setStyleSheet(QStringLiteral("QTabBar { color: %1; }"
                                                        "QTabBar::tab { min-height: %2px; min-width: %2px;"
                                                        " padding: 0 %3px; }")
                                             .arg(KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name())
                                             .arg(Look().minTouch)
                                             .arg(KioskLook::SpaceS));
        pcGrids->tabBar()->show();
        // Sent by the template page when a template is to be opened. The id is stored before
        // accept() ends the dialog; with an empty id the dialog stays open.
        connect(FraTemplate, &TFraPluginProjektTemplate::Open, this, [this] {
            m_templateId = FraTemplate->GetSelectedTemplateId();
            if (!m_templateId.isEmpty())
                accept();
        });
        connect(FraTemplate, &TFraPluginProjektTemplate::Reload, this, [this](bool reload) { ReloadGrid(reload); });
        // Each reload fills only the tab in front, so a filter changed on the other tab takes
        // effect here, when the customer switches over.
        connect(pcGrids, &QTabWidget::currentChanged, this, [this] {
            if (m_initialized)
                ReloadGrid(false);
        });
    }
    FillKategorien();
    pcGrids->setCurrentIndex(0);
    // Set last, so that the changes made above to the tick, the category box and the tabs do not
    // load a list that is only half set up.
    m_initialized = true;
}

// Runs the dialog and returns true only when it was accepted. Cancelling the migration or an error
// in it returns false before the dialog has been shown.
bool TFrmPluginProjektLoadDlg::Execute()
{
    LogInfo(QStringLiteral("Project Load Dialog opened"));
    // The migration has to come before ReloadGrid, so that the list is read from files already in
    // the new format. The customer can still refuse here, before the migrator has run.
    if (TPluginProjektEnvironmentMigrator::NeedsMigration(SaveDir)) {
        if (MessageDlg(QStringLiteral("Mit dieser Version des Assistenten steht Ihnen eine verbesserte Verwaltung Ihrer "
                                      "Projekte zur Verfügung.\r\nDazu werden die gespeicherten Projekte jetzt auf ein "
                                      "neues Dateiformat aktualisiert."),
                       TMsgDlgType::Information, mbOK | mbCancel)
            != mrOk)
            return false;
        try {
            TPluginProjektEnvironmentMigrator(Categories, SaveDir).Execute();
            MessageDlg(QStringLiteral("Aktualisierung erfolgreich abgeschlossen."), TMsgDlgType::Information, mbOK);
        } catch (const std::exception &e) {
            LogError(ExceptionChainText(e));
            MessageDlg(QStringLiteral("Es ist ein Fehler beim Aktualisieren aufgetretgen."), TMsgDlgType::Error, mbOK);
            return false;
        }
    }
    ReloadGrid(true);
    return exec() == QDialog::Accepted;
}

// Also false as long as no templates tab was added. A true result therefore means FraTemplate can
// be used, which the callers rely on.
bool TFrmPluginProjektLoadDlg::OnTemplatesTab() const
{
    return FraTemplate && pcGrids->currentWidget() == FraTemplate;
}

bool TFrmPluginProjektLoadDlg::TemplatesChanged() const
{
    return FraTemplate && FraTemplate->TemplatesChanged();
}

// Loads the tab in front with the current filter and then brings buttons and menu up to date.
// fromDisk is true after something saved has changed and at the start; a change of filter or view
// passes false.
void TFrmPluginProjektLoadDlg::ReloadGrid(bool fromDisk)
{
    const QString id = cbxProduktKategorie->currentData().toString();
    // FixedKategorien wins over the box: with A and B fixed, choosing C still filters by A and B.
    // Without fixed categories C alone is the filter, and the blank entry gives an empty list.
    const QStringList filter = !FixedKategorien.isEmpty() ? FixedKategorien
                               : id.isEmpty()             ? QStringList()
                                                          : QStringList{id};
    if (OnTemplatesTab()) {
        FraTemplate->SetProduktKategorieFilter(filter);
        FraTemplate->LoadTemplates(fromDisk);
        UpdateControlState();
        return;
    }
    m_grid->KategorieFilter = filter;
    m_grid->LoadGrid(fromDisk, chkEinzelProjekteAnzeige->isChecked(), mnuDisplayNonStandalones->isChecked());
    UpdateControlState();
}

// Sets sizes, colours and the state of buttons and menu entries from the current tab and
// selection. ReloadGrid calls it after each load and mnuGridPopup before the menu opens. The
// tick's box is the larger of two thirds of a row and minTouch: a row of 90 with a minTouch of 48
// gives 60, a row of 60 with a minTouch of 60 gives 60 and not 40.
void TFrmPluginProjektLoadDlg::UpdateControlState()
{
    // Rows a finger can hit, as high as a button; so are the filter's box and check box.
    const int row = std::max(Look().minTouch, MinButtonHeight);
    // Dark text on a light list, every row alike; the chosen row in the
    // choices' colour with light text.
    lvwProjekte->setStyleSheet(QStringLiteral("QListView { background: %2; color: %3; }"
                                              "QListView::item { min-height: %1px; }"
                                              "QListView::item:selected { background: %4; color: %5; }")
                                   .arg(row)
                                   .arg(KioskLook::Colour(KioskLook::TColourRole::KeyFace).name(),
                                        KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name(),
                                        KioskLook::Colour(KioskLook::TColourRole::Action).name(),
                                        KioskLook::Colour(KioskLook::TColourRole::Text).name()));
    cbxProduktKategorie->setMinimumHeight(row);
    chkEinzelProjekteAnzeige->setMinimumHeight(row);
    // The tick's box is one a finger hits, as on the station's pages, at
    // every screen (a finger's size at least).
    chkEinzelProjekteAnzeige->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }")
                                                .arg(std::max(row * 2 / 3, Look().minTouch)));
    // Renaming, export and import are for saved projects; a template is
    // deleted only when it is installed.
    const bool templates = OnTemplatesTab();
    btnProjectRename->setEnabled(!templates);
    btnProjectExport->setEnabled(!templates);
    btnProjectImport->setEnabled(!templates);
    // FraTemplate is reached only when templates is true, and OnTemplatesTab has then made sure
    // that it exists.
    btnProjektDelete->setEnabled(!templates || FraTemplate->HasInstalledSelection());
    // The list's menu follows the buttons; sub-projects are offered on their
    // own only while single projects show and not every category does anyway.
    mnuProjectOpen->setVisible(btnOpen->isVisibleTo(this));
    // isVisibleTo tells whether the button would show once the dialog does. Execute reloads before
    // exec(), when isVisible would still be false for every button and would hide these entries.
    mnuProjectOpenVerify->setVisible(btnOpen->isVisibleTo(this));
    N2->setVisible(btnOpen->isVisibleTo(this));
    N1->setVisible(btnOpen->isVisibleTo(this));
    mnuProjectRename->setEnabled(!templates);
    mnuProjectExport->setEnabled(!templates);
    mnuProjectImport->setEnabled(!templates);
    mnuProjectDelete->setEnabled(btnProjektDelete->isEnabled());
    mnuDisplayNonStandalones->setEnabled(chkEinzelProjekteAnzeige->isChecked() && !m_grid->ShowAllCategories);
}

// Returns the chosen tile, or nullptr when nothing is chosen or the row is past the model's end.
// The pointer leads into the model's own data, so take copies of what is needed before a Sort or
// ReloadGrid, as mnuSortOrderClick does.
const TPluginProjektGridTile *TFrmPluginProjektLoadDlg::Selected() const
{
    const QModelIndexList rows = lvwProjekte->selectionModel() ? lvwProjekte->selectionModel()->selectedRows()
                                                               : QModelIndexList();
    if (rows.isEmpty() || rows.front().row() >= m_grid->Count())
        return nullptr;
    return &m_grid->Tile(rows.front().row());
}

QString TFrmPluginProjektLoadDlg::GetSelectedProjektId() const
{
    const TPluginProjektGridTile *tile = Selected();
    return tile ? tile->Id : QString();
}

// Empty when nothing is chosen, but also for a tile without an environment file. To tell the two
// apart, look at the id or at Selected().
QString TFrmPluginProjektLoadDlg::GetSelectedEnvironmentFile() const
{
    const TPluginProjektGridTile *tile = Selected();
    return tile ? tile->EnvironmentFile : QString();
}

// Runs a handler's work and keeps its exceptions out of Qt's event loop. EAbort ends the action
// without a word; other standard exceptions are logged with their whole chain, while the customer
// sees only errorText. Steps after the one that threw are skipped, so a failed delete or rename
// does not reach its reload.
void TFrmPluginProjektLoadDlg::Guarded(const QString &errorText, const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        LogError(ExceptionChainText(e));
        MessageDlg(errorText, TMsgDlgType::Error, mbOK);
    }
}

// Opens the chosen template or accepts the dialog with the chosen project. The code after each
// Validate call uses the tile without a further test, so it relies on Validate leaving by an
// exception when its condition is false.
void TFrmPluginProjektLoadDlg::btnOpenClick()
{
    Guarded(QStringLiteral("Fehler beim Öffnen des Projekts."), [this] {
        if (OnTemplatesTab()) {
            // Installs the template first when it is not; its Open closes the dialog.
            TGuiValidator::Validate(!FraTemplate->GetSelectedTemplateId().isEmpty(), FraTemplate, TMsgDlgType::Warning,
                                    kSelect);
            FraTemplate->OpenTemplate();
            return;
        }
        // Drops a template id from earlier, so that an accepted project is not taken for a
        // template.
        m_templateId.clear();
        const TPluginProjektGridTile *tile = Selected();
        TGuiValidator::Validate(tile != nullptr, lvwProjekte, TMsgDlgType::Warning, kSelect);
        // A tile that is not standalone is accepted only when ShowAllCategories is set; otherwise
        // the dialog stays open.
        if (m_grid->ShowAllCategories || tile->Standalone)
            accept();
    });
}

// Deletes the chosen template or project. Whether the project is open is checked before the
// question, so the customer is not asked about something that cannot be done.
void TFrmPluginProjektLoadDlg::btnProjektDeleteClick()
{
    Guarded(QStringLiteral("Fehler beim Löschen des Projekts."), [this] {
        if (OnTemplatesTab()) {
            FraTemplate->DeleteTemplate();
            return;
        }
        const TPluginProjektGridTile *tile = Selected();
        TGuiValidator::Validate(tile != nullptr, lvwProjekte, TMsgDlgType::Warning, kSelect);
        TFrmPluginProjektLoadDeleteController controller(m_grid->OpenProjectIds, m_grid->OpenEnvironmentFiles, Categories);
        controller.SaveDir = SaveDir;
        TGuiValidator::Validate(!controller.IsOpen(tile->Id, tile->EnvironmentFile), lvwProjekte,
                                TMsgDlgType::Information,
                                QStringLiteral("Das Projekt ist geöffnet und kann nicht gelöscht werden."));
        if (MessageDlg(QStringLiteral("Wollen Sie das ausgewählte Projekt wirklich löschen?"), TMsgDlgType::Confirmation,
                       mbYes | mbNo)
            != mrYes)
            return;
        // A tile without an environment file is a project known only by its Id; otherwise the
        // environment file names what to remove. Renaming and exporting choose the same way.
        if (tile->EnvironmentFile.isEmpty())
            controller.RemoveProject(tile->Id);
        else
            controller.RemoveEnvironment(tile->EnvironmentFile);
        ReloadGrid(true);
    });
}

// Renames a project that is not open, with the name AskName returns. The list is read from disk
// again only after the rename has gone through; a cancelled name dialog changes nothing.
void TFrmPluginProjektLoadDlg::btnProjectRenameClick()
{
    Guarded(QStringLiteral("Es ist ein Fehler beim Umbenennen aufgetreten."), [this] {
        const TPluginProjektGridTile *tile = Selected();
        TGuiValidator::Validate(tile != nullptr, lvwProjekte, TMsgDlgType::Warning, kSelect);
        TFrmPluginProjektLoadRenameController controller(m_grid->OpenProjectIds, m_grid->OpenEnvironmentFiles, Categories);
        controller.SaveDir = SaveDir;
        TGuiValidator::Validate(!controller.IsOpen(tile->Id, tile->EnvironmentFile), lvwProjekte,
                                TMsgDlgType::Information,
                                QStringLiteral("Das Projekt ist geöffnet und kann nicht umbenannt werden."));
        QString name;
        if (!AskName || !AskName(name))
            return;
        if (tile->EnvironmentFile.isEmpty())
            controller.RenameProject(tile->Id, name);
        else
            controller.RenameEnvironment(tile->EnvironmentFile, name);
        ReloadGrid(true);
    });
}

// Writes the chosen project to a file the customer names, asking first if that file exists. The
// list is not reloaded, since exporting leaves it as it was.
void TFrmPluginProjektLoadDlg::btnProjectExportClick()
{
    Guarded(QStringLiteral("Es ist ein Fehler beim Exportieren aufgetreten."), [this] {
        const TPluginProjektGridTile *tile = Selected();
        TGuiValidator::Validate(tile != nullptr, lvwProjekte, TMsgDlgType::Warning, kSelect);
        // Copies, so that the file dialog and the progress window can run without the tile pointer
        // being needed again.
        const QString id = tile->Id;
        const QString environment = tile->EnvironmentFile;
        QString path;
        if (!AskFile || !AskFile(true, path))
            return;
        if (QFileInfo::exists(path)
            && MessageDlg(QStringLiteral("Die Datei ") + path + QStringLiteral(" ist bereits vorhanden. ")
                              + QStringLiteral("\r\n") + QStringLiteral("Wollen Sie die bestehende Datei überschreiben?"),
                          TMsgDlgType::Confirmation, mbYes | mbNo)
                != mrYes)
            return;
        TFrmPluginProjektLoadExportController controller(m_grid->OpenProjectIds, m_grid->OpenEnvironmentFiles, Categories);
        controller.SaveDir = SaveDir;
        {
            // The block closes the progress window before the result is reported. OnProgress holds
            // a reference to status, so the controller must not export again after the block ends.
            TFrmPluginStatus status(this);
            status.ShowStatus(QStringLiteral("Exportieren"), QString());
            controller.OnProgress = [&status](int percent) { status.SetProgress(percent); };
            if (environment.isEmpty())
                controller.ExportProject(id, path);
            else
                controller.ExportEnvironment(environment, path);
        }
        // A full disk comes back as a flag and not as an exception, so it has to be tested before
        // success is reported. Other errors go to Guarded and show neither message.
        if (controller.HasFlag(TFrmPluginProjektLoadActionController::lfNoDiskSpace))
            MessageDlg(QStringLiteral("Es ist zu wenig Platz auf der Festplatte zur Verfügung.Daher kann das Projekt "
                                      "nicht exportiert werden."),
                       TMsgDlgType::Warning, mbOK);
        else
            MessageDlg(QStringLiteral("Das Projekt wurde erfolgreich exportiert.\r\n\r\nHINWEIS! Senden Sie keine "
                                      "exportierten Projekte direkt an das Labor,\r\nsondern verwenden Sie immer den "
                                      "\"BESTELLEN\"-Knopf im Assistenten.\r\nExportierte Projekte können im Labor nicht "
                                      "ausgearbeitet werden."),
                       TMsgDlgType::Information, mbOK);
    });
}

// Imports a project file in two passes with the same controller: first a check that can refuse the
// file, then the import itself. It needs no chosen tile, and the list is read from disk again at
// the end so that the new project appears.
void TFrmPluginProjektLoadDlg::btnProjectImportClick()
{
    Guarded(QStringLiteral("Es ist ein Fehler beim Importieren aufgetreten."), [this] {
        QString path;
        if (!AskFile || !AskFile(false, path))
            return;
        TFrmPluginProjektLoadImportController controller(m_grid->OpenProjectIds, m_grid->OpenEnvironmentFiles, Categories);
        controller.SaveDir = SaveDir;
        TFrmPluginStatus status(this);
        status.ShowStatus(QStringLiteral("Projekt importieren"), QString());
        controller.OnProgress = [&status](int percent) { status.SetProgress(percent); };
        // Must be set before the first call. Refusal is read after this pass, and the second call
        // runs only if it is rfNone.
        controller.CheckOnly = true;
        controller.ImportEnvironment(path);
        // A refused archive changes nothing; the customer learns why in plain
        // words (the log holds the detail). Nothing saved is ever replaced.
        if (controller.Refusal != TFrmPluginProjektLoadImportController::rfNone) {
            MessageDlg(TFrmPluginProjektLoadImportController::RefusalText(controller.Refusal), TMsgDlgType::Warning, mbOK);
            return;
        }
        controller.CheckOnly = false;
        controller.ImportEnvironment(path);
        status.hide();
        ReloadGrid(true);
    });
}

} // namespace pelvaro

namespace pelvaro {

// The same dialog, reduced to managing projects. The base constructor has already built all
// buttons and the menu, so this one only renames the dialog and hides what does not belong.
TFrmPluginProjektImportExportDlg::TFrmPluginProjektImportExportDlg(QWidget *parent) : TFrmPluginProjektLoadDlg(parent)
{
    setObjectName(QStringLiteral("FrmPluginProjektImportExportDlg"));
    SetTitle(QStringLiteral("Projekte Importieren / Exportieren"));
    // Hiding the button is enough to switch off opening: the double click tests its visibility,
    // and UpdateControlState hides the menu's open entries with it.
    btnOpen->hide();
    btnProjektDelete->hide();
}

} // namespace pelvaro
