#pragma once

// Small rectangle helpers of the layout editor (left, top, right, bottom; the
// right and bottom edges are one past the last pixel, as in the model).

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QPoint>
#include <QRect>

namespace pelvaro::layoutgeometry {

inline int Width(const TAreaRect &r) { return r.Right - r.Left; }
inline int Height(const TAreaRect &r) { return r.Bottom - r.Top; }
inline TAreaRect Offset(const TAreaRect &r, int dx, int dy)
{
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}
inline TAreaRect FromSize(int left, int top, int width, int height)
{
    return {left, top, left + width, top + height};
}
inline bool IsEmpty(const TAreaRect &r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// Inclusive of all four edges.
inline bool PtInRect(int x, int y, const TAreaRect &r)
{
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}
// Touching counts as overlap.
bool RectsOverlap(const TAreaRect &a, const TAreaRect &b);
TAreaRect Intersect(const TAreaRect &a, const TAreaRect &b);
inline QRect ToQRect(const TAreaRect &r) { return QRect(r.Left, r.Top, Width(r), Height(r)); }

} // namespace pelvaro::layoutgeometry
