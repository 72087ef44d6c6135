// The three staged design plug-ins with their demo catalogues, run through the
// station's runner the way a customer uses them: the category step, the design
// step and the overview, then Finish. The cart gets the line the overview
// showed and the print files come out at print size and density; leaving the
// wizard any way adds nothing.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinfonts.h"
#include "wizardcustomer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_pluginwizardrun_local {

const char *kMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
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

struct Plugin
{
    const char *id;
    const char *category; // the category button's suffix
    const char *article;  // the cart line's article
    // Finish takes the product as the template made it; the photo book's
    // pages wait for pictures, so its overview refuses it.
    bool finishes;
};

const Plugin kPlugins[] = {
    {"kalender", "wandkalender", "310", true},
    {"fotobuch", "fotobuch", "300", false},
    {"karvel", "klappkarte", "320", true},
};

// How the customer ends the run.
enum class Ending { Finish, CancelDesign, QuitCategories, CloseBox };

QWidget *VisibleChild(QWidget *wizard, const char *name)
{
    auto *w = wizard->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

// Walks the wizard as the customer would, one action per visible step, and
// records what the overview showed.
struct Customer : TWizardCustomer
{
    QString category;
    Ending ending = Ending::Finish;
    QString preis, gesamt, anzahl;
    bool refused = false; // Finish pressed, the overview stayed
    int designPresses = 0;

    Customer(const QString &categoryId, Ending how) : category(categoryId), ending(how) {}

    void step() override
    {
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        if (!wizard)
            return;
        // A step that does not move on within 5 s (an error box answered, a
        // refused press): the run is ended so the test reports instead of hanging.
        if (++polls > 170) {
            if (steps.endsWith(QStringLiteral("overview")))
                refused = true;
            else
                failure += QStringLiteral("stuck after ") + steps.join(u',') + u'\n';
            poll.stop();
            wizard->close();
            return;
        }
        if (QWidget *page = VisibleChild(wizard, "FraKategorieAuswahl")) {
            if (steps.contains(QStringLiteral("category")))
                return; // the press is still being dispatched
            note(QStringLiteral("category"));
            polls = 0;
            if (ending == Ending::QuitCategories) {
                press(page, QStringLiteral("btnQuit"));
                return;
            }
            press(page, QStringLiteral("btnProduktKategorie") + category);
            press(page, QStringLiteral("btnProduktKategorieAuswahl"));
        } else if (QWidget *design = VisibleChild(wizard, "FraPluginKonfiguration")) {
            if (steps.contains(QStringLiteral("design"))) {
                // A set opens its next part in the same step: "Weiter" again.
                if (ending == Ending::Finish && polls % 15 == 14 && ++designPresses < 4)
                    press(design, QStringLiteral("btnNext"));
                return;
            }
            note(QStringLiteral("design"));
            polls = 0;
            if (ending == Ending::CloseBox) {
                wizard->close();
                return;
            }
            press(design, QString::fromLatin1(ending == Ending::CancelDesign ? "btnCancel" : "btnNext"));
        } else if (QWidget *page = VisibleChild(wizard, "FraUebersicht")) {
            if (steps.contains(QStringLiteral("overview")))
                return;
            note(QStringLiteral("overview"));
            polls = 0;
            // Copies: a text may share the plug-in's literal, gone with its library.
            const auto text = [page](const char *name) {
                auto *e = page->findChild<QLineEdit *>(QString::fromLatin1(name));
                return e ? Kept(e->text()) : QString();
            };
            preis = text("edtPreis");
            gesamt = text("edtPreisGesamt");
            anzahl = text("edtAnzahl");
            press(page, QStringLiteral("btnNext"));
        }
    }
};

// width, height and density of a picture by ImageMagick's identify.
struct Identified
{
    int width = 0, height = 0;
    double xDensity = 0, yDensity = 0;
    QString units;
};

Identified Identify(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"),
            {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
             QStringLiteral("%w %h %x %y %U"), file});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    Identified r;
    if (f.size() < 5)
        return r;
    r.width = f[0].toInt();
    r.height = f[1].toInt();
    r.xDensity = f[2].toDouble();
    r.yDensity = f[3].toDouble();
    r.units = f[4];
    return r;
}

// Euros as the overview writes them ("19,99") in cents.
long long Cents(const QString &text)
{
    QString t = text;
    t.remove(u'.').replace(u',', u'.');
    return qRound64(t.toDouble() * 100);
}

class PluginWizardRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wizard fills the screen: only on one of the station's screens
        // (ctest runs these on an offscreen 1024x768 one, tests/plugin/CMakeLists.txt).
        const QSize screen = QGuiApplication::primaryScreen()->size();
        if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(screen)) {
            GTEST_SKIP() << "not a station's screen: " << screen.width() << "x" << screen.height();
        }
        katalog = std::make_unique<KatalogGuard>(LoadKatalog(kMaster));
        unattended = std::make_unique<EnvGuard>("PELVARO_UNATTENDED", QStringLiteral("1"));
    }
    void TearDown() override
    {
        unattended.reset();
        katalog.reset();
    }

    // A station with the staged plug-in and its demo catalogue; the plug-in's folder.
    QString install(PluginStation &station, const QString &id)
    {
        station.useKeysFile(programDir() + QStringLiteral("/keys.ini"));
        const QString folder = station.installStaged(id);
        EXPECT_FALSE(folder.isEmpty());
        QFile source(sourceDir() + QStringLiteral("/data/plugins/") + id + QStringLiteral("/system.xml"));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        station.writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
        // The plug-in reads the station's article master from the home folder.
        station.writeSettings(station.homeDir() + QStringLiteral("/artikelstamm.zip"), QByteArray(kMaster));
        info = std::make_unique<TPluginInfo>();
        info->DllPath = folder + u'/' + id + QStringLiteral(".so");
        info->Load();
        return folder;
    }

    static QByteArray Versions(const char *id)
    {
        return QByteArray("<") + id + " title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>";
    }

    std::unique_ptr<KatalogGuard> katalog;
    std::unique_ptr<EnvGuard> unattended;
    std::unique_ptr<TPluginInfo> info;
};

} // namespace tst_pluginwizardrun_local
using namespace tst_pluginwizardrun_local;

TEST_F(PluginWizardRun, FinishPutsTheOverviewsLineIntoTheCartWithPrintFiles)
{
    for (const Plugin &p : kPlugins) {
        SCOPED_TRACE(p.id);
        PluginStation station(Versions(p.id));
        install(station, QString::fromLatin1(p.id));
        TAuftrag order;
        TPluginRunner runner;
        Customer customer(QString::fromLatin1(p.category), Ending::Finish);
        EXPECT_NO_THROW(runner.Execute(*info, QString(), order));
        EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
        EXPECT_EQ(customer.steps, (QStringList{QStringLiteral("category"), QStringLiteral("design"),
                                               QStringLiteral("overview")}));
        EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
        EXPECT_FALSE(station.logText().contains(QStringLiteral("behind; deleted"))) << station.logText().toStdString();
        // The library went with the run, its state with it.
        EXPECT_FALSE(station.logText().contains(QStringLiteral("still loaded after unloading")));
        EXPECT_EQ(customer.refused, !p.finishes);
        if (!p.finishes) {
            EXPECT_TRUE(runner.Positions().empty());
            continue;
        }
        ASSERT_FALSE(runner.Positions().empty());

        // The cart's line is what the overview showed.
        const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
        EXPECT_EQ(main.ArtikelNr, QString::fromLatin1(p.article));
        EXPECT_EQ(QString::number(main.Anzahl), customer.anzahl);
        EXPECT_EQ(qRound64(main.Preis * 100), Cents(customer.preis)) << customer.preis.toStdString();
        EXPECT_EQ(qRound64(main.Preis * 100) * main.Anzahl, Cents(customer.gesamt)) << customer.gesamt.toStdString();

        // Every line's print file is a picture; a page left empty is a 1x1
        // placeholder, the designed ones carry the template's pieces.
        int pieces = 0;
        for (const auto &line : runner.Positions()) {
            const QString file = QDir(line->Position->Directory).filePath(line->Position->Filename);
            SCOPED_TRACE(file.toStdString());
            ASSERT_TRUE(QFileInfo(file).isFile());
            const Identified id = Identify(file);
            EXPECT_GT(id.width, 0);
            EXPECT_GT(id.height, 0);
            if (id.width > 1 || id.height > 1)
                ++pieces;
        }
        EXPECT_GT(pieces, 0);
    }
}

TEST_F(PluginWizardRun, LeavingTheWizardAddsNothing)
{
    struct Case
    {
        Ending ending;
        const char *what;
        QStringList steps;
    };
    const Case cases[] = {
        {Ending::QuitCategories, "quit on the categories", {QStringLiteral("category")}},
        {Ending::CancelDesign, "Abbrechen of the design step", {QStringLiteral("category"), QStringLiteral("design")}},
        {Ending::CloseBox, "the close box", {QStringLiteral("category"), QStringLiteral("design")}},
    };
    for (const Plugin &p : kPlugins) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.id) + ": " + c.what);
            PluginStation station(Versions(p.id));
            install(station, QString::fromLatin1(p.id));
            TAuftrag order;
            TPluginRunner runner;
            Customer customer(QString::fromLatin1(p.category), c.ending);
            EXPECT_NO_THROW(runner.Execute(*info, QString(), order));
            EXPECT_EQ(customer.failure, QString());
            EXPECT_EQ(customer.steps, c.steps);
            EXPECT_TRUE(runner.Positions().empty());
            EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
        }
    }
}

// The application fonts the process holds now.
int LiveApplicationFonts()
{
    int live = 0;
    for (int id = 0; id < 4096; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            ++live;
    return live;
}

// The calendar takes over the fonts the station registered from the program's
// font folder (the same files): none is registered a second time while it
// runs, and the station's stay when it is gone. Run by a station that
// registered none, it registers them itself and removes them again.
TEST_F(PluginWizardRun, ThePluginTakesTheStationsFontsOverAndBringsItsOwnOtherwise)
{
    struct Counting : Customer
    {
        int during = -1;
        Counting() : Customer(QStringLiteral("wandkalender"), Ending::QuitCategories) {}
        void step() override
        {
            if (during < 0)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == u"FrmPluginWizard" && w->isVisible() && VisibleChild(w, "FraKategorieAuswahl"))
                        during = LiveApplicationFonts();
            Customer::step();
        }
    };
    PluginStation station(Versions("kalender"));
    install(station, QStringLiteral("kalender"));
    const QString fonts = station.programDir() + QStringLiteral("/fonts");
    const int files = int(QDir(fonts).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files).size());
    ASSERT_GT(files, 0);
    TSkinFonts::RemoveFonts();
    ASSERT_EQ(TSkinFonts::Initialize(fonts), files);
    // Each run finds the station's record again (the host sets back what a
    // run changed application-wide, the record is the station's own).
    for (const bool stationHasThem : {true, true, false}) {
        SCOPED_TRACE(stationHasThem ? "the station registered them" : "the station registered none");
        if (!stationHasThem)
            TSkinFonts::RemoveFonts();
        const int before = LiveApplicationFonts();
        const QStringList families = TSkinFonts::LoadedFamilies();
        TAuftrag order;
        TPluginRunner runner;
        Counting customer;
        EXPECT_NO_THROW(runner.Execute(*info, QString(), order));
        EXPECT_EQ(customer.failure, QString());
        ASSERT_EQ(customer.steps, QStringList{QStringLiteral("category")});
        EXPECT_EQ(customer.during, before + (stationHasThem ? 0 : files));
        EXPECT_EQ(LiveApplicationFonts(), before) << "what the plug-in registered went with it, nothing else";
        EXPECT_EQ(TSkinFonts::LoadedFamilies(), families);
        if (stationHasThem) {
            EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
        }
    }
    // The test program's own fonts again.
    TSkinFonts::Initialize(programDir() + QStringLiteral("/fonts"));
}

} // namespace pelvaro::test

namespace pelvaro::test {
namespace {

// The pages in the design step's strip: its tiles on show (a cleared strip's
// tiles go later).
int StripTiles(QWidget *design)
{
    auto *strip = design->findChild<QWidget *>(QStringLiteral("FraPageLst"));
    if (!strip)
        return -1;
    int tiles = 0;
    for (QWidget *w : strip->findChildren<QWidget *>())
        if (QByteArray(w->metaObject()->className()).endsWith("TFraImagePreview") && w->isVisibleTo(strip))
            ++tiles;
    return tiles;
}

} // namespace

// The photo book's cover, then its pages: leafing with the step's button and
// Page Down, and Page Down on the last spread offering the next larger book
// (24 pages are 13 spreads; the next product has 36 pages, 19 spreads).
TEST_F(PluginWizardRun, ThePhotoBookLeafsAndGrowsToTheNextBookAtItsEnd)
{
    PluginStation station(Versions("fotobuch"));
    install(station, QStringLiteral("fotobuch"));
    TAuftrag order;
    TPluginRunner runner;
    QStringList seen;
    QString failure;
    int stage = 0, polls = 0;
    QTimer poll;
    const auto check = [&failure](bool ok, const QString &what) {
        if (!ok)
            failure += what + u'\n';
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        if (!wizard)
            return;
        if (++polls > 200) {
            failure += QStringLiteral("stuck at stage %1\n").arg(stage);
            poll.stop();
            wizard->close();
            return;
        }
        QWidget *design = VisibleChild(wizard, "FraPluginKonfiguration");
        const auto key = [&design](int k) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(design, &press);
        };
        if (stage == 0 && VisibleChild(wizard, "FraKategorieAuswahl")) {
            TSkinDriver driver(VisibleChild(wizard, "FraKategorieAuswahl"), true);
            check(driver.Press(QStringLiteral("btnProduktKategoriefotobuch")), QStringLiteral("category"));
            check(driver.Press(QStringLiteral("btnProduktKategorieAuswahl")), QStringLiteral("choose"));
            stage = 1;
        } else if (stage == 1 && design && StripTiles(design) == 1) {
            seen << QStringLiteral("cover");
            TSkinDriver driver(design, true);
            check(driver.Press(QStringLiteral("btnNext")), QStringLiteral("on to the pages"));
            stage = 2;
        } else if (stage == 2 && design && StripTiles(design) == 13) {
            seen << QStringLiteral("13 spreads");
            TSkinDriver driver(design, true);
            driver.MoveAway();
            check(driver.ButtonState(QStringLiteral("btnPagePrevious")) == u"disabled", QStringLiteral("first page"));
            check(driver.Press(QStringLiteral("btnPageNext")), QStringLiteral("next page"));
            driver.MoveAway();
            check(driver.ButtonState(QStringLiteral("btnPagePrevious")) == u"normal", QStringLiteral("second page"));
            for (int i = 1; i < 12; ++i)
                key(Qt::Key_PageDown);
            // On the last spread the book's "Seite" button offers more pages.
            check(driver.ButtonState(QStringLiteral("btnPageNext")) == u"normal", QStringLiteral("last page"));
            key(Qt::Key_PageDown); // asks for the 36-page book; the unattended answer is Yes
            seen << QStringLiteral("%1 spreads").arg(StripTiles(design));
            check(driver.Press(QStringLiteral("btnNext")), QStringLiteral("on to the overview"));
            stage = 3;
        } else if (stage == 3 && VisibleChild(wizard, "FraUebersicht")) {
            seen << QStringLiteral("overview");
            poll.stop();
            wizard->close();
        }
    });
    poll.start(30);
    EXPECT_NO_THROW(runner.Execute(*info, QString(), order));
    EXPECT_EQ(failure, QString()) << station.logText().toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("cover"), QStringLiteral("13 spreads"), QStringLiteral("19 spreads"),
                                 QStringLiteral("overview")}));
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    EXPECT_TRUE(runner.Positions().empty()) << "closed without finishing";
}

} // namespace pelvaro::test
