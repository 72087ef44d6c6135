// The three staged design plug-ins with their demo catalogues, run through the
// station's runner the way a customer uses them: the category step, the design
// step and the overview, then Finish. The cart gets the line the overview
// showed and the print files come out at print size and density; leaving the
// wizard any way adds nothing. A photo book whose station was killed in the
// design step is offered again only to the card that holds its pictures.

#include "hostscreens.h"
#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/workdir/ustationrecovery.h"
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
#include <QDirIterator>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "system/platform/udrivemap.h"
#include "system/uregistry.h"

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
    EXPECT_TRUE(p.waitForFinished(-1));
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

// ---------------------------------------------------------------------------
// The photo book after the station was killed in its design step.

// Three pictures at the root of a card folder, of one size each.
void WriteCardPictures(const QString &folder, int width)
{
    QDir().mkpath(folder);
    for (int n = 1; n <= 3; ++n) {
        QImage picture(width, width * 2 / 3, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 140));
        picture.save(folder + QStringLiteral("/bild%1.jpg").arg(n), "JPEG");
    }
}

// The page shown on the design step's canvas, in the canvas's coordinates
// (where its colour differs from the panel's backdrop); box: the canvas.
QPoint OnShownPage(QWidget *design, double fx, double fy, QWidget *&box)
{
    const QRect page = hostscreens::ShownPage(design, box);
    if (!box)
        return {};
    return page.topLeft() + QPoint(qRound(page.width() * fx), qRound(page.height() * fy));
}

// Files named "pictures.lst" with content below the folder.
bool HoldsPictureRecord(const QString &folder)
{
    QDirIterator it(folder, {QStringLiteral("pictures.lst")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).size() > 0)
            return true;
    return false;
}

TEST_F(PluginWizardRun, AfterAKillInTheDesignThePhotoBookIsOfferedOnlyOnItsCard)
{
    PluginStation station(Versions("fotobuch"));
    install(station, QStringLiteral("fotobuch"));
    // The customer's card in reader E, another customer's with the same names in F.
    const QString own = station.scratch().file(QStringLiteral("karten/eigene"));
    const QString other = station.scratch().file(QStringLiteral("karten/andere"));
    WriteCardPictures(own, 300);
    WriteCardPictures(other, 420);
    {
        TRegistry registry(station.scratch().file(QStringLiteral("registry.ini")));
        TDriveMap::Write(registry, {QChar(u'E'), own, TDriveKind::Folder, QString()});
        TDriveMap::Write(registry, {QChar(u'F'), other, TDriveKind::Folder, QString()});
    }
    TPluginRunner::CleanForNewCustomer(); // a new order
    const QString pluginTemp = station.scratch().file(QStringLiteral("data/station/work/plugins/fotobuch/temp"));

    // The station's process: the customer chooses the book, taps a picture of
    // the card onto the cover and goes on to the pages (which autosaves the
    // design); then it is killed.
    const pid_t child = ::fork();
    if (child == 0) {
        TStationRecovery::MarkRunning();
        int stage = 0;
        QElapsedTimer since; // the last touch
        since.start();
        const QString cover = pluginTemp + QStringLiteral("/umschlag");
        const auto placed = [&cover] {
            return !QDir(cover).entryList({QStringLiteral("*.jpg")}, QDir::Files).filter(
                QRegularExpression(QStringLiteral("^(?!preview)"))).isEmpty();
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *wizard = VisibleTop("FrmPluginWizard");
            if (!wizard || since.elapsed() < 600)
                return;
            QWidget *design = VisibleChild(wizard, "FraPluginKonfiguration");
            if (stage == 0 && VisibleChild(wizard, "FraKategorieAuswahl")) {
                TSkinDriver driver(VisibleChild(wizard, "FraKategorieAuswahl"), true);
                (void)driver.Press(QStringLiteral("btnProduktKategoriefotobuch"));
                (void)driver.Press(QStringLiteral("btnProduktKategorieAuswahl"));
                stage = 1;
            } else if (design && stage == 1) {
                QListView *view = nullptr;
                if (QWidget *browser = design->findChild<QWidget *>(QStringLiteral("lstFiles")))
                    for (QListView *v : browser->findChildren<QListView *>())
                        if (v->isVisible() && v->model() && v->model()->rowCount() > 0)
                            view = v;
                if (!view)
                    return;
                const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
                QTimer::singleShot(0, view, [view, at] { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); });
                stage = 2;
            } else if (design && stage == 2) {
                QWidget *box = nullptr;
                const QPoint at = OnShownPage(design, 0.75, 0.47, box);
                if (!box)
                    return;
                QTimer::singleShot(0, box, [box, at] { QTest::mouseClick(box, Qt::LeftButton, {}, at); });
                stage = 3;
            } else if (design && stage >= 3 && stage < 8) {
                // The picture is in the cover when its working copy is there;
                // else the touches again.
                stage = placed() ? 8 : stage + 1;
                if (stage == 7)
                    stage = 1;
            } else if (design && stage == 8) {
                (void)TSkinDriver(design, true).Press(QStringLiteral("btnNext"));
                stage = 9;
            } else {
                return;
            }
            since.restart();
        });
        poll.start(100);
        TAuftrag order;
        TPluginRunner runner;
        runner.BrowseDrive = QChar(u'E');
        try {
            runner.Execute(*info, QString(), order);
        } catch (...) {
        }
        ::_exit(3); // the walk ended without its kill
    }
    ASSERT_GT(child, 0);
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    bool killed = false;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (!killed && HoldsPictureRecord(pluginTemp)) {
            ::kill(child, SIGKILL);
            killed = true;
        }
        if (waited.elapsed() > 120000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QProcess::execute(QStringLiteral("find"), {station.scratch().path()});
            FAIL() << "the design was never autosaved with a picture\n" << station.logText().toStdString();
        }
        QThread::msleep(20);
    }
    ASSERT_TRUE(killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << station.logText().toStdString();

    // The station starts again.
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkEnded();
    TPluginRunner::CleanForNewCustomer();

    // Each customer opens the photo book and looks at what it shows first.
    const auto open = [&](QChar drive) {
        QString shown;
        int polls = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *wizard = VisibleTop("FrmPluginWizard");
            if (!wizard)
                return;
            if (VisibleChild(wizard, "FraPluginKonfiguration"))
                shown = QStringLiteral("design");
            else if (VisibleChild(wizard, "FraKategorieAuswahl") && ++polls > 60)
                shown = QStringLiteral("category");
            if (!shown.isEmpty()) {
                poll.stop();
                wizard->close();
            }
        });
        poll.start(50);
        TAuftrag order;
        TPluginRunner runner;
        runner.BrowseDrive = drive;
        EXPECT_NO_THROW(runner.Execute(*info, QString(), order));
        runner.CleanWorkingDirectory(*info);
        return shown;
    };
    const qsizetype before = station.logText().size();
    EXPECT_EQ(open(QChar(u'F')), QStringLiteral("category"));
    EXPECT_FALSE(station.logText().mid(before).contains(QStringLiteral("Running auto recovery")));
    EXPECT_TRUE(HoldsPictureRecord(TStationRecovery::RecoveredRoot())) << "the design stays for the dealer";

    EXPECT_EQ(open(QChar(u'E')), QStringLiteral("design")) << station.logText().toStdString();
    EXPECT_TRUE(station.logText().mid(before).contains(QStringLiteral("Running auto recovery")));
    TStationRecovery::ForgetKeptDesigns();
}

} // namespace pelvaro::test
