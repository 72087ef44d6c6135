// A customer's 24 MP picture made the background of an A4 spread at 300 dpi
// (two pages of 3508 x 2480): the station's picture renderer fills the spread
// and cuts it into its two page files, as "Hintergrund bearbeiten" does, next
// to "convert picture -resize 7016x2480^ -gravity center -extent 7016x2480
// -crop 3508x2480 +repage" writing the same two JPEGs. Both decode and encode
// JPEG; threads and memory within the station's image-library limits for both.
// Peak memory of each side is reported (the peer's from /usr/bin/time).
//
//   build/tools/bench/backgrounds/bench_backgrounds

#include "plugin/common/gui/ufrapluginkonfigurationbackgroundrenderer.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/image/uimagelibrary.h"
#include "../benchmemory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace pelvaro;

namespace {

constexpr int kBgPageW = 3508;
constexpr int kBgPageH = 2480;

QTemporaryDir &BgFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A photo-like 24 MP JPEG (6000 x 4000), made once.
QString BgPhoto()
{
    const QString file = BgFolder().filePath(QStringLiteral("photo24.jpg"));
    if (QFile::exists(file))
        return file;
    const int w = 6000;
    const int h = 4000;
    QImage photo(w, h, QImage::Format_RGB32);
    QRandomGenerator random(24);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(random.bounded(12u));
            line[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    photo.save(file, "JPEG", 92);
    return file;
}

void BM_BackgroundSpread(benchmark::State &state)
{
    InitImageLibrary();
    const QString photo = BgPhoto();
    TPluginProjektDefinition definition;
    definition.Width = kBgPageW;
    definition.Height = kBgPageH;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    const QString temp = BgFolder().filePath(QStringLiteral("ours"));
    QDir().mkpath(temp);
    bench::ResetPeakMemory();
    for (auto _ : state) {
        TFraPluginKonfigurationBackgroundFileRenderer renderer;
        renderer.SourceFile = photo;
        renderer.Interactive = false;
        renderer.TempFolder = temp;
        renderer.Execute(true, definition);
        benchmark::DoNotOptimize(renderer.File2.size());
    }
    state.counters["peak_rss_MiB"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_BackgroundSpread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerConvertSpread(benchmark::State &state)
{
    const QString photo = BgPhoto();
    const ImageLibrary::Limits limits = ImageLibrary::ResourceLimits();
    const QString geometry = QStringLiteral("%1x%2").arg(2 * kBgPageW).arg(kBgPageH);
    const QStringList args{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("/usr/bin/convert"),
                           QStringLiteral("-limit"), QStringLiteral("thread"), QString::number(limits.threads),
                           QStringLiteral("-limit"), QStringLiteral("memory"), QString::number(limits.memoryBytes),
                           QStringLiteral("-limit"), QStringLiteral("map"), QString::number(limits.mapBytes),
                           photo, QStringLiteral("-resize"), geometry + u'^', QStringLiteral("-gravity"),
                           QStringLiteral("center"), QStringLiteral("-extent"), geometry, QStringLiteral("-crop"),
                           QStringLiteral("%1x%2").arg(kBgPageW).arg(kBgPageH), QStringLiteral("+repage"),
                           QStringLiteral("-quality"), QStringLiteral("90"),
                           BgFolder().filePath(QStringLiteral("peer_%d.jpg"))};
    double peak = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/time"), args);
        p.waitForFinished(-1);
        const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
        if (p.exitCode() != 0) {
            state.SkipWithError(lines.join('\n').constData());
            return;
        }
        peak = std::max(peak, lines.last().toDouble() / 1024.0);
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_PeerConvertSpread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
