// Speed of the tile list view with many tiles: adding them until the shown view
// has processed its events, re-arranging them when the view is resized, and
// scrolling through after a re-arrangement. The peers: a QListView in icon mode
// with a model of as many entries (the strongest way to show a long list), the
// same tiles put into a plain scroll area by hand, and moving every tile once,
// which is what an arrangement that places all tiles eagerly would cost at least.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/tools/bench/imagelistview/bench_imagelistview

#include "gui/skin/uimagelistview.h"

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace pelvaro;

namespace {

class BenchTile : public QWidget, public IImageListViewTile
{
public:
    BenchTile() { resize(187, 90); }
    bool GetSelected() const override { return m_selected; }
    void SetSelected(bool s) override { m_selected = s; }

private:
    bool m_selected = false;
};

std::unique_ptr<TImageListView> makeView(int tiles)
{
    auto view = std::make_unique<TImageListView>();
    view->resize(1024, 768);
    view->show();
    for (int i = 0; i < tiles; ++i)
        view->AddPosition(new BenchTile);
    QApplication::processEvents();
    return view;
}

void BM_AddTiles(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<TImageListView>();
        view->resize(1024, 768);
        view->show();
        std::vector<QWidget *> tiles;
        for (int i = 0; i < n; ++i)
            tiles.push_back(new BenchTile);
        state.ResumeTiming();
        for (QWidget *t : tiles)
            view->AddPosition(t);
        view->ArrangePositions();
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddTiles)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ResizeRearranges(benchmark::State &state)
{
    auto view = makeView(static_cast<int>(state.range(0)));
    bool wide = false;
    for (auto _ : state) {
        view->resize(wide ? 1024 : 700, 768); // the viewport resize re-arranges
        wide = !wide;
    }
}
BENCHMARK(BM_ResizeRearranges)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ScrollThroughAfterResize(benchmark::State &state)
{
    auto view = makeView(static_cast<int>(state.range(0)));
    bool wide = false;
    for (auto _ : state) {
        view->resize(wide ? 1024 : 700, 768);
        wide = !wide;
        QScrollBar *bar = view->verticalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += 384)
            bar->setValue(v);
        bar->setValue(0);
    }
}
BENCHMARK(BM_ScrollThroughAfterResize)->Arg(2000)->Unit(benchmark::kMillisecond);

// Peer: the same tiles put into a plain scroll area by hand (parent, place,
// grow the content, show), the least any list of child widgets costs.
void BM_PeerPlainScrollAreaAdd(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto area = std::make_unique<QScrollArea>();
        auto *content = new QWidget;
        area->setWidget(content);
        area->resize(1024, 768);
        area->show();
        std::vector<QWidget *> tiles;
        for (int i = 0; i < n; ++i)
            tiles.push_back(new BenchTile);
        state.ResumeTiming();
        int i = 0;
        for (QWidget *t : tiles) {
            t->setParent(content);
            t->move(7 + (i % 5) * 194, (i / 5) * 100);
            content->resize(1024, (i / 5) * 100 + 90);
            t->show();
            ++i;
        }
        QApplication::processEvents();
        state.PauseTiming();
        area.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PeerPlainScrollAreaAdd)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Peer: a shown QListView in icon mode with a model of n entries, until its
// events are processed.
void BM_PeerQListViewAdd(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<QListView>();
        view->setViewMode(QListView::IconMode);
        view->setUniformItemSizes(true);
        view->setGridSize(QSize(194, 100));
        view->setResizeMode(QListView::Adjust);
        view->resize(1024, 768);
        view->show();
        QApplication::processEvents();
        QStringListModel model;
        state.ResumeTiming();
        model.setStringList(names);
        view->setModel(&model);
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PeerQListViewAdd)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Peer: moving every one of the tiles once.
void BM_PeerMoveEveryTile(benchmark::State &state)
{
    auto view = makeView(static_cast<int>(state.range(0)));
    int shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 50 : 0;
        for (int i = 0; i < view->PositionCount(); ++i) {
            QWidget *t = view->Position(i);
            t->move(view->GetTilePos(i, t->width(), t->height()) + QPoint(shift, 0));
        }
    }
}
BENCHMARK(BM_PeerMoveEveryTile)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
