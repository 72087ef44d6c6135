// The catalogue and package downloads against the test lab: first installs,
// updates with their ".bak" copies, the query the lab gets, and every lab
// fault leaving the installed catalogue and packages byte for byte as they were.

#include "lab/labprocess.h"
#include "plugin/common/vorlagen/upluginprojekttemplatecrawler.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedefinitionrepository.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "system/net/uhttpclient.h"
#include "templatetestsupport.h"

#include "system/files/ufiletools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace tst_templatedownloader {

using namespace pelvaro;
using namespace pelvaro::test;

// Gives each test its own lab, keys file and scratch folder. The template folder m_folder is not
// created here, so a first download also has to work without it. The helpers build a new
// downloader for each call, which keeps state from leaking between two downloads of one test.
class TemplateDownloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_keys is a member and so already written when this runs; the lab is given the same file
        // and therefore packs with the password the station reads with.
        m_lab = StartTemplateLab(m_keys.path());
        m_folder = m_dir.path() + QStringLiteral("/vorlagen.prj");
    }

    void configure(TPluginProjektTemplateAbstractDownloader &d)
    {
        // The time limits are read at the moment of the call, so a test that wants other limits
        // changes m_timeoutMs and m_deadlineMs before downloading, or overrides the downloader
        // afterwards.
        PointAtTemplateLab(d, *m_lab, {QStringLiteral("5.1.0.3"), QStringLiteral("demo"), 12, 99},
                           QStringLiteral("2.4"), m_timeoutMs, m_deadlineMs);
    }

    void downloadCatalogue()
    {
        TPluginProjektTemplateDefinitionDownloader d(m_folder);
        configure(d);
        d.Execute();
    }

    void downloadPackage(const QString &id, std::int64_t size = 0)
    {
        TPluginProjektTemplateDownloader d(m_folder);
        configure(d);
        d.Execute(id, size);
    }

    void serviceSettings(const QJsonObject &settings)
    {
        m_lab->control({{QStringLiteral("pluginprojecttemplate"), settings}});
    }

    bool exists(const QString &rel) const { return QFileInfo::exists(m_folder + u'/' + rel); }

    // The lab's package "winterzauber" from now on in that version.
    void packageVersion(const QString &version)
    {
        // The empty settings are sent only for the reply, which carries the packages the service
        // offers at present.
        QJsonObject settings =
            m_lab->control({{"pluginprojecttemplate", QJsonObject{}}}).value("pluginprojecttemplate").toObject();
        QJsonObject packages = settings.value("packages").toObject();
        QJsonArray kalender = packages.value("kalender").toArray();
        // Qt's JSON values are copies, so changing p alone has no effect: it is put back into the
        // array, the array into the packages and the packages into the settings.
        QJsonObject p = kalender[0].toObject();
        p["version"] = version;
        kalender[0] = p;
        packages["kalender"] = kalender;
        serviceSettings({{"packages", packages}});
    }

    // Runs a forked helper that updates the catalogue or the package and kills
    // itself at its step number killAt (a change in the folder, a progress
    // report); true when it got through.
    bool updateKilledAt(bool catalogue, int killAt)
    {
        // The result is -1 for a helper that was killed, 0 for one that got through and 3 for one
        // that ended with an exception.
        const int exit = RunForked([&] {
            // The counter is raised in the helper process only, so each new fork starts again from
            // 0.
            static int steps = 0;
            const auto step = [killAt] {
                // SIGKILL cannot be caught: no destructor or handler runs, and the folder stays
                // exactly as this step left it.
                if (++steps == killAt)
                    raise(SIGKILL);
            };
            // The hook is static, but it is set in the helper, so downloads in the test process
            // itself are not affected.
            TPluginProjektTemplateAbstractDownloader::AfterChange = step;
            try {
                if (catalogue) {
                    TPluginProjektTemplateDefinitionDownloader d(m_folder);
                    configure(d);
                    d.OnProgress = [step](int, int) { step(); };
                    d.Execute();
                } else {
                    TPluginProjektTemplateDownloader d(m_folder);
                    configure(d);
                    d.OnProgress = [step](int, int) { step(); };
                    d.Execute(QStringLiteral("winterzauber"));
                }
            } catch (...) {
                return 3;
            }
            return 0;
        });
        // An exception in the helper is a failure of the test, not a third outcome: an update may
        // be interrupted or complete, but not refused.
        EXPECT_TRUE(exit == -1 || exit == 0) << exit;
        return exit == 0;
    }

    // Each request's time-out and the whole download's deadline; short only
    // where a silent lab is the subject.
    int m_timeoutMs = 20000;
    int m_deadlineMs = 60000;
    // Members are destroyed in reverse order, so the lab goes before the folder and the keys file
    // it was started with.
    TemplateKeysFile m_keys;
    ScratchDir m_dir;
    std::unique_ptr<LabProcess> m_lab;
    QString m_folder;
};

TEST_F(TemplateDownloads, FirstCatalogueThenUpdateLeavesNoDownloadNorBackup)
{
    downloadCatalogue();
    EXPECT_TRUE(exists("config.zip"));
    EXPECT_TRUE(exists("preview/winterzauber.jpg"));
    EXPECT_FALSE(exists("config.zip.bak"));
    EXPECT_FALSE(exists("preview.bak"));
    EXPECT_FALSE(exists(".staging"));
    auto repo = CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder);
    ASSERT_NE(repo->GetTemplate("winterzauber", true), nullptr);
    // The version is compared as text, "1.10" with its final zero.
    EXPECT_EQ(repo->GetTemplate("winterzauber", true)->Version, "1.10");
    EXPECT_GT(repo->GetTemplate("winterzauber", true)->Size, 0);

    // The first of the two downloads goes from version 1 to 2, the second replaces version 2 by
    // itself. Together they show that backups do not pile up, whether or not the version changes.
    serviceSettings({{"catalogueversion", "2"}});
    downloadCatalogue();
    downloadCatalogue();
    for (const char *left : {"config.zip.bak", "preview.bak", "config.zip.bak.2", "template.zip", ".staging"})
        EXPECT_FALSE(exists(QString::fromLatin1(left))) << left;
    EXPECT_EQ(CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder)->Version(), "2");
}

TEST_F(TemplateDownloads, EntryOfAnUnknownCategoryLeavesTheOthersShown)
{
    serviceSettings({{"fault", "badcategory"}});
    downloadCatalogue();
    // The catalogue as a whole is accepted; the entry with the unknown category is dropped on
    // reading and counted as skipped.
    auto repo = CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder);
    EXPECT_NE(repo->GetTemplate("winterzauber", true), nullptr);
    EXPECT_EQ(repo->GetTemplate("unbekannt", true), nullptr);
    EXPECT_EQ(repo->SkippedEntries(), 1);
}

TEST_F(TemplateDownloads, QueryCarriesThePluginKeysInOrder)
{
    downloadCatalogue();
    downloadPackage(QStringLiteral("winterzauber"));
    const QList<QJsonObject> queries = m_lab->journalFor(QStringLiteral("pluginprojecttemplate"));
    // Exactly one request per download is expected, so an added retry or a preliminary request
    // would fail here.
    ASSERT_EQ(queries.size(), 2);
    const QStringList keys = {"version", "dist", "znr", "plugin", "pluginversion", "target", "objectid"};
    const QStringList list = {"5.1.0.3", "demo", "0012", "kalender", "2.4", "list", ""};
    const QStringList file = {"5.1.0.3", "demo", "0012", "kalender", "2.4", "file", "winterzauber"};
    for (int q = 0; q < 2; ++q) {
        // The lab records the query as an array of key and value pairs, which keeps the order sent
        // and the empty objectid of the list request. The station number 12 has to arrive as
        // "0012".
        const QJsonArray pairs = queries[q].value("query").toArray();
        ASSERT_EQ(pairs.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(pairs[i].toArray()[0].toString(), keys[i]);
            EXPECT_EQ(pairs[i].toArray()[1].toString(), (q == 0 ? list : file)[i]);
        }
    }
}

TEST_F(TemplateDownloads, InstallThenUpdateMovesTheOldPackageAside)
{
    downloadPackage(QStringLiteral("winterzauber"));
    EXPECT_TRUE(exists("winterzauber/version.txt"));
    EXPECT_TRUE(exists("winterzauber/wand-a4/winter-01.xml"));
    EXPECT_FALSE(exists("winterzauber.bak"));

    // Raises the offered package from 1.10 to 1.11. Each level is written back because the JSON
    // values are copies.
    QJsonObject settings = m_lab->control({{"pluginprojecttemplate", QJsonObject{}}}).value("pluginprojecttemplate").toObject();
    QJsonObject packages = settings.value("packages").toObject();
    QJsonArray kalender = packages.value("kalender").toArray();
    QJsonObject p = kalender[0].toObject();
    p["version"] = "1.11";
    kalender[0] = p;
    packages["kalender"] = kalender;
    serviceSettings({{"packages", packages}});

    // The first call replaces 1.10 by 1.11, the second installs 1.11 over itself, which is when a
    // backup of a backup could arise.
    downloadPackage(QStringLiteral("winterzauber"));
    downloadPackage(QStringLiteral("winterzauber"));
    TPluginProjektTemplateCrawler crawler;
    crawler.Execute(m_folder);
    ASSERT_EQ(crawler.Entries().size(), 1u);  // the backup is no package
    EXPECT_EQ(crawler.Entries()[0]->Version, "1.11");
    for (const char *left : {"winterzauber.bak", "winterzauber.bak.bak", "template.zip"})
        EXPECT_FALSE(exists(QString::fromLatin1(left))) << left;
}

// Whatever the lab does wrong, what is installed stays byte for byte.
TEST_F(TemplateDownloads, LabFaultsLeaveTheInstallationAsItWas)
{
    downloadCatalogue();
    downloadPackage(QStringLiteral("winterzauber"));
    const QStringList excluded = {QStringLiteral("template.zip")};
    // This is the reference state for all the cases below; none of them may change it, so it is
    // taken only once.
    const std::string before = Snapshot(m_folder, excluded);
    // Guards the comparison: without an installed package, two nearly empty snapshots would agree
    // and prove nothing.
    ASSERT_NE(before.find("winterzauber/version.txt"), std::string::npos);

    struct Case { const char *serverFault; const char *serviceFault; bool packageOnly; };
    // The first name is a fault of the lab's whole server, the second one of the template
    // service's answer, and at most one is set per case. Ten cases run for catalogue and package,
    // two for the package alone, which makes 22 downloads that must all fail.
    const Case cases[] = {
        {"refused", "none", false},   {"http500", "none", false},  {"delay", "none", false},
        {"drop", "none", false},      {"notxml", "none", false},   {"none", "html", false},
        {"none", "truncated", false}, {"none", "escape", false},   {"none", "foreign", false},
        {"none", "bomb", false},      {"none", "badlayout", true}, {"none", "emptyversion", true},
    };
    for (const Case &c : cases) {
        for (const bool catalogue : {true, false}) {
            if (catalogue && c.packageOnly)
                continue;
            const std::string what = std::string(c.serverFault) + "/" + c.serviceFault
                + (catalogue ? " catalogue" : " package");
            m_lab->setFaultAll(QString::fromLatin1(c.serverFault), 10.0);
            serviceSettings({{"fault", QString::fromLatin1(c.serviceFault)}});
            // A silent lab is noticed only when a limit runs out, so this case gets 2 and 4
            // seconds instead of 20 and 60; the others fail by their answer and keep the long
            // limits, so that a slow machine does not turn them into time-outs.
            const bool silent = QByteArray(c.serverFault) == "delay";
            m_timeoutMs = silent ? 2000 : 20000;
            m_deadlineMs = silent ? 4000 : 60000;
            try {
                if (catalogue)
                    downloadCatalogue();
                else
                    downloadPackage(QStringLiteral("winterzauber"));
                ADD_FAILURE() << what << " succeeded";
            } catch (const Exception &e) {
                // The text must turn up somewhere in the chain of exceptions, not necessarily in
                // the outermost one.
                EXPECT_TRUE(ChainText(e).contains("Debugfortschritt")) << ChainText(e).toStdString();
            }
            // Both kinds of fault are reset before anything is checked, so the next case starts
            // from a lab that works.
            m_lab->clearFaults();
            serviceSettings({{"fault", "none"}});
            EXPECT_EQ(Snapshot(m_folder, excluded), before) << what;
            // neither the refused download nor a backup stays behind
            EXPECT_FALSE(exists("template.zip")) << what;
            EXPECT_FALSE(exists("winterzauber.bak")) << what;
            EXPECT_FALSE(exists("config.zip.bak")) << what;
            // The file would lie beside the template folder, outside what the snapshot covers, so
            // it is looked for on its own.
            EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/escape.txt")) << what;
        }
    }
}

// Backups and a download left by an earlier station go with the next update,
// whether it installs or is refused; a download never stays.
TEST_F(TemplateDownloads, LeftoversOfAnEarlierUpdateGoWithTheNext)
{
    downloadCatalogue();
    downloadPackage(QStringLiteral("winterzauber"));
    // Plants a package backup, a catalogue backup and a half-finished download next to the valid
    // installation.
    const auto leave = [this] {
        m_dir.write("vorlagen.prj/winterzauber.bak/version.txt", "1.0");
        m_dir.write("vorlagen.prj/config.zip.bak", "old");
        m_dir.write("vorlagen.prj/template.zip", QByteArray(4 * 1024, 'x'));
    };
    const struct { const char *name; const char *fault; bool installs; } cases[] = {
        {"installed", "none", true},
        {"refused bomb", "bomb", false},
        {"refused truncated", "truncated", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        leave();
        // The fault stays set for both downloads of the case, so a refused package is followed by
        // a refused catalogue.
        serviceSettings({{"fault", QString::fromLatin1(c.fault)}});
        bool installed = true;
        try {
            downloadPackage(QStringLiteral("winterzauber"));
        } catch (const Exception &) {
            installed = false;
        }
        EXPECT_EQ(installed, c.installs);
        // Only what this download is responsible for is checked; the catalogue's backup has its
        // turn after the catalogue download below.
        for (const char *left : {"winterzauber.bak", "template.zip"})
            EXPECT_FALSE(exists(QString::fromLatin1(left))) << left;
        EXPECT_TRUE(exists("winterzauber/version.txt"));
        installed = true;
        // The left-overs are planted again because the package download has already removed some
        // of them.
        leave();
        try {
            downloadCatalogue();
        } catch (const Exception &) {
            installed = false;
        }
        EXPECT_EQ(installed, c.installs);
        for (const char *left : {"config.zip.bak", "template.zip"})
            EXPECT_FALSE(exists(QString::fromLatin1(left))) << left;
        // The real catalogue must survive the clearing of its backup, even when the new one was
        // refused.
        EXPECT_TRUE(exists("config.zip"));
    }
    serviceSettings({{"fault", "none"}});
}

// An update killed at each of its steps in turn (the download written, the
// archive unpacked, each move and removal, each progress report), then the
// plug-in's next start: the catalogue and the package are there, each whole in
// its old or its new version, and nothing else is left in the folder.
TEST_F(TemplateDownloads, AnUpdateKilledAtEveryStepLeavesTheTemplateAfterTheNextStart)
{
    downloadCatalogue();
    downloadPackage(QStringLiteral("winterzauber"));
    const QString installed = m_dir.path() + QStringLiteral("/installiert");
    // The copy lies outside m_folder, so neither an update nor CleanUp can touch it.
    TFileTools::CopyDirectory(m_folder, installed, false);
    const std::string oldPackage = Snapshot(m_folder + QStringLiteral("/winterzauber"));
    const auto restore = [&] {
        // An ASSERT in a lambda leaves just the lambda, so a failure here is recorded but does not
        // stop the loop.
        ASSERT_TRUE(QDir(m_folder).removeRecursively());
        TFileTools::CopyDirectory(installed, m_folder, false);
    };
    // From here on the lab offers the new versions. They are installed once to obtain the new
    // package's snapshot; restore() then brings the old state back before each attempt.
    packageVersion(QStringLiteral("1.11"));
    serviceSettings({{"catalogueversion", "2"}});
    downloadCatalogue();
    downloadPackage(QStringLiteral("winterzauber"));
    const std::string newPackage = Snapshot(m_folder + QStringLiteral("/winterzauber"));
    // If both versions had the same content, the check for old or new below could not tell a mixed
    // state from a whole one.
    ASSERT_NE(oldPackage, newPackage);

    for (const bool catalogue : {false, true}) {
        SCOPED_TRACE(catalogue ? "catalogue" : "package");
        bool finished = false;
        int step = 1;
        // The kill moves one step further each time until an attempt gets through. An update with
        // 7 steps is killed at 1 to 7 and finishes at 8; the loop's increment then leaves step at
        // 9.
        for (; step <= 100 && !finished; ++step) {
            SCOPED_TRACE(step);
            restore();
            // The checks below also run for the attempt that finishes, so a complete update has to
            // meet the same rules as an interrupted one.
            finished = updateKilledAt(catalogue, step);
            // The plug-in's next start.
            TPluginProjektTemplateAbstractDownloader::CleanUp(m_folder);
            // The list includes hidden entries, so a forgotten ".staging" would fail the
            // comparison along with any backup or download.
            EXPECT_EQ(QDir(m_folder)
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                          .join(u' ')
                          .toStdString(),
                      "config.zip preview winterzauber");
            TPluginProjektTemplateCrawler crawler;
            crawler.Execute(m_folder);
            ASSERT_EQ(crawler.Entries().size(), 1u);
            const std::string package = Snapshot(m_folder + QStringLiteral("/winterzauber"));
            // Comparing the whole content with both snapshots rules out a mixture of old and new
            // files, which a look at version.txt would miss.
            EXPECT_TRUE(package == oldPackage || package == newPackage) << package;
            // The lab encrypts each catalogue anew: its version tells which it is.
            QString version;
            EXPECT_NO_THROW(version = CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder)->Version());
            EXPECT_TRUE(version == "1" || version == "2") << version.toStdString();
        }
        EXPECT_TRUE(finished) << "the update took more than 100 steps";
        // A value of 9 or more means at least 7 steps were killed at. With fewer, the hooks would
        // probably no longer be called, and the test would pass without testing much.
        EXPECT_GT(step, 8) << "too few steps to kill at";
    }
}

// The lab's catalogue may come without previews: once it is in, no backup of
// the old previews stays.
TEST_F(TemplateDownloads, ACatalogueWithoutPreviewsLeavesNoBackup)
{
    downloadCatalogue();
    ASSERT_TRUE(exists("preview"));
    // With no packages offered, the catalogue has no entries and therefore no pictures to deliver.
    serviceSettings({{"packages", QJsonObject{{"kalender", QJsonArray{}}}}, {"catalogueversion", "2"}});
    downloadCatalogue();
    EXPECT_EQ(CreateSettings<TPluginProjektTemplateDefinitionRepository>(m_folder)->Version(), "2");
    // The preview folder itself has to go as well: pictures of entries that no longer exist may
    // not outlive them.
    EXPECT_EQ(
        QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
        "config.zip");
}

TEST_F(TemplateDownloads, ByteCapFromTheCatalogueSizeEndsAnOversizedPackage)
{
    serviceSettings({{"packages", QJsonObject{{"kalender", QJsonArray{QJsonObject{
        {"id", "gross"}, {"title", "Gross"}, {"version", "1"}, {"category", "feste"}, {"template", "wand-a4"},
        {"padding", 4 * 1024 * 1024}}}}}}});
    try {
        // The catalogue is made to announce 1000 bytes while the package carries 4194304 bytes of
        // padding, so the cap derived from the size has to end the transfer.
        downloadPackage(QStringLiteral("gross"), 1000);
        ADD_FAILURE() << "a package far above its announced size was installed";
    } catch (const Exception &e) {
        EXPECT_TRUE(ChainText(e).contains("Download")) << ChainText(e).toStdString();
    }
    EXPECT_FALSE(exists("gross"));
    // The same package with a fitting announced size goes through, which shows that the size was
    // the only reason for the refusal above.
    downloadPackage(QStringLiteral("gross"), 4 * 1024 * 1024);
    EXPECT_TRUE(exists("gross/version.txt"));
}

// A package on a slow line: its bytes coming in buy time, however long the
// line needs; a line that falls silent or trickles below the slowest rate
// ends the download, and the installed version stays as it was. The test
// sets a short deadline and a slowest rate of its own.
struct SlowLineCase
{
    const char *name;
    // Used with minRate: the line is acceptable as long as this rate stays above the slowest one
    // allowed.
    double rate;         // bytes a second the lab sends the package at
    int stallAfter;      // the line falls silent that far into the package (-1: never)
    int timeoutMs;       // the station's time-out
    std::int64_t minRate;
    bool installs;
};

// With 512 KiB of padding, the first line at 160 KiB a second needs about 3.2 seconds, well past
// the 1 second deadline, yet stays above its minimum of 16 KiB. The second is fast but stops after
// 64 KiB. The third keeps sending 4 KiB a second, so it never falls silent, but remains below its
// minimum of 64 KiB.
const SlowLineCase kSlowLines[] = {
    {"APackageLargerThanTheDeadlinesWorthArrives", 160 * 1024, -1, 20000, 16 * 1024, true},
    {"ASilentLineLeavesTheInstalledVersion", 512 * 1024, 64 * 1024, 1000, 16 * 1024, false},
    {"ATrickleBelowTheSlowestRateLeavesTheInstalledVersion", 4 * 1024, -1, 20000, 64 * 1024, false},
};

// TemplateDownloads is already a test fixture, so the parameter comes in through
// WithParamInterface; deriving from TestWithParam as well would bring in a second Test base.
class TemplateSlowLine : public TemplateDownloads, public ::testing::WithParamInterface<SlowLineCase>
{
protected:
    // Replaces the whole package list, so "gross" is the only package the lab offers afterwards.
    void offer(const QString &version)
    {
        serviceSettings({{"packages", QJsonObject{{"kalender", QJsonArray{QJsonObject{
            {"id", "gross"}, {"title", "Gross"}, {"version", version}, {"category", "feste"},
            {"template", "wand-a4"}, {"padding", 512 * 1024}}}}}}});
    }
};

TEST_P(TemplateSlowLine, UpdateThroughAThrottledLine)
{
    const SlowLineCase &c = GetParam();
    offer(QStringLiteral("1"));
    // Version 1 is installed before the line is throttled, so there is an installed version that a
    // failed update could damage.
    downloadPackage(QStringLiteral("gross"));
    const std::string before = Snapshot(m_folder, {QStringLiteral("template.zip")});
    offer(QStringLiteral("2"));
    // The fault is limited to one use on the template route, which is the update below.
    QJsonObject fault{{"server", 0}, {"kind", "throttle"}, {"route", "pluginprojecttemplate"}, {"rate", c.rate},
                      {"times", 1}};
    if (c.stallAfter >= 0) {
        fault.insert("after_bytes", c.stallAfter);
        // The pause has to outlast the station's patience: that case allows 3 x 1000 ms of
        // silence, the lab stays quiet for 30 seconds.
        fault.insert("seconds", 30.0);
    }
    m_lab->control({{"fault", fault}});

    TPluginProjektTemplateDownloader d(m_folder);
    configure(d);
    // These settings follow configure() because it assigns both Deadline and ConfigureClient and
    // would overwrite them.
    d.Deadline = 1000;
    d.ConfigureClient = [&c](THttpClient &client) {
        // The client is configured anew through this hook, so it has to set the ordinary time-outs
        // too; it replaces the hook from configure() rather than adding to it.
        client.SetTimeouts(c.timeoutMs);
        client.MovingSilence = 3 * c.timeoutMs;  // the real figure is most of a minute
        client.MinRate = c.minRate;
    };
    QElapsedTimer clock;
    clock.start();
    try {
        d.Execute(QStringLiteral("gross"));
        ASSERT_TRUE(c.installs) << "the download went through";
        // At least 2000 ms for a deadline of 1000 ms: this proves that the transfer really
        // outlived the deadline and was not simply quick.
        EXPECT_GE(clock.elapsed(), 2 * d.Deadline) << "the package took well beyond the deadline";
        QFile version(m_folder + QStringLiteral("/gross/version.txt"));
        ASSERT_TRUE(version.open(QIODevice::ReadOnly));
        EXPECT_EQ(version.readAll().trimmed(), QByteArray("2"));
    } catch (const Exception &e) {
        ASSERT_FALSE(c.installs) << ChainText(e).toStdString();
        // Silence and trickle must both be reported as a time-out, not as a damaged package.
        EXPECT_TRUE(ChainText(e).contains("time-out")) << ChainText(e).toStdString();
        EXPECT_EQ(Snapshot(m_folder, {QStringLiteral("template.zip")}), before);
    }
    // Checked for all outcomes: neither the partial download nor the old version's backup may
    // remain, installed or not.
    EXPECT_FALSE(exists("template.zip"));
    EXPECT_FALSE(exists("gross.bak"));
}

// GoogleTest builds the test's name from this text, so the names in the table have to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lab, TemplateSlowLine, ::testing::ValuesIn(kSlowLines),
                         [](const ::testing::TestParamInfo<SlowLineCase> &info) { return std::string(info.param.name); });

TEST_F(TemplateDownloads, CancelEndsAStalledDownload)
{
    downloadPackage(QStringLiteral("winterzauber"));
    const std::string before = Snapshot(m_folder, {QStringLiteral("template.zip")});
    m_lab->setFaultAll(QStringLiteral("delay"), 60.0);
    // The flag is shared between the downloader and the cancelling thread, hence the atomic value
    // and the shared ownership.
    auto token = std::make_shared<std::atomic<bool>>(false);
    TPluginProjektTemplateDownloader d(m_folder);
    configure(d);
    // Deadline and time-outs are both set to 60 seconds, so that nothing but the cancel can end
    // the download early.
    d.Deadline = 60000;
    d.ConfigureClient = [](THttpClient &c) { c.SetTimeouts(60000); };
    d.SetCancelToken(token);
    std::thread canceller([&] {
        // The wait gives the request time to reach the stalled lab, so the cancel hits a download
        // in progress.
        QThread::msleep(300);
        token->store(true);
    });
    try {
        d.Execute(QStringLiteral("winterzauber"));
        ADD_FAILURE() << "cancelled download succeeded";
    } catch (const ApplicationException &e) {
        // Callers recognise a cancel by EAbort in the exception, which sets it apart from a failed
        // download.
        EXPECT_TRUE(e.HasExceptionClass(QStringLiteral("EAbort"))) << ChainText(e).toStdString();
    }
    // The thread uses token by reference, so it has to end before this function's variables go
    // away.
    canceller.join();
    m_lab->clearFaults();
    EXPECT_EQ(Snapshot(m_folder, {QStringLiteral("template.zip")}), before);
}

TEST_F(TemplateDownloads, ProgressRunsUpToTheFixedSteps)
{
    QList<QPair<int, int>> steps;
    TPluginProjektTemplateDefinitionDownloader d(m_folder);
    configure(d);
    d.OnProgress = [&](int kind, int percent) { steps.append({kind, percent}); };
    d.Execute();
    ASSERT_GE(steps.size(), 4);
    // A step is a pair of kind and percent. Kind 1 opens at 0 and may climb to 84 at most, kinds 2
    // and 3 are reported at 80 and 90, and the run closes with kind 0 at 100.
    EXPECT_EQ(steps.first(), qMakePair(1, 0));
    EXPECT_EQ(steps.last(), qMakePair(0, 100));
    EXPECT_TRUE(steps.contains(qMakePair(2, 80)));
    EXPECT_TRUE(steps.contains(qMakePair(3, 90)));
    for (const auto &s : steps) {
        if (s.first == 1) {
            EXPECT_LE(s.second, 84);
        }
    }
}

TEST(TemplateCrawler, BackupsStagingAndUnreadablePackagesAreNoPackages)
{
    ScratchDir dir;
    // Only the first line of version.txt counts; the rest is ignored.
    dir.write("b-paket/version.txt", "2.5\nsonst\n");
    dir.write("b-paket/wand-a4/01.xml", "<pagelayout/>");
    dir.write("b-paket/wand-a4/config.xml", "<x/>");
    dir.write("b-paket/wand-a4/unter/02.XML", "<pagelayout/>");
    dir.write("b-paket/borders/rahmen1/r.png", "x");
    dir.write("b-paket/borders/rahmen2/config.xml", "<x/>");
    // A package without a version.txt is still a package, just with an empty version. An empty
    // version.txt, as in "leer", is an error instead.
    dir.write("a-paket/wand-a4/01.xml", "<pagelayout/>");
    dir.write("a-paket.bak/wand-a4/01.xml", "<pagelayout/>");
    dir.write("preview/a.png", "x");
    dir.write("preview.bak/a.png", "x");
    dir.write(".staging/c/version.txt", "1");
    dir.write("leer/version.txt", "");
    dir.write("kaputt/version.txt", "1.x\n");
    dir.write("config.zip", "x");

    TPluginProjektTemplateCrawler crawler;
    crawler.Execute(dir.path());
    ASSERT_EQ(crawler.Entries().size(), 2u);
    EXPECT_EQ(crawler.Entries()[0]->Name, "a-paket");
    EXPECT_FALSE(crawler.Entries()[0]->HasBorders());
    EXPECT_TRUE(crawler.Entries()[0]->Version.isEmpty());
    TPluginProjektTemplateEntry *b = crawler.GetTemplateEntry("b-paket", false);
    EXPECT_EQ(b->Version, "2.5");
    EXPECT_EQ(b->TemplateIds, QStringList({"wand-a4"}));
    EXPECT_EQ(b->BorderIds, QStringList({"rahmen1", "rahmen2"}));
    EXPECT_TRUE(b->HasTemplate("WAND-A4"));
    // Execute finds the packages but not their layout files; that list exists only after Build,
    // and asking earlier throws.
    EXPECT_THROW(b->GetThemeLayoutFileList(), Exception);
    b->Build();
    // Paths are relative to the package. Subfolders and an upper-case extension count, the
    // template's config.xml does not.
    EXPECT_EQ(b->GetThemeLayoutFileList(), QStringList({"wand-a4/01.xml", "wand-a4/unter/02.XML"}));
    // Package names are matched exactly, unlike the template ids in HasTemplate, which ignore
    // case.
    EXPECT_EQ(crawler.GetTemplateEntry("B-paket", true), nullptr);
    EXPECT_THROW(crawler.GetTemplateEntry("a-paket.bak", false), Exception);
    // Only folders that look like packages but have an unusable version are reported. The backups,
    // the preview folder, ".staging" and the plain file are left out without a mention.
    EXPECT_EQ(crawler.Skipped(), QStringList({"kaputt", "leer"}));

    TPluginProjektTemplateCrawler none;
    // A folder that does not exist counts as one without packages.
    none.Execute(dir.path() + "/fehlt");
    EXPECT_TRUE(none.Entries().empty());
}

}  // namespace tst_templatedownloader
