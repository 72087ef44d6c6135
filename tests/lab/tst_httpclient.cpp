// The HTTP client against the test lab: replies, refused connections, error
// answers, time-outs, broken transfers, uploads on a slow line and the proxy.
#include "lab/labprocess.h"
#include "support/testsupport.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

namespace tst_httpclient {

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

    // the messages (the dealer reads them in the log) name what happened
    const EHttpError refused = expectError(client, url(0));
    EXPECT_EQ(refused.ErrorKind(), EHttpError::Connect);
    EXPECT_TRUE(refused.Message().contains("no connection")) << refused.Message().toStdString();

    s_lab->setFault(1, "http500", 30, 1);
    const EHttpError e500 = expectError(client, url(1));
    EXPECT_EQ(e500.ErrorKind(), EHttpError::Protocol);
    EXPECT_EQ(e500.StatusCode(), 500);
    EXPECT_TRUE(e500.Message().contains("the server answered 500")) << e500.Message().toStdString();

    s_lab->setFault(1, "drop", 30, 1);
    const EHttpError dropped = expectError(client, url(1));
    EXPECT_EQ(dropped.ErrorKind(), EHttpError::Transfer);
    EXPECT_TRUE(dropped.Message().contains("the connection broke off")) << dropped.Message().toStdString();

    // the time-out is this case's subject: its own short limit, the lab silent far longer
    s_lab->setFault(1, "delay", 60, 1);
    client.ReadTimeout = 300;
    const EHttpError silent = expectError(client, url(1));
    EXPECT_EQ(silent.ErrorKind(), EHttpError::Timeout);
    EXPECT_TRUE(silent.Message().contains("time-out: no answer within 300 ms")) << silent.Message().toStdString();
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

// Hostile replies end with a clear error, bounded in time and memory, and a
// download refused half-way leaves the old file as it was.
TEST_F(HttpClientTest, HostileRepliesAreCut)
{
    struct Case {
        const char *what;
        const char *fault;
        double seconds;
        bool toFile;
        std::int64_t cap;
        int deadline; // ms; 0: the client's own
        EHttpError::Kind kind;
        const char *message;
    };
    // The caps are the subject of the first three, the deadline of the
    // trickles: only those have a short one, and a read time-out longer than it,
    // which the trickle's bytes keep from ever running out. Each byte that came
    // buys a millisecond at the slowest rate: some twenty of them a second.
    const Case cases[] = {
        {"endless reply", "endless", 0, false, 1024 * 1024, 0, EHttpError::TooLarge, "larger than 1.0 MiB"},
        {"endless download", "endless", 0, true, 2 * 1024 * 1024, 0, EHttpError::TooLarge, "larger than 2.0 MiB"},
        {"declared length above the cap", "none", 0, false, 16, 0, EHttpError::TooLarge, "larger than 16 bytes"},
        {"trickling reply", "trickle", 0.05, false, 0, 1500, EHttpError::Timeout, "did not end within 15"},
        {"trickling download", "trickle", 0.05, true, 0, 1500, EHttpError::Timeout, "did not end within 15"},
    };
    test::ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s_lab->setFault(1, c.fault, c.seconds, 1);
        THttpClient client;
        if (c.deadline > 0) {
            client.ReadTimeout = 60000;
            client.Deadline = c.deadline;
        }
        client.MaxReplyBytes = c.cap;
        client.MaxDownloadBytes = c.cap;
        const QString target = dir.write("download.zip", "old");
        try {
            if (c.toFile)
                client.GetToFile(url(1), target);
            else
                client.Get(url(1));
            ADD_FAILURE() << "no error";
        } catch (const EHttpError &e) {
            EXPECT_EQ(e.ErrorKind(), c.kind) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"download.zip"});
    }
}

// A body on a slow line is never ended for its duration while its bytes move;
// one slower than the least rate the client accepts ends within the deadline
// and the time its bytes took at that rate.
TEST_F(HttpClientTest, AnUploadEndsForSilenceNotForItsDuration)
{
    struct Case
    {
        const char *what;
        double rate;               // bytes a second the lab reads
        std::int64_t minRate;      // the client's least rate (0: its default)
        bool through;
    };
    const Case cases[] = {
        {"the bytes move at the lab's rate", 64 * 1024, 0, true},
        {"a trickle below the least rate", 8 * 1024, 512 * 1024, false},
    };
    THttpRequest request;
    request.Method = "POST";
    request.Url = url(1);
    request.Body = QByteArray(160 * 1024, 'x');
    request.ContentType = "application/octet-stream";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s_lab->control({{"fault", QJsonObject{{"server", 1}, {"kind", "slow"}, {"rate", c.rate}, {"times", 1}}}});
        THttpClient client;
        client.ReadTimeout = 1500;
        client.Deadline = 1000;
        if (c.minRate > 0)
            client.MinRate = c.minRate;
        QElapsedTimer clock;
        clock.start();
        try {
            client.Execute(request);
            EXPECT_TRUE(c.through) << "no error";
            EXPECT_GE(clock.elapsed(), 2 * client.Deadline) << "the body took well beyond the deadline";
        } catch (const EHttpError &e) {
            EXPECT_FALSE(c.through) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorKind(), EHttpError::Timeout);
            EXPECT_TRUE(e.Message().contains("did not end within")) << e.Message().toStdString();
        }
    }
}

// A download on a slow line: its bytes coming in buy time as the bytes of an
// upload leaving do. The test sets a short deadline and a slowest rate of its
// own instead of minutes of real waiting.
struct DownloadCase
{
    const char *name;
    double rate;               // bytes a second the lab sends the body at
    int stallAfter;            // the lab falls silent that far into the body (-1: never)
    double stallSeconds;       // for that long
    int readTimeout;           // ms
    std::int64_t minRate;      // the client's slowest rate
    const char *message;       // nullptr: the download arrives whole
    int movingSilence = 0;     // ms; 0: the client's default
};

constexpr int kBodyBytes = 256 * 1024;
constexpr int kShortDeadline = 1000;  // ms: the body takes several times this

const DownloadCase kDownloads[] = {
    // at the lab's rate the body takes well beyond the deadline
    {"ASlowLineBringsTheBodyWhole", 96 * 1024, -1, 0, 20000, 16 * 1024, nullptr},
    // the moving silence is this case's subject (its own, short); the lab is
    // silent for half a minute: a body that was moving is given up after it
    {"SilenceForGoodEndsItAfterTheMovingSilence", 512 * 1024, 64 * 1024, 30, 1000, 16 * 1024,
     "time-out: the reply stopped for 3000 ms after 65536 bytes", 3000},
    // a hole of TCP's back-off on a line with a deep queue: longer than the
    // read time-out, shorter than the moving silence (both the case's own, in
    // the real figures' proportion)
    {"AHoleOfTheBackOffIsNoSilence", 512 * 1024, 64 * 1024, 1.7, 500, 16 * 1024, nullptr, 3000},
    // a line that queues a few seconds: one gap of 8 s in a moving download at
    // the default read time-out is no end
    {"AGapOfALineThatQueuesIsNoSilence", 512 * 1024, 64 * 1024, 8, THttpClient::DefaultTimeout, 4 * 1024, nullptr},
    // no second of silence, but far below the slowest rate
    {"ATrickleBelowTheSlowestRateEndsIt", 4 * 1024, -1, 0, 20000, 64 * 1024, "time-out: the request did not end within"},
};

class HttpDownloadTable : public HttpClientTest, public ::testing::WithParamInterface<DownloadCase>
{
};

TEST_P(HttpDownloadTable, DownloadAtTheLabsRate)
{
    const DownloadCase &c = GetParam();
    test::ScratchDir dir;
    QByteArray body(kBodyBytes, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char((i * 7 + i / 4096) & 0xff);
    const QString offered = dir.write("offered.zip", body);
    s_lab->control({{"plugindownload", QJsonObject{{"plugins", QJsonObject{{"blob", QJsonObject{{"version", "1"},
                                                                                               {"package", offered}}}}}}}});
    QJsonObject fault{{"server", 1}, {"kind", "throttle"}, {"rate", c.rate}, {"times", 1}};
    if (c.stallAfter >= 0) {
        fault.insert("after_bytes", c.stallAfter);
        fault.insert("seconds", c.stallSeconds);
    }
    s_lab->control({{"fault", fault}});
    const QString target = dir.write("download/package.zip", "old");

    THttpClient client;
    client.ReadTimeout = c.readTimeout;
    client.MovingSilence = c.movingSilence;
    client.Deadline = kShortDeadline;
    client.MinRate = c.minRate;
    QElapsedTimer clock;
    clock.start();
    const QString u = s_lab->baseUrl(1) + s_lab->routePath("plugindownload") + "?mode=download&name=blob";
    QFile f(target);
    try {
        client.GetToFile(u, target);
        ASSERT_EQ(c.message, nullptr) << "no error";
        EXPECT_GE(clock.elapsed(), 2 * kShortDeadline) << "the body took well beyond the deadline";
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == body) << "the download differs from the body";
    } catch (const EHttpError &e) {
        ASSERT_NE(c.message, nullptr) << e.Message().toStdString();
        EXPECT_EQ(e.ErrorKind(), EHttpError::Timeout);
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        EXPECT_LT(clock.elapsed(), 25000) << "ended by the lab, not by the client";
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    }
    EXPECT_EQ(QDir(dir.path() + "/download").entryList(QDir::Files), QStringList{"package.zip"});
}

INSTANTIATE_TEST_SUITE_P(Lab, HttpDownloadTable, ::testing::ValuesIn(kDownloads),
                         [](const ::testing::TestParamInfo<DownloadCase> &info) { return std::string(info.param.name); });

// An upload's holes: the lab stops reading a body it has begun to take for
// longer than the read time-out but shorter than the moving silence (the
// holes of TCP's back-off on a line that queues), and the body goes through;
// a lab that stops for good ends it after the moving silence. The limits are
// the test's own, short, in the real figures' proportion.
struct UploadLineCase
{
    const char *name;
    double holeSeconds;
    const char *message;  // nullptr: through
};

const UploadLineCase kUploadLines[] = {
    {"AHoleLongerThanTheReadTimeOutIsNoSilence", 0.9, nullptr},
    {"AHoleOfTheBackOffIsNoSilence", 1.7, nullptr},
    {"ALabSilentForGoodEndsAfterTheMovingSilence", 30.0, "time-out: nothing of the request moved for 3000 ms"},
};

class HttpUploadLineTable : public HttpClientTest, public ::testing::WithParamInterface<UploadLineCase>
{
};

TEST_P(HttpUploadLineTable, NoGiveUpWhileTheBodyMoves)
{
    const UploadLineCase &c = GetParam();
    s_lab->control({{"fault", QJsonObject{{"server", 1}, {"kind", "slow"}, {"rate", 1024 * 1024}, {"times", 1},
                                          {"after_bytes", 64 * 1024}, {"seconds", c.holeSeconds}}}});
    THttpClient client;
    client.ReadTimeout = 500;
    client.MovingSilence = 3000;
    THttpRequest request;
    request.Method = "POST";
    request.Url = url(1);
    request.Body = QByteArray(2 * 1024 * 1024, 'x');
    request.ContentType = "application/octet-stream";
    try {
        client.Execute(request);
        EXPECT_EQ(c.message, nullptr) << "through";
    } catch (const EHttpError &e) {
        ASSERT_NE(c.message, nullptr) << e.Message().toStdString();
        EXPECT_EQ(e.ErrorKind(), EHttpError::Timeout);
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        // A lab that woke after its hole would have taken the whole file:
        // the time-out is the client's own, after its moving silence.
    }
}

INSTANTIATE_TEST_SUITE_P(Lab, HttpUploadLineTable, ::testing::ValuesIn(kUploadLines),
                         [](const ::testing::TestParamInfo<UploadLineCase> &info) { return std::string(info.param.name); });

// The real figures: a transfer that moves outlasts the holes TCP's back-off
// leaves on a line with a deep queue (measured 21-23 s behind a 10 s queue,
// the next doubling beyond 40 s is no healthy line), and a lab silent for
// good still ends within about a minute, also when it was silent from the
// start of the reply.
TEST(TransferSilence, TheDefaultsOutlastTheBackOffAndEndWithinAMinute)
{
    EXPECT_GE(TTransferBudget::DefaultMovingSilence, 30000);
    EXPECT_LE(TTransferBudget::DefaultMovingSilence, 50000);
    EXPECT_LE(TTransferBudget::DefaultMovingSilence + THttpClient::DefaultTimeout, 60000);
    EXPECT_GT(TTransferBudget::DefaultMovingSilence, 3 * THttpClient::DefaultTimeout);
    EXPECT_EQ(TTransferBudget::MovingSilence(), TTransferBudget::DefaultMovingSilence);
    EXPECT_EQ(THttpClient().MovingSilence, 0) << "a client takes the process' figure unless told";
    TFtpClient ftp;
    EXPECT_EQ(ftp.MovingSilence, 0);
}

// A request given up (here for silence: the lab stopped reading) closes its
// connection at once: the bytes still waiting in the station are thrown away
// instead of leaving beside the next request.
TEST_F(HttpClientTest, AConnectionGivenUpIsGoneBeforeTheNextRequest)
{
    s_lab->control({{"fault", QJsonObject{{"server", 1}, {"kind", "slow"}, {"rate", 256 * 1024}, {"times", 1},
                                          {"after_bytes", 16 * 1024}, {"seconds", 4.0}}}});
    THttpClient client;
    client.ReadTimeout = 500;
    client.MovingSilence = 500;  // the body had begun to move: its silence is the subject
    THttpRequest request;
    request.Method = "POST";
    request.Url = url(1);
    request.Body = QByteArray(1024 * 1024, 'x');
    request.ContentType = "application/octet-stream";
    try {
        client.Execute(request);
        ADD_FAILURE() << "no error";
    } catch (const EHttpError &e) {
        EXPECT_EQ(e.ErrorKind(), EHttpError::Timeout);
        EXPECT_TRUE(e.Message().contains("nothing of the request moved for 500 ms")) << e.Message().toStdString();
    }
    client.Get(url(1));
    const auto bon = s_lab->journalFor("bon");
    ASSERT_FALSE(bon.isEmpty());
    EXPECT_EQ(bon.last().value("open_beside").toInt(), 0) << "the given-up connection still stood";
    // the lab's reader wakes after its stall and finds the body cut
    QElapsedTimer waited;
    waited.start();
    bool broken = false;
    while (!broken && waited.elapsed() < 30000) {
        for (const QJsonObject &r : s_lab->journalFor("bon"))
            broken = broken || r.value("status").toString() == "broken";
        if (!broken)
            QThread::msleep(50);
    }
    EXPECT_TRUE(broken) << "the cut body is not stored";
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

}  // namespace tst_httpclient
