// The installed plug-ins as the program folder shows them.

#include "pluginstation.h"

#include "business/plugin/uplugininfo.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/plugin/upluginsettings.h"
#include "business/plugin/upluginversion.h"
#include "business/settings/usystemsettings.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

QStringList Ids(const TPluginInfoCrawler &crawler)
{
    QStringList ids;
    for (const auto &info : crawler.Items())
        ids << info->Settings().Id + u'@' + QFileInfo(info->DllPath).fileName();
    return ids;
}

TEST(PluginInfoCrawler, FindsFoldersHoldingTheirLibraryInNameOrder)
{
    PluginStation station;
    // The arguments are the library to stage, the folder it goes into, the version and the name
    // for its description.
    station.install(QStringLiteral("fixture_good"), QStringLiteral("kalender"), QStringLiteral("1.2"),
                    QStringLiteral("Kalender"));
    // Installed after "kalender" but expected before it, so the order has to come from the name
    // and not from the time of installation.
    station.install(QStringLiteral("fixture_oldbuild"), QStringLiteral("fotobuch"));
    // A folder whose library has another name is no plug-in.
    const QString foo = station.pluginsDir() + QStringLiteral("/foo");
    QDir().mkpath(foo);
    QFile::copy(PluginStation::fixtureLibrary(QStringLiteral("fixture_good")), foo + QStringLiteral("/bar.so"));
    // With a description in place, the library's name (bar.so in foo) is what keeps this folder
    // out of the list.
    station.writeDescription(foo, QStringLiteral("foo"), QStringLiteral("1"), QStringLiteral("Foo"));
    // Files directly in plugins and deeper folders are not looked at.
    QFile::copy(PluginStation::fixtureLibrary(QStringLiteral("fixture_good")),
                station.pluginsDir() + QStringLiteral("/loose.so"));
    station.install(QStringLiteral("fixture_good"), QStringLiteral("kalender/tief"));

    TPluginInfoCrawler crawler;
    crawler.Scan();
    EXPECT_EQ(Ids(crawler), (QStringList{QStringLiteral("fotobuch@fotobuch.so"), QStringLiteral("kalender@kalender.so")}));
    // Asked for in capitals although the folder and id are lower case: the lookup ignores case.
    const TPluginInfo &kalender = *crawler.FindById(QStringLiteral("KALENDER"));
    EXPECT_EQ(kalender.Settings().Name, QStringLiteral("Kalender"));
    EXPECT_EQ(kalender.Settings().Version, QStringLiteral("1.2"));
    EXPECT_EQ(kalender.Settings().Description, QStringLiteral("Beschreibung von Kalender"));
    EXPECT_EQ(kalender.FileVersion, QStringLiteral("2.0.0.0"));
    EXPECT_EQ(crawler.FindById(QStringLiteral("fotobuch"))->FileVersion, QStringLiteral("0.0.0.7"));
    EXPECT_EQ(kalender.GetRelativeDirectory(), QStringLiteral("plugins/kalender"));
    EXPECT_EQ(crawler.FindById(QStringLiteral("foo")), nullptr);
}

TEST(PluginInfoCrawler, NoPluginsFolderGivesAnEmptyList)
{
    PluginStation station;
    // Scan has to cope with a missing folder here, not just an empty one, and must neither throw
    // nor report an entry.
    QDir(station.pluginsDir()).removeRecursively();
    TPluginInfoCrawler crawler;
    crawler.Scan();
    EXPECT_EQ(crawler.Count(), 0);
}

TEST(PluginInfoCrawler, SameIdTwiceLooksUpTheLast)
{
    PluginStation station;
    station.install(QStringLiteral("fixture_good"), QStringLiteral("a"));
    station.install(QStringLiteral("fixture_good"), QStringLiteral("b"));
    // Both descriptions are rewritten after the install, so the folders a and b keep their own
    // library names while their ids differ in case alone.
    station.writeDescription(station.pluginsDir() + QStringLiteral("/a"), QStringLiteral("same"), QStringLiteral("1"),
                             QStringLiteral("Erster"));
    station.writeDescription(station.pluginsDir() + QStringLiteral("/b"), QStringLiteral("Same"), QStringLiteral("2"),
                             QStringLiteral("Zweiter"));
    TPluginInfoCrawler crawler;
    crawler.Scan();
    // The scan keeps both entries. The lookup ignores case, so "SAME" matches either one, and the
    // later folder b wins.
    ASSERT_EQ(crawler.Count(), 2);
    EXPECT_EQ(crawler.FindById(QStringLiteral("SAME"))->Settings().Name, QStringLiteral("Zweiter"));
}

TEST(PluginInfoCrawler, DamagedDescriptionEndsTheScanWithItsError)
{
    PluginStation station;
    station.install(QStringLiteral("fixture_good"), QStringLiteral("a"));
    station.install(QStringLiteral("fixture_good"), QStringLiteral("b"));
    station.install(QStringLiteral("fixture_good"), QStringLiteral("c"));
    // Overwrites the archive of the middle folder. With a sound folder on each side, the test can
    // tell what happens to entries before and after the damaged one.
    station.scratch().write(QStringLiteral("station/plugins/b/system.zip"), "PK broken");
    TPluginInfoCrawler crawler;
    try {
        crawler.Scan();
        // Leaves the test at once, so the list is not compared when Scan raised nothing.
        FAIL() << "no error";
    } catch (const std::exception &e) {
        // The chain text begins with the outermost context, which names the step that failed:
        // loading one plug-in's info.
        EXPECT_TRUE(ChainText(e).startsWith(QStringLiteral("TPluginInfo.Load"))) << ChainText(e).toStdString();
    }
    // The entry read before the error stays in the list. Scanning stops at b, so the intact c is
    // missing as well.
    EXPECT_EQ(Ids(crawler), QStringList{QStringLiteral("a@a.so")});
}

TEST(PluginSettings, IsNeverWrittenAndTakesAListedEntry)
{
    TPluginSettings settings;
    EXPECT_THROW(settings.Save(), Exception);
    TSystemSettingsPlugin entry;
    entry.Name = QStringLiteral("kalender");
    entry.Title = QStringLiteral("Kalender");
    // The names shift by one: the entry's Name is the technical id and becomes Id, while its Title
    // is the display text and becomes Name.
    settings.AssignFromSystemPlugin(entry);
    EXPECT_EQ(settings.Id, QStringLiteral("kalender"));
    EXPECT_EQ(settings.Name, QStringLiteral("Kalender"));
}

TEST(PluginVersion, ComparesNumberByNumber)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    for (const Case &c : std::initializer_list<Case>{{"1.10", "1.9", 1},
                                                     {"1.9", "1.10", -1},
                                                     {"1.2", "1.2.0.0", 0},
                                                     {"1.2", "1.2.5", -1},
                                                     {"1.2.3.4", "1.2.3", 1},
                                                     {"", "0.0.0.0", 0},
                                                     {"", "0.0.0.1", -1},
                                                     {"Version Info Not Available", "1", -1},
                                                     {"2.0.0.0", "10", -1}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(PluginVersion::Compare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
    }
}

// A plug-in exports the interface and nothing else.
TEST(PluginLibrary, FixtureExportsOnlyTheInterface)
{
    QProcess nm;
    // Lists the dynamic symbols the library itself defines. Symbols it imports are left out by
    // --defined-only, otherwise they would count as exports.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    PluginStation::fixtureLibrary(QStringLiteral("fixture_good"))});
    // Waits without a time limit. The result is false if nm could not be started, which ends the
    // test before an empty list is compared.
    ASSERT_TRUE(nm.waitForFinished(-1));
    QStringList names;
    // The name is the last of the blank-separated fields in a line of nm's output.
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u' ', -1);
    // Sorting makes the comparison independent of the order nm prints. The whole list is then
    // compared as one text, so an extra symbol fails the test just as a missing one does.
    names.sort();
    EXPECT_EQ(names.join(u' ').toStdString(),
              "FreeString GetBrowseDir GetPluginInterfaceVersion RegisterImageViewerCallback2 "
              "RegisterImageViewerReadOnlyCallback RegisterPreislisteCallback Run Run2 SetBrowseDrive "
              "SetBrowseInitialDir SetCountry SetDebugLogging SetImageResizeMode SetPluginData SetScreenResolution");
}

} // namespace
} // namespace pelvaro::test
