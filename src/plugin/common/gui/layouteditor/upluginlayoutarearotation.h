#pragma once

// Turns points and rectangles of an editor area about the centre of its
// unturned bounds. Angles are whole degrees, clockwise on the screen; the
// object keeps them in radians as a 32-bit float.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QPoint>
#include <array>
#include <span>

namespace pelvaro {

class TPluginLayoutAreaRotation
{
public:
    TPluginLayoutAreaRotation() = default;
    TPluginLayoutAreaRotation(const TAreaRect &bounds, int degrees);

    // P turned by angle (radians) about the centre of c (its halves truncated);
    // each coordinate rounded half to even from a 32-bit float.
    static QPoint RotatePointAbout(QPoint p, const TAreaRect &c, float angle);
    QPoint RotatePoint(QPoint p) const { return RotatePointAbout(p, Bounds, Angle); }
    QPoint RotatePointBack(QPoint p) const { return RotatePointAbout(p, Bounds, -Angle); }
    // The four corners of rect (top-left, top-right, bottom-right, bottom-left)
    // turned about the centre of centerRect; fewer than four slots raise.
    void GetCorners(const TAreaRect &rect, const TAreaRect &centerRect, std::span<QPoint> points) const;
    bool IsRotated() const;
    int Degrees() const { return m_degrees; }

    TAreaRect Bounds;
    float Angle = 0;
    std::array<QPoint, 4> Corners{};

private:
    int m_degrees = 0;
};

} // namespace pelvaro
