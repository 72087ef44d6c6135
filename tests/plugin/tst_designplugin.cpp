// A design plug-in of the framework's real exports and engine (its wizard a
// script) run by the station's plug-in runner: the lines the cart gets, errors,
// job numbers across a run that kept its autosave, what a run leaves behind,
// the exports the library shows and the lock it holds while loaded.

#include "pluginstation.h"
#include "errorboxwatch.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginlibrary.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "system/plugin/pelvaro_plugin.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/files/uziparchive.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace pelvaro::test {
namespace tst_designplugin_local {

// The article master each test of the fixture starts with. Articles 4711 and 12 are the numbers
// the cart lines are checked for, and prices are written with a decimal comma. The main line is
// expected at 3,13 and not at the 29,9 given here, so the master's price alone cannot satisfy the
// price checks.
const char *kDesignKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="4711" active="True" system="True"><preis>29,9</preis></article>
    <article name="Buchseite" number="12" active="True" system="True"><preis>0,5</preis></article>
    <article name="Kalender" number="471" active="True" system="True"><preis>9,9</preis></article>
  </articles>
</artikelstamm>
)XML";

// The lines of an XML document, read by python3's own parser.
QJsonArray PythonLines(const QString &xml)
{
    // Each direct "position" child of the root becomes one object keyed by the tags of its
    // children. An element without text gives "" and not null, while a tag that is absent gives no
    // key at all, and a test below relies on that difference.
    const QString script = QStringLiteral(
        "import sys, json, xml.etree.ElementTree as E\n"
        "root = E.fromstring(sys.stdin.buffer.read())\n"
        "print(json.dumps([{c.tag: (c.text or '') for c in p} for p in root.findall('position')]))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    // The script reads its input to the end before it prints. The write channel must therefore be
    // closed, or python would go on waiting and the wait without a timeout below would never
    // return.
    python.write(xml.toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(-1));
    // When python fails there is no valid JSON to read and the array comes back empty, so the
    // caller's check of the line count reports it.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

class DesignPluginTest : public ::testing::Test
{
protected:
    // The station comes first because the plug-in is installed into its folders and the
    // description is loaded from there. The description in "info" is loaded once here and not
    // again when a test rewrites the file later.
    void SetUp() override
    {
        station = std::make_unique<PluginStation>(
            "<design title=\"Design\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>");
        katalog = std::make_unique<KatalogGuard>(LoadKatalog(kDesignKatalog));
        unattended = std::make_unique<EnvGuard>("PELVARO_UNATTENDED", QStringLiteral("1"));
        station->install(QStringLiteral("fixture_design"), QStringLiteral("design"), QStringLiteral("1.0"));
        info.DllPath = station->pluginsDir() + QStringLiteral("/design/design.so");
        info.Load();
    }
    // The guards go in the reverse order of their making, and the station whose folders they were
    // used with goes last.
    void TearDown() override
    {
        script.reset();
        unattended.reset();
        katalog.reset();
        station.reset();
    }

    // Runs the plug-in with the script; the error chain, "" when none.
    QString run(const char *name, TPluginRunner &runner)
    {
        // The old guard has to go before the new one is made. Assigning over it would build the
        // new guard first and destroy the old one afterwards, so the old one's clean-up of the
        // same variable would come last.
        script.reset();
        script = std::make_unique<EnvGuard>("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(name));
        try {
            runner.Execute(info, QString(), auftrag);
        } catch (const std::exception &e) {
            // An exception becomes text, so a test can compare with an empty string and see the
            // whole chain in the failure output.
            return ChainText(e);
        }
        return QString();
    }

    // Unpacks the station's user.zip with the settingspack tool and the station's own keys, then
    // cuts the number out of the "design" entry. The value is thus what was written to disk, not
    // what a runner holds in memory.
    QString lastProjectNumber() const
    {
        const QString tool = buildDir() + QStringLiteral("/tools/settingspack/settingspack");
        const QString out = station->scratch().file(QStringLiteral("user-unpacked.xml"));
        QProcess p;
        p.start(tool, {QStringLiteral("unpack"), QStringLiteral("--keys"),
                       station->scratch().file(QStringLiteral("keys.ini")),
                       station->homeDir() + QStringLiteral("/user.zip"), out});
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QFile f(out);
        // An unreadable file gives an empty string, which matches none of the numbers the tests
        // expect.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QString xml = QString::fromUtf8(f.readAll());
        const qsizetype at = xml.indexOf(QStringLiteral("<plugin id=\"design\""));
        // The 19 is the length of "<lastprojectnumber>", so "from" points at the first digit and
        // the text up to the next "<" is the number: "<lastprojectnumber>2</" gives "2". The
        // search starts at the plug-in's entry so that an earlier plug-in's number is not taken.
        // Without such an entry the position means nothing, and the return below drops it.
        const qsizetype from = xml.indexOf(QStringLiteral("<lastprojectnumber>"), at) + 19;
        return at < 0 ? QString() : xml.mid(from, xml.indexOf(u'<', from) - from);
    }

    std::unique_ptr<PluginStation> station;
    std::unique_ptr<KatalogGuard> katalog;
    std::unique_ptr<EnvGuard> unattended;
    std::unique_ptr<EnvGuard> script;
    // Shared by all runs of one test, as is the order below. The lines a test checks are read from
    // the runner, so a new runner is enough to start with an empty list.
    TPluginInfo info;
    TAuftrag auftrag;
};

} // namespace tst_designplugin_local
using namespace tst_designplugin_local;

TEST_F(DesignPluginTest, TheCartGetsTheLinesOfTheRun)
{
    struct Case
    {
        const char *script;
        QStringList numbers;
        // The page count expected on the main line. It is not the number of child lines: "pages"
        // has two children but a count of 3, and "one" has a count of 0.
        int pages;
    } cases[] = {
        {"cancel", {}, 0},
        {"one", {"4711"}, 0},
        {"pages", {"4711", "12", "12"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        TPluginRunner runner;
        // Set before the run and compared after it: a run in which the customer picks no other
        // folder must hand the start folder back unchanged.
        runner.BrowseDir = QStringLiteral("/media/karte");
        ASSERT_EQ(run(c.script, runner), QString());
        QStringList numbers;
        for (const auto &line : runner.Positions())
            numbers << line->Position->ArtikelNr;
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(runner.BrowseDir, QStringLiteral("/media/karte"));
        // A cancelled run has no lines, and the first position read below would lie outside the
        // list.
        if (c.numbers.isEmpty())
            continue;
        const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
        EXPECT_DOUBLE_EQ(main.Preis, 3.13);
        EXPECT_EQ(main.Anzahl, 2);
        EXPECT_EQ(main.ArtikelSeitePositionCnt, c.pages);
        EXPECT_EQ(main.Filename, QStringLiteral("print0.jpg"));
        // Only the end of the path is fixed; the folder before it depends on the run.
        EXPECT_TRUE(runner.Positions()[0]->Thumbnail.endsWith(QStringLiteral("/DES/preview.jpg")));
        for (size_t i = 1; i < runner.Positions().size(); ++i) {
            // A page line finds its main line through the main line's position id, and it takes
            // over that line's quantity of 2.
            EXPECT_EQ(runner.Positions()[i]->Position->ParentId, main.PositionId);
            EXPECT_EQ(runner.Positions()[i]->Position->Anzahl, 2);
        }
    }
}

TEST_F(DesignPluginTest, Run2sDocumentReadsAlikeInPython)
{
    // The library called directly, as the station does, and its document read
    // by another parser.
    script = std::make_unique<EnvGuard>("PELVARO_DESIGN_SCRIPT", QStringLiteral("pages"));
    // RTLD_NOW resolves every symbol at once, so a missing one fails here with a message and not
    // in the middle of the run. RTLD_LOCAL keeps the plug-in's symbols from being used by
    // libraries loaded later.
    void *handle = dlopen(QFile::encodeName(info.DllPath).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto run2 = reinterpret_cast<PelvaroRun2Fn>(dlsym(handle, "Run2"));
    auto freeString = reinterpret_cast<PelvaroFreeStringFn>(dlsym(handle, "FreeString"));
    char *result = nullptr;
    ASSERT_EQ(run2(&result), PELVARO_STATUS_OK);
    // The text is copied before it goes back to the library, which allocated it and has to free it
    // through its own export.
    const QString xml = QString::fromUtf8(result);
    freeString(result);
    // Objects marked with deleteLater are still waiting here, as no event loop runs between the
    // calls. They must be destroyed before dlclose, because their destructors may lie in the
    // library.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dlclose(handle);
    const QJsonArray lines = PythonLines(xml);
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject main = lines[0].toObject();
    EXPECT_EQ(main[QStringLiteral("artikelnr")].toString(), QStringLiteral("4711"));
    EXPECT_TRUE(main[QStringLiteral("bezeichnung")].toString().startsWith(QStringLiteral("Fotobuch A4 Nr. ")));
    // In the document the price is text with a decimal comma; the cart test above sees the same
    // amount as the number 3.13.
    EXPECT_EQ(main[QStringLiteral("preis")].toString(), QStringLiteral("3,13"));
    EXPECT_EQ(main[QStringLiteral("anzahl")].toString(), QStringLiteral("2"));
    EXPECT_EQ(main[QStringLiteral("artikelSeitePositionCnt")].toString(), QStringLiteral("3"));
    for (int i = 1; i < 3; ++i) {
        const QJsonObject child = lines[i].toObject();
        EXPECT_EQ(child[QStringLiteral("artikelnr")].toString(), QStringLiteral("12"));
        // Page lines carry the price 0 in the document, so the amount stands on the main line
        // only.
        EXPECT_EQ(child[QStringLiteral("preis")].toString(), QStringLiteral("0"));
        EXPECT_EQ(child[QStringLiteral("parentid")].toString(), main[QStringLiteral("positionid")].toString());
        // The tag has to be absent, not empty: the script would turn an empty one into a key with
        // "".
        EXPECT_FALSE(child.contains(QStringLiteral("artikelSeitePositionCnt")));
    }
}

TEST_F(DesignPluginTest, AFailingWizardShowsOneErrorAndAddsNothing)
{
    TPluginRunner runner;
    const QString error = run("throw", runner);
    // The plug-in showed its box; the station adds no message of its own.
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(runner.Positions().empty());
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Error in Run2: Testfehler im Assistenten")));
    // The next run of a new load works.
    TPluginRunner again;
    // The script guard is replaced inside run, so this second run no longer throws although both
    // belong to one test.
    ASSERT_EQ(run("one", again), QString());
    EXPECT_EQ(again.Positions().size(), 1u);
}

TEST_F(DesignPluginTest, ARunThatKeptItsAutosaveStillCountsItsJobNumber)
{
    TPluginRunner first;
    ASSERT_EQ(run("recent", first), QString());
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Keeping autosave folder due to exception")));
    // The number must already be on disk after the run that kept its autosave. Were it written
    // only for runs that clean up, the next run would give out 1 again and the check for 2 below
    // would fail.
    EXPECT_EQ(lastProjectNumber(), QStringLiteral("1"));
    TPluginRunner second;
    ASSERT_EQ(run("one", second), QString());
    ASSERT_EQ(second.Positions().size(), 1u);
    EXPECT_EQ(lastProjectNumber(), QStringLiteral("2"));
}

TEST_F(DesignPluginTest, TheNextRunStartsClean)
{
    TPluginRunner runner;
    ASSERT_EQ(run("leftover", runner), QString());
    // The list also holds hidden windows, so one that was merely closed but not destroyed is found
    // too.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("designLeftWindow"));
    // The delayed call went with the run: nothing fires into the unloaded library.
    QTest::qWait(400);
    // The wait above kept the event loop going, so a call due within those 400 ms would have fired
    // by now.
    EXPECT_FALSE(station->logText().contains(QStringLiteral("left object pelvaroPressGuard")));
}

TEST_F(DesignPluginTest, AKeyboardFirstShownInARunLeavesTheStationWhole)
{
    // The station's picture viewer, called by the run, brings a dialog of the
    // station's own whose keyboard is made then; the plug-in's kept dialog
    // brings its keyboard in the same run.
    QPointer<TKioskDialog> own;
    // QPointers turn null when their object is destroyed, so the checks after the run can tell if
    // the run took the station's dialog with it.
    QPointer<QLineEdit> field;
    TPluginRunner::SetViewImageHook([&](const QString &) {
        // Built at the first call only, which falls inside the first run while the plug-in is
        // loaded. The second round uses the same dialog again.
        if (!own) {
            own = new TKioskDialog(nullptr, QStringLiteral("Station"));
            field = new QLineEdit(own);
            own->Body()->addWidget(field);
            own->TypeOnScreen({field});
        }
        own->show();
        own->ScreenKeyboard()->Show(field);
        own->hide();
    });
    // Counts the on-screen keyboards among all top-level windows, shown or hidden; each successful
    // cast adds 1.
    const auto keyboards = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<TFrmVirtualKeyboard *>(w) != nullptr;
        return n;
    };
    TPluginRunner runner;
    QPointer<TFrmVirtualKeyboard> stationKeys;
    // The first round creates the station's keyboard during a run. The second shows that it
    // outlived that run and is used again, not made a second time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(run("keyboard", runner), QString());
        EXPECT_TRUE(station->logText().contains(QStringLiteral("Design keyboard shown")));
        // The plug-in's dialog and its keyboard went with the run.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), QStringLiteral("designKeyboardDialog"));
        // The station's dialog and keyboard stay and serve on.
        ASSERT_TRUE(own);
        ASSERT_TRUE(own->ScreenKeyboard()->Keyboard());
        // In the first round the comparison below holds by itself; it has a meaning from the
        // second round on, when the pointer kept here must still be the dialog's keyboard.
        if (round == 0)
            stationKeys = own->ScreenKeyboard()->Keyboard();
        EXPECT_EQ(own->ScreenKeyboard()->Keyboard(), stationKeys.data());
        EXPECT_EQ(keyboards(), 1);
        own->show();
        own->ScreenKeyboard()->Show(field);
        EXPECT_TRUE(stationKeys->isVisible());
        own->hide();
        EXPECT_FALSE(stationKeys->isVisible());
    }
    // The hook refers to local variables of this test, so it is taken out before they go.
    TPluginRunner::SetViewImageHook(nullptr);
    delete own.data();
    // The keyboard belongs to its dialog: deleting the dialog must have destroyed it and cleared
    // the pointer.
    EXPECT_FALSE(stationKeys);
}

namespace {

// The lines of /proc/self/maps that map the file.
QStringList Mappings(const QString &file)
{
    // The kernel lists mapped files by their real path, so links are resolved first. For a missing
    // file the path is empty and every line matches, so a check for no mappings fails instead of
    // passing by mistake.
    const QString path = QFileInfo(file).canonicalFilePath();
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.endsWith(QFile::encodeName(path)))
            lines << QString::fromUtf8(line);
    return lines;
}

} // namespace

TEST_F(DesignPluginTest, NothingOfAPlugInOutlivesItsRun)
{
    const QString folder = station->pluginsDir() + QStringLiteral("/design");
    // A finished run and one that restores a project: they copy and load files
    // on the station's own thread.
    for (const char *name : {"autosave", "recover"}) {
        SCOPED_TRACE(name);
        TPluginRunner runner;
        ASSERT_EQ(run(name, runner), QString());
        ASSERT_EQ(runner.Positions().size(), 1u);
        // No mapping left means that the last handle was closed and the library really went, not
        // just that the runner dropped its own.
        EXPECT_EQ(Mappings(info.DllPath), QStringList());
    }
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Description names design")));
    // The next run reads the description as it is now.
    station->writeDescription(folder, QStringLiteral("design"), QStringLiteral("1.0"), QStringLiteral("Kalender"));
    TPluginRunner next;
    ASSERT_EQ(run("cancel", next), QString());
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Description names Kalender")))
        << station->logText().right(800).toStdString();
    // The unload has to hold for a cancelled run as well, which takes a different way out than the
    // finished ones above.
    EXPECT_EQ(Mappings(info.DllPath), QStringList());
}

// A library its unload cannot take away (here another handle holds it) starts
// each load afresh: the next run reads the description file as it is now.
TEST_F(DesignPluginTest, ALibraryThatStaysLoadedStartsEachRunAnew)
{
    // dlopen counts its handles. With this one open, the runner's own dlclose leaves the library
    // mapped, together with its static data from the first run.
    void *held = dlopen(QFile::encodeName(info.DllPath).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr) << dlerror();
    {
        TPluginRunner first;
        ASSERT_EQ(run("one", first), QString());
    }
    // Makes sure the case is really set up: if the library had gone here, the second run would be
    // an ordinary new load and prove nothing.
    EXPECT_NE(Mappings(info.DllPath), QStringList());
    EXPECT_TRUE(station->logText().contains(QStringLiteral("Description names design")));
    station->writeDescription(station->pluginsDir() + QStringLiteral("/design"), QStringLiteral("design"),
                              QStringLiteral("1.0"), QStringLiteral("Kalender"));
    TPluginRunner second;
    ASSERT_EQ(run("one", second), QString());
    const QString log = station->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("starting anew"))) << log.right(1500).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Description names Kalender"))) << log.right(1500).toStdString();
    EXPECT_EQ(second.Positions().size(), 1u);
    // The last handle goes here. The empty list after it shows that the two runs left no handle of
    // their own open.
    dlclose(held);
    EXPECT_EQ(Mappings(info.DllPath), QStringList());
}

// What the run set over the whole application with its own texts is the
// station's again, and what it left to run ran, before its library went.
TEST_F(DesignPluginTest, TheApplicationIsTheStationsAgainAfterARun)
{
    // A property of the station that the run must leave alone, as the counterpart to "designMark",
    // which must be gone afterwards.
    qApp->setProperty("stationMark", QStringLiteral("station"));
    QWidget stationWindow;
    stationWindow.setObjectName(QStringLiteral("stationWindow"));
    const QString sheet = qApp->styleSheet(), name = QCoreApplication::applicationName();
    const QFont font = QApplication::font();
    TPluginRunner runner;
    ASSERT_EQ(run("global", runner), QString());
    EXPECT_EQ(Mappings(info.DllPath), QStringList());
    // Compared after the unload: a text still of the library would crash here.
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(QCoreApplication::applicationName(), name);
    EXPECT_EQ(QApplication::font(), font);
    EXPECT_FALSE(qApp->property("designMark").isValid());
    EXPECT_EQ(qApp->property("stationMark").toString(), QStringLiteral("station"));
    // A null pointer means that the stack of override cursors is empty, so each one the run set
    // was also taken back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const QString log = station->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Queued call of the design plug-in ran"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("changed the application's settings; set back"))) << log.toStdString();
    // The file stands for a job in the thread pool. A job still running when the library is
    // unloaded would execute code that is no longer mapped.
    EXPECT_TRUE(QFile::exists(station->pluginsDir() + QStringLiteral("/design/pool-job-done")))
        << "the pool's job of the plug-in did not finish before the unload";
    // The filter the plug-in hung under the station's window went before its code.
    EXPECT_EQ(stationWindow.findChild<QObject *>(QStringLiteral("designFilter")), nullptr);
    // Sends an event through whatever filters the window still has. A filter left behind would be
    // called in unmapped code and crash here, which the search by name alone would not show if it
    // had been renamed or moved.
    QEvent probe(QEvent::User);
    QCoreApplication::sendEvent(&stationWindow, &probe);
    // An invalid value removes the dynamic property, so later tests find the application without
    // it.
    qApp->setProperty("stationMark", QVariant());
}

TEST_F(DesignPluginTest, OnlyTheHeadersExportsAndTheSharedLockWhileLoaded)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), info.DllPath});
    ASSERT_TRUE(nm.waitForFinished(-1));
    QStringList symbols;
    // The name is the last column of each line that nm prints.
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            symbols << QString::fromLatin1(line.trimmed().split(' ').last());
    symbols.sort();
    // The sorted lists must be equal, so an export too many fails the test just as a missing one
    // does.
    EXPECT_EQ(symbols, (QStringList{"FreeString", "GetBrowseDir", "GetPluginInterfaceVersion",
                                    "RegisterImageViewerCallback2", "RegisterImageViewerReadOnlyCallback",
                                    "RegisterPreislisteCallback", "Run", "Run2", "SetBrowseDrive",
                                    "SetBrowseInitialDir", "SetDebugLogging", "SetImageResizeMode", "SetPluginData",
                                    "SetScreenResolution", "StopRun"}));

    // A second file under another name, since dlopen would return the already loaded library for
    // the same one.
    const QString second = station->install(QStringLiteral("fixture_design"), QStringLiteral("design2"));
    const QString lock = station->scratch().file(QStringLiteral("locks/OrvanelPluginKarvel.lock"));
    // With -n, flock gives up at once and returns non-zero when someone holds the lock. It would
    // also count as failing if flock could not be started, which the last check, expecting
    // success, rules out.
    auto exclusiveLockFails = [&] {
        return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}) != 0;
    };
    {
        TPluginLibrary a, b;
        a.Load(info.DllPath);
        b.Load(second + QStringLiteral("/design2.so"));
        EXPECT_TRUE(exclusiveLockFails());
        // The lock is shared: after the first library lets go, the second must still keep an
        // exclusive lock out. Only when both are gone at the end of the block may it succeed.
        a.Unload();
        EXPECT_TRUE(exclusiveLockFails());
    }
    EXPECT_FALSE(exclusiveLockFails());
}


namespace {

// The library loaded by hand, as the station would, for the exports' own rules.
struct Loaded
{
    explicit Loaded(const QString &path)
    {
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        // A constructor cannot use ASSERT, so a failed load is only recorded here and the object
        // lives on with a null handle.
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~Loaded()
    {
        // Deferred deletions are carried out while the library's code is still mapped, so the
        // order of these two steps matters.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (handle)
            dlclose(handle);
    }
    // The cast is not checked: F has to be the export's real signature, and a name that is not
    // exported gives a null pointer.
    template <typename F>
    F find(const char *name) const
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void set(const char *name, const QString &value) const
    {
        const QByteArray bytes = value.toUtf8();
        // The byte array has to outlive the call, as only a pointer into it is passed. A failed
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(find<PelvaroSetTextFn>(name)(bytes.constData()), PELVARO_STATUS_OK);
    }
    // Run2's status; the document in *xml when OK.
    PelvaroStatus run2(QString *xml = nullptr) const
    {
        char *result = nullptr;
        const PelvaroStatus status = find<PelvaroRun2Fn>("Run2")(&result);
        // Without a document the caller's text stays untouched, so a failed run can be recognised
        // by its still empty string.
        if (result && xml)
            *xml = QString::fromUtf8(result);
        find<PelvaroFreeStringFn>("FreeString")(result);
        return status;
    }
    QString browseDir() const
    {
        char *dir = nullptr;
        EXPECT_EQ(find<PelvaroGetTextFn>("GetBrowseDir")(&dir), PELVARO_STATUS_OK);
        // A null result reads as an empty folder.
        const QString text = QString::fromUtf8(dir ? dir : "");
        find<PelvaroFreeStringFn>("FreeString")(dir);
        return text;
    }
    void *handle = nullptr;
};

} // namespace

TEST_F(DesignPluginTest, BadInputFailsTheRunWithItsMessageAndDeletesNothing)
{
    const QString folder = station->pluginsDir() + QStringLiteral("/design");
    const QString work = station->homeDir() + QStringLiteral("/work/plugins/design");
    struct Case
    {
        const char *name;
        // Runs after the library is loaded but before its first Run2, since the setters of some
        // cases need a loaded library and the first run is what reads the settings and files.
        std::function<void(const Loaded &)> prepare;
        QString message;
    };
    const std::vector<Case> cases{
        {"no description file", [&](const Loaded &) { QFile::remove(folder + QStringLiteral("/system.zip")); },
         QStringLiteral("system.zip")},
        {"damaged description file",
         [&](const Loaded &) {
             // Packed with the station's proper keys, so the archive opens and it is the cut-off
             // XML inside that fails.
             station->writeSettings(folder + QStringLiteral("/system.zip"), "<plugin><id>design</id><name>");
         },
         QStringLiteral("TPluginKatalogSettings")},
        {"bad resolution",
         [](const Loaded &l) { l.set("SetScreenResolution", QStringLiteral("1024mal768")); },
         QStringLiteral("Value 1024mal768 is not a valid resolution string [Width]x[Height]")},
        {"bad resize mode", [](const Loaded &l) { l.set("SetImageResizeMode", QStringLiteral("gdi")); },
         QStringLiteral("Unknown ImageResizeMode gdi")},
        {"temp folder not creatable",
         [&](const Loaded &) {
             // A plain file takes the place of the temp folder, so creating the folder fails
             // whatever rights the test runs with; removed write permission would not stop root.
             QDir().mkpath(work);
             QFile f(work + QStringLiteral("/temp"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses.")},
        {"plugin.dat no number",
         [&](const Loaded &) {
             QFile f(folder + QStringLiteral("/plugin.dat"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("zweiundvierzig\n");
         },
         QStringLiteral("is not a valid integer value")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left: a fresh description, no plugin.dat and no file in
        // place of the temp folder. Otherwise a later case could fail with an earlier one's
        // message.
        station->writeDescription(folder, QStringLiteral("design"), QStringLiteral("1.0"), QStringLiteral("Design"));
        QFile::remove(folder + QStringLiteral("/plugin.dat"));
        QFile::remove(work + QStringLiteral("/temp"));
        script.reset();
        script = std::make_unique<EnvGuard>("PELVARO_DESIGN_SCRIPT", QStringLiteral("one"));
        // A new load for each case, because the mode and the resolution are read at the first run
        // of a load only.
        Loaded plugin(info.DllPath);
        c.prepare(plugin);
        // Listed after the preparation, so a file the case itself removed or added is not counted
        // as the plug-in's doing.
        const QStringList present = QDir(folder).entryList(QDir::Files);
        QString xml;
        EXPECT_EQ(plugin.run2(&xml), PELVARO_STATUS_ERROR);
        EXPECT_TRUE(xml.isEmpty());
        const QString log = station->logText();
        // The log goes on through all cases, so the last entry is the one of this run. The check
        // after it stops the test when there is none.
        const qsizetype at = log.lastIndexOf(QStringLiteral("Error in Run2: "));
        ASSERT_GE(at, 0);
        EXPECT_TRUE(log.mid(at).contains(c.message)) << log.mid(at).left(600).toStdString();
        // Nothing of the plug-in's was deleted or renamed.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), present);
    }
}

TEST_F(DesignPluginTest, AWrongPasswordIsReportedAndTheFileKept)
{
    const QString file = station->pluginsDir() + QStringLiteral("/design/system.zip");
    QFile::remove(file);
    WriteZipEntry(file, QStringLiteral("system.xml"), "<plugin><id>design</id></plugin>",
                  QStringLiteral("ein-anderes-Passwort"), false);
    // The file is closed again when the lambda returns, before the plug-in opens it.
    const QByteArray bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    script = std::make_unique<EnvGuard>("PELVARO_DESIGN_SCRIPT", QStringLiteral("one"));
    Loaded plugin(info.DllPath);
    EXPECT_EQ(plugin.run2(), PELVARO_STATUS_ERROR);
    const QString log = station->logText();
    EXPECT_TRUE(log.contains(QStringLiteral("password"), Qt::CaseInsensitive)) << log.right(1500).toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    // The exact list also rules out a renamed copy or a new file beside the archive.
    EXPECT_EQ(QDir(station->pluginsDir() + QStringLiteral("/design")).entryList(QDir::Files),
              (QStringList{"design.so", "system.zip"}));
}

TEST_F(DesignPluginTest, SettersOfTheFirstRunWaitForTheNextLoad)
{
    script = std::make_unique<EnvGuard>("PELVARO_DESIGN_SCRIPT", QStringLiteral("cancel"));
    {
        Loaded plugin(info.DllPath);
        EXPECT_EQ(plugin.browseDir(), QString());
        plugin.set("SetBrowseInitialDir", QStringLiteral("/media/karte/DCIM"));
        EXPECT_EQ(plugin.browseDir(), QStringLiteral("/media/karte/DCIM"));
        QString xml;
        EXPECT_EQ(plugin.run2(&xml), PELVARO_STATUS_OK);
        EXPECT_TRUE(xml.contains(QStringLiteral("<positionen/>")) || xml.contains(QStringLiteral("<positionen>")))
            << xml.toStdString();
        // Read at the first run only: a bad mode set now changes nothing in this load.
        plugin.set("SetImageResizeMode", QStringLiteral("gdi"));
        plugin.set("SetScreenResolution", QStringLiteral("kaputt"));
        EXPECT_EQ(plugin.run2(), PELVARO_STATUS_OK);
    }
    {
        Loaded plugin(info.DllPath);
        plugin.set("SetImageResizeMode", QStringLiteral("gdi"));
        // The same value that was ignored above now fails the run, as it was set before the first
        // run of this load. So it was the moment of setting, not the value, that made the
        // difference.
        EXPECT_EQ(plugin.run2(), PELVARO_STATUS_ERROR);
    }
}

// A design plug-in's error in front of the customer, on each of the station's
// screens (ctest -L DesignPluginErrorLook): the box its own copy of the station's
// libraries shows is the kiosk's, inside the screen, with finger-sized buttons,
// and a tap on "OK" ends the failed run.
class DesignPluginErrorLook : public DesignPluginTest
{
};

TEST_F(DesignPluginErrorLook, AFailedRunShowsTheKioskBoxAtTouchSize)
{
    // The size checks only mean something on the station's screens, so an ordinary run skips the
    // test and does not fail.
    if (!OnAStationScreen())
        GTEST_SKIP() << "runs on the four station screens only (ctest -L DesignPluginErrorLook)";
    unattended.reset(); // the box shows and waits for a tap

    TPluginRunner runner;
    QString error;
    {
        // The watch has to exist before the run starts: the box waits for its answer inside the
        // run, so nothing after that call could tap it.
        ErrorBoxWatch box(QStringLiteral("DesignPluginError"));
        error = run("throw", runner);
        box.poll.stop();
        ASSERT_GE(box.attempts, 1) << "no box showed the run's error";
        EXPECT_EQ(box.kind, QStringLiteral("kiosk"));
        EXPECT_EQ(box.title, QStringLiteral("Fehler"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("Fehler beim Ausführen des Plugin"))) << box.text.toStdString();
        // One caption means one button, so the customer has "OK" as the only way on.
        EXPECT_EQ(box.captions.size(), 1) << box.captions.join(u'|').toStdString();
        EXPECT_TRUE(box.faults.isEmpty()) << box.faults.join(u'\n').toStdString();
        EXPECT_FALSE(box.forced) << "a tap on OK did not answer the box";
    }
    // As in the unattended case, the runner must not throw: the customer has already seen the box
    // and gets no second message.
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(runner.Positions().empty());
}

} // namespace pelvaro::test
