// The plug-in runner against the fixture plug-ins: the calls it makes and skips,
// its failure texts, the lines it builds, the user settings a plug-in saves,
// the temp folder clean-up and what a plug-in leaves behind.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "support/imagingtools.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/plugin/upluginlibrary.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "gui/umessagedlg.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QScroller>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// The article set the tests lean on. 501 carries plugintitle and 502 does not, which decides
// whether a line keeps the plug-in's own text; 110 is 15 wide and 10 high, so an editor article
// with swapped or overridden sizes can be told apart. 999 is left out on purpose: tests use it as
// the unknown article. Prices use the decimal comma, as the plug-in results do.
const char *kPluginKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotokalender" number="501" active="True" system="True"><plugintitle>True</plugintitle><preis>19,9</preis></article>
    <article name="Kalenderseite" number="502" active="True" system="True"><preis>0</preis></article>
    <article name="Bild 10x15" number="110" active="True" category="M"><width>15</width><height>10</height><preis>0,29</preis></article>
  </articles>
</artikelstamm>
)XML";

// Builds one result line. The tag can be changed to show that the element name does not matter,
// and extra is inserted after the price for optional fields. Both file names start with %TEMP%,
// which ends up as the plug-in's temp folder in the runner's lines.
QString Position(const QString &nr, const QString &bez, const QString &preis, int pos, int parent,
                 const QString &tag = QStringLiteral("position"), const QString &extra = QString())
{
    // The first arg call fills %1 to %4 in one pass, and each later call fills the lowest marker
    // still left: pos takes %5, parent %6 and extra %7. The order of the calls therefore matters.
    // %TEMP% comes through untouched because a marker needs a digit after the percent sign.
    return QStringLiteral("<%1><artikelnr>%2</artikelnr><bezeichnung>%3</bezeichnung>"
                          "<filename>%TEMP%/print1.jpg</filename><anzahl>1</anzahl><preis>%4</preis>%7"
                          "<filenamethumbnail>%TEMP%/thumb.jpg</filenamethumbnail>"
                          "<positionid>%5</positionid><parentid>%6</parentid></%1>")
        .arg(tag, nr, bez, preis)
        .arg(pos)
        .arg(parent)
        .arg(extra);
}

// Wraps the lines in the root element that a plug-in result has. Position gives bare elements, so
// several of them can be joined before they are passed here.
QString Document(const QString &positions)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\r\n<positionen>") + positions + QStringLiteral("</positionen>\r\n");
}

// Gives each test a fresh station, catalogue and order, and turns message boxes and error dialogs
// into entries of two lists, so that no test waits for a click and the texts can be checked
// afterwards.
class PluginRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station = std::make_unique<PluginStation>(
            "<fixture title=\"Fixture\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>");
        katalog = std::make_unique<KatalogGuard>(LoadKatalog(kPluginKatalog));
        // Answers each message box with OK at once and keeps its text.
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            messages << t;
            return int(mrOk);
        });
        // The exception pointer may be null, in which case an empty text is stored, so the number
        // of entries still equals the number of dialogs shown.
        SetErrorDialogShower([this](const QString &, const std::exception *e, int, bool) {
            errors << (e ? ChainText(*e) : QString());
        });
    }

    // The hooks are static in TPluginRunner and the handlers are set through free functions, so
    // they outlive the test object. Their lambdas capture this or local variables of a test by
    // reference; left in place, they would point to dead objects when the next test runs.
    void TearDown() override
    {
        TPluginRunner::SetEditImageHook(nullptr);
        TPluginRunner::SetViewImageHook(nullptr);
        TPluginRunner::SetPreislisteHook(nullptr);
        SetErrorDialogShower(nullptr);
        SetMessageDlgHandler(nullptr);
        katalog.reset();
        station.reset();
    }

    // Puts any variant under the one name fixture, so a second install in the same test uses the
    // same library path, temp folder and user settings entry. That is why values such as the
    // stored counter carry on from one variant to the next. The returned description is loaded
    // from the installed files.
    std::unique_ptr<TPluginInfo> install(const QString &variant, const QString &version = QStringLiteral("1.0"))
    {
        station->install(variant, QStringLiteral("fixture"), version);
        auto info = std::make_unique<TPluginInfo>();
        info->DllPath = station->pluginsDir() + QStringLiteral("/fixture/fixture.so");
        info->Load();
        return info;
    }

    // Writes a result document under a new name per call (result1.xml, result2.xml and so on), so
    // that one case cannot read the document of the case before.
    QString resultFile(const QString &xml)
    {
        return station->scratch().write(QStringLiteral("result%1.xml").arg(++results), xml.toUtf8());
    }

    // Runs the plug-in; returns the error chain ("" when none).
    QString run(TPluginRunner &runner, const TPluginInfo &info, const QString &data)
    {
        // A refusal is caught ahead of the general handler because it has a second text for the
        // user; that text is added after "shown: " so a test can check both the chain and the
        // wording on screen. The order passed in is the fixture's own, shared by the runs of one
        // test.
        try {
            runner.Execute(info, data, auftrag);
        } catch (const EPluginRefused &e) {
            return ChainText(e) + QStringLiteral("\nshown: ") + e.PlainText();
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    }

    // The folder the runner gives the plug-in for its files. The path contains the name fixture
    // and so has to stay in step with the name used by install.
    QString tempDir() const { return station->homeDir() + QStringLiteral("/work/fixture/temp"); }

    // Reads the counter through a newly created settings object instead of the application's
    // instance, so the value does not come from what that instance holds in memory. A missing
    // entry and a text that is no number both give 0.
    int storedCounter() const
    {
        auto user = CreateSettings<TUserSettings>();
        const TPluginConcreteUserSettings *entry = user->Plugins.FindPluginSetting(QStringLiteral("fixture"));
        return entry ? entry->OptionValue(QStringLiteral("counter")).toInt() : 0;
    }

    // Keeps the journal lines that stand for calls of library exports, in the order made. Other
    // notes of the plug-in, such as queued=, ping= or fonts=, are dropped. The prefix Run matches
    // Run as well as Run2, so both ways of starting the plug-in are seen.
    QStringList exportCalls() const
    {
        QStringList calls;
        for (const QString &line : station->journal())
            if (line.startsWith(u"Set") || line.startsWith(u"Register") || line.startsWith(u"Run")
                || line.startsWith(u"Get"))
                calls << line;
        return calls;
    }

    std::unique_ptr<PluginStation> station;
    std::unique_ptr<KatalogGuard> katalog;
    // One order for the whole test, passed to each run. Position ids already in it count as taken,
    // which PositionIdAlreadyInTheOrderFailsTheRun uses.
    TAuftrag auftrag;
    QStringList messages;
    QStringList errors;
    int results = 0;
};

// Compares the complete call list, so a missing, extra or misplaced call fails a case. The
// settings have to reach the plug-in before the callbacks are registered, the callbacks before it
// runs, and the folder is asked for after it has returned.
TEST_F(PluginRunnerTest, ExportsAreCalledInOrderAndOnlyWhenDue)
{
    struct Case
    {
        const char *variant;
        QChar drive;
        QString dir;
        QString data;
        bool fixedResolution;
        QStringList expected;
    };
    // The same three registrations stand between SetCountry and the run in each case, so they are
    // named once and joined into the expected lists.
    const QStringList registrations{QStringLiteral("RegisterImageViewerCallback2"),
                                    QStringLiteral("RegisterImageViewerReadOnlyCallback"),
                                    QStringLiteral("RegisterPreislisteCallback")};
    const std::vector<Case> cases{
        {"fixture_good", QChar(u'E'), QStringLiteral("/media/karte/DCIM"), QStringLiteral("browse=/media/karte/X"),
         true,
         QStringList{QStringLiteral("GetPluginInterfaceVersion"), QStringLiteral("SetBrowseDrive=E"),
                     QStringLiteral("SetBrowseInitialDir=/media/karte/DCIM"),
                     QStringLiteral("SetScreenResolution=1280x1024"), QStringLiteral("SetImageResizeMode=imagemagick"),
                     QStringLiteral("SetDebugLogging=0"), QStringLiteral("SetPluginData=browse=/media/karte/X"),
                     QStringLiteral("SetCountry=AT")}
             + registrations
             + QStringList{QStringLiteral("Run2"), QStringLiteral("GetBrowseDir=/media/karte/X")}},
        // Nothing to hand over: drive, folder, data and resolution are skipped.
        {"fixture_good", QChar(), QString(), QString(), false,
         QStringList{QStringLiteral("GetPluginInterfaceVersion"), QStringLiteral("SetImageResizeMode=imagemagick"),
                     QStringLiteral("SetDebugLogging=0"), QStringLiteral("SetCountry=AT")}
             + registrations + QStringList{QStringLiteral("Run2"), QStringLiteral("GetBrowseDir=")}},
        // Without Run2 the object list form runs.
        {"fixture_sinkonly", QChar(u'F'), QString(), QString(), false,
         QStringList{QStringLiteral("GetPluginInterfaceVersion"), QStringLiteral("SetBrowseDrive=F"),
                     QStringLiteral("SetImageResizeMode=imagemagick"), QStringLiteral("SetDebugLogging=0"),
                     QStringLiteral("SetCountry=AT")}
             + registrations + QStringList{QStringLiteral("Run"), QStringLiteral("GetBrowseDir=")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        auto info = install(QString::fromLatin1(c.variant));
        // The application settings outlive a loop pass. Without the reset in the else branch, the
        // 1280x1024 of the first case would still be set in the later ones and add a
        // SetScreenResolution call they do not expect.
        if (c.fixedResolution)
            TApplicationSettings::Instance().ScreenResolution.SetAsString(QStringLiteral("1280x1024"));
        else
            TApplicationSettings::Instance().ScreenResolution = TScreenResolution();
        // Drops the lines of earlier cases, so the comparison below sees this run alone.
        station->clearJournal();
        TPluginRunner runner;
        // In the first case the folder handed in is /media/karte/DCIM while the plug-in answers
        // /media/karte/X. As the two differ, the check at the end shows that the answer replaces
        // the starting folder.
        runner.BrowseDrive = c.drive;
        runner.BrowseDir = c.dir;
        int returned = 0;
        runner.OnPluginReturned = [&](IPluginRunner &) { ++returned; };
        EXPECT_EQ(run(runner, *info, c.data), QString());
        EXPECT_EQ(exportCalls().join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
        EXPECT_EQ(returned, 1);
        EXPECT_TRUE(runner.Positions().empty());
        // An empty answer of GetBrowseDir keeps the folder.
        EXPECT_EQ(runner.BrowseDir, c.data.isEmpty() ? c.dir : QStringLiteral("/media/karte/X"));
    }
}

// The call list of each case shows how far the run got. A version that is too old stops it before
// any export is called, a wrong interface version stops it right after GetPluginInterfaceVersion,
// and a library that cannot be loaded sees no call. The version texts name both the version and
// the build, because either can be the cause.
TEST_F(PluginRunnerTest, FailuresNameTheirCauseAndCallNothingAfterARefusal)
{
    struct Case
    {
        const char *variant; // "" = a text file named .so
        QString version;
        QString data;
        QStringList expectedParts;
        QStringList calls; // export calls the plug-in saw
    };
    const QString lib = station->pluginsDir() + QStringLiteral("/fixture/fixture.so");
    const std::vector<Case> cases{
        {"", QStringLiteral("1.0"), QString(),
         {QStringLiteral("TPluginRunner.Execute"), QStringLiteral("Could not load module ") + lib,
          QStringLiteral("invalid ELF header"),
          QStringLiteral("shown: Der Assistent konnte nicht geladen werden: ") + lib},
         {}},
        {"fixture_wrongiface", QStringLiteral("1.0"), QString(),
         {QStringLiteral("Plugin interface version 42 of ") + lib + QStringLiteral(" not supported (expected 1)")},
         {QStringLiteral("GetPluginInterfaceVersion")}},
        {"fixture_norun", QStringLiteral("1.0"), QString(), {QStringLiteral("Could not locate method LoadPlugin")},
         {}},
        {"fixture_oldbuild", QStringLiteral("1.0"), QString(),
         {QStringLiteral("Plugin version 1.0 (build 0.0.0.7) is too old, min. version is 1.0 (build 1.0.0.0)")},
         {}},
        {"fixture_good", QStringLiteral("0.9"), QString(),
         {QStringLiteral("Plugin version 0.9 (build 2.0.0.0) is too old, min. version is 1.0 (build 1.0.0.0)")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        std::unique_ptr<TPluginInfo> info;
        if (*c.variant) {
            info = install(QString::fromLatin1(c.variant), c.version);
        } else {
            // The real plug-in is installed first so that its description is there to load. Then
            // the library alone is exchanged for a text file at the same path, which makes loading
            // it the step that fails.
            info = install(QStringLiteral("fixture_good"));
            QFile::remove(lib);
            // The text is repeated to be longer than an ELF header. One copy has 36 bytes and a
            // 64-bit header 64, and for a shorter file the loader reports that it is too short
            // instead of the invalid header expected here. Eight copies give 288 bytes.
            station->scratch().write(QStringLiteral("station/plugins/fixture/fixture.so"), QByteArray("This is a text file, not a library.\n").repeated(8));
        }
        station->clearJournal();
        TPluginRunner runner;
        const QString error = run(runner, *info, c.data);
        for (const QString &part : c.expectedParts)
            EXPECT_TRUE(error.contains(part)) << error.toStdString();
        QStringList calls = exportCalls();
        // For the library without a run function, only the absence of a run call is claimed. Calls
        // made before the function was looked up are filtered out of the comparison.
        if (QString::fromLatin1(c.variant) == u"fixture_norun")
            calls = calls.filter(QStringLiteral("Run"));
        EXPECT_EQ(calls.join(u'\n').toStdString(), c.calls.join(u'\n').toStdString());
        EXPECT_TRUE(runner.Positions().empty());
    }
}

// Feeds result documents through the one-document form and checks the number of lines or the cause
// of the failure. A failed document must leave no lines at all, hence the 0 in the error cases.
TEST_F(PluginRunnerTest, LinesFromTheXmlResult)
{
    struct Case
    {
        const char *name;
        QString positions;
        int lines;
        QString error; // part of the chain; empty = success
    };
    // A main line with a negative id and 19 children pointing to it, 20 lines in all. The children
    // share the id 0, so this also shows that 0 may be repeated and that a negative id works as a
    // parent.
    QString family = Position(QStringLiteral("501"), QStringLiteral("Wandkalender A3"), QStringLiteral("19,9"),
                              -1234567, 0);
    for (int i = 0; i < 19; ++i)
        family += Position(QStringLiteral("502"), QStringLiteral("Seite"), QStringLiteral("0"), 0, -1234567);
    // Ids may repeat within one run, as 0 and 9 do here; a clash with a line already in the order
    // is what fails. The id 4294967297 is 2^32 + 1 and would turn into a harmless looking 1 if cut
    // to 32 bits, so it has to be reported. A price with a point is refused and not read as 12.5
    // or 1250.
    const std::vector<Case> cases{
        {"other element names", Position("501", "A", "1", 7, 0, "zeile") + Position("502", "B", "1", 0, 7, "x"), 2, {}},
        {"1 main + 19 children", family, 20, {}},
        {"ids 0 and a repeated id in one run", Position("501", "A", "1", 0, 0) + Position("501", "A", "1", 0, 0)
             + Position("502", "B", "1", 9, 0) + Position("502", "B", "1", 9, 0), 4, {}},
        {"decimal comma only", Position("501", "A", "12.50", 1, 0), 0,
         QStringLiteral("'12.50' is not a valid floating point value")},
        {"unknown article", Position("999", "Phantasie", "1", 1, 0), 0,
         QStringLiteral("Artikel '999', 'Phantasie' ist nicht vorhanden.")},
        {"position id beyond 32 bits", Position("501", "A", "1", 0, 0).replace("<positionid>0", "<positionid>4294967297"),
         0, QStringLiteral("beyond 32 bits")},
        {"missing file name", Position("501", "A", "1", 1, 0).remove(QRegularExpression("<filename>[^<]*</filename>")),
         0, QStringLiteral("filename")},
        {"no XML", QStringLiteral("<positionen"), 0, QStringLiteral("no XML")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto info = install(QStringLiteral("fixture_good"));
        // The broken document is passed on as it stands, while the others get their root element
        // here. Ordinary lines begin with <position> and so do not match the longer prefix
        // <positionen.
        const QString xml = c.positions.startsWith(u"<positionen") ? c.positions : Document(c.positions);
        TPluginRunner runner;
        const QString error = run(runner, *info, QStringLiteral("result=") + resultFile(xml));
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
        } else {
            // The chain has to open with the runner's own method and hold the cause further in, so
            // that the log tells both where and why the run failed.
            EXPECT_TRUE(error.startsWith(QStringLiteral("TPluginRunner.Execute")) && error.contains(c.error))
                << error.toStdString();
        }
        EXPECT_EQ(int(runner.Positions().size()), c.lines);
    }
}

// Runs the same document through both ways of handing over lines, the single document of
// fixture_good and the object list of fixture_sinkonly. They must give equal fields except for
// AuspraegungCodes and ArtikelSeitePositionCnt, which stay empty and 0 in the list form.
TEST_F(PluginRunnerTest, LineFieldsInBothForms)
{
    // Three lines for three rules: a main line whose article has plugintitle, a child whose
    // article lacks it, and a line with plugintitle but an empty designation.
    const QString xml = Document(
        Position("501", "Wandkalender A3", "19,9", 77, 0, "position",
                 "<artikelSeitePositionCnt>13</artikelSeitePositionCnt>")
        + Position("502", "Seite 1", "0,5", 0, 77) + Position("501", "", "2", 78, 0));
    for (const char *variant : {"fixture_good", "fixture_sinkonly"}) {
        SCOPED_TRACE(variant);
        const bool sink = QString::fromLatin1(variant) == u"fixture_sinkonly";
        auto info = install(QString::fromLatin1(variant));
        TPluginRunner runner;
        // A fatal check, as is the one for the size, because the lines below index into
        // Positions() and would read past the end if the run had failed.
        ASSERT_EQ(run(runner, *info, QStringLiteral("result=") + resultFile(xml)), QString());
        ASSERT_EQ(runner.Positions().size(), 3u);
        const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
        EXPECT_EQ(main.ArtikelNr, QStringLiteral("501"));
        // The designation comes from the catalogue, not from the plug-in, which sent Wandkalender
        // A3. The plug-in's wording goes into Text, and only because article 501 has plugintitle
        // set.
        EXPECT_EQ(main.Bezeichnung, QStringLiteral("Fotokalender"));
        EXPECT_EQ(main.Text, QStringLiteral("Wandkalender A3")); // plugintitle
        EXPECT_DOUBLE_EQ(main.Preis, 19.9);
        EXPECT_DOUBLE_EQ(main.PreisBasis, 19.9);
        EXPECT_EQ(main.Anzahl, 1);
        // The path %TEMP%/print1.jpg is split in two: the folder as an absolute path with a
        // closing slash, and the bare file name. Code that joins the two relies on that slash.
        EXPECT_EQ(main.Directory, QDir(tempDir()).absolutePath() + u'/');
        EXPECT_EQ(main.Filename, QStringLiteral("print1.jpg"));
        EXPECT_EQ(main.CopyState, TAuftragPositionBild::CopyOnMedium);
        EXPECT_TRUE(main.SystemPosition);
        EXPECT_EQ(main.PositionId, 77);
        EXPECT_EQ(main.ParentId, 0);
        EXPECT_EQ(main.Checksum.size(), 32);
        EXPECT_EQ(main.AuspraegungCodes, sink ? QString() : QStringLiteral("Wandkalender A3"));
        EXPECT_EQ(main.ArtikelSeitePositionCnt, sink ? 0 : 13);
        EXPECT_EQ(runner.Positions()[0]->Thumbnail, QDir(tempDir()).absolutePath() + QStringLiteral("/thumb.jpg"));
        const TAuftragPositionBild &child = *runner.Positions()[1]->Position;
        EXPECT_EQ(child.Text, QString()); // no plugintitle
        EXPECT_DOUBLE_EQ(child.Preis, 0.5);
        EXPECT_EQ(child.ParentId, 77);
        EXPECT_EQ(runner.Positions()[2]->Position->Text, QString()); // empty designation
    }
}

// Lines handed over one by one are judged as they come: the first refused one
// ends the hand-over (the plug-in learns it and hands nothing more), no line is
// taken and the runner says why. Lines of the one-document form are not asked.
TEST_F(PluginRunnerTest, ALineTheCartRefusesEndsTheHandOver)
{
    // The refused article 502 stands in the middle: the line before it shows that an accepted one
    // is dropped as well, the line after it that nothing more is asked.
    const QString xml =
        Document(Position("501", "A", "1", 1, 0) + Position("502", "B", "1", 0, 1) + Position("501", "C", "1", 3, 0));
    for (const char *variant : {"fixture_sinkonly", "fixture_good"}) {
        SCOPED_TRACE(variant);
        const bool sink = QString::fromLatin1(variant) == u"fixture_sinkonly";
        auto info = install(QString::fromLatin1(variant));
        TPluginRunner runner;
        QStringList asked;
        // An empty answer accepts the line; any other text refuses it and is the reason passed on.
        runner.CheckLine = [&](const TArtikel &artikel) {
            asked << artikel.Number;
            return artikel.Number == u"502" ? QStringLiteral("passt nicht") : QString();
        };
        // Told while the plug-in runs, once, after the line before it was asked.
        QStringList told;
        // Joins the reason with the number of lines asked so far. For the list form this gives
        // "passt nicht@2": 501 and 502 had been asked when the refusal was reported, and one entry
        // means it was reported once.
        runner.OnLinesRefused = [&](const QString &why) { told << why + u'@' + QString::number(asked.size()); };
        // A refusal is no error of the run: Execute returns normally, and the caller has to look
        // at Refusal to learn why there are no lines.
        ASSERT_EQ(run(runner, *info, QStringLiteral("result=") + resultFile(xml)), QString());
        EXPECT_EQ(told, sink ? QStringList{QStringLiteral("passt nicht@2")} : QStringList());
        if (sink) {
            EXPECT_EQ(asked, (QStringList{QStringLiteral("501"), QStringLiteral("502")})) << "nothing after the refusal";
            EXPECT_EQ(runner.Refusal, QStringLiteral("passt nicht"));
            EXPECT_TRUE(runner.Positions().empty());
        } else {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_TRUE(runner.Refusal.isEmpty());
            EXPECT_EQ(runner.Positions().size(), 3u);
        }
    }
}

TEST_F(PluginRunnerTest, PositionIdAlreadyInTheOrderFailsTheRun)
{
    // Takes id 77 in the order before the runs. The order owns the line after the move, so
    // existing must not be used any more.
    auto existing = std::make_unique<TAuftragPositionBild>();
    existing->PositionId = 77;
    auftrag.AddPosition(std::move(existing));
    for (const char *variant : {"fixture_good", "fixture_sinkonly"}) {
        SCOPED_TRACE(variant);
        auto info = install(QString::fromLatin1(variant));
        TPluginRunner runner;
        // The line with the free id 1 comes first and is built before 77 clashes. That order is
        // what lets the last check show that finished lines are dropped too.
        const QString error = run(runner, *info,
                                  QStringLiteral("result=")
                                      + resultFile(Document(Position("501", "A", "1", 1, 0)
                                                            + Position("501", "B", "1", 77, 0))));
        EXPECT_TRUE(error.contains(QStringLiteral("PositionId not unique"))) << error.toStdString();
        EXPECT_TRUE(runner.Positions().empty()); // lines built before the error are dropped
    }
}

TEST_F(PluginRunnerTest, CancelledAndFailedRunsYieldNoLinesAndNoError)
{
    // The document is valid and is passed along with the word cancel or throw. With a usable
    // result at hand, the empty list is due to the way the run ended and not to missing data.
    const QString result = QStringLiteral(";result=") + resultFile(Document(Position("501", "A", "1", 1, 0)));
    for (const char *variant : {"fixture_good", "fixture_sinkonly"}) {
        for (const char *word : {"cancel", "throw"}) {
            SCOPED_TRACE(std::string(variant) + " " + word);
            auto info = install(QString::fromLatin1(variant));
            TPluginRunner runner;
            const QString error = run(runner, *info, QString::fromLatin1(word) + result);
            const bool sinkThrow = QString::fromLatin1(variant) == u"fixture_sinkonly"
                                   && QString::fromLatin1(word) == u"throw";
            // Run2 has reported its failure itself; the list form fails the run.
            EXPECT_EQ(error.isEmpty(), !sinkThrow) << error.toStdString();
            EXPECT_TRUE(runner.Positions().empty());
        }
    }
}

// A run that is cancelled or throws still counts, so the counter rises six times over the two
// variants and three kinds of data. The station then saves its own settings, which must not put
// back a copy of the user settings read before the plug-in changed them.
TEST_F(PluginRunnerTest, ThePluginsCounterSurvivesALaterStationSave)
{
    int expected = 0;
    for (const char *variant : {"fixture_good", "fixture_sinkonly"}) {
        for (const char *data : {"", "throw", "cancel"}) {
            SCOPED_TRACE(std::string(variant) + " " + data);
            auto info = install(QString::fromLatin1(variant));
            TPluginRunner runner;
            // The error text is ignored on purpose: the list form fails on throw, and the counter
            // has to be kept even then.
            run(runner, *info, QString::fromLatin1(data));
            ++expected;
            // The station saves its own settings after the run.
            TApplicationSettings::Instance().UserSettings().Save();
            EXPECT_EQ(storedCounter(), expected);
        }
    }
}

// The clean-up decides per entry directly below the temp folder: if an autosave lies anywhere
// inside, the whole entry stays, otherwise it goes. So deep/z.txt survives because of
// deep/x/AUTOSAVE, which also shows that upper and lower case do not matter, while half is removed
// although it holds a staging copy.
TEST_F(PluginRunnerTest, CleanWorkingDirectoryKeepsAutosave)
{
    auto info = install(QStringLiteral("fixture_good"));
    TPluginRunner runner;
    ASSERT_EQ(run(runner, *info, QStringLiteral("leave")), QString());
    // Names that look like patterns are single entries like any other.
    for (const char *name : {"*", "?", "[a]", "*.*"}) {
        QDir().mkpath(QDir(tempDir()).filePath(QString::fromLatin1(name) + "/sub"));
        QFile f(QDir(tempDir()).filePath(QString::fromLatin1(name) + "/sub/f.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A save cut off between its two renames leaves the previous autosave
    // under its old name beside the staging copy; the folder holding it stays
    // for the wizard's next start to put back. A lone staging copy is no autosave.
    for (const char *path : {"cut/.autosave.old/config.zip", "cut/.autosave.saving/config.zip", "cut/img.jpg",
                             "half/.autosave.saving/config.zip", "half/img.jpg"}) {
        const QString file = QDir(tempDir()).filePath(QString::fromLatin1(path));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    runner.CleanWorkingDirectory(*info);
    QStringList left;
    QDir temp(tempDir());
    // Hidden entries have to be asked for, since names such as .autosave.old begin with a dot and
    // would otherwise be missing from the list without notice.
    QDirIterator it(tempDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << temp.relativeFilePath(it.next());
    // The iterator promises no order. Sorting goes by character code, which puts the capital
    // letter of AutoSave first and the dot names ahead of img.jpg in the expected list.
    left.sort();
    EXPECT_EQ(left, (QStringList{"AutoSave", "AutoSave/x.txt", "cat", "cat/autosave", "cat/autosave/page.xml",
                                 "cat/img.jpg", "cut", "cut/.autosave.old", "cut/.autosave.old/config.zip",
                                 "cut/.autosave.saving", "cut/.autosave.saving/config.zip", "cut/img.jpg", "deep", "deep/x", "deep/x/AUTOSAVE", "deep/x/AUTOSAVE/y.txt",
                                 "deep/z.txt"}));
    EXPECT_TRUE(temp.exists());
}

TEST_F(PluginRunnerTest, WindowsAndObjectsLeftBehindAreDeletedAndLogged)
{
    auto info = install(QStringLiteral("fixture_good"));
    // Other windows may exist already, so the count before the run is the measure and not zero.
    const int windows = int(QApplication::topLevelWidgets().size());
    TPluginRunner runner;
    ASSERT_EQ(run(runner, *info, QStringLiteral("window")), QString());
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    // Only direct children of the application are searched, as that is where the fixture's timer
    // hangs when it is left behind.
    EXPECT_EQ(qApp->findChild<QObject *>(QStringLiteral("fixtureTimer"), Qt::FindDirectChildrenOnly), nullptr);
    const QString log = station->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("left window fixtureWindow (QWidget) behind; deleted")));
    EXPECT_TRUE(log.contains(QStringLiteral("left object fixtureTimer (QTimer) behind; deleted")));
    // The queued call carrying the plug-in's registered type ran inside the run,
    // and the type left the registry with the library.
    EXPECT_TRUE(station->journal().contains(QStringLiteral("queued=1")));
    EXPECT_FALSE(QMetaType::fromName("FixtureValue").isValid());
}

// Qt's own helper of finger-scrolled lists (made on the application at the
// first press, kept in a pointer of Qt's) is not the plug-in's to leave behind:
// it stays, and a list scrolled by a finger in the station still works.
TEST_F(PluginRunnerTest, QtsFlickHelperMadeDuringARunStaysWithQt)
{
    auto info = install(QStringLiteral("fixture_good"));
    // Qt makes its helper once in a process: an earlier test may have made it.
    const auto helpers = [] {
        QList<QObject *> found;
        for (QObject *child : qApp->children())
            if (qstrcmp(child->metaObject()->className(), "QObject") == 0)
                found << child;
        return found;
    };
    const QList<QObject *> before = helpers();
    TPluginRunner runner;
    ASSERT_EQ(run(runner, *info, QStringLiteral("flick")), QString());
    const QList<QObject *> after = helpers();
    // If the helper did not exist before, the run made it and at least one must be there now.
    // Otherwise the old ones must still be in the list; contains compares addresses, so a pointer
    // to a deleted object is not followed.
    if (before.isEmpty()) {
        EXPECT_FALSE(after.isEmpty()) << "Qt's helper made in the run outlives the unload";
    } else {
        for (QObject *helper : before)
            EXPECT_TRUE(after.contains(helper)) << "Qt's helper made before the run outlives the unload";
    }
    const QString log = station->logText();
    // The two spaces are intended: the helper has no object name, so the name's place in the log
    // line is empty.
    EXPECT_FALSE(log.contains(QStringLiteral("left object  (QObject) behind"))) << log.toStdString();
    // The station's own finger-scrolled list after the unload.
    QListWidget list;
    for (int i = 0; i < 50; ++i)
        list.addItem(QString::number(i));
    // Lets the left mouse button act as the finger, so that the two mouse events below go through
    // the scroller and with it through Qt's helper. Had the unload taken the helper away, Qt's
    // pointer to it would be dangling and the test would crash here.
    QScroller::grabGesture(list.viewport(), QScroller::LeftMouseButtonGesture);
    list.show();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const QPointF at(10, 10);
        // On release the button that changed is still the left one, but no button is held any
        // more, hence NoButton in the state.
        QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
    QApplication::processEvents();
}

// The plug-in's copy of the image library's set-up finds the station's: the
// policy folder the station set up stays the one named, and it still exists
// after the plug-in (whose own folder would go with it) is unloaded.
TEST_F(PluginRunnerTest, ThePlugInKeepsTheStationsImageLibrarySetUp)
{
    // The station has to set up the library before the plug-in is loaded; otherwise the plug-in's
    // copy would be the first and its own folder would be the one named.
    InitImageLibrary();
    const QString configure = qEnvironmentVariable("MAGICK_CONFIGURE_PATH");
    ASSERT_FALSE(configure.isEmpty());
    const ImageLibrary::Limits limits = ImageLibrary::LimitsInForce();
    auto info = install(QStringLiteral("fixture_good"));
    // The second round loads the plug-in again after an unload, so a folder or limit lost with the
    // first unload would show at the latest here.
    for (int round = 0; round < 2; ++round) {
        TPluginRunner runner;
        ASSERT_EQ(run(runner, *info, QString()), QString());
        EXPECT_TRUE(station->journal().contains(QStringLiteral("ping=64x48")));
        EXPECT_EQ(qEnvironmentVariable("MAGICK_CONFIGURE_PATH"), configure);
        EXPECT_TRUE(QFileInfo::exists(configure + QStringLiteral("/policy.xml")));
        const ImageLibrary::Limits now = ImageLibrary::LimitsInForce();
        EXPECT_EQ(now.memoryBytes, limits.memoryBytes);
        EXPECT_EQ(now.maxWidth, limits.maxWidth);
        EXPECT_EQ(now.maxAreaPixels, limits.maxAreaPixels);
        EXPECT_EQ(now.threads, limits.threads);
    }
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Image library already set up in this process")))
        << station->logText().toStdString();
}

// The fonts a plug-in registers go with it: after many runs the station's font
// database holds no more application fonts than after the first.
TEST_F(PluginRunnerTest, ThePlugInsFontsGoWithIt)
{
    const QString fonts = QStringLiteral(PELVARO_FIXTURE_PROGRAM_DIR "/../../../../stage/bin/fonts");
    const QString probe = QDir(fonts).filePath(QStringLiteral("DejaVuSans.ttf"));
    ASSERT_TRUE(QFileInfo::exists(probe)) << probe.toStdString();
    // A font added now takes the first free place in the database: its number
    // tells how many application fonts are held.
    const auto probeId = [&] {
        // The probe font is taken out again at once, so probing does not raise the number itself.
        // If a run left fonts behind, the next probe would be given a higher place.
        const int id = QFontDatabase::addApplicationFont(probe);
        QFontDatabase::removeApplicationFont(id);
        return id;
    };
    auto info = install(QStringLiteral("fixture_good"));
    int first = -1;
    // The baseline is taken after the first run and the two later rounds are held against it. What
    // counts is growth from run to run, not what the first run may have brought into the process
    // for good.
    for (int round = 0; round < 3; ++round) {
        station->clearJournal();
        TPluginRunner runner;
        ASSERT_EQ(run(runner, *info, QStringLiteral("fonts=") + fonts), QString());
        const QStringList registered = station->journal().filter(QRegularExpression(QStringLiteral("^fonts=")));
        ASSERT_EQ(registered.size(), 1);
        EXPECT_NE(registered.front(), QStringLiteral("fonts=0")) << "every load registers the fonts again";
        if (round == 0)
            first = probeId();
        else
            EXPECT_EQ(probeId(), first) << round;
    }
}

// A plug-in as the build stages it (library, description, data in sub-folders)
// and the program folder's fonts are installed into the scratch station and run.
TEST_F(PluginRunnerTest, AStagedPlugInIsInstalledWithItsDataAndTheFonts)
{
    ScratchDir stage;
    const QString staged = stage.file(QStringLiteral("plugins/kalender"));
    QDir().mkpath(staged);
    ASSERT_TRUE(QFile::copy(PluginStation::fixtureLibrary(QStringLiteral("fixture_good")),
                            staged + QStringLiteral("/kalender.so")));
    station->writeDescription(staged, QStringLiteral("kalender"), QStringLiteral("1.0"), QStringLiteral("Kalender"));
    stage.write(QStringLiteral("plugins/kalender/data/vorlagen/a.xml"), "<a/>");
    // Not a real font file: this part checks that the file is copied, not that it can be loaded.
    stage.write(QStringLiteral("fonts/Probe.ttf"), "font");

    // A name without a staged folder gives an empty path instead of an error, so the caller has to
    // check the result.
    EXPECT_EQ(station->installStaged(QStringLiteral("nichtda"), stage.file(QString())), QString());
    const QString folder = station->installStaged(QStringLiteral("kalender"), stage.file(QString()));
    ASSERT_EQ(folder, station->pluginsDir() + QStringLiteral("/kalender"));
    for (const char *file : {"plugins/kalender/kalender.so", "plugins/kalender/system.zip",
                             "plugins/kalender/data/vorlagen/a.xml", "fonts/Probe.ttf"})
        EXPECT_TRUE(QFileInfo(station->programDir() + u'/' + QString::fromLatin1(file)).isFile()) << file;

    // Loads and runs the installed copy from the folder returned above, not the staged one, to
    // show that what was copied is enough to run.
    TPluginInfo info;
    info.DllPath = folder + QStringLiteral("/kalender.so");
    info.Load();
    TPluginRunner runner;
    EXPECT_EQ(run(runner, info, QString()), QString());
    EXPECT_TRUE(station->journal().contains(QStringLiteral("Run2")));
}

// The skin driver reads and presses a page that the plug-in's own copy of the
// skin engine draws, while the host has the plug-in loaded and its wizard open.
TEST_F(PluginRunnerTest, TheDriverPressesAPlugInsSkinPage)
{
    auto info = install(QStringLiteral("fixture_skinpage"));
    bool foreign = false;
    QString caption, state;
    ::testing::AssertionResult pressed = ::testing::AssertionFailure() << "the wizard never showed";
    QTimer poll;
    // The wizard is open while run is still busy, so the page has to be read and pressed from a
    // timer that fires in the meantime. Passes that find no visible wizard do nothing and wait for
    // the next one.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"fixtureWizard" || !w->isVisible())
                continue;
            // Stopped before anything is pressed, because events handled during the press could
            // otherwise fire the timer again and press a second time.
            poll.stop();
            TSkinDriver driver(w);
            // The driver cannot see the paint box as the station's own type, yet still finds the
            // widget. Both halves are needed: a missing widget alone would also give a null
            // PaintBox.
            foreign = driver.PaintBox() == nullptr && driver.PaintBoxWidget() != nullptr;
            caption = driver.LabelCaption(QStringLiteral("lblTitel"));
            state = driver.ButtonState(QStringLiteral("btnFertig"));
            // Caption and state are read beforehand, as the press can close the page. The return
            // after it leaves the loop, whose list may then hold a window that no longer exists.
            pressed = driver.Press(QStringLiteral("btnFertig"));
            return;
        }
    });
    poll.start(20);
    TPluginRunner runner;
    const QString error = run(runner, *info, QString());
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(foreign) << "the plug-in's paint box is another type than the station's";
    EXPECT_EQ(caption, QStringLiteral("Kalender 2027"));
    EXPECT_EQ(state, QStringLiteral("normal"));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(station->journal().contains(QStringLiteral("pressed=btnFertig")));
}

TEST_F(PluginRunnerTest, CallbacksReachTheHooksAndLetNoErrorOut)
{
    auto info = install(QStringLiteral("fixture_good"));
    QStringList seen;
    TPluginRunner::SetViewImageHook([&](const QString &file) { seen << QStringLiteral("view ") + QFileInfo(file).fileName(); });
    TPluginRunner::SetPreislisteHook([&](const QStringList &numbers) { seen << numbers.join(u'|'); });
    // Throws from inside a callback the plug-in makes. The exception must not pass through the
    // library: the runner turns it into status 1 for the plug-in and shows it to the user, which
    // the last checks confirm.
    TPluginRunner::SetEditImageHook([&](const QString &, const TArtikel &, ImageLibrary::TDecodedImage &, bool &) -> bool {
        throw Exception(QStringLiteral("editor broke"));
    });
    TPluginRunner runner;
    ASSERT_EQ(run(runner, *info, QStringLiteral("edit;view;preisliste")), QString());
    // The article numbers arrive in the plug-in's order with the repeated 501 kept, so the hook
    // must not expect a list without duplicates.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("view print1.jpg"), QStringLiteral("501|502|501")}));
    const QStringList journal = station->journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("edit=1,0,0"))); // error status, flags untouched
    EXPECT_TRUE(journal.contains(QStringLiteral("view=0")));
    EXPECT_TRUE(journal.contains(QStringLiteral("preisliste=0")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("editor broke")));
}

// Calls the callback directly, without loading a plug-in. The failing and cancelled edits come
// before the successful one, so both flags are still false when the last step has to set them.
TEST_F(PluginRunnerTest, EditedPictureReplacesTheFileWholeOrNotAtAll)
{
    const QString file = station->scratch().file(QStringLiteral("bild.jpg"));
    QImage original(40, 30, QImage::Format_RGB32);
    original.fill(Qt::red);
    ASSERT_TRUE(original.save(file, "JPEG"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    TPluginRunner runner;
    bool saved = false, effect = false;
    // Confirmed, but the picture cannot be written: the file and flags stay.
    TPluginRunner::SetEditImageHook([](const QString &, const TArtikel &, ImageLibrary::TDecodedImage &edited, bool &fx) {
        // An empty picture that is nevertheless confirmed makes the writing fail. The hook also
        // sets its effect flag, so the check of effect shows that the flag is passed on only after
        // the file has been written.
        edited = ImageLibrary::TDecodedImage();
        fx = true;
        return true;
    });
    EXPECT_THROW(runner.EditImageCallback(file, QString(), saved, effect), EInOutError);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(effect);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // The pattern with the trailing star, together with hidden files, would also find a
    // half-written copy left beside the picture.
    EXPECT_EQ(QDir(station->scratch().path()).entryList(QStringList{QStringLiteral("bild.jpg*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("bild.jpg")});

    // Cancelled: nothing written.
    TPluginRunner::SetEditImageHook(
        [](const QString &, const TArtikel &, ImageLibrary::TDecodedImage &, bool &) { return false; });
    runner.EditImageCallback(file, QString(), saved, effect);
    EXPECT_FALSE(saved);

    // Confirmed with an effect.
    TPluginRunner::SetEditImageHook([](const QString &, const TArtikel &a, ImageLibrary::TDecodedImage &edited, bool &fx) {
        // The picture is sized from the article the hook is given. The text "110 10,15" asks for
        // 10 by 15, which makes 100 x 150 pixels; the catalogue's own 15 by 10 would make 150 x
        // 100, so the final size check also proves that the ordered format was used.
        QImage image(a.Width * 10, a.Height * 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        edited = ImageLibrary::TDecodedImage::FromImage(image, TImageFormat::Jpeg);
        fx = true;
        return true;
    });
    runner.EditImageCallback(file, QStringLiteral("110 10,15"), saved, effect);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(effect);
    EXPECT_EQ(QImage(file).size(), QSize(100, 150));
}

// A camera picture edited through the callback keeps its EXIF and colour profile.
TEST_F(PluginRunnerTest, EditedPictureKeepsItsExifAndProfile)
{
    const QString file = station->scratch().file(QStringLiteral("foto.jpg"));
    MakePhoto(file, 120, 80);
    TPluginRunner::SetEditImageHook([](const QString &name, const TArtikel &, ImageLibrary::TDecodedImage &edited, bool &) {
        // The edited picture is read from the file and so brings its EXIF data and profile along,
        // unlike the one made from a plain QImage in the test above.
        edited = ImageLibrary::TDecodedImage::Read(name);
        edited.Rotate90();
        return true;
    });
    TPluginRunner runner;
    bool saved = false, effect = false;
    runner.EditImageCallback(file, QString(), saved, effect);
    EXPECT_TRUE(saved);
    // The turn by 90 degrees swaps 120x80 to 80x120, which proves that the file was really
    // rewritten and the data below did not just survive in an untouched original.
    EXPECT_EQ(IdentifySize(file), QStringLiteral("80x120"));
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), file}).trimmed(), "sRGB");
    const QString tags = QString::fromUtf8(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pt"), file}));
    EXPECT_TRUE(tags.contains(QStringLiteral("Probe 7"))) << tags.toStdString();
}

// The text holds an article number and, after a space, an optional width and height. A given size
// goes ahead of the catalogue's, a missing one falls back to it, and an unknown number leaves
// Number empty but keeps the size. A size that is no number throws instead of being taken as 0.
TEST_F(PluginRunnerTest, EditorArticleFromTheArticleText)
{
    struct Case
    {
        QString text;
        QString number;
        int width, height;
    };
    const std::vector<Case> cases{
        {QStringLiteral("110 10,15"), QStringLiteral("110"), 10, 15},
        {QStringLiteral("110"), QStringLiteral("110"), 15, 10},
        {QString(), QString(), 0, 0},
        {QStringLiteral("999 10,15"), QString(), 10, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TArtikel a = TPluginRunner::EditorArticle(c.text);
        EXPECT_EQ(a.Number, c.number);
        EXPECT_EQ(a.Width, c.width);
        EXPECT_EQ(a.Height, c.height);
    }
    EXPECT_THROW(TPluginRunner::EditorArticle(QStringLiteral("110 zehn")), Exception);
}

// Versions are compared part by part as numbers, so 1.10 is newer than 1.9 although it sorts
// before it as text. Version and build are both checked, and falling short in one is enough. An
// empty minimum sets no limit, and a plug-in that is not listed is not held to any version.
TEST_F(PluginRunnerTest, VersionRule)
{
    struct Case
    {
        QByteArray entry; // system settings entry attributes; empty = not listed
        QString version;
        const char *variant; // build 2.0.0.0 (good) or 0.0.0.7 (oldbuild)
        bool tooOld;
    };
    const std::vector<Case> cases{
        {"minVersion=\"1.9\" minBuild=\"\"", QStringLiteral("1.10"), "fixture_good", false},
        {"minVersion=\"1.10\" minBuild=\"\"", QStringLiteral("1.9"), "fixture_good", true},
        {"minVersion=\"1.0\" minBuild=\"2.0.0.1\"", QStringLiteral("1.0"), "fixture_good", true},
        {"minVersion=\"1.0\" minBuild=\"1.10\"", QStringLiteral("1.0"), "fixture_oldbuild", true},
        {"minVersion=\"\" minBuild=\"\"", QString(), "fixture_oldbuild", false},
        {QByteArray(), QStringLiteral("0.1"), "fixture_oldbuild", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString() + " " + c.version.toStdString());
        station->setPluginVersions(c.entry.isEmpty() ? QByteArray()
                                                     : "<fixture title=\"F\" currVersion=\"3\" " + c.entry + "/>");
        auto info = install(QString::fromLatin1(c.variant), c.version);
        QString minVersion, minBuild;
        EXPECT_EQ(TPluginRunner().IsVersionTooOld(*info, minVersion, minBuild), c.tooOld);
    }
}

} // namespace
} // namespace pelvaro::test
