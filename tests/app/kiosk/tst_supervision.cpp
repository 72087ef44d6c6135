// The station under its supervisor (the demo's supervise.sh, as the systemd
// unit of a kiosk): a design plug-in that crashes or hangs in Run2, or a kill,
// ends in the first screen again, and the order in progress is kept aside byte
// for byte; a normal end is not restarted and cleans up as always.
//
// The first run is a child (this program again, running the disabled test
// SupervisedChild.DISABLED_Run under the supervisor) that starts the demo
// station in its process, walks into the cart with an order of pictures and
// print files, notes the files' digests, and then runs the crashing or hanging
// plug-in through the cart, or waits for its kill, or ends normally. The
// supervisor starts the same command again; that second run finds its first
// run's note and becomes the real station program (exec), in the same home.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ufrmoutoforder.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginsettings.h"
#include "business/workdir/ustationrecovery.h"
#include "gui/cart/ufraauftragwarenkorb.h"
#include "stationprocess.h"
#include "system/uregistry.h"
#include "system/platform/ustationwatch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tst_supervision {

using namespace pelvaro;
using namespace pelvaro::test;


const char *const kModeVariable = "PELVARO_SUPERVISION_MODE";
const char *const kDirVariable = "PELVARO_SUPERVISION_DIR";
constexpr int kPrintFiles = 27;

// Relative path -> MD5 of every file below the folder.
QMap<QString, QByteArray> Digests(const QString &folder)
{
    QMap<QString, QByteArray> digests = FileContents(folder);
    for (QByteArray &bytes : digests)
        bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    return digests;
}

QString ManifestText(const QMap<QString, QByteArray> &digests)
{
    QString text;
    for (auto it = digests.begin(); it != digests.end(); ++it)
        text += it.key() + u'\t' + QString::fromLatin1(it.value()) + u'\n';
    return text;
}

// ---------------------------------------------------------------------------
// The child: the station's first run, in the supervisor's home.

class SupervisedChild : public DemoStationTest
{
protected:
    void SetUp() override
    {
        m_shared = qEnvironmentVariable(kDirVariable);
        if (m_shared.isEmpty())
            GTEST_SKIP() << "runs only under the supervision tests";
        const QString started = m_shared + QStringLiteral("/child-started");
        if (QFileInfo::exists(started)) {
            // Started again by the supervisor: from here on the real program, in
            // the home of the first run (the test main gave this process its own).
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_shared + QStringLiteral("/data")));
            const QByteArray program = QFile::encodeName(programDir() + QStringLiteral("/pelvaro"));
            ASSERT_EQ(::chdir(QFile::encodeName(programDir()).constData()), 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
            ::execv(program.constData(), argv);
            FAIL() << "exec failed";
        }
        QFile(started).open(QIODevice::WriteOnly);
        DemoStationTest::SetUp();
        m_env.push_back(std::make_unique<EnvGuard>("XDG_DATA_HOME", m_shared + QStringLiteral("/data")));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_LOCK_DIR", m_shared + QStringLiteral("/locks")));
        // The watchdog's time of this run (the real program reads the home's registry).
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_REGISTRY_FILE", m_shared + QStringLiteral("/child-registry.ini")));
        // Pages ignore presses in their first moments: the clock moves instead.
        m_now = QDateTime::currentDateTime();
        Services::SetClock([this] { return m_now; });
    }

    void TearDown() override
    {
        if (m_shared.isEmpty())
            return; // skipped: nothing was set up
        Services::SetClock(nullptr);
        DemoStationTest::TearDown();
    }

    QString m_shared;
    QDateTime m_now;
};


TEST_F(SupervisedChild, DISABLED_Run)
{
    StationWatch::InstallCrashHandler();
    TFrmMain &main = start(1024, 768);
    m_now = m_now.addSecs(2);
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnTarrmek")));
    for (int i = 0; i < 3; ++i)
        addPicture(main);
    // A calendar's print files, taken into the cart before (as the cart's
    // import leaves them in the temp folder).
    const QString temp = TApplicationSettings::Instance().GetTempDirectory();
    for (int i = 1; i <= kPrintFiles; ++i) {
        QFile print(QDir(temp).filePath(QStringLiteral("kalender/druck-%1.jpg").arg(i, 2, 10, QChar(u'0'))));
        QDir().mkpath(QFileInfo(print).absolutePath());
        ASSERT_TRUE(print.open(QIODevice::WriteOnly));
        print.write(CameraJpeg(24 + i, 16) + QByteArray::number(i));
    }
    m_now = m_now.addSecs(2);
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnDrive1")));
    ASSERT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);

    const QMap<QString, QByteArray> digests = Digests(temp);
    ASSERT_GE(digests.size(), 3 + kPrintFiles);
    QFile manifest(m_shared + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(ManifestText(digests).toUtf8());
    manifest.close();

    m_startup->BeginWatchedRun();
    const QString mode = qEnvironmentVariable(kModeVariable);
    if (mode == u"normal") {
        m_startup->EndWatchedRun();
        return;
    }
    if (mode == u"kill") {
        LogInfo(QStringLiteral("The cart waits for its kill"));
        WaitFor([] { return false; }, 120000);
        FAIL() << "not killed";
    }
    if (mode == u"stop") {
        // The station's message loop, until the stop from outside ends it.
        LogInfo(QStringLiteral("The cart waits for its stop"));
        QTimer::singleShot(120000, [] { ADD_FAILURE() << "not stopped"; QCoreApplication::exit(1); });
        QCoreApplication::exec();
        m_startup->EndWatchedRun();
        return;
    }
    TPluginInfo plugin;
    const QString id = QStringLiteral("fixture_%1run2").arg(mode);
    plugin.DllPath = QStringLiteral(PELVARO_FIXTURE_PROGRAM_DIR "/plugins/%1/%1.so").arg(id);
    plugin.Settings().Id = id;
    plugin.Settings().Name = id;
    plugin.Settings().Version = QStringLiteral("1.0");
    main.FraAuftragWarenkorb->RunPlugin(plugin, QString());
    FAIL() << "the plug-in returned";
}

// A station that cannot stay up: every run ends at once by a signal, the
// sixth by a kill (SIGKILL) and the others by a crash (SIGSEGV, no core).
TEST(SupervisedCrash, DISABLED_Run)
{
    const QString shared = qEnvironmentVariable(kDirVariable);
    if (shared.isEmpty())
        GTEST_SKIP() << "runs only under the supervision tests";
    QFile runs(shared + QStringLiteral("/crash-runs"));
    ASSERT_TRUE(runs.open(QIODevice::Append));
    runs.write("x");
    const qint64 run = runs.size();
    runs.close();
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(run == 6 ? SIGKILL : SIGSEGV);
    FAIL() << "still running";
}

// ---------------------------------------------------------------------------
// The parent: the supervisor, the child under it, and what the home holds after.


class Supervision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = m_dir.file(QStringLiteral("data"));
        m_log = std::make_unique<StationProcess>(m_data, m_dir.file(QStringLiteral("locks")));
    }

    void TearDown() override
    {
        stop();
    }

    // The supervisor with the child under it; mode: crash, hang, kill or normal
    // (the station's run), or crashloop (a run that ends at once, every time).
    // program: another station to supervise (its arguments), instead of this one.
    void startSupervised(const QString &mode, const QStringList &program = {},
                         const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        env.insert(QStringLiteral("PELVARO_LOCK_DIR"), m_dir.file(QStringLiteral("locks")));
        env.insert(QStringLiteral("PELVARO_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("PELVARO_REGISTRY_FILE"));
        env.insert(QString::fromLatin1(kDirVariable), m_dir.path());
        env.insert(QString::fromLatin1(kModeVariable), mode);
        m_supervisor.setProcessEnvironment(env);
        m_supervisor.setWorkingDirectory(programDir());
        m_supervisor.setProcessChannelMode(QProcess::MergedChannels);
        m_supervisor.start(programDir() + QStringLiteral("/supervise.sh"),
                           !program.isEmpty()
                               ? program
                               : QStringList{QCoreApplication::applicationFilePath(),
                                             mode == u"crashloop"
                                                 ? QStringLiteral("--gtest_filter=SupervisedCrash.DISABLED_Run")
                                                 : QStringLiteral("--gtest_filter=SupervisedChild.DISABLED_Run"),
                                             QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(m_supervisor.waitForStarted(-1));
    }

    // The watchdog's time for the child's run.
    void setChildWatchdogSeconds(int seconds)
    {
        TRegistry registry(m_dir.file(QStringLiteral("child-registry.ini")));
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro"), true));
        registry.WriteString(QStringLiteral("WatchdogSeconds"), QString::number(seconds));
    }

    // Waits until the log holds the text after position from; its position, or -1.
    qsizetype waitForLog(const QString &text, qsizetype from = 0, int timeoutMs = -1)
    {
        QElapsedTimer t;
        t.start();
        while (timeoutMs < 0 || t.elapsed() < timeoutMs) {
            const qsizetype at = m_log->log().indexOf(text, from);
            if (at >= 0)
                return at;
            m_supervisor.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_supervisor.readAll());
            if (m_supervisor.state() == QProcess::NotRunning)
                return m_log->log().indexOf(text, from);
        }
        return -1;
    }

    // Waits for the supervisor's giving up (its first log line) and the
    // out-of-order screen; the log from that line on, empty when either is missing.
    QString waitForOutOfOrder(const QString &gaveUp)
    {
        const qsizetype at = waitForLog(gaveUp);
        if (at < 0 || waitForLog(QStringLiteral("Out-of-order screen shown"), at) < 0)
            return QString();
        return m_log->log().mid(at);
    }

    QString where() const
    {
        return QStringLiteral("supervisor output:\n%1\nlog:\n%2").arg(m_output, m_log->log());
    }

    // The folder the restarted station names in its log as holding the kept files.
    QString keptFolder(qsizetype from)
    {
        const QRegularExpression kept(QStringLiteral("its order files were kept in (\\S+)"));
        const QRegularExpressionMatch m = kept.match(m_log->log(), from);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    QMap<QString, QByteArray> manifest() const
    {
        QMap<QString, QByteArray> digests;
        QFile file(m_dir.file(QStringLiteral("manifest.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return digests;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2)
                digests.insert(QString::fromUtf8(parts[0]), parts[1]);
        }
        return digests;
    }

    // The station comes back: the restart keeps the files aside and paints its
    // first screen; the kept files are those of the manifest, byte for byte.
    void expectBackWithTheOrderKept(qsizetype endAt)
    {
        const qsizetype keptAt = waitForLog(QStringLiteral("its order files were kept in"), endAt);
        ASSERT_GE(keptAt, 0) << where().toStdString();
        ASSERT_GE(waitForLog(QStringLiteral("First screen painted"), keptAt), 0) << where().toStdString();
        EXPECT_EQ(m_supervisor.state(), QProcess::Running);
        const QString folder = keptFolder(keptAt);
        ASSERT_FALSE(folder.isEmpty());
        const QMap<QString, QByteArray> expected = manifest();
        ASSERT_GE(expected.size(), 3 + kPrintFiles);
        const QMap<QString, QByteArray> kept = Digests(folder + QStringLiteral("/temp"));
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(kept.value(it.key()), it.value()) << it.key().toStdString() << " in " << folder.toStdString();
        // The new order starts empty.
        EXPECT_TRUE(Digests(QFileInfo(folder).dir().absoluteFilePath(QStringLiteral("../temp"))).isEmpty());
    }

    // The station under the supervisor (its only child), 0 when there is none.
    qint64 stationPid()
    {
        QProcess find;
        find.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(m_supervisor.processId())});
        if (!find.waitForFinished(-1))
            return 0;
        return QString::fromLatin1(find.readAllStandardOutput()).trimmed().toLongLong();
    }

    // Ends the supervisor and the station under it: the tests do not wait for
    // the station's own end (a stop during the start's online update takes long).
    void stop()
    {
        if (m_supervisor.state() == QProcess::NotRunning)
            return;
        const qint64 station = stationPid();
        ::kill(static_cast<pid_t>(m_supervisor.processId()), SIGKILL);
        if (station > 0)
            ::kill(static_cast<pid_t>(station), SIGKILL);
        m_supervisor.waitForFinished(10000);
    }

    ScratchDir m_dir;
    QString m_data;
    std::unique_ptr<StationProcess> m_log; // reads the home's log; started only to check a normal start
    QProcess m_supervisor;
    QString m_output;
};


TEST_F(Supervision, APluginCrashInRun2EndsInTheFirstScreenWithTheOrderKept)
{
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("crash")));
    const qsizetype endAt = waitForLog(
        QStringLiteral("Station ended by signal 11 (SIGSEGV) in plug-in fixture_crashrun2, entry point Run2"));
    ASSERT_GE(endAt, 0) << where().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectBackWithTheOrderKept(endAt));
}

TEST_F(Supervision, APluginHangingInRun2IsEndedByTheWatchdog)
{
    ASSERT_NO_FATAL_FAILURE(setChildWatchdogSeconds(2));
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("hang")));
    const qsizetype endAt =
        waitForLog(QStringLiteral("s in plug-in fixture_hangrun2, entry point Run2; ended so that it starts again"));
    ASSERT_GE(endAt, 0) << where().toStdString();
    EXPECT_TRUE(m_log->log().contains(QStringLiteral("Station not responding for "))) << where().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectBackWithTheOrderKept(endAt));
}

TEST_F(Supervision, AStationKilledInTheCartKeepsItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("kill")));
    const qsizetype readyAt = waitForLog(QStringLiteral("The cart waits for its kill"));
    ASSERT_GE(readyAt, 0) << where().toStdString();
    const qint64 child = stationPid();
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGKILL), 0);
    ASSERT_NO_FATAL_FAILURE(expectBackWithTheOrderKept(readyAt));
    // The kill left no line of its own: the next start's line names it.
    EXPECT_GE(m_log->log().indexOf(QStringLiteral("after the last run ended by signal 9 (SIGKILL)"), readyAt), 0)
        << where().toStdString();
}

// A stop from outside (the unit's SIGTERM to the supervisor, handed on to the
// station) while a customer has pictures and print files in the cart: the
// station ends normally and is not started again, and the next start keeps
// the order for the dealer byte for byte, as after an abnormal end.
TEST_F(Supervision, AStopInTheCartKeepsTheOrderForTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("stop")));
    const qsizetype readyAt = waitForLog(QStringLiteral("The cart waits for its stop"));
    ASSERT_GE(readyAt, 0) << where().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(m_supervisor.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_supervisor.waitForFinished(60000)) << where().toStdString();
    m_output += QString::fromUtf8(m_supervisor.readAll());
    EXPECT_EQ(m_supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_supervisor.exitCode(), 0) << where().toStdString();
    EXPECT_GE(m_log->log().indexOf(QStringLiteral("The station ends after a stop from outside"), readyAt), 0)
        << where().toStdString();

    const int painted = m_log->log().count(QStringLiteral("First screen painted"));
    m_log->start();
    ASSERT_TRUE(m_log->waitForLog(QStringLiteral("First screen painted"), painted + 1)) << m_log->output().toStdString();
    const qsizetype keptAt =
        m_log->log().indexOf(QStringLiteral("The last run was stopped from outside; its order files were kept in"), readyAt);
    ASSERT_GE(keptAt, 0) << where().toStdString();
    const QString folder = keptFolder(keptAt);
    ASSERT_FALSE(folder.isEmpty());
    const QMap<QString, QByteArray> expected = manifest();
    ASSERT_GE(expected.size(), 3 + kPrintFiles);
    const QMap<QString, QByteArray> kept = Digests(folder + QStringLiteral("/temp"));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(kept.value(it.key()), it.value()) << it.key().toStdString() << " in " << folder.toStdString();
    // The new customer's order starts empty.
    EXPECT_TRUE(Digests(m_data + QStringLiteral("/bin.kiosk/work/temp")).isEmpty());
    m_log->killHard();
}

// A stop that reaches the supervisor after a run ended abnormally and before
// the next start: nothing more is started and the supervision ends. The
// station is a stand-in that ends by SIGKILL; the supervisor's clock is a pipe,
// so the test holds the supervisor right after the end (it reads the end's
// time) and sends the stop there.
TEST_F(Supervision, AStopBetweenARunsEndAndTheNextStartStartsNothing)
{
    const QString clock = m_dir.file(QStringLiteral("clock"));
    const QString runs = m_dir.file(QStringLiteral("runs.txt"));
    const QString station = m_dir.file(QStringLiteral("station.sh"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(clock).constData(), 0600), 0);
    m_dir.write(QStringLiteral("station.sh"), QStringLiteral("#!/bin/sh\n"
                                                             "echo run >> '%1'\n"
                                                             "[ \"$(wc -l < '%1')\" -eq 1 ] && kill -KILL $$\n"
                                                             "exec sleep 60\n")
                                                  .arg(runs)
                                                  .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(station, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Hands the supervisor a time when it reads one; false when it read none in time.
    const auto serveClock = [&clock](const QByteArray &time, const std::function<void()> &beforeWrite, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const int fd = ::open(QFile::encodeName(clock).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                if (beforeWrite)
                    beforeWrite();
                const bool written = ::write(fd, time.constData(), time.size()) == time.size();
                ::close(fd);
                return written;
            }
            if (t.elapsed() > timeoutMs)
                return false;
            QThread::msleep(10);
        }
    };
    QProcessEnvironment clockEnv;
    clockEnv.insert(QStringLiteral("PELVARO_SUPERVISE_CLOCK_FILE"), clock);
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("stopbetween"), {station}, clockEnv));
    ASSERT_TRUE(serveClock("1000\n", {}, 30000)) << "the start's time";
    // The first run has ended by its kill: the supervisor reads the end's time.
    QElapsedTimer ran;
    ran.start();
    while (QFileInfo(runs).size() == 0 && ran.elapsed() < 30000)
        QThread::msleep(10);
    ASSERT_GT(QFileInfo(runs).size(), 0) << where().toStdString();
    const auto stop = [this] { ASSERT_EQ(::kill(static_cast<pid_t>(m_supervisor.processId()), SIGTERM), 0); };
    ASSERT_TRUE(serveClock("1001\n", stop, 30000)) << "the end's time";
    // Whatever time it asks for next, it ends without a start.
    QElapsedTimer t;
    t.start();
    while (m_supervisor.state() != QProcess::NotRunning && t.elapsed() < 30000) {
        serveClock("1002\n", {}, 0);
        m_supervisor.waitForFinished(50);
    }
    m_output += QString::fromUtf8(m_supervisor.readAll());
    ASSERT_EQ(m_supervisor.state(), QProcess::NotRunning) << "the stop was not passed on\n" << where().toStdString();
    EXPECT_EQ(m_supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_supervisor.exitCode(), 0) << where().toStdString();
    QFile count(runs);
    ASSERT_TRUE(count.open(QIODevice::ReadOnly));
    EXPECT_EQ(count.readAll(), "run\n") << where().toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("supervise: stopped; "))) << where().toStdString();
}

TEST_F(Supervision, ACrashLoopEndsInTheOutOfOrderScreenWithTheEndsInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("crashloop")));
    const QString log = waitForOutOfOrder(
        QStringLiteral("The station ended abnormally 6 times within 60 s and is not started again; "
                       "the screen says it is out of order"));
    ASSERT_FALSE(log.isEmpty()) << where().toStdString();
    // Every end with its signal, the last one the kill.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(log.contains(QRegularExpression(
            QStringLiteral("Abnormal end %1 of 6 at \\d\\d:\\d\\d:\\d\\d signal 11 \\(SIGSEGV\\)").arg(i))))
            << i << "\n" << where().toStdString();
    EXPECT_TRUE(log.contains(
        QRegularExpression(QStringLiteral("Abnormal end 6 of 6 at \\d\\d:\\d\\d:\\d\\d signal 9 \\(SIGKILL\\)"))))
        << where().toStdString();
    // The screen stays, and nothing is started again.
    QFile runs(m_dir.file(QStringLiteral("crash-runs")));
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.size(), 6);
    EXPECT_EQ(m_supervisor.state(), QProcess::Running);
    EXPECT_EQ(m_output.count(QStringLiteral("; starting it again.")), 5) << where().toStdString();
    // Stopping the supervision ends the screen; the supervisor says it gave up.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_supervisor.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_supervisor.waitForFinished(-1)) << where().toStdString();
    EXPECT_EQ(m_supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_supervisor.exitCode(), 70);
    EXPECT_TRUE(m_log->log().contains(QStringLiteral("Out-of-order screen ended"))) << where().toStdString();
}

// A slow loop: the station hangs at every start and the watchdog ends it
// (SIGKILL) after a minute and more, so no two ends fall within a minute. After
// six such ends in a row, each soon after its start, the supervisor gives up;
// a run that lasted long (here 20 minutes, ended by a crash) starts the count
// again. The station is a stand-in that moves the supervisor's clock (a file)
// by its run's time and ends by its signal, as each line of its plan says.
TEST_F(Supervision, ASlowLoopOfHangsEndsInTheOutOfOrderScreenAndALongRunStartsTheCountAgain)
{
    const QString plan = m_dir.file(QStringLiteral("plan.txt"));
    const QString clock = m_dir.file(QStringLiteral("clock.txt"));
    const QString runs = m_dir.file(QStringLiteral("runs.txt"));
    const QString station = m_dir.file(QStringLiteral("station.sh"));
    m_dir.write(QStringLiteral("plan.txt"), "70 KILL\n70 KILL\n1200 SEGV\n70 KILL\n75 KILL\n70 KILL\n80 KILL\n70 KILL\n"
                                           "70 KILL\n1 SEGV\n");
    m_dir.write(QStringLiteral("clock.txt"), "1800000000\n");
    m_dir.write(QStringLiteral("station.sh"),
                QStringLiteral("#!/bin/sh\n"
                               "n=$(( $(cat '%1' 2>/dev/null || echo 0) + 1 ))\n"
                               "echo $n > '%1'\n"
                               "set -- $(sed -n \"${n}p\" '%2')\n"
                               "echo $(( $(cat '%3') + $1 )) > '%3'\n"
                               "ulimit -c 0\n"
                               "kill -$2 $$\n"
                               "sleep 30\n")
                    .arg(runs, plan, clock)
                    .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(station, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment clockEnv;
    clockEnv.insert(QStringLiteral("PELVARO_SUPERVISE_CLOCK_FILE"), clock);
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("slowloop"), {station}, clockEnv));

    const QString log = waitForOutOfOrder(
        QStringLiteral("The station ended abnormally 6 times in a row, each within 300 s of its start, and is not "
                       "started again; the screen says it is out of order"));
    ASSERT_FALSE(log.isEmpty()) << where().toStdString();
    // The six ends after the long run, each with its signal and how long it ran.
    const int lasted[] = {70, 75, 70, 80, 70, 70};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(log.contains(QRegularExpression(
            QStringLiteral("Abnormal end %1 of 6 at \\d\\d:\\d\\d:\\d\\d signal 9 \\(SIGKILL\\) after %2 s")
                .arg(i + 1)
                .arg(lasted[i]))))
            << i << "\n" << where().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SIGSEGV"))) << where().toStdString();
    // Nothing is started after the ninth run.
    QFile count(runs);
    ASSERT_TRUE(count.open(QIODevice::ReadOnly));
    EXPECT_EQ(count.readAll().trimmed(), "9");
    EXPECT_EQ(m_output.count(QStringLiteral("; starting it again.")), 8) << where().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(m_supervisor.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_supervisor.waitForFinished(-1)) << where().toStdString();
    EXPECT_EQ(m_supervisor.exitCode(), 70);
}

// The out-of-order screen at each of the station's screens: it fills the
// screen, its framed message stands in the middle, whole, in text of 18 px or more.
TEST(OutOfOrderScreen, FillsEveryScreenWithItsFramedMessage)
{
    for (const QSize size : {QSize(1024, 768), QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        TFrmOutOfOrder screen;
        screen.resize(size);
        screen.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.size(), size);
        // PELVARO_LOOK_DUMP=<folder> keeps a picture of each screen.
        if (const QString dump = qEnvironmentVariable("PELVARO_LOOK_DUMP"); !dump.isEmpty())
            screen.grab().save(QStringLiteral("%1/outoforder-%2x%3.png").arg(dump).arg(size.width()).arg(size.height()));
        EXPECT_EQ(screen.lblHeading->text() + u' ' + screen.lblMessage->text(),
                  QStringLiteral("Die Station ist außer Betrieb. Bitte wenden Sie sich an das Personal."));
        const QRect frame = screen.pnlFrame->geometry();
        EXPECT_TRUE(screen.rect().contains(frame));
        EXPECT_LE(std::abs(frame.center().x() - screen.rect().center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - screen.rect().center().y()), 1);
        for (QLabel *label : {screen.lblHeading, screen.lblMessage}) {
            EXPECT_GE(label->font().pixelSize(), 18);
            EXPECT_TRUE(frame.contains(QRect(label->mapTo(&screen, QPoint(0, 0)), label->size())));
            // The text fits its label (the frame's width, wrapped if need be).
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
    }
}

TEST(OutOfOrderScreen, NamesTheEndsInTheLog)
{
    EXPECT_EQ(OutOfOrder::LogLines({QStringLiteral("2"), QStringLiteral("60"), QStringLiteral("10:00:01 signal 11 (SIGSEGV)"),
                                    QStringLiteral("10:00:03 signal 9 (SIGKILL)")}),
              QStringList({QStringLiteral("The station ended abnormally 2 times within 60 s and is not started again; "
                                          "the screen says it is out of order"),
                           QStringLiteral("Abnormal end 1 of 2 at 10:00:01 signal 11 (SIGSEGV)"),
                           QStringLiteral("Abnormal end 2 of 2 at 10:00:03 signal 9 (SIGKILL)")}));
}

TEST_F(Supervision, ANormalEndIsNotRestartedAndTheNextStartCleansUp)
{
    ASSERT_NO_FATAL_FAILURE(startSupervised(QStringLiteral("normal")));
    ASSERT_TRUE(m_supervisor.waitForFinished(-1)) << where().toStdString();
    m_output += QString::fromUtf8(m_supervisor.readAll());
    EXPECT_EQ(m_supervisor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_supervisor.exitCode(), 0) << where().toStdString();
    EXPECT_EQ(m_log->log().count(QStringLiteral("Starting Pelvaro ")), 1) << where().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_data + QStringLiteral("/bin.kiosk/station.running")));

    // The next start empties the temp folder as always and keeps nothing aside.
    const int painted = m_log->log().count(QStringLiteral("First screen painted"));
    m_log->start();
    ASSERT_TRUE(m_log->waitForLog(QStringLiteral("First screen painted"), painted + 1)) << m_log->output().toStdString();
    EXPECT_FALSE(m_log->log().contains(QStringLiteral("did not end normally")));
    const QString temp = m_data + QStringLiteral("/bin.kiosk/work/temp");
    EXPECT_TRUE(QFileInfo(temp).isDir()) << temp.toStdString();
    EXPECT_TRUE(Digests(temp).isEmpty()) << temp.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_data + QStringLiteral("/bin.kiosk/work/recovered")));
    m_log->killHard();
}

} // namespace tst_supervision
