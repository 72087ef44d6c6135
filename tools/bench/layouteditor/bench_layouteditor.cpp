// The canvas at 1920 x 1080 with a spread of 12 photos (24 MP camera JPEGs of
// 6000 x 4000 with their EXIF block, six a page), next to the strongest plain
// Qt way to show the same:
//  - Spread/cold: LoadLayout and paint without preview files, against
//    QImageReader::setScaledSize of the same files to the size each picture is
//    shown at, the pictures read side by side on every core given (as the
//    canvas reads them: QtConcurrent over the global pool), plus one QPainter
//    composite of the spread;
//  - Spread/warm: the same from the preview files the canvas keeps (written by
//    its save), against reading those same files scaled to the shown size on
//    every core plus the composite.
//    Each iteration shows the spread on both sides in turn (the order
//    alternating), each timed on its own until painted: station_ms and peer_ms
//    are the medians of wall time, ratio their quotient (a loaded machine moves
//    both alike);
//  - Spread/most areas: the most areas the load takes on a page, 500 small
//    picture areas on each page of the spread (25 JPEGs of 800 x 533 in turn),
//    cold until painted, against reading each area's picture at the size it is
//    shown at side by side on every core, plus one composite;
//  - drag: a 60-step drag of one area in expert mode, each step painted into
//    the paint box, against compositing the cached QImages with the area at its
//    new place (the peer's frame does not reach a widget; ours does).
// frame_ms is processor time per frame (the rates of Google Benchmark count
// processor time; the Time column is wall time for 60 frames, which a loaded
// machine stretches). Peak RSS is read after each benchmark (the process's peak so far: run a
// filter on one side alone for its own figure).
//
//   build/tools/bench/layouteditor/bench_layouteditor
//   build/tools/bench/layouteditor/bench_layouteditor --benchmark_filter=Spread
//   taskset -c 2,3 build/tools/bench/layouteditor/bench_layouteditor --benchmark_filter=Spread

#include "../benchcamera.h"

#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtConcurrent/QtConcurrentMap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <utility>

using namespace pelvaro;

namespace {

constexpr int kImages = 12;
constexpr int kZoom = 8; // 6000 print pixels a page wide: 750 on the screen
const QSize kShown(337, 225); // each picture on the screen: 2700 x 1800 print pixels

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times the station's and the peer's run of one round, in turn first (a
// loaded machine then slows both alike), in milliseconds.
template <typename Station, typename Peer>
void TimeInTurn(std::vector<double> &ours, std::vector<double> &peers, Station station, Peer peer)
{
    const auto timed = [](auto run, std::vector<double> &into) {
        QElapsedTimer clock;
        clock.start();
        run();
        into.push_back(clock.nsecsElapsed() / 1e6);
    };
    if (ours.size() % 2 == 0) {
        timed(station, ours);
        timed(peer, peers);
    } else {
        timed(peer, peers);
        timed(station, ours);
    }
}

// The medians, their quotient and the process's peak memory.
void ReportInTurn(benchmark::State &state, const std::vector<double> &ours, const std::vector<double> &peers)
{
    state.counters["station_ms"] = Median(ours);
    state.counters["peer_ms"] = Median(peers);
    state.counters["ratio"] = Median(ours) / std::max(Median(peers), 1e-9);
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

// A spread product of 6000 x 4000 print pixels a page, shown at zoom 8.
void SetUpSpread(TPluginProjektDefinition &definition)
{
    definition.Width = 6000;
    definition.Height = 4000;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    definition.PreviewRatios.emplace_back(QStringLiteral("1920x1080"), kZoom);
}

// A spread layout of that product without areas.
std::unique_ptr<TPluginProjektPageLayout> EmptySpread()
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = QStringLiteral("bench");
    layout->PageWidth = 6000;
    layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    for (auto &side : layout->Sides)
        side->Enabled = true;
    return layout;
}

// The preview files the canvas wrote beside the pictures: the next show is cold.
void RemovePreviewsIn(const QString &path)
{
    QDir folder(path);
    for (const QString &f : folder.entryList({QStringLiteral("*.preview.*")}))
        QFile::remove(folder.filePath(f));
}

struct Spread
{
    bench::CameraPictures photos{kImages, true, 7, QSize(6000, 4000)};
    const QStringList &files = photos.files;
    TPluginProjektDefinition definition;
    QSize previewSize;

    Spread()
    {
        SetUpSpread(definition);
        previewSize = TPluginImagePreviewLoader::TargetSize({6000, 4000}, kZoom, true);
    }

    // A fresh layout: 3 x 2 areas of 1800 x 1800 print pixels on each page.
    std::unique_ptr<TPluginProjektPageLayout> Layout()
    {
        auto layout = EmptySpread();
        for (int i = 0; i < kImages; ++i) {
            auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
            const int page = i / 6, col = i % 3, row = (i % 6) / 3;
            a->Left = page * 6000 + 200 + col * 1900;
            a->Top = 200 + row * 1900;
            a->Width = a->Height = 1800;
            a->FileName = files[i];
            a->ImageSize = TImageSize(2700, 1800);
            a->ImageLeft = -450;
            layout->AddArea(std::move(a), true);
        }
        return layout;
    }

    QStringList Previews() const
    {
        QStringList previews;
        for (const QString &f : files) {
            TPluginProjektPageLayoutImageArea area;
            area.FileName = f;
            previews << area.GetPreviewFilename();
        }
        return previews;
    }

    void RemovePreviews()
    {
        RemovePreviewsIn(photos.folder);
    }

    static Spread &Get()
    {
        static Spread s;
        return s;
    }
};

struct Screen
{
    QWidget page;
    TSkinGuiPaintbox *box;
    TFraLayoutEditor *canvas;
    Screen()
    {
        page.resize(1920, 1080);
        box = new TSkinGuiPaintbox(&page);
        box->setGeometry(0, 0, 1920, 1080);
        box->ResizeBuffer();
        canvas = new TFraLayoutEditor();
        canvas->SetBounds(0, 0, 1920, 1080);
        box->AddControl(canvas, true);
        page.show();
    }
    void Paint() { box->repaint(); }
};

// Reads the pictures at readSize (none: as they are) side by side on the global
// pool and composes the spread in one painter: the ith picture drawn at
// its place(i).second, clipped to its area place(i).first.
void PeerComposeAt(const QStringList &files, QSize readSize, QImage &target,
                   const std::function<std::pair<QRect, QRect>(int)> &place)
{
    const QList<QImage> images = QtConcurrent::blockingMapped<QList<QImage>>(files, [readSize](const QString &f) {
        QImageReader reader(f);
        if (readSize.isValid())
            reader.setScaledSize(readSize);
        return reader.read();
    });
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(target.rect(), Qt::white);
    for (int i = 0; i < images.size(); ++i) {
        const auto [area, drawn] = place(i);
        p.save();
        p.setClipRect(area);
        p.drawImage(drawn, images[i]);
        p.restore();
    }
}

// The spread of kImages pictures, six a page.
void PeerCompose(const QStringList &files, QSize readSize, QImage &target)
{
    PeerComposeAt(files, readSize, target, [](int i) {
        const int page = i / 6, col = i % 3, row = (i % 6) / 3;
        const QRect area(210 + page * 750 + 25 + col * 237, 290 + 25 + row * 237, 225, 225);
        return std::pair{area, QRect(QPoint(area.x() - 56, area.y()), kShown)};
    });
}

// One spread shown on both sides in turn until painted.
void ShowSpread(benchmark::State &state, bool warm)
{
    Spread &spread = Spread::Get();
    Screen screen;
    auto layout = spread.Layout();
    spread.RemovePreviews();
    if (warm) { // the previews the canvas writes when a page is saved
        screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080), false);
        screen.canvas->SaveToLayout();
    }
    const QStringList peerFiles = warm ? spread.Previews() : spread.files;
    QImage target(1920, 1080, QImage::Format_RGB32);
    std::vector<double> ours, peers;
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            spread.RemovePreviews();
        layout = spread.Layout();
        state.ResumeTiming();
        TimeInTurn(
            ours, peers,
            [&] {
                screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080),
                                          false);
                screen.Paint();
            },
            [&] { PeerCompose(peerFiles, kShown, target); });
    }
    if (screen.canvas->AreaCount() != kImages)
        state.SkipWithError("the spread was not shown");
    ReportInTurn(state, ours, peers);
}

void BM_SpreadCold(benchmark::State &state) { ShowSpread(state, false); }
void BM_SpreadWarm(benchmark::State &state) { ShowSpread(state, true); }

void BM_CanvasDragFrame(benchmark::State &state)
{
    Spread &spread = Spread::Get();
    Screen screen;
    auto layout = spread.Layout();
    screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080), false);
    screen.canvas->ToggleAdvancedMode(true); // areas move, their images pan separately
    auto *area = screen.canvas->AreaAt(4);
    const QPoint start((area->Bounds.Left + area->Bounds.Right) / 2, area->Bounds.Bottom - 2);
    screen.canvas->SelectArea(area, true);
    const TAreaRect before = area->Bounds;
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TSkinGuiPaintbox::ResetLastPressTick();
        screen.box->HandleMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, start.x(), start.y());
        state.ResumeTiming();
        for (int step = 1; step <= 60; ++step) {
            screen.box->HandleMouseMove(Qt::LeftButton, Qt::NoModifier, start.x() + step * 2, start.y() + step);
            screen.Paint();
        }
        state.PauseTiming();
        moved += area->Bounds == before ? 0 : 1;
        screen.box->HandleMouseUp(Qt::LeftButton, Qt::NoModifier, start.x() + 120, start.y() + 60);
        screen.canvas->Undo();
        state.ResumeTiming();
    }
    if (moved != state.iterations())
        state.SkipWithError("the drag did not move the area");
    state.SetItemsProcessed(state.iterations() * 60);
    state.counters["frame_ms"] =
        benchmark::Counter(state.iterations() * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["redraws"] = screen.box->FullRedrawCount() + screen.box->PartialRedrawCount();
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

void BM_PeerDragFrame(benchmark::State &state)
{
    Spread &spread = Spread::Get();
    std::vector<QImage> cached;
    for (const QString &f : spread.files) {
        QImageReader reader(f);
        reader.setScaledSize(spread.previewSize);
        cached.push_back(reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int step = 1; step <= 60; ++step) {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.fillRect(target.rect(), Qt::white);
            for (int i = 0; i < kImages; ++i) {
                const int page = i / 6, col = i % 3, row = (i % 6) / 3;
                QRect area(210 + page * 750 + 25 + col * 237, 290 + 25 + row * 237, 225, 225);
                if (i == 4)
                    area.translate(step * 2, step);
                p.save();
                p.setClipRect(area);
                p.drawImage(QRect(QPoint(area.x() - 56, area.y()), kShown), cached[i]);
                p.restore();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 60);
    state.counters["frame_ms"] =
        benchmark::Counter(state.iterations() * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

} // namespace

BENCHMARK(BM_SpreadCold)->Name("Spread/cold")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_SpreadWarm)->Name("Spread/warm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PeerDragFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CanvasDragFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {
// Where a drag frame's time goes: the canvas's own redraw alone, without the paint box.
void BM_CanvasRenderPageOnly(benchmark::State &state)
{
    Spread &spread = Spread::Get();
    Screen screen;
    auto layout = spread.Layout();
    screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080), false);
    for (auto _ : state)
        screen.canvas->RenderPage(dfEditing);
}
} // namespace
BENCHMARK(BM_CanvasRenderPageOnly)->Unit(benchmark::kMillisecond)->Iterations(60);

namespace {

constexpr int kSmallPictures = 25;
const QSize kCell(250, 175);         // print pixels: a grid of 24 x 22 on the page
const QSize kSmallArea(230, 160);    // each area in its cell
const QSize kSmallShown(29, 20);     // the picture on the screen (230 x 153 print pixels at zoom 8)

struct SmallPictures
{
    QTemporaryDir dir;
    QStringList files;
    SmallPictures()
    {
        for (int i = 0; i < kSmallPictures; ++i) {
            QImage picture(800, 533, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            QPainter(&picture).fillRect(100 + i * 10, 100, 300, 200, Qt::white);
            files << dir.filePath(QStringLiteral("s%1.jpg").arg(i));
            picture.save(files.last(), "JPEG", 90);
        }
    }
    void RemovePreviews()
    {
        RemovePreviewsIn(dir.path());
    }
    std::unique_ptr<TPluginProjektPageLayout> Layout() const
    {
        auto layout = EmptySpread();
        for (int page = 0; page < 2; ++page)
            for (int i = 0; i < TPluginProjektPageLayout::kMaxSideAreas; ++i) {
                auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
                a->Left = page * 6000 + (i % 24) * kCell.width() + 10;
                a->Top = (i / 24) * kCell.height() + 10;
                a->Width = kSmallArea.width();
                a->Height = kSmallArea.height();
                a->FileName = files[i % kSmallPictures];
                a->ImageSize = TImageSize(230, 153);
                layout->AddArea(std::move(a), true);
            }
        layout->CheckAreaSizes(6000, 4000); // what the load takes
        return layout;
    }
};

void BM_SpreadMostAreas(benchmark::State &state)
{
    TPluginProjektDefinition definition; // as the photo spread's
    SetUpSpread(definition);
    SmallPictures pictures;
    Screen screen;
    QImage target(1920, 1080, QImage::Format_RGB32);
    std::vector<double> ours, peers;
    QStringList peerFiles;
    for (int page = 0; page < 2; ++page)
        for (int i = 0; i < TPluginProjektPageLayout::kMaxSideAreas; ++i)
            peerFiles << pictures.files[i % kSmallPictures];
    std::unique_ptr<TPluginProjektPageLayout> layout;
    for (auto _ : state) {
        state.PauseTiming();
        pictures.RemovePreviews();
        layout = pictures.Layout();
        state.ResumeTiming();
        const auto station = [&] {
            screen.canvas->LoadLayout(layout.get(), &definition, TScreenResolution::CreateSize(1920, 1080), false);
            screen.Paint();
        };
        const auto peer = [&] {
            PeerComposeAt(peerFiles, kSmallShown, target, [](int i) {
                const int page = i / TPluginProjektPageLayout::kMaxSideAreas;
                const int cell = i % TPluginProjektPageLayout::kMaxSideAreas;
                const QRect area(210 + page * 750 + (cell % 24) * kCell.width() / kZoom,
                                 290 + (cell / 24) * kCell.height() / kZoom, kSmallArea.width() / kZoom,
                                 kSmallArea.height() / kZoom);
                return std::pair{area, QRect(area.topLeft(), kSmallShown)};
            });
        };
        TimeInTurn(ours, peers, station, peer);
    }
    if (screen.canvas->AreaCount() != 2 * TPluginProjektPageLayout::kMaxSideAreas)
        state.SkipWithError("the spread was not shown");
    ReportInTurn(state, ours, peers);
}

} // namespace
BENCHMARK(BM_SpreadMostAreas)->Name("Spread/most areas")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
