/*
 * Fits a freely resized rectangle to a chosen ratio. Execute compares the sizes before and after,
 * takes height per width from GetAspectRatioFaktor and works out the one side that must follow.
 * Nothing is kept between calls except Result, which the next call overwrites.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutareaaspectratiokeeper.h"

#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cstdlib>

namespace pelvaro {

using Numbers::RoundHalfEven;

double TPluginLayoutAreaAspectRatioKeeper::GetAspectRatioFaktor(const TFraLayoutEditorAspectRatioSettings &settings)
{
    double w = 0;
    double h = 0;
    switch (settings.Ratio) {
    case 1: w = 2; h = 3; break;
    case 2: w = 3; h = 4; break;
    case 3: w = 1; h = 1; break;
    default:
        throw ApplicationException(Format("%s.GetAspectRatioFaktor: Unknown AspectRatio %d for calculating faktor",
                                          QStringLiteral("TPluginLayoutAreaMouseHandler"), int(settings.Ratio)));
    }
    // The pairs above are upright, so lying formats swap them: ratio 1 gives 3 / 2 = 1.5 in
    // portrait and 2 / 3 otherwise.
    if (!settings.Portrait)
        std::swap(w, h);
    return h / w;
}

bool TPluginLayoutAreaAspectRatioKeeper::Execute(const TAreaRect &current, const TAreaRect &before,
                                                 std::uint8_t handleKind,
                                                 const TFraLayoutEditorAspectRatioSettings &settings)
{
    Result = current;
    if (current == before || settings.Ratio == 0)
        return false;
    const double f = GetAspectRatioFaktor(settings);
    const int cw = current.Right - current.Left;
    const int ch = current.Bottom - current.Top;
    // A tie goes to the width. From 100 x 100 to 120 x 110 with ratio 3, the width changed by 20
    // against 10, so the height follows to 120.
    const bool heightDominates =
        std::abs(cw - (before.Right - before.Left)) < std::abs(ch - (before.Bottom - before.Top));
    int ww = cw;
    int wh = ch;
    if (heightDominates)
        ww = static_cast<int>(RoundHalfEven(ch / f));
    else
        wh = static_cast<int>(RoundHalfEven(cw * f));
    if (ww == cw && wh == ch)
        return false;
    // One of the two is zero, so a single side moves. In the example dh = 10 lifts Top for handles
    // 1, 5 and 7 and lowers Bottom for the others.
    const int dw = ww - cw;
    const int dh = wh - ch;
    const bool leftUp = heightDominates ? (handleKind == 2 || handleKind == 5 || handleKind == 6)
                                        : (handleKind == 1 || handleKind == 5 || handleKind == 7);
    if (leftUp)
        Result = {current.Left - dw, current.Top - dh, current.Right, current.Bottom};
    else
        Result = {current.Left, current.Top, current.Right + dw, current.Bottom + dh};
    return true;
}

} // namespace pelvaro
