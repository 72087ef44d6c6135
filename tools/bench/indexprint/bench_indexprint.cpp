// An index print of 500 camera photos (12 MP JPEGs) at 7 x 5 pictures a sheet,
// next to the strongest peer a dealer could use for the same sheets: ImageMagick's
// montage with JPEG size hints (DCT scaling), the same tiles, captions and pages.
// Peak memory of both is reported (ours: this process's peak resident set,
// montage's: the children's).
//
//   build/tools/bench/indexprint/bench_indexprint

#include "business/catalogue/uartikel.h"
#include "gui/imaging/uauftragindexprinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace pelvaro;

namespace {

constexpr int kPhotos = 500;

struct Fixtures
{
    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0;

    Fixtures()
    {
        // One photo-like picture: smooth gradients with noise, so the decoder
        // works like on a camera file; 500 names link to it (the page cache
        // holds it, as it holds a card's files read twice).
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int n = static_cast<int>(random.bounded(12u));
                line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, ((x + y) / 28 + n) & 255);
            }
        }
        const QString original = dir.filePath(QStringLiteral("original.jpg"));
        photo.save(original, "JPEG", 92);
        bytes = QFileInfo(original).size();
        QDir().mkpath(dir.filePath(QStringLiteral("card")));
        for (int i = 0; i < kPhotos; ++i) {
            const QString name = dir.filePath(QStringLiteral("card/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0')));
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()) != 0)
                QFile::copy(original, name);
            files << name;
        }
    }

    static Fixtures &Get()
    {
        static Fixtures f;
        return f;
    }
};

long PeakKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

void BM_IndexPrint(benchmark::State &state)
{
    const Fixtures &f = Fixtures::Get();
    TArtikel article;
    article.Name = QStringLiteral("Bild 10x15");
    article.Width = 10;
    article.Height = 15;
    for (auto _ : state) {
        QTemporaryDir out;
        TAuftragIndexPrinter printer;
        printer.TargetDirectory = out.path();
        printer.Print(f.files, article, nullptr, false, 3);
        benchmark::DoNotOptimize(printer.SheetFiles.size());
    }
    state.counters["peak_rss_MiB"] = PeakKb(RUSAGE_SELF) / 1024.0;
    state.counters["photo_MB"] = f.bytes / 1e6;
}
BENCHMARK(BM_IndexPrint)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeerMontage(benchmark::State &state)
{
    const Fixtures &f = Fixtures::Get();
    const auto cells = TAuftragIndexPrinter::LayoutCells(3, QSize(1772, 1181));
    const QString tile = QStringLiteral("%1x%2").arg(cells.Cell - 10).arg(cells.PictureHeight - 10);
    double peerPeakMiB = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QStringList args{QStringLiteral("-define"), QStringLiteral("jpeg:size=") + tile, QStringLiteral("-label"),
                         QStringLiteral("%f"), QStringLiteral("-font"),
                         QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), QStringLiteral("-pointsize"),
                         QStringLiteral("10")};
        args << f.files;
        args << QStringLiteral("-tile") << QStringLiteral("7x5") << QStringLiteral("-geometry")
             << tile + QStringLiteral("+5+5") << QStringLiteral("-quality") << QStringLiteral("90")
             << out.filePath(QStringLiteral("Index%d.jpg"));
        // Under /usr/bin/time, which reports montage's own peak (a child of this
        // process would count this process's pages from before its exec).
        QProcess p;
        p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"),
                                                             QStringLiteral("/usr/bin/montage")}
                                                     + args);
        p.waitForFinished(-1);
        const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
        if (p.exitCode() != 0)
            state.SkipWithError(lines.join('\n').constData());
        else
            peerPeakMiB = lines.last().toDouble() / 1024.0;
    }
    state.counters["peak_rss_MiB"] = peerPeakMiB;
}
BENCHMARK(BM_PeerMontage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {
// One cell's picture, to see where the time of a sheet goes.
void BM_OneCell(benchmark::State &state)
{
    const Fixtures &f = Fixtures::Get();
    QImage cell(208, 196, QImage::Format_RGB32);
    for (auto _ : state)
        TAuftragIndexPrinter::DrawThumbnail(f.files.front(), cell);
}
BENCHMARK(BM_OneCell)->Unit(benchmark::kMillisecond);
} // namespace
