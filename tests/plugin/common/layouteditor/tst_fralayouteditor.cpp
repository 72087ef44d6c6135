// The canvas on a paint box over a demo spread, driven by presses, drags and
// keys: selecting, moving, resizing, panning, swapping, inserting, deleting
// and restacking, each undone and saved back into the page layout.

#include "layouteditorsupport.h"

#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/utimerservice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
    // Without image-area separation an image area follows its image when pressed.
    demo.canvas->SelectArea(demo.canvas->AreaAt(1), true);
    demo.Drag({500, 170}, {480, 180});
    EXPECT_EQ(demo.canvas->AreaAt(1)->Bounds, (TAreaRect{420, 140, 541, 220}));
    demo.canvas->SaveToLayout();
    EXPECT_EQ(demo.modelText->Left, 1200); // moved areas land on multiples of the divisor
    EXPECT_EQ(demo.modelText->Top, 1400);
    EXPECT_EQ(demo.modelText->Width, 1200);
    EXPECT_EQ(demo.modelText->Rotation, 15);
    EXPECT_EQ(demo.modelB->Left, 3200);
    EXPECT_EQ(demo.modelB->Width, 1210);
    EXPECT_EQ(demo.modelB->ImageSize.Width(), 1210); // the image itself kept its size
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
    EXPECT_EQ(back->Bounds, (TAreaRect{420, 140, 541, 220}));
    demo.canvas->Undo(); // the move step now belongs to the recreated area
    EXPECT_EQ(back->Bounds, (TAreaRect{440, 130, 561, 210}));
    demo.canvas->SaveToLayout();
    ASSERT_EQ(demo.layout.Areas.size(), 4u);
    EXPECT_EQ(demo.layout.Areas[1]->Left, 3400);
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
