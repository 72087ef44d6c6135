// Speed of the station's start-up and of its page changes at 1920x1080.
//
// StartupToFirstPaint: the whole start-up in this process from an empty home
// (settings installed from the program folder, settings, dealer directory and
// article master read, daily update tried against an address where no lab
// answers, main window built) until the first screen's paint box has painted.
// StartupProcess: the real program started as a process on an empty home (its
// first start, the settings installed) until its log says the first screen
// painted, with its peak memory at that moment; StartupProcessInstalled: the same on a
// home a first start installed (every later start); PeerMinimalProcess: a minimal Qt Widgets
// program (bench_startup_peer) started under the same display until its window
// painted, with its peak memory. Goal: within 4x the time, 2x the memory.
// PeerPlainWindow: a plain 1920x1080 window shown and painted in this process
// (the peer of StartupToFirstPaint).
// PageSwitch: drive screen -> cart -> drive screen, each change waiting for the
// paint of the new page; PeerStackedSwitch: a QStackedWidget of two full-screen
// pictures held decoded (QPixmap labels) doing the same. Goals: start-up under 2 s, a page change under 50 ms.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/tools/bench/startup/bench_startup
// startup_rounds.py beside it times the program (and an earlier build's program
// folder) against the peer in interleaved rounds, to the first screen's log
// line and to its paint, with medians and the machine's load.

#include "../benchkiosk.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "system/platform/uinstancemutex.h"
#include "system/ukeys.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>

using namespace pelvaro;

namespace {

const QString kProgramDir = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);

// Peak resident memory of a running process in MiB (VmHWM), -1 when unknown.
double PeakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Counts paint events of one widget.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) : m_w(w) { w->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_w)
            m_w->removeEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_w && e->type() == QEvent::Paint)
            ++painted;
        return false;
    }
    // Processes events until the widget painted (at most 5 s).
    bool Wait()
    {
        QElapsedTimer t;
        t.start();
        while (painted == 0 && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return painted > 0;
    }
    int painted = 0;

private:
    QPointer<QWidget> m_w;
};

struct Station : bench::DemoKiosk
{
    Station() : DemoKiosk(kProgramDir) {}
    // Start-up until the first screen painted; false when it did not come.
    bool Start()
    {
        TFrmMain *main = DemoKiosk::Start();
        if (!main)
            return false;
        TFraAuftragTask *page = main->CurrentPage();
        if (!page || !page->PaintBox())
            return false;
        PaintWatch watch(page->PaintBox());
        page->PaintBox()->update();
        return watch.Wait();
    }
};

void StartupToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto station = std::make_unique<Station>();
        state.ResumeTiming();
        if (!station->Start()) {
            state.SkipWithError("the first screen did not paint");
            break;
        }
        state.PauseTiming();
        station.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Starts the program on the home and waits until its log says the first screen
// painted; the peak memory then, -1 when the screen did not come within 10 s.
double StartUntilFirstScreen(const QTemporaryDir &home, benchmark::State *state)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("PELVARO_LOCK_DIR"), home.filePath(QStringLiteral("locks")));
    env.insert(QStringLiteral("PELVARO_UNATTENDED"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("PELVARO_REGISTRY_FILE"));
    env.remove(QStringLiteral("PELVARO_KEYS_FILE"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(kProgramDir);
    const QString logDir = home.filePath(QStringLiteral("data/bin.kiosk/log"));
    const auto firstScreens = [&logDir] {
        qint64 count = 0;
        for (const QString &f : QDir(logDir).entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(QDir(logDir).filePath(f));
            if (file.open(QIODevice::ReadOnly))
                count += file.readAll().count("First screen painted");
        }
        return count;
    };
    // Log lines of earlier starts on the same home do not count.
    const qint64 seen = firstScreens();
    if (state)
        state->ResumeTiming();
    proc.start(kProgramDir + QStringLiteral("/pelvaro"), {});
    bool shown = false;
    QElapsedTimer t;
    t.start();
    while (!shown && t.elapsed() < 10000) {
        shown = firstScreens() > seen;
        if (!shown)
            QThread::msleep(2);
    }
    if (state)
        state->PauseTiming();
    const double peak = shown ? PeakMiB(proc.processId()) : -1;
    proc.kill();
    proc.waitForFinished(5000);
    return peak;
}

// The first start of a station: the settings are installed into the empty home.
void StartupProcess(benchmark::State &state)
{
    std::vector<double> peaks;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const double peak = StartUntilFirstScreen(home, &state);
        state.ResumeTiming();
        if (peak < 0) {
            state.SkipWithError("the program did not show its first screen");
            break;
        }
        peaks.push_back(peak);
    }
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        state.counters["peak_MiB"] = peaks[peaks.size() / 2];
    }
}
BENCHMARK(StartupProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Every later start (the station's morning): the home was installed by a first
// start and the registry is right.
void StartupProcessInstalled(benchmark::State &state)
{
    QTemporaryDir home;
    if (StartUntilFirstScreen(home, nullptr) < 0) {
        state.SkipWithError("the program did not show its first screen");
        return;
    }
    std::vector<double> peaks;
    for (auto _ : state) {
        state.PauseTiming();
        const double peak = StartUntilFirstScreen(home, &state);
        state.ResumeTiming();
        if (peak < 0) {
            state.SkipWithError("the program did not show its first screen");
            break;
        }
        peaks.push_back(peak);
    }
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        state.counters["peak_MiB"] = peaks[peaks.size() / 2];
    }
}
BENCHMARK(StartupProcessInstalled)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void PeerMinimalProcess(benchmark::State &state)
{
    std::vector<double> peaks;
    for (auto _ : state) {
        state.PauseTiming();
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proc.setProcessEnvironment(env);
        state.ResumeTiming();
        proc.start(QStringLiteral(PELVARO_BENCH_PEER), {});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 10000 && proc.waitForReadyRead(10000))
            out += proc.readAllStandardOutput();
        state.PauseTiming();
        proc.waitForFinished(5000);
        state.ResumeTiming();
        if (!out.startsWith("painted ")) {
            state.SkipWithError("the peer did not paint");
            break;
        }
        peaks.push_back(out.mid(8).trimmed().toDouble() / 1024.0);
    }
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        state.counters["peak_MiB"] = peaks[peaks.size() / 2];
    }
}
BENCHMARK(PeerMinimalProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void PeerPlainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget w;
        w.resize(1920, 1080);
        auto *label = new QLabel(QStringLiteral("Pelvaro"), &w);
        label->setGeometry(0, 0, 1920, 1080);
        PaintWatch watch(label);
        w.show();
        watch.Wait();
    }
}
BENCHMARK(PeerPlainWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void PageSwitch(benchmark::State &state)
{
    Station station;
    if (!station.Start()) {
        state.SkipWithError("the station did not start");
        return;
    }
    TFrmMain &main = *station.startup->MainWindow();
    main.ShowFirstScreen();
    // Onto the drive screen, then back and forth between drives and cart.
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    QApplication::processEvents();
    bool toCart = true;
    for (auto _ : state) {
        TFraAuftragTask *target = toCart ? static_cast<TFraAuftragTask *>(main.FraAuftragWarenkorb)
                                         : static_cast<TFraAuftragTask *>(main.FraDrives);
        if (toCart)
            main.FraDrives->OnNext(main.FraDrives);
        else
            main.FraAuftragWarenkorb->OnMoreDiscs(main.FraAuftragWarenkorb);
        PaintWatch watch(target->PaintBox());
        target->PaintBox()->update();
        if (!watch.Wait()) {
            state.SkipWithError("the page did not paint");
            break;
        }
        toCart = !toCart;
    }
}
BENCHMARK(PageSwitch)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void PeerStackedSwitch(benchmark::State &state)
{
    QStackedWidget stack;
    stack.resize(1920, 1080);
    QLabel *pages[2];
    for (int i = 0; i < 2; ++i) {
        QImage picture(1920, 1080, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, QColor(30 + 100 * i, 40, 60));
        g.setColorAt(1, QColor(90, 110, 140 - 60 * i));
        p.fillRect(picture.rect(), g);
        p.end();
        pages[i] = new QLabel();
        pages[i]->setPixmap(QPixmap::fromImage(picture));
        stack.addWidget(pages[i]);
    }
    stack.show();
    QApplication::processEvents();
    int next = 1;
    for (auto _ : state) {
        PaintWatch watch(pages[next]);
        stack.setCurrentIndex(next);
        watch.Wait();
        next = 1 - next;
    }
}
BENCHMARK(PeerStackedSwitch)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

} // namespace
