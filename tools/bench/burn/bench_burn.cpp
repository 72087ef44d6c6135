// A whole burn of an order of 233 MB of photos onto the simulated DVD+R (image
// layout, read-ahead cache, writer thread and the drive's commands), against
// xorriso writing the same folder with Joliet names into a file as its drive.
//
//   build/tools/bench/burn/bench_burn
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "burner/engine/umcdburner.h"

#include "../benchphotos.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

void BM_BurnSimulatedDvdPlusR(benchmark::State &state)
{
    bench::Photos &photos = bench::Photos::Get();
    // The recorder's folder lies beside the photo folder in the same temporary directory, so it is
    // not among the burned files and is removed together with them.
    const QString folder = photos.dir.filePath(QStringLiteral("recorder"));
    qputenv("PELVARO_SIMULATED_RECORDER", QFile::encodeName(folder));
    for (auto _ : state) {
        // Each round gets a new medium, an absent command log and a reset pass-through, all
        // prepared while the clock stands still.
        state.PauseTiming();
        TSimulatedDrive::CreateMedium(folder, TSimulatedDrive::DvdPlusR, 2298496);
        QFile::remove(folder + QStringLiteral("/commands.log"));
        TPassThrough::ResetForTests();
        state.ResumeTiming();
        TMCDBurner burner;
        burner.InitializeASPI(true, QString());
        burner.SetDevice(burner.DeviceList.value(0));
        burner.ClearImage(65535, 8191);
        burner.ImportSession = -1;
        burner.ReplaceFile = true;
        burner.CreateDir(QStringLiteral("\\123456"));
        for (const QString &file : photos.files)
            burner.InsertFile(QStringLiteral("\\123456"), file, false);
        burner.PrepareImage(false);
        bool done = false;
        QString error;
        // Set before StartBurn, so that the end of the write cannot go unnoticed. An empty text
        // means success; any other text becomes the benchmark's error below.
        burner.OnWriteDone = [&](QObject *, const QString &text) {
            done = true;
            error = text;
        };
        if (burner.StartBurn()) {
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    TPassThrough::ResetForTests();
    // A nominal size: the 60 files add up to 233,002,990 bytes, since each is 13 bytes longer than
    // the one before. The peer uses the same figure, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * 233LL * 1000 * 1000);
}
// Wall time counts here, because CPU time of the main thread would leave out what the writer
// thread does.
BENCHMARK(BM_BurnSimulatedDvdPlusR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XorrisoToFile(benchmark::State &state)
{
    bench::Photos &photos = bench::Photos::Get();
    const QString out = photos.dir.filePath(QStringLiteral("xorriso.iso"));
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later rounds would write to a file that already holds the previous round's
        // image.
        QFile::remove(out);
        state.ResumeTiming();
        QProcess xorriso;
        // xorriso carries out its arguments in order: the output and the Joliet setting must
        // precede -map, and nothing is written until -commit.
        xorriso.start(QStringLiteral("xorriso"),
                      {QStringLiteral("-report_about"), QStringLiteral("FAILURE"), QStringLiteral("-outdev"),
                       QStringLiteral("stdio:") + out, QStringLiteral("-joliet"), QStringLiteral("on"), QStringLiteral("-map"),
                       photos.folder, QStringLiteral("/123456"), QStringLiteral("-commit")});
        xorriso.waitForFinished(-1);
        if (xorriso.exitCode() != 0)
            state.SkipWithError("xorriso failed");
    }
    state.SetBytesProcessed(state.iterations() * 233LL * 1000 * 1000);
}
BENCHMARK(BM_XorrisoToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
