// "Rahmen bearbeiten" driven as a customer would: the tiles it lists, what a
// border choice does to colour and parameter, the preview's pixels, the zoom
// wheel's ends, the refused OK, and its place on each screen size.

#include "plugin/common/gui/backgrounds/bgbordersupport.h"

#include "plugin/common/gui/borders/ufrapluginbordercustomizeauswahllst.h"
#include "plugin/common/gui/borders/ufrmpluginbordercustomizedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

// Tests the dialog on its own, without the border controller: Open fills in the pictures, set and
// borders that a caller would supply, and each test then works the controls and reads the result
// through the dialog's getters.
class BorderDialog : public ::testing::Test
{
protected:
    // Has to come before Open, which hands the book's borders to the dialog.
    void SetUp() override { book.WriteBorders(); }

    // The page beneath: white; the area: 200 x 100 of blue with the image in
    // its left half.
    std::unique_ptr<TFrmPluginBorderCustomizeDlg> Open(const QString &set = QStringLiteral("fb"))
    {
        // Parented to the book's window but owned by the returned pointer. A test's dialog is a
        // local and so goes before the fixture's book, whose borders it points to.
        auto dlg = std::make_unique<TFrmPluginBorderCustomizeDlg>(&book.window);
        QImage page(200, 100, QImage::Format_RGB32);
        page.fill(Qt::white);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::blue);
        dlg->BackgroundAreaBitmap = page;
        dlg->ImageAreaBitmap = image;
        // Only the left half counts as image, so x from 0 to 99 shows blue and x from 100 on shows
        // the white page. The pixel test relies on this split.
        dlg->ImageRect = QRect(0, 0, 100, 100);
        dlg->ZoomDivisor = 2;
        dlg->SetId = set;
        dlg->Borders = book.borders.get();
        // Comes last, once pictures, set and borders are in place, because the dialog sets itself
        // up from them.
        dlg->Initialize();
        return dlg;
    }

    // Presses the tile of a border as a finger does.
    static void Tap(TFrmPluginBorderCustomizeDlg &dlg, const QString &id)
    {
        QListWidget *list = dlg.FraBorderList->lstBorders;
        QListWidgetItem *item = dlg.FraBorderList->Item(id);
        // A fatal check in a helper leaves only the helper: the calling test goes on, but the null
        // item is never used for the click.
        ASSERT_NE(item, nullptr) << id.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
    }

    BgBook book;
};

TEST_F(BorderDialog, ListsTheSetsBordersThatHaveAPreview)
{
    auto dlg = Open();
    QStringList ids;
    // The id is stored as item data, apart from what the customer reads: the tile "Gold" carries
    // the tip "Goldrand".
    for (int i = 0; i < dlg->FraBorderList->Count(); ++i)
        ids << dlg->FraBorderList->lstBorders->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(ids, (QStringList{"Gold", "Silber", "Schlicht", "Maske"}));
    EXPECT_EQ(dlg->FraBorderList->Item("Gold")->toolTip(), "Goldrand");
    EXPECT_EQ(dlg->FraBorderList->lstBorders->iconSize(), QSize(50, 50));
    // The icons are only 50 pixels, so the grid cell, not the icon, has to supply the touch
    // height.
    EXPECT_GE(dlg->FraBorderList->lstBorders->gridSize().height(), dlg->Look().minTouch);
    EXPECT_FALSE(dlg->FraBorderList->Contains("gold")) << "ids compare exactly";
    // Nothing is preselected, which is why OK can be pressed without a border and needs its own
    // refusal.
    EXPECT_EQ(dlg->FraBorderList->GetSelected(), nullptr);
}

TEST_F(BorderDialog, ChoosingABorderPresetsColourAndParameterAsTheCustomerLeftThem)
{
    auto dlg = Open();
    const TColor start = dlg->GetColor();
    // Gold's preset is red, 0x0000FF, as TColor keeps red in the lowest byte. If the dialog
    // already started with red, the preset could not be seen to act.
    ASSERT_NE(start, TColor(0x0000FF));

    // Silber has no colour preset: the colour stays; its parameter shows with the default.
    Tap(*dlg, "Silber");
    EXPECT_EQ(dlg->GetBorderId(), "Silber");
    EXPECT_EQ(dlg->GetColor(), start);
    EXPECT_TRUE(dlg->cbxParameter->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->lblBorderParameter->text(), "Stil");
    // "extra" is Silber's default, not its first entry, which is "fein"; a dialog that just took
    // the first one would fail here.
    EXPECT_EQ(dlg->GetParameterValue(), "extra");

    // Gold presets red; the customer then picks "Fein" and blue himself.
    Tap(*dlg, "Gold");
    EXPECT_EQ(dlg->GetColor(), TColor(0x0000FF));
    EXPECT_EQ(dlg->GetParameterValue(), "breit");
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user. The
    // signal is sent by hand so that the dialog counts the value as the customer's own.
    dlg->cbxParameter->setCurrentIndex(dlg->cbxParameter->findData("fein"));
    emit dlg->cbxParameter->activated(dlg->cbxParameter->currentIndex());
    const int blue = static_cast<int>(dlg->cbxColor->Colors().indexOf(TColor(0xFF0000)));
    // indexOf answers -1 for a colour that is not offered, and that must not be passed on as an
    // index.
    ASSERT_GE(blue, 0);
    dlg->cbxColor->setCurrentIndex(blue);
    emit dlg->cbxColor->activated(blue);
    EXPECT_TRUE(dlg->ColorChosen);

    // Silber also has "fein": kept; the colour chosen stays over Gold's preset.
    Tap(*dlg, "Silber");
    EXPECT_EQ(dlg->GetParameterValue(), "fein");
    Tap(*dlg, "Gold");
    // Gold set red on its first choice, but since then the customer has picked blue, and a choice
    // of his own outranks a preset.
    EXPECT_EQ(dlg->GetColor(), TColor(0xFF0000));
    EXPECT_EQ(dlg->GetParameterValue(), "fein");

    // A border without parameter hides it and answers none; without colour hides the colour.
    Tap(*dlg, "Schlicht");
    // Asked relative to the dialog, because the dialog is never shown here and isVisible would be
    // false for every child.
    EXPECT_FALSE(dlg->cbxParameter->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->GetParameterValue(), QString());
    EXPECT_FALSE(dlg->cbxColor->isVisibleTo(dlg.get()));
}

TEST_F(BorderDialog, PresetsActOnlyOnWhatTheDialogOffers)
{
    auto dlg = Open();
    // Without a selected border a colour has nothing to act on, so the call must not count as a
    // choice; otherwise it would later suppress a border's colour preset.
    dlg->SetColor(0x00FF00);
    EXPECT_FALSE(dlg->ColorChosen) << "no border selected yet";
    dlg->SelectBorder("Fremd"); // another set: not listed
    EXPECT_EQ(dlg->GetBorderId(), QString());
    // Unlike Contains, which compares exactly, selecting ignores case, and the getter then answers
    // the catalogue's spelling.
    dlg->SelectBorder("silber"); // the catalogue finds it ignoring case
    EXPECT_EQ(dlg->GetBorderId(), "Silber");
    dlg->SetParameterValue("gibtsnicht");
    EXPECT_EQ(dlg->GetParameterValue(), "fein") << "an unknown value takes the first";
    // The fallback to "fein" is the dialog's doing, so it is not recorded as chosen; only a value
    // that the border really offers is.
    EXPECT_FALSE(dlg->ParameterChosen);
    dlg->SetParameterValue("extra");
    EXPECT_EQ(dlg->GetParameterValue(), "extra");
    EXPECT_TRUE(dlg->ParameterChosen);
    dlg->SetColor(0x00FF00);
    EXPECT_EQ(dlg->GetColor(), TColor(0x00FF00));
}

TEST_F(BorderDialog, ThePreviewShowsTheImageTheMaskAndTheOverlay)
{
    auto dlg = Open();
    // Asks for the preview anew at each call, so it follows the latest tap. The alpha byte is
    // masked off, and here blue is 0x0000ff, the reverse of TColor's byte order.
    const auto at = [&](int x, int y) { return dlg->PreviewImage().pixelColor(x, y).rgb() & 0xffffff; };
    // No border: the image in its rectangle, the page beside it.
    EXPECT_EQ(at(50, 50), 0x0000ffu);
    EXPECT_EQ(at(150, 50), 0xffffffu);

    Tap(*dlg, "Schlicht"); // a black ring a tenth of the side wide
    // The ring is about 10 pixels wide on a side of 100, so 2 lies inside it and 50 does not. The
    // point (150, 2) shows that it runs round the whole area, beyond the image.
    EXPECT_EQ(at(2, 50), 0x000000u);
    EXPECT_EQ(at(150, 2), 0x000000u);
    EXPECT_EQ(at(50, 50), 0x0000ffu);

    dlg->rbActionRemove->click(); // removing shows the image without border
    EXPECT_EQ(at(2, 50), 0x0000ffu);
    // Back to inserting, since the preview leaves out borders while removal is selected and the
    // mask would not show.
    dlg->rbActionInsert->click();

    Tap(*dlg, "Maske"); // the mask keeps only the rim of the image
    EXPECT_EQ(at(2, 50), 0x0000ffu);
    // The middle is cut out by the mask, so the white page beneath shows through although the
    // image covers this point.
    EXPECT_EQ(at(50, 50), 0xffffffu);
}

TEST_F(BorderDialog, ZoomFollowsTheListAndTheWheelWithinItsEnds)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->cbxZoom->currentText(), "100%");
    EXPECT_EQ(dlg->imgPreview->size(), QSize(200, 100));
    dlg->cbxZoom->setCurrentText("150%");
    // The page is 200 x 100, so 150% gives 300 x 150.
    EXPECT_EQ(dlg->imgPreview->size(), QSize(300, 150));

    struct Case { const char *start; int delta; const char *expected; };
    // delta is a step through a list that runs from large to small: +1 leads from 300% to 250%, -1
    // from 50% to 75%. At either end a step further keeps the entry instead of wrapping round.
    const Case cases[] = {{"300%", -1, "300%"}, {"300%", 1, "250%"}, {"50%", 1, "50%"}, {"50%", -1, "75%"}};
    for (const Case &c : cases) {
        dlg->cbxZoom->setCurrentText(c.start);
        // 120 is one notch of a wheel in Qt's units. A positive delta is sent as -120, the wheel
        // turned towards the user, which makes the picture smaller.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, c.delta > 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(dlg->sbPreview->viewport(), &wheel);
        EXPECT_EQ(dlg->cbxZoom->currentText(), c.expected) << c.start << " " << c.delta;
    }
}

TEST_F(BorderDialog, OkNeedsABorderUnlessRemoving)
{
    auto dlg = Open();
    dlg->show();
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    // The refusal is a message and the dialog stays open, so the customer can still choose a
    // border.
    EXPECT_EQ(book.messages, QStringList{"Bitte wählen Sie einen Rahmen aus."});
    EXPECT_TRUE(dlg->isVisible());
    // Removing needs no border, so the same OK now goes through, and the empty id is a valid
    // answer together with IsRemove.
    dlg->rbActionRemove->click();
    dlg->rbTargetCurrent->click();
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->IsRemove());
    EXPECT_EQ(dlg->GetTarget(), 1);
    EXPECT_EQ(dlg->GetBorderId(), QString());
}

TEST_F(BorderDialog, AnEmptySetSaysSoWhenShown)
{
    auto dlg = Open(QStringLiteral("leer"));
    dlg->show();
    // The dialog reports the empty set once it is shown, not in Initialize, so events are
    // processed before the message is looked for.
    QApplication::processEvents();
    EXPECT_EQ(book.messages, QStringList{"Es sind keine Rahmen verfügbar."});
    EXPECT_EQ(dlg->FraBorderList->Count(), 0);
}

TEST_F(BorderDialog, TheHoverPreviewTakesNoFocus)
{
    auto dlg = Open();
    dlg->show();
    QApplication::processEvents();
    QListWidget *list = dlg->FraBorderList->lstBorders;
    // Sent by hand in place of a mouse moving over the tile, so the test does not depend on where
    // the pointer is.
    emit list->itemEntered(dlg->FraBorderList->Item("Gold"));
    TFrmImagePreview *hover = dlg->FraBorderList->HoverPreview();
    EXPECT_TRUE(hover->isVisible());
    // The preview is a window of its own: it must neither activate itself nor catch the mouse, or
    // it would take the press meant for the tile beneath it.
    EXPECT_TRUE(hover->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hover->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(hover->focusPolicy(), Qt::NoFocus);
    Tap(*dlg, "Gold");
    EXPECT_FALSE(hover->isVisible()) << "a press hides it";
}

TEST_F(BorderDialog, FitsEachScreenAtTouchSize)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        book.window.setGeometry(0, 0, w, h);
        // Opened after the window has its new size and anew for each screen, because the dialog
        // takes its place from the window.
        auto dlg = Open();
        dlg->SelectBorder("Gold"); // the parameter row shown too
        dlg->show();
        QApplication::processEvents();
        EXPECT_TRUE(QRect(0, 0, w, h).contains(dlg->frameGeometry()))
            << dlg->frameGeometry().width() << "x" << dlg->frameGeometry().height();
        for (QWidget *child : dlg->findChildren<QWidget *>()) {
            // Children that are hidden or belong to another window, such as a popup, are passed
            // by: their position says nothing about the dialog's own layout.
            if (!child->isVisible() || child->window() != dlg.get())
                continue;
            const QRect r(child->mapTo(dlg.get(), QPoint(0, 0)), child->size());
            EXPECT_TRUE(dlg->rect().contains(r)) << child->objectName().toStdString();
            // Covers push buttons and radio buttons through their common base class, and the combo
            // boxes; labels and frames are not pressed and may be lower.
            if (qobject_cast<QAbstractButton *>(child) || qobject_cast<QComboBox *>(child)) {
                EXPECT_GE(child->height(), dlg->Look().minTouch) << child->objectName().toStdString();
            }
        }
        // The preview gives way when space is short, so it needs a lower limit of its own; the
        // checks above would accept one squeezed to nothing.
        EXPECT_GE(dlg->sbPreview->width(), 240);
        dlg->reject();
    }
}

} // namespace

} // namespace pelvaro::test
