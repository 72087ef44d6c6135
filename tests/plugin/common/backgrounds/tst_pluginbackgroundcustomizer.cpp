/*
 * Checks how a page background is removed or replaced on a double-sided layout. Each case builds a
 * fresh spread with two old backgrounds and a photo, applies one action to a side or to the whole
 * spread, and compares the resulting area list as short strings. The areas the customizer reports
 * as its own are then checked for size and side mode.
 */
#include "plugin/common/backgrounds/upluginprojektpagelayoutbackgroundcustomizer.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <gtest/gtest.h>

namespace tst_pluginbackgroundcustomizer {

using namespace pelvaro;
using ST = TPluginProjektPageLayoutSideType;

namespace {

// A spread of two 300 x 200 pages: a background area on each page and a photo on the left one.
std::unique_ptr<TPluginProjektPageLayout> Spread()
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    layout->PageWidth = 300;
    for (const auto &side : layout->Sides)
        side->Enabled = true;
    // The left edges follow from the page width: 0 starts the left page and 300 the right one.
    for (int left : {0, 300}) {
        auto background = std::make_unique<TPluginProjektPageLayoutImageArea>();
        background->AreaType = TImageAreaType::iatBackground;
        background->FileName = left == 0 ? "alt_links.jpg" : "alt_rechts.jpg";
        background->Left = left;
        background->Width = 300;
        background->Height = 200;
        layout->AddArea(std::move(background), true);
    }
    auto photo = std::make_unique<TPluginProjektPageLayoutImageArea>();
    photo->FileName = "foto.jpg";
    photo->Left = 20;
    photo->Width = 100;
    photo->Height = 80;
    layout->AddArea(std::move(photo), true);
    return layout;
}

// Each area as "file@left/owner" ("new" for an area without file), in list order.
QStringList Describe(const TPluginProjektPageLayout &layout)
{
    QStringList list;
    for (const auto &area : layout.Areas) {
        // The cast result is used unchecked, so this works only for layouts made up of image
        // areas, as the spread is.
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        const QString name = image->FileName.isEmpty() ? QStringLiteral("new") : image->FileName;
        // The owner is 1 for the left side and 2 for the right in the expected lists, so
        // "foto.jpg@20/1" is the photo on the left page.
        list << QStringLiteral("%1@%2/%3").arg(name).arg(area->Left).arg(static_cast<int>(area->OwnerSide));
    }
    return list;
}

} // namespace

TEST(BackgroundCustomizer, ReplacesTheBackgroundsOfTheChosenSides)
{
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    struct Case
    {
        const char *what;
        int action;
        ST side;
        bool doubleSided;
        // The list order counts as well: a new background takes the place of the old one and stays
        // ahead of the photo.
        QStringList areas;
        // A second area is expected only when both pages get a background. In the colour case the
        // right side is chosen, yet the left background is replaced too because the case is
        // double-sided.
        bool area2;
    } cases[] = {
        {"kein Hintergrund on the left page", baNone, ST::stLeft, false, {"alt_rechts.jpg@300/2", "foto.jpg@20/1"}, false},
        {"picture on the right page", baPicture, ST::stRight, false,
         {"alt_links.jpg@0/1", "new@300/2", "foto.jpg@20/1"}, false},
        {"colour over the spread", baColor, ST::stRight, true, {"new@0/1", "new@300/2", "foto.jpg@20/1"}, true},
    };
    for (const auto &c : cases) {
        // Applying an action changes the layout, so each case needs its own spread.
        auto layout = Spread();
        TPluginProjektPageLayoutBackgroundCustomizer customizer(definition);
        customizer.Apply(*layout, c.action, c.side, c.doubleSided);
        EXPECT_EQ(Describe(*layout), c.areas) << c.what;
        EXPECT_EQ(customizer.Area1 != nullptr, c.action != baNone) << c.what;
        EXPECT_EQ(customizer.Area2 != nullptr, c.area2) << c.what;
        // Removing a background leaves no new area to look at.
        if (customizer.Area1) {
            EXPECT_TRUE(customizer.Area1->IsBackground());
            EXPECT_EQ(customizer.Area1->Height, 200);
            // Even for the whole spread the first area covers one page of 300, not 600; the second
            // page has an area of its own.
            EXPECT_EQ(customizer.Area1->Width, 300);
            EXPECT_EQ(customizer.Area1->BackgroundSideMode, c.doubleSided ? TPluginProjektPageLayoutSideMode::smDouble
                                                                           : TPluginProjektPageLayoutSideMode::smSingle);
        }
    }
}

}  // namespace tst_pluginbackgroundcustomizer
