// The design step's choice lists: preview tiles with their own copy of what
// they show, and the style combo with "Eigene Vorlagen".

#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace tst_choicelists {

using namespace pelvaro;

namespace {

// Checks the preview tile and the style list as plain widgets, without the design step around
// them. Picture supplies images of a known size, so a tile's geometry can be worked out from
// margin, picture and caption. The StyleChoice fixture connects a controller to a combo box and
// counts its change reports; styles go into the definition first and reach the combo through
// Initialize or FillStyles.
QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

TEST(PreviewTile, SizeFollowsMarginPictureAndCaption)
{
    TPluginProjektPageLayoutBackground background;
    background.Id = QStringLiteral("bg1");
    struct Case
    {
        int margin;
        QSize bitmap;
        const char *caption;
        QSize tile; // the caption's row not counted
        QRect captionRect; // its height not counted; empty: hidden
    };
    // The tile is the picture plus the margin on both sides: 100 + 2 * 5 = 110 wide and 80 + 2 * 5
    // = 90 high. The caption starts below that, at y 90, and takes the full width of 110.
    const Case cases[] = {
        {5, {100, 80}, "", {110, 90}, {}},
        {5, {100, 80}, "Blau", {110, 90}, {0, 90, 110, 0}},
        {0, {64, 48}, "x", {64, 48}, {0, 48, 64, 0}},
    };
    for (const Case &c : cases) {
        // Create returns a plain pointer; without a parent the tile belongs to the caller, here
        // the unique_ptr.
        std::unique_ptr<TFraImagePreview> tile(TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(
            nullptr, background, c.margin, Picture(c.bitmap.width(), c.bitmap.height())));
        tile->SetCaption(QString::fromLatin1(c.caption), 11);
        // isNull and not isEmpty: a caption's rectangle has a height of 0 in the table and so is
        // empty, but its width keeps it from being null.
        const bool captioned = !c.captionRect.isNull();
        // A caption's row is as high as its font (at least the tile's least caption height).
        const int row = captioned ? std::max(TFraImagePreview::CaptionHeight, tile->lblCaption->fontMetrics().height() + 2)
                                  : 0;
        EXPECT_EQ(tile->size(), c.tile + QSize(0, row)) << c.caption;
        EXPECT_EQ(tile->imgPreview->geometry(), QRect(QPoint(c.margin, c.margin), c.bitmap)) << c.caption;
        // The tile itself is never shown, so isVisible would be false for every child. isVisibleTo
        // asks whether the label would appear along with its tile. The label may also not exist at
        // all.
        EXPECT_EQ(tile->lblCaption && tile->lblCaption->isVisibleTo(tile.get()), captioned) << c.caption;
        if (captioned) {
            // Moves only the bottom edge, which turns the table's height of 0 into the row's
            // height.
            EXPECT_EQ(tile->lblCaption->geometry(), c.captionRect.adjusted(0, 0, 0, row)) << c.caption;
        }
    }
    // A new picture keeps the tile's size until the layout changes.
    std::unique_ptr<TFraImagePreview> tile(
        TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(nullptr, background, 5, Picture(100, 80)));
    tile->SetBitmap(Picture(40, 40));
    EXPECT_EQ(tile->size(), QSize(110, 90));
    // The new margin makes the tile measure itself again, now with the 40 x 40 picture: 40 + 2 * 2
    // = 44.
    tile->SetMargin(2);
    EXPECT_EQ(tile->size(), QSize(44, 44));
    tile->SetCaption(QStringLiteral("Blau"), 11);
    tile->SetCaption(QString(), 11);
    EXPECT_EQ(tile->size(), QSize(44, 44)) << "an emptied caption takes its row away";
    EXPECT_FALSE(tile->lblCaption->isVisibleTo(tile.get()));
}

TEST(PreviewTile, SelectedAndMarkedColours)
{
    TPluginProjektPageLayoutBackground background;
    std::unique_ptr<TFraImagePreview> tile(
        TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(nullptr, background, 5, Picture(10, 10)));
    const QColor face = tile->palette().color(QPalette::Active, QPalette::Button);
    const QColor highlight = tile->palette().color(QPalette::Active, QPalette::Highlight);
    // If the palette had the same colour for both, the steps below could not tell a selected tile
    // from a plain one.
    ASSERT_NE(face, highlight);
    struct Step
    {
        bool selected;
        bool marked;
        QColor colour;
    };
    // Selection wins over the mark, and the mark's blue shows only on an unselected tile. The
    // steps share one tile, so they also check that each colour gives way to the next and that the
    // plain face comes back.
    for (const Step &s : {Step{false, false, face}, Step{true, true, highlight}, Step{false, true, QColor(0, 0, 255)},
                          Step{true, false, highlight}, Step{false, false, face}}) {
        tile->SetSelected(s.selected);
        tile->SetMarked(s.marked);
        EXPECT_EQ(tile->palette().color(QPalette::Window), s.colour) << s.selected << s.marked;
        EXPECT_EQ(tile->GetSelected(), s.selected);
    }
}

TEST(PreviewTile, TheTileKeepsItsOwnCopy)
{
    TPluginProjektPageLayout layout;
    layout.Id = QStringLiteral("L1");
    layout.Name = QStringLiteral("Zwei Bilder");
    std::unique_ptr<TFraImagePreview> tile(
        TFraImagePreview::Create<TImagePreviewPageLayoutHandler>(nullptr, layout, 3, Picture(20, 20)));
    // Changed after the tile was made; a tile that only pointed at the layout would now show the
    // new name and an empty id.
    layout.Name = QStringLiteral("geändert");
    layout.Id.clear();
    ASSERT_NE(tile->DataAs<TPluginProjektPageLayout>(), &layout);
    EXPECT_EQ(tile->DataAs<TPluginProjektPageLayout>()->Name, QStringLiteral("Zwei Bilder"));
    EXPECT_EQ(tile->DataAs<TPluginProjektPageLayout>()->Id, QStringLiteral("L1"));
}

TEST(PreviewTile, APressOnThePictureSelectsAndReportsOnce)
{
    TPluginProjektPageLayoutBackground background;
    std::unique_ptr<TFraImagePreview> tile(
        TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(nullptr, background, 5, Picture(40, 30)));
    tile->show();
    int clicks = 0;
    int doubles = 0;
    QPoint down;
    tile->OnClick = [&](TFraImagePreview *) { ++clicks; };
    tile->OnDblClick = [&](TFraImagePreview *) { ++doubles; };
    tile->OnMouseDown = [&](TFraImagePreview *, Qt::MouseButton, QPoint p) { down = p; };
    // The press lands on the picture, a child of the tile. It has to be reported once, and with
    // the margin of 5 added: (3, 4) becomes (8, 9).
    QTest::mouseClick(tile->imgPreview, Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(tile->GetSelected());
    EXPECT_EQ(down, QPoint(8, 9)) << "in the tile's coordinates";
    QTest::mouseDClick(tile->imgPreview, Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_EQ(doubles, 1);
    // Cleared so that the next click has to select the tile by itself.
    tile->SetSelected(false);
    QTest::mouseClick(tile.get(), Qt::LeftButton, {}, QPoint(1, 1)); // the margin
    EXPECT_TRUE(tile->GetSelected());
}

struct StyleChoice : ::testing::Test
{
    void SetUp() override
    {
        // Counts reports, not differences: a report for an unchanged choice is counted too.
        controller.OnChange = [this] { ++changes; };
    }
    // Changes the definition only; the combo shows the style after the next Initialize or
    // FillStyles.
    void AddStyle(const char *id, const char *title)
    {
        definition.Styles.Add(std::make_unique<TPluginProduktLayoutStyle>(QString::fromLatin1(id),
                                                                          QString::fromLatin1(title)));
    }
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        return items;
    }
    TPluginProjektDefinition definition;
    QComboBox combo;
    // Declared after definition and combo, so it is destroyed while both still exist.
    TFraPluginKonfigurationStyleAuswahlController controller;
    int changes = 0;
};

TEST_F(StyleChoice, TheTemplatesStylesThenTheOwnTemplates)
{
    controller.Initialize(&combo, definition);
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Eigene Vorlagen")});
    // With no styles from the template, the default falls on the own templates, the one entry
    // there is.
    controller.SelectDefault(false);
    ASSERT_NE(controller.GetSelectedStyle(), nullptr);
    EXPECT_TRUE(controller.GetSelectedStyle()->UserTemplateStyle);

    AddStyle("klassisch", "Klassisch");
    AddStyle("modern", "Modern");
    // Filling again replaces the entries, so "Eigene Vorlagen" appears once and stays last.
    controller.FillStyles(definition);
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("Klassisch"), QStringLiteral("Modern"), QStringLiteral("Eigene Vorlagen")}));
    controller.Clear();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(controller.GetSelectedStyle(), nullptr);
}

TEST_F(StyleChoice, SelectingByDefaultAndById)
{
    AddStyle("klassisch", "Klassisch");
    AddStyle("modern", "Modern");
    // The same id a second time: both entries are listed, and selecting by id takes the later one.
    AddStyle("modern", "Modern (neu)");
    controller.Initialize(&combo, definition);
    EXPECT_EQ(controller.GetSelectedStyle(), nullptr) << "filling chooses nothing";
    EXPECT_EQ(changes, 0);
    struct Step
    {
        const char *what;
        std::function<void()> act;
        const char *selected;
        // The running total since the start of the test, not the reports of this step.
        int changes;
    };
    // SelectDefault(true) keeps an existing choice and SelectDefault(false) goes back to the first
    // entry; both report even if nothing moved, as the total going from 1 to 2 shows. SelectStyle
    // reports only a real change: an unknown id leaves the total at 4, and choosing "UT" again
    // leaves it at 5. The steps build on each other, so their order matters.
    const Step steps[] = {
        {"default", [&] { controller.SelectDefault(true); }, "Klassisch", 1},
        {"default again: no change, reported once", [&] { controller.SelectDefault(false); }, "Klassisch", 2},
        {"the last of an id", [&] { controller.SelectStyle(QStringLiteral("modern")); }, "Modern (neu)", 3},
        {"kept", [&] { controller.SelectDefault(true); }, "Modern (neu)", 4},
        {"ids are exact", [&] { controller.SelectStyle(QStringLiteral("KLASSISCH")); }, "Modern (neu)", 4},
        {"the own templates", [&] { controller.SelectStyle(QStringLiteral("UT")); }, "Eigene Vorlagen", 5},
        {"already chosen", [&] { controller.SelectStyle(QStringLiteral("UT")); }, "Eigene Vorlagen", 5},
        {"not kept", [&] { controller.SelectDefault(false); }, "Klassisch", 6},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(combo.currentText(), QString::fromLatin1(s.selected)) << s.what;
        EXPECT_EQ(changes, s.changes) << s.what;
    }
}

}  // namespace tst_choicelists
