// The upgrade of a saved page: old border ids and owner sides across the middle.

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_pluginprojektpagelayoutupgrade {

using namespace pelvaro;
using ST = TPluginProjektPageLayoutSideType;

// The table checks UpgradeBorderIds on its own. Id and parameter are looked up together and
// without regard to case: "300dpim200" with "STERN" becomes "300dpiM213" just as the properly
// written id would.
TEST(PluginPageLayoutUpgrade, BorderTable)
{
    // Columns are the id and parameter before the upgrade, then both after it. A match empties the
    // parameter even where the id stays the same, as with "steine". A pair without a match keeps
    // both values: "herz" is replaced under "300dpiM200" but left alone under "300dpiO300".
    const struct { const char *id, *parameter, *newId, *newParameter; } cases[] = {
        {"300dpiM200", "Herz", "300dpiM206", ""},
        {"300dpiO100", "steine", "300dpiO100", ""},
        {"300dpim200", "STERN", "300dpiM213", ""},
        {"300dpiO400", "zerfranst", "300dpiO406", ""},
        {"300dpiM200", "", "300dpiM200", ""},
        {"300dpiM200", "wolke", "300dpiM200", "wolke"},
        {"300dpiO300", "herz", "300dpiO300", "herz"},
        // A rewritten border matches no later row.
        {"300dpiO300", "rahmen", "300dpiO308", ""},
    };
    for (const auto &c : cases) {
        TPluginProjektPageLayout layout;
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Border = TPluginProjektPageLayoutAreaBorder::CreateWithId(c.id, 0);
        area->Border.Parameter = c.parameter;
        // AddArea takes ownership and hands back a plain pointer, valid only while the layout
        // lives. The cast holds because the object was created as an image area just above.
        auto *image = static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(area), false));
        // A second area of another type makes the upgrade get past something that is not an image
        // area.
        layout.AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);
        TPluginProjektPageLayoutUpgradeController().UpgradeBorderIds(layout);
        EXPECT_EQ(image->Border.Id, QString::fromUtf8(c.newId)) << c.id << "/" << c.parameter;
        EXPECT_EQ(image->Border.Parameter, QString::fromUtf8(c.newParameter)) << c.id << "/" << c.parameter;
    }
}

TEST(PluginPageLayoutUpgrade, AreasAcrossTheMiddleGetTheirPageAgain)
{
    TPluginProjektDefinition definition;
    definition.Width = 1000;
    TPluginProjektPageLayout layout;
    layout.SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    layout.GetSide(ST::stLeft)->Enabled = true;
    // Only an area that crosses the middle at 1000 is decided anew. 700+400 reaches 1100 with 300
    // of its 400 units on the left, so it becomes left; 900+400 has 300 on the right, so it
    // becomes right. 600+400 ends exactly at 1000 and 1000+400 begins there: neither crosses, and
    // both keep the stored side, even where it does not fit the position.
    const struct { int left, width; ST stored, expected; } cases[] = {
        {700, 400, ST::stRight, ST::stLeft}, {900, 400, ST::stLeft, ST::stRight}, {100, 400, ST::stRight, ST::stRight},
        {1000, 400, ST::stLeft, ST::stLeft}, {600, 400, ST::stRight, ST::stRight},
    };
    std::vector<TPluginProjektPageLayoutArea *> areas;
    for (const auto &c : cases) {
        auto area = std::make_unique<TPluginProjektPageLayoutTextArea>();
        area->Left = c.left;
        area->Width = c.width;
        area->OwnerSide = c.stored;
        // The pointers are kept in table order, so index i below pairs an area with its row.
        areas.push_back(layout.AddArea(std::move(area), false));
    }
    TPluginProjektPageLayoutUpgradeController().Execute(layout, definition);
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_EQ(areas[i]->OwnerSide, cases[i].expected) << cases[i].left << "+" << cases[i].width;
    // Execute works with the definition's width of 1000 but must leave the layout's own PageWidth
    // as it found it.
    EXPECT_EQ(layout.PageWidth, 0);
}

TEST(PluginPageLayoutUpgrade, AFailureNamesTheStepAndRestoresThePageWidth)
{
    TPluginProjektDefinition definition;
    definition.Width = 1000;
    TPluginProjektPageLayout layout;
    // 77 is neither the untouched 0 nor the definition's 1000, so finding it afterwards shows a
    // real restore and not a reset.
    layout.PageWidth = 77;
    auto area = std::make_unique<TPluginProjektPageLayoutTextArea>();
    // 900+400 crosses the middle at 1000, so this area needs the owner-side decision that fails
    // below.
    area->Left = 900;
    area->Width = 400;
    layout.AddArea(std::move(area), false);
    layout.Sides.clear(); // no valid side list: the owner-side rule cannot decide
    try {
        TPluginProjektPageLayoutUpgradeController().Execute(layout, definition);
        // Reached only when Execute returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const std::exception &e) {
        // The chain lists the outer method first and the failing step after it, joined by " | ".
        const QString text = pelvaro::test::ChainText(e);
        EXPECT_TRUE(text.startsWith("TPluginProjektPageLayoutUpgradeController.Execute | "
                                    "TPluginProjektPageLayoutUpgradeController.RecalculateOwnerSides"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Invalid Sided State")) << text.toStdString();
    }
    EXPECT_EQ(layout.PageWidth, 77);
}

}  // namespace tst_pluginprojektpagelayoutupgrade
