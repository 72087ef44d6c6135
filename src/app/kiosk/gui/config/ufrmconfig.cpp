/*
 * Builds the station's modal settings window, fills it from the live settings and writes the edits
 * back. The constructor makes the pages first, then fills the lists that need the burner and the
 * system settings, and after that loads the values and derives what is visible. Edits stay in the
 * controls and in a separate drive list until OK, apart from the recorder choice, which goes to
 * the burner at once. OK validates, saves and closes in that order, and a thrown exception ends
 * the chain with the window still open. Saving works on copies, writes them to disk and then
 * reloads the live settings from what was written.
 */
#include "ufrmconfig.h"

#include "uconfiglook.h"
#include "uconfigservices.h"
#include "udrivegridadapter.h"
#include "ufraconfigartikel.h"
#include "ufraconfigdebug.h"
#include "ufraconfigdirectories.h"
#include "ufraconfigdirektdruck.h"
#include "ufraconfiginternet.h"
#include "ufrmconfigdrivedlg.h"
#include "burner/engine/umcdburner.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/uhaendler.h"
#include "business/order/uauftrag.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "business/settings/ukioskversionsettings.h"
#include "gui/plugin/ufrmplugindlg.h"
#include "gui/uguivalidator.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinfonts.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/platform/uopenurl.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <pugixml.hpp>

namespace pelvaro {

namespace {

// The widget is created without a parent; the layout it is added to later gives it one and with it
// an owner. An empty pattern means that any text can be typed.
QLineEdit *Edit(const char *name, const QString &pattern = QString())
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    // The validator is a child of the field, so it is destroyed with it. The expression has to
    // match the whole text: "\d{0,9}" takes up to nine digits, at most 999999999, which fits 32
    // bits. It also accepts an empty field, so ValidateSettings has to test for emptiness itself
    // where a value is required.
    if (!pattern.isEmpty())
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

QCheckBox *Check(const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption);
    c->setObjectName(QLatin1String(name));
    return c;
}

QPushButton *Button(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A page of the dialog: on a small screen its content scrolls rather than
// being squeezed (fields over each other) or pushing the dialog off the screen.
QWidget *Page(const char *name)
{
    auto *page = new QScrollArea;
    page->setObjectName(QLatin1String(name));
    // Without this the body would keep its own size instead of growing with the page.
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    // Scrolling is vertical only, so a layout wider than the page is cut off at the side and not
    // scrolled to.
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    // The scroll area takes ownership of the body. The builders put their layouts on this inner
    // widget, not on the scroll area itself.
    page->setWidget(body);
    return page;
}

// Where a page's controls go.
QWidget *PageBody(QWidget *page)
{
    // The cast is unchecked: the argument must be a widget made by Page().
    return static_cast<QScrollArea *>(page)->widget();
}

// Works on its own copy of the path and removes slashes of both kinds from the end:
// "/data/archiv//" becomes "/data/archiv". The size test keeps a lone "/" from becoming empty, and
// an empty path comes back unchanged.
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// A copy of the user settings in memory, as their own object: the stored
// document with everything the station holds now written over it.
std::unique_ptr<TKioskUserSettings> CopyOf(TKioskUserSettings &live, const TKioskSystemSettings &system)
{
    // The stored document is the base and the live values are written over it, so edits can be
    // made on a full set of settings without touching the live object.
    pugi::xml_document doc;
    TSettings::ParseDocument(doc, live.OpenZipStream());
    live.SaveToXml(doc);
    auto copy = std::make_unique<TKioskUserSettings>();
    copy->LoadFromXml(doc);
    // The live object goes through the same two steps, load and then UpdateDriveTypes, when
    // SaveSettings takes over the written file.
    copy->UpdateDriveTypes(system);
    return copy;
}

} // namespace

// The burner is not owned and may be null; the code that uses it tests for that. The drive list is
// created in the initialiser because the table's adapter is given its address further down.
TFrmConfig::TFrmConfig(QWidget *owner, TMCDBurner *burner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_burner(burner), m_drives(std::make_unique<std::vector<TDriveConfig>>())
{
    // Its pages list and show every bundled family.
    TSkinFonts::RegisterAll();
    setObjectName(QStringLiteral("FrmConfig"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);
    TKioskApplicationSettings &app = TKioskApplicationSettings::Instance();

    auto *layout = new QVBoxLayout(this);
    pcConfig = new QTabWidget;
    pcConfig->setObjectName(QStringLiteral("pcConfig"));
    // Every tab shows its whole caption; no arrows scroll the row.
    pcConfig->tabBar()->setUsesScrollButtons(false);
    pcConfig->tabBar()->setElideMode(Qt::ElideNone);
    layout->addWidget(pcConfig, 1);
    // The pages have to exist before the Build methods run, as these fetch the page body to put
    // their layout on.
    tsHaendler = Page("tsHaendler");
    tsArtikel = Page("tsArtikel");
    tsSystem = Page("tsSystem");
    tsDruck = Page("tsDruck");
    tsUebertragung = Page("tsUebertragung");
    tsVerzeichnis = Page("tsVerzeichnis");
    tsFehlerbehebung = Page("tsFehlerbehebung");
    tsInfo = Page("tsInfo");
    // Code elsewhere finds a tab by its page through indexOf, not by a fixed number, so the order
    // of the tabs can change without breaking the visibility rules or the jump to a refused field.
    pcConfig->addTab(tsHaendler, QStringLiteral("Händler"));
    pcConfig->addTab(tsArtikel, QStringLiteral("Artikel"));
    pcConfig->addTab(tsSystem, QStringLiteral("System"));
    pcConfig->addTab(tsDruck, QStringLiteral("Druck"));
    pcConfig->addTab(tsUebertragung, QStringLiteral("Übertragung"));
    pcConfig->addTab(tsVerzeichnis, QStringLiteral("Verzeichnis"));
    pcConfig->addTab(tsFehlerbehebung, QStringLiteral("Fehlerbehebung"));
    pcConfig->addTab(tsInfo, QStringLiteral("Info"));

    // The Build methods create the controls whose pointers the rest of the constructor and
    // LoadSettings use, so they all have to run before the lists are filled.
    BuildHaendler();
    auto *artikel = new QVBoxLayout(PageBody(tsArtikel));
    FraConfigArtikel = new TFraConfigArtikel;
    artikel->addWidget(FraConfigArtikel);
    BuildSystem();
    BuildDruck();
    BuildUebertragung();
    auto *verzeichnis = new QVBoxLayout(PageBody(tsVerzeichnis));
    FraConfigDirectories = new TFraConfigDirectories;
    verzeichnis->addWidget(FraConfigDirectories);
    auto *debug = new QVBoxLayout(PageBody(tsFehlerbehebung));
    FraConfigDebug = new TFraConfigDebug;
    debug->addWidget(FraConfigDebug);
    BuildInfo();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = Button("btnOK", QStringLiteral("&OK"));
    btnOK->setDefault(true);
    btnCancel = Button("btnCancel", QStringLiteral("&Abbrechen"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The button is not connected to accept directly, since btnOKClick has to validate and save
    // first. Those steps report a refusal by throwing, hence the call through RunGuarded.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The sizes are counted when the directories page comes to the front, so opening the dialog on
    // another page does not start the count.
    connect(pcConfig, &QTabWidget::currentChanged, this, [this](int) {
        if (pcConfig->currentWidget() == tsVerzeichnis)
            RunGuarded([this] { FraConfigDirectories->StartSizeCount(); });
    });

    // Create steps: the device layer, the drive types, the lists, then the values.
    if (m_burner && !m_burner->ASPIInitialized()) {
        // The first argument is the negated setting: with the external ASPI chosen it is false. A
        // failure is reported and the constructor goes on, so the other settings can still be
        // edited.
        if (!m_burner->InitializeASPI(!app.GetUserSettings().Recorder.UseExternalAspi, QString()))
            MessageDlg(QStringLiteral("ASPI konnte nicht initialisiert werden"), TMsgDlgType::Error, mbOK);
    }
    QStringList captions;
    app.GetSystemSettings().GetDriveTypeCaptions(captions);
    // The adapter works on this very vector. The list is therefore changed in place and never
    // replaced by a new one, and each change made outside the adapter is followed by DataChanged.
    m_driveAdapter = new TDriveGridAdapter(m_drives.get(), &app.GetSystemSettings(), this);
    grdDrives->setModel(m_driveAdapter);
    // Has to come after setModel: the header has no column 0 to address until there is a model.
    grdDrives->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grdDrives->setItemDelegateForColumn(1, new TDriveTypeDelegate(captions, grdDrives));
    // The selection model is created by setModel, so this connection cannot be made earlier. The
    // current row decides whether the delete button is enabled.
    connect(grdDrives->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateControlState(); });
    if (m_burner)
        cbxDevice->addItems(m_burner->DeviceList);
    // The number beside each caption is what the settings store: choosing "Bon 8cm" saves 1, and
    // loading 1 finds that entry again by its data. Entries must be present before LoadSettings
    // looks for the stored value.
    cbxFormat->addItem(QStringLiteral("A4"), 0);
    cbxFormat->addItem(QStringLiteral("Bon 8cm"), 1);

    ConfigLook::Apply(this);
    // The values come first because UpdateControlState reads the radio buttons and the password
    // flag that LoadSettings sets.
    LoadSettings();
    UpdateControlState();
    // Opens on the first page this version shows. If the dealer page at index 0 is hidden and the
    // article page is not, the loop stops at index 1. It must follow UpdateControlState, which
    // does the hiding.
    for (int i = 0; i < pcConfig->count(); ++i) {
        if (pcConfig->isTabVisible(i)) {
            pcConfig->setCurrentIndex(i);
            break;
        }
    }
    // The dealer's window fills the station's screen: every page has the room
    // the screen gives, framed, without a window manager.
    setGeometry(TKioskDialog::AreaFor(this));
}

// Defaulted here, where TDriveConfig is a complete type, because destroying the vector needs its
// full definition.
TFrmConfig::~TFrmConfig() = default;

// Returns the dialog's working list including unsaved edits, not the live settings. The reference
// is valid as long as the dialog exists.
const std::vector<TDriveConfig> &TFrmConfig::DriveList() const
{
    return *m_drives;
}

// Puts the dealer's number, branch name and password on the first page. The repetition row is laid
// out here but stays hidden until the password has been edited.
void TFrmConfig::BuildHaendler()
{
    auto *form = new QFormLayout(PageBody(tsHaendler));
    edtHaendlerNr = Edit("edtHaendlerNr");
    edtFiliale = Edit("edtFiliale");
    edtPasswort = Edit("edtPasswort");
    edtPasswort->setEchoMode(QLineEdit::Password);
    edtWiederholung = Edit("edtWiederholung");
    edtWiederholung->setEchoMode(QLineEdit::Password);
    lblWiederholung = new QLabel(QStringLiteral("Wiederholung"));
    lblWiederholung->setObjectName(QStringLiteral("lblWiederholung"));
    form->addRow(QStringLiteral("HändlerNr"), edtHaendlerNr);
    form->addRow(QStringLiteral("Filiale"), edtFiliale);
    form->addRow(QStringLiteral("Passwort"), edtPasswort);
    form->addRow(lblWiederholung, edtWiederholung);
    // textEdited is sent for the user's typing but not for setText or clear, so LoadSettings can
    // empty the field without marking the password as changed. The flag stays set when the user
    // deletes the text again, which is how a password gets removed.
    connect(edtPasswort, &QLineEdit::textEdited, this, [this] {
        m_passwordTyped = true;
        UpdateControlState();
    });
}

// Lays the page out in two columns: drives, switches and assistants on the left across four rows,
// the three groups on the right in rows 0 to 2.
void TFrmConfig::BuildSystem()
{
    auto *grid = new QGridLayout(PageBody(tsSystem));
    auto *drives = new QVBoxLayout;
    grdDrives = new QTableView;
    grdDrives->setObjectName(QStringLiteral("grdDrives"));
    grdDrives->verticalHeader()->hide();
    // Whole rows and a single selection, because deleting works on the row of the current cell.
    grdDrives->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDrives->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDrives->horizontalHeader()->setStretchLastSection(true);
    drives->addWidget(grdDrives, 1);
    auto *driveButtons = new QHBoxLayout;
    btnDriveNew = Button("btnDriveNew", QStringLiteral("&Neu"));
    btnDriveDelete = Button("btnDriveDelete", QStringLiteral("&Löschen"));
    driveButtons->addWidget(btnDriveNew);
    driveButtons->addWidget(btnDriveDelete);
    driveButtons->addStretch(1);
    drives->addLayout(driveButtons);
    // The column is placed in the grid here but goes on being filled further down; a nested layout
    // accepts new items after it has been added.
    grid->addLayout(drives, 0, 0, 4, 1);

    // The right column's groups keep to two rows each, so the page fits the
    // screens of 768 lines without scrolling.
    auto *lines = new QGroupBox(QStringLiteral("Produktlinien"));
    auto *lv = new QHBoxLayout(lines);
    chkDirektDruck = Check("chkDirektDruck", QStringLiteral("DirektDruck"));
    chkTarrmek = Check("chkTarrmek", QStringLiteral("Tarrmek"));
    chkTarrowin = Check("chkTarrowin", QStringLiteral("Tarrowin"));
    lv->addWidget(chkDirektDruck);
    lv->addWidget(chkTarrmek);
    lv->addWidget(chkTarrowin);
    lv->addStretch(1);
    grid->addWidget(lines, 0, 1);

    auto *upload = new QGroupBox(QStringLiteral("Upload"));
    auto *ug = new QGridLayout(upload);
    chkUploadAktiv = Check("chkUploadAktiv", QStringLiteral("Aktiv"));
    chkUploadQueue = Check("chkUploadQueue", QStringLiteral("Queue"));
    auto *uploadChecks = new QHBoxLayout;
    uploadChecks->addWidget(chkUploadAktiv);
    uploadChecks->addWidget(chkUploadQueue);
    uploadChecks->addStretch(1);
    ug->addLayout(uploadChecks, 0, 0, 1, 2);
    auto *limit = new QLabel(QStringLiteral("Limit (in KB)"));
    limit->setToolTip(QStringLiteral("Aufträge die dieses Limit nicht überschreiten, werden über das Internet übertragen."));
    // The field may be left empty; SaveInto stores that as 0.
    edtUploadLimit = Edit("edtUploadLimit", QStringLiteral("\\d{0,9}"));
    edtUploadLimit->setToolTip(limit->toolTip());
    ug->addWidget(limit, 1, 0);
    ug->addWidget(edtUploadLimit, 1, 1);
    grid->addWidget(upload, 1, 1);

    auto *archiv = new QGroupBox(QStringLiteral("Archiv"));
    auto *ag = new QGridLayout(archiv);
    chkArchivAktiv = Check("chkArchivAktiv", QStringLiteral("Aktiv"));
    ag->addWidget(chkArchivAktiv, 0, 0);
    auto *days = new QHBoxLayout;
    days->addStretch(1);
    days->addWidget(new QLabel(QStringLiteral("Anzahl Tage")));
    // Allows 0 to 999 days, where 0 means that there is no limit. An empty field is refused by
    // ValidateSettings, even with the archive switched off.
    edtArchivTage = Edit("edtArchivTage", QStringLiteral("\\d{0,3}"));
    // The width is measured from five digits in the current font plus a margin on both sides, so
    // the three digits allowed fit with room to spare.
    edtArchivTage->setMaximumWidth(edtArchivTage->fontMetrics().horizontalAdvance(QStringLiteral("99999")) +
                                   2 * KioskLook::SpaceM);
    days->addWidget(edtArchivTage);
    ag->addLayout(days, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Verzeichnis")), 1, 0);
    edtArchivVerzeichnis = Edit("edtArchivVerzeichnis");
    ag->addWidget(edtArchivVerzeichnis, 1, 1);
    ag->setColumnStretch(1, 1);
    grid->addWidget(archiv, 2, 1);

    // Under the drives: the station's switches and the assistants.
    auto *misc = new QHBoxLayout;
    chkGutscheine = Check("chkGutscheine", QStringLiteral("Gutscheine"));
    chkTouchscreen = Check("chkTouchscreen", QStringLiteral("Touchscreen"));
    misc->addWidget(chkGutscheine);
    misc->addWidget(chkTouchscreen);
    misc->addStretch(1);
    drives->addLayout(misc);
    auto *assistenten = new QGroupBox(QStringLiteral("Assistenten"));
    auto *av = new QHBoxLayout(assistenten);
    btnUpdateCenter = Button("btnUpdateCenter", QStringLiteral("Update Center"));
    av->addWidget(btnUpdateCenter);
    av->addStretch(1);
    drives->addWidget(assistenten);
    // Row 3 has no group on the right and takes the spare height, which keeps the three groups
    // together at the top.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    connect(btnDriveNew, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDriveNewClick(); }); });
    connect(btnDriveDelete, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDriveDeleteClick(); }); });
    connect(btnUpdateCenter, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnUpdateCenterClick(); }); });
}

// The format box stays empty here; the constructor adds its entries before the values are loaded.
void TFrmConfig::BuildDruck()
{
    auto *layout = new QVBoxLayout(PageBody(tsDruck));
    auto *confirmation = new QGroupBox(QStringLiteral("Auftragsbestätigung"));
    auto *cg = new QGridLayout(confirmation);
    // Two rows: format and copies; the barcodes and their prefix.
    cg->addWidget(new QLabel(QStringLiteral("Format")), 0, 0);
    cbxFormat = new QComboBox;
    cbxFormat->setObjectName(QStringLiteral("cbxFormat"));
    cg->addWidget(cbxFormat, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("Exemplare")), 0, 2);
    edtExemplare = Edit("edtExemplare", QStringLiteral("\\d{0,9}"));
    cg->addWidget(edtExemplare, 0, 3);
    cg->addWidget(new QLabel(QStringLiteral("Barcodes")), 1, 0);
    chkBarcodePositionen = Check("chkBarcodePositionen", QStringLiteral("Positionen"));
    chkBarcodeGesamt = Check("chkBarcodeGesamt", QStringLiteral("Gesamt"));
    auto *codes = new QHBoxLayout;
    codes->addWidget(chkBarcodePositionen);
    codes->addWidget(chkBarcodeGesamt);
    codes->addStretch(1);
    cg->addLayout(codes, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("Barcode Prefix")), 1, 2);
    // The prefix is loaded and saved as text, not as a number, so leading zeros are kept: "007"
    // stays "007".
    edtBarcodePrefix = Edit("edtBarcodePrefix", QStringLiteral("\\d{0,4}"));
    cg->addWidget(edtBarcodePrefix, 1, 3);
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);
    layout->addWidget(confirmation);
    auto *direkt = new QGroupBox(QStringLiteral("Direktdruck"));
    auto *dv = new QVBoxLayout(direkt);
    FraConfigDirektDruck = new TFraConfigDirektDruck;
    dv->addWidget(FraConfigDirektDruck);
    layout->addWidget(direkt, 1);
}

// Three radio buttons choose the way orders leave the station, and each has its own group below.
// UpdateControlState shows the group that belongs to the checked button. The radio buttons exclude
// one another because they share the page body as their parent.
void TFrmConfig::BuildUebertragung()
{
    auto *layout = new QVBoxLayout(PageBody(tsUebertragung));
    auto *radios = new QHBoxLayout;
    rbBrenner = new QRadioButton(QStringLiteral("CD/DVD Brenner"));
    rbBrenner->setObjectName(QStringLiteral("rbBrenner"));
    rbInternet = new QRadioButton(QStringLiteral("Internet"));
    rbInternet->setObjectName(QStringLiteral("rbInternet"));
    rbVerzeichnis = new QRadioButton(QStringLiteral("Verzeichnis"));
    rbVerzeichnis->setObjectName(QStringLiteral("rbVerzeichnis"));
    radios->addWidget(rbBrenner);
    radios->addWidget(rbInternet);
    radios->addWidget(rbVerzeichnis);
    radios->addStretch(1);
    layout->addLayout(radios);

    grpBrenner = new QGroupBox;
    grpBrenner->setObjectName(QStringLiteral("grpBrenner"));
    auto *bg = new QGridLayout(grpBrenner);
    bg->addWidget(new QLabel(QStringLiteral("Gerät:")), 0, 0);
    cbxDevice = new QComboBox;
    cbxDevice->setObjectName(QStringLiteral("cbxDevice"));
    bg->addWidget(cbxDevice, 0, 1);
    chkExtAspi = Check("chkExtAspi", QStringLiteral("Ext. Aspi:"));
    bg->addWidget(chkExtAspi, 1, 0, 1, 2);
    bg->setColumnStretch(1, 1);
    bg->setRowStretch(2, 1);
    layout->addWidget(grpBrenner, 1);

    // A plain widget without margins: it lets the embedded frame and its surroundings be shown or
    // hidden as one, without drawing a border of its own.
    grpInternet = new QWidget;
    grpInternet->setObjectName(QStringLiteral("grpInternet"));
    auto *iv = new QVBoxLayout(grpInternet);
    iv->setContentsMargins(0, 0, 0, 0);
    FraConfigInternet = new TFraConfigInternet;
    iv->addWidget(FraConfigInternet);
    chkOnlineUpdate = Check("chkOnlineUpdate", QStringLiteral("Online Update"));
    // Inserts the box in front of the last item of the row, which thus stays at the end: with
    // three items it goes in at index 2. The row belongs to the frame, but the dialog loads and
    // saves this box itself.
    FraConfigInternet->OptionsRow()->insertWidget(FraConfigInternet->OptionsRow()->count() - 1, chkOnlineUpdate);
    layout->addWidget(grpInternet, 1);

    grpVerzeichnis = new QGroupBox;
    grpVerzeichnis->setObjectName(QStringLiteral("grpVerzeichnis"));
    auto *vg = new QVBoxLayout(grpVerzeichnis);
    vg->addWidget(new QLabel(QStringLiteral("Verzeichnis in das die Aufträge gespeichert werden:")));
    edtExportVerzeichnis = Edit("edtExportVerzeichnis");
    vg->addWidget(edtExportVerzeichnis);
    chkExportOptimierung = Check("chkExportOptimierung", QStringLiteral("Upload Optimierung"));
    vg->addWidget(chkExportOptimierung);
    vg->addStretch(1);
    layout->addWidget(grpVerzeichnis, 1);

    // clicked is sent for the user's action and not when LoadSettings calls setChecked, so loading
    // has to be followed by its own UpdateControlState.
    for (QRadioButton *rb : {rbBrenner, rbInternet, rbVerzeichnis})
        connect(rb, &QRadioButton::clicked, this, [this] { UpdateControlState(); });
    // activated is sent when the user picks an entry, not when LoadSettings sets the index, so
    // showing the stored recorder does not select it on the burner a second time.
    connect(cbxDevice, qOverload<int>(&QComboBox::activated), this, [this] { RunGuarded([this] { cbxDeviceChange(); }); });
}

// Creates the labels only; version, distribution and homepage are filled in by LoadSettings.
void TFrmConfig::BuildInfo()
{
    auto *form = new QFormLayout(PageBody(tsInfo));
    auto *name = new QLabel(QStringLiteral("Pelvaro – Bestellstation für Fotos"));
    QFont big = name->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    name->setFont(big);
    form->addRow(name);
    form->addRow(new QLabel(QStringLiteral("Tessavo")));
    lblVersion = new QLabel;
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDistribution = new QLabel;
    lblDistribution->setObjectName(QStringLiteral("lblDistribution"));
    form->addRow(QStringLiteral("Version"), lblVersion);
    form->addRow(QStringLiteral("Distribution"), lblDistribution);
    lblHomepage = new QLabel;
    lblHomepage->setObjectName(QStringLiteral("lblHomepage"));
    lblHomepage->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    form->addRow(lblHomepage);
    // The label does not open links by itself unless told to, so the click arrives here with the
    // address from the link's href.
    connect(lblHomepage, &QLabel::linkActivated, this, [](const QString &link) { TOpenUrl::Open(QUrl(link)); });
}

// The order is not owned, and LoadSettings reads it again, so it has to outlive its use here or be
// set to null. Null and an order without positions both count as no open order.
void TFrmConfig::SetAuftrag(const TAuftrag *auftrag)
{
    m_auftrag = auftrag;
    FraConfigDirectories->SetAuftragOpen(m_auftrag && m_auftrag->PositionCount() > 0);
}

// Used when no archive directory is stored. LoadSettings puts the path into the field as ordinary
// text, so saving then stores it as an explicit setting.
QString TFrmConfig::DefaultArchivDirectory() const
{
    return QDir(TApplicationSettings::GetApplicationDirectory()).filePath(QStringLiteral("archiv"));
}

// Copies the live settings into the controls and is the counterpart of SaveInto: a new setting has
// to be added to both. Nothing is written to the live settings here.
void TFrmConfig::LoadSettings()
{
    TKioskApplicationSettings &app = TKioskApplicationSettings::Instance();
    TKioskUserSettings &user = app.GetUserSettings();
    const TKioskVersionSettings &version = app.GetVersionSettings();

    const std::int32_t dealer = user.Haendler().Id;
    // A negative number stands for no dealer and gives an empty field, which ValidateSettings
    // refuses. Others are padded to four digits: 42 is shown as "0042", while 12345 stays as it
    // is.
    edtHaendlerNr->setText(dealer < 0 ? QString() : QString::number(dealer).rightJustified(4, QLatin1Char('0')));
    edtFiliale->setText(user.Haendler().Name);
    // The password is stored as a hash: the field stays empty and says whether one is set.
    edtPasswort->clear();
    edtWiederholung->clear();
    m_passwordTyped = false;
    edtPasswort->setPlaceholderText(user.HasPassword() ? QStringLiteral("Passwort gesetzt – leer lassen, um es zu behalten")
                                                       : QString());

    // The drives are copied one by one with Assign, so editing or deleting rows in the table
    // leaves the live list alone until the dialog is saved.
    m_drives->clear();
    for (const TDriveConfig &d : user.Drives) {
        TDriveConfig copy;
        copy.Assign(d);
        m_drives->push_back(copy);
    }
    m_driveAdapter->DataChanged();

    // Without vouchers in this version the box is disabled but still shows the stored value, and
    // saving writes that value back unchanged.
    chkGutscheine->setEnabled(version.Bon);
    chkGutscheine->setChecked(user.Vouchers);
    chkTouchscreen->setChecked(user.TouchScreen);

    edtExemplare->setText(QString::number(user.Auftragsbestaetigung.Copies));
    // Searched by the stored number, not by position. A number without an entry leaves the box
    // with nothing selected.
    cbxFormat->setCurrentIndex(cbxFormat->findData(int(user.Auftragsbestaetigung.Format)));
    chkDirektDruck->setChecked(user.DirektDruck.Active);
    chkTarrmek->setChecked(user.TarrmekActive);
    chkTarrowin->setChecked(user.TarrowinActive);
    chkUploadAktiv->setChecked(user.UploadDirect);
    chkUploadQueue->setChecked(user.UploadQueue);
    edtUploadLimit->setText(QString::number(user.UploadLimit));
    chkBarcodePositionen->setChecked(user.Barcode.Position);
    chkBarcodeGesamt->setChecked(user.Barcode.Summary);
    edtBarcodePrefix->setText(user.Barcode.Prefix);
    chkArchivAktiv->setChecked(user.Archiv.Active);
    edtArchivTage->setText(QString::number(user.Archiv.KeepDays));
    edtArchivVerzeichnis->setText(user.Archiv.Directory.isEmpty() ? DefaultArchivDirectory() : user.Archiv.Directory);
    // Remembers the text as shown, the default included. ValidateSettings compares against it, so
    // a default filled in for an empty setting does not count as a change of the archive.
    m_archivLoaded = edtArchivVerzeichnis->text();

    FraConfigDirektDruck->LoadSettings(user);
    FraConfigArtikel->LoadSettings(*TArtikelRepository::Instance().GetKatalog());
    FraConfigDebug->LoadSettings(user);

    if (m_burner) {
        // A stored recorder that can no longer be selected must not keep the dialog from opening.
        // The failure is logged, and the box then shows the device the burner really holds, or
        // nothing if it is not in the list.
        try {
            if (!user.Recorder.Name.isEmpty())
                m_burner->SetDevice(user.Recorder.Name);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("TFrmConfig: recorder not selected"), e);
        }
        cbxDevice->setCurrentIndex(cbxDevice->findText(m_burner->DeviceId));
    }
    chkExtAspi->setChecked(user.Recorder.UseExternalAspi);

    edtExportVerzeichnis->setText(user.DirectoryExport.Directory);
    chkExportOptimierung->setChecked(user.DirectoryExport.ImageUploadOptimization);

    // Where directory transfer is stored but not offered by this version, a newly opened dialog
    // has none of the three buttons checked. SaveInto then leaves the stored choice as it is.
    rbBrenner->setChecked(user.Transportmedia == TUserSettings::tmDisc);
    rbInternet->setChecked(user.Transportmedia == TUserSettings::tmInternet);
    if (version.AuftragExport.Directory && user.Transportmedia == TUserSettings::tmDirectory)
        rbVerzeichnis->setChecked(true);

    FraConfigInternet->LoadSettings(user);
    chkOnlineUpdate->setChecked(user.GetInternetUserSettings().OnlineUpdateActive);

    lblVersion->setText(TApplicationSettings::GetFileVersion());
    lblDistribution->setText(version.Distribution);
    // The address is escaped because it goes into HTML twice, as the target and as the visible
    // text. Address and colour are passed to one arg call, so a percent sign in the address is not
    // taken for a placeholder.
    const QString homepage = version.Zentrale().Homepage;
    // The link in the page's text colour (a plain link's blue is lost on the dark surface).
    lblHomepage->setText(homepage.isEmpty()
                             ? QString()
                             : QStringLiteral("<a href=\"%1\" style=\"color: %2\">%1</a>")
                                   .arg(homepage.toHtmlEscaped(), KioskLook::Colour(KioskLook::TColourRole::Text).name()));

    FraConfigDirectories->SetAuftragOpen(m_auftrag && m_auftrag->PositionCount() > 0);
    FraConfigDirectories->LoadSettings(user);
}

// Derives visibility and enabled states from the controls and the version settings, without
// changing a value. Call it after anything that changes the radio buttons, the drive list or the
// password flag; repeated calls do no harm.
void TFrmConfig::UpdateControlState()
{
    const TKioskVersionSettings &version = TKioskApplicationSettings::Instance().GetVersionSettings();
    btnDriveDelete->setEnabled(grdDrives->currentIndex().isValid());
    lblWiederholung->setVisible(m_passwordTyped);
    edtWiederholung->setVisible(m_passwordTyped);
    rbVerzeichnis->setVisible(version.AuftragExport.Directory);
    grpInternet->setVisible(rbInternet->isChecked());
    grpBrenner->setVisible(rbBrenner->isChecked());
    // Needs both conditions, as the group must stay hidden in a version without directory export
    // even if its button were checked.
    grpVerzeichnis->setVisible(rbVerzeichnis->isChecked() && version.AuftragExport.Directory);
    FraConfigArtikel->UpdateControlState();
    FraConfigDebug->UpdateControlState();
    const TKioskVersionSettingsConfiguration &config = version.Configuration;
    // Four pages depend on the version. The other four are not touched here, so the constructor
    // finds a page to open on even when all of these are hidden.
    pcConfig->setTabVisible(pcConfig->indexOf(tsHaendler), config.Dealer);
    pcConfig->setTabVisible(pcConfig->indexOf(tsArtikel), config.Articles);
    pcConfig->setTabVisible(pcConfig->indexOf(tsSystem), config.System);
    pcConfig->setTabVisible(pcConfig->indexOf(tsUebertragung), config.Communication);
}

// Does not return: it throws with the message for the user. The control, which may be null, gets
// the focus before that, so the cursor is already in the refused field.
void TFrmConfig::Fail(QWidget *control, const QString &message)
{
    if (control) {
        control->show();
        control->setFocus(Qt::OtherFocusReason);
    }
    throw Exception(message);
}

// Checks the controls before anything is saved. The first rule that fails ends the run by an
// exception, so the user sees one problem at a time. A missing archive folder may be created on
// the way.
void TFrmConfig::ValidateSettings()
{
    // Shows the tab of a control before it is focused.
    const auto reveal = [this](QWidget *control) {
        // Climbs from the control through its parents until one is a page of the tab widget;
        // indexOf gives -1 for the others. For the copies field the way leads over its group box,
        // the page body and the viewport to the print page.
        for (QWidget *w = control; w; w = w->parentWidget()) {
            const int index = pcConfig->indexOf(w);
            if (index >= 0) {
                pcConfig->setCurrentIndex(index);
                break;
            }
        }
        // Handing the control back lets the call stand directly as an argument of Fail or
        // Validate.
        return control;
    };
    if (edtHaendlerNr->text().isEmpty())
        Fail(reveal(edtHaendlerNr), QStringLiteral("Es wurde keine KundenNr eingegeben"));
    if (edtFiliale->text().isEmpty())
        Fail(reveal(edtFiliale), QStringLiteral("Es wurde kein Filialname eingegeben"));
    if (edtExemplare->text().isEmpty())
        Fail(reveal(edtExemplare), QStringLiteral("Die Anzahl der Auftragsbestätigung-Exemplare wurde nicht eingegeben."));
    if (edtArchivTage->text().isEmpty())
        Fail(reveal(edtArchivTage), QStringLiteral("Die Anzahl der Archivtage wurde nicht eingegeben (0=unendlich)."));
    // Arguments are evaluated before the call, and reveal switches the tab. The condition is
    // therefore repeated, so that reveal runs only in the refused case and a passing check does
    // not move the user to another page.
    TGuiValidator::Validate(!(chkUploadQueue->isChecked() && !chkArchivAktiv->isChecked()),
                            chkUploadQueue->isChecked() && !chkArchivAktiv->isChecked() ? reveal(chkArchivAktiv) : nullptr,
                            TMsgDlgType::Warning,
                            QStringLiteral("Für den Upload per Queue muss das Archiv aktiviert sein."));
    // Internet transfer needs at least one of the two upload switches, which are on the system
    // page while the radio button is on the transfer page.
    const bool internetRefused = rbInternet->isChecked() && !chkUploadAktiv->isChecked() && !chkUploadQueue->isChecked();
    TGuiValidator::Validate(!internetRefused, internetRefused ? reveal(rbInternet) : nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Die Übertragungsart Internet ist nur möglich, wenn ein Update erlaubt ist "
                                           "(siehe Reiter System)."));
    const QString archiv = edtArchivVerzeichnis->text();
    // With the archive switched off neither an empty path nor a missing folder is an objection.
    if (chkArchivAktiv->isChecked()) {
        TGuiValidator::Validate(!archiv.isEmpty(), archiv.isEmpty() ? reveal(edtArchivVerzeichnis) : nullptr,
                                TMsgDlgType::Warning, QStringLiteral("Es wurde kein Archivverzeichnis ausgewhählt."));
        // Placeholders ("%homedir%/archiv") are resolved as everywhere the
        // archive is used; the setting keeps its text.
        QString folder = TWorkingDirectoryUserSettings().SolveDir(archiv, QString());
        // Removes the slash at the end before the folder is tested and named in the question; the
        // length test keeps the root "/" intact.
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (!QFileInfo(folder).isDir()) {
            const int answer =
                MessageDlg(QStringLiteral("Das Archiv-Verzeichnis %1 ist nicht vorhanden. Soll es erstellt werden?").arg(folder),
                           TMsgDlgType::Confirmation, mbOK | mbCancel);
            // Declining ends the whole save, not just this check: the exception passes through
            // btnOKClick before SaveSettings is reached, with the focus left on the directory
            // field.
            if (answer != mrOk) {
                reveal(edtArchivVerzeichnis)->setFocus(Qt::OtherFocusReason);
                throw EAbort(QStringLiteral("saving cancelled due to missing archiv dir"));
            }
            TFileTools::ForceDirectories(folder);
        }
    }
    // The queue is opened only if the directory text differs from the one loaded. Orders still
    // waiting in it block the change.
    if (archiv != m_archivLoaded) {
        TAuftragQueue queue(TAuftragQueue::DefaultFileName());
        const bool open = queue.GetCount() > 0;
        TGuiValidator::Validate(!open, open ? reveal(edtArchivVerzeichnis) : nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Das Archivverzeichnis kann nicht geändert werden da noch offene "
                                               "Aufträge in der Queue vorhanden sind."));
    }
    // At least one product line has to be on. No single box is at fault, so no control is passed
    // and the page does not change.
    TGuiValidator::Validate(chkDirektDruck->isChecked() || chkTarrmek->isChecked() || chkTarrowin->isChecked(), nullptr,
                            TMsgDlgType::Warning, QStringLiteral("Es wurde keine Produktlinie ausgewählt."));
    // The frame reports its own errors and does not know the tabs around it. The catch brings its
    // page to the front and passes on the same exception.
    try {
        FraConfigDirektDruck->ValidateSettings();
    } catch (...) {
        reveal(FraConfigDirektDruck);
        throw;
    }
    FraConfigDirectories->ValidateSettings();
    // Compared only after the password was edited. Two empty fields match, which lets the user
    // remove the password.
    if (m_passwordTyped && edtPasswort->text() != edtWiederholung->text())
        Fail(reveal(edtPasswort), QStringLiteral("Das eingegebene Passwort stimmt nicht überein. Bitte überprüfen Sie "
                                                 "Ihre Eingabe."));
    // Skipped without a burner or with no device chosen. The capabilities are asked of the
    // burner's current device, which cbxDeviceChange keeps in step with the box; one of the three
    // write abilities is enough.
    if (rbBrenner->isChecked() && m_burner && !cbxDevice->currentText().isEmpty()) {
        const bool writes = m_burner->HasCapability(dcWriteCDR) || m_burner->HasCapability(dcWriteDVDR)
                            || m_burner->HasCapability(dcWriteDVDRAM);
        if (!writes)
            Fail(reveal(cbxDevice), QStringLiteral("Kein kompatibler Brenner ausgeählt"));
    }
}

// Writes the controls into whichever settings object it is given, with no validation of its own,
// so ValidateSettings has to run first. Settings without a control here keep the value the target
// already has, which is why the target must be a full copy.
void TFrmConfig::SaveInto(TKioskUserSettings &target) const
{
    THaendler &dealer = target.Haendler();
    dealer.Id = TSettings::StrToInt32(edtHaendlerNr->text());
    dealer.Name = edtFiliale->text();
    // Untouched the stored hash stays; typed text becomes the new hash; an
    // edited field left empty clears the password.
    if (m_passwordTyped)
        target.SetPassword(edtPasswort->text());

    target.Drives.clear();
    for (const TDriveConfig &d : *m_drives) {
        TDriveConfig copy;
        copy.Assign(d);
        target.Drives.push_back(copy);
    }

    target.Vouchers = chkGutscheine->isChecked();
    target.TouchScreen = chkTouchscreen->isChecked();
    target.Auftragsbestaetigung.Copies = edtExemplare->text().toInt();
    target.Auftragsbestaetigung.Format = std::uint8_t(cbxFormat->currentData().toInt());
    target.DirektDruck.Active = chkDirektDruck->isChecked();
    target.TarrmekActive = chkTarrmek->isChecked();
    target.TarrowinActive = chkTarrowin->isChecked();
    target.UploadDirect = chkUploadAktiv->isChecked();
    target.UploadQueue = chkUploadQueue->isChecked();
    // The limit is not a required field, so an empty one is turned into 0 here before the
    // conversion to a number.
    target.UploadLimit = edtUploadLimit->text().isEmpty() ? 0 : TSettings::StrToInt32(edtUploadLimit->text());

    FraConfigDirektDruck->SaveSettings(target);

    target.Barcode.Position = chkBarcodePositionen->isChecked();
    target.Barcode.Summary = chkBarcodeGesamt->isChecked();
    target.Barcode.Prefix = edtBarcodePrefix->text();
    target.Archiv.Active = chkArchivAktiv->isChecked();
    target.Archiv.KeepDays = edtArchivTage->text().toInt();
    target.Archiv.Directory = WithoutTrailingSlash(edtArchivVerzeichnis->text());

    FraConfigDebug->SaveSettings(target);

    // There is no final else: with no button checked the target keeps its former transfer medium.
    if (rbBrenner->isChecked())
        target.Transportmedia = TUserSettings::tmDisc;
    else if (rbInternet->isChecked())
        target.Transportmedia = TUserSettings::tmInternet;
    else if (rbVerzeichnis->isChecked())
        target.Transportmedia = TUserSettings::tmDirectory;

    // Takes the name from the burner, not from the box. Without a burner the stored recorder name
    // stays, so saving on such a station does not lose it.
    if (m_burner)
        target.Recorder.Name = m_burner->DeviceId;
    target.Recorder.UseExternalAspi = chkExtAspi->isChecked();

    target.DirectoryExport.ImageUploadOptimization = chkExportOptimierung->isChecked();
    target.DirectoryExport.Directory = edtExportVerzeichnis->text();

    FraConfigInternet->SaveSettings(target);
    target.GetInternetUserSettings().OnlineUpdateActive = chkOnlineUpdate->isChecked();
}

// Runs in three stages so that a failure while editing the copies or writing the files leaves the
// live settings as they were. The live objects change only after both writes have succeeded.
void TFrmConfig::SaveSettings()
{
    TKioskApplicationSettings &app = TKioskApplicationSettings::Instance();
    TKioskUserSettings &live = app.GetUserSettings();
    TArtikelRepository &repository = TArtikelRepository::Instance();

    // 1. Edit copies: nothing the station uses changes here.
    std::unique_ptr<TKioskUserSettings> staged = CopyOf(live, app.GetSystemSettings());
    SaveInto(*staged);
    // A copy of the current catalogue, so the article page writes its edits there and the
    // repository keeps its own until the file is written.
    TArtikelKatalog katalog(*repository.GetKatalog());
    FraConfigArtikel->SaveSettings(katalog);

    // 2. Write both files; when the article master cannot be written, the
    // settings file gets its old bytes back.
    const QString userPath = live.ArchivePath();
    // The old content has to be read before Save replaces the file, as it is needed if the second
    // write fails.
    QFile before(userPath);
    QByteArray oldBytes;
    if (before.open(QIODevice::ReadOnly))
        oldBytes = before.readAll();
    before.close();
    staged->Save();
    try {
        TConfigServices::Current().writeArtikelKatalog(katalog);
    } catch (...) {
        // The restore has its own try so that a failure in it is logged and does not replace the
        // first error. The rethrow below passes on the exception from writing the catalogue, which
        // is the one the user needs to see.
        try {
            TFileTools::WriteFileAtomic(userPath, oldBytes);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("TFrmConfig: user.zip could not be restored"), e);
        }
        throw;
    }

    // 3. Take over what was written.
    const bool debugWasOn = live.DebugLog;
    pugi::xml_document written;
    // The live object is refilled in place from the bytes just written, so it ends up with what a
    // restart would read, and references to it stay valid.
    TSettings::ParseDocument(written, staged->OpenZipStream());
    live.LoadFromXml(written);
    live.UpdateDriveTypes(app.GetSystemSettings());
    // Needs the debug setting from before the reload, saved above, to tell whether logging was
    // switched on or off.
    FraConfigDebug->ApplyLogging(debugWasOn);
    // The listeners are told after the live settings are complete, so that they read the new
    // drives and dealer data.
    live.DriveListeners.Notify();
    live.HaendlerListeners.NotifySender(&live.HaendlerListeners);
    try {
        repository.Load(); // publishes what the file now holds and tells its listeners
    } catch (const std::exception &e) {
        // Both files are already written, so a failed read is logged and does not count as a
        // failed save. The catalogue in memory is set instead, and the listeners are notified here
        // explicitly.
        LogException(QStringLiteral("TFrmConfig: the article master written was not read back"), e);
        repository.SetKatalog(katalog);
        repository.NotifyChanged();
    }
}

// The order matters: an exception in validation skips the save, and one in saving skips accept, so
// the edits remain on screen for another try.
void TFrmConfig::btnOKClick()
{
    ValidateSettings();
    SaveSettings();
    accept();
}

void TFrmConfig::btnDriveNewClick()
{
    TFrmConfigDriveDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    AddDrive(dlg.GetDrive());
}

// Adds a drive without a type to the working list: "e" becomes "E:". An empty letter is ignored.
// The entry reaches the settings only when the dialog is saved.
void TFrmConfig::AddDrive(const QString &letter)
{
    if (letter.isEmpty())
        return;
    TDriveConfig drive;
    drive.Name = letter.toUpper() + QLatin1Char(':');
    drive.DriveType.Assign(TKioskSystemSettings::EmptyDriveType());
    m_drives->push_back(drive);
    m_driveAdapter->DataChanged();
    UpdateControlState();
}

void TFrmConfig::btnDriveDeleteClick()
{
    const QModelIndex current = grdDrives->currentIndex();
    // The button can be pressed only with a current row, but the row is checked against the list
    // again because it is used directly as an index into the vector.
    if (!current.isValid() || current.row() >= int(m_drives->size()))
        return;
    m_drives->erase(m_drives->begin() + current.row());
    m_driveAdapter->DataChanged();
    // Removing a row can leave the table without a current one, so the delete button has to be
    // updated.
    UpdateControlState();
}

// Opens the plug-in dialog for installing only. The two permissions are set before Refresh and
// before the dialog is run.
void TFrmConfig::btnUpdateCenterClick()
{
    TFrmPluginDlg dlg(this);
    dlg.InstallAllowed = true;
    dlg.StartAllowed = false;
    dlg.Refresh();
    // With starting switched off the dialog is not expected to end as accepted, so that result is
    // raised as an error.
    if (dlg.exec() == QDialog::Accepted)
        throw Exception(QStringLiteral("must not start plugin from here"));
}

// Passes the choice on immediately, because both the writer check in ValidateSettings and SaveInto
// ask the burner for its device and do not save the text of the box.
void TFrmConfig::cbxDeviceChange()
{
    if (m_burner && !cbxDevice->currentText().isEmpty())
        m_burner->SetDevice(cbxDevice->currentText());
}

} // namespace pelvaro
