// How fast the station learns an image's pixel size and finds a marker text in a
// file, next to the peers: Qt's image reader (in process) and ImageMagick's
// "identify -ping" (a process per file, as a shell script would do it).
//
//   build/tools/bench/imagesize/bench_imagesize
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <Magick++.h>

using namespace pelvaro;

namespace {

struct Fixtures
{
    QTemporaryDir dir;
    QString jpeg;      // 4000 x 3000 camera-sized JPEG
    QString bigTiff;   // 4000 x 3000 uncompressed TIFF (36 MB): the EXIF route
    QString bigTiffPng; // the same size as PNG content named .png

    Fixtures()
    {
        InitImageLibrary();
        Magick::Image img(Magick::Geometry(4000, 3000), Magick::Color("steelblue"));
        img.quality(90);
        jpeg = dir.filePath("photo.jpg");
        img.write("jpeg:" + QFile::encodeName(jpeg).toStdString());
        bigTiff = dir.filePath("scan.tif");
        img.compressType(Magick::NoCompression);
        img.write("tiff:" + QFile::encodeName(bigTiff).toStdString());
        bigTiffPng = dir.filePath("scan.png");
        img.write("png:" + QFile::encodeName(bigTiffPng).toStdString());
    }
};

Fixtures &fixtures()
{
    static Fixtures f;
    return f;
}

void BM_ReaderJpeg(benchmark::State &state)
{
    const QString path = fixtures().jpeg;
    for (auto _ : state) {
        TImageResolutionReader r;
        r.Read(path);
        benchmark::DoNotOptimize(r.Width());
    }
}
BENCHMARK(BM_ReaderJpeg);

void BM_PeerQImageReaderJpeg(benchmark::State &state)
{
    const QString path = fixtures().jpeg;
    for (auto _ : state) {
        QImageReader r(path);
        benchmark::DoNotOptimize(r.size());
    }
}
BENCHMARK(BM_PeerQImageReaderJpeg);

void BM_PeerIdentifyPingJpeg(benchmark::State &state)
{
    const QString path = fixtures().jpeg;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("identify"), {QStringLiteral("-ping"), QStringLiteral("-format"), QStringLiteral("%w %h"), path});
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.readAll());
    }
}
BENCHMARK(BM_PeerIdentifyPingJpeg)->Unit(benchmark::kMillisecond);

void BM_ReaderLargeTiffByExif(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    for (auto _ : state) {
        TImageResolutionReader r;
        r.Read(path);
        if (!r.SizeFromExif())
            state.SkipWithError("EXIF route not taken");
        benchmark::DoNotOptimize(r.Width());
    }
}
BENCHMARK(BM_ReaderLargeTiffByExif);

void BM_LibraryPingLargeTiff(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageLibrary::PingSize(path));
}
BENCHMARK(BM_LibraryPingLargeTiff);

void BM_PeerIdentifyPingLargeTiff(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("identify"), {QStringLiteral("-ping"), QStringLiteral("-format"), QStringLiteral("%w %h"), path});
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.readAll());
    }
}
BENCHMARK(BM_PeerIdentifyPingLargeTiff)->Unit(benchmark::kMillisecond);

void BM_FindTextInFileAbsent(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    const qint64 size = QFile(path).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(TFileTools::FindTextInFile(path, "Adobe RGB (1998)", true));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_FindTextInFileAbsent)->Unit(benchmark::kMillisecond);

void BM_PeerGrepAbsent(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    const qint64 size = QFile(path).size();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("-a"), QStringLiteral("-F"),
                                         QStringLiteral("Adobe RGB (1998)"), path});
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.readAll());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PeerGrepAbsent)->Unit(benchmark::kMillisecond);

} // namespace
