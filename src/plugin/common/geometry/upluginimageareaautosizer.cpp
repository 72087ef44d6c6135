/*
 * Scales an image to fit or cover an area and then trims the result to a pixel budget. Execute
 * picks one factor for both sides, caps it at the allowed enlargement, rounds the size and passes
 * it to the limiter, whose reduced size replaces it when Limited is set. Positioning comes last,
 * because it needs the final size.
 */
#include "plugin/common/geometry/upluginimageareaautosizer.h"

#include "business/settings/usystemsettings.h"

#include <cmath>
#include <utility>

namespace pelvaro {

namespace {

long long RoundEven(double value)
{
    return static_cast<long long>(std::nearbyint(value));
}

} // namespace

void TImageSizeMegaPixelLimiter::Check(int width, int height, double divisor)
{
    Limited = false;
    const long long w = RoundEven(width * divisor);
    const long long h = RoundEven(height * divisor);
    const long long limit = static_cast<long long>(MaxMegapixels) * 1000000LL;
    // The product is taken in 64 bits, as two int sides could overflow. At 25 megapixels, 6000 x
    // 5000 is scaled by the root of 25/30, about 0.913, to 5477 x 4564.
    if (w * h <= limit)
        return;
    const double x = std::sqrt(static_cast<double>(limit) / (static_cast<double>(w) * static_cast<double>(h)));
    const long long limitedW = RoundEven(static_cast<double>(w) * x);
    const long long limitedH = RoundEven(static_cast<double>(h) * x);
    LimitedWidth = static_cast<int>(RoundEven(static_cast<double>(limitedW) / divisor));
    LimitedHeight = static_cast<int>(RoundEven(static_cast<double>(limitedH) / divisor));
    Limited = true;
}

int TImageSizeMegaPixelLimiter::SettingMaxMegapixels(const TSystemSettings *settings)
{
    if (!settings || settings->ResizeMegapixelMax < 1)
        return kSettingDefaultMaxMegapixels;
    return settings->ResizeMegapixelMax;
}

void TPluginImageAreaAutoSizer::Execute(TAutoSizeMode mode, const QRect &areaRect, const TImageSize &imageSize,
                                        bool ignoreMaxEnlargement)
{
    AreaRect = areaRect;
    ImageSize.Assign(imageSize);
    LimitedByEnlargement = false;
    LimitedByMegapixels = false;
    const double aw = areaRect.width();
    const double ah = areaRect.height();
    const double w = imageSize.Width();
    const double h = imageSize.Height();
    if (w <= 0 || h <= 0) {
        // Nothing to scale: an empty picture at the area's corner.
        Factor = 0;
        ResultRect = QRect(areaRect.topLeft(), QSize(0, 0));
        return;
    }
    double rw = w / aw;
    double rh = h / ah;
    if (mode == TAutoSizeMode::asmFillWindow)
        std::swap(rw, rh);
    // An 800 x 400 image in a 400 x 300 area has the ratios 2 and 1.33: fitting takes 0.5 and
    // gives 400 x 200, while filling, with the ratios swapped, takes 0.75 and gives 600 x 300.
    Factor = rw > rh ? aw / w : ah / h;
    if (Factor > MaxEnlargement && !ignoreMaxEnlargement) {
        Factor = MaxEnlargement;
        LimitedByEnlargement = true;
    }
    int width = static_cast<int>(RoundEven(Factor * w));
    int height = static_cast<int>(RoundEven(Factor * h));
    // Factor is not updated by this limit, so the final size must be read from ResultRect.
    Limiter.Check(width, height, ScaleDivisor);
    if (Limiter.Limited) {
        width = Limiter.LimitedWidth;
        height = Limiter.LimitedHeight;
        LimitedByMegapixels = true;
    }
    int left = areaRect.x();
    int top = areaRect.y();
    if (Center) {
        // A covering image gets a negative offset: 600 wide on 400 starts at 200 - 300 = -100.
        left += static_cast<int>(std::trunc(aw / 2)) - static_cast<int>(std::trunc(width / 2.0));
        top += static_cast<int>(std::trunc(ah / 2)) - static_cast<int>(std::trunc(height / 2.0));
    }
    ResultRect = QRect(left, top, width, height);
}

} // namespace pelvaro
