// The HTTP transport through a real HTTP proxy (tinyproxy) when the internet
// settings switch it on: every request of the run passes the proxy.
#include "transfer_fixture.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftraghttpsender.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class Tinyproxy
{
public:
    bool Start(const QString &dir)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {"/usr/bin", "/usr/sbin"});
        if (program.isEmpty())
            return false;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        log = dir + QStringLiteral("/tinyproxy.log");
        const QString conf = dir + QStringLiteral("/tinyproxy.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nLogFile \"%2\"\nLogLevel Info\nMaxClients 20\n"
                               "Allow 127.0.0.1\n")
                    .arg(port)
                    .arg(log)
                    .toUtf8());
        f.close();
        process.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        if (!process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~Tinyproxy()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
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
    Tinyproxy proxy;
    if (!proxy.Start(m_station->scratch()))
        GTEST_SKIP() << "tinyproxy is missing or did not start";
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
    for (const char *request : {"/order?mode=prepare", "/check", "/order?mode=start", "POST", "/upload?id=",
                                "action=check", "/order?mode=finish"})
        EXPECT_TRUE(log.contains(QLatin1String(request))) << request << "\n" << log.toStdString();
}

} // namespace
