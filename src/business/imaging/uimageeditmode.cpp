/*
 * Turns mouse presses, moves and releases into changes of a crop frame that belongs to the caller.
 * A press stores the point the first move is measured from, so MouseDown has to come before
 * MouseMove. Drawing and resizing clamp the pointer, let Constrain find the moving corner and
 * restore the old frame if the result leaves the bounds; panning shifts the frame by the pointer's
 * step. A frame may lie reversed while it is drawn or resized and is put in order on release.
 */
#include "uimageeditmode.h"

#include "system/text/unumbers.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pelvaro {

namespace {
bool Near(int a, int b, int reach = 5)
{
    return std::abs(a - b) <= reach;
}
bool Between(int v, int low, int high)
{
    return v >= low && v <= high;
}
} // namespace

// The bounds are copied, but the frame is held by reference and must outlive the mode.
TImageEditMode::TImageEditMode(IPointerService *pointer, TImageRect &frame, const TImageRect &bounds)
    : m_pointer(pointer), m_frame(frame), m_bounds(bounds)
{
}

void TImageEditMode::MouseDown(int, int, int x, int y)
{
    if (m_pointer)
        m_pointer->Confine(m_bounds);
    m_lastX = x;
    m_lastY = y;
}

void TImageEditMode::MouseMove(int, int, int) {}

void TImageEditMode::MouseUp(int, int, int, int)
{
    if (m_pointer)
        m_pointer->Release();
}

// Corners come before edges because a point near a corner also lies within an edge's range. The
// frame must be in order: with Right below Left, Between fails and the top and bottom edges cannot
// be hit.
std::uint8_t TImageEditMode::HitTest(const TImageRect &f, int x, int y)
{
    if (Near(x, f.Left) && Near(y, f.Top))
        return TopLeft;
    if (Near(x, f.Right) && Near(y, f.Top))
        return TopRight;
    if (Near(x, f.Left) && Near(y, f.Bottom))
        return BottomLeft;
    if (Near(x, f.Right) && Near(y, f.Bottom))
        return BottomRight;
    if (Near(x, f.Left) && Between(y, f.Top, f.Bottom))
        return LeftEdge;
    if (Near(x, f.Right) && Between(y, f.Top, f.Bottom))
        return RightEdge;
    if (Between(x, f.Left, f.Right) && Near(y, f.Top))
        return TopEdge;
    if (Between(x, f.Left, f.Right) && Near(y, f.Bottom))
        return BottomEdge;
    return None;
}

std::uint8_t TImageEditMode::HitTest(const TImageRect &frame, int x, int y, int reach)
{
    TImageRect f = frame;
    Normalize(f);
    const int side = std::min(f.Right - f.Left, f.Bottom - f.Top);
    // Capped at a quarter of the shorter side, but at least 5: a 200 x 80 frame asked for a reach
    // of 24 gets 80 / 4 = 20, and a side of 12 gets 5 instead of 3.
    const int r = std::max(5, std::min(reach, side / 4));
    const bool left = Near(x, f.Left, r), right = Near(x, f.Right, r);
    const bool top = Near(y, f.Top, r), bottom = Near(y, f.Bottom, r);
    const bool alongX = x >= f.Left - r && x <= f.Right + r;
    const bool alongY = y >= f.Top - r && y <= f.Bottom + r;
    // Handles name the frame's own sides: a frame drawn backwards (right of its
    // left edge) is found by its stored values.
    const bool flipX = frame.Right < frame.Left, flipY = frame.Bottom < frame.Top;
    auto h = [&](bool isLeft, bool isTop) -> std::uint8_t {
        // A reversed axis inverts the answer: with Left = 200 and Right = 100, a point at x = 100
        // near the top is on the visible left but returns TopRight, because the stored Right has
        // to move.
        const bool l = isLeft != flipX, t = isTop != flipY;
        return l ? (t ? TopLeft : BottomLeft) : (t ? TopRight : BottomRight);
    };
    if (left && top) return h(true, true);
    if (right && top) return h(false, true);
    if (left && bottom) return h(true, false);
    if (right && bottom) return h(false, false);
    if (left && alongY) return flipX ? RightEdge : LeftEdge;
    if (right && alongY) return flipX ? LeftEdge : RightEdge;
    if (top && alongX) return flipY ? BottomEdge : TopEdge;
    if (bottom && alongX) return flipY ? TopEdge : BottomEdge;
    return None;
}

void TImageEditMode::Normalize(TImageRect &frame)
{
    if (frame.Right < frame.Left)
        std::swap(frame.Left, frame.Right);
    if (frame.Bottom < frame.Top)
        std::swap(frame.Top, frame.Bottom);
}

void TImageEditMode::ClampToBounds(int &x, int &y) const
{
    // std::clamp requires low <= high, so reversed bounds get an upper limit equal to the lower
    // one and the point lands on Left or Top.
    x = std::clamp(x, m_bounds.Left, std::max(m_bounds.Left, m_bounds.Right));
    y = std::clamp(y, m_bounds.Top, std::max(m_bounds.Top, m_bounds.Bottom));
}

bool TImageEditMode::Inside(int x, int y) const
{
    return Between(x, m_bounds.Left, m_bounds.Right) && Between(y, m_bounds.Top, m_bounds.Bottom);
}

// Works with signed distances from the fixed corner, so the frame can open to any side: one
// distance sets the length of the other, which keeps its own sign (0 counts as positive). The
// ratio is short over long side; with 0 the corner simply follows the pointer.
void TImageEditMode::Constrain(int x, int y, std::uint8_t mode, TKind kind, double ratio, int fixedX, int fixedY,
                               int &movingX, int &movingY) const
{
    movingX = x;
    movingY = y;
    if (ratio == 0)
        return;
    int w = movingX - fixedX;
    int h = movingY - fixedY;
    int lastX = m_lastX;
    int lastY = m_lastY;
    const bool across = mode == 2;
    // In landscape the axes trade places so that the same formulas serve both. Ratio 2/3, fixed
    // corner 0,0, pointer from 290,98 to 300,100: swapped, w = 100 and h = 300; h moved further,
    // so w becomes 200, and swapping back gives 300 x 200.
    if (across) {
        std::swap(w, h);
        std::swap(x, y);
        std::swap(lastX, lastY);
        if (kind == WidthDrives)
            kind = HeightDrives;
        else if (kind == HeightDrives)
            kind = WidthDrives;
    }
    bool widthFromHeight = kind == HeightDrives;
    // A corner drag follows the axis that moved further since the last event. On a tie w leads,
    // which is the real height when the axes are swapped.
    if (kind == Either)
        widthFromHeight = std::abs(y - lastY) > std::abs(x - lastX);
    if (widthFromHeight) {
        const int v = static_cast<int>(Numbers::RoundHalfEven(std::abs(h) * ratio));
        w = w < 0 ? -v : v;
    } else {
        const int v = static_cast<int>(Numbers::RoundHalfEven(std::abs(w) / ratio));
        h = h < 0 ? -v : v;
    }
    if (across)
        std::swap(w, h);
    movingX = fixedX + w;
    movingY = fixedY + h;
}

TImageEditModeDrawRectangle::TImageEditModeDrawRectangle(IPointerService *pointer, TImageRect &frame,
                                                         const TImageRect &bounds, std::uint8_t orientationMode,
                                                         double ratio)
    : TImageEditMode(pointer, frame, bounds), m_mode(orientationMode), m_ratio(ratio)
{
}

void TImageEditModeDrawRectangle::MouseDown(int button, int shift, int x, int y)
{
    TImageEditMode::MouseDown(button, shift, x, y);
    // The press point stays in Left and Top as the fixed corner for the whole drag. It has to lie
    // inside the bounds, or each move is undone.
    m_frame = TImageRect{x, y, x, y};
}

void TImageEditModeDrawRectangle::MouseMove(int, int x, int y)
{
    ClampToBounds(x, y);
    const TImageRect saved = m_frame;
    Constrain(x, y, m_mode, Either, m_ratio, m_frame.Left, m_frame.Top, m_frame.Right, m_frame.Bottom);
    // The pointer is already clamped, so with a start inside it is the side computed from the
    // ratio that can pass the bounds; the whole step is then undone.
    if (!Inside(m_frame.Left, m_frame.Top) || !Inside(m_frame.Right, m_frame.Bottom))
        m_frame = saved;
    if (m_pointer)
        m_pointer->MoveTo(m_frame.Right, m_frame.Bottom);
    m_lastX = m_frame.Right;
    m_lastY = m_frame.Bottom;
}

void TImageEditModeDrawRectangle::MouseUp(int button, int shift, int x, int y)
{
    TImageEditMode::MouseUp(button, shift, x, y);
    // Ordering waits for the release: swapping during the drag would move the fixed corner out of
    // Left and Top.
    Normalize(m_frame);
}

TImageEditModeResizeRectangle::TImageEditModeResizeRectangle(IPointerService *pointer, TImageRect &frame,
                                                             const TImageRect &bounds, std::uint8_t handle,
                                                             std::uint8_t orientationMode, double ratio)
    : TImageEditMode(pointer, frame, bounds), m_handle(handle), m_mode(orientationMode), m_ratio(ratio)
{
}

void TImageEditModeResizeRectangle::MouseMove(int, int x, int y)
{
    ClampToBounds(x, y);
    TImageRect &f = m_frame;
    int scratch = 0;
    // In orientation mode 0 an edge moves alone and the other coordinate goes to scratch.
    // Otherwise a neighbouring side follows: in mode 1 at 2/3, RightEdge dragged to 200 from Left,
    // with the pointer below Top, puts Bottom 300 below Top.
    const bool bound = m_mode != 0;
    int *mx = nullptr;
    int *my = nullptr;
    int fx = 0;
    int fy = 0;
    TKind kind = Either;
    switch (m_handle) {
    case LeftEdge: mx = &f.Left; my = bound ? &f.Bottom : &scratch; fx = f.Right; fy = f.Top; kind = WidthDrives; break;
    case TopEdge: mx = bound ? &f.Right : &scratch; my = &f.Top; fx = f.Left; fy = f.Bottom; kind = HeightDrives; break;
    case RightEdge: mx = &f.Right; my = bound ? &f.Bottom : &scratch; fx = f.Left; fy = f.Top; kind = WidthDrives; break;
    case BottomEdge: mx = bound ? &f.Right : &scratch; my = &f.Bottom; fx = f.Left; fy = f.Top; kind = HeightDrives; break;
    case TopLeft: mx = &f.Left; my = &f.Top; fx = f.Right; fy = f.Bottom; break;
    case TopRight: mx = &f.Right; my = &f.Top; fx = f.Left; fy = f.Bottom; break;
    case BottomLeft: mx = &f.Left; my = &f.Bottom; fx = f.Right; fy = f.Top; break;
    case BottomRight: mx = &f.Right; my = &f.Bottom; fx = f.Left; fy = f.Top; break;
    default: return;
    }
    const TImageRect saved = f;
    Constrain(x, y, m_mode, kind, m_ratio, fx, fy, *mx, *my);
    if (!Inside(f.Left, f.Top) || !Inside(f.Right, f.Bottom))
        f = saved;
    const bool corner = m_handle >= TopLeft;
    if (corner && m_pointer)
        m_pointer->MoveTo(*mx, *my);
    // Scratch has no frame side behind it, so the pointer's own coordinate is kept for the next
    // step.
    m_lastX = mx == &scratch ? x : *mx;
    m_lastY = my == &scratch ? y : *my;
}

void TImageEditModeResizeRectangle::MouseUp(int button, int shift, int x, int y)
{
    TImageEditMode::MouseUp(button, shift, x, y);
    Normalize(m_frame);
}

void TImageEditModePanningRectangle::MouseMove(int, int x, int y)
{
    const int dx = x - m_lastX;
    // Each axis is tested alone, so a frame stopped at one edge can still slide along it. A step
    // that would cross is dropped whole: with Right = 195 and bounds to 200, dx = 8 moves nothing.
    if (m_frame.Left + dx >= m_bounds.Left && m_frame.Right + dx <= m_bounds.Right) {
        m_frame.Left += dx;
        m_frame.Right += dx;
    }
    const int dy = y - m_lastY;
    if (m_frame.Top + dy >= m_bounds.Top && m_frame.Bottom + dy <= m_bounds.Bottom) {
        m_frame.Top += dy;
        m_frame.Bottom += dy;
    }
    m_lastX = x;
    m_lastY = y;
}

} // namespace pelvaro
