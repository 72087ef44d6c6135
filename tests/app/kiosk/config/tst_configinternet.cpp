// The connection tests of the internet page against the test lab: HTTP direct
// and through Debian's tinyproxy, FTP to the second server; one server only, a
// refused connection, a bad login, the lab's FTP proxy with SITE and a wrong proxy password.

#include "configfixture.h"
#include "system/net/utransferbudget.h"

#include "app/kiosk/gui/config/ufraconfigartikel.h"
#include "app/kiosk/gui/config/ufraconfiginternet.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "business/settings/usystemsettings.h"
#include "lab/labprocess.h"
#include "support/testsupport.h"

#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableView>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace tst_configinternet {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Runs the internet page's connection tests and the article page's online update against a lab
// process, and checks the boxes and errors that reach the user. Tests that need the lab call
// startLab() before open(), because it points the system settings in memory at the lab and
// switches both proxies off. A connection test then goes through press(), which forgets older
// messages, clicks and hands back the newest text. Success texts alone would not show which way a
// request went, so the tests also read the lab's journal or the log of TinyProxy.
quint16 FreePort()
{
    QTcpServer s;
    // Port 0 lets the system choose. The socket closes when s leaves the function, so the number
    // is free again for the process that is to use it, or for a test that wants a port without a
    // listener.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Debian's tinyproxy on a free port of 127.0.0.1, for as long as the object lives.
class TinyProxy
{
public:
    // The port is fixed before the body runs, because both the configuration text and the wait for
    // the listener need it. A proxy that does not come up is not reported here; the test asks
    // listening() before it relies on it.
    explicit TinyProxy(const ScratchDir &dir) : m_port(FreePort())
    {
        m_log = dir.file(QStringLiteral("tinyproxy.log"));
        const QString conf = dir.file(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly)) {
            // The log goes into the caller's scratch folder, where log() reads it back.
            f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                                   "LogFile \"%2\"\nLogLevel Info\nDisableViaHeader Yes\n")
                        .arg(m_port)
                        .arg(m_log)
                        .toUtf8());
        }
        // Closing writes out the buffered text, so the proxy finds a complete file when it starts.
        f.close();
        // With -d tinyproxy stays in the foreground, so m_process is the proxy itself and the
        // destructor can end it.
        m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        // -1 waits without a time limit. If the program cannot be started the result is false, and
        // the wait for the listener is skipped.
        if (m_process.waitForStarted(-1))
            (void)WaitForListener(m_port);
    }
    ~TinyProxy()
    {
        // Asks the proxy to end, allows it three seconds, then kills it. The last wait collects
        // the killed process and returns at once if it has already ended.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    // The two usual places are tried before the search path, which may lack the sbin folder. An
    // empty result means not installed, and the proxy test is then skipped.
    static QString program()
    {
        for (const QString &p : {QStringLiteral("/usr/bin/tinyproxy"), QStringLiteral("/usr/sbin/tinyproxy")})
            if (QFile::exists(p))
                return p;
        return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    }
    // Makes a real connection, with at most 200 ms to succeed, so a process that runs but does not
    // accept connections counts as not listening.
    bool listening() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        return s.waitForConnected(200);
    }
    quint16 port() const { return m_port; }
    // Reads the file anew at each call, so the text includes the requests logged up to now; a file
    // that cannot be opened gives an empty text.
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
    // The entries of refused are server indexes counted from 0: startLab(1, {0}) leaves no server
    // that answers. Servers already in the settings are replaced, and the changes are made in
    // memory only.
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
            // Ids count from 1 while the lab counts from 0, so two servers get the ids 1 and 2 for
            // host(0) and host(1).
            server.Id = i + 1;
            server.Host = m_lab->host(i);
            server.User = m_lab->ftpUser();
            server.Password = m_lab->ftpPassword();
            server.FtpPort = m_lab->ftpPort();
            system.Servers.push_back(server);
        }
        system.Urls().Check = m_lab->routePath(QStringLiteral("check"));
        system.HttpTimeout = 3000;
        // Each test begins with direct connections; those that want a proxy choose it on the page,
        // not in the settings.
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
        // Without this a message from an earlier press could be taken for the result of this one.
        m_boxes.clear();
        m_errors.clear();
        button->click();
        settle();
        // An error wins over a box and gets a prefix, so a test can tell the two apart. An empty
        // text means that neither appeared.
        if (!m_errors.isEmpty())
            return QStringLiteral("error: ") + m_errors.last();
        return m_boxes.empty() ? QString() : m_boxes.back().text;
    }

    // Null until startLab() has run; a test without the lab leaves it so, and the reset in
    // TearDown() then does nothing.
    std::unique_ptr<LabProcess> m_lab;
};

TEST_F(ConfigInternet, HttpTestDirectAndRefused)
{
    startLab(2);
    open();
    EXPECT_EQ(press(page()->btnHttpTest), QStringLiteral("Http Verbindung erfolgreich getestet"));
    // The success text could appear without any traffic; the journal proves that the request
    // reached the lab.
    EXPECT_FALSE(m_lab->journalFor(QStringLiteral("check")).isEmpty());
    EXPECT_EQ(page()->StatusWindow(), nullptr);

    // Ends the first lab before the second is constructed; the assignment in startLab() alone
    // would keep both objects for a moment.
    m_lab.reset();
    startLab(1, {0});
    open();
    const QString refused = press(page()->btnHttpTest);
    EXPECT_TRUE(refused.startsWith(QLatin1String("error: "))) << refused.toStdString();
    EXPECT_EQ(page()->StatusWindow(), nullptr);
}

TEST_F(ConfigInternet, HttpTestThroughTinyproxyUsesThePageNotTheSettings)
{
    if (TinyProxy::program().isEmpty()) {
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    }
    // Declared before the proxy and therefore destroyed after it, so the process has ended before
    // the folder object with its configuration and log goes.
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
    // A direct connection would give the same success text, so the check route must also stand in
    // the proxy's own log.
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
    // The direct test has to succeed first, so that a later failure comes from the change its case
    // makes.
    EXPECT_EQ(press(page()->btnFtpTest), QStringLiteral("Ftp Verbindung erfolgreich getestet"));
    EXPECT_EQ(page()->StatusWindow(), nullptr);

    // make changes the settings or the page after opening; expected must begin the resulting text,
    // and also must occur somewhere in it. Where also is left out it is empty and matches any
    // text.
    struct Case
    {
        const char *what;
        std::function<void()> make;
        QString expected; // the start of the text
        QString also = {};  // a part of the rest
    };
    // The cases change these settings after open(), so they rely on the servers being looked up at
    // the press and not when the page is filled. Only Servers[1] is spoilt, since the FTP test
    // goes to the second server.
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    const Case cases[] = {
        {"bad login", [&] { system.Servers[1].Password = QStringLiteral("falsch"); },
         QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n")},
        {"refused", [&] { system.Servers[1].FtpPort = FreePort(); }, QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n")},
        {"through the lab's proxy with SITE",
         [&] {
             page()->rbFtpProxy->click();
             page()->cbxFtpProxyType->setCurrentIndex(page()->cbxFtpProxyType->findText(QStringLiteral("Site")));
             type(page()->edtFtpServer, QStringLiteral("127.0.0.1"));
             type(page()->edtFtpPort, QString::number(m_lab->ftpProxyPort()));
             type(page()->edtFtpUser, m_lab->ftpProxyUser());
             type(page()->edtFtpPassword, m_lab->ftpProxyPassword());
         },
         QStringLiteral("Ftp Verbindung erfolgreich getestet")},
        {"a wrong proxy password",
         [&] {
             // Differs from the case before in the proxy type and the password; the user name
             // stays right, so the 530 reply comes from the password.
             page()->rbFtpProxy->click();
             page()->cbxFtpProxyType->setCurrentIndex(page()->cbxFtpProxyType->findText(QStringLiteral("Open")));
             type(page()->edtFtpServer, QStringLiteral("127.0.0.1"));
             type(page()->edtFtpPort, QString::number(m_lab->ftpProxyPort()));
             type(page()->edtFtpUser, m_lab->ftpProxyUser());
             type(page()->edtFtpPassword, QStringLiteral("falsch"));
         },
         QStringLiteral("Verbindung fehlgeschlagen.\r\n\r\n"), QStringLiteral("FTP proxy login refused (530")},
        {"one server only", [&] { system.Servers.resize(1); }, QStringLiteral("error: Kein Uploadserver zum Test verfügbar")},
    };
    // A copy, not a reference: it is put back before each case. Otherwise the wrong password of
    // the first case would still be there in the second.
    const auto servers = system.Servers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        system.Servers = servers;
        open();
        c.make();
        const QString text = press(page()->btnFtpTest);
        EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.also)) << text.toStdString();
        // Two cases use this word as the password, and it must not turn up in the message even
        // when the server's reply is quoted.
        EXPECT_FALSE(text.contains(QLatin1String("falsch"))) << "no password shown";
        EXPECT_EQ(page()->StatusWindow(), nullptr);
    }
}

TEST_F(ConfigInternet, WarningsWhileEditing)
{
    // Both options are on before the page opens, so switching them off is a real change. No lab is
    // started, as nothing connects.
    user().Internet().UploadVerification = 1;
    user().Internet().ImageUploadOptimization = true;
    open();
    page()->chkIsImageUploadOptimization->click(); // off: warns
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes.back().text.startsWith(QLatin1String("Durch das Deaktivieren der Upload Optimierung")));
    page()->chkIsImageUploadOptimization->click(); // on: silent
    EXPECT_EQ(m_boxes.size(), 1u);
    page()->cbxUploadVerification->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, which Qt sends only for a choice by the user, so
    // the test emits it itself.
    emit page()->cbxUploadVerification->activated(0);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(m_boxes.back().text.startsWith(QStringLiteral("Wenn Sie die Upload Überprüfung wirklich deaktivieren")))
        << m_boxes.back().text.toStdString();

    // The stored value is already 0, so choosing 0 again switches nothing off and must not warn.
    user().Internet().UploadVerification = 0;
    open();
    m_boxes.clear();
    emit page()->cbxUploadVerification->activated(0);
    EXPECT_TRUE(m_boxes.empty());
}

// "Online Update" of the article page: the lab's master comes as a zip, its
// articles are imported keeping the dealer's price, the downloaded file is
// deleted, and Cancel still leaves both files as they were.
TEST_F(ConfigInternet, ArticleOnlineUpdateImportsTheLabsMaster)
{
    startLab(1);
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    system.Urls().Articles = m_lab->routePath(QStringLiteral("articles"));
    TArtikelRepository &repo = TArtikelRepository::Instance();
    // A copy of the station's master: the base for the offered one, and the state to return to
    // afterwards.
    TArtikelKatalog master(*repo.GetKatalog());
    ASSERT_GE(master.GetArtikelList().Count(), 1);
    const QString known = master.GetArtikelList().GetItem(0)->Number;

    // The lab offers the station's master with one article more and a group.
    ScratchDir dir;
    TArtikelKatalog offered(master);
    offered.ClearGruppen();
    offered.AddGruppe(QStringLiteral("LAB"), QStringLiteral("Vom Labor"), true);
    auto extra = std::make_unique<TArtikel>();
    extra->Number = QStringLiteral("98765");
    extra->Name = QStringLiteral("Neu vom Labor");
    extra->Active = true;
    offered.AddArtikel(std::move(extra));
    // The repository writes the offered master itself, which gives the lab an archive in the
    // station's own format. The file is copied away before the old master is saved over it.
    repo.SetKatalog(offered);
    repo.Save();
    const QString labZip = dir.file(QStringLiteral("artikelstamm.zip"));
    ASSERT_TRUE(QFile::copy(repo.ArchivePath(), labZip));
    // The old master is back before the dialog opens, so article 98765 can only come from the
    // download.
    repo.SetKatalog(master);
    repo.Save();
    m_lab->control(QJsonObject{{"articles", QJsonObject{{"zip", labZip}}}});

    open(); // saves the settings in memory first
    // Taken after open(), whose saving would otherwise make the later comparison fail even when
    // Cancel writes nothing.
    const QByteArray userBefore = bytes(home(QStringLiteral("user.zip")));
    const QByteArray masterBefore = bytes(repo.ArchivePath());
    TFraConfigArtikel *page = m_dlg->FraConfigArtikel;
    auto *model = page->grdArtikel->model();
    int row = -1;
    for (std::size_t i = 0; i < page->Rows().size(); ++i)
        if (page->Rows()[i]->Number == known)
            row = int(i);
    ASSERT_GE(row, 0);
    // The price is typed with a decimal comma and must come out of the import as 4.44.
    model->setData(model->index(row, TArtikelGridAdapter::ColPreis), QStringLiteral("4,44"));
    page->btnOnlineUpdate->click();
    settle();
    ASSERT_TRUE(m_errors.isEmpty()) << m_errors.join('|').toStdString();
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Artikel erfolgreich importiert."));
    // Searches the page's rows anew at each call; pointers taken before the import might no longer
    // belong to the list.
    const auto find = [page](const QString &number) -> const TArtikel * {
        for (const TArtikel *a : page->Rows())
            if (a->Number == number)
                return a;
        return nullptr;
    };
    ASSERT_NE(find(QStringLiteral("98765")), nullptr);
    ASSERT_NE(find(known), nullptr);
    EXPECT_DOUBLE_EQ(find(known)->Price, 4.44);
    EXPECT_FALSE(QFileInfo::exists(QDir(TApplicationSettings::Instance().GetUpdateDirectory())
                                       .filePath(QStringLiteral("artikelstamm.xml"))));
    const QList<QJsonObject> requests = m_lab->journalFor(QStringLiteral("articles"));
    // One click makes one request, so the parameters checked below belong to it.
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject params = requests.last().value(QStringLiteral("params")).toObject();
    for (const char *name : {"version", "dist", "znr", "hnr"})
        EXPECT_TRUE(params.contains(QLatin1String(name))) << name;
    EXPECT_EQ(params.value(QStringLiteral("zip")).toString(), QStringLiteral("1"));

    m_dlg->btnCancel->click();
    EXPECT_TRUE(bytes(home(QStringLiteral("user.zip"))) == userBefore);
    EXPECT_TRUE(bytes(repo.ArchivePath()) == masterBefore);
    // The master in memory must be unchanged as well as the file. An unknown number gives an empty
    // article.
    EXPECT_TRUE(repo.GetKatalog()->FindArtikel(QStringLiteral("98765")).IsEmpty());

    // Nothing offered: the update reports its error and keeps the lists.
    m_lab->control(QJsonObject{{"articles", QJsonObject{{"zip", QJsonValue()}}}});
    open();
    const std::size_t rows = m_dlg->FraConfigArtikel->Rows().size();
    m_dlg->FraConfigArtikel->btnOnlineUpdate->click();
    settle();
    // Comparing the whole list also proves that the error is shown just once.
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Es ist ein Fehler beim Online Update aufgetreten.")});
    EXPECT_EQ(m_dlg->FraConfigArtikel->Rows().size(), rows);
}

// The lab falls silent in the middle of the article master, longer than the
// station waits for a reply that was moving: the dealer reads why, and the
// articles and files stay as they were.
TEST_F(ConfigInternet, ArticleOnlineUpdateGivenUpForSilenceSaysSoInTheDealersWords)
{
    startLab(1);
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    system.Urls().Articles = m_lab->routePath(QStringLiteral("articles"));
    system.HttpTimeout = 1000;
    // The limit is static and would outlast the test. The destructor puts it back to 0 even when
    // an ASSERT leaves the test early.
    struct MovingSilence
    {
        MovingSilence() { TTransferBudget::SetMovingSilence(3000); }  // silence of three seconds ends a moving reply
        ~MovingSilence() { TTransferBudget::SetMovingSilence(0); }
    } movingSilence;
    TArtikelRepository &repo = TArtikelRepository::Instance();
    ScratchDir dir;
    const QString labZip = dir.file(QStringLiteral("artikelstamm.zip"));
    ASSERT_TRUE(QFile::copy(repo.ArchivePath(), labZip));
    // The fault begins after 200 bytes, so the archive must be clearly longer for the silence to
    // fall inside it.
    ASSERT_GT(QFileInfo(labZip).size(), 1000);
    m_lab->control(QJsonObject{{"articles", QJsonObject{{"zip", labZip}}}});
    // The 8 seconds outlast the limit of 3000 ms set above, so the station gives up before the lab
    // goes on sending.
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "throttle"}, {"route", "articles"},
                                          {"rate", 64 * 1024}, {"after_bytes", 200}, {"seconds", 8.0}, {"times", 1}}}});

    open();
    const QByteArray masterBefore = bytes(repo.ArchivePath());
    const std::size_t rows = m_dlg->FraConfigArtikel->Rows().size();
    m_dlg->FraConfigArtikel->btnOnlineUpdate->click();
    settle();
    m_lab->clearFaults();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Es ist ein Fehler beim Online Update aufgetreten.\r\n\r\nDer Server "
                                                   "hat zu lange keine Daten mehr gesendet; der Download wurde "
                                                   "abgebrochen. Die bisherigen Artikel bleiben erhalten.")});
    EXPECT_EQ(m_dlg->FraConfigArtikel->Rows().size(), rows);
    // A download broken off must not leave an article file behind in the update directory.
    EXPECT_FALSE(QFileInfo::exists(QDir(TApplicationSettings::Instance().GetUpdateDirectory())
                                       .filePath(QStringLiteral("artikelstamm.xml"))));
    m_dlg->btnCancel->click();
    EXPECT_TRUE(bytes(repo.ArchivePath()) == masterBefore);
}

} // namespace

}  // namespace tst_configinternet
