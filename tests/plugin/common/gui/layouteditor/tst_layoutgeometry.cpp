// Turning points, handle squares, edge bands and the size cursors of turned
// areas, snapping to the raster and page lines, and the aspect-ratio keeper.

#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaaspectratiokeeper.h"
#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

#include "gui/skin/ukiosklook.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <numbers>

namespace tst_layoutgeometry {

using namespace pelvaro;

namespace {

// One turn to check. p is the point, c the rectangle whose centre it turns about, degrees the
// angle, and expected the whole-pixel result. A rectangle of zero size at (0, 0) puts the turning
// point at the origin, so those rows show the bare rotation and its rounding.
struct TurnCase
{
    QPoint p;
    QRect c; // left, top, width, height
    int degrees;
    QPoint expected;
};

TEST(LayoutAreaRotation, TurnsPointsClockwiseAboutTheTruncatedCentre)
{
    // The centre is the sum of both edges halved with truncation, where the right edge is left
    // plus width. For {-11, 0, 11, 0} that gives (-11 + 0) div 2 = -5, so the point (-5, 0) is its
    // own centre and stays; rounding down to -6 would send it to (-6, 1). In the 45 degree row the
    // offset (50, 0) becomes (35.36, 35.36), which added to (50, 50) rounds to (85, 85).
    const TurnCase cases[] = {
        {{10, 0}, {0, 0, 0, 0}, 90, {0, 10}},     // clockwise on the screen: +x goes to +y
        {{10, 0}, {0, 0, 0, 0}, -90, {0, -10}},
        {{10, 0}, {0, 0, 0, 0}, 180, {-10, 0}},
        {{5, 5}, {0, 0, 11, 11}, 90, {5, 5}},     // centre (5, 5): 11 div 2
        {{-5, 0}, {-11, 0, 11, 0}, 90, {-5, 0}},  // -11 div 2 = -5 (towards zero)
        {{100, 50}, {0, 0, 100, 100}, 45, {85, 85}},
        {{1, 0}, {0, 0, 0, 0}, 30, {1, 0}},       // 0.866 -> 1, 0.5 -> 0 (half to even)
        {{3, 0}, {0, 0, 0, 0}, 30, {3, 2}},       // 2.598 -> 3, 1.5 -> 2
    };
    for (const auto &c : cases) {
        // RotatePointAbout takes radians as a float, while the constructor of
        // TPluginLayoutAreaRotation used below takes whole degrees.
        const float a = static_cast<float>(c.degrees * std::numbers::pi / 180.0);
        EXPECT_EQ(TPluginLayoutAreaRotation::RotatePointAbout(c.p, c.c, a), c.expected)
            << c.p.x() << "," << c.p.y() << " by " << c.degrees;
    }
}

TEST(LayoutAreaRotation, CornersAndPointsTurnBackAndForth)
{
    // A quarter turn clockwise maps an offset (x, y) from the centre to (-y, x). The top-left
    // corner (100, 100) has the offset (-100, -50), which becomes (50, -100) and so lands on (250,
    // 50).
    const TPluginLayoutAreaRotation r(QRect(100, 100, 200, 100), 90);
    // Centre (200, 150): the 200 x 100 rectangle stands upright.
    EXPECT_EQ(r.Corners()[0], QPoint(250, 50));
    // The order of the corners follows the unturned rectangle: top-left, top-right, bottom-right,
    // bottom-left. The top-right one counts as (300, 100), left plus width, and not as the 299
    // that QRect::right() returns.
    EXPECT_EQ(r.Corners()[1], QPoint(250, 250));
    EXPECT_EQ(r.Corners()[2], QPoint(150, 250));
    EXPECT_EQ(r.Corners()[3], QPoint(150, 50));
    // (120, 110) turns to (240, 70) and back. At 90 degrees the results are whole numbers, so no
    // rounding stands between the two directions.
    EXPECT_EQ(r.RotatePointBack(r.RotatePoint({120, 110})), QPoint(120, 110));
    EXPECT_TRUE(r.IsRotated());
    EXPECT_FALSE(TPluginLayoutAreaRotation(QRect(0, 0, 10, 10), 0).IsRotated());
    // Four corners do not fit into three slots, so GetCorners has to throw before it returns.
    // FAIL() is reached if it does not, and the message must name the length it was given.
    QPoint three[3];
    try {
        r.GetCorners(QRect(0, 0, 1, 1), QRect(0, 0, 1, 1), three);
        FAIL() << "three slots accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "RotateRect: Invalid length 3 for APoints");
    }
}

TEST(LayoutAreaGeometry, EdgesAreInclusiveAndTouchingOverlaps)
{
    using namespace layoutgeometry;
    // The four numbers are left, top, right and bottom, not a width and height as in a QRect. With
    // both edges included, this one covers 10 to 20 in each direction, so x = 20 is inside and x =
    // 21 is the first pixel outside.
    const TAreaRect b{10, 10, 20, 20};
    EXPECT_TRUE(PtInRect(10, 20, b));
    EXPECT_FALSE(PtInRect(21, 20, b));
    EXPECT_TRUE(RectsOverlap({20, 20, 30, 30}, b));   // corner touches
    EXPECT_TRUE(RectsOverlap({0, 0, 40, 40}, b));     // b inside
    // One pixel beyond the right edge, and in the next check one below the bottom edge, is enough
    // to end the overlap; sharing column 20 or row 20 would still count.
    EXPECT_FALSE(RectsOverlap({21, 10, 30, 20}, b));
    EXPECT_FALSE(RectsOverlap({10, 21, 20, 30}, b));
}

TEST(LayoutAreaGeometry, HandleSquaresSitAtCornersAndMiddles)
{
    // The squares have sides of 5 and lie inside the bounds, so the far ones start at 100 - 5 = 95
    // and 51 - 5 = 46. The odd height makes the right middle come out whole (25.5 - 2.5), while
    // the even width leaves a half to be rounded for the top middle.
    const TPluginLayoutAreaSelectionRectangle s({0, 0, 100, 51});
    const auto r = s.HandleRects();
    EXPECT_EQ(r[0], (TAreaRect{0, 0, 5, 5}));
    EXPECT_EQ(r[1], (TAreaRect{0, 46, 5, 51}));
    EXPECT_EQ(r[3], (TAreaRect{95, 46, 100, 51}));
    EXPECT_EQ(r[4], (TAreaRect{48, 0, 53, 5}));  // 0 + round(50 - 2.5) = 48 (47.5 to even)
    EXPECT_EQ(r[6], (TAreaRect{95, 23, 100, 28})); // round(25.5 - 2.5) = 23
}

TEST(LayoutAreaGeometry, AFingerTakesTheNearestHandleAndLeavesTheMiddleToMove)
{
    // TouchSize is static and shared by all areas in the process, so its value is kept here and
    // put back at the end. The checks in between use EXPECT, which carries on after a failure and
    // so still reaches the last line.
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48; // reach 24 either side
    // Squares' centres: corners (2,2), (197,2), (2,97), (197,97); middles
    // (100,2), (100,97), (2,50), (197,50) (both sides longer than a finger);
    // the turn handle's square (76,124)-(124,172), a finger below the bottom
    // middle. The small area has its corners only; the flat one the middles of
    // its long sides too.
    const TPluginLayoutAreaSelectionRectangle large({0, 0, 200, 100});
    // Both sides of 30 are shorter than the 48 of a finger, so no middle handles exist here. In
    // the flat area below, 80 is long enough and 40 is not, which leaves it the top and bottom
    // middles.
    const TPluginLayoutAreaSelectionRectangle small({0, 0, 30, 30});
    const TPluginLayoutAreaSelectionRectangle flat({0, 0, 80, 40});
    constexpr std::uint8_t turn = TPluginLayoutAreaSelectionRectangle::kRotateHandle;
    struct Case
    {
        // Handles are numbered 1 left, 2 top, 3 right, 5 top-left, 7 bottom-left and 8
        // bottom-right; 0 means that the press moves the area. With rotate false the turn handle
        // is not a candidate, so the same point (100, 148) yields 0.
        const TPluginLayoutAreaSelectionRectangle *area;
        QPoint at;
        bool rotate;
        std::uint8_t handle;
        const char *why;
    } cases[] = {
        {&large, {2, 2}, true, 5, "on the drawn top-left square"},
        {&large, {-20, -20}, true, 5, "outside the corner, within reach"},
        {&large, {-25, 50}, true, 0, "beyond reach"},
        {&large, {-20, 50}, true, 1, "outside the left middle"},
        {&large, {20, 50}, true, 1, "inside, within a finger of the left middle"},
        {&large, {30, 50}, true, 0, "farther in than a finger: moves"},
        {&large, {100, 50}, true, 0, "the middle moves"},
        {&large, {100, -15}, true, 2, "above the top middle"},
        {&large, {60, -10}, true, 0, "between the top handles"},
        {&large, {215, 52}, true, 3, "right of the right middle"},
        {&large, {187, 87}, true, 8, "inside by the corner"},
        {&large, {192, 97}, true, 8, "inside by the corner's square"},
        {&large, {210, 90}, true, 8, "right of the corner"},
        {&large, {190, 110}, true, 8, "below the corner"},
        {&large, {205, 105}, true, 8, "beyond the bottom-right corner: the corner, no turn"},
        {&large, {100, 148}, true, turn, "on the turn handle, below the middle"},
        {&large, {120, 170}, true, turn, "at the edge of the turn handle's square"},
        {&large, {100, 148}, false, 0, "an area that does not turn has nothing there"},
        {&small, {15, 15}, true, 0, "a small area's middle moves"},
        {&small, {22, 22}, true, 0, "within half a finger of its middle: moves"},
        {&small, {5, 15}, true, 0, "no middle handles on short sides: moves"},
        {&small, {2, 4}, true, 5, "on the drawn top-left square"},
        {&small, {-10, 4}, true, 5, "beside the top-left corner"},
        {&small, {-10, 15}, true, 7, "left of the middle: the nearer corner"},
        {&small, {40, 40}, true, 8, "beyond the bottom-right corner: the corner"},
        {&small, {15, 78}, true, turn, "a small area turns from its handle below it"},
        {&flat, {23, 6}, true, 2, "nearer the top middle than the corner, within both: the middle"},
        {&flat, {14, 6}, true, 5, "nearer the corner than the top middle, within both: the corner"},
        {&flat, {40, -10}, true, 2, "above the middle of a long side: its middle"},
        {&flat, {-10, 15}, true, 5, "beside a short side: the nearer corner, it has no middle"},
    };
    // Reach is measured along each axis: (-20, -20) is 22 from the corner square's centre both
    // ways and hits, though the diagonal is about 31. Precedence shows in the small area: (22, 22)
    // is just 5 from a corner's centre but near the middle, so it moves, whereas (2, 4), also near
    // the middle, lies on a drawn square and takes that corner.
    for (const Case &c : cases)
        EXPECT_EQ(c.area->TouchHandleAt(c.at, c.rotate), c.handle) << c.why;
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

TEST(LayoutAreaGeometry, AFingerOfTheScreensTouchSizeReachesTheHandlesItSees)
{
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    // Zero stands for no fixed size: TouchExtent then derives the finger from the primary screen,
    // which needs a running QGuiApplication.
    TPluginLayoutAreaSelectionRectangle::TouchSize = 0;
    EXPECT_EQ(TPluginLayoutAreaSelectionRectangle::TouchExtent(),
              KioskLook::ForScreen(QGuiApplication::primaryScreen()->size()).minTouch);
    // Half of 64 gives a reach of 32. The first press is 28 from the centre (2, 2) on both axes,
    // and the one beyond the bottom-right corner is 25 from (370, 276); a reach of 24 would miss
    // them.
    TPluginLayoutAreaSelectionRectangle::TouchSize = 64; // 1920x1080
    const TPluginLayoutAreaSelectionRectangle area({0, 0, 373, 279});
    constexpr std::uint8_t turn = TPluginLayoutAreaSelectionRectangle::kRotateHandle;
    EXPECT_EQ(area.TouchHandleAt({30, 30}, true), 5);       // 30 px inside the top-left corner
    EXPECT_EQ(area.TouchHandleAt({343, 249}, true), 8);     // 30 px inside the bottom-right one
    EXPECT_EQ(area.TouchHandleAt({186, 30}, true), 2);      // 30 px below the top middle
    EXPECT_EQ(area.TouchHandleAt({395, 301}, true), 8);     // 22 px beyond the bottom-right corner
    // The turn handle is drawn inside the part a finger takes for it.
    const TAreaRect drawn = area.RotateTouchRect();
    // The point is computed from the handle's own rectangle, so the check keeps drawing and hit
    // testing together even if the handle is placed elsewhere.
    EXPECT_EQ(area.TouchHandleAt({(drawn.Left + drawn.Right) / 2, (drawn.Top + drawn.Bottom) / 2}, true), turn);
    EXPECT_EQ(area.TouchHandleAt({186, 140}, true), 0);     // the middle moves
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

TEST(LayoutAreaMouseHandler, EdgeBandsReachFivePixelsEitherSide)
{
    const TAreaRect b{100, 100, 200, 200};
    // Edges are numbered as the touch handles are: 1 left, 2 top, 3 right, 4 bottom, and 0 for
    // none. The left band runs from 95 to 105 inclusive, so 94 misses. At (100, 100) the left and
    // top bands cross, and the order of the tests decides for 1.
    struct Case { int x, y; int edge; } cases[] = {
        {95, 150, 1}, {105, 150, 1}, {94, 150, 0}, {200, 150, 3}, {205, 150, 3},
        {150, 95, 2}, {150, 204, 4}, {150, 150, 0}, {100, 100, 1}, // the left band is tested first
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPluginLayoutAreaAbstractMouseHandler::EdgeAt(b, c.x, c.y), c.edge) << c.x << "," << c.y;
}

TEST(LayoutAreaMouseHandler, SizeCursorsFollowTheTurnOfTheArea)
{
    // The field names speak of the edge, not of the arrow: a vertical edge is pulled sideways and
    // therefore shows crSizeWE when unturned. A size cursor points both ways, so half a turn
    // changes nothing: 180 equals 0, and -45 equals 135.
    struct Case { int degrees; int vertical; int horizontal; } cases[] = {
        {0, crSizeWE, crSizeNS},
        {45, crSizeNWSE, crSizeNESW},
        {90, crSizeNS, crSizeWE},
        {135, crSizeNESW, crSizeNWSE},
        {180, crSizeWE, crSizeNS},
        {-45, crSizeNESW, crSizeNWSE},
    };
    TPluginProjektPageLayoutImageArea model;
    for (const auto &c : cases) {
        TPluginLayoutArea area(&model, {100, 100, 300, 200}, {0, 0, 1000, 1000}, {}, c.degrees, 10);
        // The same two points are passed at each angle, so the differing cursors can come only
        // from the rotation the handler finds in its area.
        TPluginLayoutAreaMouseHandler handler(&area, nullptr);
        EXPECT_EQ(handler.ResizeCursorFor(true, {100, 100}, {300, 100}), c.vertical) << c.degrees;
        EXPECT_EQ(handler.ResizeCursorFor(false, {100, 100}, {300, 100}), c.horizontal) << c.degrees;
    }
}

TEST(LayoutEditorRasterSettings, PageLinesOfASpreadIncludeTheFold)
{
    TPluginProjektPageLayout layout;
    layout.SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    layout.PageWidth = 2480;
    TFraLayoutEditorRasterSettings s;
    // The sizes are divided by 10 and each margin is set in from both ends: 4960 becomes 496, with
    // margin lines at 12 and 496 - 12 = 484. The fold is at 2480 / 10 = 248. The second number of
    // a line is the margin it belongs to, and 0 for the page borders and the fold.
    s.BuildPageLines(layout, 4960, 3508, {12, 14}, 10);
    using L = TFraLayoutEditorRasterSettingsPageRaster;
    EXPECT_EQ(s.VerticalLines, (TFraLayoutEditorRasterSettings::TLines{L{0, 0}, L{12, 12}, L{248, 0}, L{484, 12},
                                                                       L{496, 0}}));
    EXPECT_EQ(s.HorizontalLines,
              (TFraLayoutEditorRasterSettings::TLines{L{0, 0}, L{14, 14}, L{337, 14}, L{351, 0}})); // 350.8 -> 351
    layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    // One page has no fold, which leaves the two borders and the two margin lines.
    s.BuildPageLines(layout, 2480, 3508, {12, 14}, 10);
    EXPECT_EQ(s.VerticalLines.size(), 4u);
}

TEST(LayoutEditorRasterSettings, SnapsToTheNearerRasterLineOrAGuideBetween)
{
    TFraLayoutEditorRasterSettings s;
    s.VerticalLines = {{0, 0}, {35, 35}, {465, 35}, {500, 0}};
    // The key is the margin of the area being snapped, and delta is what to add to x. The results
    // follow a raster of 10, and a tie goes up: 25 moves to 30. A matching margin line wins even
    // over a nearer raster line: 468 goes back 3 to 465 although 470 is 2 away.
    struct Case { int x; std::uint32_t key; int delta; } cases[] = {
        {23, 0, -3}, {25, 0, 5}, {20, 0, 0}, {-3, 0, 3},
        {33, 35, 2},  // the margin line between 30 and 40 replaces both
        {33, 0, -3},  // an area without margin ignores it
        {33, 12, -3}, // a margin line of another margin too
        {468, 35, -3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.SnapDelta(c.x, s.VerticalLines, c.key), c.delta) << c.x << " key " << c.key;
}

TEST(LayoutAreaAspectRatioKeeper, TheSideThatChangedMoreDecides)
{
    // Handle uses the edge numbers of the mouse handler, and ratio 0 switches the keeper off. In
    // the first row the width changed by 20 and the height by nothing, so the width decides: 120 /
    // (2/3) = 180. Dragging the left edge instead keeps the bottom at 100, which puts the top at
    // 100 - 180 = -80.
    struct Case
    {
        TAreaRect current;
        TAreaRect before;
        std::uint8_t handle;
        std::uint8_t ratio;
        bool portrait;
        bool corrected;
        TAreaRect result;
    } cases[] = {
        // 2:3 portrait, right edge 100 -> 120 wide: height 180, the bottom moves.
        {{0, 0, 120, 100}, {0, 0, 100, 100}, 3, 1, true, true, {0, 0, 120, 180}},
        // the same with the left edge: the top moves.
        {{-20, 0, 100, 100}, {0, 0, 100, 100}, 1, 1, true, true, {-20, -80, 100, 100}},
        // landscape 3:4 by height: width = round(h / 0.75).
        {{0, 0, 100, 150}, {0, 0, 100, 100}, 4, 2, false, true, {0, 0, 200, 150}},
        // top edge with height dominating grows to the left.
        {{0, -50, 100, 100}, {0, 0, 100, 100}, 2, 3, false, true, {-50, -50, 100, 100}},
        {{0, 0, 120, 120}, {0, 0, 100, 100}, 8, 3, true, false, {0, 0, 120, 120}},   // already square
        {{0, 0, 120, 100}, {0, 0, 100, 100}, 3, 0, true, false, {0, 0, 120, 100}},   // ratio off
        {{0, 0, 100, 100}, {0, 0, 100, 100}, 3, 1, true, false, {0, 0, 100, 100}},   // unchanged
    };
    for (const auto &c : cases) {
        TPluginLayoutAreaAspectRatioKeeper keeper;
        TFraLayoutEditorAspectRatioSettings s;
        s.Ratio = c.ratio;
        s.Portrait = c.portrait;
        // Execute returns whether it had to correct, and leaves the rectangle in Result either
        // way; without a correction that is the current one unchanged. An unchanged rectangle is
        // left alone even if it does not have the ratio, as the last row shows.
        EXPECT_EQ(keeper.Execute(c.current, c.before, c.handle, s), c.corrected);
        EXPECT_EQ(keeper.Result, c.result) << int(c.handle) << " ratio " << int(c.ratio);
    }
    // The rows above use ratios up to 3; 4 has no factor and must throw instead of yielding a
    // number to divide by.
    TFraLayoutEditorAspectRatioSettings bad;
    bad.Ratio = 4;
    EXPECT_THROW(TPluginLayoutAreaAspectRatioKeeper::GetAspectRatioFaktor(bad), ApplicationException);
    bad.Ratio = 1;
    EXPECT_DOUBLE_EQ(TPluginLayoutAreaAspectRatioKeeper::GetAspectRatioFaktor(bad), 2.0 / 3.0);
}

} // namespace

}  // namespace tst_layoutgeometry
