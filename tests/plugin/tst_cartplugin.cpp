// The cart page runs an installed design plug-in through its "plugin.run"
// button, end to end: the real runner loads the fixture library, the plug-in's
// lines become one tile and lines of the order with copies of their own, the
// plug-in's folder is emptied, and the next run starts where the last one ended.

#include "pluginstation.h"
#include "hostscreens.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/ufraauftragwarenkorb.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontroller.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

const char *kCartPluginKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder" defaultartikel="110"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="501" active="True" system="True"><plugintitle>True</plugintitle><preis>19,9</preis></article>
    <article name="Buchseite" number="502" active="True" system="True"><preis>0</preis></article>
    <article name="Bild 10x15" number="110" active="True" category="M"><group>10</group><width>15</width><height>10</height><preis>0,29</preis></article>
  </articles>
</artikelstamm>
)XML";

// The plug-in's answer: a book (its main line) with three pages as sub-lines,
// every line on the print file the fixture leaves in its temp folder.
QString BookResult(int id = 41)
{
    const auto line = [](const char *nr, int id, int parent) {
        return QStringLiteral("<position><artikelnr>%1</artikelnr><bezeichnung>Urlaub</bezeichnung>"
                              "<filename>%TEMP%/print1.jpg</filename><anzahl>1</anzahl><preis>19,9</preis>"
                              "<filenamethumbnail>%TEMP%/print1.jpg</filenamethumbnail>"
                              "<positionid>%2</positionid><parentid>%3</parentid></position>")
            .arg(QLatin1String(nr))
            .arg(id)
            .arg(parent);
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\r\n<positionen>") + line("501", id, 0);
    for (int i = 0; i < 3; ++i)
        xml += line("502", 0, id);
    return xml + QStringLiteral("</positionen>\r\n");
}

class CartPluginRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station = std::make_unique<PluginStation>(
            "<fotobuch title=\"Fotobuch\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>");
        katalog = std::make_unique<KatalogGuard>(LoadKatalog(kCartPluginKatalog));
        TSkinController::SetSkinDirectory(programDir() + QStringLiteral("/skin"));
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            messages << t;
            return int(mrOk);
        });
        result = station->scratch().write(QStringLiteral("result.xml"), BookResult().toUtf8());
    }

    void TearDown() override
    {
        driver.reset();
        page.reset();
        SetMessageDlgHandler(nullptr);
        TSkinController::SetSkinDirectory(QString());
        katalog.reset();
        station.reset();
    }

    // The cart of an order of the picture line "M", its plug-ins crawled now.
    void openCart()
    {
        order.SetProduktLinie(*TArtikelKatalog::Aktuell()->FindProduktLinie(QStringLiteral("M")));
        page = std::make_unique<TFraAuftragWarenkorb>();
        page->TempDirectory = station->scratch().file(QStringLiteral("auftrag")) + u'/';
        page->FileCounter = &counter;
        page->SetAuftrag(&order);
        page->Initialize();
        page->resize(1280, 1024);
        page->show();
        page->ShowTask();
        driver = std::make_unique<TSkinDriver>(page.get());
    }

    // The button's second parameter is the data the cart hands to the plug-in.
    void setData(const QString &data)
    {
        int found = 0;
        for (const auto &command : page->SkinController()->Commands().Commands())
            if (command->Command == u"plugin.run" && command->Parameters.value(0) == u"fotobuch") {
                command->Parameters = QStringList{QStringLiteral("fotobuch"), data};
                ++found;
            }
        ASSERT_EQ(found, 1);
    }

    // Presses the plug-in's button; the error chain that reached the page's
    // caller ("" when none), as the station's error handler would show it.
    QString pressFotobuch()
    {
        try {
            EXPECT_TRUE(driver->Press(QStringLiteral("btnFotobuch")));
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    }

    QString pluginTemp() const { return station->homeDir() + QStringLiteral("/work/fotobuch/temp"); }

    std::unique_ptr<PluginStation> station;
    std::unique_ptr<KatalogGuard> katalog;
    TAuftragFilenameNummernkreis counter;
    TAuftrag order;
    std::unique_ptr<TFraAuftragWarenkorb> page;
    std::unique_ptr<TSkinDriver> driver;
    QStringList messages;
    QString result;
};

TEST_F(CartPluginRun, TheButtonRunsThePlugInAndItsBookBecomesOneTileAndFourLines)
{
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fotobuch"), QStringLiteral("1.0"),
                     QStringLiteral("Fotobuch"));
    page.reset();
    openCart();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnFotobuch")), QStringLiteral("normal"));
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnKalender")), QStringLiteral("hidden"));
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("disabled"));
    page->SetDriveLetter(QChar(u'E'));
    setData(QStringLiteral("leave;browse=/media/karte/Urlaub;result=") + result);
    station->clearJournal();

    EXPECT_EQ(pressFotobuch(), QString());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The plug-in ran once, with the drive and the data of the button.
    const QStringList journal = station->journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("SetBrowseDrive=E")));
    EXPECT_EQ(journal.filter(QRegularExpression(QStringLiteral("^Run2?$"))), QStringList{QStringLiteral("Run2")});
    EXPECT_TRUE(journal.contains(QStringLiteral("counter=1")));

    // One tile for the book; the book and its pages are lines of the order,
    // each on a copy of its own in the order's folder.
    EXPECT_EQ(page->sbPreview->ItemCount(), 1);
    ASSERT_EQ(order.GetBildCount(), 4);
    QStringList names;
    for (TAuftragPositionBild *line : order.GetBildPositionen()) {
        names << line->Filename;
        EXPECT_EQ(QDir(line->Directory).absolutePath(), station->scratch().file(QStringLiteral("auftrag")));
        EXPECT_NE(line->CopyState, TAuftragPositionBild::CopyOnMedium);
        EXPECT_TRUE(QFileInfo(QDir(line->Directory).filePath(line->Filename)).isFile()) << line->Filename.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+-print1\\.jpg$")).match(line->Filename).hasMatch())
            << line->Filename.toStdString();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(order.GetBildPositionen().front()->ArtikelNr, QStringLiteral("501"));
    EXPECT_EQ(order.GetBildPositionen().front()->ParentId, 0);
    EXPECT_EQ(driver->LabelCaption(QStringLiteral("lblAuftragBildAnzahl")), QStringLiteral("1"));
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("normal"));

    // The plug-in's folder is emptied (its autosaved pages stay).
    EXPECT_FALSE(QFileInfo::exists(pluginTemp() + QStringLiteral("/print1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(pluginTemp() + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(pluginTemp() + QStringLiteral("/cat/autosave/page.xml")));
    EXPECT_EQ(page->PluginBrowseDir(), QStringLiteral("/media/karte/Urlaub"));

    // The second run starts its browser where the first one ended and adds a second book.
    setData(QStringLiteral("result=") + station->scratch().write(QStringLiteral("second.xml"), BookResult(42).toUtf8()));
    station->clearJournal();
    EXPECT_EQ(pressFotobuch(), QString());
    EXPECT_TRUE(station->journal().contains(QStringLiteral("SetBrowseInitialDir=/media/karte/Urlaub")));
    EXPECT_TRUE(station->journal().contains(QStringLiteral("counter=2")));
    EXPECT_EQ(page->sbPreview->ItemCount(), 2);
    EXPECT_EQ(order.GetBildCount(), 8);
}

TEST_F(CartPluginRun, RunsThatFailLeaveTheOrderAndThePlugInsFilesAlone)
{
    struct Case
    {
        const char *name;
        const char *variant;
        QString data;
        QString message; // the warning shown, if any
        QString error;   // part of the error chain shown, if any
        bool ran;
        bool emptied;    // the plug-in's folder was emptied
    };
    const std::vector<Case> cases{
        {"build too old", "fixture_oldbuild", QStringLiteral("result=") + result,
         QStringLiteral("Die installierte Version von Fotobuch ist zu alt. Bitte installieren Sie eine aktuelle Version."),
         QString(), false, false},
        // A run the customer ended returns normally: nothing to take over, the folder is emptied.
        {"cancelled by the customer", "fixture_good", QStringLiteral("cancel;result=") + result, QString(), QString(),
         true, true},
        {"lines of an unknown article", "fixture_good", QStringLiteral("result=")
             + station->scratch().write(QStringLiteral("unknown.xml"), BookResult().replace(QStringLiteral("502"), QStringLiteral("999")).toUtf8()),
         QString(), QStringLiteral("Artikel '999'"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        station->install(QString::fromLatin1(c.variant), QStringLiteral("fotobuch"), QStringLiteral("1.0"),
                         QStringLiteral("Fotobuch"));
        page.reset();
        openCart();
        setData(c.data);
        station->clearJournal();
        messages.clear();
        QDir().mkpath(pluginTemp());
        QFile keep(pluginTemp() + QStringLiteral("/entwurf.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();

        const QString error = pressFotobuch();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        }
        EXPECT_EQ(station->journal().contains(QStringLiteral("Run2")), c.ran);
        EXPECT_EQ(order.GetBildCount(), 0);
        EXPECT_EQ(page->sbPreview->ItemCount(), 0);
        EXPECT_EQ(QFileInfo::exists(pluginTemp() + QStringLiteral("/entwurf.txt")), !c.emptied);
        EXPECT_TRUE(page->PluginBrowseDir().isEmpty());
        EXPECT_TRUE(page->isVisible());
    }
    const QString log = station->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Version of plugin fotobuch to old (1.0, build 0.0.0.7). Minimum version is 1.0 (build 1.0.0.0).")))
        << log.toStdString();
}

// The pointer: the hourglass while the plug-in loads, the normal pointer over
// its wizard, and no hourglass left behind however the run ends.
TEST_F(CartPluginRun, TheHourglassShowsOnlyWhileThePlugInLoads)
{
    struct Case
    {
        const char *name;
        const char *variant;
        QString data;
        bool ran;
        bool wizard; // the wizard showed
    };
    const QString waitCursor = QString::number(int(Qt::WaitCursor));
    const std::vector<Case> cases{
        {"finished", "fixture_good", QStringLiteral("result=") + result, true, true},
        {"cancelled", "fixture_good", QStringLiteral("cancel"), true, true},
        {"failed inside the run", "fixture_good", QStringLiteral("throw"), true, false},
        {"refused as too old", "fixture_oldbuild", QStringLiteral("result=") + result, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        station->install(QString::fromLatin1(c.variant), QStringLiteral("fotobuch"), QStringLiteral("1.0"),
                         QStringLiteral("Fotobuch"));
        page.reset();
        openCart();
        setData(c.data);
        station->clearJournal();
        pressFotobuch();
        const QStringList journal = station->journal();
        QStringList expected;
        if (c.ran)
            expected << QStringLiteral("cursor@load=") + waitCursor;
        if (c.wizard)
            expected << QStringLiteral("cursor@wizard=none");
        EXPECT_EQ(journal.filter(QStringLiteral("cursor@")), expected) << journal.join(u'\n').toStdString();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// A plug-in the station refuses: the customer's message is the command's line
// and one line saying why in words; the log names the cause.
TEST_F(CartPluginRun, ARefusedPlugInSaysWhy)
{
    struct Case
    {
        const char *name;
        const char *variant;
        QString plain; // the second line of the message
        QString logged;      // in the log
    };
    const std::vector<Case> cases{
        {"another interface", "fixture_wrongiface",
         QStringLiteral("Der Assistent passt nicht zu dieser Programmversion (Schnittstelle 42, erwartet 1)."),
         QStringLiteral("Plugin fotobuch refused: Plugin interface version 42 of ")},
        {"no interface version", "fixture_noversion",
         QStringLiteral("Der Assistent ist kein Modul dieses Programms (ihm fehlt die Funktion GetPluginInterfaceVersion)."),
         QStringLiteral("exports no GetPluginInterfaceVersion")},
        {"neither Run2 nor Run", "fixture_norun",
         QStringLiteral("Der Assistent kann nicht gestartet werden (ihm fehlen die Funktionen Run2 und Run)."),
         QStringLiteral("Could not locate method LoadPlugin: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        station->install(QString::fromLatin1(c.variant), QStringLiteral("fotobuch"), QStringLiteral("1.0"),
                         QStringLiteral("Fotobuch"));
        page.reset();
        openCart();
        setData(QStringLiteral("result=") + result);
        QString shown;
        try {
            EXPECT_TRUE(driver->Press(QStringLiteral("btnFotobuch")));
        } catch (const std::exception &e) {
            shown = ExceptionMessage(e);
        }
        const QStringList lines = shown.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << shown.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("TPluginCommandController.CommandClick: plugin.run"));
        EXPECT_TRUE(lines[1].startsWith(c.plain)) << lines[1].toStdString();
        EXPECT_TRUE(station->logText().contains(c.logged)) << station->logText().toStdString();
        EXPECT_EQ(order.GetBildCount(), 0);
    }
}

// While a plug-in runs, the station's screen goes only while the plug-in's own
// screen lies over it: a dialog of the plug-in alone (its start error, its
// first question, a message after its wizard) shows over the station's screen,
// never over an empty one.
TEST_F(CartPluginRun, TheStationsScreenGoesOnlyUnderThePlugInsOwnScreen)
{
    TSimulatedTimers timers;
    station->install(QStringLiteral("fixture_skinpage"), QStringLiteral("fotobuch"), QStringLiteral("1.0"),
                     QStringLiteral("Fotobuch"));
    openCart();
    setData(QStringLiteral("cancel"));
    bool underDialog = false, underScreen = true, afterScreen = false, ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *dialog = hostscreens::VisibleTop("fixtureWizard");
        if (!dialog)
            return;
        poll.stop();
        ran = true;
        timers.Advance(6000); // the plug-in's small dialog alone
        underDialog = page->isVisible();
        QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
        cover.setGeometry(page->screen()->geometry());
        cover.show();
        timers.Advance(6000); // a screen of the plug-in's over it
        underScreen = page->isVisible();
        cover.close(); // that screen closes while the plug-in's dialog stays
        timers.Advance(300);
        afterScreen = page->isVisible();
        dialog->close();
    });
    poll.start(20);
    EXPECT_EQ(pressFotobuch(), QString());
    ASSERT_TRUE(ran);
    EXPECT_TRUE(underDialog);
    EXPECT_FALSE(underScreen);
    EXPECT_TRUE(afterScreen);
    EXPECT_TRUE(page->isVisible()); // and after the run
}

} // namespace
} // namespace pelvaro::test
