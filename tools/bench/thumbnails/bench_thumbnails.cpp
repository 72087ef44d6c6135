// Thumbnails (160 px) of 96 pictures of 12 MP: the file list's loader in one
// thread and on all cores, next to libvips' vipsthumbnail (one process for all
// files with VIPS_CONCURRENCY=1, and `xargs -P <cores> -n 25` as a shell would
// run it: a process for every 25 files, not one per file).
//
// Large TIFFs: 20 scans of 6000 x 4000 (LZW, RGB, strips) through the loader
// on one thread, beside Qt's reader with smooth scaling in this process and
// vipsthumbnail (one process for the 20 files, VIPS_CONCURRENCY=1); and three
// of the largest the station admits (8192 x 8192) made side by side on three
// threads (a thumbnail of each is made; failed counts those that were not),
// beside vipsthumbnail on three processes.
//
// Large PNGs: 4 photo-like pictures of 8192 x 8192 (RGB, the largest the
// station admits) through the loader on one thread (libpng a row at a time,
// averaged down while read), beside Qt's reader with smooth scaling in this
// process and vipsthumbnail (one process, VIPS_CONCURRENCY=1).
//
// Each row gives its peak memory (the tools' from /usr/bin/time) and cpu_s,
// the processor seconds of every thread and tool.
//
//   build/tools/bench/thumbnails/bench_thumbnails
//   (--benchmark_filter=LargeTiff the large TIFF rows, =HugeTiff the 8192² ones side by side,
//    =LargePng the large PNG rows, =CameraCard a card of 300 camera pictures)
#include "gui/explorer/uthumbnailloader.h"
#include "../benchcamera.h"
#include "../benchlargepng.h"
#include "../benchmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include <sys/resource.h>
#include <tiffio.h>

using namespace pelvaro;

namespace {

// Pictures without EXIF thumbnails: every thumbnail is decoded from the picture.
struct Pictures
{
    static bench::CameraPictures &Get()
    {
        static bench::CameraPictures p(96, false, 7);
        return p;
    }
};

const QSize kBox(160, 160);

void BM_LoaderOneThread(benchmark::State &state)
{
    const QStringList &files = Pictures::Get().files;
    for (auto _ : state)
        for (const QString &f : files)
            benchmark::DoNotOptimize(TThumbnailLoader::LoadThumbnail(f, kBox));
    state.counters["files"] = files.size();
}
BENCHMARK(BM_LoaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVipsthumbnailOneThread(benchmark::State &state)
{
    const QStringList &files = Pictures::Get().files;
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-o"), out.filePath(QStringLiteral("%s.jpg"))}
                    + files);
        p.waitForFinished(-1);
    }
}
BENCHMARK(BM_PeerVipsthumbnailOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoaderAllCores(benchmark::State &state)
{
    const QStringList &files = Pictures::Get().files;
    for (auto _ : state) {
        TThumbnailLoader loader(256ll * 1024 * 1024);
        int done = 0;
        QObject::connect(&loader, &TThumbnailLoader::Loaded, [&] { ++done; });
        QObject::connect(&loader, &TThumbnailLoader::Failed, [&] { ++done; });
        for (const QString &f : files)
            loader.Find(f, kBox);
        while (done < files.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["threads"] = QThread::idealThreadCount();
}
BENCHMARK(BM_LoaderAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVipsthumbnailXargs(benchmark::State &state)
{
    const QStringList &files = Pictures::Get().files;
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("xargs"),
                {QStringLiteral("-P"), QString::number(QThread::idealThreadCount()), QStringLiteral("-n"), QStringLiteral("25"),
                 QStringLiteral("vipsthumbnail"), QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-o"),
                 out.filePath(QStringLiteral("%s.jpg"))});
        p.write(files.join(u'\n').toUtf8() + '\n');
        p.closeWriteChannel();
        p.waitForFinished(-1);
    }
    state.counters["threads"] = QThread::idealThreadCount();
}
BENCHMARK(BM_PeerVipsthumbnailXargs)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- large TIFFs ------------------------------------------------------------

// Processor seconds (user and system) of this process and the processes it
// has waited for.
double ProcessorSeconds()
{
    const auto seconds = [](const rusage &usage) {
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

// ---- a camera's card ----------------------------------------------------------
//
// A card of 300 camera pictures (12 MP, each with the camera's 160 x 120 EXIF
// thumbnail) through LoadThumbnail on one thread: the EXIF thumbnail taken
// for a picture weighed and whose data was checked whole (libjpeg reads
// every scan at an eighth of the size), as every other way reads it.
// cpu_s: the processor seconds of the whole card; ms_per_picture beside it.
//   build/tools/bench/thumbnails/bench_thumbnails --benchmark_filter=CameraCard

struct CameraCard
{
    static bench::CameraPictures &Get()
    {
        static bench::CameraPictures p(300, true, 11);
        return p;
    }
};

void BM_CameraCardLoaderOneThread(benchmark::State &state)
{
    const QStringList &files = CameraCard::Get().files;
    const double before = ProcessorSeconds();
    for (auto _ : state)
        for (const QString &f : files)
            benchmark::DoNotOptimize(TThumbnailLoader::LoadThumbnail(f, kBox));
    const double seconds = (ProcessorSeconds() - before) / double(state.iterations());
    state.counters["files"] = files.size();
    state.counters["cpu_s"] = seconds;
    state.counters["ms_per_picture"] = 1000.0 * seconds / files.size();
}
BENCHMARK(BM_CameraCardLoaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same card in the file list's loader on one worker: its tiles shown from
// the EXIF thumbnails (tiles_ms, tiles_cpu_s), then the pictures' data checked
// behind them (the row's time and cpu_s: until every check is done).
void BM_CameraCardTilesThenChecks(benchmark::State &state)
{
    const QStringList &files = CameraCard::Get().files;
    const double before = ProcessorSeconds();
    double tiles = 0, tilesProcessor = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TThumbnailLoader loader(256ll * 1024 * 1024, 1);
        int done = 0;
        QObject::connect(&loader, &TThumbnailLoader::Loaded, [&] { ++done; });
        QObject::connect(&loader, &TThumbnailLoader::Failed, [&] { ++done; });
        for (const QString &f : files)
            loader.Find(f, kBox);
        while (done < files.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tiles += double(clock.elapsed());
        tilesProcessor += ProcessorSeconds() - before;
        loader.WaitForDone();
        loader.WaitForChecks();
    }
    const double n = double(state.iterations());
    state.counters["files"] = files.size();
    state.counters["tiles_ms"] = tiles / n;
    state.counters["tiles_cpu_s"] = tilesProcessor / n;
    state.counters["cpu_s"] = (ProcessorSeconds() - before) / n;
}
BENCHMARK(BM_CameraCardTilesThenChecks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

QTemporaryDir &TiffFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A scan-like TIFF (soft gradients with grain, LZW, RGB, strips of 8 KB as
// most writers make them), written row by row.
QString ScanTiff(const QString &name, int width, int height, quint32 seed)
{
    const QString file = TiffFolder().filePath(name);
    if (QFile::exists(file))
        return file;
    TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tiff)
        return QString();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<unsigned char> row(size_t(width) * 3);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = static_cast<int>(random.bounded(8u));
            row[size_t(3 * x)] = static_cast<unsigned char>((x / 24 + seed + n) & 255);
            row[size_t(3 * x + 1)] = static_cast<unsigned char>((y / 16 + n) & 255);
            row[size_t(3 * x + 2)] = static_cast<unsigned char>(((x + y) / 40 + n) & 255);
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) {
            TIFFClose(tiff);
            return QString();
        }
    }
    TIFFClose(tiff);
    return file;
}

const QStringList &LargeTiffs()
{
    static const QStringList files = [] {
        QStringList made;
        for (int i = 0; i < 20; ++i)
            made << QString();
        QThreadPool pool;
        for (int i = 0; i < 20; ++i)
            pool.start([&made, i] { made[i] = ScanTiff(QStringLiteral("scan%1.tif").arg(i), 6000, 4000, quint32(i)); });
        pool.waitForDone();
        return made;
    }();
    return files;
}

const QStringList &HugeTiffs()
{
    static const QStringList files = [] {
        QStringList made;
        for (int i = 0; i < 3; ++i)
            made << QString();
        QThreadPool pool;
        for (int i = 0; i < 3; ++i)
            pool.start([&made, i] { made[i] = ScanTiff(QStringLiteral("huge%1.tif").arg(i), 8192, 8192, quint32(i)); });
        pool.waitForDone();
        return made;
    }();
    return files;
}

// Runs a tool under /usr/bin/time; answers its peak memory in MiB (0 when it failed).
double RunTool(benchmark::State &state, const QStringList &command, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M")} + command);
    p.waitForFinished(-1);
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    if (p.exitCode() != 0) {
        state.SkipWithError(lines.join('\n').constData());
        return 0;
    }
    return lines.last().toDouble() / 1024.0;
}

// The station's thumbnail loader on one thread, each file in turn.
void StationLoaderOneThread(benchmark::State &state, const QStringList &files)
{
    bench::ResetPeakMemory();
    const double processor = ProcessorSeconds();
    int failed = 0;
    for (auto _ : state)
        for (const QString &f : files) {
            try {
                benchmark::DoNotOptimize(TThumbnailLoader::LoadThumbnail(f, kBox));
            } catch (...) {
                ++failed;
            }
        }
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / double(state.iterations());
    state.counters["files"] = files.size();
    state.counters["failed"] = failed;
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}

void BM_LargeTiffLoaderOneThread(benchmark::State &state)
{
    StationLoaderOneThread(state, LargeTiffs());
}
BENCHMARK(BM_LargeTiffLoaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Qt's reader, each picture read whole and smoothly scaled into the box.
void PeerQtReader(benchmark::State &state, const QStringList &files)
{
    bench::ResetPeakMemory();
    const double processor = ProcessorSeconds();
    for (auto _ : state)
        for (const QString &f : files) {
            QImageReader reader(f);
            const QImage image = reader.read();
            if (image.isNull()) {
                state.SkipWithError("Qt's reader read no picture");
                return;
            }
            benchmark::DoNotOptimize(image.scaled(kBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / double(state.iterations());
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}

// vipsthumbnail on every file in one process, on one thread.
void PeerVipsthumbnail(benchmark::State &state, const QStringList &files)
{
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    double peak = 0;
    const double processor = ProcessorSeconds();
    for (auto _ : state)
        peak = std::max(peak, RunTool(state,
                                      QStringList{QStringLiteral("vipsthumbnail"), QStringLiteral("-s"), QStringLiteral("160"),
                                                  QStringLiteral("-o"), out.filePath(QStringLiteral("%s.jpg"))}
                                          + files,
                                      env));
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / double(state.iterations());
    state.counters["peak_rss_MiB"] = peak;
}

void BM_PeerQtReaderLargeTiff(benchmark::State &state)
{
    PeerQtReader(state, LargeTiffs());
}
BENCHMARK(BM_PeerQtReaderLargeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerVipsthumbnailLargeTiff(benchmark::State &state)
{
    PeerVipsthumbnail(state, LargeTiffs());
}
BENCHMARK(BM_PeerVipsthumbnailLargeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Three 8192² scans (the largest the station admits) made side by side by the
// loader's pool of three workers.
void BM_HugeTiffsSideBySide(benchmark::State &state)
{
    const QStringList &files = HugeTiffs();
    bench::ResetPeakMemory();
    const double processor = ProcessorSeconds();
    int failed = 0;
    for (auto _ : state) {
        TThumbnailLoader loader(64ll * 1024 * 1024, 3);
        int done = 0;
        QObject::connect(&loader, &TThumbnailLoader::Loaded, [&] { ++done; });
        QObject::connect(&loader, &TThumbnailLoader::Failed, [&] {
            ++done;
            ++failed;
        });
        for (const QString &f : files)
            loader.Find(f, kBox);
        while (done < files.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / double(state.iterations());
    state.counters["failed"] = failed;
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_HugeTiffsSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerVipsthumbnailHugeTiffs(benchmark::State &state)
{
    const QStringList &files = HugeTiffs();
    QTemporaryDir out;
    double peak = 0;
    const double processor = ProcessorSeconds();
    for (auto _ : state) {
        // three processes at once, one file each
        std::vector<std::unique_ptr<QProcess>> tools;
        for (const QString &f : files) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
            p->setProcessEnvironment(env);
            p->start(QStringLiteral("/usr/bin/time"),
                     {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("vipsthumbnail"), QStringLiteral("-s"),
                      QStringLiteral("160"), QStringLiteral("-o"), out.filePath(QStringLiteral("%s.jpg")), f});
            tools.push_back(std::move(p));
        }
        for (auto &p : tools) {
            p->waitForFinished(-1);
            const QList<QByteArray> lines = p->readAllStandardError().trimmed().split('\n');
            if (p->exitCode() != 0) {
                state.SkipWithError(lines.join('\n').constData());
                return;
            }
            peak += lines.last().toDouble() / 1024.0; // side by side: their peaks add up
        }
    }
    state.counters["cpu_s"] = (ProcessorSeconds() - processor) / double(state.iterations());
    state.counters["peak_rss_MiB"] = peak / double(state.iterations());
}
BENCHMARK(BM_PeerVipsthumbnailHugeTiffs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- large PNGs -------------------------------------------------------------

const QStringList &LargePngs()
{
    static const QStringList files = [] {
        QStringList made;
        for (int i = 0; i < 4; ++i)
            made << QString();
        QThreadPool pool;
        for (int i = 0; i < 4; ++i)
            pool.start([&made, i] {
                made[i] = bench::LargePng(TiffFolder().filePath(QStringLiteral("large%1.png").arg(i)), 8192, 8192,
                                          quint32(i));
            });
        pool.waitForDone();
        return made;
    }();
    return files;
}

void BM_LargePngLoaderOneThread(benchmark::State &state)
{
    StationLoaderOneThread(state, LargePngs());
}
BENCHMARK(BM_LargePngLoaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerQtReaderLargePng(benchmark::State &state)
{
    QImageReader::setAllocationLimit(1024); // an 8192² picture takes 256 MiB, Qt's own limit
    PeerQtReader(state, LargePngs());
}
BENCHMARK(BM_PeerQtReaderLargePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeerVipsthumbnailLargePng(benchmark::State &state)
{
    PeerVipsthumbnail(state, LargePngs());
}
BENCHMARK(BM_PeerVipsthumbnailLargePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
