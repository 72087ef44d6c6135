/*
 * Turns points and rectangles about the whole-pixel centre of an area's bounds. The constructor
 * fixes the angle first and then fills Corners once, so a later change to the public Bounds or
 * Angle leaves Corners as they were, while RotatePoint and RotatePointBack follow it.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutarearotation.h"

#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cmath>
#include <numbers>

namespace pelvaro {

using Numbers::RoundHalfEven;

TPluginLayoutAreaRotation::TPluginLayoutAreaRotation(const TAreaRect &bounds, int degrees)
    : Bounds(bounds), Angle(static_cast<float>(degrees * std::numbers::pi / 180.0)), m_degrees(degrees)
{
    GetCorners(Bounds, Bounds, Corners);
}

QPoint TPluginLayoutAreaRotation::RotatePointAbout(QPoint p, const TAreaRect &c, float angle)
{
    // Whole-number halves: from 0 to 5 the centre is 2, so a half turn takes 0 to 4, not 5.
    const int cx = (c.Left + c.Right) / 2;
    const int cy = (c.Top + c.Bottom) / 2;
    const double dx = p.x() - cx;
    const double dy = p.y() - cy;
    const double a = angle;
    const float x = static_cast<float>(std::cos(a) * dx - std::sin(a) * dy + cx);
    const float y = static_cast<float>(std::sin(a) * dx + std::cos(a) * dy + cy);
    return {static_cast<int>(RoundHalfEven(x)), static_cast<int>(RoundHalfEven(y))};
}

void TPluginLayoutAreaRotation::GetCorners(const TAreaRect &rect, const TAreaRect &centerRect,
                                           std::span<QPoint> points) const
{
    if (points.size() < 4)
        throw ApplicationException(Format("RotateRect: Invalid length %d for APoints", int(points.size())));
    points[0] = RotatePointAbout({rect.Left, rect.Top}, centerRect, Angle);
    points[1] = RotatePointAbout({rect.Right, rect.Top}, centerRect, Angle);
    points[2] = RotatePointAbout({rect.Right, rect.Bottom}, centerRect, Angle);
    points[3] = RotatePointAbout({rect.Left, rect.Bottom}, centerRect, Angle);
}

bool TPluginLayoutAreaRotation::IsRotated() const
{
    // The threshold is about 0.006 degrees, so one degree (0.017 radians) already counts as
    // turned, and so does 360.
    return std::fabs(Angle) > 1e-4f;
}

} // namespace pelvaro
