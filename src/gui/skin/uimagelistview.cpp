/*
 * Lays out a scrolling grid whose first cells hold tiles, which are widgets, and whose later cells
 * hold items, which have no widget and are painted by the content. ComputeGrid settles cell size
 * and columns, GetTilePos turns a cell number into a place, and ArrangePositions sizes the content
 * and places the tiles. Changes to the items only queue a layout; code that needs exact cells
 * calls FlushItemLayout first. Pointer events of tiles and content come in through eventFilter,
 * which turns them into clicks, double clicks, drags and previews; tiles and items share the drag
 * and double click state.
 */
#include "gui/skin/uimagelistview.h"

#include "gui/skin/ufingertime.h"
#include "gui/skin/uinputdevicetools.h"
#include "system/uexception.h"
#include "system/text/unumbers.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pelvaro {

namespace {

// Milliseconds the pointer must rest, since each move starts the wait anew: the long one before a
// first preview, the short one while a preview is open.
constexpr int kPreviewFirstDelay = 1000;
constexpr int kPreviewFollowDelay = 200;
// A double click is often followed by a small move with the button still down; up to and including
// this time after it such a move starts no drag.
constexpr int kDragAfterDblClickMs = 500;
// Pixels for one full wheel notch of 120 units.
constexpr int kWheelStep = 20;

// Any widget may be added as a tile, so this gives null for one without the interface and the
// callers test for it.
IImageListViewTile *asTile(QWidget *w)
{
    return dynamic_cast<IImageListViewTile *>(w);
}

// Serves when an event has no display stamp. Its values are on another scale than TFingerTime's,
// so the two kinds must not be subtracted from each other.
std::int64_t nowTick()
{
    return Services::Now().toMSecsSinceEpoch();
}

} // namespace

// The area the entries lie on: it draws the items whose cells are exposed and
// hands its pointer events to the view.
class TImageListViewContent : public QWidget
{
public:
    explicit TImageListViewContent(TImageListView *view) : m_view(view) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_view->ItemCount() == 0)
            return;
        QPainter painter(this);
        m_view->PaintItems(painter, event->rect());
    }

private:
    TImageListView *m_view;
};

struct TImageListView::Private
{
    // The record owns its item, so erasing the record frees the item. Change the flag through
    // setItemSelected while the record stays in the list, or selectedItems goes wrong.
    struct ItemRecord
    {
        std::unique_ptr<IImageListViewItem> item;
        bool selected = false;
    };

    // The widget belongs to the content as its child and the record only points at it; the record
    // has to leave the list no later than the widget dies.
    struct Tile
    {
        QWidget *widget = nullptr;
        QPoint target;        // the cell the tile belongs in
        bool shown = false;   // shown once it came near the visible rows
        bool pending = false; // not yet moved there or not yet shown
    };

    QWidget *content = nullptr;
    std::vector<Tile> tiles;
    // The number of tiles whose pending flag is set. With 0 a scroll step has no tiles to look
    // through.
    int pendingCount = 0;

    // Largest tile size, kept up to date while tiles are added; recomputed only
    // after a tile shrank or left.
    int maxWidth = 0;
    int maxHeight = 0;
    bool maxDirty = false;

    bool adding = false;          // the resize handling is detached while adding
    bool resizeDuringAdd = false;
    // Guards ArrangePositions against itself: sizing the content can bring up a scroll bar, which
    // resizes the viewport and calls the layout again from within.
    bool arranging = false;
    bool resizeDuringArrange = false;

    QWidget *pressedTile = nullptr;
    // Shared by tiles and items: the release that ends a drag must not count as a click.
    bool dragStartedSincePress = false;

    std::unique_ptr<ITimer> previewTimer;
    TDragStarter dragStarter;
    // Wheel units short of a full notch, carried over to the next event so that slow, fine wheels
    // still add up.
    int wheelRemainder = 0;

    // The items, their cell size and what is kept about them: the number
    // selected, an index by item (rebuilt after a removal or a sort), the item
    // last tapped (the start of a Shift run) and the one under a pressed button.
    std::vector<ItemRecord> items;
    QSize itemSize = QSize(100, 100);
    int selectedItems = 0;
    mutable QHash<const IImageListViewItem *, int> itemIndex;
    mutable bool itemIndexStale = false;
    const IImageListViewItem *anchorItem = nullptr;
    const IImageListViewItem *pressedItem = nullptr;
    // Set from ScheduleItemLayout until ArrangePositions has run. Meanwhile the items' cells may
    // be out of date, so painting and UpdateItem leave them alone.
    bool itemLayoutPending = false;
    TItemDragStarter itemDragStarter;

    // Gives -1 for an item not in the list. The index is rebuilt only on the first question after
    // it went stale, so one DeleteItems call costs one rebuild however many items it removed.
    int itemIndexOf(const IImageListViewItem *item) const
    {
        if (itemIndexStale) {
            itemIndex.clear();
            itemIndex.reserve(static_cast<int>(items.size()));
            for (size_t i = 0; i < items.size(); ++i)
                itemIndex.insert(items[i].item.get(), static_cast<int>(i));
            itemIndexStale = false;
        }
        return itemIndex.value(item, -1);
    }

    // Changes flag and count but draws nothing; the caller repaints. Setting the state an item
    // already has must return early, or it would be counted twice.
    void setItemSelected(ItemRecord &r, bool selected)
    {
        if (r.selected == selected)
            return;
        r.selected = selected;
        selectedItems += selected ? 1 : -1;
    }

    // Goes through all tiles, because the next largest size is not known once the largest tile
    // shrank or left.
    void recomputeMax()
    {
        maxWidth = 0;
        maxHeight = 0;
        for (const Tile &t : tiles) {
            maxWidth = std::max(maxWidth, t.widget->width());
            maxHeight = std::max(maxHeight, t.widget->height());
        }
        maxDirty = false;
    }

    // Moves the tile to its cell when either is near the visible rows (band),
    // and shows it the first time its cell is in view; else it waits for
    // scrolling to bring it near. Showing is most of a tile's cost, so a view
    // of hundreds of tiles shows only those of its first screen. A view not
    // shown yet shows none: its viewport has no size of its own before it is
    // shown, so what is "in view" is only known then.
    void place(Tile &t, const QRect &band, const QRect &visible, bool mayShow)
    {
        QWidget *w = t.widget;
        const bool wasPending = t.pending;
        const QRect cell(t.target, w->size());
        // The tile's present place is tested too: one still standing in view at its old cell has
        // to leave it even when its new cell is far off.
        if (w->pos() != t.target && (band.intersects(cell) || band.intersects(w->geometry())))
            w->move(t.target);
        // Shown only at its own cell, so that a tile never flashes up at an old place first.
        if (mayShow && !t.shown && w->pos() == t.target && visible.intersects(cell)) {
            w->show();
            t.shown = true;
        }
        t.pending = w->pos() != t.target || !t.shown;
        // Adds just the change: a tile that settles gives -1, one that begins to wait gives 1, and
        // one that stays as it was gives 0.
        pendingCount += (t.pending ? 1 : 0) - (wasPending ? 1 : 0);
    }

    // From the back: Clear deletes the last tile first.
    int indexOf(const QWidget *w) const
    {
        for (size_t i = tiles.size(); i-- > 0;)
            if (tiles[i].widget == w)
                return static_cast<int>(i);
        return -1;
    }
};

TImageListView::TImageListView(QWidget *parent) : TScrollboxCrack(parent), d(std::make_unique<Private>())
{
    d->content = new TImageListViewContent(this);
    d->content->setObjectName(QStringLiteral("ImageListViewContent"));
    // With tracking on, moves arrive without a pressed button, which the preview depends on.
    d->content->setMouseTracking(true);
    d->content->resize(0, 0);
    setWidget(d->content);
    // The content keeps the size ArrangePositions gives it instead of being stretched by the
    // scroll area.
    setWidgetResizable(false);
    d->content->setAutoFillBackground(false); // the viewport paints the background
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // The built-in tile drag. exec returns only once the drop is over and other events may run
    // meanwhile, so the tile can be deleted during the drag; the guard then passes null to
    // PositionEndDrag.
    d->dragStarter = [](TImageListView *view, QWidget *tile) {
        QPointer<QWidget> guard(tile);
        auto *drag = new QDrag(tile);
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-pelvaro-tile"), QByteArray::number(view->IndexOfPosition(tile)));
        drag->setMimeData(mime);
        drag->setPixmap(tile->grab().scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        QObject *target = drag->target();
        drag->deleteLater();
        // Has to follow each drag, since it clears m_isDragging, which holds back moves and new
        // drags.
        view->PositionEndDrag(guard.data(), target, view->viewport()->mapFromGlobal(QCursor::pos()));
    };
    // The item drag differs in its source, which is the view, because an item has no widget of its
    // own to start from or to grab a picture of.
    d->itemDragStarter = [](TImageListView *view, IImageListViewItem *item) {
        const int index = view->IndexOfItem(item);
        if (index < 0)
            return;
        auto *drag = new QDrag(view);
        auto *mime = new QMimeData;
        // The number sent is the cell number, tiles counted first: with 10 tiles, item 3 goes out
        // as 13, so it cannot be mistaken for a tile's index.
        mime->setData(QStringLiteral("application/x-pelvaro-tile"),
                      QByteArray::number(view->PositionCount() + index));
        drag->setMimeData(mime);
        const QRect cell = view->ItemRect(index);
        QImage look(cell.size(), QImage::Format_ARGB32_Premultiplied);
        look.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is turned into a pixmap.
            QPainter painter(&look);
            item->Paint(painter, QRect(QPoint(0, 0), cell.size()), view->IsItemSelected(index));
        }
        drag->setPixmap(QPixmap::fromImage(look).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        QObject *target = drag->target();
        drag->deleteLater();
        view->PositionEndDrag(nullptr, target, view->viewport()->mapFromGlobal(QCursor::pos()));
    };
    d->content->installEventFilter(this);
}

// The content and its tiles are deleted by the base class, after d is gone. Whatever could call
// back into d is therefore cut here first: the timer, the event filters and the destroyed signals.
TImageListView::~TImageListView()
{
    d->previewTimer.reset();
    d->content->removeEventFilter(this);
    // The tiles go with the content widget; they must not report back meanwhile.
    for (auto &t : d->tiles) {
        t.widget->removeEventFilter(this);
        QObject::disconnect(t.widget, &QObject::destroyed, d->content, nullptr);
    }
    d->tiles.clear();
}

QWidget *TImageListView::Content() const
{
    return d->content;
}

int TImageListView::PositionCount() const
{
    return static_cast<int>(d->tiles.size());
}

// Null for an index outside the list.
QWidget *TImageListView::Position(int index) const
{
    if (index < 0 || index >= PositionCount())
        return nullptr;
    return d->tiles[static_cast<size_t>(index)].widget;
}

int TImageListView::IndexOfPosition(const QWidget *tile) const
{
    return d->indexOf(tile);
}

int TImageListView::PendingPlacements() const
{
    return d->pendingCount;
}

void TImageListView::SetSkinColumns(int columns)
{
    SetTag(columns);
    if (PositionCount() > 0 || ItemCount() > 0)
        ArrangePositions(false);
}

void TImageListView::SetSkinOffsetY(int offsetY)
{
    m_positioning.OffsetY = offsetY;
    // An empty view has nothing to move; the next layout reads the new offset anyway.
    if (PositionCount() > 0 || ItemCount() > 0)
        ArrangePositions(false);
}

void TImageListView::SetKineticScrolling(bool on)
{
    // Keeps the gesture from being grabbed or released twice.
    if (on == m_kineticScrolling)
        return;
    m_kineticScrolling = on;
    if (!on) {
        QScroller::ungrabGesture(viewport());
        return;
    }
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    // Presses reach the tiles at once (a tap selects without delay); only a
    // finger that moves further than a tap turns into scrolling. Rows only.
    QScrollerProperties props = QScroller::scroller(viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // The properties were fetched as a copy, so the changes count only once they are set back.
    QScroller::scroller(viewport())->setScrollerProperties(props);
}

// A starter put in place of the built-in one has to call PositionEndDrag when the drag is over, or
// the view goes on ignoring pointer moves as if still dragging.
void TImageListView::SetDragStarter(TDragStarter starter)
{
    d->dragStarter = std::move(starter);
}

// Works out cell size, column count and left offset from the largest tile, the item size and the
// viewport's width. The arguments are the size of a tile about to be added, which the maxima do
// not include yet; 0 means none. Places read from GetTilePos are current only after this has run.
void TImageListView::ComputeGrid(int minWidth, int minHeight)
{
    if (d->maxDirty)
        d->recomputeMax();
    auto &p = m_positioning;
    p.TileWidth = d->maxWidth;
    p.TileHeight = d->maxHeight;
    if (!d->items.empty()) {
        p.TileWidth = std::max(p.TileWidth, d->itemSize.width());
        p.TileHeight = std::max(p.TileHeight, d->itemSize.height());
    }
    if (minWidth != 0 && minWidth > p.TileWidth)
        p.TileWidth = minWidth;
    if (minHeight != 0 && minHeight > p.TileHeight)
        p.TileHeight = minHeight;

    const int clientWidth = viewport()->width();
    // Stands while no cell has a width, when there is nothing to divide by.
    int computed = 5;
    // With a viewport of 800, cells of 100 and, say, a gap of 10 this is 800 / 115 = 6.96, cut to
    // 6. Counting one and a half gaps per cell leaves a row of two or more columns some room to
    // spare.
    if (p.TileWidth != 0)
        computed = static_cast<int>(std::trunc(clientWidth / (p.TileWidth + HorizontalGap * 1.5)));
    // A tag other than 0 fixes the number of columns; 0 takes the number that fits.
    p.Columns = m_tag != 0 ? m_tag : computed;
    // A view narrower than one cell still shows one column.
    if (p.Columns < 1)
        p.Columns = 1;

    // Centring never pushes the first column off the left edge: a row wider than
    // the view starts at the edge and scrolls like any other.
    if (m_horizCenter && p.TileWidth != 0)
        p.XOffset = std::max<std::int32_t>(0, static_cast<std::int32_t>(Numbers::RoundHalfEven(
            clientWidth / 2.0 - (HorizontalGap * (p.Columns + 1) + p.Columns * p.TileWidth) / 2.0)));
    else
        p.XOffset = 0;
}

// Gives the upper left corner of a cell in content coordinates. With 3 columns cell 7 is row 2,
// column 1; for cells of 100 by 80, gaps of 10 across and 5 down and no offsets, that is x = 20 +
// 100 = 120 and y = 10 + 160 = 170. ItemAt does the reverse, so the two must change together.
QPoint TImageListView::GetTilePos(int index, int width, int height) const
{
    const auto &p = m_positioning;
    const int columns = std::max(1, p.Columns);
    // Without wrapping each cell stays in row 0 and its column is its index.
    const int row = m_wrapLines ? index / columns : 0;
    const int column = index - row * columns;
    const int x = HorizontalGap * (column + 1) + p.XOffset + column * std::max(width, p.TileWidth);
    const int y = row * VerticalGap + row * std::max(height, p.TileHeight) + p.OffsetY;
    return QPoint(x, y);
}

namespace {

// The part of the content in view.
QRect visibleArea(const QScrollArea *area)
{
    // The scroll bars' values are the content coordinates of the viewport's corner.
    const QPoint origin(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return QRect(origin, area->viewport()->size());
}

// The part of the content worth placing now: the visible area and one screen
// above and below it.
QRect placingBand(const QScrollArea *area)
{
    const QSize vs = area->viewport()->size();
    // A viewport of 800 by 600 scrolled down to 1000 gives a band from 400 to 2200. It is widened
    // sideways as well, which matters when the lines do not wrap.
    return visibleArea(area).adjusted(-vs.width(), -vs.height(), vs.width(), vs.height());
}

} // namespace

// The one place where cells are assigned. It sets each tile's target but moves and shows only the
// tiles near the view; place leaves the others pending for ApplyPendingPlacements. With lastOnly
// the grid is still computed for everything, but just the last tile is placed, in a single pass.
void TImageListView::ArrangePositions(bool lastOnly)
{
    // A call from within only leaves a note, which makes the running call do another pass.
    if (d->arranging) {
        d->resizeDuringArrange = true;
        return;
    }
    d->arranging = true;
    // A scroll bar that appears or disappears changes the client width; arrange
    // once more then, but never loop.
    for (int pass = 0; pass < 3; ++pass) {
        d->resizeDuringArrange = false;
        ComputeGrid(0, 0);
        const int n = PositionCount();
        const int first = lastOnly ? std::max(0, n - 1) : 0;
        // The items take the cells after the tiles.
        const int cells = n + ItemCount();

        // Size the content first, so the band below sees the final scroll range.
        const auto &p = m_positioning;
        const int columns = std::max(1, p.Columns);
        // Rounds up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
        const int rows = cells == 0 ? 0 : (m_wrapLines ? (cells + columns - 1) / columns : 1);
        const int usedColumns = m_wrapLines ? std::min(cells, columns) : cells;
        const int width = std::max(0, p.XOffset) + HorizontalGap * (usedColumns + 1) + usedColumns * p.TileWidth;
        const int height = rows == 0 ? 0 : p.OffsetY + rows * p.TileHeight + (rows - 1) * VerticalGap;
        // At least as large as the viewport, so that pointer events on the empty area still reach
        // the content.
        const QSize wanted(std::max(width, viewport()->width()), std::max(height, viewport()->height()));
        // This may show or hide a scroll bar and so change the viewport; band and scroll range are
        // therefore read after it.
        if (d->content->size() != wanted)
            d->content->resize(wanted);
        const QRect band = placingBand(this);
        const QRect visible = visibleArea(this);

        for (int i = first; i < n; ++i) {
            auto &t = d->tiles[static_cast<size_t>(i)];
            QWidget *w = t.widget;
            t.target = GetTilePos(i, w->width(), w->height());
            d->place(t, band, visible, isVisible());
        }
        // Done once a pass ran without the viewport changing under it.
        if (!d->resizeDuringArrange || lastOnly)
            break;
    }
    d->arranging = false;
    // Clearing the flag here lets a layout from any cause serve the queued one as well, which then
    // finds nothing to do. The flag is tested beside the list because after ClearItems the list is
    // empty, yet the old drawings still have to go.
    if (!d->items.empty() || d->itemLayoutPending) {
        // Whatever moved the grid moved the items' cells too.
        d->itemLayoutPending = false;
        RepaintItems();
    }
}

// Tiles that were left waiting are moved and shown as scrolling brings them near.
void TImageListView::scrollContentsBy(int dx, int dy)
{
    TScrollboxCrack::scrollContentsBy(dx, dy);
    ApplyPendingPlacements();
}

// Settles waiting tiles without computing the grid anew; their targets were set by the last
// layout. It runs after scrolling and when the viewport is first shown.
void TImageListView::ApplyPendingPlacements()
{
    if (d->pendingCount == 0)
        return;
    const QRect band = placingBand(this);
    const QRect visible = visibleArea(this);
    for (auto &t : d->tiles)
        if (t.pending)
            d->place(t, band, visible, isVisible());
}

// While AddPosition or Clear is at work the resize is only noted: the tile list is changing, and
// both deal with the layout at their end.
void TImageListView::ViewportResized()
{
    if (d->adding) {
        d->resizeDuringAdd = true;
        return;
    }
    ArrangePositions(false);
}

void TImageListView::SortPositions()
{
    if (d->tiles.size() < 2)
        return;
    // A copy, so one sort keeps to one comparer even if the handler is replaced meanwhile. A
    // result below 0 puts a before b, and equal tiles keep their order.
    const TObjectListSortCompare compare = OnSortCompare;
    if (compare)
        std::stable_sort(d->tiles.begin(), d->tiles.end(), [&compare](const Private::Tile &a, const Private::Tile &b) {
            return compare(a.widget, b.widget) < 0;
        });
    // The records moved together with their pending flags, so pendingCount still holds; only the
    // targets are new. Without a comparer the order stays and this is a plain layout.
    ArrangePositions();
}

// Appends a tile without arranging the ones before it, so a batch of adds stays cheap. The content
// goes on to own the tile. Only when growing the content changed the viewport does a full layout
// follow.
void TImageListView::AddPosition(QWidget *tile)
{
    if (!tile)
        return;
    // From here a resize of the viewport is only noted, because the tile is not in the list until
    // further down.
    d->adding = true;
    d->resizeDuringAdd = false;
    const int index = PositionCount();
    // The tile's own size goes in because the maxima are raised only below.
    ComputeGrid(tile->width(), tile->height());

    // Made on the content already (the usual way) it stays: a re-parent repeats
    // the style and palette set-up of a new widget.
    if (tile->parentWidget() != d->content)
        tile->setParent(d->content);
    tile->setMouseTracking(true);
    tile->installEventFilter(this);
    // The content is the context object, so the destructor and DeletePosition can cut this
    // connection by naming it as the receiver.
    QObject::connect(tile, &QObject::destroyed, d->content, [this](QObject *o) { TileDestroyed(o); });
    Private::Tile rec;
    rec.widget = tile;
    rec.target = GetTilePos(index, tile->width(), tile->height());
    d->maxWidth = std::max(d->maxWidth, tile->width());
    d->maxHeight = std::max(d->maxHeight, tile->height());
    tile->move(rec.target);

    // Grow the content to hold the new cell.
    const QRect cell(rec.target, tile->size());
    // QRect's right and bottom are the last pixels inside: a cell at 120 with width 100 ends at
    // 219, so 220 are needed. Taking the larger value means that an add never shrinks the content.
    const QSize grown(std::max(d->content->width(), cell.right() + 1 + HorizontalGap),
                      std::max(d->content->height(), cell.bottom() + 1));
    if (grown != d->content->size())
        d->content->resize(grown);
    d->tiles.push_back(rec);
    Private::Tile &added = d->tiles.back();
    // The record comes in with pending unset, so place counts it in if the tile has to wait.
    d->place(added, placingBand(this), visibleArea(this), isVisible());
    // Out of view it waits, hidden: a child made on a content not yet shown
    // would otherwise be shown with it. On a shown content a new child is
    // hidden already; hiding it again would post the content a layout request
    // each time, and each post looks through every event still queued (a
    // polish request per new tile): quadratic in a batch of adds.
    if (!added.shown && !tile->isHidden())
        tile->hide();
    d->adding = false;
    // A scroll bar came or went while the content grew, so the column count may differ now and all
    // tiles are placed again.
    if (d->resizeDuringAdd) {
        d->resizeDuringAdd = false;
        ArrangePositions(false);
    }
    // The items follow the tiles: each moved on by a cell.
    if (!d->items.empty())
        ScheduleItemLayout();
}

// Takes a tile out of the list and drops each pointer to it. It is reached from the destroyed
// signal, when the widget part is already gone, so the pointer may only be compared, not used.
// Nothing is moved up at once: with items a layout is queued, otherwise the gap stays until the
// next ArrangePositions.
void TImageListView::TileDestroyed(QObject *tile)
{
    // A tile deleted behind the view's back leaves the list.
    const int i = d->indexOf(static_cast<QWidget *>(tile));
    if (i < 0)
        return;
    // The record leaves without passing through place, so the count is corrected by hand.
    if (d->tiles[static_cast<size_t>(i)].pending)
        --d->pendingCount;
    d->tiles.erase(d->tiles.begin() + i);
    d->maxDirty = true;
    if (!d->items.empty())
        ScheduleItemLayout();
    m_selectedPositions.removeAll(static_cast<QWidget *>(tile));
    if (d->pressedTile == tile)
        d->pressedTile = nullptr;
    if (m_previewedTile == tile)
        m_previewedTile = nullptr;
    if (m_clickedTile == tile)
        m_clickedTile = nullptr;
}

// Takes the tile out of the list first and then cuts filter and signal, so that its later deletion
// does not report back. A widget that is not in the list is left alone.
void TImageListView::DeletePosition(QWidget *tile)
{
    if (!tile || d->indexOf(tile) < 0)
        return;
    TileDestroyed(tile);
    tile->removeEventFilter(this);
    QObject::disconnect(tile, &QObject::destroyed, d->content, nullptr);
    // Freed once control returns to the event loop: the tile may be the one
    // whose click is being handled right now. Only a shown tile is hidden
    // first (see AddPosition: each hide of a child posts its parent an event).
    if (!tile->isHidden())
        tile->hide();
    tile->deleteLater();
}

void TImageListView::Clear()
{
    ClearItems();
    // Holds back layouts while the list shrinks. A resize noted meanwhile is dropped afterwards,
    // because the full layout at the end covers it.
    d->adding = true;
    while (!d->tiles.empty())
        DeletePosition(d->tiles.back().widget);
    d->adding = false;
    d->resizeDuringAdd = false;
    ArrangePositions(false);
}

// Asks each tile for its state and fills the list anew in grid order, whatever the order of the
// clicks was.
const QList<QWidget *> &TImageListView::GetSelectedPositions()
{
    m_selectedPositions.clear();
    for (const auto &t : d->tiles) {
        IImageListViewTile *tile = asTile(t.widget);
        if (tile && tile->GetSelected())
            m_selectedPositions.append(t.widget);
    }
    return m_selectedPositions;
}

// The list as last gathered: a tile that changed its state by itself since then shows up only
// after GetSelectedPositions.
const QList<QWidget *> &TImageListView::SelectedPositions() const
{
    return m_selectedPositions;
}

void TImageListView::PositionClick(QWidget *tile)
{
    PositionClick(tile, QGuiApplication::queryKeyboardModifiers());
}

// Applies a click to the selection of the tiles. A plain click clears the others but does not mark
// the clicked tile itself, which is why PositionMouseMove marks it before calling here.
void TImageListView::PositionClick(QWidget *tile, Qt::KeyboardModifiers modifiers)
{
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Copied before anything changes: its last entry is the start of a Shift run.
    const QList<QWidget *> before = m_selectedPositions;

    if ((!ctrl && !shift) || !m_allowMultiSelect) {
        for (const auto &t : d->tiles) {
            if (t.widget == tile)
                continue;
            if (IImageListViewTile *other = asTile(t.widget))
                other->SetSelected(false);
        }
    }
    // The run works both ways: from tile 6 to tile 2 it marks 2 to 6. Tiles marked earlier stay
    // marked, as Shift skipped the clearing above.
    if (m_allowMultiSelect && shift && !before.isEmpty()) {
        const int from = d->indexOf(before.last());
        const int to = d->indexOf(tile);
        if (from >= 0 && to >= 0) {
            for (int i = std::min(from, to); i <= std::max(from, to); ++i)
                if (IImageListViewTile *t = asTile(d->tiles[static_cast<size_t>(i)].widget))
                    t->SetSelected(true);
        }
    }
    // Gathered before the handler runs, so that SelectedPositions is current inside it.
    GetSelectedPositions();
    // Remembered so that the preview closes, and stays closed, while the pointer rests on the tile
    // just clicked.
    if (m_previewPaneOptions.testFlag(TImageListViewPreviewPaneOption::poCloseOnClick))
        m_clickedTile = tile;
    if (OnPositionClick)
        OnPositionClick(tile);
}

void TImageListView::PositionDblClick(QWidget *tile)
{
    // Both clocks are kept, because the stamp may be missing and DragAllowedAfterDblClick then
    // falls back to the tick.
    m_lastDblClickTick = nowTick();
    m_lastDblClickAt = m_handlingAt;
    if (OnPositionDblClick)
        OnPositionDblClick(tile);
}

// Either starts a drag or passes the move on to the preview. pos is in the tile's coordinates.
void TImageListView::PositionMouseMove(QWidget *tile, Qt::MouseButtons buttons, QPoint pos)
{
    if (m_isDragging)
        return;
    const bool dragAllowedNow = DragAllowedAfterDblClick();
    if (buttons.testFlag(Qt::LeftButton) && m_allowPositionDragDrop && dragAllowedNow) {
        // Override cursors are stacked and PositionEndDrag takes off one, so a second drag cursor
        // must not be put on top.
        const QCursor *current = QGuiApplication::overrideCursor();
        if (!current || current->shape() != Qt::DragMoveCursor)
            QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
        IImageListViewTile *t = asTile(tile);
        // Dragging an unselected tile first selects it as a click would, so the drag does not go
        // out with an old selection.
        if (t && !t->GetSelected()) {
            t->SetSelected(true);
            PositionClick(tile);
        }
        // Set before the starter runs, since the drag handles events while it lasts and further
        // moves must not start another.
        m_isDragging = true;
        d->dragStartedSincePress = true;
        if (d->dragStarter)
            d->dragStarter(this, tile);
        return;
    }
    ViewMouseMove(tile->mapTo(viewport(), pos));
}

// Ends the state PositionMouseMove or ContentEvent began. It removes the override cursor only if
// that is the drag cursor, so one set by other code stays.
void TImageListView::PositionEndDrag(QWidget *tile, QObject *target, QPoint pos)
{
    const QCursor *current = QGuiApplication::overrideCursor();
    if (current && current->shape() == Qt::DragMoveCursor)
        QGuiApplication::restoreOverrideCursor();
    m_isDragging = false;
}

bool TImageListView::DragAllowedAfterDblClick() const
{
    // 0 means that there has been no double click yet.
    if (m_lastDblClickTick == 0)
        return true;
    // Stamps tell the time between the finger's actions even when both are handled late: a double
    // click at 1000 and a move at 1400 are 400 apart, so no drag, though the move may be handled
    // seconds afterwards.
    if (m_lastDblClickAt && m_handlingAt)
        return *m_handlingAt - *m_lastDblClickAt > kDragAfterDblClickMs;
    return nowTick() - m_lastDblClickTick > kDragAfterDblClickMs;
}

// Receives the events of the content and of each tile before they do. For a tile it only takes
// note and returns false, so the tile still handles the event itself; ContentEvent may consume
// one.
bool TImageListView::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer event being handled, for the double click's time.
    struct Handling
    {
        // Clears the stamp on each way out, so that a later call made outside an event does not
        // take an old stamp for its own.
        std::optional<qint64> &at;
        ~Handling() { at.reset(); }
    } handling{m_handlingAt};
    if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove)
        m_handlingAt = TFingerTime::Of(*static_cast<QInputEvent *>(event));
    // The scroll area follows the content's size through its own filter.
    if (watched == d->content)
        return ContentEvent(event) || TScrollboxCrack::eventFilter(watched, event);
    auto *tile = qobject_cast<QWidget *>(watched);
    if (!tile || tile->parentWidget() != d->content)
        return TScrollboxCrack::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            d->pressedTile = tile;
            d->dragStartedSincePress = false;
        }
        if (isVisible())
            setFocus(Qt::MouseFocusReason);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The widget that was pressed also gets the release when the pointer has left it, so the
        // place is checked as well: moving off the tile before letting go cancels the click.
        const bool click = me->button() == Qt::LeftButton && d->pressedTile == tile && !d->dragStartedSincePress &&
                           tile->rect().contains(me->position().toPoint());
        d->pressedTile = nullptr;
        if (click)
            PositionClick(tile, me->modifiers());
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            d->pressedTile = nullptr; // the release after a double click is no click
            PositionDblClick(tile);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        PositionMouseMove(tile, me->buttons(), me->position().toPoint());
        break;
    }
    case QEvent::Resize: {
        auto *re = static_cast<QResizeEvent *>(event);
        const QSize now = re->size();
        const QSize old = re->oldSize();
        // A larger tile raises the maxima at once. One that had the largest size and shrank only
        // marks them: with a maximum of 100, going from 100 to 80 calls for a new search, going
        // from 90 to 80 does not. ComputeGrid makes use of both the next time it runs.
        if (now.width() > d->maxWidth || now.height() > d->maxHeight) {
            d->maxWidth = std::max(d->maxWidth, now.width());
            d->maxHeight = std::max(d->maxHeight, now.height());
        }
        if (old.isValid() && ((old.width() == d->maxWidth && now.width() < old.width()) ||
                              (old.height() == d->maxHeight && now.height() < old.height())))
            d->maxDirty = true;
        break;
    }
    default:
        break;
    }
    return false;
}

bool TImageListView::viewportEvent(QEvent *event)
{
    // Only now does the viewport have its real size, so tiles placed before the view was shown get
    // their first chance to appear.
    if (event->type() == QEvent::Show)
        ApplyPendingPlacements();
    if (event->type() == QEvent::Resize) {
        // The base class goes first, so that the layout works with its updated state.
        const bool handled = TScrollboxCrack::viewportEvent(event);
        ViewportResized();
        return handled;
    }
    return TScrollboxCrack::viewportEvent(event);
}

void TImageListView::wheelEvent(QWheelEvent *event)
{
    // Three events of 50 units give 150 at the third, which is one notch with 30 left over.
    // Division cuts towards 0, so scrolling the other way works alike: -150 gives -1 and -30.
    const int delta = event->angleDelta().y() + d->wheelRemainder;
    const int notches = delta / 120;
    d->wheelRemainder = delta - notches * 120;
    if (notches != 0) {
        // One notch down scrolls 20 pixels down.
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() - notches * kWheelStep);
        RepaintBackground();
    }
    // Accepted even without a full notch, so the wheel does not scroll a parent instead.
    event->accept();
}

void TImageListView::mousePressEvent(QMouseEvent *event)
{
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
    TScrollboxCrack::mousePressEvent(event);
}

// Copies the view's window colour to the viewport, which paints the background from a palette of
// its own. Nothing is set when both roles already have the colour.
void TImageListView::changeEvent(QEvent *event)
{
    TScrollboxCrack::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    QPalette own = viewport()->palette();
    const QColor colour = palette().color(QPalette::Window);
    if (own.color(QPalette::Window) == colour && own.color(QPalette::Base) == colour)
        return;
    own.setColor(QPalette::Window, colour);
    own.setColor(QPalette::Base, colour);
    viewport()->setPalette(own);
}

void TImageListView::mouseMoveEvent(QMouseEvent *event)
{
    TScrollboxCrack::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    // Moves over a tile reach the view through the tile's own handler.
    if (TileAt(pos))
        return;
    ViewMouseMove(pos);
}

// Finds the tile under a viewport position. childAt gives the innermost widget, perhaps a label
// inside a tile, so the loop climbs to the direct child of the content. Hidden and disabled tiles
// count as none.
QWidget *TImageListView::TileAt(QPoint viewportPos) const
{
    const QPoint contentPos = d->content->mapFrom(viewport(), viewportPos);
    QWidget *w = d->content->childAt(contentPos);
    while (w && w->parentWidget() != d->content)
        w = w->parentWidget();
    if (!w || !w->isEnabled())
        return nullptr;
    return w;
}

// Each move stops and restarts the timer, so PreviewTimerEvent comes only once the pointer rests.
void TImageListView::ViewMouseMove(QPoint viewportPos)
{
    if (!m_enablePreviewPane || !OnPreviewPaneChange)
        return;
    if (!d->previewTimer) {
        d->previewTimer = Services::CreateTimer();
        d->previewTimer->SetInterval(kPreviewFirstDelay);
        d->previewTimer->SetOnTimer([this] { PreviewTimerEvent(); });
    }
    d->previewTimer->Stop();
    QWidget *control = TileAt(viewportPos);
    // With a preview open, a move over a tile other than the last clicked one updates it at once
    // unless poDelayed is set. It also forgets the clicked tile, which may then be previewed
    // again.
    if (control && m_previewedTile && control != m_clickedTile) {
        m_clickedTile = nullptr;
        d->previewTimer->SetInterval(kPreviewFollowDelay);
        if (!m_previewPaneOptions.testFlag(TImageListViewPreviewPaneOption::poDelayed))
            OnPreviewPaneChange(TImageListViewPreviewAction::paUpdate, control);
    } else {
        d->previewTimer->SetInterval(m_previewedTile ? kPreviewFollowDelay : kPreviewFirstDelay);
    }
    d->previewTimer->Start();
}

// Opens, renews or closes the preview by where the pointer is now, not where it was when the timer
// started.
void TImageListView::PreviewTimerEvent()
{
    // Counts the steps reached, for the message of the rethrown exception.
    int progress = 0;
    PELVARO_TRY
    {
        d->previewTimer->Stop();
        progress = 1;
        const QPoint pos = viewport()->mapFromGlobal(TInputDeviceTools::GetCursorPos());
        QWidget *control = TileAt(pos);
        progress = 2;
        const bool formActive = window() && window()->isActiveWindow();
        if (formActive && pos.x() > 0 && pos.x() < viewport()->width() && control && asTile(control) &&
            control != m_clickedTile) {
            progress = 3;
            m_previewedTile = control;
            OnPreviewPaneChange(TImageListViewPreviewAction::paUpdate, control);
            progress = 4;
            // Keeps checking while a preview is open: a pointer that left the view sends no more
            // moves, and this is how the preview gets closed then.
            d->previewTimer->Start(kPreviewFollowDelay);
        } else if (m_previewedTile) {
            // The timer stays stopped here until the next move starts it.
            progress = 5;
            m_previewedTile = nullptr;
            OnPreviewPaneChange(TImageListViewPreviewAction::paHide, nullptr);
        }
    }
    PELVARO_RETHROW("%s.PreviewTimerEvent(Debugfortschritt %d)", "TImageListView", progress);
}

// ---- Items -----------------------------------------------------------------

void TImageListView::SetItemSize(QSize size)
{
    // At least 1 by 1, so that ItemAt and PaintItems do not divide by 0 even with gaps of 0.
    size = size.expandedTo(QSize(1, 1));
    if (size == d->itemSize)
        return;
    d->itemSize = size;
    if (!d->items.empty())
        ScheduleItemLayout();
}

QSize TImageListView::ItemSize() const
{
    return d->itemSize;
}

// The view takes over the item; the returned pointer is good until the item is deleted or cleared.
// Null is ignored.
IImageListViewItem *TImageListView::AddItem(std::unique_ptr<IImageListViewItem> item)
{
    if (!item)
        return nullptr;
    IImageListViewItem *added = item.get();
    // The size before the append is the new item's index. A stale index is left alone, as it will
    // be rebuilt whole anyway.
    if (!d->itemIndexStale)
        d->itemIndex.insert(added, static_cast<int>(d->items.size()));
    d->items.push_back(Private::ItemRecord{std::move(item), false});
    ScheduleItemLayout();
    return added;
}

void TImageListView::DeleteItem(IImageListViewItem *item)
{
    const int index = d->itemIndexOf(item);
    if (index < 0)
        return;
    auto &r = d->items[static_cast<size_t>(index)];
    // Unselected first, so that the count loses it; anchor and pressed item are dropped before the
    // erase frees the item.
    d->setItemSelected(r, false);
    if (d->anchorItem == item)
        d->anchorItem = nullptr;
    if (d->pressedItem == item)
        d->pressedItem = nullptr;
    d->items.erase(d->items.begin() + index);
    d->itemIndexStale = true;
    ScheduleItemLayout();
}

// Removes every item for which doomed returns true, in one pass and with one layout, and leaves
// the others in their order.
void TImageListView::DeleteItems(const std::function<bool(const IImageListViewItem *)> &doomed)
{
    const auto first = std::stable_partition(d->items.begin(), d->items.end(), [&](const Private::ItemRecord &r) {
        return !doomed(r.item.get());
    });
    if (first == d->items.end())
        return;
    // The doomed items now stand at the end but are still alive, so the pointers to them can be
    // compared and cleared before the erase.
    for (auto it = first; it != d->items.end(); ++it) {
        d->setItemSelected(*it, false);
        if (d->anchorItem == it->item.get())
            d->anchorItem = nullptr;
        if (d->pressedItem == it->item.get())
            d->pressedItem = nullptr;
    }
    d->items.erase(first, d->items.end());
    d->itemIndexStale = true;
    ScheduleItemLayout();
}

void TImageListView::ClearItems()
{
    if (d->items.empty())
        return;
    d->items.clear();
    // An empty index matches an empty list, so it counts as current and the next AddItem can go on
    // filling it.
    d->itemIndex.clear();
    d->itemIndexStale = false;
    d->selectedItems = 0;
    d->anchorItem = nullptr;
    d->pressedItem = nullptr;
    ScheduleItemLayout();
}

int TImageListView::ItemCount() const
{
    return static_cast<int>(d->items.size());
}

IImageListViewItem *TImageListView::Item(int index) const
{
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return d->items[static_cast<size_t>(index)].item.get();
}

int TImageListView::IndexOfItem(const IImageListViewItem *item) const
{
    return d->itemIndexOf(item);
}

bool TImageListView::IsItemSelected(int index) const
{
    return index >= 0 && index < ItemCount() && d->items[static_cast<size_t>(index)].selected;
}

// Selects from the program's side: unlike ItemClick it calls no handler and does not move the
// start of a Shift run.
void TImageListView::SetItemSelected(int index, bool selected)
{
    if (index < 0 || index >= ItemCount())
        return;
    auto &r = d->items[static_cast<size_t>(index)];
    if (r.selected == selected)
        return;
    d->setItemSelected(r, selected);
    UpdateItem(r.item.get());
}

QList<IImageListViewItem *> TImageListView::SelectedItems() const
{
    QList<IImageListViewItem *> out;
    out.reserve(d->selectedItems);
    for (const auto &r : d->items)
        if (r.selected)
            out.append(r.item.get());
    return out;
}

int TImageListView::SelectedItemCount() const
{
    return d->selectedItems;
}

// The cell in content coordinates; an empty rectangle for an index outside the list. It may run a
// layout first, so that the place is right directly after items were added. With 4 tiles, item 2
// lies in cell 6.
QRect TImageListView::ItemRect(int index)
{
    if (index < 0 || index >= ItemCount())
        return QRect();
    FlushItemLayout();
    const QSize size = d->itemSize;
    return QRect(GetTilePos(PositionCount() + index, size.width(), size.height()), size);
}

// Finds the item under a viewport position, or -1 over a gap, a tile or empty ground. With cells
// of 100, a gap of 10 and no offsets, x = 235 gives 225 / 110 = column 2, which spans 230 to 329.
int TImageListView::ItemAt(QPoint viewportPos)
{
    if (d->items.empty())
        return -1;
    FlushItemLayout();
    const QPoint pos = d->content->mapFrom(viewport(), viewportPos);
    const auto &p = m_positioning;
    const int cellWidth = std::max(d->itemSize.width(), p.TileWidth);
    const int cellHeight = std::max(d->itemSize.height(), p.TileHeight);
    const int x = pos.x() - p.XOffset - HorizontalGap;
    const int y = pos.y() - p.OffsetY;
    // Tested before dividing: a small negative value would be cut to 0 and taken for the first
    // column or row.
    if (x < 0 || y < 0)
        return -1;
    const int column = x / (cellWidth + HorizontalGap);
    const int row = y / (cellHeight + VerticalGap);
    const int columns = std::max(1, p.Columns);
    int cell = column;
    if (m_wrapLines) {
        // Right of the last column; without this the position would count as a cell of the next
        // row.
        if (column >= columns)
            return -1;
        cell = row * columns + column;
    } else if (row != 0) {
        return -1;
    }
    const int index = cell - PositionCount();
    if (index < 0 || index >= ItemCount())
        return -1;
    // The division gives a column even for a position in the gap behind it: x = 225 gives 215 /
    // 110 = column 1, which ends at 219. This last test turns that into -1.
    return ItemRect(index).contains(pos) ? index : -1;
}

void TImageListView::EnsureItemVisible(int index)
{
    const QRect r = ItemRect(index);
    if (r.isNull())
        return;
    // Centre plus half the size as margin covers the whole cell, with a gap around it.
    ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + HorizontalGap, r.height() / 2 + VerticalGap);
}

void TImageListView::UpdateItem(const IImageListViewItem *item)
{
    const int index = d->itemIndexOf(item);
    if (index < 0 || d->itemLayoutPending)
        return; // the pending layout draws it anyway
    const QSize size = d->itemSize;
    d->content->update(QRect(GetTilePos(PositionCount() + index, size.width(), size.height()), size));
}

// Applies a click to the items' selection: plain selects one, Ctrl toggles, and Shift selects the
// run from the anchor on top of what is already selected.
void TImageListView::ItemClick(int index, Qt::KeyboardModifiers modifiers)
{
    IImageListViewItem *item = Item(index);
    if (!item)
        return;
    if (isVisible())
        setFocus(Qt::MouseFocusReason);
    // Without multiple selection both keys are ignored and the click counts as a plain one.
    const bool ctrl = m_allowMultiSelect && modifiers.testFlag(Qt::ControlModifier);
    const bool shift = m_allowMultiSelect && modifiers.testFlag(Qt::ShiftModifier);
    if (ctrl && !shift) {
        auto &r = d->items[static_cast<size_t>(index)];
        d->setItemSelected(r, !r.selected);
    } else if (!ctrl && !shift) {
        if (d->selectedItems > 0)
            for (auto &r : d->items)
                d->setItemSelected(r, false);
        d->setItemSelected(d->items[static_cast<size_t>(index)], true);
    }
    // The anchor is kept as an item, not an index, so it still fits after a sort or a removal
    // before it.
    const int anchor = d->anchorItem ? d->itemIndexOf(d->anchorItem) : -1;
    if (shift && anchor >= 0) {
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            d->setItemSelected(d->items[static_cast<size_t>(i)], true);
    } else if (shift) {
        d->setItemSelected(d->items[static_cast<size_t>(index)], true);
    }
    // Shift leaves the anchor where it is, so that the next Shift click runs from the same start.
    if (!shift)
        d->anchorItem = item;
    RepaintItems();
    if (OnItemClick)
        OnItemClick(item);
}

void TImageListView::ItemDblClick(int index)
{
    IImageListViewItem *item = Item(index);
    if (!item)
        return;
    // The same fields as for tiles, so a double click on either holds back drags of both.
    m_lastDblClickTick = nowTick();
    m_lastDblClickAt = m_handlingAt;
    if (OnItemDblClick)
        OnItemDblClick(item);
}

void TImageListView::SortItems()
{
    if (d->items.size() < 2 || !OnItemSortCompare)
        return;
    const TImageListViewItemSortCompare compare = OnItemSortCompare;
    std::stable_sort(d->items.begin(), d->items.end(),
                     [&compare](const Private::ItemRecord &a, const Private::ItemRecord &b) {
                         return compare(a.item.get(), b.item.get()) < 0;
                     });
    // Selection and anchor go with the items, only the indexes change. The cells stay where they
    // are, so a repaint is enough and no layout is needed.
    d->itemIndexStale = true;
    RepaintItems();
}

// As with the tiles, a starter set here has to end with PositionEndDrag.
void TImageListView::SetItemDragStarter(TItemDragStarter starter)
{
    d->itemDragStarter = std::move(starter);
}

// Adding a hundred items in a row queues one layout, not a hundred.
void TImageListView::ScheduleItemLayout()
{
    if (d->itemLayoutPending)
        return;
    d->itemLayoutPending = true;
    QMetaObject::invokeMethod(this, [this] { FlushItemLayout(); }, Qt::QueuedConnection);
}

void TImageListView::FlushItemLayout()
{
    // An earlier call, such as ItemRect's, may have done the queued work already.
    if (!d->itemLayoutPending)
        return;
    // Clears the flag and draws the items in view again.
    ArrangePositions(false);
}

void TImageListView::RepaintItems()
{
    d->content->update(visibleArea(this));
}

// Called by the content's paint event, with exposed in content coordinates.
void TImageListView::PaintItems(QPainter &painter, const QRect &exposed)
{
    if (d->itemLayoutPending)
        return; // the layout to come paints the whole visible area
    const auto &p = m_positioning;
    const int columns = std::max(1, p.Columns);
    const int cellHeight = std::max(d->itemSize.height(), p.TileHeight);
    const int tiles = PositionCount();
    // Only the rows the exposed area crosses.
    int firstCell = 0;
    int lastCell = tiles + ItemCount() - 1;
    if (m_wrapLines) {
        const int pitch = cellHeight + VerticalGap;
        // One row more on either side makes up for the rounding. With a pitch of 110 and an
        // exposed area from 250 to 480 this gives rows 1 to 5, of which 2 to 4 are crossed; the
        // test in the loop drops the rest.
        const int firstRow = std::max(0, (exposed.top() - p.OffsetY) / pitch - 1);
        const int lastRow = std::max(0, (exposed.bottom() - p.OffsetY) / pitch + 1);
        firstCell = firstRow * columns;
        lastCell = std::min(lastCell, (lastRow + 1) * columns - 1);
    }
    const QSize size = d->itemSize;
    // Cells below the number of tiles belong to widgets, which paint themselves.
    for (int cell = std::max(firstCell, tiles); cell <= lastCell; ++cell) {
        const QRect rect(GetTilePos(cell, size.width(), size.height()), size);
        if (!rect.intersects(exposed))
            continue;
        const auto &r = d->items[static_cast<size_t>(cell - tiles)];
        // Pens, clips or transforms an item sets must not carry over to the next one.
        painter.save();
        r.item->Paint(painter, rect, r.selected);
        painter.restore();
    }
}

// Does for items what eventFilter does for tiles. Returns true when the event is used up.
bool TImageListView::ContentEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Event positions are relative to the content, whereas ItemAt expects them relative to the
        // viewport.
        const int index = ItemAt(d->content->mapTo(viewport(), me->position().toPoint()));
        if (me->button() != Qt::LeftButton || index < 0)
            break;
        // The tap (the release on the same item) chooses: a finger that drags
        // the list to scroll it chooses nothing.
        d->pressedItem = Item(index);
        d->dragStartedSincePress = false;
        if (isVisible())
            setFocus(Qt::MouseFocusReason);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const IImageListViewItem *pressed = d->pressedItem;
        // Forgotten on any release, whether or not it makes a click.
        d->pressedItem = nullptr;
        if (me->button() != Qt::LeftButton || !pressed || d->dragStartedSincePress)
            break;
        const int index = ItemAt(d->content->mapTo(viewport(), me->position().toPoint()));
        // Compared by item, since a layout or sort between press and release may have put another
        // one under the finger.
        if (index >= 0 && Item(index) == pressed)
            ItemClick(index, me->modifiers());
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        const int index = ItemAt(d->content->mapTo(viewport(), me->position().toPoint()));
        if (me->button() == Qt::LeftButton && index >= 0) {
            d->pressedItem = nullptr; // the release after a double click is no click
            ItemDblClick(index);
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Needs a press that began on an item; a press on empty ground never turns into an item
        // drag.
        if (!me->buttons().testFlag(Qt::LeftButton) || !d->pressedItem || !m_allowPositionDragDrop || m_isDragging)
            break;
        const bool dragAllowedNow = DragAllowedAfterDblClick();
        const int index = IndexOfItem(d->pressedItem);
        if (!dragAllowedNow || index < 0)
            break;
        const QCursor *current = QGuiApplication::overrideCursor();
        if (!current || current->shape() != Qt::DragMoveCursor)
            QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
        // As with tiles, an unselected item is chosen first, which also runs OnItemClick.
        if (!IsItemSelected(index))
            ItemClick(index, Qt::NoModifier);
        m_isDragging = true;
        d->dragStartedSincePress = true;
        d->pressedItem = nullptr;
        if (d->itemDragStarter)
            d->itemDragStarter(this, Item(index));
        return true;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = ItemAt(d->content->mapTo(viewport(), help->pos()));
        if (index < 0)
            break;
        const QRect cell = ItemRect(index);
        // The item gets the position inside its own cell, so it can give different hints for its
        // parts.
        const QString hint = Item(index)->ToolTip(help->pos() - cell.topLeft(), cell.size());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, d->content, cell);
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace pelvaro
