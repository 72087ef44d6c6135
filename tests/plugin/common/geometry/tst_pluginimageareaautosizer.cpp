/*
 * Checks how a picture's size in an area is worked out: first the megapixel limiter alone, then
 * the auto sizer, which holds a limiter as its member. Both are used in the same order: set the
 * public fields, call Check or Execute, then read the outcome from other fields of the object. The
 * tables feed parameterised tests that build a new object for each row, so no state passes from
 * one row to the next. The last test joins the two and shows the limiter cutting down a fitted
 * size.
 */
#include "plugin/common/geometry/upluginimageareaautosizer.h"

#include "business/settings/usystemsettings.h"

#include <gtest/gtest.h>

namespace tst_pluginimageareaautosizer {

using namespace pelvaro;

namespace {

// One row of input and outcome. The limited sizes are compared only where limited is true; the
// zeros in the other rows are fillers and promise nothing about those fields.
struct LimiterCase
{
    int max;
    int width;
    int height;
    double divisor;
    bool limited;
    int limitedWidth;
    int limitedHeight;
};

class MegaPixelLimiterTest : public testing::TestWithParam<LimiterCase>
{
};

TEST_P(MegaPixelLimiterTest, LimitsThePrintSize)
{
    const LimiterCase c = GetParam();
    TImageSizeMegaPixelLimiter limiter;
    limiter.MaxMegapixels = c.max;
    limiter.Check(c.width, c.height, c.divisor);
    EXPECT_EQ(limiter.Limited, c.limited);
    if (c.limited) {
        EXPECT_EQ(limiter.LimitedWidth, c.limitedWidth);
        EXPECT_EQ(limiter.LimitedHeight, c.limitedHeight);
    }
}

// At divisor 10 a side of 632 prints as 6320, and 6320 x 6320 is 39.9 MP, just under 40. One row
// over 4 MP scales 2000 x 2001 to 1999.50 x 2000.50, and both round to 2000. 60000 x 60000 is
// 3,600,000,000, more than a signed 32-bit int holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, MegaPixelLimiterTest,
    testing::Values(
        // 100 MP in print at zoom 10: 6324.6 -> 6325 -> 632.5 -> 632 (halves to even)
        LimiterCase{40, 1000, 1000, 10, true, 632, 632},
        LimiterCase{40, 632, 632, 10, false, 0, 0},
        LimiterCase{40, 2000, 2000, 1, false, 0, 0},          // exactly 4 MP... of 40: far below
        LimiterCase{4, 2000, 2000, 1, false, 0, 0},           // exactly at the limit
        LimiterCase{4, 2000, 2001, 1, true, 2000, 2000},      // one row over
        LimiterCase{25, 10000, 5000, 1, true, 7071, 3536},    // aspect kept
        LimiterCase{25, 60000, 60000, 1, true, 5000, 5000})); // products beyond 32 bits

// There are two defaults: a new limiter starts at 25, while the setting falls back to 40 for null
// settings and for a value of 0. A limiter whose field nobody sets therefore works with 25.
TEST(MegaPixelLimiter, SettingValueWithItsDefault)
{
    EXPECT_EQ(TImageSizeMegaPixelLimiter().MaxMegapixels, 25);
    EXPECT_EQ(TImageSizeMegaPixelLimiter::SettingMaxMegapixels(nullptr), 40);
    TSystemSettings settings;
    settings.ResizeMegapixelMax = 60;
    EXPECT_EQ(TImageSizeMegaPixelLimiter::SettingMaxMegapixels(&settings), 60);
    settings.ResizeMegapixelMax = 0;
    EXPECT_EQ(TImageSizeMegaPixelLimiter::SettingMaxMegapixels(&settings), 40);
}

struct AutoSizeCase
{
    TAutoSizeMode mode;
    QRect area;
    QSize image;
    bool ignoreEnlargement;
    bool center;
    QRect result;
    bool byEnlargement;
};

class AutoSizerTest : public testing::TestWithParam<AutoSizeCase>
{
};

// The sizer keeps its own divisor and limiter here, and no row is large enough to reach the
// megapixel limit, so that flag must stay false.
TEST_P(AutoSizerTest, FitsOrFillsTheArea)
{
    const AutoSizeCase c = GetParam();
    TPluginImageAreaAutoSizer sizer;
    sizer.Center = c.center;
    sizer.Execute(c.mode, c.area, TImageSize(c.image.width(), c.image.height()), c.ignoreEnlargement);
    EXPECT_EQ(sizer.ResultRect, c.result);
    EXPECT_EQ(sizer.LimitedByEnlargement, c.byEnlargement);
    EXPECT_FALSE(sizer.LimitedByMegapixels);
}

constexpr auto Fit = TAutoSizeMode::asmFitToWindow;
constexpr auto Fill = TAutoSizeMode::asmFillWindow;

// Fit takes the smaller of the two side ratios and Fill the larger: 1000 x 500 in 200 x 200 gives
// 0.2 and 0.4, so 200 x 100 or 400 x 200. Filling 300 x 100 from 100 x 100 needs 3 but stops at
// 2.5, so 250 x 250 at 10 + 150 - 125 = 35. Without centring the result starts at the area's
// corner.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoSizerTest,
    testing::Values(
        AutoSizeCase{Fit, QRect(0, 0, 200, 200), QSize(1000, 500), false, true, QRect(0, 50, 200, 100), false},
        AutoSizeCase{Fill, QRect(0, 0, 200, 200), QSize(1000, 500), false, true, QRect(-100, 0, 400, 200), false},
        AutoSizeCase{Fit, QRect(30, 40, 200, 200), QSize(1000, 500), false, false, QRect(30, 40, 200, 100), false},
        AutoSizeCase{Fill, QRect(10, 10, 300, 100), QSize(150, 300), false, true, QRect(10, -240, 300, 600), false},
        AutoSizeCase{Fill, QRect(10, 10, 300, 100), QSize(100, 100), false, true, QRect(35, -65, 250, 250), true},
        // a tiny image: at most 2.5 times, unless the limit is ignored
        AutoSizeCase{Fit, QRect(0, 0, 400, 400), QSize(40, 20), false, true, QRect(150, 175, 100, 50), true},
        AutoSizeCase{Fit, QRect(0, 0, 400, 400), QSize(40, 20), true, true, QRect(0, 100, 400, 200), false},
        // odd sizes centre with truncated halves: 101 div 2 - 34 div 2 = 33
        AutoSizeCase{Fit, QRect(0, 0, 101, 101), QSize(300, 100), false, true, QRect(0, 33, 101, 34), false},
        // an empty image lands empty at the area's corner
        AutoSizeCase{Fit, QRect(5, 6, 100, 100), QSize(0, 50), false, true, QRect(5, 6, 0, 0), false}));

// The picture fits at factor 1, but prints as 10000 x 10000, so the limiter cuts it to 632 and it
// is centred at 500 - 316 = 184. Factor still says 1.0 afterwards; the final size has to be read
// from ResultRect.
TEST(AutoSizer, MegapixelLimitWithTheZoomDivisor)
{
    TPluginImageAreaAutoSizer sizer;
    sizer.ScaleDivisor = 10;
    sizer.Limiter.MaxMegapixels = 40;
    sizer.Execute(TAutoSizeMode::asmFitToWindow, QRect(0, 0, 1000, 1000), TImageSize(1000, 1000), false);
    EXPECT_TRUE(sizer.LimitedByMegapixels);
    EXPECT_FALSE(sizer.LimitedByEnlargement);
    EXPECT_EQ(sizer.ResultRect, QRect(184, 184, 632, 632));
    EXPECT_DOUBLE_EQ(sizer.Factor, 1.0);
}

} // namespace

}  // namespace tst_pluginimageareaautosizer
