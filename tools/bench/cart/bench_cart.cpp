// The cart with many lines. Showing it: the strip controller rebuilds the tiles
// (thumbnails from the shared cache, as when the customer comes from the order
// screen), re-prices the order and the page paints at 1920 x 1080. Changing the
// quantity of one line as the save does it: quantity, its tile refreshed, the
// order re-priced (tiles whose promotion mark changed refreshed), the strip
// repainted.
//
// Peers: for showing, a QListWidget in icon mode with the same thumbnails and
// texts, priced by a plain loop over the lines, filled and painted at the same
// size; for the quantity change, a QListView over a QStandardItemModel that
// re-prices with a plain loop (tier price by each article's total quantity),
// updates the one row that changed and paints it.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 6,7 <build>/tools/bench/cart/bench_cart
//      --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//      --benchmark_report_aggregates_only=true

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "../benchcatalogue.h"
#include "../benchtilepeer.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/cart/ufraauftragwarenkorbglobalimagecache.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace pelvaro;

namespace {

constexpr QSize kScreen(1920, 1080);

// 40 print articles in 4 groups, every fifth with a promotion.
TArtikelKatalogPtr MakeKatalog()
{
    auto katalog = std::make_shared<TArtikelKatalog>();
    bench::AddPrintArticles(*katalog, {40, 4, 3, 40, [](int i) {
                                    return QStringLiteral("Bild %1x%2").arg(10 + i % 5).arg(15 + i % 7);
                                }});
    return katalog;
}

struct Fixture
{
    explicit Fixture(int lines)
    {
        katalog = MakeKatalog();
        TArtikelKatalog::SetAktuellQuelle([k = katalog] { return k; });
        for (int i = 0; i < lines; ++i) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->SetArtikel(katalog->FindArtikel(QString::number(100 + i % 40)));
            line->Anzahl = 1 + i % 12;
            line->Directory = QStringLiteral("/media/karte/DCIM/100CANON");
            line->Filename = QStringLiteral("IMG_%1.JPG").arg(1000 + i);
            order.AddPosition(std::move(line));
        }
        // The order screen's strip made the thumbnails already.
        source = std::make_unique<TImageListView>();
        for (const TAuftragEintragPtr &entry : order.Positionen()) {
            QImage thumb(90, 68, QImage::Format_RGB32);
            thumb.fill(QColor::fromHsv(static_cast<int>(thumbs.size() * 7 % 360), 120, 200));
            thumbs.push_back(thumb);
            source->AddItem(std::make_unique<TFraAuftragPosition>(source.get(), thumb, entry));
        }
        cache.AddStrip(source.get());
    }
    ~Fixture() { TArtikelKatalog::SetAktuellQuelle(nullptr); }

    TArtikelKatalogPtr katalog;
    TAuftrag order;
    std::unique_ptr<TImageListView> source;
    TFraAuftragWarenkorbGlobalImageCache cache;
    std::vector<QImage> thumbs;
};

struct Cart
{
    explicit Cart(Fixture &f)
    {
        page = std::make_unique<TFraAuftragTask>();
        page->resize(kScreen);
        strip = new TImageListView(page.get());
        strip->setObjectName(QStringLiteral("sbPreview"));
        strip->setGeometry(QRect(QPoint(0, 0), kScreen));
        controller = std::make_unique<TFraAuftragWarenkorbController>(page.get());
        controller->connectToUiElements();
        controller->SetAuftrag(&f.order);
        controller->SetImageCache(&f.cache);
    }
    void Show()
    {
        controller->Rebuild();
        controller->Reprice();
        page->show();
        QApplication::processEvents();
        page->repaint();
    }
    std::unique_ptr<TFraAuftragTask> page;
    TImageListView *strip = nullptr;
    std::unique_ptr<TFraAuftragWarenkorbController> controller;
};

// The processor time of this thread, in milliseconds.
double ThreadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Showing the cart, with the processor time of each part as counters
// (milliseconds per show): the tiles made, the order re-priced, the first
// paint. The parts are not benchmarks of their own: the library repeats a
// benchmark until its timed total reaches the minimum time, so a part of under
// a millisecond behind an untimed set-up (page, tiles) repeated that set-up
// thousands of times.
void BM_CartShow(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)));
    double rebuild = 0;
    double reprice = 0;
    double paint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Cart cart(f);
        state.ResumeTiming();
        const double t0 = ThreadMs();
        cart.controller->Rebuild();
        const double t1 = ThreadMs();
        cart.controller->Reprice();
        const double t2 = ThreadMs();
        cart.page->show();
        cart.page->repaint();
        const double t3 = ThreadMs();
        state.PauseTiming();
        rebuild += t1 - t0;
        reprice += t2 - t1;
        paint += t3 - t2;
        // What the event loop would do before the page goes: deliver the tiles'
        // posted events (freeing widgets with events still queued is quadratic).
        QApplication::processEvents();
        cart.page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rebuild_cpu_ms"] = benchmark::Counter(rebuild, benchmark::Counter::kAvgIterations);
    state.counters["reprice_cpu_ms"] = benchmark::Counter(reprice, benchmark::Counter::kAvgIterations);
    state.counters["paint_cpu_ms"] = benchmark::Counter(paint, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CartShow)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_CartQuantityEdit(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)));
    Cart cart(f);
    cart.Show();
    TAuftragPositionBild *line = f.order.GetBildPositionen()[250];
    TFraAuftragPosition *tile = StripTile(cart.strip, 250);
    int n = 1;
    for (auto _ : state) {
        // The save: the quantity and the edited tile; then the page re-prices
        // (refreshing tiles whose promotion mark changed) and what changed is painted.
        n = n % 30 + 1;
        line->Anzahl = n;
        tile->Refresh();
        cart.controller->UpdateProduktLinie();
        cart.controller->Reprice();
        // Only what changed is painted again, as the event loop does it.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CartQuantityEdit)->Arg(500)->Unit(benchmark::kMillisecond);

// The peer's fill: one icon item per line with name, quantity and price from
// a plain loop.
void FillPeer(QListWidget &list, Fixture &f)
{
    int i = 0;
    for (const TAuftragPositionBild *line : f.order.GetBildPositionen()) {
        const double price = line->Anzahl * f.katalog->FindArtikel(line->ArtikelNr).Price;
        auto *item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(f.thumbs[i++])),
            QStringLiteral("%1\nAnzahl: %2\nPreis: %3").arg(line->Bezeichnung).arg(line->Anzahl).arg(price, 0, 'f', 2));
        list.addItem(item);
    }
}

std::unique_ptr<QListWidget> MakePeer()
{
    auto list = std::make_unique<QListWidget>();
    bench::SetUpTilePeer(*list, QSize(187, 150), kScreen);
    return list;
}

void BM_PeerListWidgetShow(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = MakePeer();
        state.ResumeTiming();
        FillPeer(*list, f);
        list->show();
        list->repaint();
        state.PauseTiming();
        QApplication::processEvents();
        list.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PeerListWidgetShow)->Arg(500)->Unit(benchmark::kMillisecond);

// The peer's quantity change: tier prices by each article's total quantity in
// a plain loop over the lines (integer article keys), then the one changed row
// of a model/view list updated and the view repainted.
void BM_PeerModelViewQuantityEdit(benchmark::State &state)
{
    Fixture f(static_cast<int>(state.range(0)));
    const std::vector<TAuftragPositionBild *> lines = f.order.GetBildPositionen();
    std::vector<int> articleOf(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        articleOf[i] = lines[i]->ArtikelNr.toInt() - 100;
    std::vector<const TArtikel *> articles(40);
    for (int a = 0; a < 40; ++a)
        articles[std::size_t(a)] = &f.katalog->FindArtikel(QString::number(100 + a));
    QStandardItemModel model;
    for (std::size_t i = 0; i < lines.size(); ++i)
        model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(f.thumbs[i])),
                                          QStringLiteral("%1\nAnzahl: %2\nPreis: %3")
                                              .arg(lines[i]->Bezeichnung)
                                              .arg(lines[i]->Anzahl)
                                              .arg(lines[i]->Anzahl * lines[i]->PreisBasis, 0, 'f', 2)));
    QListView view;
    bench::SetUpTilePeer(view, QSize(187, 150), kScreen);
    view.setModel(&model);
    view.show();
    QApplication::processEvents();
    view.repaint();
    const std::size_t changed = 250;
    std::vector<int> totals(40);
    std::vector<double> prices(lines.size());
    int n = 1;
    for (auto _ : state) {
        n = n % 30 + 1;
        lines[changed]->Anzahl = n;
        std::fill(totals.begin(), totals.end(), 0);
        for (std::size_t i = 0; i < lines.size(); ++i)
            totals[std::size_t(articleOf[i])] += lines[i]->Anzahl;
        for (std::size_t i = 0; i < lines.size(); ++i)
            prices[i] = articles[std::size_t(articleOf[i])]->PriceForQuantity(totals[std::size_t(articleOf[i])]);
        benchmark::DoNotOptimize(prices.data());
        model.item(int(changed))->setText(QStringLiteral("%1\nAnzahl: %2\nPreis: %3")
                                              .arg(lines[changed]->Bezeichnung)
                                              .arg(n)
                                              .arg(n * lines[changed]->PreisBasis, 0, 'f', 2));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PeerModelViewQuantityEdit)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
