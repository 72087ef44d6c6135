/*
 * Tests the image list view when its entries are plain data objects instead of widgets, with lists
 * of up to 10000 items. A fixture fills a view with numbered items that count their own drawing,
 * and sends mouse events to the content widget, since the items have no widget to receive them.
 * The tests compare ids, cell geometry and paint counts to show that drawing stays limited to the
 * visible rows and that selection, hints, sorting, scrolling and dragging find the right item.
 * Cells are 100 x 80 with gaps of 7 and 10 pixels, so a column starts every 107 pixels and a row
 * every 90.
 */
#include "gui/skin/uimagelistview.h"
#include "tst_imagelistview_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tst_imagelistitems {

using namespace pelvaro;

// An entry held as data that counts how often it was drawn.
class CountingItem : public IImageListViewItem
{
public:
    // The counter is borrowed, not owned, and must outlive the item.
    CountingItem(int id, int *paints) : m_id(id), m_paints(paints) {}
    void Paint(QPainter &painter, const QRect &rect, bool selected) const override
    {
        // Paint is const, yet it can count because the counter lies outside the item.
        ++*m_paints;
        // The two plain colours let a test tell from one pixel that a cell was drawn and whether
        // its item was selected.
        painter.fillRect(rect, selected ? Qt::red : Qt::gray);
    }
    QString ToolTip(QPoint, QSize) const override { return QStringLiteral("item %1").arg(m_id); }
    int Id() const { return m_id; }

private:
    int m_id;
    int *m_paints;
};

// Makes a shown view with count items whose ids equal their starting indexes. After sorting or
// deleting, id and index differ, which is how the tests see that an item has moved.
struct ItemsFixture
{
    explicit ItemsFixture(int count, int width = 600, int height = 400)
    {
        view = std::make_unique<TImageListView>();
        // Hidden scroll bars take no width from the viewport, so the column count follows from the
        // given width alone. Their value and maximum can still be used to scroll.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->SetItemSize(QSize(100, 80));
        view->resize(width, height);
        view->show();
        for (int i = 0; i < count; ++i)
            view->AddItem(std::make_unique<CountingItem>(i, &paints));
        // Lets the pending show and layout events run before a test measures or counts something.
        QApplication::processEvents();
    }
    // The cast holds because the fixture and its tests add no other kind of item.
    int id(int index) const { return static_cast<const CountingItem *>(view->Item(index))->Id(); }
    // Ids come in the order SelectedItems gives, which the tests expect to be list order and not
    // tap order: tapping 9003 and then 9001 with shift gives 9001, 9002, 9003.
    std::vector<int> selectedIds() const
    {
        std::vector<int> ids;
        for (IImageListViewItem *item : view->SelectedItems())
            ids.push_back(static_cast<CountingItem *>(item)->Id());
        return ids;
    }
    // A finger's tap on the item at index (scrolled into view first).
    void tap(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        view->EnsureItemVisible(index);
        // ItemRect is in content coordinates, so its centre can be sent to the content widget
        // without allowing for the scroll position.
        const QPoint at = view->ItemRect(index).center();
        QWidget *content = view->Content();
        test::sendMouse(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        test::sendMouse(content, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Declared before view, so it is destroyed after it: the items that point here are gone first.
    int paints = 0;
    std::unique_ptr<TImageListView> view;
};

// Counts children at every depth, without w itself.
int widgetsUnder(const QWidget *w)
{
    return static_cast<int>(w->findChildren<QWidget *>().size());
}

TEST(ImageListItems, ThousandsOfItemsMakeNoWidgetAndOnlyThoseInViewAreDrawn)
{
    // The empty view gives the baseline of viewport, content and scroll bar widgets. Equal counts
    // then mean that 10000 items added no widget.
    ItemsFixture empty(0);
    ItemsFixture f(10000);
    EXPECT_EQ(widgetsUnder(f.view.get()), widgetsUnder(empty.view.get()));
    EXPECT_EQ(f.view->ItemCount(), 10000);

    // 600 wide: five columns; the content holds every row.
    EXPECT_EQ(f.view->Positioning().Columns, 5);
    // 10000 items in five columns make 2000 rows with 1999 gaps between them; there is no gap
    // below the last row.
    EXPECT_EQ(f.view->Content()->height(), 2000 * 80 + 1999 * TImageListView::VerticalGap);

    // Showing the view may already have drawn items, so counting starts afresh just before the
    // grab.
    f.paints = 0;
    f.view->viewport()->grab();
    // Four rows of five are in a 400-pixel view; a row more at most.
    EXPECT_GT(f.paints, 0);
    // Rows start at 0, 90, 180, 270 and 360, so a fifth row is partly visible in 400 pixels: 5
    // rows of 5 make 25.
    EXPECT_LE(f.paints, 25);

    f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->maximum());
    f.paints = 0;
    const QImage bottom = f.view->viewport()->grab().toImage();
    EXPECT_LE(f.paints, 25);
    // The last item's cell is drawn at its place in the viewport.
    const QRect last = f.view->ItemRect(9999).translated(0, -f.view->verticalScrollBar()->value());
    EXPECT_EQ(bottom.pixelColor(last.center()), QColor(Qt::gray));
}

// Runs tables of taps far down the list and compares the whole selection after each tap. It also
// checks that a tap is reported as one click, even when ctrl takes the item out of the selection.
TEST(ImageListItems, TapsSelectAsOnTilesWithThousandsOfItems)
{
    struct Step
    {
        // An empty modifiers entry in the table means no key; selected lists the ids expected
        // after this step, not the ones it adds.
        int index;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selected;
    };
    struct Case
    {
        const char *name;
        bool multi;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a tap chooses one", true, {{9000, {}, {9000}}, {12, {}, {12}}}},
        {"ctrl adds and toggles", true,
         {{9000, {}, {9000}}, {9002, Qt::ControlModifier, {9000, 9002}}, {9000, Qt::ControlModifier, {9002}}}},
        {"shift adds the run from the last tap", true,
         {{8998, {}, {8998}}, {9003, Qt::ShiftModifier, {8998, 8999, 9000, 9001, 9002, 9003}},
          {5, {}, {5}}}},
        {"shift runs backwards too", true, {{9003, {}, {9003}}, {9001, Qt::ShiftModifier, {9001, 9002, 9003}}}},
        {"single choice ignores the keys", false,
         {{9000, {}, {9000}}, {9002, Qt::ControlModifier, {9002}}, {9005, Qt::ShiftModifier, {9005}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case keeps the selection and the last tapped item from leaking into
        // the next one.
        ItemsFixture f(10000);
        f.view->SetAllowMultiSelect(c.multi);
        std::vector<int> clicked;
        f.view->OnItemClick = [&](IImageListViewItem *item) {
            clicked.push_back(static_cast<CountingItem *>(item)->Id());
        };
        for (const Step &s : c.steps) {
            f.tap(s.index, s.modifiers);
            EXPECT_EQ(f.selectedIds(), s.selected) << "after tapping " << s.index;
            EXPECT_EQ(f.view->SelectedItemCount(), static_cast<int>(s.selected.size()));
            // Ends the test here if no click came, because back() on an empty vector is undefined.
            ASSERT_FALSE(clicked.empty());
            EXPECT_EQ(clicked.back(), s.index);
        }
        EXPECT_EQ(clicked.size(), c.steps.size());
    }
}

// Sends the sequence Qt produces for a double click: press, release, double click, release. The
// first release counts as the tap, the second must not, so taps stays at 1 while item 7 is opened
// and stays selected.
TEST(ImageListItems, ADoubleTapOpensAndItsReleaseIsNoTap)
{
    ItemsFixture f(50);
    int opened = -1;
    int taps = 0;
    f.view->OnItemDblClick = [&](IImageListViewItem *item) { opened = static_cast<CountingItem *>(item)->Id(); };
    f.view->OnItemClick = [&](IImageListViewItem *) { ++taps; };
    const QPoint at = f.view->ItemRect(7).center();
    QWidget *content = f.view->Content();
    test::sendMouse(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(content, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    test::sendMouse(content, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(content, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(opened, 7);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(f.selectedIds(), std::vector<int>{7});
}

// Asks which item lies under a viewport point for several layouts. Point (120, 95) is in column 1
// (x 114 to 213) and row 1 (y 90 to 169), so with five columns it is item 1 * 5 + 1 = 6. A point
// that hits no item gives -1.
TEST(ImageListItems, APointFindsTheItemOfItsCellAndNoneInTheGaps)
{
    struct Case
    {
        const char *name;
        // A columns value of 0 leaves the count to the view's width, which gives five here. Tiles
        // are widgets that take the first cells, ahead of the items.
        int tiles, columns, offsetY;
        bool center;
        QPoint point; // in the viewport
        int expected;
    };
    // Cells of 100 x 80 at x = 7 + 107 c, y = offsetY + 90 r.
    const std::vector<Case> cases = {
        {"first cell", 0, 0, 0, false, {10, 10}, 0},
        {"second row", 0, 0, 0, false, {120, 95}, 6},
        {"gap between columns", 0, 0, 0, false, {110, 10}, -1},
        {"gap between rows", 0, 0, 0, false, {10, 85}, -1},
        {"left margin", 0, 0, 0, false, {3, 10}, -1},
        {"right of the last column", 0, 3, 0, false, {330, 10}, -1},
        {"skin's columns", 0, 3, 0, false, {10, 95}, 3},
        {"skin's top offset", 0, 0, 40, false, {10, 20}, -1},
        {"below the top offset", 0, 0, 40, false, {10, 50}, 0},
        {"centred", 0, 3, 0, true, {10, 10}, -1},
        {"after two tiles", 2, 0, 0, false, {230, 10}, 0},
        {"on a tile", 2, 0, 0, false, {10, 10}, -1},
        {"past the last item", 0, 0, 0, false, {10, 300}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ItemsFixture f(0);
        f.view->SetHorizCenter(c.center);
        for (int i = 0; i < c.tiles; ++i)
            f.view->AddPosition(new test::TestTile(100, 80, i));
        // Twelve items end in the third row. Point (10, 300) falls in row 3, cell 15, which holds
        // nothing.
        for (int i = 0; i < 12; ++i)
            f.view->AddItem(std::make_unique<CountingItem>(i, &f.paints));
        f.view->SetSkinColumns(c.columns);
        f.view->SetSkinOffsetY(c.offsetY);
        // No events are processed after the settings change, so ItemAt has to answer from the
        // current layout and not from the last one painted.
        EXPECT_EQ(f.view->ItemAt(c.point), c.expected);
    }
}

TEST(ImageListItems, TheHintIsThatOfTheItemUnderThePointer)
{
    ItemsFixture f(40);
    QWidget *content = f.view->Content();
    for (int index : {0, 13}) {
        const QPoint at = f.view->ItemRect(index).center();
        // A help event carries the position twice, in the widget's coordinates and on the screen;
        // the content widget has to work out the item from it.
        QHelpEvent help(QEvent::ToolTip, at, content->mapToGlobal(at));
        QApplication::sendEvent(content, &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("item %1").arg(index));
    }
    // The tooltip is shared by the whole application, so it is removed before the next test.
    QToolTip::hideText();
}

// Tiles and items share one run of cells, tiles first. With one tile, item 0 is in cell 1 at x =
// 114; a second tile pushes it to cell 2 at x = 221, and deleting a tile moves it back.
TEST(ImageListItems, ItemsFollowTheTilesWhenATileComesOrGoes)
{
    ItemsFixture f(0);
    auto *first = new test::TestTile(100, 80, 0);
    f.view->AddPosition(first);
    for (int i = 0; i < 6; ++i)
        f.view->AddItem(std::make_unique<CountingItem>(i, &f.paints));
    QApplication::processEvents();
    EXPECT_EQ(f.view->ItemAt(QPoint(120, 10)), 0);
    f.view->AddPosition(new test::TestTile(100, 80, 1));
    QApplication::processEvents();
    EXPECT_EQ(f.view->ItemAt(QPoint(120, 10)), -1);
    EXPECT_EQ(f.view->ItemAt(QPoint(230, 10)), 0);
    // Five to a row: the last item is in the eighth cell (second row, third column).
    EXPECT_EQ(f.view->ItemRect(5).topLeft(), QPoint(221, 90));
    // Two rows need 80 + 10 + 80 = 170 pixels.
    EXPECT_GE(f.view->Content()->height(), 170);
    f.view->DeletePosition(first);
    QApplication::processEvents();
    EXPECT_EQ(f.view->ItemAt(QPoint(120, 10)), 0);
}

// Checks that selection belongs to items and not to indexes. Sorting 5000 items by falling id puts
// id k at index 4999 - k, so id 20 lands at 4979 and is still selected there.
TEST(ImageListItems, SortingAndDeletingKeepSelectionAndIndexWithThousandsOfItems)
{
    ItemsFixture f(5000);
    f.tap(10);
    f.tap(20, Qt::ControlModifier);
    // A positive result puts a behind b, so subtracting a's id from b's sorts downwards. The ids
    // stay below 5000, so the difference cannot overflow.
    f.view->OnItemSortCompare = [](const IImageListViewItem *a, const IImageListViewItem *b) {
        return static_cast<const CountingItem *>(b)->Id() - static_cast<const CountingItem *>(a)->Id();
    };
    f.view->SortItems();
    EXPECT_EQ(f.id(0), 4999);
    EXPECT_EQ(f.id(4999), 0);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{20, 10}));
    IImageListViewItem *twenty = f.view->Item(4979);
    EXPECT_EQ(f.view->IndexOfItem(twenty), 4979);
    EXPECT_TRUE(f.view->IsItemSelected(4979));

    // A tap after sorting hits the item now in that cell.
    f.tap(0, Qt::ControlModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{4999, 20, 10}));

    // The view owns its items, so twenty must not be used after this. The items behind it move up
    // by one, which brings id 19 to index 4979.
    f.view->DeleteItem(twenty);
    EXPECT_EQ(f.view->ItemCount(), 4999);
    EXPECT_EQ(f.view->SelectedItemCount(), 2);
    EXPECT_EQ(f.view->IndexOfItem(f.view->Item(4979)), 4979);
    EXPECT_EQ(f.id(4979), 19);
    QApplication::processEvents();
    // 4999 items still need 1000 rows, the last one holding four.
    EXPECT_EQ(f.view->Content()->height(), 1000 * 80 + 999 * TImageListView::VerticalGap);

    f.view->Clear();
    EXPECT_EQ(f.view->ItemCount(), 0);
    EXPECT_EQ(f.view->SelectedItemCount(), 0);
}

// Turns the wheel by 45 notches of 120 units, at 20 pixels a notch, which scrolls 900 pixels. The
// tap afterwards must use the scrolled position: row 10 times five columns gives item 50.
TEST(ImageListItems, AWheelScrollsAndATapThenHitsTheItemUnderTheFinger)
{
    ItemsFixture f(3000, 600, 300);
    const QPoint at(50, 50);
    QWheelEvent down(QPointF(at), QPointF(f.view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120 * 45),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &down);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 900);
    // 900 pixels down: the tenth row (90 pixels a row) is at the top.
    const int index = f.view->ItemAt(QPoint(10, 10));
    EXPECT_EQ(index, 50);
    // Mouse events go to the content widget, so the viewport point (10, 10) has to become the
    // content point (10, 910).
    const QPoint inContent = f.view->Content()->mapFrom(f.view->viewport(), QPoint(10, 10));
    test::sendMouse(f.view->Content(), QEvent::MouseButtonPress, inContent, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(f.view->Content(), QEvent::MouseButtonRelease, inContent, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.selectedIds(), std::vector<int>{50});
}

// Runs the same press, move and release with dragging forbidden and allowed. The drag starter is
// replaced by one that notes the item and ends the drag at once, so the release that follows
// arrives with no drag open.
TEST(ImageListItems, AnItemIsDraggedOutAfterAPressOnlyWhereDraggingIsAllowed)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        ItemsFixture f(30);
        f.view->SetAllowPositionDragDrop(allowed);
        std::vector<int> dragged;
        f.view->SetItemDragStarter([&](TImageListView *view, IImageListViewItem *item) {
            dragged.push_back(static_cast<CountingItem *>(item)->Id());
            view->PositionEndDrag(nullptr, nullptr, QPoint());
        });
        int taps = 0;
        f.view->OnItemClick = [&](IImageListViewItem *) { ++taps; };
        const QPoint at = f.view->ItemRect(4).center();
        QWidget *content = f.view->Content();
        test::sendMouse(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // Item 4 spans x 435 to 534, so 30 pixels right of its centre is still on it and the
        // release can count as a tap.
        test::sendMouse(content, QEvent::MouseMove, at + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        test::sendMouse(content, QEvent::MouseButtonRelease, at + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(dragged, allowed ? std::vector<int>{4} : std::vector<int>{});
        EXPECT_FALSE(f.view->IsDragging());
        // Chosen either way: by the drag or by the tap its release makes.
        EXPECT_EQ(f.selectedIds(), std::vector<int>{4});
        EXPECT_EQ(taps, 1);
    }
}

// Uses real time and QTest's mouse functions, because the kinetic scroller works out its speed
// from the time between moves. A drag must scroll without selecting; a tap on the resting list
// must select.
TEST(ImageListItems, AFingerDragScrollsThousandsOfItemsAndATapStillChooses)
{
    ItemsFixture f(3000, 420, 300);
    f.view->SetKineticScrolling(true);
    QScrollBar *bar = f.view->verticalScrollBar();
    // Without a scroll range the drag could not move anything and the later check would mean
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    QWidget *content = f.view->Content();
    const QPoint start = f.view->ItemRect(2).center();
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 12; ++step) {
        // The finger moves 15 pixels every 10 ms or so, 180 pixels in total.
        QTest::qWait(10);
        QTest::mouseMove(content, start - QPoint(0, step * 15));
    }
    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 180));
    QTest::qWait(300);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(f.view->SelectedItemCount(), 0);

    // Once the list is still (a tap on a moving list only stops it), a tap chooses.
    QScroller *scroller = QScroller::scroller(f.view->viewport());
    scroller->stop();
    QElapsedTimer still;
    still.start();
    // The wait is limited to ten seconds, so a scroller that fails to come to rest cannot hang the
    // run.
    while (scroller->state() != QScroller::Inactive && still.elapsed() < 10000)
        QTest::qWait(20);
    QPoint at(60, 150);
    // The list stops at an unpredictable offset, so the point may lie in a gap between rows. Steps
    // of 5 pixels leave a 10-pixel gap after two steps at most, and the limit keeps the point
    // inside the 300-pixel view.
    while (f.view->ItemAt(at) < 0 && at.y() < 250)
        at.ry() += 5;
    const int target = f.view->ItemAt(at);
    // Also stops the test when no item was found, as ItemAt then gives -1.
    ASSERT_GT(target, 2);
    QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, content->mapFrom(f.view->viewport(), at));
    EXPECT_EQ(f.selectedIds(), std::vector<int>{target});
}

} // namespace tst_imagelistitems
