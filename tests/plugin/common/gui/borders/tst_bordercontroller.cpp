// The border operation on a demo book: which image areas of which pages each
// target changes (never a background area), the preview prepared on the buffer
// canvas, the refusals, and the visible canvas's undo of a page's change.

#include "plugin/common/gui/backgrounds/bgbordersupport.h"

#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "plugin/common/gui/borders/ufrapluginbordercustomizeauswahllst.h"
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"
#include "plugin/common/gui/borders/ufrmpluginbordercustomizedlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"
#include "system/uexception.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Which image areas carry a border: per page, "L" for a left one, "R" for a
// right one, in list order ("LL-" the two left ones, not the right one).
QString BorderMarks(const BgBook &book)
{
    // One character per image area and a space between pages, so "--- -L- --- ---" means that only
    // the second area of page 1 has a border and that it lies on the left side.
    QStringList pages;
    for (const auto &page : book.pages) {
        QString marks;
        for (auto *image : BgPageImages(*page))
            marks += image->Border.HasBorder() ? (image->OwnerSide == ST::stLeft ? 'L' : 'R') : '-';
        pages << marks;
    }
    return pages.join(' ');
}

// Starting point for the removal cases: with a border everywhere, a "-" in the result can only
// come from the run. The colour is not zero, so a removal that resets it to 0 can be told apart
// from one that leaves it.
void BorderEverything(BgBook &book)
{
    for (const auto &page : book.pages)
        for (auto *image : BgPageImages(*page))
            image->Border = TPluginProjektPageLayoutAreaBorder::CreateWithId(QStringLiteral("Gold"), 0x123456);
}

// Runs Execute once per row on a fresh book, without the dialog, and compares the whole book's
// marks, so a change on a wrong page shows as well as a missing one.
TEST(BorderController, EachTargetChangesItsPagesAndSides)
{
    struct Case
    {
        // 0 is the selected area alone, 1 the chosen side of the page, 2 that side and everything
        // after it, 3 the whole book.
        int target;
        int page;
        ST side;
        int area; // index among the page's image areas for target 0
        // Such a row begins with a border on every image area, so its expected marks show what is
        // left over.
        bool remove;
        const char *expected;
    };
    // Example for target 2 from the right side of page 1: page 1 gets only its right area ("--R"),
    // page 2 gets both sides ("LLR"), and page 3 gets its left side only ("LL-").
    const Case cases[] = {
        {0, 1, ST::stLeft, 1, false, "--- -L- --- ---"},
        {0, 1, ST::stLeft, 2, false, "--- --R --- ---"}, // the selected area on the other side
        {1, 1, ST::stLeft, 0, false, "--- LL- --- ---"},
        {1, 1, ST::stRight, 0, false, "--- --R --- ---"},
        {2, 1, ST::stRight, 0, false, "--- --R LLR LL-"}, // right side of the last spread is off
        {2, 2, ST::stLeft, 0, false, "--- --- LLR LL-"},
        // From the first page, wherever opened; the first spread's areas all
        // belong to its right page, its left page being off.
        {3, 2, ST::stLeft, 0, false, "RRR LLR LLR LL-"},
        {1, 1, ST::stLeft, 0, true, "RRR --R LLR LLR"},
        {3, 2, ST::stRight, 0, true, "--- --- --- --R"}, // disabled sides are passed by
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " page " << c.page << " remove " << c.remove);
        BgBook book;
        if (c.remove)
            BorderEverything(book);
        // Passed for each target, though the index only decides the result for target 0; the other
        // rows simply name the first area.
        TPluginProjektPageLayoutImageArea *area = BgPageImages(*book.pages[c.page])[c.area];
        TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, c.page, c.side,
                                                           area, book.buffer);
        std::vector<int> done;
        // Reports each finished page while the buffer canvas still holds it, so a listener may use
        // the editor's PageLayout at that moment. The controller must work on the buffer canvas,
        // not the visible one.
        controller.OnPageDone = [&](TFraLayoutEditor *editor, int index) {
            EXPECT_EQ(editor, book.buffer);
            EXPECT_EQ(editor->PageLayout, book.pages[index].get());
            done.push_back(index);
        };
        controller.Target = c.target;
        controller.Remove = c.remove;
        // A removal has no border id; Execute accepts the empty id only because Remove is set.
        controller.BorderId = c.remove ? QString() : QStringLiteral("Gold");
        // Parameter and colour are set in removal rows too, so the check further down shows that a
        // removal does not take over the colour it was given.
        controller.ParameterValue = QStringLiteral("fein");
        controller.Color = 0x00FF00;
        controller.Execute();
        EXPECT_EQ(BorderMarks(book), c.expected);
        EXPECT_TRUE(controller.Done);
        EXPECT_EQ(controller.LastTarget, c.target);
        EXPECT_FALSE(done.empty());
        // Goes through the raw area list, not BgPageImages, so that background areas are looked at
        // as well. The cast yields null for areas that are not images, and those are skipped.
        for (const auto &page : book.pages)
            for (const auto &a : page->Areas)
                if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(a.get()); image && image->IsBackground()) {
                    EXPECT_FALSE(image->Border.HasBorder()) << "background areas never get a border";
                }
        if (!c.remove) {
            // Only the areas of the opened page that carry a border are checked, as the marks have
            // already settled which ones those are.
            for (auto *image : BgPageImages(*book.pages[c.page]))
                if (image->Border.HasBorder()) {
                    EXPECT_EQ(image->Border.Parameter, "fein");
                    EXPECT_EQ(image->Border.Color, TColor(0x00FF00));
                }
        } else {
            for (auto *image : BgPageImages(*book.pages[c.page]))
                if (!image->Border.HasBorder()) {
                    // The area had 0x123456 and the controller was given 0x00FF00, so a colour of
                    // 0 proves that the border was reset and not merely hidden.
                    EXPECT_EQ(image->Border.Color, TColor(0));
                }
        }
    }
}

TEST(BorderController, ExecuteNeedsABorderOrRemoval)
{
    BgBook book;
    // Neither BorderId nor Remove is set after construction, and Execute must refuse this state
    // instead of quietly writing an empty border.
    TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, 1, ST::stLeft,
                                                       nullptr, book.buffer);
    try {
        controller.Execute();
        FAIL() << "no border and no removal";
    } catch (const std::exception &e) {
        EXPECT_TRUE(ExceptionMessage(e).contains("Input parameters for border processing not set"));
    }
    // Done is what tells a caller that pages were changed, so a refused run must leave it false.
    EXPECT_FALSE(controller.Done);
}

TEST(BorderController, TheDialogShowsTheAreaOnTheBufferCanvasAndHandsBackTheChoice)
{
    BgBook book;
    book.WriteBorders();
    TPluginProjektPageLayoutImageArea *area = BgPageImages(*book.pages[1])[0];
    // Gives the area a border of its own, with colour and parameter, so that the dialog has
    // something to preselect.
    area->Border = TPluginProjektPageLayoutAreaBorder::CreateWithId(QStringLiteral("Gold"), 0x00FF00);
    area->Border.Parameter = QStringLiteral("fein");
    // Remembered because the canvas is enlarged while the preview is prepared and has to be back
    // at this size when ShowDialog returns.
    const QRect bufferBounds = book.buffer->GetBoundsRect();
    TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, 1, ST::stLeft,
                                                       nullptr, book.buffer);
    controller.Borders = book.borders.get();
    bool shown = false;
    // Takes the place of the modal loop. The checks run here, while the canvas is still enlarged
    // and the dialog is filled; returning true counts as OK.
    controller.ShowModal = [&](TFrmPluginBorderCustomizeDlg &dlg) {
        shown = true;
        // The area's own border preselected, the page and the image prepared.
        EXPECT_EQ(dlg.GetBorderId(), "Gold");
        EXPECT_EQ(dlg.GetColor(), TColor(0x00FF00));
        EXPECT_EQ(dlg.GetParameterValue(), "fein");
        // Page and image are laid over each other pixel by pixel in the preview, so both pictures
        // need the same size.
        EXPECT_EQ(dlg.BackgroundAreaBitmap.size(), dlg.ImageAreaBitmap.size());
        EXPECT_FALSE(dlg.ImageRect.isEmpty());
        EXPECT_EQ(book.buffer->GetBoundsRect().width(), bufferBounds.width() * 3);
        // The image (red on its left half) inside the ring.
        const QRect r = dlg.ImageRect;
        // A quarter of the width from the left, at half height: well inside the red half and away
        // from the ring. The limits accept any strong red instead of one exact value.
        const QColor inside = dlg.PreviewImage().pixelColor(r.left() + r.width() / 4, r.center().y());
        EXPECT_GT(inside.red(), 200);
        EXPECT_LT(inside.blue(), 60);
        dlg.rbTargetCurrent->click();
        QListWidget *list = dlg.FraBorderList->lstBorders;
        // The click goes to the viewport because visualItemRect answers in the viewport's
        // coordinates, not in those of the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(dlg.FraBorderList->Item("Schlicht")).center());
        return true;
    };
    ASSERT_TRUE(controller.ShowDialog(&book.window));
    EXPECT_TRUE(shown);
    // The controller was created with a null area, so it had to pick one itself, and the caller
    // can read its pick here.
    EXPECT_EQ(controller.ImageArea, area) << "the side's first image area";
    EXPECT_EQ(controller.BorderId, "Schlicht");
    // Schlicht has no parameter, so the "fein" of the old Gold border must not be handed on with
    // it.
    EXPECT_EQ(controller.ParameterValue, QString());
    EXPECT_EQ(controller.Target, 1);
    EXPECT_FALSE(controller.Remove);
    EXPECT_EQ(book.buffer->GetBoundsRect(), bufferBounds) << "the canvas gets its size back";
}

TEST(BorderController, APageWithoutImageAreaIsRefused)
{
    BgBook book;
    book.WriteBorders();
    // The right side of the last spread holds only the text area once its image goes.
    TPluginProjektPageLayout &page = *book.pages[3];
    // The last spread's image areas are two left ones and one right one, so index 2 is the only
    // image on the right side.
    page.RemoveArea(BgPageImages(page)[2]);
    TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, 3, ST::stRight,
                                                       nullptr, book.buffer);
    controller.Borders = book.borders.get();
    // This handler would accept the dialog, so the EAbort below can only come from the refusal,
    // not from a cancelled dialog.
    controller.ShowModal = [](TFrmPluginBorderCustomizeDlg &) { return true; };
    EXPECT_THROW(controller.ShowDialog(&book.window), EAbort);
    EXPECT_EQ(book.messages, QStringList{"Diese Seite hat keinen Bildbereich."});
}

TEST(BorderController, AnAreaTooLargeForThePreviewIsRefusedWithItsMessage)
{
    BgBook book;
    book.WriteBorders();
    // One screen pixel per print pixel and an area far beyond any bitmap.
    TPluginProjektDefinitionPreviewRatio ratio;
    ratio.Resolution = TScreenResolution::CreateSize(1, 1);
    ratio.Factor = 1;
    ratio.FullScreenFactor = 1;
    book.definition.PreviewRatios.push_back(ratio);
    TPluginProjektPageLayoutImageArea *area = BgPageImages(*book.pages[1])[0];
    // With the ratio above one print unit becomes one pixel: 60000 x 60000 is 3.6 billion pixels,
    // or 14.4 billion bytes at four bytes each. The refusal has to come before such a picture is
    // created.
    area->Width = 60000;
    area->Height = 60000;
    TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, 1, ST::stLeft,
                                                       area, book.buffer);
    controller.Borders = book.borders.get();
    controller.ShowModal = [](TFrmPluginBorderCustomizeDlg &) { return true; };
    EXPECT_THROW(controller.ShowDialog(&book.window), EAbort);
    EXPECT_EQ(book.messages,
              QStringList{"Dieser Bildbereich ist zu groß für die Vorschau in der Rahmenkonfiguration."});
}

TEST(BorderController, UndoPutsTheCurrentPageBackByteForByte)
{
    BgBook book;
    TPluginProjektPageLayout &page = *book.pages[1];
    book.visible->LoadLayout(&page, &book.definition, TScreenResolution::CreateSize(1920, 1080), false);
    // Taken after LoadLayout, so anything that loading itself might alter in the page is already
    // part of the text to compare with.
    const QByteArray before = BgPageText(page, book.dir);

    // As the design step does: the record first, then the change on the buffer canvas.
    auto record = std::make_unique<TLayoutEditorActionLayoutChange>(4, nullptr, &page, &book.definition, book.visible);
    TFraPluginKonfigurationBorderController controller(&book.category, book.definition, book.pages, 1, ST::stLeft,
                                                       nullptr, book.buffer);
    controller.Target = 1;
    controller.BorderId = QStringLiteral("Gold");
    controller.Color = 0x00FF00;
    controller.Execute();
    // Without a real change the comparison after Undo would succeed for nothing, so the test stops
    // here.
    ASSERT_NE(BgPageText(page, book.dir), before);
    // The record covers this one page. Targets 0 and 1 stay on the current page, and only for them
    // is a page record enough to take the change back.
    ASSERT_LT(controller.LastTarget, 2);
    // Ownership moves to the visible canvas, so the record must not be used through this variable
    // afterwards.
    book.visible->AddUndoAction(std::move(record));
    EXPECT_EQ(book.visible->UndoController().GetLastDescription(), "Rahmen ändern");

    book.visible->Undo();
    EXPECT_EQ(BgPageText(page, book.dir), before);
    // Undo has to restore the contents of the same page object: the book owns it, and this test
    // goes on reading through its reference.
    EXPECT_EQ(book.visible->PageLayout, &page);
}

} // namespace

} // namespace pelvaro::test
