// The HTTP transport through a real HTTP proxy (tinyproxy) when the internet
// settings switch it on: every request of the run passes the proxy. The FTP
// transport through the lab's FTP proxy in each kind that logs in at the proxy:
// "USER user@site", SITE, OPEN and "USER user@proxy user@site".
#include "transfer_fixture.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "system/ulogfile.h"
#include "business/order/uauftraguploadposition.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>

namespace tst_sender_proxy {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Owns one tinyproxy process for the length of a test. The port stays 0 and the log path empty
// until Start has got far enough to choose them.
class Tinyproxy
{
public:
    // Writes a configuration into dir and starts tinyproxy with it. False means that the program
    // was not found, did not start or did not come up on its port.
    bool Start(const QString &dir)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {"/usr/bin", "/usr/sbin"});
        if (program.isEmpty())
            return false;
        // Listening on port 0 lets the system pick a free port. The probe has to let go of it
        // before tinyproxy can bind the same number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        log = dir + QStringLiteral("/tinyproxy.log");
        const QString conf = dir + QStringLiteral("/tinyproxy.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        // The log path stands in quotes so that a directory with a space in its name stays one
        // value.
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nLogFile \"%2\"\nLogLevel Info\nMaxClients 20\n"
                               "Allow 127.0.0.1\n")
                    .arg(port)
                    .arg(log)
                    .toUtf8());
        // Closing flushes the buffered text; tinyproxy reads the file as soon as it starts.
        f.close();
        // With -d tinyproxy stays in the foreground, so the child process is the proxy itself and
        // terminate() in the destructor reaches it.
        process.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        return process.waitForStarted(-1) && WaitForListener(port);
    }
    // Gives the proxy three seconds to end by itself; the QProcess destructor kills one that is
    // still running after that.
    ~Tinyproxy()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
    // Reads the file anew on each call and gives an empty text if it can't be opened, so it also
    // serves the failure message of a proxy that never started.
    QString Log() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QProcess process;
    quint16 port = 0;
    QString log;
};

using SenderProxyTest = TransferTest;

TEST_F(SenderProxyTest, EveryRequestOfAnHttpRunPassesTheProxy)
{
    // The same search as in Start: a station without the program skips the test, so a false from
    // Start below counts as a real failure.
    if (QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {"/usr/bin", "/usr/sbin"}).isEmpty()) {
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    }
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start(m_station->scratch())) << "tinyproxy did not start: " << proxy.Log().toStdString();
    // A reference into the application's settings, not a copy: what is set here is in force when
    // the sender runs.
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    internet.Protocol = ipHttp;
    internet.HttpProxyActive = true;
    internet.HttpProxy.Server = QStringLiteral("127.0.0.1");
    internet.HttpProxy.Port = proxy.port;
    AddBild(QStringLiteral("0001-a.jpg"));
    AddBild(QStringLiteral("0002-b.jpg"));
    TAuftragHttpSender sender(*m_auftrag);
    RunSender(sender);
    ASSERT_TRUE(sender.Sent()) << sender.StatusText().toStdString();
    const QString log = proxy.Log();
    // Each text need only occur somewhere in the log; neither the order nor the number of the
    // requests is checked here.
    for (const char *request : {"/order?mode=prepare", "/check", "/order?mode=start", "POST", "/upload?id=",
                                "action=check", "/order?mode=finish"})
        EXPECT_TRUE(log.contains(QLatin1String(request))) << request << "\n" << log.toStdString();
}

TEST_F(SenderProxyTest, AnFtpRunLogsInThroughEachProxyDialogue)
{
    struct Case
    {
        int type;
        bool passive;
        QStringList opening;  // %1: order number, %2: the lab's FTP port
    };
    // The passive flag shows in the last entry of types 2 and 3, PASV against PORT. The lists of
    // types 4 and 1 end with the login, so there it goes unchecked.
    const Case cases[] = {
        {2, true, {"USER proxy", "PASS ***", "SITE 127.0.0.1:%2", "USER %1", "PASS ***", "TYPE I", "PASV"}},
        {3, false, {"USER proxy", "PASS ***", "OPEN 127.0.0.1:%2", "USER %1", "PASS ***", "TYPE I", "PORT"}},
        {4, true, {"USER %1@proxy@127.0.0.1:%2", "PASS ***"}},
        {1, false, {"USER %1@127.0.0.1:%2", "PASS ***"}},  // no proxy login of its own
    };
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    TLogFile::Instance().SetDebugEnabled(true);
    // Switches the debug log off on every way out, also when an ASSERT leaves the test early; the
    // log object outlives this test.
    struct DebugOff
    {
        ~DebugOff() { TLogFile::Instance().SetDebugEnabled(false); }
    } debugOff;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        s_lab->clearJournal();
        UseFtpProxy(c.type);
        internet.PassiveFtp = c.passive;
        // Each case gets an order of its own. The sender of the case before, which was handed the
        // old order, has left its scope by now.
        m_auftrag = std::make_unique<TAuftrag>();
        AddBild(QStringLiteral("0001-a.jpg"));
        AddBild(QStringLiteral("0002-b.jpg"));
        TAuftragFtpSender sender(*m_auftrag);
        RunSender(sender);
        ASSERT_TRUE(sender.Sent()) << sender.StatusText().toStdString();
        const QString nr = sender.AuftragNr();
        const QStringList dialogue = ProxyDialogue();
        // Must hold before the loop, which reads the dialogue at every index of the opening.
        ASSERT_GE(dialogue.size(), c.opening.size()) << dialogue.join('|').toStdString();
        for (int i = 0; i < c.opening.size(); ++i) {
            const QString expected =
                QString(c.opening[i]).replace("%1", nr).replace("%2", QString::number(s_lab->ftpPort()));
            // Only the start is compared, since a line such as PORT goes on with values that
            // differ from run to run.
            EXPECT_TRUE(dialogue[i].startsWith(expected)) << i << ": " << dialogue.join('|').toStdString();
        }
        // every file went through the proxy and arrived whole
        for (const auto &p : sender.UploadPositionen()) {
            EXPECT_TRUE(dialogue.contains("STOR " + p->TargetName)) << p->TargetName.toStdString();
            EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
        }
        EXPECT_TRUE(labFiles(nr).contains(nr + ".dsc")) << labFiles(nr).join(' ').toStdString();
    }
    // the client's texts reach the debug log without a password: the lab's
    // proxy password is "proxy", so every "PASS" there must read "PASS ***"
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QLatin1String("SITE 127.0.0.1"))) << "the dialogue is logged";
    // Without a masked password in the log the comparison below would hold as 0 == 0.
    EXPECT_GT(log.count(QLatin1String("PASS ***")), 0);
    // Every "PASS ***" also counts as a "PASS ", so a single open password makes the counts
    // differ, say 9 against 8.
    EXPECT_EQ(log.count(QLatin1String("PASS ")), log.count(QLatin1String("PASS ***")));
}

TEST_F(SenderProxyTest, AWrongProxyPasswordIsReportedAsSuchAndNothingIsSent)
{
    const struct
    {
        int type;
        // Type 4 has a text of its own: it logs in at proxy and lab with one USER and one PASS,
        // where types 2 and 3 log in at the proxy first.
        const char *reason;
    } cases[] = {{2, "FTP proxy login refused"}, {3, "FTP proxy login refused"}, {4, "login through the FTP proxy refused"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        s_lab->clearJournal();
        UseFtpProxy(c.type, false);
        m_auftrag = std::make_unique<TAuftrag>();
        AddBild(QStringLiteral("0001-a.jpg"));
        TAuftragFtpSender sender(*m_auftrag);
        RunSender(sender);
        EXPECT_FALSE(sender.Sent());
        EXPECT_TRUE(sender.StatusText().contains(QLatin1String(c.reason))) << sender.StatusText().toStdString();
        EXPECT_FALSE(sender.StatusText().contains(QLatin1String("falsch")));
        // The lab's own record shows that the proxy login was what failed, not some later step
        // that happens to give a similar text.
        EXPECT_TRUE(ProxyDialogue().contains("PROXY-LOGIN-REFUSED proxy")) << ProxyDialogue().join('|').toStdString();
        EXPECT_TRUE(FtpJournal("STOR").isEmpty());
    }
}

TEST_F(SenderProxyTest, AStoreBrokenOffBehindTheProxyIsSentAgainAfterANewDialogue)
{
    UseFtpProxy(2);
    // The fault strikes once, after 1000 bytes, so the picture must be larger than that and the
    // second attempt gets through.
    s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 1000}, {"times", 1}}}});
    AddBild(QStringLiteral("0001-a.jpg"), 800, 600);
    TAuftragFtpSender sender(*m_auftrag);
    RunSender(sender);
    ASSERT_TRUE(sender.Sent()) << sender.StatusText().toStdString();
    const QString nr = sender.AuftragNr();
    // One SITE line per login: the first session and the one opened after the break.
    EXPECT_EQ(ProxyDialogue().filter(QStringLiteral("SITE 127.0.0.1")).size(), 2) << ProxyDialogue().join('|').toStdString();
    EXPECT_TRUE(std::count(m_codes.begin(), m_codes.end(), std::uint8_t(TAuftragSender::ssRetry)) >= 1);
    for (const auto &p : sender.UploadPositionen())
        EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
}

} // namespace

}  // namespace tst_sender_proxy
