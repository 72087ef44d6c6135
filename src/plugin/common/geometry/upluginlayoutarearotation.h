#pragma once

// Turning an area: points and rectangles turned about a centre, and pictures
// drawn turned so that they cover an area turned by its angle. The layout
// editor's areas and the page renderer share it; it needs no widgets.
//
// Rectangles are QRects whose right and bottom edges are x + width and
// y + height (the model's left, top, right, bottom). Angles are whole degrees,
// positive turning clockwise on the screen (y grows downwards).

#include <QColor>
#include <QPoint>
#include <QRect>

#include <array>
#include <span>

class QImage;
class QPainter;

namespace pelvaro {

class TPluginLayoutAreaRotation
{
public:
    // A rotation over the bounds; the corners are turned about the centre of
    // the bounds.
    TPluginLayoutAreaRotation(const QRect &bounds, int degrees);
    // The same with the corners turned about the centre of another rectangle.
    TPluginLayoutAreaRotation(const QRect &bounds, int degrees, const QRect &centerRect);

    const QRect &Bounds() const { return m_bounds; }
    // Radians, stored as a 32-bit float.
    float Angle() const { return m_angle; }
    int Degrees() const { return m_degrees; }
    // Top-left, top-right, bottom-right, bottom-left of Bounds, turned.
    const std::array<QPoint, 4> &Corners() const { return m_corners; }
    bool IsRotated() const;

    // The point turned by the angle about the centre ((left + right) div 2,
    // (top + bottom) div 2) of the rectangle; coordinates rounded half to even.
    static QPoint RotatePointAbout(const QPoint &point, const QRect &center, float angle);
    // About the centre of Bounds, by the angle or back by minus the angle.
    QPoint RotatePoint(const QPoint &point) const;
    QPoint RotatePointBack(const QPoint &point) const;
    // The four corners of the rectangle (top-left, top-right, bottom-right,
    // bottom-left) turned about the centre of centerRect into the first four
    // slots; raises Exception "RotateRect: Invalid length %d for APoints" when
    // fewer than four are given.
    void GetCorners(const QRect &rect, const QRect &centerRect, std::span<QPoint> points) const;

    // Whether the turned Bounds and the unturned rectangle overlap (edges
    // that only touch do not).
    bool IntersectsRect(const QRect &rect) const;

    // Fills the rectangle turned about the centre of Bounds with the painter's
    // brush colour (a plain rectangle when not turned).
    void FillPolygon(const QRect &rect, QPainter &painter) const;
    // A closed, antialiased outline of the rectangle turned about the centre of
    // Bounds, filled first when asked.
    void DrawPolygon(const QRect &rect, QImage &bitmap, const QColor &edgeColor, bool fill,
                     const QColor &fillColor) const;

    // Draws the source so that it covers `bounds` turned by the angle: the
    // source is stretched to the size of `bounds`, turned about its centre and
    // blended onto the destination. With makeColorTransparent the source's
    // pixels of the background colour become transparent; smooth resamples
    // angles that are no quarter turns linearly (their soft edges blend into
    // what lies beneath). Returns the destination rectangle (the turned
    // picture's bounding box, centred on the area). keepBackground is taken
    // for the callers' sake: the blending already keeps what lies beneath.
    QRect DrawRotated(const QImage &source, const QRect &bounds, QImage &dest, bool smooth,
                      const QColor &backgroundColor, bool makeColorTransparent, bool keepBackground) const;
    QRect DrawRotated(const QImage &source, const QRect &bounds, QPainter &dest, bool smooth,
                      const QColor &backgroundColor, bool makeColorTransparent, bool keepBackground) const;
    void Draw(const QImage &source, const QRect &bounds, QImage &dest, bool smooth, const QColor &backgroundColor,
              bool makeColorTransparent, bool keepBackground) const
    {
        DrawRotated(source, bounds, dest, smooth, backgroundColor, makeColorTransparent, keepBackground);
    }

    // Whether the angle is a whole number of quarter turns.
    bool IsQuarterTurn() const { return m_degrees % 90 == 0; }

private:
    QRect m_bounds;
    int m_degrees = 0;
    float m_angle = 0;
    std::array<QPoint, 4> m_corners;
};

} // namespace pelvaro
