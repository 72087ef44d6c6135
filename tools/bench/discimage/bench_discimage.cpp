// The image of an order of 233 MB of photos: laid out by the image builder and
// drained through the read-ahead cache into a file, as a burn would send it to the
// drive; the peers write the same files into an image file with genisoimage
// (-J -R, the stronger of the two here) and xorriso's mkisofs emulation. The
// counter peak_rss_mb is the process's peak resident memory after the run, to hold
// against CacheSize + the file-system area + 32 MiB.
//
//   build/tools/bench/discimage/bench_discimage
#include "burner/cache/ucachethread.h"
#include "burner/image/udiscimage.h"

#include "../benchphotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mutex>
#include <sys/resource.h>
#include <vector>

using namespace pelvaro;

namespace {

constexpr qint64 CacheSize = 4 * 1024 * 1024;

using bench::Photos;

Photos &photos()
{
    return Photos::Get();
}

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_DiscImageThroughCache(benchmark::State &state)
{
    Photos &p = photos();
    const QString out = p.dir.filePath(QStringLiteral("image.iso"));
    qint64 bytes = 0;
    for (auto _ : state) {
        TDiscImage image;
        image.CreateDir(QStringLiteral("\\123456"));
        for (const QString &file : p.files)
            image.InsertFile(QStringLiteral("\\123456"), file, false);
        image.LayoutImage(0);
        image.WriteImageHeader();
        QRecursiveMutex lock;
        TCacheThread cache(CacheSize, &lock, TCacheThread::DvdBlockSize, true, image.ImageBytes(), image.TakeStream(),
                           image.NewFiles());
        cache.start(QThread::LowPriority);
        QFile file(out);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // As the burner's writer takes the blocks: the cache's own buffers, handed back.
        for (;;) {
            int n = 0;
            std::unique_ptr<char[]> block = cache.TakeBuffer(n);
            if (n > 0) {
                bytes += file.write(block.get(), n);
                cache.Recycle(std::move(block));
            } else if (n == 0) {
                break;
            } else {
                cache.WaitForBlock(1000);
            }
        }
        cache.wait();
        file.close();
        if (!cache.ErrorText().isEmpty())
            state.SkipWithError(cache.ErrorText().toStdString().c_str());
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_DiscImageThroughCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XorrisoMkisofs(benchmark::State &state)
{
    Photos &p = photos();
    const QString out = p.dir.filePath(QStringLiteral("peer.iso"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess xorriso;
        xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-J"),
                                                  QStringLiteral("-R"), QStringLiteral("-quiet"), QStringLiteral("-o"),
                                                  out, p.folder});
        xorriso.waitForFinished(-1);
        if (xorriso.exitCode() != 0)
            state.SkipWithError("xorriso failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}
BENCHMARK(BM_XorrisoMkisofs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Genisoimage(benchmark::State &state)
{
    Photos &p = photos();
    const QString out = p.dir.filePath(QStringLiteral("genisoimage.iso"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess genisoimage;
        genisoimage.start(QStringLiteral("genisoimage"), {QStringLiteral("-J"), QStringLiteral("-R"), QStringLiteral("-quiet"),
                                                          QStringLiteral("-o"), out, p.folder});
        genisoimage.waitForFinished(-1);
        if (genisoimage.exitStatus() != QProcess::NormalExit || genisoimage.exitCode() != 0)
            state.SkipWithError("genisoimage failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}
BENCHMARK(BM_Genisoimage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
