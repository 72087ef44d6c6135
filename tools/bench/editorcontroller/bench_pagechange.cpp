// A page change in a photo book of 48 pages (25 spreads, four 3000 x 2000
// photos a page) at 1920 x 1080, as the design step does it through the layout
// editor controller: the thumbnail of the page left (43 x 43 and 200 x 200 into
// the strip), the page written back, the next spread loaded and painted into
// the paint box. The peer is the plainest Qt way to show the same: the eight
// pictures read at the canvas's size from their preview files with
// QImageReader, one QPainter composite of the spread, and two smooth scalings
// of it for the thumbnails. Both sides start warm (every preview exists), as
// after the first visit of each page.
// Time is wall time per change, paint_ms the part from the tap until the new
// spread is painted; peak RSS is the process's peak so far
// (run one side alone with --benchmark_filter for its own figure).
//
//   build/tools/bench/editorcontroller/bench_editorcontroller --benchmark_filter=PageChange

#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QElapsedTimer>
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

namespace bench_pagechange {

constexpr int kSpreads = 25; // 48 editable pages
constexpr int kPhotos = 16;  // distinct files, used in turn
constexpr int kPerSide = 4;
constexpr int kZoom = 4;     // 6000 print pixels a spread wide: 1500 on the screen

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Area i of a side: 2 x 2 photos of 1300 x 850 print pixels.
QRect AreaRect(int side, int i)
{
    return QRect(side * 3000 + 150 + (i % 2) * 1400, 100 + (i / 2) * 950, 1300, 850);
}

struct Book
{
    QTemporaryDir dir;
    QStringList files;
    TPluginProjektDefinition definition;
    QSize previewSize;

    Book()
    {
        QRandomGenerator random(11);
        for (int i = 0; i < kPhotos; ++i) {
            QImage photo(3000, 2000, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    const int n = static_cast<int>(random.bounded(10u));
                    line[x] = qRgb((x / 30 + i * 15 + n) & 255, (y / 20 + n) & 255, ((x + y) / 50 + n) & 255);
                }
            }
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            photo.save(files.back(), "JPEG", 90);
        }
        definition.Id = QStringLiteral("buch");
        definition.Width = 3000;
        definition.Height = 2000;
        definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        definition.PreviewRatios.emplace_back(QStringLiteral("1920x1080"), kZoom);
        // The picture fills 1300 x 867 print pixels of its area: read at that over the zoom.
        previewSize = TPluginImagePreviewLoader::TargetSize({3000, 2000}, kZoom, true);
    }

    void Fill(TPluginProjektPageLayout &page, int spread) const
    {
        page.Id = QStringLiteral("vier");
        page.PageWidth = 3000;
        page.PageNumber = spread;
        page.SetSided(TPluginProjektPageLayoutSideMode::smDouble);
        for (auto &side : page.Sides) {
            side->Enabled = true;
            side->LayoutId = page.Id;
        }
        page.Sides[0]->Enabled = spread != 0;
        page.Sides[1]->Enabled = spread != kSpreads - 1;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < kPerSide; ++i) {
                auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
                const QRect r = AreaRect(side, i);
                a->Left = r.x(), a->Top = r.y(), a->Width = r.width(), a->Height = r.height();
                a->FileName = files[(spread * 2 * kPerSide + side * kPerSide + i) % kPhotos];
                a->ImageSize = TImageSize(1300, 867);
                a->ImageTop = -8;
                page.AddArea(std::move(a), true);
            }
    }

    static Book &Get()
    {
        static Book b;
        return b;
    }
};

struct Station
{
    QWidget window;
    TSkinGuiPaintbox *box = nullptr;
    TFraPluginKonfigurationPageLst *strip = nullptr;
    std::unique_ptr<TFraPluginKonfigurationLayoutEditorController> controller;

    Station()
    {
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1920, 1080); });
        Book &book = Book::Get();
        window.resize(1920, 1080);
        box = new TSkinGuiPaintbox(&window);
        box->setGeometry(0, 0, 1920, 860);
        box->ResizeBuffer();
        strip = new TFraPluginKonfigurationPageLst(&window);
        strip->setGeometry(0, 880, 1920, 120);
        window.show();
        controller = std::make_unique<TFraPluginKonfigurationLayoutEditorController>();
        controller->PageList = strip;
        strip->OnPageClick = [this] { controller->ShowPage(strip->GetSelectedIndex()); };
        controller->Initialize(&window, box, &book.definition, kSpreads, QRect(0, 0, 1920, 860), Qt::white);
        for (int i = 0; i < kSpreads; ++i)
            book.Fill(*controller->Page(i), i);
        // Warm: every page seen once (previews written), the strip filled.
        for (int i = 0; i < kSpreads; ++i) {
            controller->ShowPage(i);
            controller->Active()->SaveToLayout();
        }
        controller->UpdateEditorThumbnails(false);
        strip->SelectPage(0);
        controller->ShowPage(0);
        box->repaint();
    }
    ~Station() { SkinEnvironment::SetScreenResolutionProvider(nullptr); }

    // What the design step does when the customer taps the next page; the
    // milliseconds from the tap until the new page is on the paint box.
    qint64 NextPage()
    {
        const int next = (controller->GetPageIndex() + 1) % kSpreads;
        controller->UpdateEditorThumbnail(-1);
        controller->Active()->SaveToLayout();
        QElapsedTimer shown;
        shown.start();
        strip->SelectPage(next);
        strip->ClickSelectedPage();
        box->repaint();
        return shown.nsecsElapsed();
    }
};

void BM_OursPageChange(benchmark::State &state)
{
    Station station;
    qint64 paintNs = 0;
    for (auto _ : state)
        paintNs += station.NextPage();
    state.counters["paint_ms"] = paintNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
    if (station.controller->Active()->AreaCount() != 2 * kPerSide)
        state.SkipWithError("the spread was not shown");
}

void BM_PeerPageChange(benchmark::State &state)
{
    Book &book = Book::Get();
    // The same pictures at the same size, from files of their own.
    QStringList previews;
    for (const QString &f : book.files) {
        const QString preview = QString(f).replace(QStringLiteral(".jpg"), QStringLiteral(".peer.jpg"));
        if (!QFile::exists(preview)) {
            QImageReader reader(f);
            reader.setScaledSize(book.previewSize);
            reader.read().save(preview, "JPEG", 90);
        }
        previews << preview;
    }
    QImage screen(1920, 860, QImage::Format_RGB32);
    const QRect page((1920 - 6000 / kZoom) / 2, (860 - 2000 / kZoom) / 2, 6000 / kZoom, 2000 / kZoom);
    QImage thumb, preview;
    int spread = 0;
    qint64 paintNs = 0;
    for (auto _ : state) {
        // the thumbnails of the page left
        const QImage left = screen.copy(page);
        thumb = left.scaled(43, 43, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        preview = left.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb.constBits());
        // the next spread
        QElapsedTimer shown;
        shown.start();
        spread = (spread + 1) % kSpreads;
        QPainter p(&screen);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(screen.rect(), Qt::white);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < kPerSide; ++i) {
                QImageReader reader(previews[(spread * 2 * kPerSide + side * kPerSide + i) % kPhotos]);
                const QImage image = reader.read();
                const QRect r = AreaRect(side, i);
                const QRect target(page.x() + r.x() / kZoom, page.y() + r.y() / kZoom, r.width() / kZoom,
                                   r.height() / kZoom);
                p.save();
                p.setClipRect(target);
                p.drawImage(QRect(target.x(), target.y() - 2, 1300 / kZoom, 867 / kZoom), image);
                p.restore();
            }
        p.end();
        paintNs += shown.nsecsElapsed();
    }
    state.counters["paint_ms"] = paintNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

} // namespace bench_pagechange

BENCHMARK(bench_pagechange::BM_PeerPageChange)->Name("PageChange/Peer")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(bench_pagechange::BM_OursPageChange)->Name("PageChange/Ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
