// How fast an order reaches the lab, next to the strongest peer a person could
// use for the same files, one process sending every file to the same lab:
// FTP: Python's ftplib in one session (ftplib_upload.py, BM_Ftplib*), and
// curl's "-T {a,b,...}" in one session (BM_Curl*, which often stalls a second
// before a later file); HTTP: curl, one multipart POST per file with "--next". And the optimiser (Lanczos resize to 10x15 cm at 300
// dpi, quality 90) against "convert -filter Lanczos -resize" of the same files
// in turn, with the same thread limit (2).
// FTP goes to two servers: the test lab's (pyftpdlib inside the lab process,
// with its journal) and a plain pyftpdlib server in a process of its own
// (plain_ftp_server.py: the library's own handler, nothing of the lab); the
// station (BM_StationFtp*, registering and finishing the order with the lab
// as always), ftplib (BM_FtplibFtp*) and curl (BM_CurlFtp*) upload to each.
// Compare them in one run:
//   --benchmark_filter='BM_(Station|Ftplib)Ftp(PlainServer)?/' --benchmark_repetitions=3
//   --benchmark_enable_random_interleaving=true
//
//   build/tools/bench/upload/bench_upload      (PELVARO_BENCH_FILES=20 for a short run)
// Orders of small pictures (about 21 KB each, where the cost between files
// counts, not the line): PELVARO_BENCH_SMALL=1, e.g.
//   PELVARO_BENCH_SMALL=1 bench_upload --benchmark_filter='BM_(StationFtp|StationFtpWithScreen|FtplibFtp)/'
// (the rows' "bytes_per_file" says which pictures a run sent).
#include "../benchstation.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "business/transfer/uauftragsenderstatushandler.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/ufrastatusgrid.h"
#include "lab/labprocess.h"
#include "lab/labstationserver.h"
#include "system/image/uimagelibrary.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QWidget>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <utility>

using namespace pelvaro;
using pelvaro::test::LabProcess;

namespace {

bool SmallFiles()
{
    return qEnvironmentVariableIntValue("PELVARO_BENCH_SMALL") > 0;
}

int FileCount()
{
    const int n = qEnvironmentVariableIntValue("PELVARO_BENCH_FILES");
    return n > 0 ? n : 200;
}

struct Station
{
    QTemporaryDir dir;
    std::unique_ptr<LabProcess> lab;
    QStringList files;  // 4000 x 3000 JPEGs (small: 395 x 296), each with its own bytes
    qint64 bytesPerFile = 0;
    std::unique_ptr<TAuftrag> auftrag;

    Station()
    {
        const QString program = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);
        bench::MakeDemoStation(dir, program);
        lab = test::StartLabAsStationServer(program + QStringLiteral("/keys.ini"));
        TApplicationSettings &s = TApplicationSettings::Instance();
        s.UserSettings().Haendler().Id = 42;
        TSystemSettings &system = s.SystemSettings();
        system.HttpTimeout = 10000;
        system.Jpeg2000Upload = false;
        system.Urls().Order = lab->routePath("order");
        system.Urls().Check = lab->routePath("check");
        system.Urls().Upload = lab->routePath("upload");
        system.Urls().PrepareFtp = lab->routePath("prepareftp");
        TInternetUserSettings &internet = s.UserSettings().Internet();
        internet.PassiveFtp = true;
        internet.UploadVerification = 2;
        internet.ImageUploadOptimization = false;
        internet.FtpProxyActive = false;
        internet.HttpProxyActive = false;

        // one noisy camera-sized picture (or a small one of about 21 KB),
        // written N times with its own trailer
        QImage image(SmallFiles() ? QSize(395, 296) : QSize(4000, 3000), QImage::Format_RGB32);
        QRandomGenerator random{7};
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x / 16, y / 12, int(random.bounded(64)) + 96);
        }
        QByteArray jpeg;
        {
            QFile f(dir.filePath("template.jpg"));
            image.save(&f, "JPEG", 92);
        }
        QFile t(dir.filePath("template.jpg"));
        t.open(QIODevice::ReadOnly);
        jpeg = t.readAll();
        QDir().mkpath(dir.filePath("images"));
        auftrag = std::make_unique<TAuftrag>();
        for (int i = 1; i <= FileCount(); ++i) {
            const QString name = QStringLiteral("%1-foto.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = dir.filePath("images/" + name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(jpeg + QByteArray::number(i));
            f.close();
            files << path;
            bytesPerFile = f.size();
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Anzahl = 1;
            line->Directory = dir.filePath("images") + '/';
            line->Filename = name;
            line->Breite = 10;
            line->Hoehe = 15;
            line->Checksum = QString::fromLatin1(QCryptographicHash::hash(jpeg + QByteArray::number(i), QCryptographicHash::Md5).toHex());
            auftrag->AddPosition(std::move(line));
        }
    }
    // The plain FTP server, started at its first use; its port, 0 when it
    // did not start (error tells why). It ends with this process: it stops
    // when its standard input closes.
    std::unique_ptr<QProcess> plainFtp;
    quint16 plainFtpPort = 0;
    QString plainFtpError;
    quint16 PlainFtpPort()
    {
        if (plainFtp)
            return plainFtpPort;
        plainFtp = std::make_unique<QProcess>();
        plainFtp->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        plainFtp->start(QStringLiteral(PELVARO_BENCH_PYTHON),
                        {QStringLiteral(PELVARO_BENCH_PLAIN_FTP), dir.filePath(QStringLiteral("plainftp"))});
        QDeadlineTimer deadline(30000);
        while (!plainFtp->canReadLine() && plainFtp->state() != QProcess::NotRunning && !deadline.hasExpired())
            plainFtp->waitForReadyRead(200);
        const QJsonObject ready = QJsonDocument::fromJson(plainFtp->readLine()).object();
        plainFtpPort = quint16(ready.value(QStringLiteral("port")).toInt());
        if (plainFtpPort == 0)
            plainFtpError = QStringLiteral("the plain FTP server did not start (%1)").arg(plainFtp->errorString());
        return plainFtpPort;
    }
    ~Station()
    {
        if (plainFtp) {
            plainFtp->closeWriteChannel();
            if (!plainFtp->waitForFinished(5000))
                plainFtp->kill();
            plainFtp->waitForFinished(5000);
        }
    }

    QString FtpPassword(const QString &order)
    {
        const QString mail = QStringLiteral("notavailable");
        const QString key = TAuftragSender::Md5Hex(order + Keys::FtpSessionKey() + mail);
        QProcess p;
        p.start("curl", {"-s", QStringLiteral("http://%1%2?order=%3&mail=%4&key=%5")
                                   .arg(lab->host(0), lab->routePath("prepareftp"), order, mail, key)});
        p.waitForFinished(10000);
        const QByteArray reply = p.readAllStandardOutput();
        const int from = reply.indexOf("<data>") + 6;
        return QString::fromUtf8(reply.mid(from, reply.indexOf("</data>") - from));
    }
};

Station &station()
{
    static Station s;
    return s;
}

void SendOrder(benchmark::State &state, bool ftp)
{
    Station &s = station();
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ftp ? ipFtp : ipHttp;
    for (auto _ : state) {
        std::unique_ptr<TAuftragSender> sender;
        if (ftp)
            sender = std::make_unique<TAuftragFtpSender>(*s.auftrag);
        else
            sender = std::make_unique<TAuftragHttpSender>(*s.auftrag);
        sender->Run();
        if (!sender->Sent())
            state.SkipWithError(sender->StatusText().toUtf8().constData());
    }
    state.counters["files"] = double(s.files.size());
    state.counters["bytes_per_file"] = double(s.bytesPerFile);
}

void BM_StationFtp(benchmark::State &state) { SendOrder(state, true); }

// The lab's only server with the plain FTP server's port while it lives.
class PlainFtpServer
{
public:
    explicit PlainFtpServer(quint16 port)
        : m_servers(TApplicationSettings::Instance().SystemSettings().Servers)
    {
        for (TSystemSettingsServer &server : TApplicationSettings::Instance().SystemSettings().Servers)
            server.FtpPort = port;
    }
    ~PlainFtpServer() { TApplicationSettings::Instance().SystemSettings().Servers = m_servers; }

private:
    std::vector<TSystemSettingsServer> m_servers;
};

// The plain FTP server's port; 0 (the benchmark skipped) when it did not start.
quint16 PlainFtpPortOrSkip(benchmark::State &state)
{
    Station &s = station();
    const quint16 port = s.PlainFtpPort();
    if (port == 0)
        state.SkipWithError(s.plainFtpError.toUtf8().constData());
    return port;
}

void BM_StationFtpPlainServer(benchmark::State &state)
{
    const quint16 port = PlainFtpPortOrSkip(state);
    if (port == 0)
        return;
    PlainFtpServer plain(port);
    SendOrder(state, true);
}

// The sender on its own thread as the upload screen runs it: every status and
// progress reaches a status grid on this (the user-interface) thread, which
// waits in its event loop; each sent file's checkpoint is written durably by
// the upload store. Argument: the grid's paint interval (0 paints each change
// at once, 100 is what the screen uses). The CPU column is this thread's.
void BM_StationFtpWithScreen(benchmark::State &state)
{
    Station &s = station();
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    QWidget page;
    page.resize(1920, 1080);
    auto *grid = new TFraStatusGrid(&page);
    grid->setGeometry(100, 600, 1720, 400);
    page.show();
    const QString archiv = s.dir.filePath(QStringLiteral("archiv"));
    QDir().mkpath(archiv + QStringLiteral("/bench"));
    TAuftragUploadStore store(archiv);
    store.Adopt(QStringLiteral("bench"));
    for (auto _ : state) {
        grid->Clear();
        auto sender = std::make_unique<TAuftragFtpSender>(*s.auftrag);
        store.Attach(*s.auftrag, *sender);
        sender->OnStatus = [grid](TAuftragSender *x) {
            TAuftragSenderStatusHandler handler;
            handler.Fill(*x);
            if (!handler.Text.isEmpty())
                grid->AddStatus(handler.Text.left(150), TLogLevel::Information, -1, true);
        };
        sender->OnProgress = [grid](TAuftragSender *x) { grid->SetProgress(x->Progress()); };
        grid->SetPaintInterval(int(state.range(0)));
        QEventLoop loop;
        QObject::connect(sender.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        sender->start();
        loop.exec();
        sender->wait();
        grid->SetPaintInterval(0);
        if (!sender->Sent())
            state.SkipWithError(sender->StatusText().toUtf8().constData());
    }
    state.counters["files"] = double(s.files.size());
    state.counters["bytes_per_file"] = double(s.bytesPerFile);
}
void BM_StationHttp(benchmark::State &state) { SendOrder(state, false); }

// A peer process uploading every file in one session. Each run logs in as a
// user of its own (a new order; at the lab with the password the lab hands
// out for it, fetched outside the timing), so it writes into an empty folder.
// A run that has not ended within a minute counts as failed.
constexpr int kPeerSeconds = 60;

void PeerFtp(benchmark::State &state, quint16 port, bool lab,
             const std::function<std::pair<QString, QStringList>(const QString &user, const QString &password)> &command,
             int seconds = kPeerSeconds)
{
    Station &s = station();
    static int order = 900000;
    for (auto _ : state) {
        const QString nr = QString::number(++order);
        state.PauseTiming();
        const QString password = lab ? s.FtpPassword(nr) : QStringLiteral("bench");
        const auto [program, arguments] = command(nr, password);
        state.ResumeTiming();
        QProcess p;
        p.start(program, arguments);
        const bool ended = p.waitForFinished(seconds * 1000 + 5000);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
            state.SkipWithError(QStringLiteral("%1 did not end within %2 s").arg(program).arg(seconds).toUtf8().constData());
            break;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            const QByteArray why = p.readAllStandardError().trimmed();
            state.SkipWithError(why.isEmpty() ? p.errorString().toUtf8().constData() : why.constData());
            break;
        }
    }
    state.counters["files"] = double(s.files.size());
    state.counters["bytes_per_file"] = double(s.bytesPerFile);
}

// curl as a user would send the files in one session: "-T {a,b,...}", each
// under its own name. curl 7.88 often waits about a second before a later
// file's data connection, so this is not the peer to judge by.
void CurlFtp(benchmark::State &state, quint16 port, bool lab)
{
    PeerFtp(state, port, lab, [port](const QString &user, const QString &password) {
        return std::pair{QStringLiteral("curl"),
                         QStringList{"-s", "-S", "--ftp-pasv", "-u", user + ':' + password, "-T",
                                     '{' + station().files.join(',') + '}', QStringLiteral("ftp://127.0.0.1:%1/").arg(port)}};
    });
}

// The strongest peer: Python's ftplib in one session (ftplib_upload.py: one
// login, passive mode, one binary STOR per file), storing each file in the
// login's home folder under the name the station gives it ("1-foto.jpg", ...).
void FtplibFtp(benchmark::State &state, quint16 port, bool lab, const QStringList *order = nullptr,
               int seconds = kPeerSeconds)
{
    PeerFtp(state, port, lab, [port, order, seconds](const QString &user, const QString &password) {
        QStringList arguments{QStringLiteral(PELVARO_BENCH_FTPLIB_UPLOAD), QString::number(port), user, password,
                              QString::number(seconds)};
        const QStringList &files = order ? *order : station().files;
        for (int i = 0; i < files.size(); ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            arguments << files[i] << QString::number(i + 1) + name.mid(name.indexOf(QLatin1Char('-')));
        }
        return std::pair{QStringLiteral(PELVARO_BENCH_PYTHON), arguments};
    }, seconds);
}

void BM_CurlFtp(benchmark::State &state)
{
    Station &s = station();
    CurlFtp(state, s.lab->ftpPort(), true);
}

void BM_CurlFtpPlainServer(benchmark::State &state)
{
    if (const quint16 port = PlainFtpPortOrSkip(state))
        CurlFtp(state, port, false);
}

void BM_FtplibFtp(benchmark::State &state)
{
    Station &s = station();
    FtplibFtp(state, s.lab->ftpPort(), true);
}

void BM_FtplibFtpPlainServer(benchmark::State &state)
{
    if (const quint16 port = PlainFtpPortOrSkip(state))
        FtplibFtp(state, port, false);
}

void BM_CurlHttp(benchmark::State &state)
{
    Station &s = station();
    const QString url = QStringLiteral("http://%1%2?id=800000").arg(s.lab->host(0), s.lab->routePath("upload"));
    QStringList args{"-s", "-S", "-o", "/dev/null"};
    for (int i = 0; i < s.files.size(); ++i) {
        if (i > 0)
            args << "--next" << "-s" << "-S" << "-o" << "/dev/null";
        args << "-F" << "file=@" + s.files[i] + ";type=application/octet-stream" << "-F"
             << QStringLiteral("filename=%1.jpg").arg(i) << url;
    }
    for (auto _ : state) {
        QProcess p;
        p.start("curl", args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
}

void BM_StationOptimizer(benchmark::State &state)
{
    Station &s = station();
    const int n = std::min<int>(int(s.files.size()), 20);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            TAuftragUploadPosition p;
            p.Directory = QFileInfo(s.files[i]).absolutePath() + '/';
            p.FileName = QFileInfo(s.files[i]).fileName();
            p.TargetName = p.FileName;
            p.Width = 10;
            p.Height = 15;
            TAuftragSenderImageOptimizerThread t(p, s.dir.filePath("out"));
            t.Optimize = true;
            t.Execute();
            if (t.Failed())
                state.SkipWithError(t.ErrorText().toUtf8().constData());
        }
    }
    state.counters["files"] = n;
}

void BM_ConvertOptimizer(benchmark::State &state)
{
    Station &s = station();
    const int n = std::min<int>(int(s.files.size()), 20);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MAGICK_THREAD_LIMIT", "2");
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start("convert", {s.files[i], "-filter", "Lanczos", "-resize", "1772x1181", "-quality", "90",
                                s.dir.filePath("convert.jpg")});
            p.waitForFinished(-1);
        }
    }
    state.counters["files"] = n;
}

// An order of about 1 MB through a slow line: the lab reads every upload at
// PELVARO_BENCH_LINE_RATE bytes a second (6000 unless set: 48 kbit/s) through
// a small receive buffer, as over a real line whose bytes wait on the
// station's side. The station's FTP and HTTP senders (the settings' time-out
// of 10 s, the default deadline and slowest rate) beside ftplib in one
// session (FTP) and curl, one POST per file (HTTP), on the same line. The
// counter floor_s is the line alone: the pictures' bytes at the rate (the
// station sends the order's description and statistics on top, some KB).
// One iteration takes minutes at 48 kbit/s; the rows run only when the rate
// is set (one small order beside them: PELVARO_BENCH_FILES=1):
//   PELVARO_BENCH_FILES=1 PELVARO_BENCH_LINE_RATE=6000 bench_upload --benchmark_filter=SlowLine
double LineRate()
{
    const double rate = qEnvironmentVariable("PELVARO_BENCH_LINE_RATE").toDouble();
    return rate > 0 ? rate : 6000.0;
}

struct SlowOrder
{
    QStringList files;
    std::unique_ptr<TAuftrag> auftrag;
    qint64 bytes = 0;
};

SlowOrder &slowOrder()
{
    static SlowOrder o = [] {
        SlowOrder order;
        Station &s = station();
        const QString folder = s.dir.filePath(QStringLiteral("slow"));
        QDir().mkpath(folder);
        order.auftrag = std::make_unique<TAuftrag>();
        QRandomGenerator random{11};
        for (int i = 1; i <= 2; ++i) {
            // noise: about half a megabyte a picture
            QImage image(560, 420, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = random.generate() | 0xff000000u;
            }
            const QString name = QStringLiteral("%1-langsam.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = folder + '/' + name;
            image.save(path, "JPEG", 92);
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            order.bytes += bytes.size();
            order.files << path;
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Anzahl = 1;
            line->Directory = folder + '/';
            line->Filename = name;
            line->Breite = 10;
            line->Hoehe = 15;
            line->Checksum = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
            order.auftrag->AddPosition(std::move(line));
        }
        return order;
    }();
    return o;
}

// The lab's line for the uploads of one transport: slow while it lives.
class SlowLine
{
public:
    SlowLine(LabProcess &lab, bool ftp) : m_lab(lab), m_ftp(ftp)
    {
        QJsonObject fault{{"kind", "slow"}, {"rate", LineRate()}};
        if (ftp) {
            fault.insert("server", "ftp");
        } else {
            fault.insert("server", "all");
            fault.insert("route", "upload");
        }
        m_lab.control({{"fault", fault}});
    }
    ~SlowLine() { m_lab.control({{"fault", QJsonObject{{"server", m_ftp ? "ftp" : "all"}, {"kind", "none"}}}}); }

private:
    LabProcess &m_lab;
    bool m_ftp;
};

void SlowLineCounters(benchmark::State &state)
{
    const SlowOrder &o = slowOrder();
    state.counters["files"] = double(o.files.size());
    state.counters["bytes"] = double(o.bytes);
    state.counters["bytes_per_s"] = LineRate();
    state.counters["floor_s"] = double(o.bytes) / LineRate();
}

void StationSlowLine(benchmark::State &state, bool ftp)
{
    Station &s = station();
    SlowOrder &o = slowOrder();
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ftp ? ipFtp : ipHttp;
    for (auto _ : state) {
        SlowLine line(*s.lab, ftp);
        std::unique_ptr<TAuftragSender> sender;
        if (ftp)
            sender = std::make_unique<TAuftragFtpSender>(*o.auftrag);
        else
            sender = std::make_unique<TAuftragHttpSender>(*o.auftrag);
        sender->Run();
        if (!sender->Sent())
            state.SkipWithError(sender->StatusText().toUtf8().constData());
    }
    SlowLineCounters(state);
}

void BM_StationFtpSlowLine(benchmark::State &state) { StationSlowLine(state, true); }
void BM_StationHttpSlowLine(benchmark::State &state) { StationSlowLine(state, false); }

void BM_FtplibFtpSlowLine(benchmark::State &state)
{
    Station &s = station();
    SlowLine line(*s.lab, true);
    FtplibFtp(state, s.lab->ftpPort(), true, &slowOrder().files, 3600);
    SlowLineCounters(state);
}

void BM_CurlHttpSlowLine(benchmark::State &state)
{
    Station &s = station();
    const QString url = QStringLiteral("http://%1%2?id=800001").arg(s.lab->host(0), s.lab->routePath("upload"));
    const QStringList &files = slowOrder().files;
    QStringList args{"-s", "-S", "-o", "/dev/null"};
    for (int i = 0; i < files.size(); ++i) {
        if (i > 0)
            args << "--next" << "-s" << "-S" << "-o" << "/dev/null";
        args << "-F" << "file=@" + files[i] + ";type=application/octet-stream" << "-F"
             << QStringLiteral("filename=%1.jpg").arg(i) << url;
    }
    for (auto _ : state) {
        SlowLine line(*s.lab, false);
        QProcess p;
        p.start("curl", args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    SlowLineCounters(state);
}

BENCHMARK(BM_StationFtp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StationFtpWithScreen)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlFtp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StationFtpPlainServer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlFtpPlainServer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FtplibFtp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FtplibFtpPlainServer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StationHttp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlHttp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StationOptimizer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertOptimizer)->Unit(benchmark::kMillisecond)->Iterations(1);
// The slow line's rows take minutes: they run only when the line's rate is set.
[[maybe_unused]] const bool kSlowLineRows = [] {
    if (qEnvironmentVariable("PELVARO_BENCH_LINE_RATE").toDouble() <= 0)
        return false;
    for (const auto &[name, function] :
         {std::pair{"BM_StationFtpSlowLine", &BM_StationFtpSlowLine}, std::pair{"BM_FtplibFtpSlowLine", &BM_FtplibFtpSlowLine},
          std::pair{"BM_StationHttpSlowLine", &BM_StationHttpSlowLine}, std::pair{"BM_CurlHttpSlowLine", &BM_CurlHttpSlowLine}})
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kSecond)->Iterations(1);
    return true;
}();

} // namespace
