#pragma once

// The scrolling grid of tiles.
//
// Entries come in two forms. An item (IImageListViewItem, AddItem) is data: the
// view draws the items whose cells are in view and keeps their selection
// itself, so a list of thousands of items costs a record per item and no
// widget of its own; this is the form for lists that can grow long. A tile is
// an ordinary widget supplied by the screen that uses the view (a thumbnail
// frame of a layout list) and provides IImageListViewTile; it suits short
// lists of widgets with controls of their own. The items follow the tiles in
// the same grid.
//
// The view lays the entries out in rows of equal cells, keeps the selection
// with click, Ctrl-click and Shift-click, lets an entry be dragged out after a
// press and raises a delayed preview of the tile under the pointer.
//
// Placing is lazy: a re-arrangement computes every tile's cell (plain
// arithmetic) but moves only the tiles near the visible rows; the others are
// moved when scrolling brings them near. So a resize of a view with thousands
// of tiles costs a handful of widget moves. Showing is lazy the same way: a
// tile is shown once its cell first comes into view, so showing a view of
// hundreds of tiles shows only those of its first screen.

#include "gui/skin/uscrollboxcrack.h"
#include "gui/skin/uskinguipaintbox.h" // the controller header needs it complete
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskintabcontroltransition.h"

#include <QFlags>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDrag;
class QPainter;

namespace pelvaro {

// Every tile of a view provides this; a tile shows and keeps its own selection look.
class IImageListViewTile
{
public:
    virtual ~IImageListViewTile() = default;
    virtual bool GetSelected() const = 0;
    virtual void SetSelected(bool selected) = 0;
};

// An entry held as data: the view draws it into its cell when the cell is in
// view. It has no widget; the view keeps its selection.
class IImageListViewItem
{
public:
    virtual ~IImageListViewItem() = default;
    // Draws the entry into its cell (rect, in the coordinates of the scrolled
    // content); the painter's state is restored afterwards.
    virtual void Paint(QPainter &painter, const QRect &rect, bool selected) const = 0;
    // The hint for the pointer resting at pos (relative to the cell); empty: none.
    virtual QString ToolTip(QPoint pos, QSize cell) const
    {
        Q_UNUSED(pos);
        Q_UNUSED(cell);
        return QString();
    }
};

enum class TImageListViewPreviewAction { paShow, paUpdate, paHide };

enum class TImageListViewPreviewPaneOption { poDelayed = 0x1, poCloseOnClick = 0x2 };
Q_DECLARE_FLAGS(TImageListViewPreviewPaneOptions, TImageListViewPreviewPaneOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TImageListViewPreviewPaneOptions)

// Action and the tile concerned (none for paHide).
using TImageListViewPreviewEvent = std::function<void(TImageListViewPreviewAction, QWidget *)>;
using TObjectListSortCompare = std::function<int(QWidget *, QWidget *)>;
using TImageListViewTileEvent = std::function<void(QWidget *)>;
using TImageListViewItemEvent = std::function<void(IImageListViewItem *)>;
using TImageListViewItemSortCompare = std::function<int(const IImageListViewItem *, const IImageListViewItem *)>;

// The grid of a view.
struct TImageListViewPositionParameters
{
    std::int32_t XOffset = 0;    // left offset of the grid (centring)
    std::int32_t Columns = 0;    // tiles per row
    std::int32_t TileWidth = 0;  // cell size: the largest tile width ...
    std::int32_t TileHeight = 0; // ... and height
    std::int32_t OffsetY = 0;    // top offset of the first row
};

class TImageListView : public TScrollboxCrack, public ISkinThumbnailView, public IDragDropContainer
{
public:
    static constexpr int HorizontalGap = 7;
    static constexpr int VerticalGap = 10;

    explicit TImageListView(QWidget *parent = nullptr);
    ~TImageListView() override;

    // Tiles, in the order they were added. The view owns them.
    void AddPosition(QWidget *tile);
    // Removes the tile and frees it once control is back in the event loop.
    void DeletePosition(QWidget *tile);
    // Removes every tile and every item.
    void Clear();
    int PositionCount() const;
    QWidget *Position(int index) const;
    int IndexOfPosition(const QWidget *tile) const;

    // Items: entries held as data, in cells of ItemSize after the tiles. Adding
    // one stores it and lays the grid out once control is back in the event
    // loop (or when a rectangle or a hit is asked for), so a batch of adds
    // costs one layout.
    void SetItemSize(QSize size);
    QSize ItemSize() const;
    IImageListViewItem *AddItem(std::unique_ptr<IImageListViewItem> item);
    // Removes the item and frees it.
    void DeleteItem(IImageListViewItem *item);
    // Removes and frees, in one pass, every item doomed answers true for.
    void DeleteItems(const std::function<bool(const IImageListViewItem *)> &doomed);
    void ClearItems();
    int ItemCount() const;
    IImageListViewItem *Item(int index) const;
    int IndexOfItem(const IImageListViewItem *item) const;
    bool IsItemSelected(int index) const;
    void SetItemSelected(int index, bool selected);
    // The selected items in list order, and their number (kept as a count).
    QList<IImageListViewItem *> SelectedItems() const;
    int SelectedItemCount() const;
    // Cell of the item at index in the scrolled content; the item under a point
    // of the viewport (-1: none).
    QRect ItemRect(int index);
    int ItemAt(QPoint viewportPos);
    // Scrolls the least that brings the item's cell into view.
    void EnsureItemVisible(int index);
    // Draws the item again (after its data changed).
    void UpdateItem(const IImageListViewItem *item);
    // A tap on an item (a press and a release on it): without Ctrl or Shift
    // (or without multiple selection) it becomes the only one selected; Ctrl
    // toggles it and keeps the others; Shift adds the run from the item last
    // tapped. A press that turns into scrolling chooses nothing.
    void ItemClick(int index, Qt::KeyboardModifiers modifiers);
    void ItemDblClick(int index);
    // Puts the items in the order of OnItemSortCompare (as SortPositions does).
    void SortItems();
    TImageListViewItemEvent OnItemClick;
    TImageListViewItemEvent OnItemDblClick;
    TImageListViewItemSortCompare OnItemSortCompare;
    // Starts dragging an item; the default runs a QDrag with the item's index.
    using TItemDragStarter = std::function<void(TImageListView *, IImageListViewItem *item)>;
    void SetItemDragStarter(TItemDragStarter starter);

    // Puts the tiles in the order of OnSortCompare (negative: the first comes
    // first; without a handler every pair is equal and the order stays) and
    // places them again. Equal tiles keep their order.
    void SortPositions();
    // Recomputes the grid and places every tile (or the last one only).
    void ArrangePositions(bool lastOnly = false);
    void ComputeGrid(int minWidth, int minHeight);
    // Cell of the tile at index, in the coordinates of the scrolled content.
    QPoint GetTilePos(int index, int width, int height) const;
    // The area the tiles are placed on (scrolls inside the viewport).
    QWidget *Content() const;

    // Rebuilds the snapshot from the tiles that answer GetSelected true.
    const QList<QWidget *> &GetSelectedPositions();
    const QList<QWidget *> &SelectedPositions() const;

    // Tile handlers (wired to every added tile).
    void PositionClick(QWidget *tile, Qt::KeyboardModifiers modifiers);
    void PositionClick(QWidget *tile); // with the keys held now
    void PositionDblClick(QWidget *tile);
    virtual void PositionMouseMove(QWidget *tile, Qt::MouseButtons buttons, QPoint pos);
    virtual void PositionEndDrag(QWidget *tile, QObject *target, QPoint pos);

    TImageListViewTileEvent OnPositionClick;
    TImageListViewTileEvent OnPositionDblClick;
    TImageListViewPreviewEvent OnPreviewPaneChange;
    TObjectListSortCompare OnSortCompare;

    bool HorizCenter() const { return m_horizCenter; }
    void SetHorizCenter(bool on) { m_horizCenter = on; }
    bool AllowMultiSelect() const { return m_allowMultiSelect; }
    void SetAllowMultiSelect(bool on) { m_allowMultiSelect = on; }
    bool WrapLines() const { return m_wrapLines; }
    void SetWrapLines(bool on) { m_wrapLines = on; }
    bool AllowPositionDragDrop() const { return m_allowPositionDragDrop; }
    void SetAllowPositionDragDrop(bool on) { m_allowPositionDragDrop = on; }
    bool EnablePreviewPane() const { return m_enablePreviewPane; }
    void SetEnablePreviewPane(bool on) { m_enablePreviewPane = on; }
    TImageListViewPreviewPaneOptions PreviewPaneOptions() const { return m_previewPaneOptions; }
    void SetPreviewPaneOptions(TImageListViewPreviewPaneOptions options) { m_previewPaneOptions = options; }
    // When not 0, the fixed number of columns.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    bool IsDragging() const override { return m_isDragging; }

    // A finger that drags the list scrolls it, with momentum (a tap still
    // selects). Off by default: a view whose tiles are dragged out leaves it off.
    void SetKineticScrolling(bool on);
    bool KineticScrolling() const { return m_kineticScrolling; }

    // What a "warenkorb" element of a layout sets: the fixed column count, the
    // top offset of the first row and the background picture.
    void SetSkinColumns(int columns) override;
    void SetSkinOffsetY(int offsetY) override;
    void SetSkinBackground(const QImage &bitmap) override { SetBackgroundBitmap(bitmap); }
    TImageListViewPositionParameters &Positioning() { return m_positioning; }
    const TImageListViewPositionParameters &Positioning() const { return m_positioning; }
    std::int64_t LastDblClickTick() const { return m_lastDblClickTick; }
    QWidget *PreviewedTile() const { return m_previewedTile; }
    QWidget *ClickedTile() const { return m_clickedTile; }

    // Starts dragging a tile. The default runs a QDrag with the tile's index and
    // calls PositionEndDrag when it ends; tests replace it.
    using TDragStarter = std::function<void(TImageListView *, QWidget *tile)>;
    void SetDragStarter(TDragStarter starter);

    // Tiles whose cell is known but that have not been moved there or shown yet.
    int PendingPlacements() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // A colour given to the view (a layout's "backcolor") is the colour of the
    // area the tiles lie on.
    void changeEvent(QEvent *event) override;

private:
    struct Private;
    void ViewMouseMove(QPoint viewportPos);
    void PreviewTimerEvent();
    QWidget *TileAt(QPoint viewportPos) const;
    void TileDestroyed(QObject *tile);
    void ApplyPendingPlacements();
    void ViewportResized();
    friend class TImageListViewContent;
    bool ContentEvent(QEvent *event);
    void PaintItems(QPainter &painter, const QRect &exposed);
    void ScheduleItemLayout();
    void FlushItemLayout();
    void RepaintItems();

    std::unique_ptr<Private> d;
    QList<QWidget *> m_selectedPositions;
    bool m_horizCenter = false;
    bool m_allowMultiSelect = true;
    bool m_wrapLines = true;
    bool m_allowPositionDragDrop = false;
    bool m_enablePreviewPane = false;
    bool m_isDragging = false;
    bool m_kineticScrolling = false;
    int m_tag = 0;
    TImageListViewPreviewPaneOptions m_previewPaneOptions =
        TImageListViewPreviewPaneOption::poDelayed | TImageListViewPreviewPaneOption::poCloseOnClick;
    TImageListViewPositionParameters m_positioning;
    std::int64_t m_lastDblClickTick = 0;
    // When the finger made the last double click and the pointer event being
    // handled, by the display's stamps (TFingerTime), when they tell.
    std::optional<qint64> m_lastDblClickAt;
    std::optional<qint64> m_handlingAt;
    // Whether a drag may start now: not within a moment of a double click (the
    // finger that double-tapped still rests), by the stamps when both tell.
    bool DragAllowedAfterDblClick() const;
    QWidget *m_previewedTile = nullptr;
    QWidget *m_clickedTile = nullptr;
};

} // namespace pelvaro
