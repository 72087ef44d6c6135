// The canvas at 1920 x 1080 with a spread of 12 photos (6000 x 4000 JPEGs,
// six a page), next to the strongest plain Qt way to show the same:
//  - cold: LoadLayout and paint without preview files, against
//    QImageReader::setScaledSize to the same sizes plus one QPainter composite;
//  - warm: the same from the preview files the canvas keeps, against reading
//    those files with QImageReader plus the composite;
//  - drag: a 60-step drag of one area in expert mode, each step painted into
//    the paint box, against compositing the cached QImages with the area at its
//    new place (the peer's frame does not reach a widget; ours does).
// frame_ms is processor time per frame (the rates of Google Benchmark count
// processor time; the Time column is wall time for 60 frames, which a loaded
// machine stretches). Peak RSS is read after each benchmark (the process's peak so far: run a
// filter on one side alone for its own figure).
//
//   build/tools/bench/layouteditor/bench_layouteditor
//   build/tools/bench/layouteditor/bench_layouteditor --benchmark_filter=Peer

#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace pelvaro;

namespace {

constexpr int kImages = 12;
constexpr int kZoom = 8; // 6000 print pixels a page wide: 750 on the screen

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Spread
{
    QTemporaryDir dir;
    QStringList files;
    TPluginProjektDefinition definition;
    std::vector<TAreaRect> screenRects; // each area on the canvas
    QSize previewSize;

    Spread()
    {
        QRandomGenerator random(7);
        for (int i = 0; i < kImages; ++i) {
            QImage photo(6000, 4000, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    const int n = static_cast<int>(random.bounded(10u));
                    line[x] = qRgb((x / 30 + i * 20 + n) & 255, (y / 20 + n) & 255, ((x + y) / 50 + n) & 255);
                }
            }
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            photo.save(files.back(), "JPEG", 90);
        }
        definition.Width = 6000;
        definition.Height = 4000;
        definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        definition.PreviewRatios.emplace_back(QStringLiteral("1920x1080"), kZoom);
        previewSize = TPluginImagePreviewLoader::TargetSize({6000, 4000}, kZoom, true);
    }

    // A fresh layout: 3 x 2 areas of 1800 x 1800 print pixels on each page.
    std::unique_ptr<TPluginProjektPageLayout> Layout()
    {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QStringLiteral("bench");
        layout->PageWidth = 6000;
        layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
        for (auto &side : layout->Sides)
            side->Enabled = true;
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

    void RemovePreviews()
    {
        for (const QString &f : QDir(dir.path()).entryList({QStringLiteral("*.preview.*")}))
            QFile::remove(dir.filePath(f));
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

void LoadAndPaint(benchmark::State &state, bool warm)
{
    Spread &spread = Spread::Get();
    Screen screen;
    auto layout = spread.Layout();
    if (warm) { // the previews the canvas writes when a page is saved
        spread.RemovePreviews();
        screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080), false);
        screen.canvas->SaveToLayout();
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            spread.RemovePreviews();
        layout = spread.Layout();
        state.ResumeTiming();
        screen.canvas->LoadLayout(layout.get(), &spread.definition, TScreenResolution::CreateSize(1920, 1080), false);
        screen.Paint();
    }
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

void BM_CanvasColdLoad(benchmark::State &state) { LoadAndPaint(state, false); }
void BM_CanvasWarmLoad(benchmark::State &state) { LoadAndPaint(state, true); }

// Reads each picture at the canvas's size and composes the spread in one painter.
void PeerCompose(const QStringList &files, QSize readSize, bool scaled, QImage &target)
{
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(target.rect(), Qt::white);
    for (int i = 0; i < files.size(); ++i) {
        QImageReader reader(files[i]);
        if (scaled)
            reader.setScaledSize(readSize);
        const QImage image = reader.read();
        const int page = i / 6, col = i % 3, row = (i % 6) / 3;
        const QRect area(210 + page * 750 + 25 + col * 237, 290 + 25 + row * 237, 225, 225);
        p.save();
        p.setClipRect(area);
        p.drawImage(QRect(area.x() - 56, area.y(), 337, 225), image);
        p.restore();
    }
}

void BM_PeerColdLoad(benchmark::State &state)
{
    Spread &spread = Spread::Get();
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state)
        PeerCompose(spread.files, spread.previewSize, true, target);
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

void BM_PeerWarmLoad(benchmark::State &state)
{
    Spread &spread = Spread::Get();
    QStringList previews;
    for (const QString &f : spread.files) {
        const QString preview = QString(f).replace(QStringLiteral(".jpg"), QStringLiteral(".peer.jpg"));
        if (!QFile::exists(preview)) {
            QImageReader reader(f);
            reader.setScaledSize(spread.previewSize);
            reader.read().save(preview, "JPEG", 90);
        }
        previews << preview;
    }
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state)
        PeerCompose(previews, QSize(), false, target);
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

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
                p.drawImage(QRect(area.x() - 56, area.y(), 337, 225), cached[i]);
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

BENCHMARK(BM_PeerColdLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CanvasColdLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerWarmLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CanvasWarmLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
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
