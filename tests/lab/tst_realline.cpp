// Transfers over a real slow line, not the lab's imitation of one: a private
// network namespace whose loopback is shaped like a shop's poorest uplink
// (48 kbit/s with about ten seconds of queue, "tbf rate 48kbit burst 3000
// limit 60000", the loopback's packets cut to Ethernet's size), where TCP
// meets a real queue, its delays and its drops. The station's own silence
// figures apply (the clients' read time-out, the moving silence): a transfer
// that moves goes through whole, in about the time its bytes take on the line.
//
// Each case runs itself once more inside such a namespace ("unshare"), with
// its own lab there; where the machine cannot make one (no namespaces, no
// "ip" or "tc"), the case is skipped and says why.
#include "lab/labprocess.h"
#include "support/testsupport.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace tst_realline {

using namespace pelvaro;
using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;

namespace {

constexpr double kLineBytesPerSecond = 48000.0 / 8;
// A picture that fills the line's queue several times over and still leaves
// the case well under a minute.
constexpr int kBytes = 120 * 1024;
// Set in the run inside the namespace.
constexpr const char *kInside = "PELVARO_TEST_INSIDE_THE_LINE";
// What makes the line, inside the namespace; 77: the machine cannot.
const char *const kLineScript =
    "ip link set lo mtu 1500 up || exit 77; "
    "tc qdisc add dev lo root tbf rate 48kbit burst 3000 limit 60000 || exit 77; "
    "exec \"$0\" \"$@\"";
// A ceiling against a hang, far above the case's half minute.
constexpr int kCeilingMs = 5 * 60 * 1000;

bool InsideTheLine()
{
    return qEnvironmentVariableIntValue(kInside) == 1;
}

QByteArray Noise(int bytes, quint32 seed)
{
    QByteArray data(bytes, '\0');
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i + 4 <= data.size(); i += 4) {
        const quint32 v = random.generate();
        std::memcpy(data.data() + i, &v, 4);
    }
    return data;
}

struct Outside
{
    QString skipped;  // why the machine cannot make the line; empty: it ran
    int exitCode = -1;
    QByteArray output;
};

// Runs this program's one case inside a private network namespace that holds the line.
Outside RunInsideTheLine(const QString &testName)
{
    Outside outcome;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    if (!probe.waitForStarted(kCeilingMs)) {
        outcome.skipped = QStringLiteral("unshare cannot be started: ") + probe.errorString();
        return outcome;
    }
    probe.waitForFinished(kCeilingMs);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        outcome.skipped = QStringLiteral("no private network namespace here: ")
            + QString::fromLocal8Bit(probe.readAll()).trimmed();
        return outcome;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kLineScript),
               QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + testName});
    if (!run.waitForFinished(kCeilingMs)) {
        run.kill();
        run.waitForFinished(kCeilingMs);
        outcome.output = "the run inside the line did not end\n" + run.readAll();
        return outcome;
    }
    outcome.output = run.readAll();
    outcome.exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    if (outcome.exitCode == 77)
        outcome.skipped = QStringLiteral("the line cannot be made here: ") + QString::fromLocal8Bit(outcome.output).trimmed();
    return outcome;
}

enum class Transfer { HttpUpload, FtpUpload, Download };

struct LineCase
{
    const char *name;
    Transfer transfer;
};

const LineCase kLines[] = {
    {"AnHttpUploadGoesThroughWhole", Transfer::HttpUpload},
    {"AnFtpUploadGoesThroughWhole", Transfer::FtpUpload},
    {"ADownloadArrivesWhole", Transfer::Download},
};

class RealLineTable : public ::testing::TestWithParam<LineCase>
{
protected:
    // The transfer on the line, with the clients' own figures for silence.
    void transfer(const LineCase &c)
    {
        test::ScratchDir dir;
        LabOptions options;
        options.servers = 1;
        options.ftp = c.transfer == Transfer::FtpUpload;
        LabProcess lab(options);
        lab.start();
        const QByteArray bytes = Noise(kBytes, 117);
        QElapsedTimer clock;
        clock.start();
        switch (c.transfer) {
        case Transfer::HttpUpload: {
            THttpClient client;
            THttpRequest request;
            request.Method = "POST";
            request.Url = lab.baseUrl(0) + lab.routePath("bon") + "?code=WERT50&mode=check";
            request.Body = bytes;
            request.ContentType = "application/octet-stream";
            const THttpResponse response = client.Execute(request);
            EXPECT_EQ(response.StatusCode, 200);
            const QList<QJsonObject> posts = lab.journalFor(QStringLiteral("bon"));
            ASSERT_EQ(posts.size(), 1) << "one request at the lab";
            EXPECT_EQ(posts.front().value("body_size").toInteger(), kBytes) << "the whole body arrived";
            break;
        }
        case Transfer::FtpUpload: {
            const QString picture = dir.write(QStringLiteral("1-bild.jpg"), bytes);
            TFtpClient client;
            client.Host = QStringLiteral("127.0.0.1");
            client.Port = lab.ftpPort();
            client.UserName = lab.ftpUser();
            client.Password = lab.ftpPassword();
            client.Put(picture, QStringLiteral("1-bild.jpg"));
            client.Disconnect();
            QFile there(QDir(lab.ftpRoot()).filePath(QStringLiteral("1-bild.jpg")));
            ASSERT_TRUE(there.open(QIODevice::ReadOnly));
            EXPECT_TRUE(there.readAll() == bytes) << "the lab's copy differs from the picture";
            break;
        }
        case Transfer::Download: {
            const QString offered = dir.write(QStringLiteral("offered.zip"), bytes);
            lab.control({{"plugindownload",
                          QJsonObject{{"plugins", QJsonObject{{"blob", QJsonObject{{"version", "1"}, {"package", offered}}}}}}}});
            const QString target = dir.write(QStringLiteral("download/package.zip"), "old");
            THttpClient client;
            client.GetToFile(lab.baseUrl(0) + lab.routePath("plugindownload") + "?mode=download&name=blob", target);
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == bytes) << "the download differs from the package";
            break;
        }
        }
        // the line was real: the bytes took their time on it (a floor, which
        // no load can break)
        EXPECT_GE(double(clock.elapsed()), 0.8 * 1000.0 * kBytes / kLineBytesPerSecond);
    }
};

TEST_P(RealLineTable, ThroughA48kbitLineWithATenSecondQueue)
{
    if (InsideTheLine()) {
        try {
            transfer(GetParam());
        } catch (const std::exception &e) {
            ADD_FAILURE() << "given up on a line that moves: " << e.what();
        }
        return;
    }
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const Outside outcome =
        RunInsideTheLine(QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name()));
    if (!outcome.skipped.isEmpty())
        GTEST_SKIP() << outcome.skipped.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lab, RealLineTable, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace tst_realline
