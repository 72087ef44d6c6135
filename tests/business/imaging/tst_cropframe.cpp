// The editor's crop frame: the aspect-ratio choice and the three mouse modes.

#include "business/imaging/uimageeditmode.h"
#include "business/imaging/uimageeditorratiocontroller.h"

#include <QObject>
#include <gtest/gtest.h>

namespace tst_cropframe {

using namespace pelvaro;

namespace {

struct Pointer : IPointerService
{
    void Confine(const TImageRect &b) override
    {
        confined = true;
        bounds = b;
    }
    void Release() override { confined = false; }
    void MoveTo(int x, int y) override
    {
        lastX = x;
        lastY = y;
        ++moves;
    }
    bool confined = false;
    TImageRect bounds;
    int lastX = -1, lastY = -1, moves = 0;
};

std::string Text(const TImageRect &r)
{
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + ","
        + std::to_string(r.Bottom);
}

} // namespace

TEST(AspectRatio, OwnRatioAndNearlySquareImages)
{
    struct Case
    {
        int width, height;
        int s, l;
        bool twoThree;
    } const cases[] = {
        {3000, 2000, 2, 3, false}, {4000, 3000, 3, 4, false}, {1000, 1000, 2, 3, true},
        {1024, 1000, 2, 3, true},  // 1000 / 1024 = 0.977
        {1100, 1000, 10, 11, false}, // 0.909
    };
    for (const auto &c : cases) {
        TImageEditorAspectRatioController a;
        a.SetPortrait(c.height, c.width, nullptr);
        EXPECT_EQ(a.RatioShort(), c.s) << c.width << "x" << c.height;
        EXPECT_EQ(a.RatioLong(), c.l) << c.width << "x" << c.height;
        EXPECT_EQ(a.Is2to3Active(), c.twoThree) << c.width << "x" << c.height;
        EXPECT_EQ(a.GetMode(), TImageEditorAspectRatioController::Portrait);
    }
}

TEST(AspectRatio, ChoicesEnableTwoThreeAndRestore)
{
    QObject free, square, landscape;
    TImageEditorAspectRatioController a;
    a.SetLandscape(2000, 3000, &landscape);
    EXPECT_TRUE(a.Is2to3Enabled());
    EXPECT_EQ(a.GetChooser(), &landscape);
    a.SetFree(&free);
    EXPECT_FALSE(a.Is2to3Enabled());
    EXPECT_EQ(a.RatioValue(), 0);
    a.SetSquare(&square);
    EXPECT_FALSE(a.Is2to3Enabled());
    // 2:3 from square: portrait is taken.
    TImageEditorAspectRatioController b;
    b.SetSquare(&square);
    b.Toggle2to3(2000, 4000);
    EXPECT_TRUE(b.Is2to3Active());
    EXPECT_EQ(b.GetMode(), TImageEditorAspectRatioController::Portrait);
    EXPECT_EQ(b.RatioShort(), 2);
    b.Toggle2to3(2000, 4000); // off: the image's own ratio
    EXPECT_FALSE(b.Is2to3Active());
    EXPECT_EQ(b.RatioShort(), 1);
    EXPECT_EQ(b.RatioLong(), 2);
    a.SetLandscape(2000, 3000, &landscape);
    EXPECT_TRUE(a.Is2to3Enabled());
    TImageEditorAspectRatioController saved;
    saved.Assign(a);
    a.SetFree(&free);
    a.Assign(saved);
    EXPECT_EQ(a.GetMode(), TImageEditorAspectRatioController::Landscape);
    EXPECT_EQ(a.GetChooser(), &landscape);
}

TEST(AspectRatio, FrameInsideTheShownImage)
{
    // The viewer shows 3000 x 2000 as 763 x 508 at (14, 16).
    const TImageRect bounds{14, 16, 14 + 763, 16 + 508};
    TImageEditorAspectRatioController a;
    a.SetLandscape(2000, 3000, nullptr);
    TImageRect frame;
    EXPECT_FALSE(a.ComputeFrame(bounds, frame));
    EXPECT_EQ(Text(frame), Text({14, 16, 14 + 762, 16 + 508})); // 508 x 1.5 = 762
    a.SetFree(nullptr);
    TImageRect untouched{1, 2, 3, 4};
    EXPECT_TRUE(a.ComputeFrame(bounds, untouched));
    EXPECT_EQ(Text(untouched), "1,2,3,4");
}

TEST(EditModes, HitTestHandles)
{
    const TImageRect f{100, 100, 200, 250};
    struct Case
    {
        int x, y;
        std::uint8_t handle;
    } const cases[] = {
        {100, 100, TImageEditMode::TopLeft},    {105, 95, TImageEditMode::TopLeft},
        {200, 100, TImageEditMode::TopRight},   {100, 250, TImageEditMode::BottomLeft},
        {204, 254, TImageEditMode::BottomRight}, {97, 180, TImageEditMode::LeftEdge},
        {203, 180, TImageEditMode::RightEdge},  {150, 104, TImageEditMode::TopEdge},
        {150, 246, TImageEditMode::BottomEdge}, {150, 180, TImageEditMode::None},
        {106, 180, TImageEditMode::None},       {94, 180, TImageEditMode::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TImageEditMode::HitTest(f, c.x, c.y), c.handle) << c.x << "," << c.y;
}

TEST(EditModes, HandlesReachAFingerWideAndShrinkOnSmallFrames)
{
    using M = TImageEditMode;
    struct Case
    {
        TImageRect frame;
        int x, y;
        std::uint8_t handle;
    } const cases[] = {
        // A large frame: 32 px either side of each side and corner.
        {{100, 100, 500, 400}, 70, 72, M::TopLeft},      {{100, 100, 500, 400}, 530, 300, M::RightEdge},
        {{100, 100, 500, 400}, 300, 131, M::TopEdge},    {{100, 100, 500, 400}, 300, 133, M::None},
        {{100, 100, 500, 400}, 470, 430, M::BottomRight}, {{100, 100, 500, 400}, 300, 250, M::None},
        {{100, 100, 500, 400}, 300, 433, M::None},
        // A small frame: a quarter of its side, so its middle still moves it.
        {{100, 100, 160, 140}, 109, 120, M::LeftEdge},   {{100, 100, 160, 140}, 130, 120, M::None},
        {{100, 100, 160, 140}, 111, 120, M::None},
        // A frame drawn backwards keeps the names of its stored sides.
        {{500, 400, 100, 100}, 102, 250, M::RightEdge},  {{500, 400, 100, 100}, 498, 398, M::TopLeft},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M::HitTest(c.frame, c.x, c.y, 32), c.handle)
            << c.frame.Left << "," << c.frame.Top << "," << c.frame.Right << "," << c.frame.Bottom << " at " << c.x
            << "," << c.y;
}

TEST(EditModes, DrawingFollowsTheRatioAndStaysInside)
{
    const TImageRect bounds{0, 0, 400, 300};
    Pointer pointer;
    TImageRect frame;
    TImageEditModeDrawRectangle draw(&pointer, frame, bounds, TImageEditorAspectRatioController::Portrait, 2.0 / 3);
    draw.MouseDown(1, 0, 100, 100);
    EXPECT_TRUE(pointer.confined);
    draw.MouseMove(0, 160, 120); // right 60, down 20: the horizontal movement drives
    EXPECT_EQ(Text(frame), "100,100,160,190");
    EXPECT_EQ(pointer.lastX, 160);
    EXPECT_EQ(pointer.lastY, 190);
    // Further right would need 360 pixels of height: the last valid shape stays.
    draw.MouseMove(0, 240, 190);
    EXPECT_EQ(Text(frame), "100,100,160,190");
    draw.MouseUp(1, 0, 240, 190);
    EXPECT_FALSE(pointer.confined);

    // Landscape: the height follows the width the other way round.
    TImageRect wide;
    TImageEditModeDrawRectangle across(&pointer, wide, bounds, TImageEditorAspectRatioController::Landscape, 2.0 / 3);
    across.MouseDown(1, 0, 10, 10);
    across.MouseMove(0, 100, 20);
    EXPECT_EQ(Text(wide), "10,10,100,70");
    // Drawn up and left, the frame is put in order on release; points outside the
    // image are clamped.
    TImageRect back;
    TImageEditModeDrawRectangle free(&pointer, back, bounds, TImageEditorAspectRatioController::Free, 0);
    free.MouseDown(1, 0, 50, 60);
    free.MouseMove(0, -20, 10);
    EXPECT_EQ(Text(back), "50,60,0,10");
    free.MouseUp(1, 0, -20, 10);
    EXPECT_EQ(Text(back), "0,10,50,60");
}

TEST(EditModes, ResizingByEdgesAndCorners)
{
    const TImageRect bounds{0, 0, 400, 300};
    Pointer pointer;
    // Free: the left edge moves alone.
    TImageRect frame{100, 100, 200, 200};
    TImageEditModeResizeRectangle left(&pointer, frame, bounds, TImageEditMode::LeftEdge,
                                       TImageEditorAspectRatioController::Free, 0);
    left.MouseDown(1, 0, 100, 150);
    left.MouseMove(0, 80, 170);
    EXPECT_EQ(Text(frame), "80,100,200,200");
    EXPECT_EQ(pointer.moves, 0); // only corners pull the pointer
    // 1:1: the bottom edge follows so the frame stays square.
    TImageRect square{100, 100, 200, 200};
    TImageEditModeResizeRectangle left1(&pointer, square, bounds, TImageEditMode::LeftEdge,
                                        TImageEditorAspectRatioController::Square, 1.0);
    left1.MouseDown(1, 0, 100, 150);
    left1.MouseMove(0, 80, 150);
    EXPECT_EQ(Text(square), "80,100,200,220");
    // Dragging the top-left corner past the bottom-right one inverts the frame;
    // the release puts it in order.
    TImageRect f{100, 100, 200, 200};
    TImageEditModeResizeRectangle corner(&pointer, f, bounds, TImageEditMode::TopLeft,
                                         TImageEditorAspectRatioController::Free, 0);
    corner.MouseDown(1, 0, 100, 100);
    corner.MouseMove(0, 250, 260);
    EXPECT_EQ(Text(f), "250,260,200,200");
    EXPECT_EQ(pointer.lastX, 250);
    corner.MouseUp(1, 0, 250, 260);
    EXPECT_EQ(Text(f), "200,200,250,260");
    // A ratio that would take the frame out of the image keeps its last shape.
    TImageRect tall{100, 100, 160, 190};
    TImageEditModeResizeRectangle grow(&pointer, tall, bounds, TImageEditMode::BottomRight,
                                       TImageEditorAspectRatioController::Portrait, 2.0 / 3);
    grow.MouseDown(1, 0, 160, 190);
    grow.MouseMove(0, 300, 195);
    EXPECT_EQ(Text(tall), "100,100,160,190");
}

TEST(EditModes, MovingKeepsEachAxisInside)
{
    const TImageRect bounds{0, 0, 400, 300};
    Pointer pointer;
    TImageRect frame{0, 100, 100, 200};
    TImageEditModePanningRectangle pan(&pointer, frame, bounds);
    EXPECT_TRUE(pan.IsMove());
    pan.MouseDown(1, 0, 50, 150);
    pan.MouseMove(0, 40, 170); // left is blocked, down is not
    EXPECT_EQ(Text(frame), "0,120,100,220");
    pan.MouseMove(0, 60, 300); // 130 down would leave the image
    EXPECT_EQ(Text(frame), "20,120,120,220");
}

}  // namespace tst_cropframe
