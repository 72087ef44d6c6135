// The photo book's design step run by the station's host, driven as a customer
// drives it: the page strip's pictures show what happened to each spread when a
// layout tile is double-tapped, when a layout goes on "für alle weiteren
// Seiten" from the list's menu, when the customer leafs on and when a picture
// of the card is dropped on the page.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "wizardcustomer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_designstephost {

const char *kHostMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="300" active="True" system="True"><preis>24,95</preis></article>
    <article name="Buchseite" number="301" active="True" system="True"><preis>0,5</preis></article>
    <article name="Wandkalender" number="310" active="True" system="True"><preis>19,99</preis></article>
    <article name="Klappkarte" number="320" active="True" system="True"><preis>1,25</preis></article>
  </articles>
</artikelstamm>
)XML";

QWidget *ShownChild(QWidget *wizard, const char *name)
{
    auto *w = wizard->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

// The tiles of a list (the plug-in's own preview frames), in their order.
QList<QWidget *> Tiles(QWidget *list)
{
    QList<QWidget *> tiles;
    if (!list)
        return tiles;
    for (QWidget *w : list->findChildren<QWidget *>())
        if (QByteArray(w->metaObject()->className()).endsWith("TFraImagePreview") && w->isVisibleTo(list))
            tiles << w;
    return tiles;
}

// The pictures the page strip shows, one a spread.
QList<QImage> StripPictures(QWidget *design)
{
    QList<QImage> out;
    for (QWidget *tile : Tiles(design->findChild<QWidget *>(QStringLiteral("FraPageLst")))) {
        auto *label = tile->findChild<QLabel *>();
        out << (label ? label->pixmap().toImage() : QImage());
    }
    return out;
}

// Where the customer is in the run.
enum class Stage { Category, Cover, Pages, Done };

struct BookCustomer : TWizardCustomer
{
    Stage stage = Stage::Category;
    QString card;           // a picture of the customer's card
    QStringList seen;
    // The product: its category button, whether a cover part comes first, the
    // pages in the strip, whether the last one keeps its own layout (a book's
    // back cover), the style chosen first (empty: the default).
    QString category = QStringLiteral("fotobuch");
    bool coverFirst = true;
    int pages = 13;
    bool lastKept = true;
    QString style;
    // Whether a layout chosen while the customer has put nothing in goes onto
    // every page that takes it.
    bool everyPageWhileEmpty = false;
    QString onwardStyle; // with everyPageWhileEmpty: the style whose layout goes onwards
    void check(bool ok, const QString &what)
    {
        if (!ok)
            failure += what + u'\n';
    }

    void step() override
    {
        QWidget *wizard = shownWizard(300);
        if (!wizard)
            return;
        QWidget *design = ShownChild(wizard, "FraPluginKonfiguration");
        if (stage == Stage::Category && ShownChild(wizard, "FraKategorieAuswahl")) {
            QWidget *categories = ShownChild(wizard, "FraKategorieAuswahl");
            press(categories, QStringLiteral("btnProduktKategorie") + category);
            press(categories, QStringLiteral("btnProduktKategorieAuswahl"));
            stage = coverFirst ? Stage::Cover : Stage::Pages;
        } else if (stage == Stage::Cover && design && Tiles(design->findChild<QWidget *>(QStringLiteral("FraPageLst"))).size() == 1) {
            press(design, QStringLiteral("btnNext"));
            stage = Stage::Pages;
        } else if (stage == Stage::Pages && design && StripPictures(design).size() == pages) {
            designPages(design);
            stage = Stage::Done;
            poll.stop();
            wizard->close();
        }
    }

    void designPages(QWidget *design)
    {
        TSkinDriver driver(design, true);
        // Spread 1: a double tap on a tile puts its layout there (the tile of
        // the spread's own layout changes nothing: the next one then). The list
        // offers the layouts of the page shown's kind: read once it shows.
        check(driver.Press(QStringLiteral("btnPageNext")), QStringLiteral("leaf to spread 1"));
        // the style box shows the page's own style until the customer picks another
        if (!style.isEmpty()) {
            auto *styles = design->findChild<QComboBox *>(QStringLiteral("cbxStyle"));
            check(styles && styles->findText(style) >= 0, QStringLiteral("the style ") + style);
            if (styles)
                styles->setCurrentIndex(styles->findText(style));
        }
        QWidget *layouts = design->findChild<QWidget *>(QStringLiteral("FraLayoutLst"));
        check(layouts && layouts->isVisible(), QStringLiteral("the layout list shows"));
        const QList<QWidget *> tiles = Tiles(layouts);
        check(tiles.size() >= 2, QStringLiteral("layout tiles: %1").arg(tiles.size()));
        if (tiles.size() < 2)
            return;
        QList<QImage> before = StripPictures(design);
        int chosen = -1;
        for (int i = 0; i < tiles.size() && StripPictures(design)[1] == before[1]; ++i) {
            QTest::mouseDClick(tiles[i]->findChild<QLabel *>(), Qt::LeftButton);
            chosen = i;
        }
        QList<QImage> after = StripPictures(design);
        check(after[1] != before[1], QStringLiteral("a double-tapped layout changes the page shown"));
        if (everyPageWhileEmpty) {
            // nothing of the customer's in yet: the other months take it too, the cover keeps its own
            check(after[0] == before[0], QStringLiteral("the cover keeps its layout"));
            check(after[2] != before[2], QStringLiteral("and every month takes it"));
        } else {
            check(after[0] == before[0] && after[2] == before[2], QStringLiteral("and no other"));
        }
        seen << QStringLiteral("double tap");

        // Spread 3 onwards: the selected tile "für alle weiteren Seiten".
        for (int i = 0; i < 2; ++i)
            check(driver.Press(QStringLiteral("btnPageNext")), QStringLiteral("leaf to spread 3"));
        driver.MoveAway();
        check(driver.ButtonState(QStringLiteral("btnPagePrevious")) == u"normal", QStringLiteral("spread 3 shown"));
        before = StripPictures(design);
        QAction *onward = nullptr;
        for (QAction *a : layouts->findChildren<QAction *>())
            if (a->text() == QStringLiteral("Layout für alle weiteren Seiten auswählen"))
                onward = a;
        check(onward != nullptr, QStringLiteral("the list's menu entry"));
        if (!onward)
            return;
        // The list marks the layout of the page shown: a tap marks the one to
        // go onwards, on the calendar a layout of the other style, on the book
        // the one that went on spread 1.
        if (everyPageWhileEmpty) {
            auto *styles = design->findChild<QComboBox *>(QStringLiteral("cbxStyle"));
            check(styles && styles->findText(onwardStyle) >= 0, QStringLiteral("the style ") + onwardStyle);
            if (styles)
                styles->setCurrentIndex(styles->findText(onwardStyle));
        }
        const QList<QWidget *> marked = Tiles(layouts);
        const int tap = everyPageWhileEmpty ? 0 : chosen;
        check(tap >= 0 && tap < marked.size(), QStringLiteral("the tile to go onwards"));
        if (tap < 0 || tap >= marked.size())
            return;
        QTest::mouseClick(marked[tap]->findChild<QLabel *>(), Qt::LeftButton);
        onward->trigger();
        after = StripPictures(design);
        check(after[2] == before[2] && after[1] == before[1], QStringLiteral("the spreads before keep theirs"));
        const int end = lastKept ? pages - 1 : pages;
        int changed = 0;
        for (int i = 3; i < end; ++i)
            changed += after[i] != before[i] ? 1 : 0;
        check(changed == end - 3, QStringLiteral("pages 3 to %1 take the layout: %2 changed").arg(end - 1).arg(changed));
        if (lastKept)
            check(after[pages - 1] == before[pages - 1], QStringLiteral("the back cover keeps its own"));
        seen << QStringLiteral("onward");

        // A picture of the card dropped in the middle of the page.
        QWidget *box = design->findChild<QWidget *>(QStringLiteral("PaintBox"));
        if (!box)
            for (QWidget *w : design->findChildren<QWidget *>())
                if (QByteArray(w->metaObject()->className()).endsWith("TSkinGuiPaintbox"))
                    box = w;
        QWidget *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor"));
        check(box && panel, QStringLiteral("the page's place"));
        if (!box || !panel)
            return;
        before = StripPictures(design);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(card)});
        const QRect place = panel->geometry();
        for (const QPoint at : {place.center() - QPoint(place.width() / 4, 0), place.center() + QPoint(place.width() / 4, 0),
                                place.center() - QPoint(0, place.height() / 4), place.center()}) {
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
            if (drop.isAccepted())
                break;
        }
        after = StripPictures(design);
        check(after[3] != before[3], QStringLiteral("the dropped picture shows in the strip"));
        seen << QStringLiteral("drop");
    }
};

class DesignStepHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(screen)) {
            GTEST_SKIP() << "not a station's screen: " << screen.width() << "x" << screen.height();
        }
        katalog = std::make_unique<KatalogGuard>(LoadKatalog(kHostMaster));
        unattended = std::make_unique<EnvGuard>("PELVARO_UNATTENDED", QStringLiteral("1"));
    }
    void TearDown() override
    {
        unattended.reset();
        katalog.reset();
    }

    std::unique_ptr<KatalogGuard> katalog;
    std::unique_ptr<EnvGuard> unattended;
};

// Runs the staged plug-in with the customer; the station's log.
QString RunDesign(const char *id, BookCustomer &customer)
{
    PluginStation station(QByteArray("<") + id + " title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QString::fromLatin1(id), QByteArray(kHostMaster));
    EXPECT_FALSE(info.DllPath.isEmpty());
    info.Load();
    ScratchDir card;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    customer.card = card.file(QStringLiteral("urlaub.jpg"));
    EXPECT_TRUE(photo.save(customer.card, "JPEG"));
    TAuftrag order;
    TPluginRunner runner;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    return station.logText();
}

TEST_F(DesignStepHost, ThePhotoBooksLayoutsGoOnByDoubleTapAndOnwardAndACardPictureByDrop)
{
    BookCustomer customer;
    const QString log = RunDesign("fotobuch", customer);
    EXPECT_EQ(customer.failure, QString()) << log.toStdString();
    EXPECT_EQ(customer.seen, (QStringList{QStringLiteral("double tap"), QStringLiteral("onward"), QStringLiteral("drop")}));
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("behind; deleted"))) << log.toStdString();
}

// The wall calendar: the modern style's month layouts on a month by double tap
// (the calendar still untouched: on every month), the classic style's month
// layout on the following months from the list's menu, a picture dropped on a month.
TEST_F(DesignStepHost, TheCalendarsMonthLayoutsGoOnByDoubleTapAndOnwardAndACardPictureByDrop)
{
    BookCustomer customer;
    customer.category = QStringLiteral("wandkalender");
    customer.coverFirst = false;
    customer.pages = 13;
    customer.lastKept = false;
    customer.style = QStringLiteral("Modern");
    customer.everyPageWhileEmpty = true;
    customer.onwardStyle = QStringLiteral("Klassisch");
    const QString log = RunDesign("kalender", customer);
    EXPECT_EQ(customer.failure, QString()) << log.toStdString();
    EXPECT_EQ(customer.seen, (QStringList{QStringLiteral("double tap"), QStringLiteral("onward"), QStringLiteral("drop")}));
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("behind; deleted"))) << log.toStdString();
}

} // namespace tst_designstephost
} // namespace pelvaro::test
