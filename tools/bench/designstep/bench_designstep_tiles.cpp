// The design step's layout list: 200 template layouts, each with its own
// preview picture (800 x 566 JPEG, as a lab's template brings), filled into the
// shown list until its events are processed and it is painted, as the customer
// waits for it after choosing a style. The peer: libvips' vipsthumbnail making
// the same 120 px thumbnails of the 200 previews (one process for all files,
// its default threads, and as the thumbnails bench runs it with one thread).
//
// Run: <build>/tools/bench/designstep/bench_designstep_tiles

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace pelvaro::bench {

namespace {

constexpr int kDesignTileLayouts = 200;

struct DesignTileTemplates
{
    QTemporaryDir dir;
    QStringList previews;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;

    DesignTileTemplates()
    {
        QImage picture(800, 566, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int n = static_cast<int>(random.bounded(24));
                line[x] = qRgb((x / 4 + n) & 255, (y / 3 + n) & 255, (x + y) / 6 & 255);
            }
        }
        for (int i = 0; i < kDesignTileLayouts; ++i) {
            const QString name = QStringLiteral("layout_%1_p.jpg").arg(i, 3, 10, QChar(u'0'));
            // Each file its own bytes: a different stripe in each picture.
            QImage own = picture;
            QPainter(&own).fillRect(i * 4 % 800, 0, 4, 566, Qt::white);
            own.save(dir.filePath(name), "JPEG", 88);
            previews << dir.filePath(name);
            auto layout = std::make_unique<TPluginProjektPageLayout>();
            layout->Id = QStringLiteral("L%1").arg(i);
            layout->Directory = dir.path();
            layout->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
            TPluginProjektPageLayoutBackground bg;
            bg.Id = QStringLiteral("bg");
            bg.FileName = name;
            bg.FilenamePreview = name;
            layout->Sides.front()->SetBackground(&bg);
            layout->ViewOrientation = i % 5 == 0 ? TViewOrientation::voPortrait : TViewOrientation::voLandscape;
            layouts.push_back(std::move(layout));
        }
    }

    static DesignTileTemplates &Get()
    {
        static DesignTileTemplates t;
        return t;
    }
};

void BM_LayoutListFill(benchmark::State &state)
{
    DesignTileTemplates &t = DesignTileTemplates::Get();
    int tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The list as the design step shows it: a panel beside the page.
        auto list = std::make_unique<TFraPluginPageLayoutAuswahlLst>();
        list->resize(300, 900);
        list->show();
        QApplication::processEvents();
        state.ResumeTiming();
        list->Fill(t.layouts);
        list->SelectFirst();
        QApplication::processEvents();
        list->repaint();
        tiles = list->TileCount();
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_LayoutListFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void runDesignVips(benchmark::State &state, bool oneThread)
{
    DesignTileTemplates &t = DesignTileTemplates::Get();
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        if (oneThread) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("120"), QStringLiteral("-o"),
                            out.filePath(QStringLiteral("%s.jpg"))}
                    + t.previews);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("vipsthumbnail failed");
    }
    state.counters["files"] = t.previews.size();
}

void BM_PeerVipsthumbnail(benchmark::State &state)
{
    runDesignVips(state, false);
}
BENCHMARK(BM_PeerVipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVipsthumbnailOneThread(benchmark::State &state)
{
    runDesignVips(state, true);
}
BENCHMARK(BM_PeerVipsthumbnailOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace pelvaro::bench
