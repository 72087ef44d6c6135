// The canvas on a paint box over a demo spread, driven by presses, drags and
// keys: selecting, moving, resizing, panning, swapping, inserting, deleting
// and restacking, each undone and saved back into the page layout.

#include "layouteditorsupport.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/model/urtfcodec.h"
#include "system/utimerservice.h"
#include "gui/skin/ukiosklook.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointingDevice>
#include <QtTest/QTest>

namespace tst_fralayouteditor {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

TEST(LayoutEditorCanvas, ASpreadLoadsCentredAndSavesBackUnchanged)
{
    DemoSpread demo;
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    demo.Load();
    EXPECT_EQ(demo.canvas->ZoomDivisor, 10); // no preview factors
    EXPECT_EQ(demo.canvas->PageRect, (TAreaRect{100, 100, 700, 300}));
    EXPECT_EQ(demo.canvas->Margin, QPoint(10, 10));
    ASSERT_EQ(demo.canvas->AreaCount(), 4);
    EXPECT_EQ(demo.canvas->AreaAt(0)->Bounds, (TAreaRect{120, 120, 220, 220}));
    EXPECT_EQ(demo.canvas->AreaAt(1)->Bounds, (TAreaRect{440, 130, 560, 211}));
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Image.size(), QSize(600, 400)); // twice screen scale of 3000 x 2000
    EXPECT_EQ(a->OriginalSize, QSize(300, 200));
    EXPECT_EQ(a->ImageRect, (TAreaRect{95, 120, 245, 220}));
    EXPECT_EQ(demo.canvas->ActiveSide(), TPluginProjektPageLayoutSideType::stLeft);
    EXPECT_EQ(demo.canvas->SelectedArea(), a); // first selectable area of the active side
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);
    // the displayed images went to their preview files, the customers' files untouched
    EXPECT_TRUE(QFile::exists(demo.modelA->GetPreviewFilename()));
}

TEST(LayoutEditorCanvas, ADragInNormalModePansTheImageAsOneStep)
{
    DemoSpread demo;
    demo.Load();
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    demo.Drag({170, 170}, {170, 170}); // a tap only selects
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    demo.Drag({170, 170}, {190, 175});
    EXPECT_EQ(a->ImageRect, (TAreaRect{115, 125, 265, 225}));
    EXPECT_EQ(a->Bounds, (TAreaRect{120, 120, 220, 220})); // the area stays
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bild verschieben"));
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.modelA->ImageLeft, -50);
    EXPECT_EQ(demo.modelA->ImageTop, 50);
    demo.canvas->Undo();
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);
}

TEST(LayoutEditorCanvas, ExpertModeMovesAndTurnsAreasAndSavesOnlyWhatChanged)
{
    DemoSpread demo;
    demo.Load();
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    demo.canvas->ToggleAdvancedMode(false);
    demo.Drag({300, 255}, {280, 265}); // the turned text area
    auto *text = demo.canvas->AreaAt(3);
    EXPECT_EQ(demo.canvas->SelectedArea(), text);
    EXPECT_EQ(text->Bounds, (TAreaRect{220, 240, 340, 290}));
    demo.canvas->SetSelectedAreaRotation(30);
    EXPECT_EQ(demo.canvas->UndoController().Count(), 2);
    demo.canvas->Undo();
    demo.canvas->Undo();
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before); // exact values, not rounded to the divisor

    demo.Drag({300, 255}, {280, 265});
    // Without image-area separation an image area moves with its picture,
    // in its own frame.
    demo.canvas->SelectArea(demo.canvas->AreaAt(1), true);
    demo.Drag({500, 170}, {480, 180});
    EXPECT_EQ(demo.canvas->AreaAt(1)->Bounds, (TAreaRect{420, 140, 540, 221}));
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.modelText->Left, 1200); // moved areas land on multiples of the divisor
    EXPECT_EQ(demo.modelText->Top, 1400);
    EXPECT_EQ(demo.modelText->Width, 1200);
    EXPECT_EQ(demo.modelText->Rotation, 15);
    EXPECT_EQ(demo.modelB->Left, 3200);
    EXPECT_EQ(demo.modelB->Width, 1200);
    // The picture keeps covering its frame, which the move's rounding made
    // 810 high: it grows that little (1210 x 807 to 1215 x 810), not more.
    EXPECT_EQ(demo.modelB->Height, 810);
    EXPECT_EQ(demo.modelB->ImageSize.Width(), 1215);
    EXPECT_EQ(demo.modelB->ImageSize.Height(), 810);
    EXPECT_EQ(demo.modelA->Left, 200);                // untouched areas keep their values
}

TEST(LayoutEditorCanvas, ShiftOnReleaseSwapsTwoImagesAsOneStep)
{
    DemoSpread demo;
    demo.Load();
    demo.Press({170, 170});
    demo.MoveTo({300, 170});
    demo.MoveTo({500, 170}); // over B
    ASSERT_TRUE(demo.canvas->HintWindow.Visible);
    EXPECT_EQ(demo.canvas->HintWindow.Text,
              QStringLiteral("Halten Sie die Shift-Taste gedrückt\num die Bilder dieser Bereiche zu vertauschen."));
    demo.MoveTo({620, 250}); // over the empty area
    EXPECT_TRUE(demo.canvas->HintWindow.Visible);
    demo.MoveTo({500, 170});
    demo.Release({500, 170}, Qt::ShiftModifier);
    EXPECT_FALSE(demo.canvas->HintWindow.Visible);
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    auto *b = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(1));
    EXPECT_EQ(a->GetFileName(), demo.imageB);
    EXPECT_EQ(b->GetFileName(), demo.imageA);
    EXPECT_EQ(demo.canvas->SelectedArea(), b);
    ASSERT_EQ(demo.canvas->UndoController().Count(), 1); // the abandoned pan left no step
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bilder vertauschen"));
    demo.canvas->Undo();
    // Restored from the undo copies under new working names, the pictures as before.
    EXPECT_TRUE(a->GetFileName().contains(QStringLiteral("TST_")));
    EXPECT_GT(qRed(a->Image.pixel(10, 200)), 200);   // red half of A
    EXPECT_GT(qBlue(b->Image.pixel(10, 200)), 200);  // blue half of B
    EXPECT_EQ(a->ImageRect, (TAreaRect{95, 120, 245, 220}));
    EXPECT_FALSE(demo.canvas->HasUndoActions());
}

TEST(LayoutEditorCanvas, ArrowKeysMoveInGrowingStepsAndEndAsOneStep)
{
    TSimulatedTimers timers;
    DemoSpread demo;
    demo.Load();
    demo.canvas->ToggleAdvancedMode(false);
    auto *a = demo.canvas->AreaAt(0);
    demo.canvas->SelectArea(a, true);
    std::vector<int> lefts;
    for (int i = 0; i < 12; ++i) {
        demo.Key(Qt::Key_Right);
        lefts.push_back(a->Bounds.Left);
    }
    // steps 1 (six times), 2 (five times: distance 6..15), then 3
    EXPECT_EQ(lefts, (std::vector<int>{121, 122, 123, 124, 125, 126, 128, 130, 132, 134, 136, 139}));
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    timers.Advance(499);
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    timers.Advance(1);
    ASSERT_EQ(demo.canvas->UndoController().Count(), 1);
    demo.Key(Qt::Key_Down); // a new move starts at one pixel
    EXPECT_EQ(a->Bounds.Top, 121);
    timers.Advance(500);
    demo.canvas->Undo();
    demo.canvas->Undo();
    EXPECT_EQ(a->Bounds, (TAreaRect{120, 120, 220, 220}));
}

TEST(LayoutEditorCanvas, AFingerJustOutsideTheChosenAreaTakesItsHandle)
{
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48;
    DemoSpread demo;
    demo.Load();
    demo.canvas->ToggleAdvancedMode(false);
    auto *b = demo.canvas->AreaAt(1);
    demo.canvas->SelectArea(b, true);
    const TAreaRect at = b->Bounds;
    // 15 pixels right of the right edge, where no area lies: the right handle.
    const QPoint beside(at.Right + 15, (at.Top + at.Bottom) / 2);
    ASSERT_EQ(demo.canvas->AreaAtPos(beside.x(), beside.y()), nullptr);
    demo.Drag(beside, beside + QPoint(20, 0));
    EXPECT_EQ(demo.canvas->SelectedArea(), b);
    EXPECT_NEAR(b->Bounds.Right, at.Right + 20, 1); // the press fits the area to its picture first
    EXPECT_EQ(b->Bounds.Left, at.Left);
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bereich Größe ändern"));
    // Farther out the tap is beside the area: nothing is chosen.
    const QPoint far(at.Right + 20 + 40, (at.Top + at.Bottom) / 2);
    ASSERT_EQ(demo.canvas->AreaAtPos(far.x(), far.y()), nullptr);
    demo.Press(far);
    demo.Release(far);
    EXPECT_EQ(demo.canvas->SelectedArea(), nullptr);
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

TEST(LayoutEditorCanvas, AFingerTakesEachHandleWhereItIsDrawnBeforeTheAreaFitsItsPicture)
{
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 64; // a finger at 1920x1080
    struct Case
    {
        const char *where;
        bool bottomRight; // the corner the place is given from
        QPoint offset;
        QPoint move;
        const char *step;
        bool turnHandle = false; // the place is the turn handle's middle as drawn
    } cases[] = {
        // (a 100 px area: its corners reach 30 px in before its middle moves it)
        {"20 px inside the top-left corner", false, {20, 20}, {-10, -10}, "Bereich Größe ändern"},
        {"28 px inside the top-left corner", false, {28, 28}, {-10, -10}, "Bereich Größe ändern"},
        {"20 px inside the bottom-right corner", true, {-20, -20}, {10, 10}, "Bereich Größe ändern"},
        {"22 px beyond the bottom-right corner", true, {22, 22}, {10, 10}, "Bereich Größe ändern"},
        {"on the turn handle, drawn below the area", true, {}, {-60, 40}, "Bereich drehen", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        DemoSpread demo;
        demo.Load();
        demo.canvas->ToggleAdvancedMode(false);
        auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
        ASSERT_NE(a, nullptr);
        demo.canvas->SelectArea(a, true);
        // The area is drawn narrower than its picture, which it keeps so on a press.
        const TAreaRect drawn = a->Bounds;
        ASSERT_NE(layoutgeometry::Width(drawn), a->DisplayedSize.width());
        const QPoint at = c.turnHandle ? a->Handles().RotateDiscRect().center()
                                       : (c.bottomRight ? QPoint(drawn.Right, drawn.Bottom)
                                                        : QPoint(drawn.Left, drawn.Top)) + c.offset;
        demo.Drag(at, at + c.move);
        EXPECT_EQ(demo.canvas->SelectedArea(), a);
        ASSERT_EQ(demo.canvas->UndoController().Count(), 1);
        EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QString::fromUtf8(c.step));
    }
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

// Every handle of a chosen area, small or large, at the touch size of 1024x768
// and of 1920x1080: a finger on its drawn square, almost a finger inside the
// area from it or almost a finger beyond it takes it; the turn handle is taken
// where it is drawn; the middle moves the area.
TEST(LayoutEditorCanvas, HandleTargetsStandWhereTheHandlesAreDrawn)
{
    const int before = TPluginLayoutAreaSelectionRectangle::TouchSize;
    const QColor action = KioskLook::Colour(KioskLook::TColourRole::Action);
    enum TPlace { OnSquare, Inside, Beyond, TurnHandle, Middle };
    struct Case
    {
        TPlace place;
        bool bottomRight; // which corner (else the top-left one)
        const char *step;
    } places[] = {
        {OnSquare, true, "Bereich Größe ändern"}, {OnSquare, false, "Bereich Größe ändern"},
        {Inside, true, "Bereich Größe ändern"},   {Inside, false, "Bereich Größe ändern"},
        {Beyond, true, "Bereich Größe ändern"},   {Beyond, false, "Bereich Größe ändern"},
        {TurnHandle, true, "Bereich drehen"},     {Middle, true, "Bereich verschieben"},
    };
    struct Screen
    {
        int touch;
        TAreaRect small, large;
    } screens[] = {
        {54, {500, 150, 596, 222}, {400, 110, 660, 280}}, // 1024x768: the picture of 96 x 72 a tap fits
        {64, {500, 150, 596, 222}, {400, 110, 660, 280}}, // 1920x1080
    };
    for (const Screen &screen : screens) {
        TPluginLayoutAreaSelectionRectangle::TouchSize = screen.touch;
        const int reach = screen.touch / 2;
        for (const TAreaRect &rect : {screen.small, screen.large}) {
            DemoSpread demo;
            demo.Load();
            demo.canvas->ToggleAdvancedMode(false);
            TPluginLayoutArea *e = demo.canvas->AreaAt(2); // empty: a press fits nothing
            e->SetBounds(rect, false);
            demo.canvas->SelectArea(e, true);
            for (const Case &c : places) {
                SCOPED_TRACE(::testing::Message() << "touch " << screen.touch << ", area "
                                                  << layoutgeometry::Width(rect) << " x "
                                                  << layoutgeometry::Height(rect) << ", place " << c.place
                                                  << (c.bottomRight ? " bottom-right" : " top-left"));
                const TPluginLayoutAreaSelectionRectangle handles = e->Handles();
                const TAreaRect square = handles.HandleRects()[c.bottomRight ? 3 : 0];
                const QPoint squareMiddle((square.Left + square.Right) / 2, (square.Top + square.Bottom) / 2);
                const QPoint outwards = c.bottomRight ? QPoint(1, 1) : QPoint(-1, -1);
                QPoint at;
                switch (c.place) {
                case OnSquare: at = squareMiddle; break;
                case Inside: at = squareMiddle - outwards * (reach - 4); break;
                case Beyond: at = squareMiddle + outwards * (reach - 4); break;
                case TurnHandle: at = handles.RotateDiscRect().center(); break;
                case Middle: at = QPoint((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2); break;
                }
                // what a finger takes there is drawn there
                demo.canvas->RenderPage(dfEditing);
                const QRgb drawn = demo.canvas->Buffer().pixel(c.place == TurnHandle ? at : squareMiddle);
                if (c.place == TurnHandle) {
                    EXPECT_TRUE(std::abs(qRed(drawn) - action.red()) < 12 && std::abs(qBlue(drawn) - action.blue()) < 12);
                } else if (c.place != Middle) {
                    EXPECT_EQ(drawn, qRgb(0, 0, 0));
                }
                const QPoint move = c.place == Middle ? QPoint(6, 4) : c.place == TurnHandle ? QPoint(-40, 30)
                                                                                             : -outwards * 8;
                demo.Drag(at, at + move);
                EXPECT_EQ(demo.canvas->SelectedArea(), e);
                ASSERT_EQ(demo.canvas->UndoController().Count(), 1);
                EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QString::fromUtf8(c.step));
                demo.canvas->Undo();
                ASSERT_EQ(e->Bounds, rect);
                ASSERT_EQ(e->RotationDegrees, 0);
            }
        }
    }
    TPluginLayoutAreaSelectionRectangle::TouchSize = before;
}

TEST(LayoutEditorCanvas, ResizesUndoneToTheEndBringBackTheWholeArea)
{
    DemoSpread demo;
    demo.Load();
    demo.canvas->ToggleAdvancedMode(false);
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    ASSERT_NE(a, nullptr);
    demo.canvas->SelectArea(a, true);
    // A tap in its middle changes nothing; nothing to undo.
    const QPoint middle((a->Bounds.Left + a->Bounds.Right) / 2, (a->Bounds.Top + a->Bounds.Bottom) / 2);
    const TAreaRect fitted = a->Bounds;
    const TAreaRect picture = a->ImageRect;
    demo.Press(middle);
    demo.Release(middle);
    ASSERT_FALSE(demo.canvas->HasUndoActions());
    ASSERT_EQ(a->Bounds, fitted);
    ASSERT_EQ(a->ImageRect, picture);
    for (const QPoint by : {QPoint(30, 20), QPoint(-12, 8), QPoint(24, 24)}) {
        const QPoint corner(a->Bounds.Right - 2, a->Bounds.Bottom - 2);
        demo.Drag(corner, corner + by);
    }
    ASSERT_EQ(demo.canvas->UndoController().Count(), 3);
    ASSERT_NE(a->Bounds, fitted);
    while (demo.canvas->HasUndoActions())
        demo.canvas->Undo();
    EXPECT_EQ(a->Bounds, fitted);
    EXPECT_EQ(a->ImageRect, picture);
    EXPECT_EQ(a->DisplayedSize, QSize(layoutgeometry::Width(picture), layoutgeometry::Height(picture)));
    // The next tap leaves it so: place, size and crop.
    demo.Press(middle);
    demo.Release(middle);
    EXPECT_EQ(a->Bounds, fitted);
    EXPECT_EQ(a->ImageRect, picture);
}

// Taps on the pictures of the spread (cropped in their areas) in the
// customer's mode, in expert mode and in expert mode with the picture's own
// gestures, on their middle, edges and corners, and a double tap: the page
// drawn after is the page drawn before, the page written back is the page
// loaded, and no step is recorded.
TEST(LayoutEditorCanvas, TapsOnAPictureChangeNothingInEveryMode)
{
    const struct
    {
        const char *name;
        int toggles;     // expert mode switched on (1) or on and off again (2)
        bool separation;
    } modes[] = {{"customer's mode", 0, false},
                 {"expert mode", 1, false},
                 {"expert mode, picture apart", 1, true},
                 {"after expert mode", 2, false}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        DemoSpread demo;
        demo.Load();
        for (int i = 0; i < mode.toggles; ++i)
            demo.canvas->ToggleAdvancedMode(mode.separation);
        const QByteArray layoutBefore = LayoutText(demo.layout, demo.dir);
        const QImage shownBefore = demo.canvas->RenderToBitmap(dfContentOnly);
        for (int index : {0, 1}) {
            auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(index));
            ASSERT_NE(a, nullptr);
            const TAreaRect b = a->Bounds;
            const int midX = (b.Left + b.Right) / 2, midY = (b.Top + b.Bottom) / 2;
            for (const QPoint p : {QPoint(midX, midY), QPoint(b.Left + 2, midY), QPoint(b.Right - 2, midY),
                                   QPoint(midX, b.Top + 2), QPoint(b.Left + 1, b.Top + 1),
                                   QPoint(b.Right - 1, b.Bottom - 1)}) {
                SCOPED_TRACE(testing::Message() << "area " << index << " at " << p.x() << "," << p.y());
                demo.Press(p);
                demo.Release(p);
                EXPECT_EQ(a->Bounds, b);
                EXPECT_FALSE(demo.canvas->HasUndoActions())
                    << demo.canvas->UndoController().GetLastDescription().toStdString();
            }
            demo.canvas->DblClick(midX, midY); // no image editor here
            demo.Release({midX, midY});
        }
        EXPECT_TRUE(demo.messages.isEmpty()) << demo.messages.join(u'|').toStdString();
        EXPECT_FALSE(demo.canvas->HasUndoActions());
        EXPECT_TRUE(demo.canvas->RenderToBitmap(dfContentOnly) == shownBefore) << "the page looks as before";
        demo.canvas->SaveToLayout();
        EXPECT_EQ(LayoutText(demo.layout, demo.dir), layoutBefore);
    }
}

TEST(LayoutEditorCanvas, DeleteClearsInNormalModeAndDeletesInExpertModeBothUndoable)
{
    DemoSpread demo;
    demo.Load();
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    demo.canvas->SelectArea(a, true);
    demo.Key(Qt::Key_Delete);
    EXPECT_FALSE(a->HasImage());
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bild entfernen"));
    EXPECT_TRUE(QFile::exists(demo.imageA)); // the working copy is not deleted
    demo.canvas->Undo();
    EXPECT_TRUE(a->HasImage());
    EXPECT_EQ(a->ImageRect, (TAreaRect{95, 120, 245, 220}));
    auto *text = dynamic_cast<TPluginTextArea *>(demo.canvas->AreaAt(3));
    demo.canvas->SelectArea(text, true);
    demo.Key(Qt::Key_Delete);
    EXPECT_FALSE(text->HasText());
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Text zurücksetzen"));
    demo.canvas->Undo();
    EXPECT_EQ(text->RtfText, demo.modelText->Text);

    // expert mode: move, delete, undo twice: the area is back where it was before the move
    demo.canvas->ToggleAdvancedMode(false);
    demo.canvas->SelectArea(demo.canvas->AreaAt(1), true);
    demo.Drag({500, 170}, {480, 180});
    demo.Key(Qt::Key_Delete);
    EXPECT_EQ(demo.canvas->AreaCount(), 3);
    EXPECT_EQ(demo.canvas->SelectedArea(), nullptr);
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.layout.Areas.size(), 3u);
    demo.canvas->Undo();
    ASSERT_EQ(demo.canvas->AreaCount(), 4);
    auto *back = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(1));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetFileName().contains(QStringLiteral("TST_")));
    EXPECT_EQ(back->Bounds, (TAreaRect{420, 140, 540, 221}));
    demo.canvas->Undo(); // the move step now belongs to the recreated area
    EXPECT_EQ(back->Bounds, (TAreaRect{440, 130, 560, 211}));
    demo.canvas->SaveToLayout();
    ASSERT_EQ(demo.layout.Areas.size(), 4u);
    EXPECT_EQ(demo.layout.Areas[1]->Left, 3405); // where it was loaded, to the print pixel
}

TEST(LayoutEditorCanvas, InsertDuplicateAndRestackAreUndoneInOrder)
{
    DemoSpread demo;
    demo.Load();
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    demo.canvas->NewTextArea();
    ASSERT_EQ(demo.canvas->AreaCount(), 5);
    auto *added = demo.canvas->SelectedArea();
    // a third of a page wide, at the margin plus 100 print pixels on the left page
    EXPECT_EQ(added->Bounds, (TAreaRect{120, 120, 220, 220}));
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Textbereich einfügen"));
    demo.canvas->SelectArea(demo.canvas->AreaAt(1), true);
    demo.canvas->DuplicateArea();
    EXPECT_EQ(demo.canvas->SelectedArea()->Bounds, (TAreaRect{450, 140, 570, 221}));
    EXPECT_FALSE(dynamic_cast<TPluginImageArea *>(demo.canvas->SelectedArea())->HasImage());
    demo.canvas->SendAreaToBack();
    EXPECT_EQ(demo.canvas->IndexOfArea(demo.canvas->SelectedArea()), 0);
    demo.canvas->BringAreaToFront();
    EXPECT_EQ(demo.canvas->IndexOfArea(demo.canvas->SelectedArea()), 5);
    EXPECT_EQ(demo.canvas->UndoController().Count(), 4);
    for (int i = 0; i < 4; ++i)
        demo.canvas->Undo();
    EXPECT_EQ(demo.canvas->AreaCount(), 4);
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);

    demo.canvas->NewImageArea();
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.layout.Areas.size(), 5u);
    EXPECT_EQ(demo.layout.Areas.back()->Width, 1000);

    // From the context menu near the right edge: pushed left to end at the right margin.
    demo.canvas->SetActiveSide(TPluginProjektPageLayoutSideType::stRight);
    demo.canvas->NewTextArea(QPoint(690, 150));
    EXPECT_EQ(demo.canvas->SelectedArea()->Bounds, (TAreaRect{590, 110, 690, 210}));
    // By a skin command on the right page: 100 print pixels right of the fold.
    demo.canvas->NewImageArea();
    EXPECT_EQ(demo.canvas->SelectedArea()->Bounds, (TAreaRect{410, 120, 510, 220}));
}

TEST(LayoutEditorCanvas, AnotherCanvasResettingKeepsThisCanvasUndoImages)
{
    DemoSpread demo;
    demo.Load();
    TPluginProjektPageLayout other;
    other.PageWidth = 3000;
    auto *buffer = new TFraLayoutEditor();
    buffer->SetBounds(0, 0, 800, 400);
    demo.box->AddControl(buffer, true);
    TPluginProjektDefinition single;
    single.Width = 3000;
    single.Height = 2000;
    buffer->LoadLayout(&other, &single, TScreenResolution::CreateSize(1920, 1080), false);

    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    demo.canvas->SelectArea(a, true);
    demo.Key(Qt::Key_Delete); // the image goes to the undo folder
    for (int i = 0; i < 3; ++i)
        buffer->LoadLayout(&other, &single, TScreenResolution::CreateSize(1920, 1080), false);
    demo.canvas->Undo();
    EXPECT_TRUE(a->HasImage());
    EXPECT_FALSE(a->Image.isNull());
    demo.canvas->Reset();
    EXPECT_TRUE(QDir(demo.dir.file(QStringLiteral("undo"))).isEmpty()); // each list frees its own copies
}

} // namespace

namespace {

TEST(LayoutEditorCanvas, APageChangeIsUndoneWithItsImagesAndTheCanvasReloaded)
{
    DemoSpread demo;
    demo.Load();
    const QByteArray imageBytes = [&] {
        QFile f(demo.imageA);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString staging = TLayoutEditorActionExternal::GetStagingDirectory();

    // A failed change: discarded, no staging folder left.
    {
        TLayoutEditorActionLayoutChange failed(0, nullptr, &demo.layout, &demo.definition, demo.canvas);
        EXPECT_TRUE(QDir(staging).exists());
        failed.Discard();
    }
    EXPECT_FALSE(QDir(staging).exists());

    int undone = 0, external = 0;
    demo.canvas->OnExternalUndo = [&external](TLayoutEditorActionAbstract &) { ++external; };
    demo.Load();
    auto record = std::make_unique<TLayoutEditorActionLayoutChange>(
        2, [&undone](TLayoutEditorActionLayoutChange &) { ++undone; }, &demo.layout, &demo.definition, demo.canvas);
    // the change itself: another background and one image gone from the page
    demo.canvas->SaveToLayout();
    demo.layout.RemoveArea(demo.modelA);
    QFile::remove(demo.imageA);
    demo.Load();
    demo.canvas->AddUndoAction(std::move(record));
    EXPECT_FALSE(QDir(staging).exists());
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Hintergrund ändern"));
    ASSERT_EQ(demo.canvas->AreaCount(), 3);

    demo.canvas->Undo();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(external, 1);
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    ASSERT_EQ(demo.canvas->AreaCount(), 4); // reloaded from the page put back
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(QFileInfo(a->GetFileName()).fileName().startsWith(QStringLiteral("TST_")));
    QFile restored(a->GetFileName());
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), imageBytes);
    EXPECT_FALSE(a->Image.isNull());
}

} // namespace

namespace {

TEST(LayoutEditorCanvas, AFingerDragPansLikeTheMouse)
{
    DemoSpread demo;
    demo.Load();
    static QPointingDevice *finger = QTest::createTouchDevice();
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    TSkinGuiPaintbox::ResetLastPressTick();
    QTest::touchEvent(demo.box, finger).press(0, {170, 170});
    QTest::touchEvent(demo.box, finger).move(0, {180, 172});
    QTest::touchEvent(demo.box, finger).move(0, {190, 175});
    QTest::touchEvent(demo.box, finger).release(0, {190, 175});
    EXPECT_EQ(a->ImageRect, (TAreaRect{115, 125, 265, 225}));
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bild verschieben"));
}

TEST(LayoutEditorCanvas, DroppedImagesGoIntoAnImageAreaOrANewOneInExpertMode)
{
    DemoSpread demo;
    demo.Load();
    const QString c = MakeDemoJpeg(demo.dir, QStringLiteral("c.jpg"), Qt::cyan, Qt::cyan, QSize(900, 600));
    EXPECT_FALSE(demo.canvas->AddImageAt(c, QStringLiteral("/media/c.jpg"), 400, 280)); // on no area
    EXPECT_EQ(demo.canvas->AreaCount(), 4);
    EXPECT_TRUE(demo.canvas->AddImageAt(c, QStringLiteral("/media/c.jpg"), 620, 250)); // the empty area
    auto *empty = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(2));
    EXPECT_EQ(empty->GetFileName(), c);
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bild einfügen"));
    demo.canvas->Undo();
    EXPECT_FALSE(empty->HasImage());

    demo.canvas->ToggleAdvancedMode(false);
    EXPECT_TRUE(demo.canvas->AddImageAt(c, QStringLiteral("/media/c.jpg"), 400, 280));
    ASSERT_EQ(demo.canvas->AreaCount(), 5);
    auto *added = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(4));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetFileName(), c);
    // made a third of a page, centred at the drop point and kept inside the
    // margins, then fitted to its image (expert mode without separation)
    EXPECT_EQ(added->Bounds, added->ImageRect);
    EXPECT_EQ(added->Bounds, (TAreaRect{350, 207, 450, 274}));
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.layout.Areas.size(), 5u);
}

TEST(LayoutEditorCanvas, ASpreadShownAgainReadsItsPreviewsAndAnUnreadablePictureEmptiesOnlyItsArea)
{
    DemoSpread demo;
    demo.Load();
    demo.canvas->SaveToLayout(); // the previews written
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    demo.dir.write(QStringLiteral("b.jpg"), QByteArray("\xFF\xD8\xFF\xE0 damaged", 12));
    demo.Load();
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    auto *b = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(1));
    EXPECT_EQ(a->Image.size(), QSize(300, 200)); // its 600 x 400 preview read at half: shown at 150 x 100
    EXPECT_EQ(a->OriginalSize, QSize(300, 200));
    EXPECT_EQ(a->ImageRect, (TAreaRect{95, 120, 245, 220}));
    EXPECT_TRUE(b->Image.isNull());
    EXPECT_TRUE(b->HasImage());
    const QImage page = demo.canvas->RenderToBitmap(dfContentOnly);
    EXPECT_GT(qRed(page.pixel(30, 70)), 200);   // A's red half ...
    EXPECT_LT(qBlue(page.pixel(30, 70)), 60);
    EXPECT_GT(qGreen(page.pixel(110, 70)), 200); // ... and its yellow half
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);
    EXPECT_EQ(QImageReader(demo.modelA->GetPreviewFilename()).size(), QSize(600, 400));

    // The next page's picture of the same size is read into the memory of the last one: only its own pixels show.
    demo.modelA->FileName = MakeDemoJpeg(demo.dir, QStringLiteral("c.jpg"), Qt::blue, Qt::blue);
    MakeDemoJpeg(demo.dir, QStringLiteral("c.preview.jpg"), Qt::blue, Qt::blue, QSize(600, 400));
    demo.Load();
    const QImage next = demo.canvas->RenderToBitmap(dfContentOnly);
    for (const QPoint p : {QPoint(30, 70), QPoint(110, 70)}) {
        EXPECT_GT(qBlue(next.pixel(p)), 200);
        EXPECT_LT(qRed(next.pixel(p)), 60);
    }
}

TEST(LayoutEditorCanvas, RenderOnDemandKeepsNoImageLoaded)
{
    DemoSpread demo;
    demo.canvas->RenderOnDemand = true;
    demo.Load();
    auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
    EXPECT_TRUE(a->Image.isNull());
    const QImage page = demo.canvas->RenderToBitmap(dfContentOnly);
    EXPECT_GT(qRed(page.pixel(30, 70)), 200); // A's red half was drawn ...
    EXPECT_TRUE(a->Image.isNull());           // ... and let go again
}

} // namespace

namespace {

TEST(LayoutEditorCanvas, ThePointerShowsWhatAPressWouldDo)
{
    DemoSpread demo;
    demo.Load();
    struct Case { int area; QPoint at; Qt::CursorShape shape; } normal[] = {
        {0, {170, 170}, Qt::PointingHandCursor}, // on A's image: pan
        {0, {150, 121}, Qt::SizeVerCursor},      // A's image frame, top edge
        {1, {443, 150}, Qt::SizeHorCursor},      // B's image frame, left edge
        {1, {500, 100}, Qt::ArrowCursor},        // outside the area
    };
    for (const auto &c : normal) {
        demo.canvas->SelectArea(demo.canvas->AreaAt(c.area), true);
        demo.Hover(c.at);
        EXPECT_EQ(demo.box->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    demo.canvas->ToggleAdvancedMode(false);
    demo.canvas->SelectArea(demo.canvas->AreaAt(2), true);
    demo.Hover({658, 278}); // the empty area's bottom-right handle
    EXPECT_EQ(demo.box->cursor().shape(), Qt::CrossCursor);
}

} // namespace

namespace {

// The text editor opened by a double tap and closed with "Abbrechen", or
// with OK on the same text, leaves nothing to take back; a changed text
// leaves "Text bearbeiten", and taking it back brings the old text.
TEST(LayoutEditorCanvas, ATextEditLeavesAStepOnlyWhenTheTextChanged)
{
    struct Row
    {
        const char *what;
        const char *typed; // nullptr: the text stays
    };
    const Row rows[] = {{"Abbrechen", nullptr}, {"OK on the same text", ""}, {"OK on a new text", "Neu"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DemoSpread demo;
        demo.Load();
        demo.canvas->OnEditText = [&row](TFraLayoutEditor &canvas) {
            TPluginTextArea *text = canvas.GetSelectedTextArea();
            if (row.typed && *row.typed)
                text->SetText(QStringLiteral("{\\rtf1\\ansi %1\\par}").arg(QLatin1String(row.typed)));
            else if (row.typed)
                text->SetText(text->RtfText);
        };
        demo.canvas->DblClick(300, 255); // the turned text area
        TPluginTextArea *text = demo.canvas->GetSelectedTextArea();
        ASSERT_NE(text, nullptr);
        const bool changed = row.typed && *row.typed;
        EXPECT_EQ(demo.canvas->HasUndoActions(), changed);
        EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(),
                  changed ? QStringLiteral("Text bearbeiten") : QString());
        if (changed) {
            const QString before = text->RtfText;
            demo.canvas->UndoController().Undo();
            EXPECT_NE(text->RtfText, before);
            EXPECT_FALSE(text->RtfText.contains(QStringLiteral("Neu")));
        }
    }
}

TEST(LayoutEditorCanvas, RightClicksDoubleClicksAndThePreviewMode)
{
    DemoSpread demo;
    demo.Load();
    QPoint menuAt;
    int edits = 0, previewEnds = 0;
    demo.canvas->OnContextMenu = [&menuAt](TFraLayoutEditor &, int x, int y) { menuAt = QPoint(x, y); };
    demo.canvas->OnEditText = [&edits](TFraLayoutEditor &canvas) {
        ++edits;
        // the text editor's OK on another text
        canvas.GetSelectedTextArea()->SetText(QStringLiteral("{\\rtf1\\ansi Neu\\par}"));
    };
    demo.canvas->OnPreviewEnd = [&previewEnds](TFraLayoutEditor &) { ++previewEnds; };

    demo.Press({500, 170}, Qt::NoModifier, Qt::RightButton); // on B: selected, then the menu
    EXPECT_EQ(demo.canvas->SelectedArea(), demo.canvas->AreaAt(1));
    EXPECT_EQ(menuAt, QPoint(500, 170));
    demo.Press({50, 50}, Qt::NoModifier, Qt::RightButton); // outside every area: nothing selected
    EXPECT_EQ(demo.canvas->SelectedArea(), nullptr);
    EXPECT_EQ(menuAt, QPoint(50, 50));

    demo.canvas->DblClick(300, 255); // the turned text area
    EXPECT_EQ(demo.canvas->SelectedArea(), demo.canvas->AreaAt(3));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Text bearbeiten"));
    demo.Press({500, 170}); // the press after a double click is a press of its own
    EXPECT_EQ(demo.canvas->SelectedArea(), demo.canvas->AreaAt(1));

    demo.canvas->SetPreviewMode(true);
    demo.canvas->RenderPage(dfEditing);
    demo.Press({170, 170}); // ends the preview and goes on as a press
    EXPECT_EQ(previewEnds, 1);
    EXPECT_FALSE(demo.canvas->PreviewMode);
    EXPECT_EQ(demo.canvas->SelectedArea(), demo.canvas->AreaAt(0));
}

} // namespace

namespace {

// A resize or a turn that would leave the page more than its load takes
// goes back at the release, with a message; one that keeps within stays.
TEST(LayoutEditorCanvas, AResizeOrTurnPastThePageBudgetGoesBack)
{
    const QPoint centre(620, 250); // of the empty area (580, 220)-(660, 280)
    const auto turned45 = [centre](QPoint turn) {
        const QPointF v = turn - centre;
        const double c = std::cos(3.14159265358979323846 / 4);
        return centre + QPointF(v.x() * c - v.y() * c, v.x() * c + v.y() * c).toPoint();
    };
    const struct { const char *name; bool turn; QPoint to; bool kept; } cases[] = {
        {"a little larger", false, {661, 281}, true},
        {"100 x 100 print pixels larger", false, {668, 288}, false},
        {"turned by 45 degrees", true, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoSpread demo;
        // The right side draws 47.85 of its 48 million pixels: the 1203 x 807
        // picture and the empty 800 x 600 area twice, three page-size texts
        // twice and a 3000 x 1491 picture twice, these beneath the others.
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<TPluginProjektPageLayoutArea> area;
            if (i < 3)
                area = std::make_unique<TPluginProjektPageLayoutTextArea>();
            else
                area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            area->Left = 3000, area->Top = 0, area->Width = 3000, area->Height = i < 3 ? 2000 : 1491;
            demo.layout.MoveArea(demo.layout.AddArea(std::move(area), true), 0);
        }
        ASSERT_FALSE(AreaBudgetFault(demo.layout, 3000, 2000).has_value());
        demo.Load();
        demo.canvas->ToggleAdvancedMode(false);
        demo.Press(centre);
        demo.Release(centre);
        TPluginLayoutArea *area = demo.canvas->SelectedArea();
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->ModelArea, demo.modelEmpty);
        const QByteArray before = LayoutText(demo.layout, demo.dir);

        if (c.turn) {
            const QPoint turn = area->Handles().RotateDiscRect().center();
            demo.Drag(turn, turned45(turn));
        } else {
            demo.Drag({658, 278}, c.to); // the bottom-right handle
        }
        demo.canvas->SaveToLayout();
        if (c.kept) {
            EXPECT_TRUE(demo.messages.isEmpty()) << demo.messages.join(u'|').toStdString();
            EXPECT_EQ(demo.canvas->UndoController().Count(), 1);
            EXPECT_GT(demo.modelEmpty->Width, 800);
        } else {
            EXPECT_EQ(demo.messages, QStringList{TFraLayoutEditor::NoRoomToGrow});
            EXPECT_EQ(area->Bounds, (TAreaRect{580, 220, 660, 280}));
            EXPECT_EQ(area->RotationDegrees, 0);
            EXPECT_EQ(demo.canvas->UndoController().Count(), 0);
            EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);
        }
        EXPECT_FALSE(AreaBudgetFault(demo.layout, 3000, 2000).has_value());
    }
}

// The chosen area's turn handle stands clear of the text below it (a card's
// picture above its greeting): beside the area, on the canvas, taken where it
// is drawn and turning the area; with nothing below it stands below.
TEST(LayoutEditorCanvas, TheTurnHandleLeavesTheTextBelowTheChosenAreaInSight)
{
    const int touch = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48;
    for (const bool textBelow : {true, false}) {
        SCOPED_TRACE(textBelow ? "a text below the area" : "nothing below it");
        DemoSpread demo;
        demo.modelEmpty->Top = 200, demo.modelEmpty->Height = 600;
        demo.modelText->OwnerSide = demo.modelEmpty->OwnerSide;
        demo.modelText->Left = textBelow ? 4800 : 3300, demo.modelText->Top = textBelow ? 900 : 1500;
        demo.modelText->Width = 800, demo.modelText->Height = 300, demo.modelText->Rotation = 0;
        demo.Load();
        demo.canvas->ToggleAdvancedMode(false);
        TPluginLayoutArea *area = nullptr;
        TPluginLayoutArea *text = nullptr;
        for (int i = 0; i < demo.canvas->AreaCount(); ++i) {
            if (demo.canvas->AreaAt(i)->ModelArea == demo.modelEmpty)
                area = demo.canvas->AreaAt(i);
            if (demo.canvas->AreaAt(i)->ModelArea == demo.modelText)
                text = demo.canvas->AreaAt(i);
        }
        ASSERT_TRUE(area && text);
        const QPoint middle((area->Bounds.Left + area->Bounds.Right) / 2, (area->Bounds.Top + area->Bounds.Bottom) / 2);
        demo.Press(middle);
        demo.Release(middle);
        ASSERT_EQ(demo.canvas->SelectedArea(), area);
        const QRect disc = area->Handles().RotateDiscRect();
        const QRect square = layoutgeometry::ToQRect(area->Handles().RotateTouchRect());
        const QRect textBox = layoutgeometry::ToQRect(text->Bounds);
        EXPECT_FALSE(square.intersects(textBox)) << disc.x() << "," << disc.y();
        EXPECT_TRUE(QRect(0, 0, demo.canvas->Width, demo.canvas->Height).contains(square));
        EXPECT_EQ(disc.top() > area->Bounds.Bottom, !textBelow) << "below the area unless the text lies there";
        // taken where it is drawn: a quarter turn clockwise about the area's centre
        const QPoint turn = disc.center();
        const QPoint centre((area->Bounds.Left + area->Bounds.Right) / 2, (area->Bounds.Top + area->Bounds.Bottom) / 2);
        demo.Drag(turn, centre + QPoint(-(turn - centre).y(), (turn - centre).x()));
        EXPECT_EQ(area->RotationDegrees, 90);
    }
    TPluginLayoutAreaSelectionRectangle::TouchSize = touch;
}

TEST(LayoutEditorCanvas, ExpertModeResizesAndTurnsByTheHandlesAndSaves)
{
    DemoSpread demo;
    demo.Load();
    const QByteArray before = LayoutText(demo.layout, demo.dir);
    demo.canvas->ToggleAdvancedMode(false);
    demo.Press({620, 250}); // select the empty area (580, 220)-(660, 280)
    demo.Release({620, 250});
    EXPECT_FALSE(demo.canvas->HasUndoActions());
    demo.Drag({658, 278}, {668, 288}); // its bottom-right handle
    EXPECT_EQ(demo.canvas->AreaAt(2)->Bounds, (TAreaRect{580, 220, 670, 290}));
    // the turn handle, drawn below the area, a quarter turn clockwise about
    // (625, 255)
    const QPoint turn = demo.canvas->AreaAt(2)->Handles().RotateDiscRect().center();
    const QPoint centre(625, 255);
    demo.Drag(turn, centre + QPoint(-(turn - centre).y(), (turn - centre).x()));
    EXPECT_EQ(demo.canvas->AreaAt(2)->RotationDegrees, 90);
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.modelEmpty->Width, 900);
    EXPECT_EQ(demo.modelEmpty->Height, 700);
    EXPECT_EQ(demo.modelEmpty->Rotation, 90);
    ASSERT_EQ(demo.canvas->UndoController().Count(), 2);
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bereich drehen"));
    demo.canvas->Undo();
    demo.canvas->Undo();
    demo.canvas->SaveToLayout();
    EXPECT_EQ(LayoutText(demo.layout, demo.dir), before);
}

} // namespace

namespace {

TEST(LayoutEditorCanvas, TextHandlesTakeAColourThatStandsOutOnTheArea)
{
    struct Case { TColor selection; TColor areaColor; QColor handles; } cases[] = {
        {0xFF0000, 0xFFFFFF, QColor(0, 0, 255)}, // the side's selection colour (blue)
        {0xF0F0F0, 0xFFFFFF, QColor(0, 0, 0)},   // too close to the white area: the text colour
    };
    for (const auto &c : cases) {
        DemoSpread demo;
        auto *left = demo.layout.GetSide(TPluginProjektPageLayoutSideType::stLeft);
        left->Background.TextDefaultColor = 0x000000;
        left->Background.TextBgColor = 0xFFFFFF;
        left->Background.TextSelectionColor = c.selection;
        demo.modelText->Color = c.areaColor;
        demo.Load();
        auto *text = dynamic_cast<TPluginTextArea *>(demo.canvas->AreaAt(3));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Selection.HandleColor, c.handles);
        EXPECT_EQ(text->ContrastColor, QColor(0, 0, 0));
    }
}

} // namespace

namespace {

TEST(LayoutEditorCanvas, ArrowKeysInNormalModePanTheImageAlongTheScreen)
{
    struct Case { int degrees; QPoint imageShift; } cases[] = {
        {0, {1, 0}},
        {90, {0, -1}}, // turned a quarter: the screen's right is the image's up
    };
    for (const auto &c : cases) {
        TSimulatedTimers timers;
        DemoSpread demo;
        demo.modelA->Rotation = c.degrees;
        demo.Load();
        auto *a = dynamic_cast<TPluginImageArea *>(demo.canvas->AreaAt(0));
        demo.canvas->SelectArea(a, true);
        const TAreaRect before = a->ImageRect;
        demo.Key(Qt::Key_Right);
        EXPECT_EQ(a->ImageRect.Left - before.Left, c.imageShift.x()) << c.degrees;
        EXPECT_EQ(a->ImageRect.Top - before.Top, c.imageShift.y()) << c.degrees;
        EXPECT_EQ(a->Bounds, (TAreaRect{120, 120, 220, 220})); // the area stays
        timers.Advance(500);
        EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), QStringLiteral("Bild verschieben"));
        demo.canvas->Undo();
        EXPECT_EQ(a->ImageRect, before);
    }
}

} // namespace

namespace {

// A text of characters without width (16 MiB of zero-width spaces: all of it
// would stand on one line) opens with its page, and a drag of its handle
// redraws it, in seconds where each took minutes: no more than the first
// quarter MiB of it is laid out.
TEST(LayoutEditorCanvas, ATextWithoutWidthOpensAndFollowsADragInSeconds)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi A");
    const QString zeroWidth = QStringLiteral("\\u8203?");
    rtf.reserve(RtfCodec::kMaxLength);
    while (rtf.size() + zeroWidth.size() + 1 <= RtfCodec::kMaxLength)
        rtf += zeroWidth;
    rtf += u'}';
    DemoSpread demo;
    demo.modelText->Rotation = 0;
    demo.modelText->Text = rtf;
    // The limit is what the editor spends; the wall clock only ends a hang, as a
    // machine busy with five times its cores' work stretches it.
    ProcessorClock spent;
    QElapsedTimer clock;
    clock.start();
    demo.Load();
    EXPECT_LT(spent.elapsedMs(), 10000) << "the page opened in " << spent.elapsedMs() << " ms of processor time";
    EXPECT_LT(clock.elapsed(), 120000) << "the page opened in " << clock.elapsed() << " ms";
    auto *text = dynamic_cast<TPluginTextArea *>(demo.canvas->AreaAt(3));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->Bounds, (TAreaRect{240, 230, 360, 280}));
    EXPECT_EQ(text->TextBitmap.size(), QSize(120, 50)) << "the text is shown";

    demo.canvas->ToggleAdvancedMode(false);
    demo.Press({300, 255});
    demo.Release({300, 255});
    ASSERT_EQ(demo.canvas->SelectedArea(), text);
    spent.restart();
    clock.restart();
    demo.Drag({358, 278}, {368, 288}); // its bottom-right handle
    EXPECT_LT(spent.elapsedMs(), 10000) << "the drag took " << spent.elapsedMs() << " ms of processor time";
    EXPECT_LT(clock.elapsed(), 120000) << "the drag took " << clock.elapsed() << " ms";
    EXPECT_NE(text->Bounds, (TAreaRect{240, 230, 360, 280}));
    EXPECT_EQ(text->TextBitmap.size(), QSize(layoutgeometry::Width(text->Bounds), layoutgeometry::Height(text->Bounds)))
        << "redrawn at the new size";
    demo.canvas->SaveToLayout();
    EXPECT_TRUE(demo.modelText->Text == rtf) << "the text is kept whole";
}

} // namespace

}  // namespace tst_fralayouteditor
