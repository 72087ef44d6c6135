/*
 * Lays out, hit-tests and paints the handles of a chosen area in its unturned coordinates.
 * HandleRects and Offers serve both the painting and the hit tests, so a square that is not drawn
 * cannot be taken either; their indices are those of kKinds. RotateSide works out the turn
 * handle's side afresh on each call from Rect, Room, Avoid and Degrees. These must therefore be
 * set before drawing or testing and stay the same between the two, or the handle is taken
 * elsewhere than it is seen.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutareaselectionrectangle.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "system/text/unumbers.h"

#include "gui/skin/ukiosklook.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace pelvaro {

using Numbers::RoundHalfEven;
using namespace layoutgeometry;

namespace {

// Half the side of the square a finger takes: 32 at a touch size of 64, and no less than 5 however
// small the touch size.
int Reach()
{
    return std::max(TPluginLayoutAreaSelectionRectangle::TouchExtent() / 2,
                    TPluginLayoutAreaSelectionRectangle::kHandleSize);
}

QPoint Centre(const TAreaRect &r)
{
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

} // namespace

std::array<TAreaRect, 8> TPluginLayoutAreaSelectionRectangle::HandleRects() const
{
    const int s = kHandleSize;
    const int l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom;
    // Taking off 2.5, half a square, centres it on the side; a side of 100 gives 47.5, rounded to
    // the even 48, so the square runs from 48 to 53.
    const int m = l + static_cast<int>(RoundHalfEven((r - l) / 2.0 - 2.5));
    const int n = t + static_cast<int>(RoundHalfEven((b - t) / 2.0 - 2.5));
    return {{{l, t, l + s, t + s},
             {l, b - s, l + s, b},
             {r - s, t, r, t + s},
             {r - s, b - s, r, b},
             {m, t, m + s, t + s},
             {m, b - s, m + s, b},
             {r - s, n, r, n + s},
             {l, n, l + s, n + s}}};
}

bool TPluginLayoutAreaSelectionRectangle::Offers(int index) const
{
    // A finger plus one square: at a touch size of 64 a side needs 69 pixels before its middle
    // handle is offered.
    const int side = std::max(TouchExtent(), kHandleSize) + kHandleSize;
    if (index == 4 || index == 5)
        return Width(Rect) >= side;
    if (index == 6 || index == 7)
        return Height(Rect) >= side;
    return index >= 0 && index < 4;
}

int TPluginLayoutAreaSelectionRectangle::TouchExtent()
{
    // A TouchSize above 0 overrides the screen; without a primary screen 1920x1080 is assumed.
    if (TouchSize > 0)
        return TouchSize;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    return KioskLook::ForScreen(size).minTouch;
}

std::uint8_t TPluginLayoutAreaSelectionRectangle::DrawnHandleAt(QPoint p) const
{
    const auto squares = HandleRects();
    // The order a mouse finds them in where drawn squares meet.
    static constexpr int order[] = {0, 4, 2, 7, 6, 1, 5, 3};
    // The list holds indices of HandleRects, not kinds, and the first hit wins: on an area of 5 by
    // 5 pixels all four corner squares coincide and the top-left one is taken.
    for (int index : order)
        if (Offers(index) && PtInRect(p.x(), p.y(), squares[index]))
            return kKinds[index];
    return 0;
}

QPoint TPluginLayoutAreaSelectionRectangle::RotateCentre() const
{
    // At a touch size of 64 the centre stands 64 pixels beyond the side and its square begins 32
    // out, just past the reach of that side's middle handle.
    const int away = std::max(TouchExtent(), kRotateSize);
    const QPoint c = Centre(Rect);
    switch (RotateSide()) {
    case 1: return {Rect.Right + away, c.y()};
    case 2: return {c.x(), Rect.Top - away};
    case 3: return {Rect.Left - away, c.y()};
    default: return {c.x(), Rect.Bottom + away};
    }
}

// Tries the four sides in order and returns the first that is inside Room and clear of Avoid. An
// empty Room gives below at once, without a look at Avoid.
int TPluginLayoutAreaSelectionRectangle::RotateSide() const
{
    if (Room.isEmpty())
        return 0;
    const int away = std::max(TouchExtent(), kRotateSize);
    const int reach = Reach();
    const double cx = (Rect.Left + Rect.Right) / 2.0, cy = (Rect.Top + Rect.Bottom) / 2.0;
    const double angle = Degrees * std::numbers::pi / 180.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const QRectF room(Room);
    const QPoint mid = Centre(Rect);
    const QPoint centres[] = {{mid.x(), Rect.Bottom + away},
                              {Rect.Right + away, mid.y()},
                              {mid.x(), Rect.Top - away},
                              {Rect.Left - away, mid.y()}};
    int firstInside = -1;
    for (int side = 0; side < 4; ++side) {
        bool inside = true;
        QPolygonF square;
        for (const QPoint corner : {QPoint(-reach, -reach), QPoint(reach, -reach), QPoint(reach, reach),
                                    QPoint(-reach, reach)}) {
            // Room and Avoid do not turn with the area, so each corner of the square is turned
            // before it is compared. At 90 degrees the side called below lies to the left on the
            // canvas.
            const double dx = centres[side].x() + corner.x() - cx, dy = centres[side].y() + corner.y() - cy;
            const QPointF turned(cx + cosA * dx - sinA * dy, cy + sinA * dx + cosA * dy);
            inside = inside && room.contains(turned);
            square << turned;
        }
        if (!inside)
            continue;
        if (firstInside < 0)
            firstInside = side;
        // The upright box round the turned square is compared with Avoid; at 45 degrees it is
        // wider than the square itself, so a near miss can count as covered.
        const QRectF covered = square.boundingRect();
        const bool clear = std::none_of(Avoid.begin(), Avoid.end(),
                                        [&covered](const QRect &r) { return covered.intersects(QRectF(r)); });
        if (clear)
            return side;
    }
    // No side is clear: the first that fitted Room is used although it covers something, or below
    // when none fitted, which then reaches outside Room.
    return std::max(firstInside, 0);
}

TAreaRect TPluginLayoutAreaSelectionRectangle::RotateTouchRect() const
{
    const int reach = Reach();
    const QPoint c = RotateCentre();
    return {c.x() - reach, c.y() - reach, c.x() + reach, c.y() + reach};
}

QRect TPluginLayoutAreaSelectionRectangle::RotateDiscRect() const
{
    // Three quarters of a finger across: plainly a thing to take, and its
    // square around it still a finger's.
    const int size = std::max(kRotateSize, TouchExtent() * 3 / 4);
    const QPoint c = RotateCentre();
    return {c.x() - size / 2, c.y() - size / 2, size, size};
}

QPoint TPluginLayoutAreaSelectionRectangle::RotateStemFoot() const
{
    const QPoint c = Centre(Rect);
    switch (RotateSide()) {
    case 1: return {Rect.Right, c.y()};
    case 2: return {c.x(), Rect.Top};
    case 3: return {Rect.Left, c.y()};
    default: return {c.x(), Rect.Bottom};
    }
}

std::uint8_t TPluginLayoutAreaSelectionRectangle::TouchHandleAt(QPoint p, bool rotate) const
{
    // Drawn squares come first because on a small area the middle zone below would swallow them,
    // and the area could no longer be resized from inside.
    if (const std::uint8_t drawn = DrawnHandleAt(p))
        return drawn;
    const int x = p.x(), y = p.y();
    if (rotate && PtInRect(x, y, RotateTouchRect()))
        return kRotateHandle;
    const int reach = Reach();
    if (PtInRect(x, y, Rect)) {
        // Half a finger either side of the middle always moves the area, however
        // small it is.
        const double cx = (Rect.Left + Rect.Right) / 2.0, cy = (Rect.Top + Rect.Bottom) / 2.0;
        // With a reach of 32 the zone extends 16 pixels each way from the centre, so in an area of
        // 20 by 20 it fills everything but the drawn squares.
        if (std::abs(x - cx) <= reach / 2.0 && std::abs(y - cy) <= reach / 2.0)
            return 0;
    }
    // The nearest offered handle within a finger's reach; where a corner and a
    // middle lie equally near, the corner.
    const auto squares = HandleRects();
    std::uint8_t best = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (int index = 0; index < 8; ++index) {
        if (!Offers(index))
            continue;
        const QPoint c = Centre(squares[index]);
        const long long dx = x - c.x(), dy = y - c.y();
        if (std::abs(dx) > reach || std::abs(dy) > reach)
            continue;
        // The strict comparison keeps the earlier index on a tie; corners are 0 to 3 and middles 4
        // to 7, so their order in HandleRects decides.
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = kKinds[index];
        }
    }
    return best;
}

QRect TPluginLayoutAreaSelectionRectangle::Extent(bool withRotateHandle) const
{
    // One pixel more than the handles reach, 33 on each side at a touch size of 64. The box is
    // unturned, so a caller with a turned area has to turn it as well.
    const int reach = Reach() + 1;
    QRect extent = ToQRect(Rect).adjusted(-reach, -reach, reach, reach);
    if (withRotateHandle)
        extent |= ToQRect(RotateTouchRect()).adjusted(-1, -1, 1, 1);
    return extent;
}

void TPluginLayoutAreaSelectionRectangle::Draw(QPainter &p, bool drawRotateHandle) const
{
    const auto squares = HandleRects();
    for (int index = 0; index < 8; ++index)
        if (Offers(index))
            p.fillRect(ToQRect(squares[index]), HandleColor);
    if (!drawRotateHandle)
        return;
    // A disc in the colour of the page's choices with a white turning arrow, on
    // a stem from the side it stands beyond.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(RotateDiscRect());
    const QPointF centre = disc.center();
    const QPointF foot(RotateStemFoot());
    const double radius = disc.width() / 2.0;
    const double length = std::hypot(centre.x() - foot.x(), centre.y() - foot.y());
    // The stem ends at the disc's edge: with the centre 64 away and a radius of 24 it covers 40 of
    // the 64. A foot inside the disc draws none, which also keeps the division from meeting a zero
    // length.
    if (length > radius) {
        const QPointF towards = foot + (centre - foot) * ((length - radius) / length);
        p.setPen(QPen(HandleColor, std::max(2.0, disc.width() / 16.0)));
        p.drawLine(foot, towards);
    }
    const double rim = std::max(2.0, disc.width() / 16.0);
    p.setPen(QPen(Qt::white, rim));
    p.setBrush(KioskLook::Colour(KioskLook::TColourRole::Action));
    // The pen straddles the outline, so the circle is drawn half a rim smaller to keep the rim
    // within the disc.
    p.drawEllipse(disc.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2));
    // Three quarters of a circle, clockwise from the top, and the arrow's head
    // at its end.
    const double r = radius * 0.5;
    const QRectF arc(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    QPainterPath path;
    path.arcMoveTo(arc, 90);
    // Qt counts angles counter-clockwise from three o'clock: 90 is the top, and sweeping -270 runs
    // clockwise to nine o'clock.
    path.arcTo(arc, 90, -270);
    const double stroke = std::max(2.0, disc.width() / 12.0);
    p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Read after arcTo, this is the arc's end at nine o'clock, where a clockwise turn heads
    // upwards; the flat cap stops the line at the base of the arrow's head.
    const QPointF tip = path.currentPosition();
    const double head = stroke * 1.8;
    QPolygonF arrow;
    arrow << QPointF(tip.x() - head, tip.y()) << QPointF(tip.x() + head, tip.y())
          << QPointF(tip.x(), tip.y() - head * 1.2); // along the turn: upwards
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    p.restore();
}

} // namespace pelvaro
