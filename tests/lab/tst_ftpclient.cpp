// The FTP client's upload against the test lab's FTP server when the lab
// stalls: it withholds its "226" once it holds the whole file, or it stops
// reading with the station's data in flight. The attempt ends after the set
// time-out of silence however the stall falls (the bound has a case of its
// own), and the retry leaves the file once and whole at the lab. A lab that
// answers late but within the time-out is no failure.
#include "lab/labprocess.h"
#include "support/testsupport.h"
#include "system/net/uftpclient.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace tst_ftpclient {

using namespace pelvaro;
using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;

namespace {

constexpr int kFileBytes = 3 * 1024 * 1024;  // one print
constexpr int kSilenceMs = 2000;             // the station's time-out in the stalls
constexpr int kPatientMs = 30000;            // where a loaded machine must not end a request

class FtpStall : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LabOptions options;
        options.servers = 1;
        s_lab = new LabProcess(options);
        s_lab->start();
        s_dir = new test::ScratchDir;
        QByteArray bytes(kFileBytes, '\0');
        QRandomGenerator random(98);
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            const quint32 v = random.generate();
            std::memcpy(bytes.data() + i, &v, 4);
        }
        s_print = s_dir->write(QStringLiteral("print.jpg"), bytes);
    }
    static void TearDownTestSuite()
    {
        delete s_lab;
        s_lab = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        s_lab->control({{"reset", true}});
        for (const QString &name : QDir(s_lab->ftpRoot()).entryList(QDir::Files))
            QFile::remove(QDir(s_lab->ftpRoot()).filePath(name));
    }
    void TearDown() override { s_lab->clearFaults(); }

    static void configure(TFtpClient &client, int timeoutMs)
    {
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = s_lab->ftpPort();
        client.UserName = s_lab->ftpUser();
        client.Password = s_lab->ftpPassword();
        client.ConnectTimeout = kPatientMs;
        client.ReadTimeout = timeoutMs;
        // the stalls' subject is the time-out: a file that moved is given the
        // same, not most of a minute
        client.MovingSilence = timeoutMs;
    }

    // The lab's clock (seconds since the epoch) of its first journal entry of
    // that kind, once there.
    static std::optional<double> journalTime(const QString &method)
    {
        for (const QJsonValue &v : s_lab->journal()) {
            const QJsonObject e = v.toObject();
            if (e.value("method").toString() == method)
                return e.value("time").toDouble();
        }
        return std::nullopt;
    }

    // Waits (seconds, not the subject) until the lab has ended the sessions of
    // name: arrivals, whole or not, as many as given.
    static bool sessionsEnded(const QString &name, int sessions)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatientMs) {
            int ended = 0;
            for (const QJsonValue &v : s_lab->journal()) {
                const QJsonObject e = v.toObject();
                const QString method = e.value("method").toString();
                if ((method == "FTP-RECEIVED" || method == "FTP-INCOMPLETE") && e.value("path").toString() == name)
                    ++ended;
            }
            if (ended >= sessions)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The lab's folder holds the print once, whole, and nothing else.
    static void expectOneCopy(const QString &name)
    {
        const QDir root(s_lab->ftpRoot());
        EXPECT_EQ(root.entryList(QDir::Files), QStringList{name});
        QFile there(root.filePath(name));
        QFile here(s_print);
        ASSERT_TRUE(there.open(QIODevice::ReadOnly));
        ASSERT_TRUE(here.open(QIODevice::ReadOnly));
        EXPECT_TRUE(there.readAll() == here.readAll()) << "the lab's copy differs from the print";
    }

    static LabProcess *s_lab;
    static test::ScratchDir *s_dir;
    static QString s_print;
};

LabProcess *FtpStall::s_lab = nullptr;
test::ScratchDir *FtpStall::s_dir = nullptr;
QString FtpStall::s_print;

struct StallCase
{
    const char *name;
    QJsonObject fault;    // the lab's fault on the upload
    const char *stalled;  // the journal entry of the moment the lab fell silent
    const char *message;  // what the error says
    // the lab's sessions of the file that end in the journal: a held answer
    // blocks the lab until it comes (the retry's arrival follows it), a
    // stalled session ends beside the retry
    int sessions;
};

const StallCase kStalls[] = {
    {"AnswerWithheldAfterTheWholeFile", QJsonObject{{"server", "ftp"}, {"kind", "hold"}, {"seconds", 60.0}, {"times", 1}},
     "FTP-HELD", "time-out: no answer within 2000 ms", 1},
    {"ReadingStoppedWithDataInFlight",
     QJsonObject{{"server", "ftp"}, {"kind", "slow"}, {"rate", 4.0e6}, {"after_bytes", 256 * 1024}, {"seconds", 6.0},
                 {"times", 1}},
     "FTP-STALLED", "time-out: nothing of the file moved for 2000 ms", 2},
};

class FtpStallTable : public FtpStall, public ::testing::WithParamInterface<StallCase>
{
protected:
    // Puts the print under the stall; the error, and the seconds from the
    // lab's falling silent to the error.
    std::pair<EFtpError, double> stalledPut(TFtpClient &client, const QString &name)
    {
        s_lab->control({{"fault", GetParam().fault}});
        configure(client, kSilenceMs);
        client.Connect();
        try {
            client.Put(s_print, name);
        } catch (const EFtpError &e) {
            const double failed = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            const std::optional<double> silent = journalTime(QString::fromLatin1(GetParam().stalled));
            EXPECT_TRUE(silent.has_value()) << "the lab never fell silent";
            return {e, silent ? failed - *silent : 0.0};
        }
        ADD_FAILURE() << "the upload went through";
        return {EFtpError("none", EFtpError::Transfer), 0.0};
    }
};

// The bound is the subject: the time-out and at most a second, not until the
// lab wakes.
TEST_P(FtpStallTable, EndsWithinTheTimeOutAndASecond)
{
    TFtpClient client;
    const auto [error, seconds] = stalledPut(client, QStringLiteral("1-print.jpg"));
    EXPECT_EQ(error.ErrorKind(), EFtpError::Timeout) << error.Message().toStdString();
    EXPECT_TRUE(error.Message().contains(QLatin1String(GetParam().message))) << error.Message().toStdString();
    EXPECT_LE(seconds, kSilenceMs / 1000.0 + 1.0) << error.Message().toStdString();
    EXPECT_FALSE(client.Connected());
}

// The retry goes out while the stalled session may still stand: one copy at the lab.
TEST_P(FtpStallTable, TheRetryLeavesOneCopy)
{
    const QString name = QStringLiteral("1-print.jpg");
    TFtpClient client;
    const auto [error, seconds] = stalledPut(client, name);
    ASSERT_EQ(error.ErrorKind(), EFtpError::Timeout) << error.Message().toStdString();
    // the lab wakes (a held answer comes, the reading goes on) while the retry runs
    s_lab->clearFaults();
    client.ReadTimeout = kPatientMs;
    client.Connect();
    client.Put(s_print, name);
    client.Disconnect();
    ASSERT_TRUE(sessionsEnded(name, GetParam().sessions)) << "the lab did not end the sessions";
    expectOneCopy(name);
}

INSTANTIATE_TEST_SUITE_P(Lab, FtpStallTable, ::testing::ValuesIn(kStalls),
                         [](const ::testing::TestParamInfo<StallCase> &info) { return std::string(info.param.name); });

// A line's holes in a file that moves: the lab stops reading for longer than
// the read time-out but shorter than the moving silence (the holes of TCP's
// back-off on a line that queues), and the file goes through; a lab that stops
// for good ends it after the moving silence. The limits are the test's own,
// short, in the real figures' proportion.
struct FtpLineCase
{
    const char *name;
    double holeSeconds;   // the lab stops reading that far into the file
    const char *message;  // nullptr: through
};

constexpr int kLineReadMs = 500;
constexpr int kLineMovingMs = 3000;

const FtpLineCase kFtpLines[] = {
    {"AHoleLongerThanTheReadTimeOutIsNoSilence", 0.9, nullptr},
    {"AHoleOfTheBackOffIsNoSilence", 1.7, nullptr},
    {"ALabSilentForGoodEndsAfterTheMovingSilence", 30.0, "time-out: nothing of the file moved for 3000 ms"},
};

class FtpLine : public FtpStall
{
protected:
    // The small picture through the line's hole, straight to the lab or
    // through the lab's proxy of that kind (its own dialogue and data
    // connections).
    static void sendThroughTheHole(const FtpLineCase &c, int proxy)
    {
        const QString name = QStringLiteral("1-small.jpg");
        QFile print(s_print);
        ASSERT_TRUE(print.open(QIODevice::ReadOnly));
        const QByteArray bytes = print.read(512 * 1024);
        const QString small = s_dir->write(QStringLiteral("small.jpg"), bytes);
        s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "slow"}, {"rate", 4.0e6},
                                              {"after_bytes", 96 * 1024}, {"seconds", c.holeSeconds}, {"times", 1}}}});
        TFtpClient client;
        configure(client, kLineReadMs);
        client.MovingSilence = kLineMovingMs;
        client.ConnectTimeout = kPatientMs;
        if (proxy != TFtpProxy::None) {
            TFtpProxy p;
            p.Type = proxy;
            p.Host = QStringLiteral("127.0.0.1");
            p.Port = s_lab->ftpProxyPort();
            p.UserName = s_lab->ftpProxyUser();
            p.Password = s_lab->ftpProxyPassword();
            client.SetProxy(p);
        }
        client.Connect();
        try {
            client.Put(small, name);
            EXPECT_EQ(c.message, nullptr) << "through";
            client.Disconnect();
            ASSERT_TRUE(sessionsEnded(name, 1));
            QFile there(QDir(s_lab->ftpRoot()).filePath(name));
            ASSERT_TRUE(there.open(QIODevice::ReadOnly));
            EXPECT_TRUE(there.readAll() == bytes) << "the lab's copy differs from the picture";
        } catch (const EFtpError &e) {
            ASSERT_NE(c.message, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorKind(), EFtpError::Timeout);
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
            // A lab that woke after its hole would have taken the whole file:
            // the time-out is the client's own, after its moving silence.
        }
    }
};

class FtpLineTable : public FtpLine, public ::testing::WithParamInterface<FtpLineCase>
{
};

TEST_P(FtpLineTable, NoGiveUpWhileTheFileMoves)
{
    sendThroughTheHole(GetParam(), TFtpProxy::None);
}

INSTANTIATE_TEST_SUITE_P(Lab, FtpLineTable, ::testing::ValuesIn(kFtpLines),
                         [](const ::testing::TestParamInfo<FtpLineCase> &info) { return std::string(info.param.name); });

// The same holes behind the proxies whose login is a dialogue of the
// station's own ("SITE site", "OPEN site"): the same silence rules.
struct FtpProxyLine
{
    FtpLineCase line;
    int proxy;
    const char *name;
};

const FtpProxyLine kFtpProxyLines[] = {
    {kFtpLines[0], TFtpProxy::Site, "AHoleLongerThanTheReadTimeOutIsNoSilenceBehindASiteProxy"},
    {kFtpLines[1], TFtpProxy::Site, "AHoleOfTheBackOffIsNoSilenceBehindASiteProxy"},
    {kFtpLines[2], TFtpProxy::Site, "ALabSilentForGoodEndsAfterTheMovingSilenceBehindASiteProxy"},
    {kFtpLines[1], TFtpProxy::Open, "AHoleOfTheBackOffIsNoSilenceBehindAnOpenProxy"},
    {kFtpLines[2], TFtpProxy::Open, "ALabSilentForGoodEndsAfterTheMovingSilenceBehindAnOpenProxy"},
};

class FtpProxyLines : public FtpLine, public ::testing::WithParamInterface<FtpProxyLine>
{
};

TEST_P(FtpProxyLines, NoGiveUpWhileTheFileMoves)
{
    sendThroughTheHole(GetParam().line, GetParam().proxy);
}

INSTANTIATE_TEST_SUITE_P(Lab, FtpProxyLines, ::testing::ValuesIn(kFtpProxyLines),
                         [](const ::testing::TestParamInfo<FtpProxyLine> &info) { return std::string(info.param.name); });

// An answer half a second late, well within the time-out, is an answer.
TEST_F(FtpStall, AnAnswerHalfASecondLateIsNoFailure)
{
    s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "hold"}, {"seconds", 0.5}, {"times", 1}}}});
    TFtpClient client;
    configure(client, kSilenceMs);
    const QString name = QStringLiteral("1-print.jpg");
    client.Put(s_print, name);
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_TRUE(journalTime(QStringLiteral("FTP-HELD")).has_value()) << "the lab did not hold its answer";
    expectOneCopy(name);
}

// A session that ends in good order still says goodbye (not waited for).
TEST_F(FtpStall, DisconnectSaysGoodbye)
{
    TFtpClient client;
    configure(client, kPatientMs);
    client.Connect();
    client.Disconnect();
    QElapsedTimer waited;
    waited.start();
    bool quit = false;
    while (!quit && waited.elapsed() < kPatientMs) {
        for (const QJsonValue &v : s_lab->journal())
            quit = quit || v.toObject().value("method").toString() == "QUIT";
        if (!quit)
            QThread::msleep(50);
    }
    EXPECT_TRUE(quit) << "the lab never heard the goodbye";
}

} // namespace

} // namespace tst_ftpclient
