// How fast the station learns an image's pixel size and finds a marker text in a
// file, next to the strongest peers in the same process: Qt's image reader, a
// libjpeg header read, libtiff's first directory, memmem over the mapped file
// (and ImageMagick's "identify -ping" as a process, for scale).
//
//   build/tools/bench/imagesize/bench_imagesize
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <cstring>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

using namespace pelvaro;

namespace {

struct Fixtures
{
    QTemporaryDir dir;
    QString jpeg;      // 4000 x 3000 camera-sized JPEG (12 MP)
    QString jpeg24;    // 6000 x 4000 (24 MP)
    QString png;       // 4000 x 3000 PNG
    QString tiff;      // 2000 x 1500 LZW TIFF below the EXIF route's 10 MB
    QString bigTiff;   // 4000 x 3000 uncompressed TIFF (36 MB): the EXIF route
    QString bigTiffPng; // the same size as PNG content named .png

    Fixtures()
    {
        InitImageLibrary();
        Magick::Image img(Magick::Geometry(4000, 3000), Magick::Color("steelblue"));
        img.quality(90);
        jpeg = dir.filePath("photo.jpg");
        img.write("jpeg:" + QFile::encodeName(jpeg).toStdString());
        {
            Magick::Image pngImage(Magick::Geometry(4000, 3000), Magick::Color("steelblue"));
            png = dir.filePath("photo.png");
            pngImage.write("png:" + QFile::encodeName(png).toStdString());
        }
        {
            Magick::Image big(Magick::Geometry(6000, 4000), Magick::Color("steelblue"));
            big.quality(90);
            jpeg24 = dir.filePath("photo24.jpg");
            big.write("jpeg:" + QFile::encodeName(jpeg24).toStdString());
            Magick::Image small(Magick::Geometry(2000, 1500), Magick::Color("steelblue"));
            small.compressType(Magick::LZWCompression);
            tiff = dir.filePath("small.tif");
            small.write("tiff:" + QFile::encodeName(tiff).toStdString());
        }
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

void readSize(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        TImageResolutionReader r;
        r.Read(path);
        benchmark::DoNotOptimize(r.Width());
    }
}

void qtSize(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        QImageReader r(path);
        benchmark::DoNotOptimize(r.size());
    }
}

void BM_ReaderJpeg(benchmark::State &state) { readSize(state, fixtures().jpeg); }
BENCHMARK(BM_ReaderJpeg);
void BM_PeerQImageReaderJpeg(benchmark::State &state) { qtSize(state, fixtures().jpeg); }
BENCHMARK(BM_PeerQImageReaderJpeg);

// libjpeg's own header read on a stdio file: the least a program can do.
void BM_PeerLibjpegHeaderJpeg(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(fixtures().jpeg);
    for (auto _ : state) {
        FILE *f = std::fopen(path.constData(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        benchmark::DoNotOptimize(cinfo.image_width);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
    }
}
BENCHMARK(BM_PeerLibjpegHeaderJpeg);

void BM_ReaderJpeg24(benchmark::State &state) { readSize(state, fixtures().jpeg24); }
BENCHMARK(BM_ReaderJpeg24);
void BM_PeerQImageReaderJpeg24(benchmark::State &state) { qtSize(state, fixtures().jpeg24); }
BENCHMARK(BM_PeerQImageReaderJpeg24);

void BM_ReaderPng(benchmark::State &state) { readSize(state, fixtures().png); }
BENCHMARK(BM_ReaderPng);
void BM_PeerQImageReaderPng(benchmark::State &state) { qtSize(state, fixtures().png); }
BENCHMARK(BM_PeerQImageReaderPng);

void BM_ReaderTiff(benchmark::State &state) { readSize(state, fixtures().tiff); }
BENCHMARK(BM_ReaderTiff);
// Qt has no TIFF reader here; libtiff's first directory is the peer.
void BM_PeerLibtiffTiff(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(fixtures().tiff);
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF *t = TIFFOpen(path.constData(), "rm");
        uint32_t w = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        benchmark::DoNotOptimize(w);
        TIFFClose(t);
    }
}
BENCHMARK(BM_PeerLibtiffTiff);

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

// The peer: the whole file mapped and searched with memmem (no case folding,
// no zero-byte rule), the least work that answers the same question.
void BM_PeerMemmemAbsent(benchmark::State &state)
{
    const QString path = fixtures().bigTiff;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const qint64 size = f.size();
    for (auto _ : state) {
        uchar *map = f.map(0, size);
        static const char needle[] = "Adobe RGB (1998)";
        benchmark::DoNotOptimize(::memmem(map, size_t(size), needle, sizeof needle - 1));
        f.unmap(map);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PeerMemmemAbsent)->Unit(benchmark::kMillisecond);

} // namespace
