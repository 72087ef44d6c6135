// The connection tests of the internet page against the test lab: HTTP direct
// and through Debian's tinyproxy, FTP to the second server; one server only, a
// refused connection, a bad login and a proxy kind the FTP client cannot speak.

#include "configfixture.h"

#include "app/kiosk/gui/config/ufraconfiginternet.h"
#include "business/settings/usystemsettings.h"
#include "lab/labprocess.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

quint16 FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Debian's tinyproxy on a free port of 127.0.0.1, for as long as the object lives.
class TinyProxy
{
public:
    explicit TinyProxy(const ScratchDir &dir) : m_port(FreePort())
    {
        m_log = dir.file(QStringLiteral("tinyproxy.log"));
        const QString conf = dir.file(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                                   "LogFile \"%2\"\nLogLevel Info\nDisableViaHeader Yes\n")
                        .arg(m_port)
                        .arg(m_log)
                        .toUtf8());
        }
        f.close();
        m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        m_process.waitForStarted(5000);
        for (int i = 0; i < 100 && !listening(); ++i)
            QThread::msleep(20);
    }
    ~TinyProxy()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    static QString program()
    {
        for (const QString &p : {QStringLiteral("/usr/bin/tinyproxy"), QStringLiteral("/usr/sbin/tinyproxy")})
            if (QFile::exists(p))
                return p;
        return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    }
    bool listening() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        return s.waitForConnected(200);
    }
    quint16 port() const { return m_port; }
    QString log() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    quint16 m_port;
    QString m_log;
    QProcess m_process;
};

class ConfigInternet : public ConfigDialogTest
{
protected:
    void startLab(int servers, QList<int> refused = {})
    {
        LabOptions options;
        options.servers = servers;
        options.refused = refused;
        m_lab = std::make_unique<LabProcess>(options);
        m_lab->start();
        TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        system.Servers.clear();
        for (int i = 0; i < servers; ++i) {
            TSystemSettingsServer server;
            server.Id = i + 1;
            server.Host = m_lab->host(i);
            server.User = m_lab->ftpUser();
            server.Password = m_lab->ftpPassword();
            server.FtpPort = m_lab->ftpPort();
            system.Servers.push_back(server);
        }
        system.Urls().Check = m_lab->routePath(QStringLiteral("check"));
        system.HttpTimeout = 3000;
        user().Internet().HttpProxyActive = false;
        user().Internet().FtpProxyActive = false;
        user().Internet().PassiveFtp = true;
    }
    void TearDown() override
    {
        m_lab.reset();
        ConfigDialogTest::TearDown();
    }
    TFraConfigInternet *page() const { return m_dlg->FraConfigInternet; }
    // Runs a test button; the last box or error text.
    QString press(QPushButton *button)
    {
        m_boxes.clear();
        m_errors.clear();
        button->click();
        settle();
        if (!m_errors.isEmpty())
            return QStringLiteral("error: ") + m_errors.last();
        return m_boxes.empty() ? QString() : m_boxes.back().text;
    }

    std::unique_ptr<LabProcess> m_lab;
};

TEST_F(ConfigInternet, HttpTestDirectAndRefused)
{
    startLab(2);
    open();
    EXPECT_EQ(press(page()->btnHttpTest), QStringLiteral("Http Verbindung erfolgreich getestet"));
    EXPECT_FALSE(m_lab->journalFor(QStringLiteral("check")).isEmpty());
    EXPECT_EQ(page()->StatusWindow(), nullptr);

    m_lab.reset();
    startLab(1, {0});
    open();
    const QString refused = press(page()->btnHttpTest);
    EXPECT_TRUE(refused.startsWith(QLatin1String("error: "))) << refused.toStdString();
    EXPECT_EQ(page()->StatusWindow(), nullptr);
}

TEST_F(ConfigInternet, HttpTestThroughTinyproxyUsesThePageNotTheSettings)
{
    if (TinyProxy::program().isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    ScratchDir dir;
    TinyProxy proxy(dir);
    ASSERT_TRUE(proxy.listening());
    startLab(2);
    open();
    page()->rbHttpProxy->click();
    type(page()->edtHttpServer, QStringLiteral("127.0.0.1"));
    type(page()->edtHttpPort, QString::number(proxy.port()));
    const QString through = press(page()->btnHttpTest);
    EXPECT_EQ(through.toStdString(), "Http Verbindung erfolgreich getestet");
    EXPECT_TRUE(proxy.log().contains(m_lab->routePath(QStringLiteral("check")))) << proxy.log().toStdString();
    EXPECT_FALSE(user().Internet().HttpProxyActive); // nothing saved by a test

    // An empty port is set to 0 first; nothing listens there.
    type(page()->edtHttpPort, QString());
    const QString refused = press(page()->btnHttpTest);
    EXPECT_EQ(page()->edtHttpPort->text(), QStringLiteral("0"));
    EXPECT_TRUE(refused.startsWith(QLatin1String("error: "))) << refused.toStdString();
}

TEST_F(ConfigInternet, FtpTestCases)
{
    startLab(2);
    open();
    EXPECT_EQ(press(page()->btnFtpTest), QStringLiteral("Ftp Verbindung erfolgreich getestet"));
    EXPECT_EQ(page()->StatusWindow(), nullptr);

    struct Case
    {
        const char *what;
        std::function<void()> make;
        QString expected; // the start of the text
    };
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    const Case cases[] = {
        {"bad login", [&] { system.Servers[1].Password = QStringLiteral("falsch"); },
         QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n")},
        {"refused", [&] { system.Servers[1].FtpPort = FreePort(); }, QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n")},
        {"proxy kind not spoken",
         [&] {
             page()->rbFtpProxy->click();
             page()->cbxFtpProxyType->setCurrentIndex(page()->cbxFtpProxyType->findText(QStringLiteral("Site")));
         },
         QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\nDie Proxy-Art \"Site\" wird von dieser Station nicht unterstützt.")},
        {"one server only", [&] { system.Servers.resize(1); }, QStringLiteral("error: Kein Uploadserver zum Test verfügbar")},
    };
    const auto servers = system.Servers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        system.Servers = servers;
        open();
        c.make();
        const QString text = press(page()->btnFtpTest);
        EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
        EXPECT_EQ(page()->StatusWindow(), nullptr);
    }
}

TEST_F(ConfigInternet, WarningsWhileEditing)
{
    user().Internet().UploadVerification = 1;
    user().Internet().ImageUploadOptimization = true;
    open();
    page()->chkIsImageUploadOptimization->click(); // off: warns
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes.back().text.startsWith(QLatin1String("Durch das Deaktivieren der Upload Optimierung")));
    page()->chkIsImageUploadOptimization->click(); // on: silent
    EXPECT_EQ(m_boxes.size(), 1u);
    page()->cbxUploadVerification->setCurrentIndex(0);
    emit page()->cbxUploadVerification->activated(0);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(m_boxes.back().text.startsWith(QStringLiteral("Wenn Sie die Upload Überprüfung wirklich deaktivieren")))
        << m_boxes.back().text.toStdString();

    user().Internet().UploadVerification = 0;
    open();
    m_boxes.clear();
    emit page()->cbxUploadVerification->activated(0);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
