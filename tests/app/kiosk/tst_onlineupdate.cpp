/*
 * Checks how a kiosk station compares version texts, builds request URLs, and fetches and installs
 * a newer system settings archive. The version and URL tests call plain functions; the update
 * tests start a lab server process and work in a temporary station home. A test first offers an
 * archive and arranges any fault, then runs the dialog or the bare updater, and last compares the
 * home folder, the lab's request journal and the fixture's counters with what it expects. Failed
 * or cancelled runs are held to one rule: the installed archive stays byte for byte the same.
 */
#include "app/kiosk/business/usettingfileonlineupdater.h"
#include "system/net/utransferbudget.h"
#include "app/kiosk/business/uversiontext.h"
#include "app/kiosk/gui/ufrmkioskonlineupdate.h"
#include "app/kiosk/ukioskstartup.h"
#include "kioskfixture.h"
#include "lab/labprocess.h"
#include "system/net/uhttpclient.h"
#include "system/utimerservice.h"
#include "system/files/uziparchive.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tst_onlineupdate {

using namespace pelvaro;
using namespace pelvaro::test;

// Fields are compared as numbers, so "1.9" is below "1.10" and "2" below "10", where a text
// comparison would say the opposite. Missing trailing fields count as zero ("1.2" equals "1.2.0"),
// blanks around the text are ignored, an empty text is below "1", and fields that are not numbers
// still get an order ("1.a" before "1.b").
TEST(VersionText, ComparedFieldByField)
{
    struct Case { const char *a; const char *b; int result; };
    const Case cases[] = {
        {"1.9", "1.10", -1}, {"1.10", "1.9", 1}, {"2", "10", -1}, {"1.2", "1.2.0", 0},
        {"1.2.0.1", "1.2", 1}, {"1.0", "1.0", 0}, {"", "1", -1}, {"1.a", "1.b", -1}, {" 3.1 ", "3.1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersionTexts(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result) << c.a << " vs " << c.b;
}

TEST(OnlineUpdateUrl, ValuesAreEncodedAndHttpsKept)
{
    // A host without a scheme gets http. In values a blank becomes "+" and "&" and "=" are
    // escaped, so "1.0 beta&x=1" cannot turn into a second parameter. "Ä" becomes the single byte
    // %C4, which is Latin-1; UTF-8 would give %C3%84.
    EXPECT_EQ(TFrmKioskOnlineUpdate::BuildUrl(QStringLiteral("lab.example:81"), QStringLiteral("/version"),
                                              {{QStringLiteral("version"), QStringLiteral("1.0 beta&x=1")},
                                               {QStringLiteral("dist"), QStringLiteral("Ä/#")}}),
              QStringLiteral("http://lab.example:81/version?version=1.0+beta%26x%3D1&dist=%C4%2F%23"));
    // The slash ending the host and the one missing from the path come out as exactly one slash,
    // and an empty parameter list adds no question mark.
    EXPECT_EQ(TFrmKioskOnlineUpdate::BuildUrl(QStringLiteral("https://lab.example/"), QStringLiteral("system"), {}),
              QStringLiteral("https://lab.example/system"));
    // A service named with its whole address keeps it, https included; the host is not put in front.
    EXPECT_EQ(TFrmKioskOnlineUpdate::BuildUrl(QStringLiteral("ftp.example:21"), QStringLiteral("https://lab.example/v.php"),
                                              {{QStringLiteral("znr"), QStringLiteral("0007")}}),
              QStringLiteral("https://lab.example/v.php?znr=0007"));
}

namespace {

// A lab with one server offering a system settings file, and a station whose
// home holds version "1.4" of it.
struct UpdateFixture
{
    // Declared before the lab and so destroyed after it: the lab is given paths inside this
    // fixture's scratch folder.
    StationFixture fx;
    std::unique_ptr<LabProcess> lab;
    QString offered;
    int reloads = 0;
    int stamps = 0;
    // What the station claims to have installed. environment() passes this text on without reading
    // the archive, so it has to agree with the version the constructor writes into system.zip.
    QString localVersion = QStringLiteral("1.4");
    // Read each time environment() is called, so a test can bring the server back between two runs
    // of the same dialog.
    bool deadServer = false;
    int dealer = 42;
    int readTimeout = 10000;
    // Empty unless a test sets it, and handed to the dialog as it is. Set it before the run,
    // because environment() copies it.
    std::function<void(const QString &)> validate;

    UpdateFixture()
    {
        fx.writeSettings(fx.home(QStringLiteral("system.zip")), "<settings version=\"1.4\"><old/></settings>");
        offered = fx.scratch().file(QStringLiteral("offered/system.zip"));
        QDir().mkpath(QFileInfo(offered).absolutePath());
        LabOptions options;
        options.servers = 1;
        options.ftp = false;
        options.keysFile = fx.scratch().file(QStringLiteral("keys.ini"));
        lab = std::make_unique<LabProcess>(options);
        lab->start();
    }
    // Puts an archive on the lab and announces it under the given version. Without zipBytes a
    // well-formed settings archive is built; otherwise the bytes are served as they are, so the
    // announced version and the archive's contents need not agree. An empty array means "build
    // one", so a file of zero bytes cannot be offered this way.
    void offer(const QString &version, const QByteArray &zipBytes = QByteArray())
    {
        QFile::remove(offered);
        if (zipBytes.isEmpty())
            fx.writeSettings(offered, QStringLiteral("<settings version=\"%1\"><new/></settings>").arg(version).toUtf8());
        else
            fx.scratch().write(QStringLiteral("offered/system.zip"), zipBytes);
        lab->control({{"system", QJsonObject{{"version", version}, {"zip", offered}}}});
    }
    TOnlineUpdateEnvironment environment()
    {
        TOnlineUpdateEnvironment env;
        // The dead server is port 1 of the local machine, where normally nothing listens, so the
        // connection attempt fails without any outside network.
        env.serverHost = deadServer ? QStringLiteral("127.0.0.1:1") : lab->host(0);
        env.versionPath = lab->routePath(QStringLiteral("version"));
        env.systemPath = lab->routePath(QStringLiteral("system"));
        env.fileVersion = QStringLiteral("1.0.0.0");
        env.distribution = QStringLiteral("demo");
        // The head office number travels as "znr" and the dealer number as "hnr", both padded to
        // four digits: 7 is sent as 0007 and 42 as 0042.
        env.headOfficeNumber = 7;
        env.dealerNumber = dealer;
        env.localSystemVersion = localVersion;
        env.updateDirectory = fx.home(QStringLiteral("update"));
        env.homeDirectory = fx.homeDir();
        // The read time-out is copied into the lambda here. A later change to readTimeout reaches
        // only environments built after it.
        env.configureHttp = [timeout = readTimeout](THttpClient &c) { c.ConnectTimeout = 5000; c.ReadTimeout = timeout; };
        // This callback and the stamp one below point back into the fixture, so the fixture must
        // outlive the dialog. The tests declare it first, which makes the dialog go first.
        env.reloadSystemSettings = [this] { ++reloads; };
        env.validateSystemSettings = validate;
        env.storeUpdateStamp = [this] { ++stamps; };
        return env;
    }
    std::unique_ptr<TFrmKioskOnlineUpdate> dialog()
    {
        // The dialog receives a function instead of a finished environment, so fields such as
        // deadServer or dealer may still be changed after the dialog is made.
        return std::make_unique<TFrmKioskOnlineUpdate>(
            nullptr,
            TOnlineUpdateTasks{TOnlineUpdateTask::Connect, TOnlineUpdateTask::Check, TOnlineUpdateTask::SystemSettings},
            [this] { return environment(); });
    }
    // The lab holds the version check for a minute (a stop of the lab ends the
    // hold) and the client waits longer: however slow the machine, only the
    // station's cancel ends the wait before the test is over.
    void holdVersionCheck()
    {
        // The hold is 60 seconds and the read time-out 120000 ms, so the client cannot give up
        // before the lab would answer. Call this before the run starts, or the environment already
        // carries the shorter time-out.
        readTimeout = 120000;
        lab->setFault(0, QStringLiteral("delay"), 60.0, 1);
    }
    // True while the lab has not answered the version check it holds.
    bool versionCheckUnanswered()
    {
        // A journal entry gains its "status" once the lab has replied. The count must be exactly
        // one: no request yet, or a repeated one, gives false as well.
        const QList<QJsonObject> checks = lab->journalFor(QStringLiteral("version"));
        return checks.size() == 1 && !checks[0].contains(QStringLiteral("status"));
    }
    QByteArray homeSystem() { return fx.readSettings(fx.home(QStringLiteral("system.zip"))); }
    // The packed archive itself, where homeSystem() gives the XML inside. Comparing these bytes
    // also notices an archive that was written anew with the same contents.
    QByteArray homeSystemBytes()
    {
        QFile f(fx.home(QStringLiteral("system.zip")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

TEST(OnlineUpdate, NewerRemoteVersionIsInstalledWithBackup)
{
    UpdateFixture u;
    u.offer(QStringLiteral("1.10")); // newer, although "1.10" sorts before "1.4" as text
    const QByteArray old = u.homeSystemBytes();
    auto dlg = u.dialog();
    EXPECT_EQ(dlg->Execute(), int(QDialog::Accepted));
    // The XML is compared in full, so both the version and the <new/> element must come from the
    // offered archive.
    EXPECT_EQ(u.homeSystem(), QByteArray("<settings version=\"1.10\"><new/></settings>"));
    QFile bak(u.fx.home(QStringLiteral("system.zip.bak")));
    ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
    // The backup is the former archive byte for byte, not a repacked copy.
    EXPECT_EQ(bak.readAll(), old);
    EXPECT_EQ(dlg->Status(TOnlineUpdateTask::Connect), int(TFrmKioskOnlineUpdate::StateDone));
    EXPECT_EQ(dlg->Status(TOnlineUpdateTask::SystemSettings), int(TFrmKioskOnlineUpdate::StateDone));
    EXPECT_EQ(u.reloads, 1);
    EXPECT_EQ(u.stamps, 1);
    EXPECT_FALSE(dlg->ErrorShown());
    // The update folder is left empty.
    EXPECT_TRUE(QDir(u.fx.home(QStringLiteral("update"))).entryList(QDir::Files).isEmpty());

    // The journal shows what really went over the line: one version check carrying both numbers,
    // then one download that asks for zip=1 and does not send the dealer number.
    const QList<QJsonObject> checks = u.lab->journalFor(QStringLiteral("version"));
    ASSERT_EQ(checks.size(), 1);
    const QJsonObject params = checks[0].value("params").toObject();
    EXPECT_EQ(params.value("znr").toString(), QStringLiteral("0007"));
    EXPECT_EQ(params.value("hnr").toString(), QStringLiteral("0042"));
    const QList<QJsonObject> downloads = u.lab->journalFor(QStringLiteral("system"));
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].value("params").toObject().value("zip").toString(), QStringLiteral("1"));
    EXPECT_FALSE(downloads[0].value("params").toObject().contains("hnr"));
}

TEST(OnlineUpdate, EqualVersionClosesWithoutDownload)
{
    UpdateFixture u;
    u.offer(QStringLiteral("1.4"));
    // Created ahead of the dialog, so that the dialog's close timer runs on simulated time and
    // waits for Advance().
    TSimulatedTimers timers;
    auto dlg = u.dialog();
    // The run happens on activation (in a worker); once it is over, the close
    // timer ends the dialog half a second later.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Running() alone would not do, since it is also false before the run has begun. The stamp
        // shows that the run got to its end, so together they mean "finished". Advancing again on
        // a later tick does no harm to the result checked here.
        if (u.stamps == 1 && !dlg->Running())
            timers.Advance(500);
    });
    watch.start();
    const int result = dlg->exec();
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(dlg->Status(TOnlineUpdateTask::SystemSettings), int(TFrmKioskOnlineUpdate::StateNotNeeded));
    EXPECT_TRUE(u.lab->journalFor(QStringLiteral("system")).isEmpty());
    EXPECT_EQ(u.stamps, 1);
    EXPECT_FALSE(QFileInfo::exists(u.fx.home(QStringLiteral("system.zip.bak"))));
}

TEST(OnlineUpdate, DeadServerShowsErrorWithRetry)
{
    UpdateFixture u;
    u.offer(QStringLiteral("2.0"));
    u.deadServer = true;
    auto dlg = u.dialog();
    // Zero is QDialog::Rejected. No stamp is stored for a failed run, as checked below.
    EXPECT_EQ(dlg->Execute(), 0);
    EXPECT_TRUE(dlg->ErrorShown());
    EXPECT_TRUE(dlg->btnRetry->isVisibleTo(dlg.get()));
    EXPECT_TRUE(dlg->ErrorText().startsWith(QStringLiteral("Es kann keine Verbindung mit dem Server hergestellt werden.")));
    EXPECT_EQ(dlg->Status(TOnlineUpdateTask::Connect), int(TFrmKioskOnlineUpdate::StateFailed));
    EXPECT_EQ(u.stamps, 0);
    // The server is back: retry installs and closes.
    u.deadServer = false;
    // The click does the whole second run before it returns, so the result can be read on the next
    // line. The dialog asks for its environment again and thereby finds the living server.
    dlg->btnRetry->click();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_EQ(u.homeSystem(), QByteArray("<settings version=\"2.0\"><new/></settings>"));
    EXPECT_EQ(u.stamps, 1);
}

TEST(OnlineUpdate, BadDownloadsChangeNothing)
{
    struct Case { const char *name; QByteArray zip; const char *fault; const char *message; };
    // An archive that holds the wrong entry, and one whose XML does not parse.
    StationFixture keysOnly;
    // Scratch space for building the archives once, ahead of the cases; each case then gets a
    // fixture and lab of its own.
    const QString tmp = keysOnly.scratch().file(QStringLiteral("t.zip"));
    WriteZipEntry(tmp, QStringLiteral("other.xml"), "<settings/>", QStringLiteral("fixture-pass"), false);
    QFile f1(tmp);
    f1.open(QIODevice::ReadOnly);
    const QByteArray wrongEntry = f1.readAll();
    f1.close();
    QFile::remove(tmp);
    WriteZipEntry(tmp, QStringLiteral("system.xml"), "<settings><open></settings>", QStringLiteral("fixture-pass"), false);
    QFile f2(tmp);
    f2.open(QIODevice::ReadOnly);
    const QByteArray badXml = f2.readAll();

    // Varied digits keep the packed file from shrinking to almost nothing, which leaves a real
    // body to cut. The products wrap at the modulus: i = 13 gives 102947, i = 14 gives 110866 -
    // 104729 = 6137.
    QByteArray varied("<settings>");
    for (int i = 0; i < 4000; ++i)
        varied += QByteArray::number((i * 7919) % 104729);
    varied += "</settings>";
    WriteZipEntry(tmp, QStringLiteral("system.xml"), varied, QStringLiteral("fixture-pass"), false);
    QFile f3(tmp);
    f3.open(QIODevice::ReadOnly);
    const QByteArray whole = f3.readAll();
    // A zip archive keeps its directory of entries at the end, so the first half still begins like
    // an archive but has lost that directory.
    const QByteArray truncated = whole.left(whole.size() / 2);

    // The first case starts with the signature of a zip entry, so looking at the first four bytes
    // would not be enough to refuse it. The messages are fragments, searched for anywhere in the
    // error text.
    const QList<Case> cases = {
        {"corrupt", QByteArray("PK\x03\x04 this is not an archive"), "none", "is corrupt"},
        {"wrong entry", wrongEntry, "none", "File system.xml does not exist in zip"},
        {"bad xml", badXml, "none", "Error loading xml File system.xml"},
        {"truncated", truncated, "none", "is corrupt"},
    };
    for (const Case &c : cases) {
        UpdateFixture u;
        // Version 3.0 is above the installed 1.4, so the version check passes and the run fails on
        // the downloaded archive itself.
        u.offer(QStringLiteral("3.0"), c.zip);
        const QByteArray before = u.homeSystemBytes();
        auto dlg = u.dialog();
        EXPECT_EQ(dlg->Execute(), 0) << c.name;
        EXPECT_EQ(u.homeSystemBytes(), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(u.fx.home(QStringLiteral("system.zip.bak")))) << c.name;
        EXPECT_TRUE(dlg->ErrorShown()) << c.name;
        EXPECT_TRUE(dlg->ErrorText().contains(QString::fromLatin1(c.message))) << c.name << ": " << dlg->ErrorText().toStdString();
        EXPECT_EQ(u.stamps, 0) << c.name;
        EXPECT_TRUE(QDir(u.fx.home(QStringLiteral("update"))).entryList(QDir::Files).isEmpty()) << c.name;
    }
}

TEST(OnlineUpdate, DownloadThatTheSettingsCannotLoadIsNotInstalled)
{
    UpdateFixture u;
    u.offer(QStringLiteral("3.0"));  // well-formed, but no system settings the station can load
    // The hook returns nothing, so an exception is its way to refuse an archive.
    u.validate = [](const QString &archive) { TKioskStartup::LoadSystemSettingsFile(archive); };
    const QByteArray before = u.homeSystemBytes();
    auto dlg = u.dialog();
    EXPECT_EQ(dlg->Execute(), 0);
    EXPECT_EQ(u.homeSystemBytes(), before);
    // No backup exists, so the refusal came before the installed file was touched.
    EXPECT_FALSE(QFileInfo::exists(u.fx.home(QStringLiteral("system.zip.bak"))));
    EXPECT_TRUE(dlg->ErrorText().contains(QStringLiteral("cannot be loaded"))) << dlg->ErrorText().toStdString();
    EXPECT_EQ(u.reloads, 0);
    EXPECT_TRUE(QDir(u.fx.home(QStringLiteral("update"))).entryList(QDir::Files).isEmpty());
}

// Drives the updater without the dialog, so the failure arrives as an ApplicationException instead
// of an error text. One fault breaks the transfer off, the other answers with an HTTP error;
// neither may leave a backup or a partial file in the update folder.
TEST(OnlineUpdate, CutOrRefusedDownloadLeavesTheSettingsAlone)
{
    for (const char *fault : {"drop", "http500"}) {
        UpdateFixture u;
        u.offer(QStringLiteral("3.0"));
        u.lab->setFault(0, QString::fromLatin1(fault));
        const QByteArray before = u.homeSystemBytes();
        TSettingFileOnlineUpdater updater(u.fx.home(QStringLiteral("update")), u.fx.homeDir());
        const QString url = TFrmKioskOnlineUpdate::BuildUrl(u.lab->host(0), u.lab->routePath(QStringLiteral("system")),
                                                            {{QStringLiteral("version"), QStringLiteral("1")}});
        EXPECT_THROW(updater.Execute(QStringLiteral("system.zip"), url, true), ApplicationException) << fault;
        EXPECT_EQ(u.homeSystemBytes(), before) << fault;
        EXPECT_FALSE(QFileInfo::exists(u.fx.home(QStringLiteral("system.zip.bak")))) << fault;
        EXPECT_TRUE(QDir(u.fx.home(QStringLiteral("update"))).entryList(QDir::Files).isEmpty()) << fault;
    }
}

// The settings file on a slow line: its bytes coming in buy time, however
// long the line needs; a line that falls silent or trickles below the slowest
// rate ends the download and leaves the settings as they were. The test sets
// a short deadline and a slowest rate of its own.
struct SlowSettingsCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    double rate;           // bytes a second the lab sends the file at
    int stallAfter;        // the line falls silent that far into the file (-1: never)
    int timeoutMs;         // the station's time-out
    std::int64_t minRate;  // the client's slowest rate
    bool installs;
};

// Each row leaves one reason for the outcome. About 8 KB at 4096 bytes a second takes some two
// seconds, four times the 500 ms deadline, yet arrives because it stays above 512. The silent line
// stops after 1024 bytes. The trickle keeps sending, so its long time-outs do not strike, but 256
// is below the demanded 8192.
const SlowSettingsCase kSlowSettings[] = {
    {"AFileLargerThanTheDeadlinesWorthArrives", 4096, -1, 20000, 512, true},
    {"ASilentLineLeavesTheSettings", 1 << 20, 1024, 1000, 512, false},
    {"ATrickleBelowTheSlowestRateLeavesTheSettings", 256, -1, 20000, 8192, false},
};

class OnlineUpdateSlowLine : public ::testing::TestWithParam<SlowSettingsCase>
{
};

TEST_P(OnlineUpdateSlowLine, SettingsThroughAThrottledLine)
{
    const SlowSettingsCase &c = GetParam();
    constexpr int kDeadline = 500;
    UpdateFixture u;
    // some 8 KB packed: several times the deadline's worth at the through case's rate
    QString filler;
    // The unsigned product wraps at 32 bits and scatters the digits: i = 1 gives 9e3779b1, i = 2
    // gives 3c6ef362. Hex text carries four bits in each character, so the roughly 16000
    // characters pack to about half.
    for (int i = 0; i < 2000; ++i)
        filler += QString::number(quint32(i * 2654435761u), 16);
    u.fx.writeSettings(u.offered, QStringLiteral("<settings version=\"3.0\"><new/><!-- %1 --></settings>").arg(filler).toUtf8());
    if (c.installs) {
        // Guards the meaning of the through case: at 4096 bytes a second the file must exceed 2 *
        // 4096 * 500 / 1000 = 4096 bytes, or it could arrive before the deadline mattered.
        ASSERT_GT(double(QFileInfo(u.offered).size()), 2 * c.rate * kDeadline / 1000) << "the file outlasts the deadline";
    }
    u.lab->control({{"system", QJsonObject{{"version", "3.0"}, {"zip", u.offered}}}});
    QJsonObject fault{{"server", 0}, {"kind", "throttle"}, {"route", "system"}, {"rate", c.rate}, {"times", 1}};
    // The lab goes quiet for 30 seconds, far beyond the 3 * 1000 = 3000 ms of silence this case
    // allows the client, so the client gives up first.
    if (c.stallAfter >= 0) {
        fault.insert("after_bytes", c.stallAfter);
        fault.insert("seconds", 30.0);
    }
    u.lab->control({{"fault", fault}});
    const QByteArray before = u.homeSystemBytes();
    TSettingFileOnlineUpdater updater(u.fx.home(QStringLiteral("update")), u.fx.homeDir(), [&c](THttpClient &client) {
        client.SetTimeouts(c.timeoutMs);
        client.MovingSilence = 3 * c.timeoutMs;  // the real figure is most of a minute
        client.Deadline = kDeadline;
        client.MinRate = c.minRate;
    });
    const QString url = TFrmKioskOnlineUpdate::BuildUrl(u.lab->host(0), u.lab->routePath(QStringLiteral("system")),
                                                        {{QStringLiteral("version"), QStringLiteral("1")}});
    // Both outcomes are checked against the row: a normal return is right only where the row
    // installs, an ApplicationException only where it does not. The update folder must be empty
    // either way.
    try {
        updater.Execute(QStringLiteral("system.zip"), url, true);
        ASSERT_TRUE(c.installs) << "the download went through";
        EXPECT_TRUE(u.homeSystem().contains("<new/>"));
    } catch (const ApplicationException &e) {
        ASSERT_FALSE(c.installs) << e.Message().toStdString();
        EXPECT_EQ(u.homeSystemBytes(), before);
        EXPECT_FALSE(QFileInfo::exists(u.fx.home(QStringLiteral("system.zip.bak"))));
    }
    EXPECT_TRUE(QDir(u.fx.home(QStringLiteral("update"))).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lab, OnlineUpdateSlowLine, ::testing::ValuesIn(kSlowSettings),
                         [](const ::testing::TestParamInfo<SlowSettingsCase> &info) { return std::string(info.param.name); });

// A download the line leaves silent, after its body began, for longer than
// several read time-outs is given up; the dealer reads why, and the settings
// in use stay.
TEST(OnlineUpdate, ADownloadGivenUpForSilenceSaysSoInTheDealersWords)
{
    UpdateFixture u;
    QString filler;
    for (int i = 0; i < 2000; ++i)
        filler += QString::number(quint32(i * 2654435761u), 16);
    u.fx.writeSettings(u.offered, QStringLiteral("<settings version=\"3.0\"><new/><!-- %1 --></settings>").arg(filler).toUtf8());
    u.lab->control({{"system", QJsonObject{{"version", "3.0"}, {"zip", u.offered}}}});
    // At 64 KB a second the first 1024 bytes arrive almost at once, so the silence falls in the
    // middle of the body and not before the reply.
    u.lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "throttle"}, {"route", "system"}, {"rate", 64 * 1024},
                                          {"after_bytes", 1024}, {"seconds", 30.0}, {"times", 1}}}});
    u.readTimeout = 300;  // the subject: the lab is silent far longer than the moving silence
    // The figure is set for the whole process, because the fixture's configureHttp sets time-outs
    // only. The destructor passes 0 however the test is left, so the short figure does not stay
    // behind for later tests. 900 ms is three of the 300 ms read time-outs.
    struct MovingSilence
    {
        MovingSilence() { TTransferBudget::SetMovingSilence(900); }  // the real figure is most of a minute
        ~MovingSilence() { TTransferBudget::SetMovingSilence(0); }
    } movingSilence;
    const QByteArray before = u.homeSystemBytes();
    auto dlg = u.dialog();
    EXPECT_EQ(dlg->Execute(), 0);
    EXPECT_TRUE(dlg->ErrorShown());
    EXPECT_TRUE(dlg->ErrorText().contains(QStringLiteral("Der Server hat zu lange keine Daten mehr gesendet; der "
                                                         "Download wurde abgebrochen. Die bisherigen Einstellungen "
                                                         "bleiben erhalten.")))
        << dlg->ErrorText().toStdString();
    EXPECT_EQ(u.homeSystemBytes(), before);
    EXPECT_EQ(u.stamps, 0);
}

TEST(OnlineUpdate, StationWithoutDealerNumberAsksWithASignedNumber)
{
    UpdateFixture u;
    u.offer(QStringLiteral("1.4"));
    // The sign comes in addition to the four digits: -1 is sent as "-0001", where 42 is sent as
    // "0042". The offered version equals the installed one, so the run ends after the check.
    u.dealer = -1;
    auto dlg = u.dialog();
    EXPECT_EQ(dlg->Execute(), int(QDialog::Accepted));
    const QList<QJsonObject> checks = u.lab->journalFor(QStringLiteral("version"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].value("params").toObject().value("hnr").toString(), QStringLiteral("-0001"));
}

TEST(OnlineUpdate, HeldRequestKeepsTheDialogLiveAndCancelEndsTheWait)
{
    UpdateFixture u;
    u.offer(QStringLiteral("2.0"));
    u.holdVersionCheck();
    const QByteArray before = u.homeSystemBytes();
    auto dlg = u.dialog();
    // Ticks of the event loop seen while the lab holds the request.
    int heldTicks = 0;
    bool sawRunning = false;
    bool cancelOffered = false;
    bool busyShown = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The event loop turns while the request waits: this timer keeps firing
        // and the grid shows the connect step as running. Cancel only after it
        // has fired a few times with the request held.
        if (sawRunning || dlg->Status(TOnlineUpdateTask::Connect) != TFrmKioskOnlineUpdate::StateRunning
            || u.lab->journalFor(QStringLiteral("version")).isEmpty())
            return;
        // The state is noted here and judged after exec() returns. The first held tick is early
        // enough to show that cancel and the progress bar are there while the request waits, not
        // just after it.
        if (++heldTicks == 1) {
            cancelOffered = dlg->btnCancel->isVisible() && dlg->btnCancel->isEnabled();
            busyShown = dlg->pbProgress->isVisible();
        }
        // Setting sawRunning before the click makes later ticks return early, so heldTicks stays
        // at 3 while the cancel takes effect.
        if (heldTicks == 3) {
            sawRunning = true;
            dlg->btnCancel->click();
        }
    });
    watch.start();
    const int result = dlg->exec();
    watch.stop();
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(cancelOffered);
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(heldTicks, 3);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_TRUE(u.versionCheckUnanswered()) << "the cancel, not a reply, ended the wait";
    EXPECT_TRUE(dlg->CancelRequested());
    EXPECT_FALSE(dlg->Running());
    // Nothing was installed or stamped; the next start tries again.
    EXPECT_EQ(u.stamps, 0);
    EXPECT_EQ(u.homeSystemBytes(), before);
    EXPECT_TRUE(u.lab->journalFor(QStringLiteral("system")).isEmpty());
}

TEST(OnlineUpdate, EscapeDuringTheRunCancelsAndAfterAFailureCloses)
{
    UpdateFixture u;
    u.offer(QStringLiteral("2.0"));
    u.holdVersionCheck();
    auto dlg = u.dialog();
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The journal entry proves that the request has reached the lab, so Escape meets a waiting
        // request. Stopping the timer keeps the key to a single press.
        if (dlg->Running() && !u.lab->journalFor(QStringLiteral("version")).isEmpty()) {
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            watch.stop();
        }
    });
    watch.start();
    EXPECT_EQ(dlg->exec(), int(QDialog::Rejected));
    EXPECT_TRUE(u.versionCheckUnanswered());
    EXPECT_EQ(u.stamps, 0);

    // After a failure Escape closes the dialog like "Abbrechen".
    u.deadServer = true;
    auto failed = u.dialog();
    EXPECT_EQ(failed->Execute(), 0);
    EXPECT_TRUE(failed->ErrorShown());
    // Execute() is called here without showing the dialog. It has to be visible first, or the
    // check that Escape hides it would hold without the key doing anything.
    failed->show();
    QTest::keyClick(failed.get(), Qt::Key_Escape);
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(failed->result(), int(QDialog::Rejected));
}

}  // namespace tst_onlineupdate
