// Speed of the tile list view with many entries: adding items (entries held as
// data, BM_AddItems) or tile widgets (BM_AddTiles) until the shown view has
// processed its events, re-arranging them when the view is resized, and
// scrolling through after a re-arrangement. The peers: a QListView in icon mode
// with a model of as many entries (the strongest way to show a long list), the
// same tiles put into a plain scroll area by hand, and moving every tile once,
// which is what an arrangement that places all tiles eagerly would cost at least.
//
// The cart's real tiles with the work of adding each (BM_AddCartTiles): a picture
// line appended to the order, its tile made by the strip controller (thumbnail
// decoded from the file, texts, number, skin values) and placed, the order
// priced once for the batch, until the shown strip processed its events. Peer
// (BM_PeerModelViewAddRows): a shown QListView in icon mode over a
// QStandardItemModel, a row appended per picture with the same texts and its
// thumbnail decoded by QImageReader at the DCT scale the tiles use (the
// smallest that still covers the box, never below a quarter: 300 x 200 for
// the 1200 x 800 picture), then scaled smoothly to the same size.
// BM_PeerModelViewAddRowsEighth lets the reader pick its own scale (an eighth
// here), which decodes less than a tile may.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/tools/bench/imagelistview/bench_imagelistview

#include "../benchcatalogue.h"
#include "../benchtilepeer.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QFileInfo>
#include <QImageReader>
#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>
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

// An entry held as data with a name, drawn as a tile would be.
class BenchItem : public IImageListViewItem
{
public:
    explicit BenchItem(const QString &name) : m_name(name) {}
    void Paint(QPainter &painter, const QRect &rect, bool selected) const override
    {
        painter.fillRect(rect, selected ? Qt::darkBlue : Qt::lightGray);
        painter.drawText(rect, Qt::AlignCenter, m_name);
    }

private:
    QString m_name;
};

QStringList BenchNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

// Items into a shown view until it processed its events: each a
// record made and stored, the grid laid out once for the batch.
void BM_AddItems(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QStringList names = BenchNames(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<TImageListView>();
        view->SetItemSize(QSize(187, 90));
        view->resize(1024, 768);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QString &name : names)
            view->AddItem(std::make_unique<BenchItem>(name));
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddItems)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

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
    const QStringList names = BenchNames(n);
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

// A photo-like 1200 x 800 JPEG that both sides decode to a 90-pixel thumbnail.
const QString &BenchPicture()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        QImage image(1200, 800, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
        const QString path = dir.filePath(QStringLiteral("IMG_0001.JPG"));
        image.save(path, "JPEG", 85);
        return path;
    }();
    return file;
}

void BM_AddCartTiles(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    auto katalog = std::make_shared<TArtikelKatalog>();
    bench::AddPrintArticles(*katalog, {40, 4, 3, 40, [](int i) { return QStringLiteral("Bild %1x15").arg(10 + i % 5); }});
    TArtikelKatalog::SetAktuellQuelle([katalog] { return TArtikelKatalogPtr(katalog); });
    const QFileInfo picture(BenchPicture());
    for (auto _ : state) {
        state.PauseTiming();
        TAuftrag order;
        auto page = std::make_unique<TFraAuftragTask>();
        page->resize(1024, 768);
        auto *strip = new TImageListView(page.get());
        strip->setObjectName(QStringLiteral("sbPreview"));
        strip->setGeometry(0, 0, 1024, 768);
        TFraAuftragWarenkorbController controller(page.get());
        controller.connectToUiElements();
        controller.SetAuftrag(&order);
        page->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->SetArtikel(katalog->FindArtikel(QString::number(100 + i % 40)));
            line->Anzahl = 1;
            line->Directory = picture.absolutePath();
            line->Filename = picture.fileName();
            controller.AddPreviewPosition(order.AddPosition(std::move(line)));
        }
        controller.Reprice();
        controller.UpdateButtons();
        QApplication::processEvents();
        state.PauseTiming();
        page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    TArtikelKatalog::SetAktuellQuelle(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddCartTiles)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void PeerModelViewAddRows(benchmark::State &state, bool tileScale)
{
    const int n = static_cast<int>(state.range(0));
    const QString picture = BenchPicture();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<QListView>();
        bench::SetUpTilePeer(*view, QSize(194, 100), QSize(1024, 768));
        QStandardItemModel model;
        view->setModel(&model);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            QImageReader reader(picture);
            const QSize full = reader.size();
            const QSize size = full.scaled(90, 90, Qt::KeepAspectRatio);
            QImage thumb;
            if (tileScale) {
                const int s = TImageThumbnailer::JpegScaleDenominator(full.width(), full.height(), 90, 90);
                reader.setScaledSize(full / s);
                thumb = reader.read().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } else {
                reader.setScaledSize(size);
                thumb = reader.read();
            }
            model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(thumb)),
                                              QStringLiteral("Bild %1x15\nAnzahl: 1\nPreis: 0,29").arg(10 + i % 5)));
        }
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_PeerModelViewAddRows(benchmark::State &state) { PeerModelViewAddRows(state, true); }
void BM_PeerModelViewAddRowsEighth(benchmark::State &state) { PeerModelViewAddRows(state, false); }
BENCHMARK(BM_PeerModelViewAddRows)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerModelViewAddRowsEighth)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
