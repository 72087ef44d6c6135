#pragma once

// The handles of a chosen area: where they are drawn and where a finger takes
// them. The squares are drawn small at the corners (and at the middles of long
// sides); a finger takes each within a square of the screen's touch size about
// it, outside the area as well as inside. The turn handle stands apart from
// them, a finger-sized disc on a short stem beyond one side, where a finger
// takes it as it is drawn.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace pelvaro {

class TPluginLayoutAreaSelectionRectangle
{
public:
    TPluginLayoutAreaSelectionRectangle() = default;
    explicit TPluginLayoutAreaSelectionRectangle(const TAreaRect &rect) : Rect(rect) {}

    static constexpr int kHandleSize = 5;
    static constexpr int kRotateSize = 16;
    static constexpr std::uint8_t kRotateHandle = 9;

    // In drawing order: top-left, bottom-left, top-right, bottom-right, top
    // middle, bottom middle, right middle, left middle.
    std::array<TAreaRect, 8> HandleRects() const;
    // The kind of each of HandleRects (5 top-left, 7 bottom-left, 6 top-right,
    // 8 bottom-right, 2 top, 4 bottom, 3 right, 1 left).
    static constexpr std::array<std::uint8_t, 8> kKinds = {5, 7, 6, 8, 2, 4, 3, 1};
    // Whether the handle of HandleRects' index is drawn and taken: the corners
    // always; a side's middle only when the side is longer than a finger (on a
    // shorter one the corners' fingers meet).
    bool Offers(int index) const;

    // The handle a finger at p takes (in Rect's coordinates, unturned): a drawn
    // square is always its own; then the turn handle's square (rotate: the area
    // turns and has its handle); then, inside the area, its middle (half a finger
    // either side of its centre) moves it; else the nearest offered handle whose
    // square of TouchExtent() holds p (a corner where one lies as near). 1..8 as kKinds,
    // kRotateHandle, 0 none (a point inside the area then moves it).
    std::uint8_t TouchHandleAt(QPoint p, bool rotate) const;
    // The drawn square the point lies on (0: none); the mouse takes only these.
    std::uint8_t DrawnHandleAt(QPoint p) const;

    // The turn handle: where a finger takes it (a square of TouchExtent()) and
    // the disc drawn in its middle, on a stem from the middle of the side it
    // stands beyond. The side is the first of below, right, above, left whose
    // square, turned with the area, lies whole in Room and covers none of
    // Avoid; else the first whose square lies in Room (below when none does).
    TAreaRect RotateTouchRect() const;
    QRect RotateDiscRect() const;
    QPoint RotateStemFoot() const;

    // A finger's size in canvas pixels, the screen's touch size (64 at
    // 1920x1080). TouchSize 0: from the primary screen.
    static int TouchExtent();
    static inline int TouchSize = 0;

    // Draws the offered squares and, when asked, the turn handle on its stem,
    // in the painter's coordinates (Rect's, unturned).
    void Draw(QPainter &painter, bool drawRotateHandle) const;
    // The part of the canvas the handles may cover (Rect's coordinates, unturned
    // bounding box): Rect grown by half a finger, with the turn handle.
    QRect Extent(bool withRotateHandle) const;

    TAreaRect Rect;
    QColor HandleColor = Qt::black;
    // Where the turn handle may stand (Rect's coordinates); empty: anywhere.
    QRect Room;
    // What the turn handle had better leave in sight (the page's other areas,
    // Rect's coordinates).
    std::vector<QRect> Avoid;
    // The area's turn (about the centre of Rect), to keep the turn handle in Room.
    int Degrees = 0;

private:
    // 0 below, 1 right, 2 above, 3 left.
    int RotateSide() const;
    QPoint RotateCentre() const;
};

} // namespace pelvaro
