// A support request next to what a person could do with curl and find: 20 MB in
// ten attachments plus the listings of a 20,000-file tree posted to the lab
// (curl -F with the same parts), the listing itself (find -printf), and three
// files of 30 MB by FTP (curl -T in one process, same session kind), also through
// the lab's FTP proxy with the SITE dialogue (the station's own control
// connection; the lab's proxy relays the control connection only, so the data
// path is the one curl -T takes).
//
//   build/tools/bench/support/bench_support
#include "../benchstation.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/support/udirectorydumper.h"
#include "business/support/usupportlargefilesftpsender.h"
#include "business/support/usupportrequest.h"
#include "business/transfer/uauftragsender.h"
#include "lab/labprocess.h"
#include "lab/labstationserver.h"
#include "system/uplatform.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace pelvaro;
using pelvaro::test::LabProcess;

namespace {

// Shared ground for all the benchmarks here: a demo station, a running lab and the files to send.
// dir is declared first and so destroyed last: the lab is gone before the folder is removed.
struct Station
{
    QTemporaryDir dir;
    std::unique_ptr<LabProcess> lab;
    QStringList attachments;  // 10 x 2 MB
    QStringList large;        // 3 x 30 MB
    QString tree;

    Station()
    {
        const QString program = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);
        const QString home = bench::MakeDemoStation(dir, program);
        // BM_CurlPost hands the log file to curl by its path, and curl fails on an upload file it
        // cannot open, so a line is logged before any round.
        LogInfo(QStringLiteral("bench"));
        lab = test::StartLabAsStationServer(program + QStringLiteral("/keys.ini"));
        TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        system.HttpTimeout = 10000;
        // The routes come from the lab object, so they can be set only once the lab has been
        // started above.
        system.Urls().Support = lab->routePath("support");
        system.Urls().SupportFile = lab->routePath("supportfile");
        system.Urls().PrepareFtp = lab->routePath("prepareftp");
        TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
        internet.PassiveFtp = true;
        // The settings are one instance for the whole process. The plain FTP round relies on the
        // proxy being off, and BM_StationLargeFilesSiteProxy switches it on for itself and off
        // again.
        internet.FtpProxyActive = false;
        internet.HttpProxyActive = false;

        // the 20,000-file tree lies in the home directory, so the request lists it
        tree = home + "/tree";
        // 200 folders of 100 files each give the 20,000. d / 20 spreads them over ten parents: d =
        // 45 lands in d2/e45. The files stay empty, as a listing needs their names, times and
        // sizes but not their content.
        for (int d = 0; d < 200; ++d) {
            const QString sub = QStringLiteral("%1/d%2/e%3").arg(tree).arg(d / 20).arg(d);
            QDir().mkpath(sub);
            for (int f = 0; f < 100; ++f) {
                QFile file(QStringLiteral("%1/f%2.jpg").arg(sub).arg(f));
                file.open(QIODevice::WriteOnly);
            }
        }
        const QByteArray two(2000000, 'a');
        for (int i = 0; i < 10; ++i) {
            QFile f(dir.filePath(QStringLiteral("att%1.bin").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(two);
            attachments << f.fileName();
        }
        const QByteArray thirty(30000000, 'z');
        for (int i = 0; i < 3; ++i) {
            QFile f(dir.filePath(QStringLiteral("large%1.bin").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(thirty);
            large << f.fileName();
        }
    }
};

// Built on the first call and kept until the process ends. The benchmarks call it before their
// loops, so making the tree and the 110 MB of files is not timed.
Station &station()
{
    static Station s;
    return s;
}

// Each round builds a fresh request with the same texts and the ten attachments. The protocol is
// set here because the FTP benchmarks leave the shared setting at ipFtp.
void BM_StationPost(benchmark::State &state)
{
    Station &s = station();
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipHttp;
    for (auto _ : state) {
        TSupportRequest r;
        r.Name = "bench";
        r.EMail = "bench@example.org";
        r.Title = "bench";
        r.Description = "bench";
        r.SendLogs = true;
        r.Attachments = s.attachments;
        r.SelectLargeFiles();
        r.BuildAndSend();
    }
}

// Posts the same kind of parts with one curl process a round. The command line is put together
// once, so a round holds the process start and the transfer but not the making of the listings.
void BM_CurlPost(benchmark::State &state)
{
    Station &s = station();
    // the listings made once beforehand, as a person would with find
    TDirectoryDumper app;
    app.Execute(TApplicationSettings::GetApplicationDirectory());
    TDirectoryDumper user;
    user.Execute(TApplicationSettings::GetHomeDir());
    QStringList args{"-s", "-S", "-o", "/dev/null", "-F", "name=bench", "-F", "email=bench@example.org", "-F", "title=bench",
                     "-F", "description=bench", "-F", "dirdumpapp=@" + app.FileName(), "-F", "dirdumpuser=@" + user.FileName(),
                     "-F", "log=@" + TLogFile::Instance().GetFileName()};
    // The parts are numbered from 0, so the ten files go out as attachment0 to attachment9. The @
    // makes curl send the file's content instead of its path.
    for (int i = 0; i < s.attachments.size(); ++i)
        args << "-F" << QStringLiteral("attachment%1=@%2;type=application/octet-stream").arg(i).arg(s.attachments[i]);
    args << TSupportRequest::BuildUrl();
    for (auto _ : state) {
        QProcess p;
        p.start("curl", args);
        // -1 waits without a limit; the default of waitForFinished is 30 s. With -s -S curl shows
        // no progress but still prints its error, which becomes the benchmark's message below.
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    // Removed only after the loop, since curl reads both listings again in each round.
    QFile::remove(app.FileName());
    QFile::remove(user.FileName());
}

// Lists only the made tree, the same one BM_FindListing walks. The listing file is removed within
// the timed round, so each round begins without the previous one's file.
void BM_StationListing(benchmark::State &state)
{
    Station &s = station();
    for (auto _ : state) {
        TDirectoryDumper d;
        d.Execute(s.tree);
        benchmark::DoNotOptimize(d.Lines().size());
        QFile::remove(d.FileName());
    }
}

void BM_FindListing(benchmark::State &state)
{
    Station &s = station();
    for (auto _ : state) {
        QProcess p;
        // find writes straight into the file, so no pipe through this process slows it. The file
        // is truncated at each start and does not grow from round to round.
        p.setStandardOutputFile(s.dir.filePath("find.log"));
        // A line holds modification date and time, size and the path below the tree (%P). The
        // doubled backslash hands find a literal \n, which it turns into the line end; -xdev keeps
        // it on one file system.
        p.start("find", {s.tree, "-xdev", "-printf", "%TY-%Tm-%Td %TH:%TM:%TS %s %P\\n"});
        p.waitForFinished(-1);
    }
}

// Sends the three files, 90 MB a round, through a new sender each time: add, select, then execute.
// No proxy is active here.
void BM_StationLargeFiles(benchmark::State &state)
{
    Station &s = station();
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    for (auto _ : state) {
        TSupportLargeFilesFtpSender sender;
        for (const QString &f : s.large)
            sender.AddFile(f);
        sender.SelectLargeFiles();
        sender.Execute();
    }
}

// The same three files and sender steps as BM_StationLargeFiles, so the difference between the two
// results is the cost of the proxy. Host, port and login point to the lab's own proxy.
void BM_StationLargeFilesSiteProxy(benchmark::State &state)
{
    Station &s = station();
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    internet.Protocol = ipFtp;
    internet.FtpProxyActive = true;
    internet.FtpProxy.Type = 2;
    internet.FtpProxy.Host = QStringLiteral("127.0.0.1");
    internet.FtpProxy.Port = s.lab->ftpProxyPort();
    internet.FtpProxy.UserName = s.lab->ftpProxyUser();
    internet.FtpProxy.Password = s.lab->ftpProxyPassword();
    for (auto _ : state) {
        TSupportLargeFilesFtpSender sender;
        for (const QString &f : s.large)
            sender.AddFile(f);
        sender.SelectLargeFiles();
        sender.Execute();
    }
    // Put back because the settings outlive this benchmark; a later FTP transfer would otherwise
    // still take the proxy.
    internet.FtpProxyActive = false;
}

// The upload needs a password for its session, which the lab gives out over HTTP. That request
// runs with the timer paused, so only the curl upload counts.
void BM_CurlLargeFiles(benchmark::State &state)
{
    Station &s = station();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new session number for each round, padded to 13 digits: n = 1 gives
        // S20990000000000001.
        const QString session = QStringLiteral("S2099%1").arg(++n, 13, 10, QLatin1Char('0'));
        // The hash covers the session, the shared key and the mail text. Session and mail must be
        // the same here as in the query below, or the key does not belong to the request.
        const QString key = TAuftragSender::Md5Hex(session + Keys::Value("SupportSessionKey") + "notavailable");
        QProcess prep;
        prep.start("curl", {"-s", QStringLiteral("http://%1%2?order=%3&mail=notavailable&key=%4")
                                      .arg(s.lab->host(0), s.lab->routePath("prepareftp"), session, key)});
        prep.waitForFinished(10000);
        const QByteArray reply = prep.readAllStandardOutput();
        // 6 is the length of <data>, so from points just behind the tag. For <data>abc</data> from
        // is 6, the end tag is at 9, and mid(6, 3) yields abc.
        const int from = reply.indexOf("<data>") + 6;
        const QString password = QString::fromUtf8(reply.mid(from, reply.indexOf("</data>") - from));
        state.ResumeTiming();
        QProcess p;
        // The braces make curl take the three paths as one list and send them in one process. The
        // slash at the end of the address lets it append each file's own name. --ftp-pasv matches
        // PassiveFtp on the station's side.
        p.start("curl", {"-s", "-S", "--ftp-pasv", "-u", session + ':' + password, "-T", '{' + s.large.join(',') + '}',
                         QStringLiteral("ftp://127.0.0.1:%1/").arg(s.lab->ftpPort())});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
}

// The counts are fixed because a round is heavy: 20 MB for a post, 90 MB for an FTP upload.
// Otherwise the library would choose the number of rounds itself.
BENCHMARK(BM_StationPost)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlPost)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StationListing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindListing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StationLargeFiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CurlLargeFiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StationLargeFilesSiteProxy)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
