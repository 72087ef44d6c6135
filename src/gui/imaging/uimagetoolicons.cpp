/*
 * Paints the pictures of the tool buttons on a transparent square pixmap and returns them as
 * icons. ImageToolIcon sets up one pen and an inner square, then a switch draws the strokes of the
 * kind asked for, with Arrow doing the curved ones. Coordinates are fractions of the size, so a
 * picture keeps its proportions at any size. Nothing is cached: each call paints anew.
 */
#include "uimagetoolicons.h"

#include "gui/skin/ukiosklook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace pelvaro {

namespace {

// An arc around the centre with an arrow head at its end (angles in degrees,
// counter-clockwise as Qt counts them).
void Arrow(QPainter &p, const QRectF &box, double start, double span)
{
    // Qt takes arc angles in sixteenths of a degree, so a start of -60 is passed as -960.
    p.drawArc(box, int(start * 16), int(span * 16));
    const double end = (start + span) * M_PI / 180.0;
    const QPointF c = box.center();
    // The radius is taken from the width alone, so the box has to be square for the tip to sit on
    // the arc.
    const double r = box.width() / 2;
    // The sine is subtracted because y grows downwards on the pixmap while angles count
    // counter-clockwise. A start of -60 with a span of 270 ends at 210 degrees, which puts the tip
    // to the left of the centre and below it.
    const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    // The head points along the arc's direction at its end.
    const double dir = end + (span > 0 ? M_PI / 2 : -M_PI / 2);
    const double head = r * 0.55;
    // The head is two strokes running back from the tip, each half a radian (about 29 degrees) off
    // the reversed direction.
    for (double side : {-0.5, 0.5}) {
        const double a = dir + M_PI + side;
        p.drawLine(tip, QPointF(tip.x() + head * std::cos(a), tip.y() - head * std::sin(a)));
    }
}

} // namespace

QIcon ImageToolIcon(TImageToolIcon kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The stroke is a twelfth of the size but not thinner than 2 pixels: a size of 48 gives 4, a
    // size of 16 gives 2 instead of 1.33.
    QPen pen(KioskLook::Colour(KioskLook::TColourRole::Text), std::max(2.0, s / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF inner(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    switch (kind) {
    case TImageToolIcon::Save:
        p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74), QPointF(s * 0.82, s * 0.28)}));
        break;
    case TImageToolIcon::Cancel:
    case TImageToolIcon::Close:
        p.drawLine(inner.topLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    case TImageToolIcon::Reset: Arrow(p, inner, -60, 270); break;
    // The mirror image of Reset: the arc runs clockwise from 240 to -30 degrees, so its tip lies
    // at the lower right instead of the lower left.
    case TImageToolIcon::Rotate: Arrow(p, inner, 240, -270); break;
    case TImageToolIcon::Help: {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setBold(true);
        // The font is sized in pixels, not points, so the question mark follows the icon's size
        // and not the screen's resolution.
        f.setPixelSize(int(s * 0.8));
        p.setFont(f);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case TImageToolIcon::ZoomIn:
    case TImageToolIcon::ZoomOut: {
        const QRectF lens(s * 0.12, s * 0.12, s * 0.56, s * 0.56);
        p.drawEllipse(lens);
        p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.88, s * 0.88));
        const QPointF c = lens.center();
        p.drawLine(QPointF(c.x() - s * 0.14, c.y()), QPointF(c.x() + s * 0.14, c.y()));
        // Both zoom icons share the lens and the horizontal stroke; the vertical one turns the
        // minus into a plus.
        if (kind == TImageToolIcon::ZoomIn)
            p.drawLine(QPointF(c.x(), c.y() - s * 0.14), QPointF(c.x(), c.y() + s * 0.14));
        break;
    }
    case TImageToolIcon::Tools:
        // Three sliders: colour and effect settings.
        for (int i = 0; i < 3; ++i) {
            const double y = s * (0.25 + 0.25 * i);
            p.drawLine(QPointF(s * 0.12, y), QPointF(s * 0.88, y));
            // The remainder staggers the knobs: i = 0, 1, 2 gives 0, 2, 1 and so the positions
            // 0.3, 0.7 and 0.5 of the width.
            const double knob = s * (0.3 + 0.2 * ((i * 2) % 3));
            p.setBrush(pen.color());
            p.drawEllipse(QPointF(knob, y), s * 0.07, s * 0.07);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case TImageToolIcon::Cut:
        // Two crop marks.
        p.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.08), QPointF(s * 0.3, s * 0.7), QPointF(s * 0.92, s * 0.7)}));
        p.drawPolyline(QPolygonF({QPointF(s * 0.08, s * 0.3), QPointF(s * 0.7, s * 0.3), QPointF(s * 0.7, s * 0.92)}));
        break;
    case TImageToolIcon::Format: {
        QPen dashed = pen;
        dashed.setStyle(Qt::DashLine);
        p.setPen(dashed);
        p.drawRect(QRectF(s * 0.1, s * 0.25, s * 0.8, s * 0.5));
        break;
    }
    case TImageToolIcon::Format2to3: p.drawRect(QRectF(s * 0.27, s * 0.1, s * 0.46, s * 0.8)); break;
    }
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace pelvaro
