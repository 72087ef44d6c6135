// An area in expert mode driven by presses, moves and releases as the canvas
// passes them on: moving, resizing, turning, snapping, the margin rule, the
// checks at the release, keyboard moves, and the undo steps they leave.

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaselectionrectangle.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_layoutareagestures {

using namespace pelvaro;

namespace {

const TAreaRect kPage{100, 100, 600, 450};

class AreaGestures : public ::testing::Test
{
protected:
    std::unique_ptr<TPluginLayoutArea> MakeArea(TPluginProjektPageLayoutArea &model, const TAreaRect &bounds,
                                                QPoint margin = {}, int degrees = 0)
    {
        auto area = std::make_unique<TPluginLayoutArea>(&model, bounds, kPage, margin, degrees, 10);
        area->UndoContainer = &undo;
        area->AssignRasterSettings(raster);
        area->SetAdvancedMode(true);
        return area;
    }
    static void Drag(TPluginLayoutArea &area, QPoint from, QPoint to)
    {
        area.MouseDown(from.x(), from.y(), ssLeft);
        area.MouseMove(to.x(), to.y(), ssLeft);
        area.MouseUp(to.x(), to.y(), ssLeft);
    }

    TPluginProjektPageLayoutImageArea image;
    TPluginProjektPageLayoutTextArea text;
    TLayoutEditorUndoController undo;
    TFraLayoutEditorRasterSettings raster;
};

TEST_F(AreaGestures, MoveResizeAndTurnEachLeaveOneStepThatUndoes)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    struct Case
    {
        QPoint from, to;
        TAreaRect bounds;
        int degrees;
        const char *description;
    } cases[] = {
        {{250, 240}, {270, 250}, {220, 210, 320, 290}, 0, "Bereich verschieben"},
        // right middle handle: (295, 238)-(300, 243)
        {{297, 240}, {327, 240}, {200, 200, 330, 280}, 0, "Bereich Größe ändern"},
        // bottom-right corner handle
        {{298, 278}, {318, 298}, {200, 200, 320, 300}, 0, "Bereich Größe ändern"},
        // the turn handle, drawn below the area (from its middle as drawn), about
        // the centre (250, 240): a quarter turn clockwise
        {{}, {}, {200, 200, 300, 280}, 90, "Bereich drehen"},
    };
    for (const auto &c : cases) {
        if (c.degrees != 0) {
            const QPoint centre(250, 240);
            const QPoint turn = area->Handles().RotateDiscRect().center();
            Drag(*area, turn, centre + QPoint(-(turn - centre).y(), (turn - centre).x()));
        } else {
            Drag(*area, c.from, c.to);
        }
        EXPECT_EQ(area->Bounds, c.bounds) << c.description;
        EXPECT_EQ(area->RotationDegrees, c.degrees);
        ASSERT_EQ(undo.Count(), 1);
        EXPECT_EQ(undo.GetLastDescription(), QString::fromUtf8(c.description));
        undo.Undo();
        EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 300, 280}));
        EXPECT_EQ(area->RotationDegrees, 0);
    }
}

TEST_F(AreaGestures, AClickOrAGestureThatEndsWhereItBeganRecordsNothing)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    Drag(*area, {250, 240}, {250, 240});
    // a full turn of the rotate handle ends at the start angle
    area->MouseDown(310, 290, ssLeft);
    area->MouseMove(190, 190, ssLeft);
    area->MouseMove(310, 290, ssLeft);
    area->MouseUp(310, 290, ssLeft);
    EXPECT_EQ(area->RotationDegrees, 0);
    EXPECT_FALSE(undo.HasActions());
}

// A press held on a handle and lifted where it went down, also with a move
// to the same point between, leaves an area off the raster where it is, even
// with snapping on: no snap, no step. A move of one pixel snaps.
TEST_F(AreaGestures, APressOnAHandleThatNeverMovesChangesNothingWithSnappingOn)
{
    raster.AlignToRaster = true;
    const TAreaRect off{203, 207, 298, 276}; // no edge on the raster of 10
    auto area = MakeArea(image, off);
    const TPluginLayoutAreaSelectionRectangle handles = area->Handles();
    QList<QPoint> points;
    for (int i = 0; i < 8; ++i)
        if (handles.Offers(i)) {
            const TAreaRect r = handles.HandleRects()[std::size_t(i)];
            points << QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        }
    points << handles.RotateDiscRect().center() << QPoint(250, 240); // the turn handle, the middle
    for (const QPoint p : points) {
        for (const bool moveInPlace : {false, true}) {
            area->MouseDown(p.x(), p.y(), ssLeft);
            if (moveInPlace)
                area->MouseMove(p.x(), p.y(), ssLeft);
            area->MouseUp(p.x(), p.y(), ssLeft);
            EXPECT_EQ(area->Bounds, off) << p.x() << "," << p.y() << " moved in place " << moveInPlace;
            EXPECT_EQ(area->RotationDegrees, 0);
            EXPECT_FALSE(undo.HasActions()) << p.x() << "," << p.y();
        }
    }
    // the bottom-right corner moved by a pixel: that corner snaps
    const TAreaRect corner = handles.HandleRects()[3];
    const QPoint at((corner.Left + corner.Right) / 2, (corner.Top + corner.Bottom) / 2);
    Drag(*area, at, at + QPoint(1, 1));
    EXPECT_EQ(area->Bounds, (TAreaRect{203, 207, 300, 280}));
    EXPECT_TRUE(undo.HasActions());
}

TEST_F(AreaGestures, ResultsOffThePageOrTooSmallGoBackAtTheRelease)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    Drag(*area, {250, 240}, {750, 240}); // entirely right of the page
    EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 300, 280}));
    Drag(*area, {297, 240}, {205, 240}); // 5 pixels wide
    EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 300, 280}));
    EXPECT_FALSE(undo.HasActions());
}

TEST_F(AreaGestures, ATurnedAreaGrowsOnBothSidesAboutItsCentre)
{
    auto area = MakeArea(image, {200, 200, 300, 280}, {}, 90);
    const QPoint handle = area->RotationObject.RotatePoint({297, 240}); // right middle, turned
    // unturned +x is screen +y at 90 degrees
    Drag(*area, handle, handle + QPoint(0, 20));
    EXPECT_EQ(area->Bounds, (TAreaRect{190, 200, 310, 280}));
}

TEST_F(AreaGestures, ReleasesSnapTheReferenceCornerToRasterAndMarginLines)
{
    raster.AlignToRaster = true;
    raster.VerticalLines = {{0, 0}, {35, 35}, {465, 35}, {500, 0}};
    raster.HorizontalLines = {{0, 0}, {35, 35}, {315, 35}, {350, 0}};
    struct Case
    {
        bool isText;
        int startX; // relative to the page
        int dx;
        int endX;
    } cases[] = {
        {false, 110, 13, 120}, // 123 -> 120
        {false, 110, 15, 130}, // 125 -> 130 (a tie goes up)
        {false, 110, 10, 120}, // on a line: stays
        {false, 20, 13, 30},   // 33: an image area ignores the margin line
        {true, 20, 13, 35},    // a text area with margin 35 snaps to it
    };
    for (const auto &c : cases) {
        TPluginProjektPageLayoutArea &model = c.isText ? static_cast<TPluginProjektPageLayoutArea &>(text) : image;
        const QPoint margin = c.isText ? QPoint(35, 35) : QPoint();
        const int left = kPage.Left + c.startX;
        auto area = MakeArea(model, {left, 200, left + 100, 280}, margin);
        Drag(*area, {left + 50, 240}, {left + 50 + c.dx, 240});
        EXPECT_EQ(area->Bounds.Left - kPage.Left, c.endX) << c.startX << "+" << c.dx << " text " << c.isText;
        EXPECT_EQ(area->Bounds.Top, 200);
    }
}

TEST_F(AreaGestures, ATextAreaStopsAtTheMarginUnlessItStartedOutside)
{
    const QPoint margin(35, 35);
    auto inside = MakeArea(text, {200, 200, 300, 280}, margin);
    inside->MouseDown(250, 240, ssLeft);
    inside->MouseMove(200, 240, ssLeft); // left edge at 150: inside (margin line 135)
    inside->MouseMove(140, 240, ssLeft); // left edge would be 90: refused
    EXPECT_EQ(inside->Bounds.Left, 150);
    inside->MouseUp(140, 240, ssLeft);

    auto outside = MakeArea(text, {110, 200, 210, 280}, margin);
    outside->MouseDown(150, 240, ssLeft);
    outside->MouseMove(145, 240, ssLeft); // still outside: free
    EXPECT_EQ(outside->Bounds.Left, 105);
    outside->MouseMove(195, 240, ssLeft); // fully inside once ...
    outside->MouseMove(165, 240, ssLeft); // ... then held by the margin
    EXPECT_EQ(outside->Bounds.Left, 155);
    outside->MouseUp(165, 240, ssLeft);
}

TEST_F(AreaGestures, TheAspectRatioIsKeptWhenAResizeEnds)
{
    auto area = MakeArea(image, {200, 200, 300, 300});
    TFraLayoutEditorAspectRatioSettings ratio;
    ratio.Ratio = 1;
    ratio.Portrait = true;
    area->AssignAspectRatioSettings(ratio);
    Drag(*area, {297, 248}, {317, 248}); // right middle handle, 100 -> 120 wide
    EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 320, 380}));
}

TEST_F(AreaGestures, ElevenMovesKeepTheLastTen)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    for (int i = 0; i < 11; ++i)
        Drag(*area, {250 + i * 5, 240}, {255 + i * 5, 240});
    EXPECT_EQ(area->Bounds.Left, 255);
    EXPECT_EQ(undo.Count(), 10);
    for (int i = 0; i < 10; ++i)
        undo.Undo();
    EXPECT_EQ(area->Bounds.Left, 205); // the first move stays
    EXPECT_FALSE(undo.HasActions());
    EXPECT_THROW(undo.Undo(), ApplicationException);
}

TEST_F(AreaGestures, KeyboardMovesAreOneStepBackToWhereTheyBegan)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    Drag(*area, {250, 240}, {270, 240}); // a mouse move first: left 220
    for (int i = 0; i < 3; ++i)
        area->MoveBy(0, 1);
    area->EndMove();
    EXPECT_EQ(area->Bounds, (TAreaRect{220, 203, 320, 283}));
    ASSERT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.GetLastDescription(), QStringLiteral("Bereich verschieben"));
    undo.Undo();
    EXPECT_EQ(area->Bounds, (TAreaRect{220, 200, 320, 280}));

    // a keyboard move off the page goes back to where the keys began, not to the last press
    area->MoveBy(-400, 0);
    area->EndMove();
    EXPECT_EQ(area->Bounds, (TAreaRect{220, 200, 320, 280}));
}

TEST_F(AreaGestures, TypedBoundsAreOneStep)
{
    auto area = MakeArea(image, {200, 200, 300, 280});
    area->ApplyBounds({210, 220, 260, 300});
    EXPECT_EQ(area->Bounds, (TAreaRect{210, 220, 260, 300}));
    EXPECT_EQ(undo.GetLastDescription(), QStringLiteral("Bereich Position und Größe definieren"));
    area->ApplyBounds({210, 220, 215, 300}); // 5 wide: refused
    EXPECT_EQ(area->Bounds, (TAreaRect{210, 220, 260, 300}));
    EXPECT_EQ(undo.Count(), 1);
    undo.Undo();
    EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 300, 280}));

    area->SetAdvancedMode(false); // normal mode: the same checks and step
    area->ApplyBounds({900, 900, 1000, 1000});  // off the page: refused
    EXPECT_EQ(area->Bounds, (TAreaRect{200, 200, 300, 280}));
    area->ApplyBounds({210, 220, 260, 300});
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_TRUE(area->MouseHandlers().empty());
}

TEST_F(AreaGestures, OnlyExpertModeGivesTheAreaItsHandler)
{
    auto area = MakeArea(text, {200, 200, 300, 280});
    area->SetAdvancedMode(true); // twice: still one handler
    EXPECT_EQ(area->MouseHandlers().size(), 1u);
    area->SetAdvancedMode(false);
    EXPECT_TRUE(area->MouseHandlers().empty());
    Drag(*area, {250, 240}, {270, 240});
    EXPECT_EQ(area->Bounds.Left, 200);
    EXPECT_EQ(area->ActiveHandler, nullptr);
}

TEST_F(AreaGestures, AFingerBesideAHandleResizesOrTurnsAndTheMiddleOfASmallAreaMoves)
{
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48;
    struct Case
    {
        TAreaRect bounds;
        QPoint from, to;
        TAreaRect after;
        int degrees;
        const char *description;
    } cases[] = {
        // 15 pixels right of the right edge, beside the right middle handle
        {{200, 200, 300, 280}, {315, 245}, {335, 245}, {200, 200, 320, 280}, 0, "Bereich Größe ändern"},
        // outside, beyond the bottom-right corner: the corner, never a turn
        {{200, 200, 300, 280}, {320, 290}, {310, 300}, {200, 200, 290, 290}, 0, "Bereich Größe ändern"},
        // on the turn handle, a finger (48) below the bottom edge's middle,
        // turned about the centre (250, 240) by a quarter
        {{200, 200, 300, 280}, {250, 328}, {162, 240}, {200, 200, 300, 280}, 90, "Bereich drehen"},
        // a small area's middle and the place of the rotate handle's old
        // square inside it move it
        {{200, 200, 230, 230}, {215, 215}, {235, 225}, {220, 210, 250, 240}, 0, "Bereich verschieben"},
        {{200, 200, 230, 230}, {217, 217}, {227, 217}, {210, 200, 240, 230}, 0, "Bereich verschieben"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        undo.Clear();
        auto area = MakeArea(text, c.bounds);
        ASSERT_TRUE(area->PtOnHandle(c.from.x(), c.from.y()) || area->PtInArea(c.from.x(), c.from.y()));
        Drag(*area, c.from, c.to);
        EXPECT_EQ(area->Bounds, c.after);
        EXPECT_EQ(area->RotationDegrees, c.degrees);
        ASSERT_EQ(undo.Count(), 1);
        EXPECT_EQ(undo.GetLastDescription(), QString::fromUtf8(c.description));
    }
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

TEST_F(AreaGestures, PointsHitTheTurnedOutline)
{
    auto area = MakeArea(image, {200, 200, 300, 220}, {}, 90); // stands upright about (250, 210)
    EXPECT_TRUE(area->PtInArea(250, 255));
    EXPECT_FALSE(area->PtInArea(290, 210));
    EXPECT_TRUE(area->PtInArea(240, 210 - 50)); // edge inclusive
}

} // namespace

}  // namespace tst_layoutareagestures
