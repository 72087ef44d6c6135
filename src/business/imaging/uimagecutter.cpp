/*
 * Crops to an aspect ratio around the centre: CutFile rewrites a picture file in place, GetCutRect
 * only calculates the rectangle for an area. Both take the ratio from EffectiveRatio as long side
 * over short side, calculate in terms of these two sides and turn the result back to the real
 * orientation at the end.
 */
#include "uimagecutter.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagesize.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QRect>
#include <algorithm>

namespace pelvaro {

namespace {
int Nearest(double value)
{
    return static_cast<int>(Numbers::RoundHalfEven(value));
}
} // namespace

double TImageCutter::EffectiveRatio() const
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(Ratio > 0))
        throw Exception(Format("Invalid aspect ratio %s", Numbers::FormatDecimalComma(Ratio)));
    return Ratio < 1 ? 1.0 / Ratio : Ratio;
}

void TImageCutter::CutFile(const QString &fileName) const
{
    const double ratio = EffectiveRatio();
    // The header tells whether there is anything to do; only then the whole
    // picture is decoded.
    const QSize pixels = ImageLibrary::PingSize(fileName);
    TImageSize size(pixels.width(), pixels.height());
    size.MakePortrait();
    int shortSide = size.Width();
    int longSide = size.Height();
    // Compared to two decimals, so a picture of 3000 x 2000 at ratio 1.5 is left as it is and not
    // encoded again.
    if (Nearest(static_cast<double>(longSide) / shortSide * 100) == Nearest(ratio * 100))
        return;

    // o is the long side that suits the present short side, r the short side that suits the long
    // one. For 4000 x 3000 at 1.5 they are 4500 and 2667: the long side cannot grow, so the short
    // side is cut to 2667 with an offset of 166.
    const int o = Nearest(ratio * shortSide);
    const int r = Nearest(longSide / ratio);
    TImageSize offset(0, 0);
    // Swapping 0 by 0 changes no number but gives the offset the orientation of the size, so that
    // RestoreOrientation turns both alike.
    if (size.Swapped())
        offset.Swap();
    if (o < longSide) {
        offset.SetHeight(Nearest((longSide - o) / 2.0));
        longSide = o;
    } else if (r >= shortSide) {
        // Reached when rounding leaves neither side to trim: 4 x 3 at 1.4 gives o = 4 and r = 3.
        throw Exception(QStringLiteral("Bild ") + fileName + QStringLiteral(" konnte nicht in ")
                        + Numbers::FormatDecimalComma(Ratio) + QStringLiteral("  konvertiert werden"));
    } else {
        offset.SetWidth(Nearest((shortSide - r) / 2.0));
        shortSide = r;
    }
    size.SetWidth(shortSide);
    size.SetHeight(longSide);
    size.RestoreOrientation();
    offset.RestoreOrientation();

    ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(fileName);
    image.Crop(QRect(offset.Width(), offset.Height(), size.Width(), size.Height()));
    // A tool without a settings root writes with the quality of an unlisted kind.
    const int quality = TApplicationSettings::HasInstance()
        ? TApplicationSettings::Instance().SystemSettings().GetQualityFactor(fileName)
        : 90;
    ImageLibrary::SaveImage(image, fileName, quality);
}

void TImageCutter::GetCutRect(int width, int height, TImageRect &rect, int orientation) const
{
    const double g = EffectiveRatio();
    const bool areaPortrait = width <= height;
    const int f = std::min(width, height);
    const int e = std::max(width, height);

    // Crop size along the area's short side (alongF) and its long side (alongE).
    int alongF = f;
    int alongE = e;
    const bool square = orientation == Square;
    const bool keep = !square && ((orientation == Portrait) == areaPortrait);
    if (square) {
        if (static_cast<double>(e) / f > g)
            alongE = static_cast<int>(f / g);
        else
            alongF = static_cast<int>(e / g);
    } else if (keep) {
        // An area 400 wide and 600 high at 1.25 keeps its width and is cut to 500 high, with 50
        // left over above and below.
        if (static_cast<double>(e) / f > g)
            alongE = static_cast<int>(f * g);
        else
            alongF = static_cast<int>(e / g);
    } else {
        // Turned: the crop's long side spans the area's short side.
        alongF = f;
        // Always fits, because the ratio is at least 1. The same area gives a crop of 400 x 320
        // that starts 140 from the top.
        alongE = static_cast<int>(f / g);
    }
    const int offF = Nearest((f - alongF) / 2.0);
    const int offE = Nearest((e - alongE) / 2.0);
    if (areaPortrait) {
        // In a portrait area the short side runs horizontally; otherwise the two pairs change
        // places.
        rect = TImageRect{offF, offE, offF + alongF, offE + alongE};
    } else {
        rect = TImageRect{offE, offF, offE + alongE, offF + alongF};
    }
}

} // namespace pelvaro
