// The three staged design plug-ins through the station's runner: each loads
// with its own settings root and texts, shows its wizard, and ends without a
// line when the customer leaves; a package zipped from a staged plug-in
// installs with the installer and runs.

#include "errorboxwatch.h"
#include "pluginstation.h"
#include "wizardcustomer.h"

#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/plugin/upluginrunner.h"
#include "system/uexception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Leaves the wizard by its close box as soon as it shows; what it showed.
struct WizardLeaver
{
    QTimer poll;
    QString title;
    bool categoryStep = false;
    WizardLeaver()
    {
        // Ticks arrive only while an event loop runs, here the one that turns inside Execute while
        // the wizard is open. The leaver therefore has to exist before Execute is called, or
        // nothing would close the window and the call would not come back.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"FrmPluginWizard" || !w->isVisible())
                    continue;
                // Stopped before the close, so that no later tick finds the window again and
                // overwrites what was kept.
                poll.stop();
                title = Kept(w->property("windowTitle").toString());
                // Looked up before the window closes. findChild searches the whole tree below the
                // window and finds hidden widgets too, so the flag says that the step was built,
                // not that it was the page on view.
                auto *step = w->findChild<QWidget *>(QStringLiteral("FraKategorieAuswahl"));
                categoryStep = step != nullptr;
                w->close();
            }
        });
        poll.start(20);
    }
};

struct Product
{
    const char *id;
    const char *name;
    bool country;
};

// The id serves as XML element, library file name and settings key, the name as the text in window
// title and log. For the first row that means kalender.so and a title ending in " - Kalender".
const Product kProducts[] = {{"kalender", "Kalender", true}, {"fotobuch", "Fotobuch", false},
                             {"karvel", "Karvel", false}};

} // namespace

TEST(ProductPlugins, EachRunsItsWizardAndLeavesWithoutALine)
{
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    for (const Product &p : kProducts) {
        SCOPED_TRACE(p.id);
        PluginStation station(QByteArray("<") + p.id + " title=\"x\" currVersion=\"1.0\" minVersion=\"1.0\" "
                              "minBuild=\"1.0.0.0\"/>");
        const QString id = QString::fromLatin1(p.id);
        const QString folder = station.installStaged(id);
        // A failed ASSERT returns from the whole test, so the products after this one are not run
        // either; the EXPECT checks below let the loop go on.
        ASSERT_FALSE(folder.isEmpty());
        // The staged catalogue is packed with the demo's keys; this station has its own.
        station.writeDescription(folder, id, QStringLiteral("1.0"), QString::fromLatin1(p.name));
        TPluginInfo info;
        info.DllPath = folder + u'/' + id + QStringLiteral(".so");
        info.Load();
        TAuftrag order;
        TPluginRunner runner;
        WizardLeaver leaver;
        // Returns only after the leaver has closed the wizard, so the title, the flag and the log
        // are complete when they are read below.
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_TRUE(runner.Positions().empty());
        EXPECT_TRUE(leaver.categoryStep) << "the wizard with its category step";
        EXPECT_TRUE(leaver.title.endsWith(QStringLiteral(" - ") + QString::fromLatin1(p.name)))
            << leaver.title.toStdString();
        const QString log = station.logText();
        EXPECT_TRUE(log.contains(QStringLiteral("Initializing %1 Plugin").arg(QString::fromLatin1(p.name))));
        EXPECT_TRUE(log.contains(QStringLiteral("Running %1 Plugin").arg(QString::fromLatin1(p.name))));
        EXPECT_FALSE(log.contains(QStringLiteral("Error in")));
        // Its own entry in the dealer's settings, below the station's working directory.
        TApplicationSettings::Instance().UserSettings().Reload();
        const TPluginConcreteUserSettings *entry =
            TApplicationSettings::Instance().UserSettings().Plugins.FindPluginSetting(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->WorkingDirectory.Text().endsWith(QStringLiteral("plugins/") + id + u'/'))
            << entry->WorkingDirectory.Text().toStdString();
    }
}

// Each product's own copy of the station's libraries shows a failed run (its
// temp folder cannot be made) in the kiosk's box, at touch size on each of the
// station's screens (ctest -L ProductErrorLook).
TEST(ProductErrorLook, EachProductsFailedRunShowsTheKioskBox)
{
    // GTEST_SKIP returns from the test, so on other screens no station is set up at all.
    if (!OnAStationScreen())
        GTEST_SKIP() << "runs on the four station screens only (ctest -L ProductErrorLook)";
    for (const Product &p : kProducts) {
        SCOPED_TRACE(p.id);
        PluginStation station(QByteArray("<") + p.id + " title=\"x\" currVersion=\"1.0\" minVersion=\"1.0\" "
                              "minBuild=\"1.0.0.0\"/>");
        const QString id = QString::fromLatin1(p.id);
        const QString folder = station.installStaged(id);
        ASSERT_FALSE(folder.isEmpty());
        station.writeDescription(folder, id, QStringLiteral("1.0"), QString::fromLatin1(p.name));
        // A file where the run's temp folder goes.
        const QString work = station.homeDir() + QStringLiteral("/work/plugins/") + id;
        ASSERT_TRUE(QDir().mkpath(work));
        // Opening for writing creates an empty file named temp. A directory cannot be made under a
        // name that a file holds, so the run fails at that step whatever rights the user has.
        QFile blocker(work + QStringLiteral("/temp"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TPluginInfo info;
        info.DllPath = folder + u'/' + id + QStringLiteral(".so");
        info.Load();
        TAuftrag order;
        TPluginRunner runner;
        {
            // The watch must be in place before Execute, since the box opens and is answered
            // during that call. The inner block ends the watch before the runner's positions are
            // looked at.
            ErrorBoxWatch box(QStringLiteral("ProductError-") + id);
            // The error is expected to reach the customer as a box and not to leave Execute as an
            // exception.
            EXPECT_NO_THROW(runner.Execute(info, QString(), order));
            box.poll.stop();
            // Asserted first, because without a box the fields checked below would describe
            // nothing.
            ASSERT_GE(box.attempts, 1) << "no box showed the run's error";
            EXPECT_EQ(box.kind, QStringLiteral("kiosk"));
            EXPECT_EQ(box.title, QStringLiteral("Fehler"));
            EXPECT_TRUE(box.text.contains(QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses.")))
                << box.text.toStdString();
            EXPECT_EQ(box.captions.size(), 1) << box.captions.join(u'|').toStdString();
            EXPECT_TRUE(box.faults.isEmpty()) << box.faults.join(u'\n').toStdString();
            EXPECT_FALSE(box.forced) << "a tap on OK did not answer the box";
        }
        EXPECT_TRUE(runner.Positions().empty());
    }
}

TEST(ProductPlugins, APackageOfAStagedPlugInInstallsAndRuns)
{
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    // The station's own entry says 1.0 while the package is described as 2.0, so the version read
    // after loading shows that the description came from the package.
    PluginStation station("<karvel title=\"x\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>");
    // The package: the staged folder as karvel/ with the station's description file.
    const QString work = station.scratch().file(QStringLiteral("package"));
    // QFile::copy creates no folders and does not overwrite, so the target folder has to be there
    // first.
    QDir().mkpath(work + QStringLiteral("/karvel"));
    ASSERT_TRUE(QFile::copy(programDir() + QStringLiteral("/plugins/karvel/karvel.so"),
                            work + QStringLiteral("/karvel/karvel.so")));
    station.writeDescription(work + QStringLiteral("/karvel"), QStringLiteral("karvel"), QStringLiteral("2.0"),
                             QStringLiteral("Karvel"));
    const QString zip = station.scratch().file(QStringLiteral("karvel.zip"));
    QProcess pack;
    // The script names its files relative to this folder, which makes the archive's entries
    // karvel/karvel.so and karvel/system.zip. With -c, sys.argv[1] is the first argument after the
    // script, the zip's path. A file that is absent raises an error in Python and shows as a
    // non-zero exit code.
    pack.setWorkingDirectory(work);
    pack.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                               "    z.write('karvel/karvel.so'); z.write('karvel/system.zip')\n"),
                zip});
    ASSERT_TRUE(pack.waitForFinished(-1));
    ASSERT_EQ(pack.exitCode(), 0) << pack.readAllStandardError().toStdString();

    // The copy takes over the file's permissions, so it can be started from the station's program
    // folder.
    ASSERT_TRUE(QFile::copy(PluginStation::installerProgram(),
                            station.programDir() + QStringLiteral("/pelvaro-plugininstall")));
    QProcess tool;
    tool.start(station.programDir() + QStringLiteral("/pelvaro-plugininstall"),
               {QStringLiteral("--dir"), station.programDir(), QStringLiteral("--id"), QStringLiteral("karvel"), zip});
    // -1 waits without a time limit; false then means that the tool did not start or did not end
    // properly, and its exit code would say nothing.
    ASSERT_TRUE(tool.waitForFinished(-1));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    TPluginInfo info;
    info.DllPath = station.pluginsDir() + QStringLiteral("/karvel/karvel.so");
    info.Load();
    EXPECT_EQ(info.Settings().Version, QStringLiteral("2.0"));
    TAuftrag order;
    TPluginRunner runner;
    WizardLeaver leaver;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    // The leaver fills the title only from a visible wizard, so a text here proves that the
    // installed plug-in showed one.
    EXPECT_FALSE(leaver.title.isEmpty());
    EXPECT_TRUE(runner.Positions().empty());
}

} // namespace pelvaro::test
