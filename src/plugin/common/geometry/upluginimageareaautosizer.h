#pragma once

// Fitting an image into an area: the auto sizer scales it to fit inside or to
// cover the area, limits enlargement for print quality, and keeps the print
// size under the megapixel limit the station can process. The layout
// editor's image areas, the page renderer and the autofill share it.

#include "plugin/common/model/upluginprojekttypes.h"
#include "system/image/uimagesize.h"

#include <QRect>

namespace pelvaro {

class TSystemSettings;

class TImageSizeMegaPixelLimiter
{
public:
    static constexpr int kClassDefaultMaxMegapixels = 25;
    // The station's limit when the system settings name none.
    static constexpr int kSettingDefaultMaxMegapixels = 40;

    // Limits a size whose print size (each side times the divisor) has more
    // than MaxMegapixels million pixels to that many, keeping the aspect;
    // LimitedWidth and LimitedHeight are the limited print size divided back.
    // Limited tells whether it acted (the limited sizes are left alone when not).
    void Check(int width, int height, double divisor);

    // The limit of the system setting "resizemegapixelmax": 40 when there are
    // no settings or the value is no positive number.
    static int SettingMaxMegapixels(const TSystemSettings *settings);

    bool Limited = false;
    int LimitedWidth = 0;
    int LimitedHeight = 0;
    int MaxMegapixels = kClassDefaultMaxMegapixels;
};

class TPluginImageAreaAutoSizer
{
public:
    // Scales ImageSize to fit inside (asmFitToWindow) or to cover
    // (asmFillWindow) the area; at most MaxEnlargement times unless ignored;
    // the megapixel limit applies with ScaleDivisor. ResultRect starts at the
    // area's top-left corner, centred on the area when Center is set.
    void Execute(TAutoSizeMode mode, const QRect &areaRect, const TImageSize &imageSize, bool ignoreMaxEnlargement);

    double MaxEnlargement = 2.5;
    QRect AreaRect;
    TImageSize ImageSize;
    QRect ResultRect;
    double Factor = 0;
    bool Center = true;
    bool LimitedByEnlargement = false;
    bool LimitedByMegapixels = false;
    int ScaleDivisor = 1;
    // Its MaxMegapixels is set by the caller from the system settings.
    TImageSizeMegaPixelLimiter Limiter;
};

} // namespace pelvaro
