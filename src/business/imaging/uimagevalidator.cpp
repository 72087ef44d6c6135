/*
 * Compares an image's pixels with those an article's format needs in print, using limits fixed
 * when the validator is made. Validate also stores the minimum size, so the getters return 0 until
 * it has run.
 */
#include "uimagevalidator.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "system/image/uimagesize.h"
#include "system/text/unumbers.h"

namespace pelvaro {

TImageCheckLimits TImageCheckLimits::FromSettings()
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    TImageCheckLimits limits;
    limits.MinSize = system.MinSize;
    limits.WarnSize = system.WarnSize;
    limits.Dpi = TImageSize::PrintDpi();
    return limits;
}

TImageValidator::TImageValidator() : m_limits(TImageCheckLimits::FromSettings()) {}

std::uint8_t TImageValidator::Validate(int imageWidth, int imageHeight, int articleWidth, int articleHeight)
{
    TImageSize format(articleWidth, articleHeight);
    format.CmToPixel(m_limits.Dpi);
    format.MakePortrait();
    TImageSize image(imageWidth, imageHeight);
    image.MakePortrait();

    m_minWidth = static_cast<std::int32_t>(Numbers::RoundHalfEven(m_limits.MinSize * format.Width() / 100.0));
    m_minHeight = static_cast<std::int32_t>(Numbers::RoundHalfEven(m_limits.MinSize * format.Height() / 100.0));
    // Both sides must fall short to be too small, while one side at the warning level is enough
    // for Fine. With limits of 50 and 80 and a format of 1000 x 1500 pixels, 400 x 800 is below
    // 500 but not below 750, and reaches neither 800 nor 1200: QualityLoss.
    if (image.Width() < m_minWidth && image.Height() < m_minHeight)
        return TooSmall;
    if (image.Width() >= m_limits.WarnSize * format.Width() / 100.0
        || image.Height() >= m_limits.WarnSize * format.Height() / 100.0)
        return Fine;
    return QualityLoss;
}

} // namespace pelvaro
