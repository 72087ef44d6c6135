// Thumbnails (160 px) of 96 pictures of 12 MP: the file list's loader in one
// thread and on all cores, next to libvips' vipsthumbnail (one process for all
// files with VIPS_CONCURRENCY=1, and `xargs -P <cores> -n 25` as a shell would
// run it: a process for every 25 files, not one per file).
//
//   build/tools/bench/thumbnails/bench_thumbnails
#include "gui/explorer/uthumbnailloader.h"
#include "../benchcamera.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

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

} // namespace
