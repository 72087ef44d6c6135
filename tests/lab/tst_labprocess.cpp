/*
 * Drives a LabProcess through its public calls and checks the effects from outside, with plain
 * GETs over loopback and the lab's own journal. The first test is one ordered run in which later
 * expectations depend on the requests and faults before them; the second checks that a rejected
 * control request surfaces as an exception.
 */
#include "lab/labprocess.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace tst_labprocess {

using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;

namespace {

// A bare HTTP/1.0 GET; returns the reply's status code, or -1 when the
// connection was refused.
int httpGet(quint16 port, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(-1))
        return -1;
    socket.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    socket.waitForBytesWritten(-1);
    // Ends at the first full line or when the peer closes; with no time-out, a silent open
    // connection blocks here.
    while (!socket.canReadLine() && socket.waitForReadyRead(-1)) {
    }
    const QList<QByteArray> statusLine = socket.readLine().split(' ');
    // "HTTP/1.0 500 Error" splits so that index 1 is "500"; a reply without a second word gives 0,
    // distinct from the -1 of a failed connection.
    return statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
}

} // namespace

TEST(LabProcessTest, StartsOnFreePortsSwitchesFaultsAndJournals)
{
    LabOptions options;
    options.servers = 3;
    options.refused = {0};
    options.ftp = false;
    LabProcess lab(options);
    lab.start();
    ASSERT_EQ(lab.serverCount(), 3);
    EXPECT_EQ(lab.routePath("bon"), "/bon");
    EXPECT_EQ(lab.host(1), QStringLiteral("127.0.0.1:%1").arg(lab.httpPort(1)));

    EXPECT_EQ(httpGet(lab.httpPort(0), "/bon"), -1);
    EXPECT_EQ(httpGet(lab.httpPort(1), "/bon?code=WERT50&mode=check"), 200);

    lab.setFault(2, "http500", 30, 1);
    // The fault is used up by one request: the first GET gets 500, the identical second one 200.
    EXPECT_EQ(httpGet(lab.httpPort(2), "/bon?code=A"), 500);
    EXPECT_EQ(httpGet(lab.httpPort(2), "/bon?code=A"), 200);

    const QList<QJsonObject> bon = lab.journalFor("bon");
    // Four GETs were made, but the refused one at server 0 left no entry, so bon[0] is server 1's
    // and bon[1] the faulted one.
    ASSERT_EQ(bon.size(), 3);
    EXPECT_EQ(bon[0].value("server").toInt(), 1);
    EXPECT_EQ(bon[0].value("params").toObject().value("code").toString(), "WERT50");
    EXPECT_EQ(bon[1].value("status").toInt(), 500);

    lab.clearFaults();
    // Server 0 was refused through the options, not setFault, and clearFaults lifts that too.
    EXPECT_EQ(httpGet(lab.httpPort(0), "/bon"), 200);
    lab.clearJournal();
    EXPECT_TRUE(lab.journal().isEmpty());

    lab.stop();
    EXPECT_FALSE(lab.isRunning());
}

TEST(LabProcessTest, BadControlRequestThrowsWithTheLabsMessage)
{
    LabOptions options;
    options.servers = 1;
    options.ftp = false;
    LabProcess lab(options);
    lab.start();
    try {
        lab.setFault(0, "explode");
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("unknown fault kind"), std::string::npos) << e.what();
    }
    // The rejected request must leave the lab running.
    EXPECT_TRUE(lab.isRunning());
}

}  // namespace tst_labprocess
