/*
 * Turns points, rectangles and pictures by a fixed angle about the centre of a rectangle.
 * RotatePointAbout does the arithmetic for points; GetCorners applies it to four corners, from
 * which the overlap test and the polygon drawing build their shapes. DrawRotated uses it only to
 * find where a picture lands, and leaves turning the pixels to QPainter on a canvas of its own.
 * The corners of the bounds are computed once in the constructor, and nothing here changes them
 * later.
 */
#include "plugin/common/geometry/upluginlayoutarearotation.h"

#include "system/uexception.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelvaro {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundToPixel(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

int RightOf(const QRect &r)
{
    // QRect::right() is x + width - 1, one pixel short of the edge used here.
    return r.x() + r.width();
}

int BottomOf(const QRect &r)
{
    return r.y() + r.height();
}

QPolygon PolygonOf(std::span<const QPoint> points)
{
    QPolygon polygon;
    for (const QPoint &p : points)
        polygon << p;
    return polygon;
}

} // namespace

TPluginLayoutAreaRotation::TPluginLayoutAreaRotation(const QRect &bounds, int degrees)
    : TPluginLayoutAreaRotation(bounds, degrees, bounds)
{
}

TPluginLayoutAreaRotation::TPluginLayoutAreaRotation(const QRect &bounds, int degrees, const QRect &centerRect)
    : m_bounds(bounds),
      m_degrees(degrees),
      m_angle(static_cast<float>(degrees * std::numbers::pi / 180.0))
{
    // Needs m_angle, which the initialisers have set by now. Only the stored corners, and with
    // them IntersectsRect, follow centerRect; RotatePoint, the polygon drawing and DrawRotated use
    // the centre of m_bounds.
    GetCorners(bounds, centerRect, m_corners);
}

bool TPluginLayoutAreaRotation::IsRotated() const
{
    // One degree is about 0.017 radians, so among whole degrees only 0 counts as not turned; 360
    // still takes the turning path.
    return std::fabs(m_angle) > 1e-4f;
}

QPoint TPluginLayoutAreaRotation::RotatePointAbout(const QPoint &point, const QRect &center, float angle)
{
    // The centre is a whole pixel, cut by integer division. For a 5 x 3 rectangle at the origin it
    // is (2, 1), and a quarter turn takes the corner (0, 0) to (3, -1).
    const int cx = (center.x() + RightOf(center)) / 2;
    const int cy = (center.y() + BottomOf(center)) / 2;
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const float x = static_cast<float>(c * dx - s * dy + cx);
    const float y = static_cast<float>(s * dx + c * dy + cy);
    return QPoint(RoundToPixel(x), RoundToPixel(y));
}

QPoint TPluginLayoutAreaRotation::RotatePoint(const QPoint &point) const
{
    return RotatePointAbout(point, m_bounds, m_angle);
}

QPoint TPluginLayoutAreaRotation::RotatePointBack(const QPoint &point) const
{
    return RotatePointAbout(point, m_bounds, -m_angle);
}

void TPluginLayoutAreaRotation::GetCorners(const QRect &rect, const QRect &centerRect, std::span<QPoint> points) const
{
    if (points.size() < 4)
        throw Exception(Format("RotateRect: Invalid length %d for APoints", static_cast<int>(points.size())));
    const int l = rect.x();
    const int t = rect.y();
    const int r = RightOf(rect);
    const int b = BottomOf(rect);
    // The corners follow the outline round; in another order the polygons built from them would
    // cross themselves.
    points[0] = RotatePointAbout(QPoint(l, t), centerRect, m_angle);
    points[1] = RotatePointAbout(QPoint(r, t), centerRect, m_angle);
    points[2] = RotatePointAbout(QPoint(r, b), centerRect, m_angle);
    points[3] = RotatePointAbout(QPoint(l, b), centerRect, m_angle);
}

bool TPluginLayoutAreaRotation::IntersectsRect(const QRect &rect) const
{
    const std::array<QPoint, 4> plain{QPoint(rect.x(), rect.y()), QPoint(RightOf(rect), rect.y()),
                                      QPoint(RightOf(rect), BottomOf(rect)), QPoint(rect.x(), BottomOf(rect))};
    const QRegion a(PolygonOf(plain));
    const QRegion b(PolygonOf(m_corners));
    return !a.intersected(b).isEmpty();
}

void TPluginLayoutAreaRotation::FillPolygon(const QRect &rect, QPainter &painter) const
{
    const QColor color = painter.brush().color();
    if (!IsRotated()) {
        painter.fillRect(rect, color);
        return;
    }
    std::array<QPoint, 4> corners;
    GetCorners(rect, m_bounds, corners);
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    // drawPolygon also strokes the outline, so the pen takes the fill colour; otherwise the
    // caller's pen would frame the area. Both pen and brush are put back afterwards.
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(PolygonOf(corners));
    painter.setPen(pen);
    painter.setBrush(brush);
}

void TPluginLayoutAreaRotation::DrawPolygon(const QRect &rect, QImage &bitmap, const QColor &edgeColor, bool fill,
                                            const QColor &fillColor) const
{
    std::array<QPoint, 4> corners;
    GetCorners(rect, m_bounds, corners);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edgeColor, 1));
    painter.setBrush(fill ? QBrush(fillColor) : QBrush(Qt::NoBrush));
    painter.drawPolygon(PolygonOf(corners));
}

QRect TPluginLayoutAreaRotation::DrawRotated(const QImage &source, const QRect &bounds, QImage &dest, bool smooth,
                                             const QColor &backgroundColor, bool makeColorTransparent,
                                             bool keepBackground) const
{
    QPainter painter(&dest);
    return DrawRotated(source, bounds, painter, smooth, backgroundColor, makeColorTransparent, keepBackground);
}

QRect TPluginLayoutAreaRotation::DrawRotated(const QImage &source, const QRect &bounds, QPainter &dest, bool smooth,
                                             const QColor &backgroundColor, bool makeColorTransparent,
                                             bool /*keepBackground*/) const
{
    const int w = bounds.width();
    const int h = bounds.height();
    if (w <= 0 || h <= 0 || source.isNull())
        return QRect();
    const double c = std::fabs(std::cos(static_cast<double>(m_angle)));
    const double s = std::fabs(std::sin(static_cast<double>(m_angle)));
    // The canvas holds the turned picture but is never smaller than the unturned one. For 100 x 50
    // at 90 degrees it is 100 x 100, with ox 0 and oy 25, so the returned rectangle can be wider
    // than the visible picture.
    const int W = std::max(w, RoundToPixel(c * w + s * h));
    const int H = std::max(h, RoundToPixel(s * w + c * h));
    const int ox = RoundToPixel(W / 2.0 - w / 2.0);
    const int oy = RoundToPixel(H / 2.0 - h / 2.0);
    const QPoint p = RotatePoint(bounds.topLeft());
    // The difference between p and q is how far the piece travels because it turns about the
    // centre of m_bounds and not its own. A 20 x 20 piece in the top-left corner of 100 x 100
    // bounds, turned by 90 degrees, gives (100, 0) and (20, 0), so it moves 80 to the right. With
    // equal rectangles the shift is zero.
    const QPoint q = RotatePointAbout(bounds.topLeft(), bounds, m_angle);
    const QRect target(bounds.x() + (p.x() - q.x()) - RoundToPixel((W - w) / 2.0),
                       bounds.y() + (p.y() - q.y()) - RoundToPixel((H - h) / 2.0), W, H);

    QImage piece = source.size() == QSize(w, h)
        ? source.convertToFormat(QImage::Format_ARGB32)
        : source.scaled(w, h, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation)
              .convertToFormat(QImage::Format_ARGB32);
    if (makeColorTransparent) {
        // Alpha is masked out of the comparison, and the colour must match exactly after any
        // scaling.
        const QRgb key = backgroundColor.rgb() & 0xffffff;
        for (int y = 0; y < piece.height(); ++y) {
            // The non-const scanLine detaches the image, so clearing pixels leaves the caller's
            // source untouched even when the conversion only shared its data.
            auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
            for (int x = 0; x < piece.width(); ++x)
                if ((line[x] & 0xffffff) == key)
                    line[x] = 0;
        }
    }

    if (!IsRotated()) {
        dest.drawImage(QRect(target.x() + ox, target.y() + oy, w, h), piece);
        return target;
    }
    QImage turned(W, H, QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    {
        // The inner block ends this painter before turned is drawn onto the destination.
        QPainter painter(&turned);
        if (smooth && !IsQuarterTurn())
            painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        // The steps act on the picture in reverse order: its centre moves to the origin, it is
        // turned there, and then it is set in the middle of the canvas. Turning first would swing
        // it about its top-left corner.
        painter.translate(ox + w / 2.0, oy + h / 2.0);
        painter.rotate(m_degrees);
        painter.translate(-w / 2.0, -h / 2.0);
        painter.drawImage(0, 0, piece);
    }
    dest.drawImage(target.topLeft(), turned);
    return target;
}

} // namespace pelvaro
