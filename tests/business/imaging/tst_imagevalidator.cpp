// The resolution check of an image against an article's print format, and the
// largest centred rectangle of a ratio (the editor's crop frame).

#include "business/imaging/uimagecutter.h"
#include "business/imaging/uimagevalidator.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/tst_settingssupport.h"

#include <gtest/gtest.h>

namespace tst_imagevalidator {

using namespace pelvaro;

namespace {

const TImageCheckLimits kLimits{50, 80, 300};

struct ValidateCase
{
    int imageWidth, imageHeight, articleWidth, articleHeight;
    std::uint8_t expected;
};

} // namespace

TEST(ImageValidator, VerdictsForTenByFifteen)
{
    const ValidateCase cases[] = {
        {500, 800, 10, 15, TImageValidator::TooSmall},
        {600, 800, 10, 15, TImageValidator::QualityLoss}, // 600 is not below 590, but below 944.8 and 1417.6
        {1000, 1500, 10, 15, TImageValidator::Fine},      // 1000 >= 944.8
        {1500, 1000, 10, 15, TImageValidator::Fine},      // landscape image, made portrait first
        {589, 885, 10, 15, TImageValidator::TooSmall},
        {590, 885, 10, 15, TImageValidator::QualityLoss},
        {944, 1417, 10, 15, TImageValidator::QualityLoss},
        {945, 100, 10, 15, TImageValidator::QualityLoss}, // portrait turn: 100 x 945
        // An article stored wider than high is judged like its portrait twin.
        {500, 800, 15, 10, TImageValidator::TooSmall},
        {800, 500, 15, 10, TImageValidator::TooSmall},
        {600, 800, 15, 10, TImageValidator::QualityLoss},
        {1500, 1000, 15, 10, TImageValidator::Fine},
    };
    for (const auto &c : cases) {
        TImageValidator validator(kLimits);
        EXPECT_EQ(validator.Validate(c.imageWidth, c.imageHeight, c.articleWidth, c.articleHeight), c.expected)
            << c.imageWidth << "x" << c.imageHeight << " for " << c.articleWidth << "x" << c.articleHeight;
        // 1181 x 1772 pixels at 300 dpi; 590.5 rounds to the even 590.
        EXPECT_EQ(validator.MinWidth(), 590);
        EXPECT_EQ(validator.MinHeight(), 886);
    }
}

TEST(ImageValidator, LimitsComeFromTheSystemSettings)
{
    test::TestStation station;
    station.putDemo();
    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    root.SystemSettings().MinSize = 100;
    root.SystemSettings().WarnSize = 100;
    TImageValidator validator;
    EXPECT_EQ(validator.Validate(1181, 1771, 10, 15), TImageValidator::Fine);
    EXPECT_EQ(validator.Validate(1180, 1771, 10, 15), TImageValidator::TooSmall);
    EXPECT_EQ(validator.MinWidth(), 1181);
    EXPECT_EQ(validator.MinHeight(), 1772);
}

namespace {
struct CutRectCase
{
    double ratio;
    int width, height, orientation;
    TImageRect expected;
};
} // namespace

TEST(ImageCutter, LargestCentredRectangle)
{
    const CutRectCase cases[] = {
        // Portrait area, portrait crop: the short side is cut.
        {1.5, 300, 300, TImageCutter::Portrait, {50, 0, 250, 300}},
        {1.5, 200, 400, TImageCutter::Portrait, {0, 50, 200, 350}},
        // Landscape area kept landscape: the long side is cut to 1.5 x the short one.
        {1.5, 400, 200, TImageCutter::Landscape, {50, 0, 350, 200}},
        // Turned: the crop's long side spans the area's short side; 133.5 rounds to 134.
        {1.5, 400, 200, TImageCutter::Portrait, {134, 0, 267, 200}},
        {1.5, 200, 400, TImageCutter::Landscape, {0, 134, 200, 267}},
        // A square area keeps its orientation for a landscape crop.
        {1.5, 300, 300, TImageCutter::Landscape, {0, 50, 300, 250}},
        // Square with ratio 1: the square of the short side; the editor's 763 x 508.
        {1.0, 763, 508, TImageCutter::Square, {128, 0, 636, 508}},
        {1.0, 508, 763, TImageCutter::Square, {0, 128, 508, 636}},
        // A ratio below 1 counts as its inverse.
        {2.0 / 3.0, 400, 200, TImageCutter::Landscape, {50, 0, 350, 200}},
        // Cut values are truncated: 1000 / 1.5 = 666.67 -> 666, offset 167.
        {1.5, 1000, 1000, TImageCutter::Portrait, {167, 0, 833, 1000}},
        // An area of no width gives an empty rectangle, not a fault.
        {1.5, 0, 100, TImageCutter::Portrait, {0, 50, 0, 50}},
    };
    for (const auto &c : cases) {
        TImageCutter cutter;
        cutter.Ratio = c.ratio;
        TImageRect rect;
        cutter.GetCutRect(c.width, c.height, rect, c.orientation);
        EXPECT_EQ(rect, c.expected) << c.width << "x" << c.height << " orientation " << c.orientation << " got "
                                    << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom;
    }
}

}  // namespace tst_imagevalidator
