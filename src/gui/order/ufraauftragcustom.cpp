/*
 * Runs the order page on which a customer browses folders, chooses an article and adds images to
 * the order. The constructor creates the widgets and links the helpers for line editing, tile
 * strip and explorer commands; Initialize connects them once, ShowTask fills them from the order
 * and HideTask empties the strip. A button press or a drop goes through ValidateInput to AddFiles,
 * which calls AddFile for each image, then reprices and copies the files. These steps share the
 * order, the marks of chosen files, the digests read while adding and the user's explorer
 * settings.
 */
#include "ufraauftragcustom.h"

#include "business/pricing/uartikelpassung.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikeldetailsexplorer.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/import/uauftragcustomfilecheck.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/cart/ufraauftragwarenkorbglobalimagecache.h"
#include "gui/cart/ufraauftragwarenkorbpositioneditingcontroller.h"
#include "gui/cart/ustripimporttiles.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/imaging/uimagesizecheckerdlg.h"
#include "gui/import/uauftragcustomfileimportcontroller.h"
#include "gui/import/uressourcelimitwarner.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufrmpreisliste.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinvalues.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTreeView>

#include <cmath>

namespace pelvaro {

namespace {

// A lone "/" is kept, since chopping it would leave an empty path: "/media/usb//" becomes
// "/media/usb", while "/" stays "/".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The tag is stored as the action's data. The click handler receives it and TickMenu compares it
// with the stored setting, so it has to be the setting's own value. The object name matters too,
// because items are picked by its prefix.
QAction *addItem(QMenu *menu, const QString &name, const QString &caption, int tag, bool checkable = true)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    a->setCheckable(checkable);
    return a;
}

} // namespace

TFraAuftragCustom::TFraAuftragCustom(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraAuftragCustom"));
    SkinFile = QStringLiteral("layout_detail.xml");

    lstDirectories = new TExplorerFolderTree(this);
    lstFiles = new TExplorerFileList(this);
    edtAnzahl = CreateAnzahlEdit(this, QStringLiteral("edtAnzahl"));
    FraArtikelBrowser1 = new TFraArtikelBrowser(this);
    FraArtikelBrowser1->setObjectName(QStringLiteral("FraArtikelBrowser1"));
    FraArtikelAuspraegung1 = new TFraArtikelAuspraegungAuswahl(this);
    FraArtikelAuspraegung1->setObjectName(QStringLiteral("FraArtikelAuspraegung1"));
    FraArtikelAuspraegung1->hide();
    edtPositionAktuellAnzahl = CreateAnzahlEdit(this, QStringLiteral("edtPositionAktuellAnzahl"));
    FraPositionAktuellArtikelBrowser = new TFraArtikelBrowser(this);
    FraPositionAktuellArtikelBrowser->setObjectName(QStringLiteral("FraPositionAktuellArtikelBrowser"));
    FraPositionAktuellArtikelAuspraegung = new TFraArtikelAuspraegungAuswahl(this);
    FraPositionAktuellArtikelAuspraegung->setObjectName(QStringLiteral("FraPositionAktuellArtikelAuspraegung"));
    FraPositionAktuellArtikelAuspraegung->hide();
    sbPreview = new TImageListView(this);
    sbPreview->setObjectName(QStringLiteral("sbPreview"));
    sbPreview->SetAllowMultiSelect(true);
    BuildMenu();

    FraArtikelBrowser1->OnArtikelChanged = [this](TFraArtikelBrowser *) { ArtikelChanged(); };
    m_details = std::make_unique<TArtikelDetailsExplorer>();
    m_editing = std::make_unique<TFraAuftragWarenkorbPositionEditingController>(this);
    m_editing->OnSaved = [this] { PositionEdited(); };
    // The page links the strip and the editing controller: the strip cancels or refreshes an edit
    // through these callbacks, and an update of the editing panel ends in ClearEditingPlace. The
    // lambdas look the members up when they are called, so they may name one another.
    m_strip = std::make_unique<TFraAuftragWarenkorbController>(this);
    m_strip->SetExplorer(this);
    m_strip->OnCancelEdit = [this] { m_editing->CancelEdit(); };
    m_strip->OnUpdateControls = [this] { m_editing->UpdateControls(); };
    m_editing->OnControlsUpdated = [this] { ClearEditingPlace(); };
    m_strip->OnFilesDeleted = [this](const QStringList &files) { FilesDeleted(files); };
    m_commands = std::make_unique<TFraAuftragCustomExplorerCommandController>();
    m_commands->SetSortOrder = [this](std::uint8_t order, bool toggle) { SetSortOrder(order, toggle); };
    m_commands->SetView = [this](std::uint8_t view) { SetView(view); };

    connect(lstDirectories, &TExplorerFolderTree::SelectedPathChanged, this,
            [this] { RunGuarded([this] { lstDirectoriesChange(); }); });
    connect(lstFiles, &TExplorerFileList::ItemDblClick, this,
            [this](int row) { RunGuarded([this, row] { lstFilesItemDblClick(row); }); });
    // The list asks back whether a file is marked. The page therefore only keeps m_selected right
    // and refreshes the paths concerned.
    lstFiles->IsMarked = [this](const QString &path) { return m_selected.Contains(path); };
    lstFiles->PaintQuality = [this](QPainter &p, const QRect &cell, int row) { return QualityIcon(p, cell, row); };
    lstFiles->CanShowPreview = [this](int) {
        return TApplicationSettings::HasInstance() && ExplorerSettings().PreviewOnHover;
    };
    // Thumbnails and details are two separate views, so both need the menu. The position arrives
    // in the view's own coordinates and has to be mapped to the screen for popup.
    for (QWidget *view : {static_cast<QWidget *>(lstFiles->ThumbnailView()), static_cast<QWidget *>(lstFiles->DetailsView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { mnuFiles->popup(view->mapToGlobal(pos)); });
    }
}

TFraAuftragCustom::~TFraAuftragCustom()
{
    // Initialize gave this page to the command controller, so it is taken out again while both
    // still exist.
    m_commands->RemoveTask(this);
}

void TFraAuftragCustom::BuildMenu()
{
    mnuFiles = new QMenu(this);
    mnuFiles->setObjectName(QStringLiteral("mnuFiles"));
    m_mnuAnsicht = mnuFiles->addMenu(QStringLiteral("Ansicht"));
    m_mnuAnsicht->setObjectName(QStringLiteral("mnuFilesDisplay"));
    // The tags are the values SetView stores in Display, not places in the menu: large is 2,
    // medium 1, small 0 and the details view 3.
    addItem(m_mnuAnsicht, QStringLiteral("mnuFilesDisplayLarge"), QStringLiteral("Große Symbole"), 2);
    addItem(m_mnuAnsicht, QStringLiteral("mnuFilesDisplayMedium"), QStringLiteral("Mittlere Symbole"), 1);
    addItem(m_mnuAnsicht, QStringLiteral("mnuFilesDisplaySmall"), QStringLiteral("Kleine Symbole"), 0);
    addItem(m_mnuAnsicht, QStringLiteral("mnuFilesDisplayDetails"), QStringLiteral("Details"), 3);
    m_mnuSortierung = mnuFiles->addMenu(QStringLiteral("Sortierung"));
    m_mnuSortierung->setObjectName(QStringLiteral("mnuFilesSort"));
    // Order and direction share one menu and both count from 0, so only the name prefix tells them
    // apart: tag 1 means the date under "mnuFilesSortOrder" and descending under
    // "mnuFilesSortDirection".
    addItem(m_mnuSortierung, QStringLiteral("mnuFilesSortOrderName"), QStringLiteral("Dateiname"), 0);
    addItem(m_mnuSortierung, QStringLiteral("mnuFilesSortOrderDate"), QStringLiteral("Datum"), 1);
    addItem(m_mnuSortierung, QStringLiteral("mnuFilesSortOrderExif"), QStringLiteral("Aufnahmedatum"), 2);
    m_mnuSortierung->addSeparator();
    addItem(m_mnuSortierung, QStringLiteral("mnuFilesSortDirectionAsc"), QStringLiteral("Aufsteigend"), 0);
    addItem(m_mnuSortierung, QStringLiteral("mnuFilesSortDirectionDesc"), QStringLiteral("Absteigend"), 1);
    m_mnuEinstellungen = mnuFiles->addMenu(QStringLiteral("Einstellungen"));
    m_mnuEinstellungen->setObjectName(QStringLiteral("mnuFilesOptions"));
    addItem(m_mnuEinstellungen, QStringLiteral("mnuFilesOptionPreviewOnHover"), QStringLiteral("automatische Bildvorschau"), 0);

    // Each item passes its tag to its handler.
    const auto wire = [this](QMenu *menu, const QString &prefix, std::function<void(int)> handler) {
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && (prefix.isEmpty() || a->objectName().startsWith(prefix, Qt::CaseInsensitive)))
                connect(a, &QAction::triggered, this, [this, a, handler] { RunGuarded([&] { handler(a->data().toInt()); }); });
    };
    // Wiring comes after all items are added, because it connects just the actions a menu holds at
    // that moment.
    wire(m_mnuAnsicht, QString(), [this](int tag) { SetView(std::uint8_t(tag)); });
    wire(m_mnuSortierung, QStringLiteral("mnuFilesSortOrder"), [this](int tag) { SetSortOrder(std::uint8_t(tag), false); });
    wire(m_mnuSortierung, QStringLiteral("mnuFilesSortDirection"), [this](int tag) { SetSortDirection(std::uint8_t(tag)); });
    wire(m_mnuEinstellungen, QStringLiteral("mnuFilesOptionPreviewOnHover"), [this](int) { mnuFilesOptionPreviewOnHoverClick(); });
}

// Sets the ticks from the stored settings. Qt toggles a checkable action itself when it is
// clicked, so a click on the item already chosen would clear its tick; setting each item anew puts
// that right. setChecked does not emit triggered, so the handlers are not called again from here.
void TFraAuftragCustom::TickMenu()
{
    if (!TApplicationSettings::HasInstance())
        return;
    const TPluginsUserSettingsExplorer &s = ExplorerSettings();
    const auto tickByTag = [](QMenu *menu, int value, const QString &prefix) {
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && (prefix.isEmpty() || a->objectName().startsWith(prefix, Qt::CaseInsensitive)))
                a->setChecked(a->data().toInt() == value);
    };
    tickByTag(m_mnuAnsicht, s.Display, QString());
    tickByTag(m_mnuSortierung, s.Sorting, QStringLiteral("mnuFilesSortOrder"));
    tickByTag(m_mnuSortierung, s.SortDirection, QStringLiteral("mnuFilesSortDirection"));
    for (QAction *a : m_mnuEinstellungen->actions())
        if (a->objectName().startsWith(QStringLiteral("mnuFilesOptionPreviewOnHover"), Qt::CaseInsensitive))
            a->setChecked(s.PreviewOnHover);
}

// Without a folder of its own and without settings the result is empty.
QString TFraAuftragCustom::TempDir() const
{
    if (!TempDirectory.isEmpty())
        return TempDirectory;
    return TApplicationSettings::HasInstance() ? TApplicationSettings::Instance().GetTempDirectory() : QString();
}

// Goes to the settings instance without asking whether there is one, so code that may run without
// settings tests HasInstance first. The result is a reference to the live settings: a change
// through it takes effect in memory at once and is stored by SaveExplorerSettings.
TPluginsUserSettingsExplorer &TFraAuftragCustom::ExplorerSettings() const
{
    return TApplicationSettings::Instance().UserSettings().Plugins.Explorer;
}

void TFraAuftragCustom::SaveExplorerSettings()
{
    TApplicationSettings::Instance().UserSettings().Save();
}

// Does nothing without a paint box or when the skin has no control of that name, so callers need
// not ask first.
void TFraAuftragCustom::SetSkinVisible(const QString &name, bool visible)
{
    if (PaintBox())
        if (TSkinGuiControl *c = PaintBox()->FindControl(name))
            c->SetVisible(visible);
}

// Hides whatever lies under the editing panel during an edit and brings it back afterwards. The
// panel's rectangles are collected and compared with the other skin controls and child widgets.
// The m_aside lists hold only what this method hid itself, so an item hidden for another reason is
// not shown by mistake. It can run again at each update of the panel.
void TFraAuftragCustom::ClearEditingPlace()
{
    TSkinGuiPaintbox *box = PaintBox();
    if (!box)
        return;
    // The panel's controls all carry "PositionAktuell" in their names.
    const auto ofPanel = [](const QString &name) {
        return name.contains(QLatin1String("PositionAktuell"), Qt::CaseInsensitive);
    };
    const bool editing = m_editing->Editing();
    // The panel's places: its fields whether shown or not (an article without
    // options leaves the options' place empty, not the next line's options in
    // it), its captions and buttons while they show.
    QList<QRect> places;
    // Outside an edit no places are collected. Nothing counts as covered then, and the loops below
    // bring back all that was put aside.
    if (editing) {
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (ofPanel(w->objectName()) && !w->geometry().isEmpty())
                places.append(w->geometry());
        for (TSkinGuiControl *c : box->ControlList())
            if (c && ofPanel(c->Name) && c->IsVisible() && !c->GetBoundsRect().isEmpty())
                places.append(c->GetBoundsRect());
    }
    // Rectangles have to share at least one pixel. A control that merely sits next to the panel
    // stays visible.
    const auto covered = [&places](const QRect &r) {
        return !r.isEmpty() && std::any_of(places.begin(), places.end(), [&r](const QRect &p) { return p.intersects(r); });
    };

    // Skin controls: only those still on the page come back (a new skin makes new ones).
    const std::vector<TSkinGuiControl *> &controls = box->ControlList();
    // The old list is only searched for pointers and not followed, because a control in it may be
    // gone with a former skin. The loop runs over the controls the box has now.
    std::vector<TSkinGuiControl *> aside;
    for (TSkinGuiControl *c : controls) {
        if (!c || ofPanel(c->Name))
            continue;
        const bool wasAside = std::find(m_asideControls.begin(), m_asideControls.end(), c) != m_asideControls.end();
        if (covered(c->GetBoundsRect())) {
            // An item found hidden that was not put aside before was hidden by someone else and
            // stays out of the list. wasAside keeps an item in the list on a second call, when it
            // is already hidden; without it the item would drop out and not come back after the
            // edit.
            if (c->IsVisible() || wasAside) {
                c->SetVisible(false);
                aside.push_back(c);
            }
        } else if (wasAside) {
            c->SetVisible(true);
        }
    }
    m_asideControls = std::move(aside);

    QList<QPointer<QWidget>> asideWidgets;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The paint box and the strip stay whatever they overlap. A child that is a window of its
        // own has its geometry in screen coordinates, which cannot be compared with places on the
        // page.
        if (w == box || w == sbPreview || ofPanel(w->objectName()) || w->isWindow())
            continue;
        const bool wasAside = m_asideWidgets.contains(QPointer<QWidget>(w));
        if (covered(w->geometry())) {
            if (!w->isHidden() || wasAside) {
                w->hide();
                asideWidgets.append(w);
            }
        } else if (wasAside) {
            w->show();
        }
    }
    m_asideWidgets = std::move(asideWidgets);
    box->update();
}

// Later code finds these controls by name: UpdateTotals looks for "lblAuftragBildAnzahl" and
// ArtikelChanged switches "btnArtikelDetails". Both pass over a missing control in silence, so a
// name changed here alone would show no error.
void TFraAuftragCustom::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { btnNextClick(); });
    AddSkinButton(QStringLiteral("btnDelete"), nullptr);
    AddSkinButton(QStringLiteral("btnDeleteAll"), nullptr);
    AddSkinButton(QStringLiteral("btnEdit"), nullptr);
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuell"));
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuellArtikel"));
    AddSkinButtonWithoutFrame(QStringLiteral("lblPositionAktuellAnzahl"));
    AddSkinButton(QStringLiteral("btnPositionAktuellEdit"), nullptr);
    AddSkinButton(QStringLiteral("btnPositionAktuellSave"), nullptr);
    // Unseen unless the skin places it.
    AddSkinButton(QStringLiteral("btnPreisliste"), [this](TSkinGuiControl *) { btnPreislisteClick(); })
        ->SetBounds(-100, -100, 1, 1);
    AddSkinButton(QStringLiteral("btnAddAll"), [this](TSkinGuiControl *) { btnAddAllClick(); });
    AddSkinButton(QStringLiteral("btnAdd"), [this](TSkinGuiControl *) { btnAddClick(); });
    AddSkinButton(QStringLiteral("btnArtikelDetails"), [this](TSkinGuiControl *) { btnArtikelDetailsClick(); });
    AddSkinButton(QStringLiteral("btnIndexPrint"), [this](TSkinGuiControl *) { btnIndexPrintClick(); });
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { btnPreviousClick(); });
    AddSkinLabel(QStringLiteral("lblAuftragBildAnzahl"), QStringLiteral("0"), true, TSkinAlignment::Right);
    AddSkinLabel(QStringLiteral("lblAuftragPreis"), QString(), true, TSkinAlignment::Right);
}

// Prepares the page for a new order and may run many times. The skin is loaded before the helpers
// are connected and before the alert texts are read from it.
void TFraAuftragCustom::Initialize()
{
    TFraAuftragTask::Initialize();
    m_details->Load();
    LoadSkin();
    // The main window initialises its pages for every new order; the skin's
    // controls live as long as the page, so they are connected once.
    if (!m_connected) {
        m_commands->AddTask(this);
        m_editing->ConnectToUiElements();
        m_strip->connectToUiElements();
        if (m_cache)
            m_cache->AddStrip(sbPreview);
        m_connected = true;
    }
    if (TApplicationSettings::HasInstance())
        m_commands->UpdateStates(ExplorerSettings());
    // The cache and the temp folder are handed on at every call, unlike the connections above,
    // which are made once.
    m_strip->SetImageCache(m_cache);
    m_strip->TempDirectory = TempDirectory;
    ResetArticleChoice(true);
    if (SkinController()) {
        QStringList alerts;
        // The alert texts are read from the skin's entry for the first picker, and the picker of
        // the editing panel gets the same ones.
        SkinController()->GetControlProperties(FraArtikelAuspraegung1, alerts, true);
        FraArtikelAuspraegung1->AlertTexts = alerts;
        FraPositionAktuellArtikelAuspraegung->AlertTexts = alerts;
    }
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::Instance().AuftragFilenameNummernkreis.Reset();
}

// Brings the page up to date with the order. The helpers get the order before the strip is rebuilt
// from it. ClearEditingPlace comes last, because it goes by what the steps before it have left
// visible.
void TFraAuftragCustom::ShowTask()
{
    ResetArticleChoice(true);
    TickMenu();
    if (TApplicationSettings::HasInstance())
        m_commands->UpdateStates(ExplorerSettings());
    m_editing->SetAuftrag(Auftrag());
    m_strip->SetAuftrag(Auftrag());
    m_strip->TempDirectory = TempDirectory;
    UpdateTotals();
    m_strip->Rebuild(ArtikelGruppenFilter, false);
    // The marks in the file list are taken anew from the order's lines, which may have changed
    // while the page was hidden.
    if (Auftrag())
        m_selected.Sync(Auftrag()->GetBildPositionen());
    UpdateCommandStates();
    TFraAuftragTask::ShowTask();
    ApplyExplorerSettings();
    ClearEditingPlace();
}

void TFraAuftragCustom::HideTask()
{
    // The strip empties below: an edit of its lines ends with the page.
    m_editing->CancelEdit();
    TFraAuftragTask::HideTask();
    lstFiles->HidePreview();
    sbPreview->Clear();
}

// Goes on at once, without the import and the end of the edit that btnNextClick puts before it.
void TFraAuftragCustom::GoNext()
{
    if (OnNext)
        OnNext(this);
}

void TFraAuftragCustom::AuftragChanged(void *sender)
{
    TFraAuftragTask::AuftragChanged(sender);
    // A hidden page can skip the work, because ShowTask fills totals and strip from the order
    // anyway.
    if (!isVisible())
        return;
    UpdateTotals();
    m_strip->SetAuftrag(Auftrag());
    m_strip->Rebuild(ArtikelGruppenFilter, true);
}

void TFraAuftragCustom::ArtikelRepositoryChanged(void *sender)
{
    TFraAuftragTask::ArtikelRepositoryChanged(sender);
    ResetArticleChoice(true);
    m_strip->RefreshTiles();
}

void TFraAuftragCustom::UpdateCommandStates()
{
    m_strip->UpdateButtons();
    if (TApplicationSettings::HasInstance())
        m_commands->UpdateStates(ExplorerSettings());
}

// Loads both article browsers anew, the one for new images and the one for the line being edited,
// and sets the quantity back to 1. With selectDefault false no default is chosen, so a caller can
// restore the earlier choice as AfterFilesAdded does. Without an order nothing changes.
void TFraAuftragCustom::ResetArticleChoice(bool selectDefault)
{
    if (!Auftrag())
        return;
    FraArtikelBrowser1->LoadArtikel(Auftrag(), ArtikelGruppenFilter);
    FraPositionAktuellArtikelBrowser->LoadArtikel(Auftrag(), ArtikelGruppenFilter);
    // The button goes until ArtikelChanged finds an article that has details.
    SetSkinVisible(QStringLiteral("btnArtikelDetails"), false);
    edtAnzahl->setText(QStringLiteral("1"));
    if (selectDefault) {
        FraArtikelBrowser1->SelectDefault();
        FraPositionAktuellArtikelBrowser->SelectDefault();
    }
}

void TFraAuftragCustom::ArtikelChanged()
{
    const TArtikelPtr artikel = FraArtikelBrowser1->GetArtikel();
    const bool has = ShowArtikelOptions(artikel, FraArtikelAuspraegung1);
    // For a null article "has" is false, and the && then keeps artikel->Number from being read
    // through a null pointer.
    SetSkinVisible(QStringLiteral("btnArtikelDetails"), has && m_details->HasDetails(artikel->Number));
}

// The result tells whether there is an article, not whether it has options: an article without
// options hides the picker and still gives true. Hiding matters beyond the looks, since AddFile
// takes option codes only from a picker that is not hidden.
bool TFraAuftragCustom::ShowArtikelOptions(const TArtikelPtr &artikel, TFraArtikelAuspraegungAuswahl *picker)
{
    const bool has = artikel && !artikel->IsEmpty();
    if (has && !artikel->Auspraegungen().empty()) {
        picker->show();
        picker->Load(artikel);
    } else {
        picker->hide();
        picker->Clear();
    }
    return has;
}

void TFraAuftragCustom::ShowArtikelDetails(QWidget *parent, const TArtikelDetailsExplorer &details,
                                           const TArtikelPtr &artikel)
{
    if (!artikel || artikel->IsEmpty())
        return;
    TFrmHelp help(parent);
    help.ShowHelp(THelpContext::hcArtikelnummer, details.GetDetailsFile(artikel->Number));
}

void TFraAuftragCustom::UpdateTotals()
{
    ShowAuftragTotals(PaintBox(), Auftrag());
    // Beside the strip the count stands without a caption: it says what it counts.
    if (PaintBox())
        if (auto *c = dynamic_cast<TSkinGuiLabel *>(PaintBox()->FindControl(QStringLiteral("lblAuftragBildAnzahl")))) {
            // Without an order the count is 0. Only 1 takes the singular: "1 Bild", but "0 Bilder"
            // and "5 Bilder".
            const int anzahl = Auftrag() ? Auftrag()->GetBildAnzahl() : 0;
            c->SetCaption(QStringLiteral("%1 %2").arg(anzahl).arg(anzahl == 1 ? QStringLiteral("Bild") : QStringLiteral("Bilder")));
        }
}

// With no folder selected, the tree's root counts as the current one. The result has no slash at
// its end unless it is "/" itself.
QString TFraAuftragCustom::GetCurrentFolder() const
{
    const QString selected = lstDirectories->SelectedPath();
    return withoutTrailingSlash(selected.isEmpty() ? lstDirectories->CustomRootPath() : selected);
}

// Avoids a doubled slash for the root folder: "/" and "a.jpg" give "/a.jpg". Marks and digests are
// stored under the path's text, so a file has to be spelled the same way each time.
QString TFraAuftragCustom::JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// ---- Adding images --------------------------------------------------------

void TFraAuftragCustom::ValidateInput()
{
    TGuiValidator::ValidateNotEmpty(edtAnzahl, QStringLiteral("Bitte geben Sie die gewünschte Anzahl ein."));
    // toInt gives 0 for text that is no number or does not fit an int, so such input gets the same
    // message as a real 0.
    TGuiValidator::Validate(edtAnzahl->text().toInt() > 0, edtAnzahl, TMsgDlgType::Warning,
                            QStringLiteral("Die Anzahl muss ein Wert größer 0 sein."));
    FraArtikelBrowser1->ValidateArtikel(QStringLiteral("Bitte wählen Sie den gewünschten Artikel aus."));
    if (FraArtikelAuspraegung1->HasArtikel())
        FraArtikelAuspraegung1->ValidateSelection();
    // One product line per order.
    const TArtikelPtr chosen = FraArtikelBrowser1->GetArtikel();
    // An article without a product line id fits any order, so there is nothing to compare.
    if (!Auftrag() || !chosen || chosen->ProduktLinie().Id.isEmpty())
        return;
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    // Lines without a product line, or with the chosen article's own, are passed over. Any other
    // line is a conflict and brings the message.
    for (const TAuftragPositionBild *line : Auftrag()->GetBildPositionen()) {
        const TArtikel &own = katalog ? katalog->FindArtikel(line->ArtikelNr) : TArtikelKatalog::LeererArtikel();
        if (own.ProduktLinie().Id.isEmpty() || own.ProduktLinie().Id == chosen->ProduktLinie().Id)
            continue;
        // where the lines differ by surface, the message names the surfaces
        // the customer chose; else the product lines
        TGuiValidator::Validate(false, nullptr, TMsgDlgType::Warning,
                                TArtikelPassung::Konflikt(chosen->ProduktLinie(), chosen->Oberflaeche,
                                                          own.ProduktLinie(), line->OberflaecheSupported,
                                                          chosen->Width, chosen->Height));
    }
}

void TFraAuftragCustom::btnAddClick()
{
    const QStringList names = lstFiles->SelectedNames();
    if (names.isEmpty())
        return;
    ValidateInput();
    const QString folder = GetCurrentFolder();
    const QString programDir = withoutTrailingSlash(Platform::ProgramDir());
    TGuiValidator::Validate(!folder.toUpper().contains(programDir.toUpper()), nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Das Programmverzeichnis kann nicht als Datenquelle benutzt werden."));
    if (TApplicationSettings::HasInstance()) {
        const QString work = withoutTrailingSlash(
            TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory());
        // The slash added on both sides makes whole folder names count: "/data/work2/" does not
        // contain "/data/work/", while "/data/work/old/" does. The empty case is tested first,
        // because an empty directory would become "/", which every absolute path contains.
        TGuiValidator::Validate(work.isEmpty() || !(folder + u'/').toUpper().contains((work + u'/').toUpper()), nullptr,
                                TMsgDlgType::Warning,
                                QStringLiteral("Das Arbeitsverzeichnis kann nicht als Datenquelle benutzt werden."));
    }
    QStringList paths;
    for (const QString &name : names)
        paths << JoinPath(folder, name);
    AddFiles(paths);
    AfterFilesAdded();
    RefreshExplorerItems(paths);
}

// Only selects all files in the list; adding them still takes btnAdd.
void TFraAuftragCustom::btnAddAllClick()
{
    lstFiles->SelectAll();
}

void TFraAuftragCustom::DropFileTarget1Drop(const QStringList &files, const QPoint &, Qt::KeyboardModifiers)
{
    ValidateInput();
    // Dropped files have not gone through the list's filter, so unsupported types are dropped
    // here. Without settings all of them are kept.
    QStringList supported;
    const TSystemSettings *system = TApplicationSettings::HasInstance()
                                        ? &TApplicationSettings::Instance().SystemSettings()
                                        : nullptr;
    for (const QString &f : files)
        if (!system || system->IsSupportedFile(QFileInfo(f).fileName()))
            supported << f;
    AddFiles(supported);
    RefreshExplorerItems(supported);
    AfterFilesAdded();
}

QRect TFraAuftragCustom::ThumbnailArea() const
{
    return sbPreview->geometry();
}

// Adds a batch of files in one go: check the disk space, start reading ahead on threads, add the
// files one after the other, reprice once, then copy what is pending. Too little space or a
// cancelled question ends it with EAbort. Lines added before a cancelled question stay in the
// order.
void TFraAuftragCustom::AddFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !Auftrag())
        return;
    TRessourceLimitWarner warner;
    if (!TempDirectory.isEmpty())
        warner.CheckFolder = TempDirectory;
    // Whole megabytes, rounded down: files of 5767168 bytes (5.5 MB) count as 5, for which the
    // warner asks 1.2 * 5 = 6 MB.
    const std::int64_t megabytes = TFileTools::GetFilesSize(paths) / 1024 / 1024;
    // The warner has already told the customer why, so the exception only has to end the action.
    if (!warner.Execute(TRessourceWarningType::wtAddFiles, {QVariant::fromValue<qlonglong>(megabytes)}))
        throw EAbort(QStringLiteral("cancelled due to space reasons"));

    int progress = 0;
    // The lines still to be copied, counted once for the batch: each added
    // line adds one (AddFile), so no file walks the order again.
    m_pendingImports = TAuftragPositionFileImporter::GetPendingCount(*Auftrag());
    // The files are read for their digests on a few threads ahead of the one
    // being added; each is taken in the order of the list, with its own error.
    QStringList fullPaths;
    fullPaths.reserve(paths.size());
    for (const QString &path : paths) {
        const QFileInfo info(path);
        fullPaths << JoinPath(info.path(), info.fileName());
    }
    // The same threads make each file's tile thumbnail (the strip makes it
    // itself where one is missing).
    m_thumbnailsAhead.assign(size_t(fullPaths.size()), QImage());
    // The thumbnail vector got its full size before this starts. Each callback writes only the
    // element of its own index, so no two of them touch the same image and the vector does not
    // move while they run.
    m_digestAhead = std::make_unique<TFileDigestAhead>(
        fullPaths, 0, QByteArrayLiteral("Adobe RGB (1998)"), 0, [this](int index, const QString &path) {
            // A file above the limit gets no thumbnail here and its element stays a null image.
            if (QFileInfo(path).size() <= TFraAuftragWarenkorbController::kExplorerThumbnailBytes)
                m_thumbnailsAhead[size_t(index)] = TFraAuftragWarenkorbController::TileThumbnail(path);
        });
    // Cleans up on every way out, exceptions included. The reader goes before the thumbnails are
    // cleared, because its callbacks write into that vector. The value -1 tells AddFile that no
    // batch is running.
    struct TBatchEnd
    {
        TFraAuftragCustom *page;
        ~TBatchEnd()
        {
            page->m_pendingImports = -1;
            page->m_digestAhead.reset();
            page->m_thumbnailsAhead.clear();
        }
    } batchEnd{this};
    {
        ICursorSetterPtr cursor = TCursorSetter::Create();
        std::unique_ptr<TFrmStatus> status;
        const int n = int(paths.size());
        if (n > 1) {
            status = std::make_unique<TFrmStatus>(window());
            status->SetTitle(QStringLiteral("Einfügen der Positionen"));
            status->show();
        }
        try {
            for (int i = 0; i < n; ++i) {
                if (status) {
                    // Adding fills the bar up to 70 percent and the import continues from the
                    // value reached. Four files show 0, 18, 35 and 53 (17.5 and 52.5 are rounded
                    // up), so the import then starts at 53. A single file has no window and leaves
                    // the start at 0.
                    progress = int(std::lround(double(i) / n * 70.0));
                    status->SetProgress(progress);
                    status->repaint();
                }
                const QFileInfo info(paths[i]);
                AddFile(info.path(), info.fileName());
                sbPreview->update();
            }
        } catch (const EAbort &) {
            // The lines added before the abort stay, priced, and their files are
            // copied now as every added image is.
            m_digestAhead.reset();
            m_thumbnailsAhead.clear();
            // This window and the wait cursor go first, since ImportFiles below can show a status
            // window of its own.
            status.reset();
            cursor.reset();
            m_strip->Reprice();
            m_strip->UpdateButtons();
            UpdateTotals();
            ImportFiles(progress);
            throw;
        }
    }
    m_digestAhead.reset();
    m_thumbnailsAhead.clear();
    // The order is re-priced once for the whole batch: pricing every line again
    // for every file would make each file cost more the larger the order.
    m_strip->Reprice();
    m_strip->UpdateButtons();
    UpdateTotals();
    ImportFiles(progress);
}

// Checks one image, asks the customer where needed and appends it to the order. The new line
// belongs to a unique_ptr until AddPosition, so a return or an exception before that leaves the
// order as it was. The caller has to make sure that there is an order.
void TFraAuftragCustom::AddFile(const QString &folder, const QString &name)
{
    TAuftrag &order = *Auftrag();
    const QString full = JoinPath(folder, name);
    const TArtikelPtr artikel = FraArtikelBrowser1->GetArtikel();
    TAuftragCustomFileCheck check;
    check.TempDirectory = TempDir();
    // Within a batch the running count is used; outside one it is -1 and the order is counted
    // afresh.
    check.Pending = m_pendingImports >= 0 ? m_pendingImports : TAuftragPositionFileImporter::GetPendingCount(order);
    check.Ahead = m_digestAhead.get();
    const TAuftragCustomFileVerdict verdict = check.Check(folder, name, artikel ? artikel.get() : nullptr);
    if (verdict.NameTooLong) {
        MessageDlg(Format("Der Dateiname '%s' ist zu lang. \r\n\r\nDie Datei kann nicht hinzugefügt werden. Bitte "
                          "vergeben Sie einen kürzeren.",
                          name),
                   TMsgDlgType::Error, mbOK);
        throw EAbort(QStringLiteral("Filename too long"));
    }

    auto line = std::make_unique<TAuftragPositionBild>();
    line->Filename = name;
    line->Directory = folder;
    line->FilenameOriginal = full;
    line->Anzahl = edtAnzahl->text().toInt();
    if (artikel)
        line->SetArtikel(*artikel);
    // isHidden asks about the picker itself. isVisible would also be false while a parent is not
    // shown, and the codes would be lost.
    if (!FraArtikelAuspraegung1->isHidden())
        line->AuspraegungCodes = FraArtikelAuspraegung1->GetCodes();
    QImage thumbnail;
    // The image is taken out of the vector, so its memory does not stay bound until the batch
    // ends. Without a valid index the thumbnail stays null.
    if (verdict.AheadIndex >= 0 && size_t(verdict.AheadIndex) < m_thumbnailsAhead.size())
        thumbnail = std::exchange(m_thumbnailsAhead[size_t(verdict.AheadIndex)], QImage());
    line->Checksum = verdict.Digest.Md5;

    // The question appears only when the flag is set. Any answer but OK ends the whole batch, not
    // just this image.
    if (verdict.AdobeRgbUnconverted
        && MessageDlg(QStringLiteral("Das Bild ") + name + QStringLiteral(" wurde im AdobeRGB Farbraum gespeichert.\r\n")
                          + QStringLiteral("Beim Import kann es zu Farbverfälschungen kommen.\r\n\r\n")
                          + QStringLiteral("Drücken Sie OK um fortzufahren oder Abbrechen um das Bild \r\n")
                          + QStringLiteral("vorher mit einer Bildbearbeitung in den sRGB Farbraum zu konvertieren."),
                      TMsgDlgType::Warning, mbOK | mbCancel)
               != mrOk)
        throw EAbort(QStringLiteral("aborted"));
    // The check hands over a failure with the image size instead of throwing it, so it surfaces
    // only here, after the messages about the name and the colour space.
    if (verdict.SizeError)
        std::rethrow_exception(verdict.SizeError);

    const std::uint8_t answer = TImageSizeCheckerDlg::Ask(
        verdict.Resolution, verdict.MinWidth, verdict.MinHeight, verdict.Width, verdict.Height, name,
        TImageSizeCheckerDlg::AddImage, artikel ? *artikel : TArtikelKatalog::LeererArtikel());
    // Skip leaves out this image alone: its line is destroyed with the unique_ptr and the batch
    // goes on. Abort ends the batch, and AddFiles then keeps and copies what was added before.
    if (answer == TImageSizeCheckerDlg::Skip)
        return;
    if (answer == TImageSizeCheckerDlg::Abort)
        throw EAbort(QStringLiteral("Aborted"));
    // From here the order owns the line and "added" merely points to it.
    TAuftragPositionBild *added = order.AddPosition(std::move(line));
    // Kept until the next ImportFiles, which hands the digests to the importer so that the copy
    // can be compared with them.
    m_addedDigests.insert(full, verdict.Digest);
    m_selected.Add(full, added);
    update();
    m_strip->AddPreviewPosition(added, QString(), thumbnail);
    if (m_pendingImports >= 0) {
        // Within AddFiles: the batch is priced once at its end.
        ++m_pendingImports;
        return;
    }
    m_strip->Reprice();
    m_strip->UpdateButtons();
}

// Copies the files of the order that are still pending. The collected digests are moved out of the
// member, so they serve this one import and are gone from the page even if it throws.
void TFraAuftragCustom::ImportFiles(int progressStart)
{
    if (!Auftrag())
        return;
    TStripImportTiles tiles(sbPreview);
    TAuftragCustomFileImportController import(this);
    import.TempDirectory = TempDirectory;
    import.KnownDigests = std::exchange(m_addedDigests, {});
    import.Execute(&tiles, *Auftrag(), progressStart);
}

// Lines added, deleted or changed can alter the order's product line, and with it the articles on
// offer. The chosen article is noted before the browsers are loaded anew and selected again
// afterwards; if it is no longer on offer, the default takes its place. The quantity goes back to
// 1 on the way.
void TFraAuftragCustom::AfterFilesAdded()
{
    if (!m_strip->UpdateProduktLinie())
        return;
    const QString chosen = FraArtikelBrowser1->Value();
    ResetArticleChoice(false);
    if (!FraArtikelBrowser1->SelectArtikel(chosen))
        ResetArticleChoice(true);
}

void TFraAuftragCustom::FilesDeleted(const QStringList &paths)
{
    UpdateTotals();
    AfterFilesAdded();
    // The marks are brought in line with the order before the list is refreshed, because the list
    // asks m_selected for them.
    if (Auftrag())
        m_selected.Sync(Auftrag()->GetBildPositionen());
    RefreshExplorerItems(paths);
}

// An edit may have given the line another article, so the product line is looked at again before
// prices, buttons and totals follow.
void TFraAuftragCustom::PositionEdited()
{
    AfterFilesAdded();
    m_strip->Reprice();
    UpdateCommandStates();
    UpdateTotals();
}

void TFraAuftragCustom::RefreshExplorerItems(const QStringList &paths)
{
    lstFiles->RefreshPaths(paths);
}

// Ends an open edit and copies the pending files before the page is left. If files are missing,
// ImportFiles throws after its warning, so OnNext is not reached and the customer stays here.
void TFraAuftragCustom::btnNextClick()
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    if (Auftrag())
        Auftrag()->CdOnly = false;
    m_editing->CancelEdit();
    ImportFiles(0);
    if (OnNext)
        OnNext(this);
}

void TFraAuftragCustom::btnPreviousClick()
{
    if (OnPrevious)
        OnPrevious(this);
}

void TFraAuftragCustom::btnIndexPrintClick()
{
    m_editing->CancelEdit();
    TGuiValidator::ValidateNotEmpty(edtAnzahl, QStringLiteral("Bitte geben Sie die gewünschte Anzahl ein."));
    FraArtikelBrowser1->ValidateArtikel(QStringLiteral("Bitte wählen Sie den gewünschten Artikel aus."));
    if (FraArtikelAuspraegung1->HasArtikel())
        FraArtikelAuspraegung1->ValidateSelection();
    if (!Auftrag())
        return;
    // The page passes itself as the screen: the index controller can ask it for the folder's
    // files, the strip's lines and which of the two has the focus.
    TAuftragCustomIndexController().Run(*this, *Auftrag(), TApplicationSettings::Instance().AuftragFilenameNummernkreis);
    UpdateTotals();
}

void TFraAuftragCustom::btnPreislisteClick()
{
    ICursorSetterPtr cursor = TCursorSetter::Create();
    TFrmPreisliste dlg(this);
    dlg.LoadArtikel();
    // A DialogRunner that is set takes the place of the modal exec.
    if (DialogRunner)
        DialogRunner(dlg);
    else
        dlg.exec();
}

void TFraAuftragCustom::btnArtikelDetailsClick()
{
    ShowArtikelDetails(this, *m_details, FraArtikelBrowser1->GetArtikel());
}

void TFraAuftragCustom::keyPressEvent(QKeyEvent *event)
{
    // Keys sent to the page itself are dropped.
    event->accept();
}

// ---- The file list ---------------------------------------------------------

void TFraAuftragCustom::lstDirectoriesChange()
{
    // What was gathered for sorting belongs to the files of the folder just left.
    m_exif.Clear();
    if (lstDirectories->SelectedPath().isEmpty())
        m_rootPath.clear();
    ApplyFolderToList();
}

void TFraAuftragCustom::ApplyFolderToList()
{
    const QString folder = GetCurrentFolder();
    m_rootPath = folder;
    // The folder is listed once, with the supported files only.
    if (TApplicationSettings::HasInstance()) {
        const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        // The filter has to be in place before SetFolder lists the files. It keeps a reference to
        // the system settings, so these must live as long as the filter is in use.
        lstFiles->Model()->Filter = [&system](const QString &name) { return system.IsSupportedFile(name); };
    }
    lstFiles->SetFolder(folder);
    if (TApplicationSettings::HasInstance())
        lstFiles->Model()->Sort(ExplorerSettings().Sorting, ExplorerSettings().SortDirection, &m_exif);
    // A new folder starts in the stored order, so a sort by column counts as ended here.
    m_columnSorted = false;
}

// Brings the list in line with the stored sorting and view and sorts only if something changed.
// None of the three checks may be skipped once one has reported a change, because each also takes
// over the new state. While a column sort is active it has precedence and the stored order is not
// applied.
void TFraAuftragCustom::ApplyExplorerSettings()
{
    if (!TApplicationSettings::HasInstance())
        return;
    bool changed = m_sorting.Apply(ExplorerSettings());
    if (ApplyViewSettings())
        changed = true;
    if (lstFiles->HasSortedColumn() != m_columnSorted) {
        m_columnSorted = lstFiles->HasSortedColumn();
        changed = true;
    }
    if (changed && !lstFiles->HasSortedColumn())
        lstFiles->Model()->Sort(ExplorerSettings().Sorting, ExplorerSettings().SortDirection, &m_exif);
}

bool TFraAuftragCustom::ApplyViewSettings()
{
    const int view = ExplorerSettings().Display;
    bool changed = lstFiles->SetView(view);
    QStringList properties;
    if (SkinController())
        SkinController()->GetControlProperties(lstFiles, properties, true);
    // The details view (3) has no thumbnail cells, so the cell size is left alone there.
    if (view != 3 && lstFiles->SetCellSize(TExplorerViewSizes::CellSize(properties, view)))
        changed = true;
    m_previewSize = TExplorerViewSizes::PreviewSize(properties, view);
    m_previewColor = QColor();
    for (const QString &p : properties)
        if (p.startsWith(QStringLiteral("preview.backgroundColor="), Qt::CaseInsensitive)) {
            // The text after "=" is the colour. One that cannot be read is passed over, and of
            // several readable ones the last counts. With none the colour stays invalid.
            TColor colour = 0;
            if (SkinValues::TryStrToColor(p.mid(p.indexOf(u'=') + 1).trimmed(), colour))
                m_previewColor = SkinValues::ToQColor(colour);
        }
    lstFiles->PreviewSize = m_previewSize;
    lstFiles->PreviewColor = m_previewColor;
    return changed;
}

// The settings are changed first, because the ticks, the saved file and the command states are all
// taken from them. The column sort is cleared before ApplyExplorerSettings, which would otherwise
// leave the list in the column's order.
void TFraAuftragCustom::SetSortOrder(std::uint8_t order, bool toggle)
{
    m_sorting.SetSortOrder(ExplorerSettings(), order, toggle);
    TickMenu();
    SaveExplorerSettings();
    m_commands->UpdateStates(ExplorerSettings());
    lstFiles->ClearSortDirection();
    ApplyExplorerSettings();
}

// Follows the same sequence as SetSortOrder, for the same reasons.
void TFraAuftragCustom::SetSortDirection(std::uint8_t direction)
{
    m_sorting.SetSortDirection(ExplorerSettings(), direction);
    TickMenu();
    SaveExplorerSettings();
    m_commands->UpdateStates(ExplorerSettings());
    lstFiles->ClearSortDirection();
    ApplyExplorerSettings();
}

void TFraAuftragCustom::SetView(std::uint8_t view)
{
    // Views run from 0 to 3 like the menu tags; a larger number is ignored and does not get into
    // the saved settings.
    if (view > 3)
        return;
    ExplorerSettings().Display = view;
    TickMenu();
    SaveExplorerSettings();
    m_commands->UpdateStates(ExplorerSettings());
    ApplyExplorerSettings();
}

void TFraAuftragCustom::mnuFilesOptionPreviewOnHoverClick()
{
    // The list asks for this setting through CanShowPreview, so nothing has to be applied to it
    // after the change.
    TPluginsUserSettingsExplorer &s = ExplorerSettings();
    s.PreviewOnHover = !s.PreviewOnHover;
    TickMenu();
    SaveExplorerSettings();
}

void TFraAuftragCustom::lstFilesItemDblClick(int)
{
    // The file is taken from the selection, not from the row passed in; with several selected the
    // first is shown.
    const QStringList names = lstFiles->SelectedNames();
    if (!names.isEmpty())
        m_strip->ShowImage(JoinPath(GetCurrentFolder(), names.first()));
}

// Paints the quality mark of a file and returns the height of the icon. The height is returned
// even when the image size is not valid and nothing is painted. Without settings or configured
// qualities it is 0.
int TFraAuftragCustom::QualityIcon(QPainter &painter, const QRect &cell, int row)
{
    if (!TApplicationSettings::HasInstance())
        return 0;
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    if (system.ImageQualities.empty())
        return 0;
    const QSize size = lstFiles->Model()->ImageSize(row);
    if (size.isValid())
        m_quality.Paint(system.FindImageQuality(size.width(), size.height()), painter, cell);
    return m_quality.GetIconHeight();
}

// ---- What the index prints and the strip ask of the page -------------------

QList<IIndexPrintScreen::TFolderEntry> TFraAuftragCustom::FolderEntries() const
{
    QList<TFolderEntry> entries;
    const QStringList selected = lstFiles->SelectedNames();
    for (const TExplorerFile &f : lstFiles->Model()->Files())
        entries.append({f.name, selected.contains(f.name)});
    return entries;
}

bool TFraAuftragCustom::FileListHasFocus() const
{
    return lstFiles->HasFocusedView();
}

QList<IIndexPrintScreen::TStripLine> TFraAuftragCustom::StripLines() const
{
    QList<TStripLine> lines;
    // An entry without a tile is left out, so a place in the result need not equal the index in
    // the strip.
    for (int i = 0; i < sbPreview->ItemCount(); ++i)
        if (const TFraAuftragPosition *tile = StripTile(sbPreview, i))
            lines.append({tile->Line(), sbPreview->IsItemSelected(i)});
    return lines;
}

bool TFraAuftragCustom::StripHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so the strip's own focus needs the separate
    // comparison.
    return focus && (focus == sbPreview || sbPreview->isAncestorOf(focus));
}

const TArtikel &TFraAuftragCustom::SelectedArticle() const
{
    // The member holds the article so that the returned reference outlives this call; it stays
    // good until the next call replaces it. The const_cast is needed because a const method stores
    // it.
    const_cast<TFraAuftragCustom *>(this)->m_chosen = FraArtikelBrowser1->GetArtikel();
    return m_chosen ? *m_chosen : TArtikelKatalog::LeererArtikel();
}

QString TFraAuftragCustom::GetSourceFileName(const TAuftragPositionBild *line) const
{
    return m_selected.GetSourceFileName(line);
}

void TFraAuftragCustom::RemoveMark(const TAuftragPositionBild *line)
{
    m_selected.Remove(line);
}

QImage TFraAuftragCustom::ExplorerThumbnail(const QString &fileName) const
{
    return lstFiles->Thumbnail(fileName);
}

} // namespace pelvaro
