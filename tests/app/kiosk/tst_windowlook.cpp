// The layout test of the windows drawn by code: every window and dialog in the
// table below, opened on the demo station at the screen this process runs on,
// stays inside the screen, keeps its controls apart, fits every caption, keeps
// targets at the touch size (the dealer's windows: the resolution's key size)
// and text at the type scale's smallest size, with text standing out from what
// lies behind it. ctest runs it once for each of the four screens (an offscreen
// screen of that size, tests/app/kiosk/CMakeLists.txt); on any other screen it
// is skipped. PELVARO_LOOK_DUMP=<folder> keeps a picture of every window.
//
// A window joins by adding a row to kWindows. The station's own pages (drive
// choice, cart, order screen) are rows too: they are brought on screen in the
// main window the way a customer walks there, one after the other.

#include "demostation.h"

#include "app/kiosk/gui/config/ufrmconfig.h"
#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "app/kiosk/gui/ufradrives.h"
#include "business/catalogue/uartikel.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/imaging/ufrmauftragcustomindexprintdlg.h"
#include "app/kiosk/gui/ufrmsupportkioskdlg.h"
#include "gui/imaging/ufrmimageeditor.h"
#include "gui/imaging/ufrmimageeditorbrightness.h"
#include "gui/imaging/ufrmimageeditorredeye.h"
#include "gui/imaging/ufrmimageeditortextinput.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ukioskerrordlg.h"
#include "gui/ufrastatusgrid.h"
#include "gui/ufrmstatus.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "gui/pricing/ufrmartikelbrowser.h"
#include "gui/pricing/ufrmpreisliste.h"
#include "gui/records/ufrmauftragarchivcleandlg.h"
#include "gui/records/ufrmauftragimportdlg.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/windowlook.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"

#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QHeaderView>
#include <functional>

namespace tst_windowlook {

using namespace pelvaro;
using namespace pelvaro::test;

enum class TUser { Customer, Dealer };

// The running station as the page rows walk it.
struct TStation
{
    TFrmMain &main;
    std::function<bool(const QString &control)> press; // a tap on a skin control of the page on screen
    std::function<void()> addPicture;                  // a picture line in the order
};

struct TWindowRow
{
    const char *name;
    TUser user;
    // Makes the window (owned by the caller) on the running station; the
    // picture file is a 6000 x 4000 photo for the image windows.
    std::function<QWidget *(QWidget *owner, const QString &picture)> make;
    // Brings the window into the state to check (a tab, a menu); may be empty.
    std::function<void(QWidget *)> prepare;
    // The window's drop-down menus, checked row by row; may be empty.
    std::function<QList<QMenu *>(QWidget *)> menus;
    QList<QPair<QString, QString>> allowedOverlaps;
    // For a page of the main window instead of make: brings it on screen and
    // returns it (the main window keeps it).
    std::function<QWidget *(TStation &)> page = {};
    // A page's thumbnail list, whose fully shown rows are counted (kThumbnailRows).
    std::function<QListView *(QWidget *)> thumbnails = {};
    // Faults of the window's own beyond the common checks; may be empty.
    std::function<QStringList(QWidget *)> ownFaults = {};
};

// Rows of thumbnails of the default size a customer sees whole without
// scrolling: three on the taller screens, two on the screens of 768 lines.
int MinThumbnailRows(int screenHeight)
{
    return screenHeight <= 768 ? 2 : 3;
}

TArtikel PictureArticle()
{
    TArtikel a;
    a.Number = QStringLiteral("1001");
    TArtikelGruppe g;
    g.Name = QStringLiteral("Abzüge");
    g.SpecialEffects = true;
    a.SetGruppe(g);
    return a;
}

QWidget *MakeConfig(QWidget *owner, const char *tab)
{
    auto *dlg = new TFrmConfig(owner, nullptr);
    if (QWidget *page = dlg->findChild<QWidget *>(QLatin1String(tab)))
        dlg->pcConfig->setCurrentWidget(page);
    return dlg;
}

// The dealer dialog's tabs fit the screen whole: the page on show needs no
// scrolling to reach its last field or button.
QStringList ConfigPageFaults(QWidget *window)
{
    auto *dlg = static_cast<TFrmConfig *>(window);
    auto *page = qobject_cast<QScrollArea *>(dlg->pcConfig->currentWidget());
    if (!page)
        return {QStringLiteral("the page on show is not a scroll area")};
    if (page->verticalScrollBar()->maximum() > 0)
        return {QStringLiteral("%1 scrolls: %2 px of content in %3 px")
                    .arg(page->objectName())
                    .arg(page->widget()->height())
                    .arg(page->viewport()->height())};
    return {};
}

// The price list's descriptions that do not show whole in their column.
QStringList PriceListFaults(QWidget *window)
{
    QTreeWidget *list = static_cast<TFrmPreisliste *>(window)->grdArtikel;
    const int column = 1;
    const int room = list->header()->sectionSize(column) - 2 * KioskLook::SpaceS;
    QStringList faults;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        const QModelIndex index = list->indexFromItem(*it);
        if (list->isFirstColumnSpanned(index.row(), index.parent()))
            continue;
        const QString text = (*it)->text(column);
        const QVariant own = (*it)->data(column, Qt::FontRole);
        const int need = QFontMetrics(own.isValid() ? own.value<QFont>() : list->font()).horizontalAdvance(text);
        if (need > room)
            faults << QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(need).arg(room);
    }
    return faults;
}

// A tab of the dealer dialog, opened on that tab.
TWindowRow ConfigRow(const char *name, const char *tab)
{
    return {name, TUser::Dealer, [tab](QWidget *o, const QString &) { return MakeConfig(o, tab); }, {}, {}, {}, {}, {},
            ConfigPageFaults};
}

QList<QPair<QString, QString>> OrderScreenOverlaps()
{
    QList<QPair<QString, QString>> pairs{{"FraArtikelBrowser1", "edtArtikel"}};
    for (const char *control : {"lstDirectories", "lstFiles", "edtAnzahl", "FraArtikelBrowser1", "FraArtikelAuspraegung1",
                                "sbPreview", "edtArtikel"})
        pairs.append({QStringLiteral("pbxSkinGui"), QLatin1String(control)});
    return pairs;
}

const TWindowRow kWindows[] = {
    {"ImageViewer", TUser::Customer,
     [](QWidget *owner, const QString &picture) {
         auto *w = new TFrmImageViewer(owner);
         w->Load(picture);
         return static_cast<QWidget *>(w);
     },
     {}, {}, {}},
    {"ImageEditor", TUser::Customer,
     [](QWidget *owner, const QString &picture) {
         auto *w = new TFrmImageEditor(owner);
         w->Open(picture, PictureArticle());
         return static_cast<QWidget *>(w);
     },
     {},
     [](QWidget *w) {
         auto *e = static_cast<TFrmImageEditor *>(w);
         return QList<QMenu *>{e->mnuTools, e->mnuAspectRatio};
     },
     {}},
    {"Brightness", TUser::Customer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmImageEditorBrightness(owner)); }, {}, {},
     {}},
    {"RedEye", TUser::Customer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmImageEditorRedEye(owner)); }, {}, {}, {}},
    {"TextInput", TUser::Customer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmImageEditorTextInput(owner)); }, {}, {},
     {}},
    {"Status", TUser::Customer,
     [](QWidget *owner, const QString &) {
         auto *w = new TFrmStatus(owner);
         w->SetTitle(QStringLiteral("Bild berechnen"));
         w->SetStatusText(QStringLiteral("Weichzeichnen"));
         if (auto *bar = w->findChild<QProgressBar *>())
             bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) / 2);
         return static_cast<QWidget *>(w);
     },
     {}, {}, {}},
    // A plug-in that cannot be started, as its refusal reaches the customer.
    {"ErrorDialog", TUser::Customer,
     [](QWidget *owner, const QString &) {
         return static_cast<QWidget *>(new TKioskErrorDlg(
             owner, nullptr,
             QStringLiteral("TPluginCommandController.CommandClick: plugin.run\nDer Assistent kann zurzeit nicht "
                            "gestartet werden. Bitte wenden Sie sich an das Personal."),
             0));
     },
     {}, {}, {}},
    {"ErrorDetails", TUser::Customer,
     [](QWidget *owner, const QString &) {
         QString chain;
         for (int i = 0; i < 40; ++i)
             chain += QStringLiteral("TPluginRunner.Execute: the design of plug-in fotobuch could not be kept aside "
                                     "and lies in /var/lib/pelvaro/work/plugins/fotobuch/temp (%1)\r\n\r\n")
                          .arg(i);
         return static_cast<QWidget *>(new TKioskErrorDetailsDlg(owner, chain));
     },
     {}, {}, {}},
    {"Password", TUser::Dealer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmConfigPasswortDlg(owner)); }, {}, {}, {}},
    {"Support", TUser::Dealer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmSupportKioskDlg(owner)); }, {}, {}, {}},
    {"IndexPrint", TUser::Customer,
     [](QWidget *owner, const QString &) {
         auto *w = new TFrmAuftragCustomIndexPrintDlg(owner);
         w->Init();
         return static_cast<QWidget *>(w);
     },
     {}, {}, {}},
    // With status rows as an upload writes them: one started, one half done, one done.
    {"QueueUpload", TUser::Dealer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmAuftragQueueDlg(owner)); },
     [](QWidget *w) {
         if (auto *grid = w->findChild<TFraStatusGrid *>()) {
             grid->AddStatus(QStringLiteral("Verbindung zum Server"), TLogLevel::Information, 0, true);
             grid->AddStatus(QStringLiteral("Bilder übertragen"), TLogLevel::Information, 45, true);
             grid->AddStatus(QStringLiteral("Auftrag übertragen"), TLogLevel::Information, 100, true);
         }
     },
     {}, {}},
    {"OrderImport", TUser::Dealer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmAuftragImportDlg(owner)); }, {}, {}, {}},
    {"ArchiveClean", TUser::Dealer,
     [](QWidget *owner, const QString &) { return static_cast<QWidget *>(new TFrmAuftragArchivCleanDlg(owner)); }, {}, {},
     {}},
    ConfigRow("Config-Haendler", "tsHaendler"),
    ConfigRow("Config-Artikel", "tsArtikel"),
    ConfigRow("Config-System", "tsSystem"),
    ConfigRow("Config-Druck", "tsDruck"),
    ConfigRow("Config-Uebertragung", "tsUebertragung"),
    ConfigRow("Config-Verzeichnis", "tsVerzeichnis"),
    ConfigRow("Config-Fehlerbehebung", "tsFehlerbehebung"),
    ConfigRow("Config-Info", "tsInfo"),
    // Every description whole, the longest promotion's too.
    {"PriceList", TUser::Customer,
     [](QWidget *owner, const QString &) {
         auto *w = new TFrmPreisliste(owner);
         w->LoadArtikel();
         return static_cast<QWidget *>(w);
     },
     {}, {}, {}, {}, {}, PriceListFaults},
    // The customer's pages, in the order of the walk: the product line picks
    // the drive choice, a drive opens the cart; the order screen comes last.
    {"Drives", TUser::Customer, {}, {}, {}, {},
     [](TStation &s) -> QWidget * {
         return s.press(QStringLiteral("btnTarrmek")) && s.main.CurrentPage() == s.main.FraDrives ? s.main.FraDrives
                                                                                                    : nullptr;
     }},
    // The skin's picture of a page (pbxSkinGui) lies behind all of it: the
    // controls drawn by code stand on it on purpose.
    {"Cart", TUser::Customer, {}, {}, {}, {{"pbxSkinGui", "sbPreview"}},
     [](TStation &s) -> QWidget * {
         s.addPicture();
         s.addPicture();
         return s.press(QStringLiteral("btnDrive1")) && s.main.CurrentPage() == s.main.FraAuftragWarenkorb
                    ? s.main.FraAuftragWarenkorb
                    : nullptr;
     }},
    // On the touch screen the article field (edtArtikel) covers the article
    // list box and opens the picker instead.
    {"OrderScreen", TUser::Customer, {}, {}, {}, OrderScreenOverlaps(),
     [](TStation &s) -> QWidget * {
         s.main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
         TFraAuftragCustomKiosk &page = *s.main.FraAuftragCustom;
         if (TFraAuftragTask *shown = s.main.CurrentPage())
             shown->HideTask();
         page.setGeometry(s.main.rect());
         page.SetDriveLetter(u'E');
         page.ShowTask();
         return &page;
     },
     [](QWidget *page) { return static_cast<TFraAuftragCustomKiosk *>(page)->lstFiles->ThumbnailView(); }},
    // Opened from the order screen's article field, for the order's product line.
    {"ArticlePicker", TUser::Customer,
     [](QWidget *owner, const QString &) {
         auto *w = new TFrmArtikelBrowser(owner);
         w->LoadArtikel(*static_cast<TFrmMain *>(owner)->Auftrag());
         return static_cast<QWidget *>(w);
     },
     {}, {}, {}},
};

class WindowLook : public DemoStationTest
{
};

TEST_F(WindowLook, EveryWindowFitsTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const KioskLook::TScreenLook *look = nullptr;
    for (const KioskLook::TScreenLook &s : KioskLook::Screens)
        if (s.width == screen.width() && s.height == screen.height())
            look = &s;
    if (!look) {
        GTEST_SKIP() << "runs on the four station screens only (ctest -L WindowLook)";
    }

    TFrmMain &main = start(screen.width(), screen.height());
    const QString picture = m_dir->file(QStringLiteral("picture.jpg"));
    {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        photo.fill(QColor(90, 140, 200));
        ASSERT_TRUE(photo.save(picture, "JPEG", 80));
    }
    const QString at = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    TStation station{main,
                     [&](const QString &control) { return bool(PressOnPage(main, control)); },
                     [&] { addPicture(main); }};
    for (const TWindowRow &row : kWindows) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(row.name), at).toStdString());
        std::unique_ptr<QWidget> owned;
        QWidget *window = nullptr;
        if (row.page) {
            window = row.page(station);
            ASSERT_NE(window, nullptr) << "the page does not show; messages: "
                                       << m_messages.join(u'|').toStdString();
        } else {
            owned.reset(row.make(&main, picture));
            window = owned.get();
            window->show();
        }
        settle();
        if (row.prepare)
            row.prepare(window);
        settle();
        TWindowLookRules rules;
        rules.screen = screen;
        rules.minTarget = row.user == TUser::Customer ? look->minTouch : look->minKey;
        // The dealer's settings keep their desktop scroll bars.
        rules.scrollBarsTaken = row.user == TUser::Customer;
        rules.allowedOverlaps = row.allowedOverlaps;
        QStringList faults = WindowLookFaults(window, rules);
        if (row.ownFaults)
            faults += row.ownFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        if (row.menus)
            for (QMenu *menu : row.menus(window)) {
                const QStringList menuFaults = MenuLookFaults(menu, rules);
                EXPECT_TRUE(menuFaults.isEmpty()) << menuFaults.join(QLatin1Char('\n')).toStdString();
            }
        if (row.thumbnails) {
            QListView *view = row.thumbnails(window);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible()) << "the thumbnails are not shown";
            const int grid = view->gridSize().height();
            ASSERT_GT(grid, 0);
            const int rows = view->viewport()->height() / grid;
            EXPECT_GE(rows, MinThumbnailRows(screen.height()))
                << rows << " full rows of thumbnails (" << grid << " px each) in " << view->viewport()->height()
                << " px";
        }
        DumpWindow(window, QStringLiteral("%1-%2").arg(QLatin1String(row.name), at));
    }
}

}  // namespace tst_windowlook
