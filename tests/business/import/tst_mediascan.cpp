/*
 * Runs the media scan thread over small scratch folders and checks its file list, its MD5 sums and
 * the reports it sends. The reports are shown through the event loop, so runScan turns that loop
 * until the thread has ended and returns them in the order they came. The tests then read the
 * results from the scan object, where the list of relative paths and the list of checksums share
 * their index. The last test calls Stop without turning the loop.
 */
#include "business/import/uauftraggesamtmediascanthread.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace tst_mediascan {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

struct Report
{
    quint8 status;
    QString text;
};

// Runs the scan and shows its reports until it ended.
std::vector<Report> runScan(TAuftragGesamtMediaScanThread &scan, const std::function<void(const Report &)> &onReport = {})
{
    std::vector<Report> reports;
    scan.OnStatus = [&](TAuftragGesamtMediaScanThread *, quint8 s, const QString &t) {
        reports.push_back({s, t});
        if (onReport)
            onReport(reports.back());
    };
    scan.start();
    QElapsedTimer timer;
    timer.start();
    // Processing events is what delivers the reports. The 60 seconds bound the wait for a scan
    // that does not end.
    while (!scan.isFinished() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more turn picks up a report posted just before the thread ended; without it the closing
    // status could be missing.
    QCoreApplication::processEvents();
    return reports;
}

TEST(MediaScan, EveryFileInNameOrderWithItsMd5)
{
    ScratchDir medium;
    for (int i = 1; i <= 120; ++i)
        medium.write(QStringLiteral("DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), QByteArray::number(i * 7919));
    medium.write(QStringLiteral("liesmich.txt"), "text");
    medium.write(QStringLiteral("Album/b.jpg"), "b");
    medium.write(QStringLiteral("album2/A.jpg"), "a");
    TAuftragGesamtMediaScanThread scan;
    scan.RootPath = medium.path();
    const std::vector<Report> reports = runScan(scan);
    ASSERT_FALSE(scan.Failed());
    EXPECT_TRUE(scan.IsFinished());
    ASSERT_EQ(scan.Files().size(), 123);
    // The order ignores case: sorted by character code, album2 would come after DCIM.
    EXPECT_EQ(scan.Files().mid(0, 3), (QStringList{"Album/b.jpg", "album2/A.jpg", "DCIM/100DEMO/IMG_0001.JPG"}));
    EXPECT_EQ(scan.Files().last(), QStringLiteral("liesmich.txt"));
    ASSERT_EQ(scan.Checksums().size(), scan.Files().size());
    // md5sum is an independent reference. It needs the working directory because the paths are
    // relative. Its output keeps the order of the arguments and starts each line with 32
    // lower-case digits, hence left and toUpper below.
    QProcess md5sum;
    md5sum.setWorkingDirectory(medium.path());
    md5sum.start(QStringLiteral("md5sum"), scan.Files());
    ASSERT_TRUE(md5sum.waitForFinished(-1));
    const QList<QByteArray> lines = md5sum.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), scan.Files().size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(scan.Checksums()[i], QString::fromLatin1(lines[i].left(32)).toUpper()) << i;

    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0].status, TAuftragGesamtMediaScanThread::ssBegin);
    EXPECT_EQ(reports[1].status, TAuftragGesamtMediaScanThread::ssStarting);
    EXPECT_EQ(reports.back().status, TAuftragGesamtMediaScanThread::ssFinished);
    EXPECT_EQ(reports.back().text, QStringLiteral("123"));
    // Begins after the two opening reports and ends before the closing one.
    for (size_t i = 2; i + 1 < reports.size(); ++i)
        EXPECT_EQ(reports[i].status, TAuftragGesamtMediaScanThread::ssPath);
}

TEST(MediaScan, LinksAreNotFollowed)
{
    ScratchDir medium;
    ScratchDir outside;
    medium.write(QStringLiteral("DCIM/a.jpg"), "a");
    outside.write(QStringLiteral("private.jpg"), "secret");
    // A link to the folder that holds it would lead a scan that follows links round in circles.
    // The other two point to a folder and a file outside the medium.
    ASSERT_TRUE(QFile::link(medium.path() + QStringLiteral("/DCIM"), medium.path() + QStringLiteral("/DCIM/loop")));
    ASSERT_TRUE(QFile::link(outside.path(), medium.path() + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("private.jpg")), medium.path() + QStringLiteral("/DCIM/p.jpg")));
    TAuftragGesamtMediaScanThread scan;
    scan.RootPath = medium.path();
    runScan(scan);
    ASSERT_FALSE(scan.Failed());
    EXPECT_EQ(scan.Files(), QStringList{QStringLiteral("DCIM/a.jpg")});
}

TEST(MediaScan, AMissingMediumFailsAndAStopEndsTheScan)
{
    ScratchDir medium;
    {
        TAuftragGesamtMediaScanThread scan;
        scan.RootPath = medium.path() + QStringLiteral("/gone");
        const std::vector<Report> reports = runScan(scan);
        EXPECT_TRUE(scan.Failed());
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().status, TAuftragGesamtMediaScanThread::ssFailed);
        EXPECT_TRUE(reports.back().text.startsWith(QStringLiteral("Directory ")));
    }
    for (int i = 0; i < 50; ++i)
        medium.write(QStringLiteral("f%1.jpg").arg(i), QByteArray(1000, 'x'));
    TAuftragGesamtMediaScanThread scan;
    scan.RootPath = medium.path();
    // The stop is requested from inside a report. runScan keeps turning the loop afterwards, so
    // the closing ssStopped report still arrives. A stopped scan counts as failed.
    const std::vector<Report> reports = runScan(scan, [&](const Report &r) {
        if (r.status == TAuftragGesamtMediaScanThread::ssStarting)
            scan.RequestStop();
    });
    EXPECT_TRUE(scan.Failed());
    EXPECT_EQ(reports.back().status, TAuftragGesamtMediaScanThread::ssStopped);
    EXPECT_EQ(reports.back().text, QStringLiteral("Scanning terminated"));
    EXPECT_LT(scan.Files().size(), 50);
}

TEST(MediaScan, StoppingWhileAReportWaitsDoesNotDeadlock)
{
    ScratchDir medium;
    medium.write(QStringLiteral("a.jpg"), "a");
    // Timing decides how far the thread gets before Stop, so the rounds can catch it at different
    // moments.
    for (int round = 0; round < 20; ++round) {
        auto scan = std::make_unique<TAuftragGesamtMediaScanThread>();
        scan->RootPath = medium.path();
        int shown = 0;
        scan->OnStatus = [&](TAuftragGesamtMediaScanThread *, quint8, const QString &) { ++shown; };
        scan->start();
        // No event loop turns: the first report waits to be shown.
        scan->Stop();
        // Stop has to return with the thread ended although the thread that would show the report
        // is itself busy in Stop.
        EXPECT_TRUE(scan->isFinished());
        scan.reset(); // pending reports to a freed scan are dropped
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, 0);
    }
}

} // namespace

}  // namespace tst_mediascan
