// A run that ends after an error keeps the project in progress through the
// station's clean-up, and the next run of the plug-in restores it with every
// picture: the design plug-in run by the station's plug-in runner.
//
// After the station ended abnormally in a design (a crash in Run2, the
// watchdog, a kill: a forked copy of this test runs the plug-in and ends so),
// the next start keeps the design aside; it is offered again only on the card
// that holds its pictures, and never after a new order began, however often
// the station ends and starts before that card comes back.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/workdir/ustationrecovery.h"
#include "app/kiosk/ukioskstartup.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/umessagedlg.h"
#include "system/platform/udrivemap.h"
#include "system/platform/ustationwatch.h"
#include "system/files/ufiletools.h"
#include "system/uregistry.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvaro::test {
namespace pluginrecovery_test {

const char *kRecoveryKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="4711" active="True" system="True"><preis>29,9</preis></article>
  </articles>
</artikelstamm>
)XML";

// The autosave files below the plug-in's working folders.
QStringList AutosaveFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/autosave/")))
            files << path;
    }
    return files;
}

// A station with the design fixture installed, run unattended on the recovery catalogue.
struct RecoveryStation
{
    PluginStation station{"<design title=\"Design\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>"};
    const KatalogGuard katalog{LoadKatalog(kRecoveryKatalog)};
    const EnvGuard unattended{"PELVARO_UNATTENDED", QStringLiteral("1")};
    TPluginInfo info;
    TAuftrag auftrag;

    RecoveryStation()
    {
        station.install(QStringLiteral("fixture_design"), QStringLiteral("design"), QStringLiteral("1.0"));
        info.DllPath = station.pluginsDir() + QStringLiteral("/design/design.so");
        info.Load();
    }
};

TEST(PluginRecovery, AfterAnErrorTheNextRunRestoresTheProjectWithEveryPicture)
{
    RecoveryStation rs;
    PluginStation &station = rs.station;
    TPluginInfo &info = rs.info;
    TAuftrag &auftrag = rs.auftrag;
    const auto run = [&](const char *script, TPluginRunner &runner) {
        const EnvGuard guard("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(script));
        try {
            runner.Execute(info, QString(), auftrag);
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    };

    // An error within the last three minutes: the run ends, the autosave stays
    // through the engine's and the station's clean-ups.
    TPluginRunner first;
    ASSERT_EQ(run("autosave", first), QString());
    EXPECT_TRUE(station.logText().contains(QStringLiteral("Keeping autosave folder due to exception")));
    EXPECT_FALSE(AutosaveFiles(station.scratch().path()).isEmpty());

    TPluginRunner second;
    ASSERT_EQ(run("recover", second), QString());
    EXPECT_TRUE(station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << station.logText().right(2000).toStdString();
    ASSERT_EQ(second.Positions().size(), 1u);
    EXPECT_EQ(second.Positions()[0]->Position->Anzahl, 6);
}

TEST(PluginRecovery, ANewCustomerIsOfferedNoRecoveryOfTheLastOnesDesign)
{
    RecoveryStation rs;
    PluginStation &station = rs.station;
    TPluginInfo &info = rs.info;
    TAuftrag &auftrag = rs.auftrag;
    const auto run = [&](const char *script) {
        const EnvGuard guard("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(script));
        TPluginRunner runner;
        runner.Execute(info, QString(), auftrag);
        return runner.Positions().size();
    };

    // The run keeps its autosave for the same customer's retry.
    ASSERT_EQ(run("autosave"), 1u);
    EXPECT_FALSE(AutosaveFiles(station.scratch().path()).isEmpty());
    // The next customer: the kept autosave goes, nothing is offered for recovery.
    TPluginRunner::CleanForNewCustomer();
    EXPECT_TRUE(AutosaveFiles(station.scratch().path()).isEmpty());
    ASSERT_EQ(run("recover"), 1u);
    const QString log = station.logText();
    EXPECT_FALSE(log.contains(QStringLiteral("Recovered "))) << log.right(2000).toStdString();
}

// ---------------------------------------------------------------------------
// After an abnormal end, and after a stop from outside.

// The pictures of the fixture's design on a camera card: "DCIM/bild<page><n>.jpg".
void WriteCard(const QString &folder, int width, QRgb colour)
{
    QDir().mkpath(folder + QStringLiteral("/DCIM"));
    for (int page = 0; page < 3; ++page)
        for (int n = 0; n < 2; ++n) {
            QImage picture(width, width * 3 / 4, QImage::Format_RGB32);
            picture.fill(colour + static_cast<QRgb>(page * 16 + n));
            picture.save(folder + QStringLiteral("/DCIM/bild%1%2.jpg").arg(page).arg(n), "JPEG");
        }
}

struct TAbnormalEnd
{
    const char *name;
    const char *script; // the fixture's script of the design step
    int signal;         // how the station's process ends
    bool watchdog;      // the station's watchdog watches the run
    bool killed;        // the test kills it once the design is autosaved
};

void PrintTo(const TAbnormalEnd &end, std::ostream *os)
{
    *os << end.name;
}

const TAbnormalEnd kAbnormalEnds[] = {
    {"CrashInRun2", "design-crash", SIGSEGV, false, false},
    {"Watchdog", "design-hang", SIGKILL, true, false},
    {"KillInTheDesignStep", "design-wait", SIGKILL, false, true},
};

class AbnormalEndStation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The customer's card in reader E, the same card in reader G, and
        // another customer's card in F whose pictures bear the same names.
        own = rs.station.scratch().file(QStringLiteral("karten/eigene"));
        same = rs.station.scratch().file(QStringLiteral("karten/dieselbe"));
        other = rs.station.scratch().file(QStringLiteral("karten/andere"));
        WriteCard(own, 40, qRgb(40, 90, 140));
        WriteCard(same, 40, qRgb(40, 90, 140));
        WriteCard(other, 64, qRgb(200, 30, 30));
        ASSERT_NE(QFileInfo(own + QStringLiteral("/DCIM/bild00.jpg")).size(),
                  QFileInfo(other + QStringLiteral("/DCIM/bild00.jpg")).size());
        // In the station's registry: the plug-in reads the drive map too.
        TRegistry registry;
        for (const TDriveMapping &reader : {TDriveMapping{QChar(u'E'), own, TDriveKind::Card, QString()},
                                            TDriveMapping{QChar(u'F'), other, TDriveKind::Card, QString()},
                                            TDriveMapping{QChar(u'G'), same, TDriveKind::Card, QString()}})
            TDriveMap::Write(registry, reader);
        // The plug-in is known to the station; a customer's order begins.
        TPluginRunner first;
        run(first, "cancel", QChar());
        TPluginRunner::CleanForNewCustomer();
    }

    void TearDown() override
    {
        TStationRecovery::ForgetKeptDesigns();
        TStationRecovery::MarkEnded();
        TDriveMap::SetSource(nullptr);
    }

    QString run(TPluginRunner &runner, const char *script, QChar drive)
    {
        const EnvGuard guard("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(script));
        runner.BrowseDrive = drive;
        try {
            runner.Execute(rs.info, QString(), rs.auftrag);
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    }

    // The station's process in the design: a fork of this one runs the
    // plug-in on the card in drive (E) and ends as the row says. Its end signal.
    int endInTheDesign(const TAbnormalEnd &end, QChar drive = QChar(u'E'))
    {
        const QString ready = rs.station.scratch().file(QStringLiteral("design-ready"));
        const EnvGuard card("PELVARO_DESIGN_CARD", own);
        const EnvGuard readyFile("PELVARO_DESIGN_READY", ready);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGSEGV, SIG_DFL); // the station's own end, without this program's report
            try {
                TStationRecovery::MarkRunning();
                if (end.watchdog)
                    StationWatch::StartWatchdog(1);
                TPluginRunner runner;
                run(runner, end.script, drive);
            } catch (...) {
            }
            ::_exit(3);
        }
        if (child < 0)
            return -1;
        QElapsedTimer waited;
        waited.start();
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (end.killed && QFileInfo::exists(ready))
                ::kill(child, SIGKILL);
            if (waited.elapsed() > 60000) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -2;
            }
            QThread::msleep(20);
        }
        return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status) - 10;
    }

    // The station starts again: settings read anew, files kept aside, the
    // first screen's new order.
    void restart()
    {
        TApplicationSettings::Instance().UserSettings().Reload();
        ASSERT_TRUE(TStationRecovery::LastRunEndedAbnormally());
        TStationRecovery::RecoverAfterAbnormalEnd();
        TStationRecovery::MarkRunning();
        TPluginRunner::CleanForNewCustomer();
    }

    // The station's process as the kiosk runs it (its watched run around the
    // event loop), waiting for the customer, and stopped from outside by
    // SIGTERM, given twice. What waits: a changed design on card E (the design
    // plug-in's window asks before it closes), or a box of the station's own.
    // The time it took from the first signal to its end, in ms; its exit
    // status (or -1 - signal) in status.
    qint64 stopWhileWaiting(bool design, int &status)
    {
        const QString ready = rs.station.scratch().file(QStringLiteral("design-ready"));
        const EnvGuard card("PELVARO_DESIGN_CARD", own);
        const EnvGuard readyFile("PELVARO_DESIGN_READY", ready);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGSEGV, SIG_DFL);
            int code = 3;
            try {
                // Boxes wait for a tap here.
                qunsetenv("PELVARO_UNATTENDED");
                TKioskStartup startup;
                startup.BeginWatchedRun();
                QTimer::singleShot(0, [this, design, ready] {
                    if (design) {
                        TPluginRunner runner;
                        run(runner, "design-ask", QChar(u'E'));
                    } else {
                        QFile(ready).open(QIODevice::WriteOnly);
                        MessageDlg(QStringLiteral("Möchten Sie weitere Bilder bestellen?"), TMsgDlgType::Confirmation,
                                   mbYes | mbNo);
                        LogInfo(QStringLiteral("The station's box returned"));
                    }
                });
                code = QApplication::exec();
                startup.EndWatchedRun();
            } catch (...) {
            }
            ::_exit(code);
        }
        status = -100;
        if (child < 0)
            return -1;
        QElapsedTimer waited, ending;
        waited.start();
        int raw = 0;
        bool done = false;
        const auto ended = [&] {
            if (!done && ::waitpid(child, &raw, WNOHANG) == child)
                done = true;
            return done;
        };
        while (!QFileInfo::exists(ready) && !ended() && waited.elapsed() < 60000)
            QThread::msleep(20);
        ending.start();
        if (!done) {
            ::kill(child, SIGTERM);
            while (!rs.station.logText().contains(QStringLiteral("Asked to end from outside")) && !ended()
                   && ending.elapsed() < 30000)
                QThread::msleep(20);
            if (!done)
                ::kill(child, SIGTERM);
            while (!ended() && ending.elapsed() < 30000)
                QThread::msleep(20);
        }
        const qint64 took = ending.elapsed();
        if (!done) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &raw, 0);
        }
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1 - WTERMSIG(raw);
        return took;
    }

    // The station stopped while waiting (stopWhileWaiting) ended within
    // seconds and normally, by one stop. Its log.
    QString expectEndedAtOnce(bool design)
    {
        int status = 0;
        const qint64 took = stopWhileWaiting(design, status);
        const QString log = rs.station.logText();
        EXPECT_EQ(status, 0) << log.right(3000).toStdString();
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 15000) << log.right(3000).toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Asked to end from outside (signal 15)")), 1);
        EXPECT_LE(log.count(QStringLiteral("Asked to end again")), 1);
        return log;
    }

    // The station starts again after a stop from outside.
    void restartAfterAStop()
    {
        TApplicationSettings::Instance().UserSettings().Reload();
        ASSERT_TRUE(TStationRecovery::LastRunStoppedFromOutside());
        ASSERT_FALSE(TStationRecovery::LastRunEndedAbnormally());
        TStationRecovery::RecoverAfterAbnormalEnd();
        TStationRecovery::MarkRunning();
    }

    // The station crashes in the design, and the start after cannot keep the
    // plug-in's folder aside (here "recovered" is a file).
    void crashAndRestartWithoutKeepingAside()
    {
        ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
        QFile blocker(TStationRecovery::RecoveredRoot());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(TStationRecovery::PluginTempMustStay(QStringLiteral("design")));
    }

    // The station starts again after a normal end.
    void restartAfterANormalEnd()
    {
        // The order ends (the run's last customer goes) and the station with it.
        TPluginRunner::CleanForNewCustomer();
        TStationRecovery::MarkEnded();
        TApplicationSettings::Instance().UserSettings().Reload();
        ASSERT_FALSE(TStationRecovery::LastRunEndedAbnormally());
        TStationRecovery::RecoverAfterAbnormalEnd();
        TStationRecovery::MarkRunning();
    }

    static QStringList keptAutosaves() { return AutosaveFiles(TStationRecovery::RecoveredRoot()); }
    static QStringList pluginAutosaves()
    {
        const TPluginConcreteUserSettings *entry =
            TApplicationSettings::Instance().UserSettings().Plugins.FindPluginSetting(QStringLiteral("design"));
        return entry ? AutosaveFiles(entry->WorkingDirectory.GetTempDirectory()) : QStringList{QStringLiteral("no entry")};
    }

    RecoveryStation rs;
    QString own, same, other;
};

class AfterAnAbnormalEnd : public AbnormalEndStation, public ::testing::WithParamInterface<TAbnormalEnd>
{
};

TEST_P(AfterAnAbnormalEnd, TheDesignIsOfferedOnlyOnTheCardOfItsPictures)
{
    const TAbnormalEnd &end = GetParam();
    ASSERT_EQ(endInTheDesign(end), end.signal);
    ASSERT_NO_FATAL_FAILURE(restart());
    // Kept aside with the order's files: the plug-in sees no autosave.
    const QStringList kept = keptAutosaves();
    ASSERT_EQ(kept.filter(QStringLiteral("/plugins/design/temp/DES/autosave/pictures.lst")).size(), 1)
        << kept.join(u'\n').toStdString();
    EXPECT_TRUE(pluginAutosaves().isEmpty()) << pluginAutosaves().join(u'\n').toStdString();

    // Another customer's card with pictures of the same names: no question.
    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered "))) << rs.station.logText().right(3000).toStdString();
    EXPECT_EQ(keptAutosaves(), kept);
    // No medium at all: no question either.
    TPluginRunner none;
    ASSERT_EQ(run(none, "recover", QChar()), QString());
    none.CleanWorkingDirectory(rs.info);
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));

    // The customer's card, here in another reader: the design with every picture.
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().split(u'\n').filter(QStringLiteral("plug-in design")).join(u'\n').toStdString();
    ASSERT_EQ(customer.Positions().size(), 1u);
    EXPECT_EQ(customer.Positions()[0]->Position->Anzahl, 6);
    EXPECT_TRUE(keptAutosaves().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, AfterAnAbnormalEnd, ::testing::ValuesIn(kAbnormalEnds),
                         [](const ::testing::TestParamInfo<TAbnormalEnd> &info) { return std::string(info.param.name); });

TEST_F(AfterAnAbnormalEnd, ANewOrderEndsTheOfferAndTheDesignStaysForTheDealer)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    // A customer with another card designs, and the order ends.
    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    TPluginRunner::CleanForNewCustomer();
    // The card of the design comes later: it is not offered any more.
    TPluginRunner later;
    ASSERT_EQ(run(later, "recover", QChar(u'E')), QString());
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
    EXPECT_EQ(keptAutosaves().filter(QStringLiteral("/autosave/pictures.lst")).size(), 1);
    EXPECT_TRUE(pluginAutosaves().isEmpty());
}

TEST_F(AfterAnAbnormalEnd, ADesignThisOrderKeptGoesBeforeTheOneKeptAside)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    // This order's customer designs on another card; the run keeps its autosave after an error.
    TPluginRunner first;
    ASSERT_EQ(run(first, "autosave", QChar(u'F')), QString());
    first.CleanWorkingDirectory(rs.info);
    ASSERT_FALSE(pluginAutosaves().isEmpty());
    // The card of the design kept aside comes in the same order: the order's
    // own design is the one the plug-in finds; the other stays aside.
    TPluginRunner second;
    ASSERT_EQ(run(second, "recover", QChar(u'E')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("stays there")));
    EXPECT_EQ(keptAutosaves().filter(QStringLiteral("/autosave/pictures.lst")).size(), 1);
}

// The start cannot keep the plug-in's folder aside (here "recovered" is a
// file): the design stays in the plug-in's folder, and the plug-in runs only
// for the card of its pictures; for any other it is refused, unseen.
TEST_F(AfterAnAbnormalEnd, ADesignThatCouldNotBeKeptAsideIsOpenedOnlyOnItsCard)
{
    ASSERT_NO_FATAL_FAILURE(crashAndRestartWithoutKeepingAside());
    ASSERT_FALSE(pluginAutosaves().isEmpty());

    for (const QChar card : {QChar(u'F'), QChar()}) {
        SCOPED_TRACE(card.isNull() ? "no card" : "another card");
        TPluginRunner another;
        EXPECT_TRUE(run(another, "recover", card).contains(QStringLiteral("could not be kept aside")));
        EXPECT_TRUE(another.Positions().empty());
        EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
        EXPECT_FALSE(pluginAutosaves().isEmpty());
    }
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")));
    ASSERT_EQ(customer.Positions().size(), 1u);
}

// A stop from outside (the unit's stop, a shutdown) with a changed design
// open: nobody is asked, the station ends at once and normally, and a second
// SIGTERM changes nothing. The next start keeps the design aside as after an
// abnormal end: it is offered to its own card only.
TEST_F(AfterAnAbnormalEnd, AStopFromOutsideInADesignEndsAtOnceAndKeepsTheDesignForItsCard)
{
    const QString log = expectEndedAtOnce(true);
    EXPECT_TRUE(log.contains(QStringLiteral("Keeping autosave folder: the station is stopped from outside")));
    EXPECT_TRUE(log.contains(QStringLiteral("The station ends after a stop from outside")));

    ASSERT_NO_FATAL_FAILURE(restartAfterAStop());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("The last run was stopped from outside")));
    EXPECT_TRUE(pluginAutosaves().isEmpty());
    ASSERT_EQ(keptAutosaves().filter(QStringLiteral("/plugins/design/temp/DES/autosave/pictures.lst")).size(), 1)
        << keptAutosaves().join(u'\n').toStdString();

    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
}

// The station is stopped after it kept a design aside, and the customer's
// card comes before it has ended: no plug-in starts any more, so nothing can
// empty the design; it stays aside whole, not handed back.
TEST_F(AfterAnAbnormalEnd, AfterAStopNoPluginStartsAndTheKeptDesignStaysWhole)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    const QStringList kept = keptAutosaves();
    ASSERT_FALSE(kept.isEmpty());
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 3;
        try {
            TKioskStartup startup;
            startup.BeginWatchedRun();
            ::kill(::getpid(), SIGTERM);
            QElapsedTimer waited;
            waited.start();
            while (!StationWatch::StopRequested() && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            TPluginRunner customer;
            const QString failure = run(customer, "recover", QChar(u'G'));
            code = StationWatch::StopRequested() && failure.isEmpty() && customer.Positions().empty() ? 0 : 4;
            startup.EndWatchedRun();
        } catch (...) {
        }
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the stopped station did not end";
        }
        QThread::msleep(20);
    }
    const QString log = rs.station.logText();
    ASSERT_TRUE(WIFEXITED(status)) << log.right(3000).toStdString();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Plug-in design not started: the station is stopping")));
    EXPECT_FALSE(log.contains(QStringLiteral("is handed back for recovery")));
    EXPECT_FALSE(log.contains(QStringLiteral("Recovered ")));
    EXPECT_EQ(keptAutosaves(), kept);
    EXPECT_TRUE(pluginAutosaves().isEmpty());
}

// A box of the station's own waits for a tap: a stop from outside ends it and
// the station at once, normally; with no design in progress the next start
// keeps nothing aside.
TEST_F(AfterAnAbnormalEnd, AStopFromOutsideEndsABoxOfTheStationAtOnce)
{
    const QString log = expectEndedAtOnce(false);
    EXPECT_FALSE(log.contains(QStringLiteral("Asking plug-in")));
    // The box waited for the stop.
    const qsizetype stopAt = log.indexOf(QStringLiteral("Asked to end from outside"));
    EXPECT_GE(stopAt, 0);
    EXPECT_GT(log.indexOf(QStringLiteral("The station's box returned")), stopAt);
    ASSERT_NO_FATAL_FAILURE(restartAfterAStop());
    EXPECT_FALSE(QFileInfo::exists(TStationRecovery::RecoveredRoot()));
}

// What could not be kept aside is not forgotten by the next start: after a
// normal end in between the design is still in its folder (and the order's
// files in theirs), offered on its card only; the first start that can keep
// it aside does.
TEST_F(AfterAnAbnormalEnd, ADesignThatCouldNotBeKeptAsideSurvivesTheNextNormalEnd)
{
    const QString order = TApplicationSettings::Instance().GetTempDirectory() + QStringLiteral("/0001-bild.jpg");
    QDir().mkpath(QFileInfo(order).path());
    QFile picture(order);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("order picture");
    picture.close();
    ASSERT_NO_FATAL_FAILURE(crashAndRestartWithoutKeepingAside());

    // The run goes on without that customer and ends normally; the next
    // start still cannot keep the folders aside.
    TPluginRunner another;
    EXPECT_FALSE(run(another, "recover", QChar(u'F')).isEmpty());
    ASSERT_NO_FATAL_FAILURE(restartAfterANormalEnd());
    EXPECT_TRUE(TStationRecovery::PluginTempMustStay(QStringLiteral("design")));
    EXPECT_TRUE(TStationRecovery::TempMustStay());
    EXPECT_TRUE(QFileInfo::exists(order));
    ASSERT_FALSE(pluginAutosaves().isEmpty());
    TPluginRunner stillAnother;
    EXPECT_TRUE(run(stillAnother, "recover", QChar(u'F')).contains(QStringLiteral("could not be kept aside")));
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));

    // Once the way is free, the next start keeps both aside: the design waits
    // for its card, and nothing is marked any more.
    ASSERT_TRUE(QFile::remove(TStationRecovery::RecoveredRoot()));
    ASSERT_NO_FATAL_FAILURE(restartAfterANormalEnd());
    EXPECT_FALSE(TStationRecovery::PluginTempMustStay(QStringLiteral("design")));
    EXPECT_FALSE(TStationRecovery::TempMustStay());
    EXPECT_FALSE(QFileInfo::exists(TStationRecovery::MustStayPath()));
    EXPECT_TRUE(pluginAutosaves().isEmpty());
    EXPECT_EQ(keptAutosaves().filter(QStringLiteral("/autosave/pictures.lst")).size(), 1);
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")));
}

// The card comes back in another reader, the design is recovered there and
// goes on; the station ends abnormally again: the design is offered again to
// that card (here taken out of its first reader), in either reader, and to no
// other.
TEST_F(AfterAnAbnormalEnd, ARecoveredDesignIsOfferedAgainAfterASecondAbnormalEnd)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    // The card leaves reader E and is put into reader G.
    const QString away = own + QStringLiteral("-weg");
    ASSERT_TRUE(QDir().rename(own, away));
    ASSERT_EQ(endInTheDesign({"CrashAfterRecovery", "recover-crash", SIGSEGV, false, false}, QChar(u'G')), SIGSEGV);
    ASSERT_TRUE(rs.station.logText().contains(QStringLiteral("is handed back for recovery")));
    ASSERT_NO_FATAL_FAILURE(restart());
    const QStringList kept = keptAutosaves().filter(QStringLiteral("/autosave/pictures.lst"));
    ASSERT_EQ(kept.size(), 1) << kept.join(u'\n').toStdString();

    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
    // The card back in its first reader.
    ASSERT_TRUE(QDir().rename(away, own));
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'E')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().split(u'\n').filter(QStringLiteral("plug-in design")).join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------
// The design kept aside waits for its card across the station's later runs.

// How a run of the station in between ends.
enum class TRunEnd { Stop, Normal, Crash };

struct TBetween
{
    const char *name;
    std::vector<TRunEnd> runs; // the first is the start that keeps the design aside
};

void PrintTo(const TBetween &between, std::ostream *os)
{
    *os << between.name;
}

const TBetween kBetweens[] = {
    {"AStop", {TRunEnd::Stop}},
    {"ANormalEnd", {TRunEnd::Normal}},
    {"ACrash", {TRunEnd::Crash}},
    {"ANormalEndThenAStop", {TRunEnd::Normal, TRunEnd::Stop}},
    {"AStopThenACrashThenANormalEnd", {TRunEnd::Stop, TRunEnd::Crash, TRunEnd::Normal}},
};

class UntilItsCardComesBack : public AbnormalEndStation, public ::testing::WithParamInterface<TBetween>
{
protected:
    // A run of the station in a process of its own (what one run knows in
    // memory, the next does not): it starts, waits for no one, and ends as
    // told. Its exit code.
    int runAndEnd(TRunEnd how)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            int code = 4;
            try {
                TApplicationSettings::Instance().UserSettings().Reload();
                TStationRecovery::RecoverAfterAbnormalEnd();
                TStationRecovery::MarkRunning();
                switch (how) {
                case TRunEnd::Stop:
                    TStationRecovery::MarkStopped();
                    code = 0;
                    break;
                case TRunEnd::Normal:
                    TPluginRunner::CleanForNewCustomer();
                    TStationRecovery::MarkEnded();
                    code = 0;
                    break;
                case TRunEnd::Crash:
                    code = 3; // ends without its normal end: the marker stays
                    break;
                }
            } catch (...) {
            }
            ::_exit(code);
        }
        if (child < 0)
            return -1;
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1 - WTERMSIG(status);
    }
};

TEST_P(UntilItsCardComesBack, TheCardIsOfferedItsDesignWhole)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    for (const TRunEnd how : GetParam().runs)
        ASSERT_EQ(runAndEnd(how), how == TRunEnd::Crash ? 3 : 0) << rs.station.logText().right(3000).toStdString();
    const QStringList kept = keptAutosaves();
    ASSERT_EQ(kept.filter(QStringLiteral("/plugins/design/temp/DES/autosave/pictures.lst")).size(), 1)
        << kept.join(u'\n').toStdString();
    EXPECT_TRUE(pluginAutosaves().isEmpty()) << pluginAutosaves().join(u'\n').toStdString();

    // This run has never seen the design: it knows it from the station's records.
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkRunning();
    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().split(u'\n').filter(QStringLiteral("plug-in design")).join(u'\n').toStdString();
    ASSERT_EQ(customer.Positions().size(), 1u);
    EXPECT_EQ(customer.Positions()[0]->Position->Anzahl, 6);
    // Handed back: no later start offers it again.
    EXPECT_TRUE(keptAutosaves().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept")));
}

INSTANTIATE_TEST_SUITE_P(Runs, UntilItsCardComesBack, ::testing::ValuesIn(kBetweens),
                         [](const ::testing::TestParamInfo<TBetween> &info) { return std::string(info.param.name); });

// A new order after another customer's design ends the offer for good: the
// next start does not bring it back.
TEST_F(UntilItsCardComesBack, ANewOrderEndsTheOfferForLaterStartsToo)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_EQ(runAndEnd(TRunEnd::Stop), 0);
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkRunning();
    TPluginRunner another;
    ASSERT_EQ(run(another, "recover", QChar(u'F')), QString());
    another.CleanWorkingDirectory(rs.info);
    TPluginRunner::CleanForNewCustomer();
    ASSERT_EQ(runAndEnd(TRunEnd::Stop), 0);

    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TPluginRunner later;
    ASSERT_EQ(run(later, "recover", QChar(u'E')), QString());
    EXPECT_FALSE(rs.station.logText().contains(QStringLiteral("Recovered ")));
    EXPECT_EQ(keptAutosaves().filter(QStringLiteral("/autosave/pictures.lst")).size(), 1);
}

} // namespace pluginrecovery_test
} // namespace pelvaro::test

namespace pelvaro::test {
namespace pluginrecovery_test {

// ---------------------------------------------------------------------------
// The record of kept designs damaged (a crash or a full disk while it was
// written, a hand that edited it): only a plug-in's own kept folder is ever
// handed to it, so what its customer gives up ("Nein") is that design and
// nothing of the dealer's.

struct TKeptLines
{
    const char *name;
    const char *text;  // the record; {root} "recovered", {stamp} the dated folder's name,
                       // {design} the design's kept folder, {outside} a folder outside
    bool handedBack;   // the design is handed back (and then given up)
};

void PrintTo(const TKeptLines &lines, std::ostream *os)
{
    *os << lines.name;
}

const TKeptLines kKeptLines[] = {
    {"ADatedFolder", "design\t{root}/{stamp}\n", false},
    {"ALineCutInsideItsPath", "design\t{root}/{stamp}", false},
    {"ItsPluginsFolder", "design\t{root}/{stamp}/plugins\n", false},
    {"ThePluginsOwnFolderAboveTemp", "design\t{root}/{stamp}/plugins/design\n", false},
    {"Recovered", "design\t{root}\n", false},
    {"AnotherPluginsFolder", "design\t{root}/{stamp}/plugins/other/temp\n", false},
    {"AFolderOutside", "design\t{outside}/plugins/design/temp\n", false},
    {"ALinkToTheDatedFolder", "design\t{root}/2026-01-01_000000/plugins/design/temp\n", false},
    {"AStepBackOut", "design\t{design}/../..\n", false},
    {"TheFolderWithCRLF", "design\t{design}\r\n", true},
    {"TheFolderTwice", "design\t{design}\ndesign\t{design}\n", true},
    {"JunkBeforeTheFolder", "\x1b[2J\x01\xff\xfe\tjunk\ndesign\t{design}\n", true},
};

class DamagedKeptRecord : public AbnormalEndStation, public ::testing::WithParamInterface<TKeptLines>
{
};

TEST_P(DamagedKeptRecord, OnlyThePluginsOwnKeptFolderIsHandedBackAndNeinDeletesNothingElse)
{
    const TKeptLines &row = GetParam();
    // A design kept aside beside the dealer's twelve order files, a copy of it
    // in another plug-in's kept folder and in a folder outside, and a link
    // named like a dated folder that leads to it.
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    const QString root = TStationRecovery::RecoveredRoot();
    const QStringList dated = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(dated.size(), 1);
    const QString stamp = dated.front();
    const QString design = root + u'/' + stamp + QStringLiteral("/plugins/design/temp");
    ASSERT_EQ(TStationRecovery::KeptDesign(QStringLiteral("design")), design);
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(WriteFile(QStringLiteral("%1/%2/temp/%3-IMG.JPG").arg(root, stamp).arg(i, 4, 10, QChar(u'0')),
                              "order file"));
    const QString outside = rs.station.scratch().file(QStringLiteral("outside"));
    TFileTools::CopyDirectory(design, root + u'/' + stamp + QStringLiteral("/plugins/other/temp"), false);
    TFileTools::CopyDirectory(design, outside + QStringLiteral("/plugins/design/temp"), false);
    ASSERT_TRUE(QFile::link(root + u'/' + stamp, root + QStringLiteral("/2026-01-01_000000")));

    // The run ends normally with the record as the row has it; the next start.
    TStationRecovery::MarkEnded();
    QString text = QString::fromLatin1(row.text);
    text.replace(QStringLiteral("{design}"), design)
        .replace(QStringLiteral("{root}"), root)
        .replace(QStringLiteral("{stamp}"), stamp)
        .replace(QStringLiteral("{outside}"), outside);
    ASSERT_TRUE(WriteFile(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept"), text.toLatin1()));
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkRunning();
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")),
              row.handedBack ? QStringList{design} : QStringList{});
    EXPECT_TRUE(TStationRecovery::KeptDesigns(QStringLiteral("other")).isEmpty());

    // The customer's card (in another reader); the customer says "Nein".
    const QMap<QString, QByteArray> kept = FileContents(root), elsewhere = FileContents(outside);
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "decline", QChar(u'G')), QString());
    const QString log = rs.station.logText();
    EXPECT_EQ(log.contains(QStringLiteral("Design declined")), row.handedBack) << log.right(3000).toStdString();
    // Gone is the design, if handed back, and nothing else.
    QMap<QString, QByteArray> expected = kept;
    for (auto it = expected.begin(); row.handedBack && it != expected.end();)
        it = it.key().startsWith(stamp + QStringLiteral("/plugins/design/")) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(FileContents(root).keys(), expected.keys());
    EXPECT_EQ(FileContents(root), expected);
    EXPECT_EQ(FileContents(outside), elsewhere);
    EXPECT_EQ(FilesBelow(root + u'/' + stamp + QStringLiteral("/temp")).size(), 12);
    // What the record held that was no kept design reaches the log escaped.
    EXPECT_FALSE(log.contains(QChar(0x1b)));
    if (QByteArray(row.text).contains('\x1b')) {
        EXPECT_TRUE(log.contains(QStringLiteral("\\x1b[2J\\x01\\xff\\xfe"))) << log.right(3000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, DamagedKeptRecord, ::testing::ValuesIn(kKeptLines),
                         [](const ::testing::TestParamInfo<TKeptLines> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A kept design's record across starts at which its folder cannot be seen.

struct TOutOfSight
{
    const char *name;
    const char *how; // "away": "recovered" renamed for a while; "file": a file in its
                     // place for a while; "removed": the dealer removed the dated folder
    bool offeredAfter;
};

void PrintTo(const TOutOfSight &sight, std::ostream *os)
{
    *os << sight.name;
}

const TOutOfSight kOutOfSight[] = {
    {"RecoveredAwayForAStart", "away", true},
    {"AFileInPlaceOfRecoveredForAStart", "file", true},
    {"TheDealerRemovedTheDatedFolder", "removed", false},
};

class KeptOutOfSight : public AbnormalEndStation, public ::testing::WithParamInterface<TOutOfSight>
{
protected:
    // A start after a normal end (no new order in between).
    void startAgain()
    {
        TStationRecovery::MarkEnded();
        TApplicationSettings::Instance().UserSettings().Reload();
        TStationRecovery::RecoverAfterAbnormalEnd();
        TStationRecovery::MarkRunning();
    }
};

TEST_P(KeptOutOfSight, ADesignIsForgottenOnlyWhenItsFolderIsTrulyGone)
{
    const TOutOfSight &row = GetParam();
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    const QString root = TStationRecovery::RecoveredRoot();
    const QString design = TStationRecovery::KeptDesign(QStringLiteral("design"));
    ASSERT_FALSE(design.isEmpty());
    const QString away = root + QStringLiteral(".away");
    const QString how = QString::fromLatin1(row.how);
    if (how == u"removed") {
        TFileTools::AddDeletableRoot(root);
        ASSERT_TRUE(TFileTools::DeleteDirectory(design.section(u'/', 0, -4)));
    } else {
        ASSERT_TRUE(QDir().rename(root, away));
        if (how == u"file") {
            ASSERT_TRUE(WriteFile(root, "not a folder"));
        }
    }
    startAgain();
    EXPECT_TRUE(TStationRecovery::KeptDesigns(QStringLiteral("design")).isEmpty());
    const QString record = TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept");
    EXPECT_EQ(QFileInfo::exists(record), row.offeredAfter);

    // The folder back where it was; the next start.
    if (how != u"removed") {
        QFile::remove(root);
        ASSERT_TRUE(QDir().rename(away, root));
    }
    startAgain();
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")),
              row.offeredAfter ? QStringList{design} : QStringList{});
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_EQ(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")), row.offeredAfter)
        << rs.station.logText().right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, KeptOutOfSight, ::testing::ValuesIn(kOutOfSight),
                         [](const ::testing::TestParamInfo<TOutOfSight> &info) { return std::string(info.param.name); });

// The start records a kept design, and that its move is under way, before it
// moves its folder: a crash between the two leaves records that name a folder
// not there yet while the design still lies in the plug-in's folder. The next
// start moves it where the records say, and it is offered to its card.
TEST_F(AbnormalEndStation, ADesignRecordedButNotYetMovedIsKeptWhereItsRecordSays)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_FALSE(pluginAutosaves().isEmpty());
    const QString root = TStationRecovery::RecoveredRoot();
    const QString recorded = root + QStringLiteral("/2026-12-17_101010/plugins/design/temp");
    QDir().mkpath(root);
    ASSERT_TRUE(WriteFile(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept"),
                          ("design\t" + recorded + '\n').toUtf8()));
    ASSERT_TRUE(WriteFile(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.keeping"),
                          ("design\t" + recorded + '\n').toUtf8()));
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(pluginAutosaves().isEmpty());
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")), QStringList{recorded});
    EXPECT_FALSE(AutosaveFiles(recorded).isEmpty());
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
}

// A kept design's folder goes (the archive's clean-up after its days, or the
// dealer) while its line stays in the record, or the clean-up drops the line
// with it; then the station crashes in a new design. The start after keeps
// the new design in a folder of its own, offered to its card, and the same
// start's clean-up removes nothing of it.
struct TStaleLine
{
    const char *name;
    bool byCleanUp; // the archive's clean-up removed the folder (else the dealer)
};

void PrintTo(const TStaleLine &row, std::ostream *os)
{
    *os << row.name;
}

const TStaleLine kStaleLines[] = {
    {"RemovedByTheCleanUp", true},
    {"RemovedByTheDealer", false},
};

class AfterItsFolderWentAway : public AbnormalEndStation, public ::testing::WithParamInterface<TStaleLine>
{
};

TEST_P(AfterItsFolderWentAway, TheNextCrashedDesignIsKeptInAFolderOfItsOwn)
{
    const TStaleLine &row = GetParam();
    const QString record = TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept");
    const QString root = TStationRecovery::RecoveredRoot();
    const QString old = root + QStringLiteral("/2026-11-20_120000");
    const QString oldDesign = old + QStringLiteral("/plugins/design/temp");
    ASSERT_TRUE(QDir().mkpath(oldDesign + QStringLiteral("/cat/autosave")));
    ASSERT_TRUE(WriteFile(oldDesign + QStringLiteral("/cat/autosave/config.zip"), "an old design"));
    ASSERT_TRUE(WriteFile(record, ("design\t" + oldDesign + '\n').toUtf8()));
    if (row.byCleanUp) {
        TStationRecovery::CleanOld(root, 7, QDate(2026, 12, 20));
        EXPECT_FALSE(QFileInfo::exists(old));
        // The clean-up took the line with the folder.
        EXPECT_FALSE(QFileInfo::exists(record));
    } else {
        TFileTools::AddDeletableRoot(root);
        ASSERT_TRUE(TFileTools::DeleteDirectory(old));
    }

    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_FALSE(pluginAutosaves().isEmpty());
    ASSERT_NO_FATAL_FAILURE(restart());
    const QString log = rs.station.logText();
    EXPECT_TRUE(pluginAutosaves().isEmpty()) << pluginAutosaves().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(old)) << log.right(3000).toStdString();
    const QStringList kept = TStationRecovery::KeptDesigns(QStringLiteral("design"));
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    EXPECT_NE(kept.front(), oldDesign);
    EXPECT_FALSE(AutosaveFiles(kept.front()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.keeping")));
    // The same start's clean-up, on the day the new design was kept.
    const QDate keptOn = QDate::fromString(kept.front().section(u'/', -4, -4).left(10), QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(keptOn.isValid()) << kept.front().toStdString();
    TStationRecovery::CleanOld(root, 7, keptOn);
    EXPECT_FALSE(AutosaveFiles(kept.front()).isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("as the record named before the last run ended")))
        << log.right(3000).toStdString();

    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, AfterItsFolderWentAway, ::testing::ValuesIn(kStaleLines),
                         [](const ::testing::TestParamInfo<TStaleLine> &info) { return std::string(info.param.name); });

// The start after a crash cannot write the record of kept designs (a folder
// lies where it goes): the design is not moved where no record names it; it
// stays in the plug-in's folder, which must stay, and a later start keeps it
// aside for its card once the record can be written.
TEST_F(AbnormalEndStation, ADesignWhoseRecordCannotBeWrittenStaysWhereItIs)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    const QString record = TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept");
    ASSERT_TRUE(QDir().mkpath(record + QStringLiteral("/in the way")));
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_FALSE(pluginAutosaves().isEmpty());
    EXPECT_TRUE(keptAutosaves().isEmpty()) << keptAutosaves().join(u'\n').toStdString();
    EXPECT_TRUE(TStationRecovery::PluginTempMustStay(QStringLiteral("design")));
    EXPECT_TRUE(TStationRecovery::KeptDesigns(QStringLiteral("design")).isEmpty());

    TFileTools::AddDeletableRoot(record);
    ASSERT_TRUE(TFileTools::DeleteDirectory(record));
    ASSERT_NO_FATAL_FAILURE(restartAfterANormalEnd());
    EXPECT_TRUE(pluginAutosaves().isEmpty()) << pluginAutosaves().join(u'\n').toStdString();
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")).size(), 1);
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
}

// The start after a crash is itself killed while it keeps the design aside:
// right after the record names the design's new folder, or right after the
// folder went there. The start after that offers the design to its card, whole.
class KilledWhileKeepingAside : public AbnormalEndStation, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(KilledWhileKeepingAside, TheNextStartOffersTheDesignToItsCard)
{
    const QString kill = QString::fromLatin1(GetParam());
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    const pid_t child = ::fork();
    if (child == 0) {
        TStationRecovery::SetStepHook([kill](const QString &step) {
            if (step == kill)
                ::kill(::getpid(), SIGKILL);
        });
        try {
            TApplicationSettings::Instance().UserSettings().Reload();
            TStationRecovery::RecoverAfterAbnormalEnd();
        } catch (...) {
        }
        ::_exit(3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << rs.station.logText().right(3000).toStdString();

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(pluginAutosaves().isEmpty()) << pluginAutosaves().join(u'\n').toStdString();
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")).size(), 1);
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledWhileKeepingAside, ::testing::Values("design recorded", "design moved"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString::fromLatin1(info.param).replace(u' ', u'_').toStdString();
                         });

// A start that could write no record set the folders aside beside themselves
// ("<folder>.kept-<stamp>"): the next start keeps them where kept files go,
// dated by their stamp; the design is offered to its card, and the archive's
// clean-up removes them after the archive's days.
TEST_F(AbnormalEndStation, FoldersSetAsideAreKeptAndOfferedLikeKeptOnes)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    const QString pluginTemp = QDir::cleanPath(TApplicationSettings::Instance().UserSettings().Plugins
                                                   .FindPluginSetting(QStringLiteral("design"))
                                                   ->WorkingDirectory.GetTempDirectory());
    const QString orderTemp = QDir::cleanPath(TApplicationSettings::Instance().GetTempDirectory());
    ASSERT_TRUE(QDir().rename(pluginTemp, pluginTemp + QStringLiteral(".kept-2026-12-10_101010")));
    ASSERT_TRUE(QDir().mkpath(pluginTemp));
    ASSERT_TRUE(WriteFile(orderTemp + QStringLiteral(".kept-2026-12-10_101010/0001-IMG.JPG"), "order file"));
    // That start's run ended normally.
    TStationRecovery::MarkEnded();
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkRunning();

    const QString root = TStationRecovery::RecoveredRoot();
    const QString kept = root + QStringLiteral("/2026-12-10_101010/plugins/design/temp");
    EXPECT_FALSE(QFileInfo::exists(pluginTemp + QStringLiteral(".kept-2026-12-10_101010")));
    EXPECT_FALSE(QFileInfo::exists(orderTemp + QStringLiteral(".kept-2026-12-10_101010")));
    EXPECT_EQ(FilesBelow(root + QStringLiteral("/2026-12-10_101010/temp")), QStringList{QStringLiteral("0001-IMG.JPG")});
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("design")), QStringList{kept});
    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    EXPECT_TRUE(rs.station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << rs.station.logText().right(3000).toStdString();
    TStationRecovery::CleanOld(root, 7, QDate(2026, 12, 20));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/2026-12-10_101010")));
}

// Two designs of the same card kept aside by two crashes; the newer one
// cannot be handed back (its dated folder was made a link to elsewhere since
// the start): it stays where it is, and the card is offered the older one.
TEST_F(AbnormalEndStation, ADesignThatCannotBeHandedBackLeavesTheWayToAnOlderOneOfTheSameCard)
{
    ASSERT_EQ(endInTheDesign(kAbnormalEnds[0]), SIGSEGV);
    ASSERT_NO_FATAL_FAILURE(restart());
    // A second of the same card's, kept a second later.
    const QString older = TStationRecovery::KeptDesign(QStringLiteral("design"));
    ASSERT_FALSE(older.isEmpty());
    const QString later = older.section(u'/', 0, -4) + QStringLiteral("-2");
    TFileTools::CopyDirectory(older.section(u'/', 0, -4), later, false);
    TStationRecovery::MarkEnded();
    ASSERT_TRUE(WriteFile(TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept"),
                          ("design\t" + later + "/plugins/design/temp\ndesign\t" + older + '\n').toUtf8()));
    TApplicationSettings::Instance().UserSettings().Reload();
    TStationRecovery::RecoverAfterAbnormalEnd();
    TStationRecovery::MarkRunning();
    const QStringList kept = TStationRecovery::KeptDesigns(QStringLiteral("design"));
    ASSERT_EQ(kept.size(), 2);
    const QString newer = kept.front().section(u'/', 0, -4);
    const QString elsewhere = rs.station.scratch().file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().rename(newer, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, newer));
    const QMap<QString, QByteArray> before = FileContents(elsewhere);
    ASSERT_FALSE(before.isEmpty());

    TPluginRunner customer;
    ASSERT_EQ(run(customer, "recover", QChar(u'G')), QString());
    const QString log = rs.station.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Recovered 3 pages with 6 pictures"))) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("is handed back for recovery"))) << log.right(3000).toStdString();
    EXPECT_EQ(FileContents(elsewhere), before);
    EXPECT_FALSE(QFileInfo::exists(kept.back()));
}

} // namespace pluginrecovery_test
} // namespace pelvaro::test
