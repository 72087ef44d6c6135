/*
 * Tests the image list view with tiles that are real widgets, along with the scroll box and the
 * pointer tools in the same source folder. Fixtures build on one another: the base one owns a
 * shown view and remembers its tiles, and the drag and preview fixtures add recorded callbacks and
 * a simulated clock, timers or pointer. The tests send mouse events straight to the tiles and
 * compare ids, positions and callback events. Clock, pointer source and desktop probe are static,
 * so whoever replaces them puts them back.
 */
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uinputdevicetools.h"
#include "system/uexception.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"
#include "tst_imagelistview_support.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tst_imagelistview {

using namespace pelvaro;
using pelvaro::test::TestTile;

namespace {

// The view takes over the tiles added to it; the tiles vector holds plain pointers for lookup.
// After a tile is deleted its entry stays in the vector and must not be dereferenced, but the
// other indexes still match the tile ids.
struct ViewFixture
{
    explicit ViewFixture(int width, int height = 400)
    {
        view = std::make_unique<TImageListView>();
        // Hidden scroll bars take no room, so the viewport has the full width the column checks
        // count on.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(width, height);
        view->show();
    }
    std::vector<TestTile *> add(int count, int w, int h)
    {
        std::vector<TestTile *> out;
        for (int i = 0; i < count; ++i) {
            // Ids continue from the tiles already there, so a second call adds unique ids that
            // equal the index in tiles.
            auto *t = new TestTile(w, h, static_cast<int>(tiles.size()));
            view->AddPosition(t);
            tiles.push_back(t);
            out.push_back(t);
        }
        return out;
    }
    // The tests expect list order here, whatever order the tiles were clicked in.
    std::vector<int> selectedIds()
    {
        std::vector<int> ids;
        for (QWidget *w : view->GetSelectedPositions())
            ids.push_back(static_cast<TestTile *>(w)->Id());
        return ids;
    }
    std::unique_ptr<TImageListView> view;
    std::vector<TestTile *> tiles;
};

} // namespace

// Checks the column count and the tile places for a table of widths. A 100-pixel tile counts as
// 110.5 pixels: 500 / 110.5 = 4.5 gives four columns, 300 / 110.5 = 2.7 gives two, and a view
// narrower than a tile still gets one.
TEST(ImageListViewGrid, ColumnsAndPlacesFollowTheWidth)
{
    struct Case
    {
        const char *name;
        // A tag of 0 leaves the column count to the width; a tag of 3 forces three columns even
        // where 900 pixels would hold eight.
        int viewWidth, tiles, tileWidth, tag;
        bool center, wrap;
        // xOffset is the extra shift from centring. Four tiles and three gaps of 7 are 421 pixels
        // wide; in a 500-pixel view an offset of 32 on top of the margin of 7 leaves 39 pixels on
        // the left and 40 on the right.
        int columns, xOffset;
        std::vector<int> firstRowX;
    };
    const std::vector<Case> cases = {
        {"no tiles", 500, 0, 0, 0, false, true, 5, 0, {}},
        {"four fit", 500, 4, 100, 0, false, true, 4, 0, {7, 114, 221, 328}},
        {"centred", 500, 4, 100, 0, true, true, 4, 32, {39, 146, 253, 360}},
        {"fixed by tag", 900, 6, 100, 3, false, true, 3, 0, {7, 114, 221}},
        {"narrower than a tile", 50, 3, 100, 0, false, true, 1, 0, {7}},
        {"narrower, centred", 50, 3, 100, 0, true, true, 1, 0, {7}},
        {"wider than the view, fixed, centred", 300, 4, 100, 4, true, true, 4, 0, {7, 114, 221, 328}},
        {"one row", 300, 5, 100, 0, false, false, 2, 0, {7, 114, 221, 328, 435}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f(c.viewWidth);
        f.view->SetTag(c.tag);
        f.view->SetHorizCenter(c.center);
        f.view->SetWrapLines(c.wrap);
        f.add(c.tiles, c.tileWidth, 80);
        f.view->ArrangePositions();
        EXPECT_EQ(f.view->Positioning().Columns, c.columns);
        EXPECT_EQ(f.view->Positioning().XOffset, c.xOffset);
        // Compares as many tiles as the case lists. Without line wrapping, five tiles run on in
        // one row although the column count is 2.
        for (size_t i = 0; i < c.firstRowX.size(); ++i) {
            EXPECT_EQ(f.tiles[i]->x(), c.firstRowX[i]) << "tile " << i;
            EXPECT_EQ(f.tiles[i]->y(), 0) << "tile " << i;
        }
        if (c.wrap && c.tiles > c.columns) { // the next row starts 10 pixels below the first
            EXPECT_EQ(f.tiles[static_cast<size_t>(c.columns)]->pos(), QPoint(f.tiles[0]->x(), 90));
        }
    }
}

// Follows 50 tiles through a resize, scrolling and a deletion. Tiles far from the visible rows may
// lag behind their cells, so the test accepts a wrong place as long as it cannot be seen.
TEST(ImageListViewGrid, FiftyTilesWrapAndFollowAResize)
{
    ViewFixture f(600, 300);
    // Moves the whole grid down by 4 pixels, which the expected positions and the content height
    // include.
    f.view->Positioning().OffsetY = 4;
    f.add(50, 100, 80);
    f.view->ArrangePositions();
    auto expected = [](int i, int columns) { return QPoint(7 + (i % columns) * 107, 4 + (i / columns) * 90); };
    ASSERT_EQ(f.view->Positioning().Columns, 5); // Trunc(600 / 110.5)
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(f.tiles[size_t(i)]->pos(), expected(i, 5)) << "tile " << i;

    // Narrower: three columns. Tiles near the visible rows are in their cells at
    // once; no tile shows at a stale place; scrolling brings the rest in.
    f.view->resize(350, 300);
    ASSERT_EQ(f.view->Positioning().Columns, 3);
    // Tests a tile that is not in its cell in two ways: its present place must not be visible, and
    // the cell it belongs in must not be visible either, as that would show a hole.
    auto check = [&] {
        // Scroll values and viewport size together give the visible area in content coordinates,
        // the same system the tile positions use.
        const QRect visible(f.view->horizontalScrollBar()->value(), f.view->verticalScrollBar()->value(),
                            f.view->viewport()->width(), f.view->viewport()->height());
        for (int i = 0; i < 50; ++i) {
            const TestTile *t = f.tiles[size_t(i)];
            const QPoint want = expected(i, 3);
            if (t->pos() != want) {
                EXPECT_FALSE(visible.intersects(t->geometry())) << "stale tile " << i << " is visible";
                EXPECT_FALSE(visible.intersects(QRect(want, t->size()))) << "tile " << i << " missing";
            }
        }
    };
    check();
    // 50 tiles in three columns need 17 rows, so the height is 4 + 1360 + 160 = 1524.
    EXPECT_EQ(f.view->Content()->height(), 4 + 17 * 80 + 16 * 10);
    for (int value : {500, 1000, f.view->verticalScrollBar()->maximum()}) {
        f.view->verticalScrollBar()->setValue(value);
        check();
    }
    EXPECT_EQ(f.tiles[49]->pos(), expected(49, 3));

    // Deleting leaves the others in place; the next arrangement closes the gap.
    f.view->DeletePosition(f.tiles[0]);
    EXPECT_EQ(f.view->PositionCount(), 49);
    // Tile 49 is still in cell 49 (row 16, column 1) although only 49 tiles remain. Arranging
    // again moves it to cell 48, in column 0 of the same row.
    EXPECT_EQ(f.tiles[49]->pos(), expected(49, 3));
    f.view->ArrangePositions();
    EXPECT_EQ(f.tiles[49]->pos(), expected(48, 3));
}

// The widest tile sets the cell width for the whole grid: with 150 the second tile starts at 7 +
// 157 = 164, and at 114 once the widest is 100 again.
TEST(ImageListViewGrid, TheWidestTileSetsTheCellAndAShrinkIsNoticed)
{
    ViewFixture f(500);
    f.add(3, 100, 80);
    auto wide = f.add(1, 150, 80);
    f.view->ArrangePositions();
    EXPECT_EQ(f.view->Positioning().TileWidth, 150);
    EXPECT_EQ(f.tiles[1]->x(), 7 + 157);
    // The tile is resized directly, not through the view, so ArrangePositions has to measure the
    // tiles again instead of keeping the earlier maximum.
    wide[0]->resize(60, 80);
    f.view->ArrangePositions();
    EXPECT_EQ(f.view->Positioning().TileWidth, 100);
    EXPECT_EQ(f.tiles[1]->x(), 114);
    f.view->Clear();
    EXPECT_EQ(f.view->PositionCount(), 0);
    // With no tiles left the column count returns to 5, as in the "no tiles" case above.
    EXPECT_EQ(f.view->Positioning().Columns, 5);
}

// Runs one chain of clicks in which each result is the starting point of the next, so the order of
// the steps matters.
TEST(ImageListViewSelection, ClickCtrlAndShift)
{
    ViewFixture f(800);
    f.add(10, 100, 80);
    std::vector<int> clicked;
    f.view->OnPositionClick = [&](QWidget *w) { clicked.push_back(static_cast<TestTile *>(w)->Id()); };

    test::click(f.tiles[5]);
    test::click(f.tiles[7], Qt::ControlModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{5, 7}));
    // Shift from the selected tile furthest down back to tile 2.
    test::click(f.tiles[2], Qt::ShiftModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // Ctrl toggles one off, the rest stay.
    test::click(f.tiles[4], Qt::ControlModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{2, 3, 5, 6, 7}));
    // A plain click leaves only the clicked tile.
    test::click(f.tiles[9]);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{9}));
    // Clicks are reported once each, including the ctrl click that took tile 4 out of the
    // selection.
    EXPECT_EQ(clicked, (std::vector<int>{5, 7, 2, 4, 9}));
    EXPECT_EQ(f.view->SelectedPositions().size(), 1);
    EXPECT_EQ(f.view->ClickedTile(), f.tiles[9]);
}

TEST(ImageListViewSelection, WithoutMultiSelectCtrlAndShiftActLikePlainClicks)
{
    ViewFixture f(800);
    f.add(6, 100, 80);
    f.view->SetAllowMultiSelect(false);
    test::click(f.tiles[1]);
    test::click(f.tiles[4], Qt::ShiftModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{4}));
    test::click(f.tiles[2], Qt::ControlModifier);
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{2}));
}

// The release goes to the tile that was pressed, as it would while Qt holds the mouse for it, but
// at x = 300, outside the tile's 100 pixels.
TEST(ImageListViewSelection, ReleasingOutsideTheTileIsNoClick)
{
    ViewFixture f(800);
    f.add(3, 100, 80);
    int clicks = 0;
    f.view->OnPositionClick = [&](QWidget *) { ++clicks; };
    test::sendMouse(f.tiles[1], QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    test::sendMouse(f.tiles[1], QEvent::MouseButtonRelease, {300, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
}

namespace {

// Replaces the real drag with a starter that just notes the tile. The view therefore counts as
// dragging until a test calls PositionEndDrag itself.
struct DragFixture : ViewFixture
{
    DragFixture() : ViewFixture(800)
    {
        add(6, 100, 80);
        view->SetAllowPositionDragDrop(true);
        view->SetDragStarter([this](TImageListView *, QWidget *tile) { dragged.push_back(tile); });
        view->OnPositionClick = [this](QWidget *w) { clicked.push_back(w); };
        Services::SetClock([this] { return QDateTime::fromMSecsSinceEpoch(now, Qt::UTC); });
    }
    // The clock captures this fixture and would read a destroyed object if it stayed installed.
    ~DragFixture() { Services::SetClock(nullptr); }
    // The move reports no button of its own but the left one as held, which is how Qt describes
    // moving with a pressed button. No release follows.
    void pressAndMove(QWidget *tile)
    {
        test::sendMouse(tile, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
        test::sendMouse(tile, QEvent::MouseMove, {12, 11}, Qt::NoButton, Qt::LeftButton);
    }
    // Milliseconds since 1970; a test moves time on by adding to it.
    std::int64_t now = 1'700'000'000'000;
    std::vector<QWidget *> dragged;
    std::vector<QWidget *> clicked;
};

} // namespace

// Sends a move with the left button held but no press before it. The drag itself must then select
// tile 3, take the selection from tile 0 and report the click.
TEST(ImageListViewDrag, PressAndMoveSelectsAndStartsADrag)
{
    DragFixture f;
    test::click(f.tiles[0]);
    f.clicked.clear();
    // The press itself does not select in this test: a tile that leaves its
    // selection alone on press is selected by the drag.
    f.tiles[3]->SetSelected(false);
    test::sendMouse(f.tiles[3], QEvent::MouseMove, {12, 11}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(f.view->IsDragging());
    EXPECT_EQ(f.dragged, (std::vector<QWidget *>{f.tiles[3]}));
    EXPECT_EQ(f.clicked, (std::vector<QWidget *>{f.tiles[3]}));
    EXPECT_EQ(f.selectedIds(), (std::vector<int>{3}));
    // Moving on does not start a second drag; the release ends no click.
    test::sendMouse(f.tiles[3], QEvent::MouseMove, {30, 11}, Qt::NoButton, Qt::LeftButton);
    test::sendMouse(f.tiles[3], QEvent::MouseButtonRelease, {30, 11}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.dragged.size(), 1u);
    EXPECT_EQ(f.clicked.size(), 1u);
    // The starter left the drag open, so it is ended here. After that no drag cursor may remain
    // set for the application.
    f.view->PositionEndDrag(f.tiles[3], nullptr, {});
    EXPECT_FALSE(f.view->IsDragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Checks the pause between a double click and a drag at its boundary: 500 ms after the double
// click a move starts nothing, at 501 ms it does.
TEST(ImageListViewDrag, NoDragRightAfterADoubleClickOrWhenNotAllowed)
{
    DragFixture f;
    int dbl = 0;
    f.view->OnPositionDblClick = [&](QWidget *) { ++dbl; };
    test::sendMouse(f.tiles[2], QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(f.view->LastDblClickTick(), f.now);
    f.now += 500;
    f.pressAndMove(f.tiles[2]);
    EXPECT_TRUE(f.dragged.empty());
    f.now += 1;
    f.pressAndMove(f.tiles[2]);
    EXPECT_EQ(f.dragged.size(), 1u);
    // The open drag is closed first, so that the next check shows the effect of forbidding drags
    // and not of one still running.
    f.view->PositionEndDrag(f.tiles[2], nullptr, {});

    f.view->SetAllowPositionDragDrop(false);
    f.pressAndMove(f.tiles[4]);
    EXPECT_EQ(f.dragged.size(), 1u);
    EXPECT_FALSE(f.view->IsDragging());
}

namespace {

// Sets up what the preview depends on: an active window, a pointer position and timers. All three
// are simulated or set by hand, so the tests need no real pointer and no waiting.
struct PreviewFixture : ViewFixture
{
    PreviewFixture() : ViewFixture(800)
    {
        add(6, 100, 80);
        view->SetEnablePreviewPane(true);
        view->OnPreviewPaneChange = [this](TImageListViewPreviewAction a, QWidget *w) { events.push_back({a, w}); };
        // Previews appear just for an active window, as the test without one shows.
        QApplication::setActiveWindow(view.get());
        TInputDeviceTools::SetCursorPosProvider([this] { return cursor; });
    }
    // Members of this class are destroyed before those of its base, so the timers would go before
    // the view that the base owns. Resetting the view here turns that order round; the pointer
    // source is removed because it captures this fixture.
    ~PreviewFixture()
    {
        TInputDeviceTools::SetCursorPosProvider(nullptr);
        TInputDeviceTools::SetInputDesktopProbe(nullptr);
        view.reset(); // before the simulated timers go
    }
    // The pointer rests on a tile (or on the view's empty area).
    void moveTo(QWidget *w, QPoint pos = {20, 20})
    {
        // The pointer position is set before the event is sent, so that code asking for it during
        // the event gets the new place.
        cursor = w->mapToGlobal(pos);
        test::sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    }
    using Event = std::pair<TImageListViewPreviewAction, QWidget *>;
    // Time for the preview passes when a test calls Advance.
    TSimulatedTimers timers;
    QPoint cursor;
    // Events in the order received; paHide comes with a null tile.
    std::vector<Event> events;
};

constexpr auto paUpdate = TImageListViewPreviewAction::paUpdate;
constexpr auto paHide = TImageListViewPreviewAction::paHide;

} // namespace

// Checks the one-second delay to the millisecond: nothing after 999 ms, one update at 1000. The
// later steps cover the repeat every 200 ms, the change to another tile without delay, and hiding.
TEST(ImageListViewPreview, RestingOnATileShowsItsPreviewAfterOneSecond)
{
    PreviewFixture f;
    f.moveTo(f.tiles[1]);
    f.timers.Advance(999);
    EXPECT_TRUE(f.events.empty());
    f.timers.Advance(1);
    ASSERT_EQ(f.events, (std::vector<PreviewFixture::Event>{{paUpdate, f.tiles[1]}}));
    EXPECT_EQ(f.view->PreviewedTile(), f.tiles[1]);
    // While shown, the preview follows every 200 ms.
    f.timers.Advance(200);
    EXPECT_EQ(f.events.size(), 2u);

    // Without the delay option the next tile is announced at once.
    f.view->SetPreviewPaneOptions(TImageListViewPreviewPaneOption::poCloseOnClick);
    f.events.clear();
    f.moveTo(f.tiles[2]);
    EXPECT_EQ(f.events, (std::vector<PreviewFixture::Event>{{paUpdate, f.tiles[2]}}));

    // Leaving the tiles hides it within 200 ms.
    f.events.clear();
    // Six tiles fill one row of 80 pixels, so (400, 300) is on the empty area of the content.
    f.moveTo(f.view->Content(), {400, 300});
    f.timers.Advance(200);
    EXPECT_EQ(f.events, (std::vector<PreviewFixture::Event>{{paHide, nullptr}}));
    EXPECT_EQ(f.view->PreviewedTile(), nullptr);
    // Once hidden, the preview must not report again, however long the pointer stays away.
    f.timers.Advance(5000);
    EXPECT_EQ(f.events.size(), 1u);
}

// Uses the default options, with the delay on. The full second applies to the first preview; while
// one is shown, the next tile follows at the 200 ms tick.
TEST(ImageListViewPreview, DelayedModeWaitsAndAClickClosesThePreview)
{
    PreviewFixture f;
    f.moveTo(f.tiles[1]);
    f.timers.Advance(1000);
    f.events.clear();
    f.moveTo(f.tiles[2]); // delayed: nothing at once, the next tick moves on
    EXPECT_TRUE(f.events.empty());
    f.timers.Advance(200);
    EXPECT_EQ(f.events, (std::vector<PreviewFixture::Event>{{paUpdate, f.tiles[2]}}));

    f.events.clear();
    // The click closes the preview, but the hiding is reported at the next tick.
    test::click(f.tiles[2]);
    f.timers.Advance(200);
    EXPECT_EQ(f.events, (std::vector<PreviewFixture::Event>{{paHide, nullptr}}));
    // It stays closed on that tile ...
    f.moveTo(f.tiles[2], {30, 30});
    f.timers.Advance(3000);
    // The count stays at the one hide event, although the pointer moved within tile 2 and three
    // seconds passed.
    EXPECT_EQ(f.events.size(), 1u);
    // ... until the pointer reaches another one.
    f.moveTo(f.tiles[3]);
    f.timers.Advance(1000);
    EXPECT_EQ(f.events.back(), (PreviewFixture::Event{paUpdate, f.tiles[3]}));
}

// Covers two ways to get no preview: no active window, and the preview pane switched off.
TEST(ImageListViewPreview, NothingWithoutAnActiveFormOrAListener)
{
    PreviewFixture f;
    QApplication::setActiveWindow(nullptr);
    f.moveTo(f.tiles[1]);
    f.timers.Advance(3000);
    EXPECT_TRUE(f.events.empty());

    QApplication::setActiveWindow(f.view.get());
    f.view->SetEnablePreviewPane(false);
    f.moveTo(f.tiles[1]);
    f.timers.Advance(3000);
    EXPECT_TRUE(f.events.empty());
    // With the pane switched off, no timer may be left running either.
    EXPECT_EQ(f.timers.ActiveCount(), 0);
}

// Walks through the static settings in turn. A probe that answers false makes the position (0, 0);
// with checking switched off the same probe is ignored and (321, 123) comes back.
TEST(InputDeviceTools, LockedDesktopGivesTheOriginAndErrorsPassThrough)
{
    TInputDeviceTools::SetCursorPosProvider([] { return QPoint(321, 123); });
    EXPECT_EQ(TInputDeviceTools::GetCursorPos(), QPoint(321, 123));
    TInputDeviceTools::SetInputDesktopProbe([] { return false; });
    EXPECT_FALSE(TInputDeviceTools::IsInputDesktopAvailable());
    EXPECT_EQ(TInputDeviceTools::GetCursorPos(), QPoint(0, 0));
    TInputDeviceTools::SetInputDesktopChecking(false);
    EXPECT_EQ(TInputDeviceTools::GetCursorPos(), QPoint(321, 123));
    // Checking is restored and the probe removed before the throwing source is set, so the
    // exception is what decides the result.
    TInputDeviceTools::SetInputDesktopChecking(true);
    TInputDeviceTools::SetInputDesktopProbe(nullptr);
    TInputDeviceTools::SetCursorPosProvider([]() -> QPoint { throw Exception("pointer not readable"); });
    EXPECT_THROW(TInputDeviceTools::GetCursorPos(), Exception);
    TInputDeviceTools::SetCursorPosProvider(nullptr);
}

// The picture must stay fixed to the viewport while the content scrolls. Its blue corner serves as
// a marker: seen at (2, 2) with scroll 0 and 250, it shows that the picture did not move along.
TEST(ScrollboxCrack, BackgroundStaysAtTheVisibleOriginWhileScrolling)
{
    TScrollboxCrack box;
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a frame the viewport fills the box's 100 x 100 pixels, so the sampled points need no
    // correction.
    box.setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->resize(100, 1000);
    box.setWidget(content);
    box.resize(100, 100);
    QImage picture(150, 150, QImage::Format_RGB32); // larger than the client area
    picture.fill(Qt::red);
    // The temporary painter is destroyed at the end of this statement, so the picture is finished
    // before it is handed over.
    QPainter(&picture).fillRect(0, 0, 10, 10, Qt::blue);
    box.SetBackgroundBitmap(picture);
    box.show();

    for (int scroll : {0, 250}) {
        box.verticalScrollBar()->setValue(scroll);
        const QImage shot = box.viewport()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::blue)) << "scroll " << scroll;
        EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::red)) << "scroll " << scroll;
    }
}

// The box must pass keys to OnKeyDown and not act on them: Down does not scroll, although the
// content is ten times as high as the box, and Tab and Return arrive too.
TEST(ScrollboxCrack, EveryKeyGoesToItsOwnEventOnly)
{
    TScrollboxCrack box;
    auto *content = new QWidget;
    content->resize(100, 1000);
    box.setWidget(content);
    box.resize(100, 100);
    box.show();
    std::vector<int> keys;
    box.OnKeyDown = [&](TScrollboxCrack *, int &key, Qt::KeyboardModifiers m) {
        // The handler is expected to get no modifier even though the events below carry shift.
        EXPECT_EQ(m, Qt::NoModifier);
        keys.push_back(key);
    };
    for (int key : {int(Qt::Key_Down), int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier);
        QApplication::sendEvent(&box, &press);
    }
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return}));
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
}

// A notch is 120 units, so -240 scrolls two notches or 40 pixels down, and +120 then goes back one
// to 20.
TEST(ImageListView, WheelScrollsTwentyPixelsPerNotch)
{
    ViewFixture f(350, 200);
    f.add(30, 100, 80);
    const QPoint at(50, 50);
    QWheelEvent down(QPointF(at), QPointF(f.view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &down);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 40);
    QWheelEvent up(QPointF(at), QPointF(f.view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &up);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), 20);
}

// The handler deletes the very tile whose mouse release is still being handled. The list drops it
// at once, so tile 2 moves to index 1, while the object itself lives on until the deferred delete
// is carried out.
TEST(ImageListView, ATileDeletedByItsOwnClickIsFreedSafely)
{
    ViewFixture f(800);
    f.add(4, 100, 80);
    f.view->OnPositionClick = [&](QWidget *w) { f.view->DeletePosition(w); };
    QPointer<QWidget> gone(f.tiles[1]);
    test::click(f.tiles[1]);
    EXPECT_EQ(f.view->PositionCount(), 3);
    EXPECT_EQ(f.view->IndexOfPosition(f.tiles[2]), 1);
    // Deferred deletes wait for the event loop, which is not running in this test, so they are
    // carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // A tile the screen deletes itself leaves the list as well.
    delete f.tiles[3];
    EXPECT_EQ(f.view->PositionCount(), 2);
    f.view->ArrangePositions();
    // Tiles 0 and 2 remain, so tile 2 takes the second cell at x = 114.
    EXPECT_EQ(f.tiles[2]->x(), 114);
}

TEST(ImageListView, EveryTileInViewIsShownInItsCellWhileScrolling)
{
    // Tiles out of view are shown only when they come into view: none may be
    // missing from the visible rows, whether the view was shown before or after
    // its tiles were added, after scrolling and after a re-arrangement.
    const auto check = [](TImageListView &view, const std::vector<TestTile *> &tiles, const char *when) {
        SCOPED_TRACE(when);
        const QRect visible(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value(),
                            view.viewport()->width(), view.viewport()->height());
        int inView = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const QRect cell(view.GetTilePos(static_cast<int>(i), 100, 80), QSize(100, 80));
            if (!visible.intersects(cell))
                continue;
            ++inView;
            EXPECT_TRUE(tiles[i]->isVisible()) << "tile " << i;
            EXPECT_EQ(tiles[i]->geometry(), cell) << "tile " << i;
        }
        // Without a tile in view the loop would have checked nothing and still passed.
        EXPECT_GT(inView, 0);
    };
    // Before any scrolling, what never came into view is not shown either
    // (showing is most of a tile's cost).
    const auto outOfViewHidden = [](TImageListView &view, const std::vector<TestTile *> &tiles, const char *when) {
        SCOPED_TRACE(when);
        // The area starts at (0, 0), so this check fits just a view that has not been scrolled.
        const QRect visible(QPoint(0, 0), view.viewport()->size());
        int hidden = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (visible.intersects(QRect(view.GetTilePos(static_cast<int>(i), 100, 80), QSize(100, 80))))
                continue;
            ++hidden;
            EXPECT_FALSE(tiles[i]->isVisible()) << "tile " << i;
        }
        EXPECT_GT(hidden, 0);
    };

    // Three columns and 300 pixels show rows 0 to 3, so 12 of the 60 tiles are in view and 48 are
    // not.
    ViewFixture f(350, 300);
    f.add(60, 100, 80);
    f.view->ArrangePositions();
    check(*f.view, f.tiles, "shown first");
    outOfViewHidden(*f.view, f.tiles, "shown first");
    for (int value : {150, 700, f.view->verticalScrollBar()->maximum()}) {
        f.view->verticalScrollBar()->setValue(value);
        check(*f.view, f.tiles, "scrolled");
    }
    // The view is widened while scrolled to the end. Five columns need fewer rows, so other tiles
    // come into view and must be shown at once.
    f.view->resize(600, 300);
    check(*f.view, f.tiles, "wider");
    f.view->verticalScrollBar()->setValue(0);
    check(*f.view, f.tiles, "back at the top");

    // The second view gets its tiles and their places before it is shown, so showing it must bring
    // up the visible tiles and no others.
    TImageListView later;
    later.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    later.resize(350, 300);
    std::vector<TestTile *> tiles;
    for (int i = 0; i < 60; ++i) {
        tiles.push_back(new TestTile(100, 80, i));
        later.AddPosition(tiles.back());
    }
    later.ArrangePositions();
    later.show();
    check(later, tiles, "filled, then shown");
    outOfViewHidden(later, tiles, "filled, then shown");
    later.verticalScrollBar()->setValue(later.verticalScrollBar()->maximum());
    check(later, tiles, "filled, shown and scrolled");
}

}  // namespace tst_imagelistview
