// The HTTP client against the test lab: replies, refused connections, error
// answers, time-outs, broken transfers and the proxy.
#include "lab/labprocess.h"
#include "support/testsupport.h"
#include "system/net/uhttpclient.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pelvaro;
using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LabOptions options;
        options.servers = 2;
        options.refused = {0};
        options.ftp = false;
        s_lab = new LabProcess(options);
        s_lab->start();
    }
    static void TearDownTestSuite()
    {
        delete s_lab;
        s_lab = nullptr;
    }
    void SetUp() override
    {
        s_lab->control({{"reset", true}});  // every fault off, journal emptied
        s_lab->setFault(0, "refused");
    }

    static QString url(int server, const QString &query = "code=WERT50&mode=check")
    {
        return s_lab->baseUrl(server) + s_lab->routePath("bon") + "?" + query;
    }

    static EHttpError expectError(THttpClient &client, const QString &u)
    {
        try {
            client.Get(u);
        } catch (const EHttpError &e) {
            return e;
        }
        ADD_FAILURE() << "no error for " << u.toStdString();
        return EHttpError("none", EHttpError::Transfer);
    }

    static LabProcess *s_lab;
};

LabProcess *HttpClientTest::s_lab = nullptr;

TEST_F(HttpClientTest, GetReturnsTheBody)
{
    THttpClient client;
    const QByteArray body = client.Get(url(1));
    EXPECT_TRUE(body.contains("<status>ok</status>")) << body.constData();
}

TEST_F(HttpClientTest, FailuresRaiseWithTheirKind)
{
    THttpClient client;
    client.ReadTimeout = 300;

    EXPECT_EQ(expectError(client, url(0)).ErrorKind(), EHttpError::Connect);

    s_lab->setFault(1, "http500", 30, 1);
    const EHttpError e500 = expectError(client, url(1));
    EXPECT_EQ(e500.ErrorKind(), EHttpError::Protocol);
    EXPECT_EQ(e500.StatusCode(), 500);
    EXPECT_TRUE(e500.Message().contains("500"));

    s_lab->setFault(1, "drop", 30, 1);
    EXPECT_EQ(expectError(client, url(1)).ErrorKind(), EHttpError::Transfer);

    s_lab->setFault(1, "delay", 60, 1);
    EXPECT_EQ(expectError(client, url(1)).ErrorKind(), EHttpError::Timeout);
}

TEST_F(HttpClientTest, MessagesLeaveOutTheQuery)
{
    THttpClient client;
    const EHttpError e = expectError(client, url(0, "code=SECRET"));
    EXPECT_FALSE(e.Message().contains("SECRET")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(s_lab->host(0))) << e.Message().toStdString();
}

TEST_F(HttpClientTest, DownloadReplacesTheFileOnlyWhenComplete)
{
    test::ScratchDir dir;
    const QString target = dir.write("system.zip", "old");
    s_lab->setFault(1, "drop", 30, 1);
    THttpClient client;
    EXPECT_THROW(client.GetToFile(url(1), target), EHttpError);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();

    client.GetToFile(url(1), target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<status>"));
}

TEST_F(HttpClientTest, RequestsGoThroughTheProxy)
{
    THttpClient client;
    THttpProxy proxy;
    proxy.Server = "127.0.0.1";
    proxy.Port = s_lab->httpPort(1);
    proxy.UserName = "dealer";
    proxy.Password = "pw";
    proxy.BasicAuthentication = true;
    client.SetProxy(proxy);
    const QByteArray body = client.Get("http://lab.invalid/bon?code=WERT50&mode=check");
    EXPECT_TRUE(body.contains("<status>ok</status>"));
    const auto bon = s_lab->journalFor("bon");
    ASSERT_EQ(bon.size(), 1);
    EXPECT_EQ(bon[0].value("server").toInt(), 1);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken)
{
    THttpClient client;
    EXPECT_THROW(client.Get("file:///etc/passwd"), EHttpError);
    // https against a plain server fails the handshake instead of reading plain text
    EXPECT_THROW(client.Get(QStringLiteral("https://127.0.0.1:%1/bon").arg(s_lab->httpPort(1))), EHttpError);
}

} // namespace

TEST(HttpClientTlsTest, HttpsChecksTheCertificate)
{
    LabOptions options;
    options.servers = 1;
    options.ftp = false;
    options.tls = true;
    LabProcess lab(options);
    lab.start();
    const QString url = lab.baseUrl(0) + "/bon?code=WERT50&mode=check";
    ASSERT_TRUE(url.startsWith("https://"));

    THttpClient client;
    try {
        client.Get(url);
        FAIL() << "a self-signed certificate was accepted";
    } catch (const EHttpError &e) {
        EXPECT_TRUE(e.Message().contains("certificate", Qt::CaseInsensitive)) << e.Message().toStdString();
    }
    client.CaFile = lab.caFile();
    EXPECT_TRUE(client.Get(url).contains("<status>ok</status>"));
}
