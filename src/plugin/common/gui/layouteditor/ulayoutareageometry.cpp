/*
 * Compares rectangles axis by axis, edges included for overlap but not for intersection.
 */
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"

#include <algorithm>

namespace pelvaro::layoutgeometry {

static bool Overlaps1D(int aLow, int aHigh, int bLow, int bHigh)
{
    // The last case is a enclosing b, as 0..100 around 20..30, where neither end of a lies in b.
    return (bLow <= aLow && aLow <= bHigh) || (bLow <= aHigh && aHigh <= bHigh) || (aLow < bLow && bHigh < aHigh);
}

bool RectsOverlap(const TAreaRect &a, const TAreaRect &b)
{
    return Overlaps1D(a.Left, a.Right, b.Left, b.Right) && Overlaps1D(a.Top, a.Bottom, b.Top, b.Bottom);
}

TAreaRect Intersect(const TAreaRect &a, const TAreaRect &b)
{
    TAreaRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
    // Rectangles that only touch overlap but yield the zero rectangle here.
    if (IsEmpty(r))
        return {};
    return r;
}

} // namespace pelvaro::layoutgeometry
