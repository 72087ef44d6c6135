#pragma once

// Whether an image (or a crop of it) has pixels enough for an article's print
// format at the station's print resolution.

#include <cstdint>

namespace pelvaro {

// The percentages and the resolution the check works with.
struct TImageCheckLimits
{
    double MinSize = 0;  // percent of the format's pixels below which an image is too small
    double WarnSize = 0; // percent below which it loses quality
    int Dpi = 0;         // print resolution

    // "minsize" and "warnsize" of the system settings, the print resolution of
    // the image sizes; raises when there is no settings root.
    static TImageCheckLimits FromSettings();
};

class TImageValidator
{
public:
    enum TResult : std::uint8_t { TooSmall = 0, QualityLoss = 1, Fine = 2 };

    // Works with the limits of the system settings.
    TImageValidator();
    explicit TImageValidator(const TImageCheckLimits &limits) : m_limits(limits) {}

    // Image size in pixels, article size in centimetres. Image and format are
    // both compared in portrait orientation, so a landscape article is judged
    // like its portrait twin.
    std::uint8_t Validate(int imageWidth, int imageHeight, int articleWidth, int articleHeight);

    // Set by Validate, in portrait orientation.
    std::int32_t MinWidth() const { return m_minWidth; }
    std::int32_t MinHeight() const { return m_minHeight; }

private:
    std::int32_t m_minWidth = 0;
    std::int32_t m_minHeight = 0;
    TImageCheckLimits m_limits;
};

} // namespace pelvaro
