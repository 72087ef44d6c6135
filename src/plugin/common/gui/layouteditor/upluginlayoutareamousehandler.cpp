/*
 * Shared hit tests and cursor choice for the mouse handlers, and the handler that moves (State 1),
 * resizes (2) and turns (3) an area. A gesture runs from MouseDown, which captures the starting
 * values, through MouseMove, which changes the area step by step, to MouseUp, which snaps, checks,
 * undoes what is not allowed and adds one undo step. Hit tests and resizing work with points
 * turned back into the area's own frame, while moving and turning use canvas points. Handle kinds
 * 1 to 4 are left, top, right and bottom; 5 to 8 are the corners top left, top right, bottom left
 * and bottom right.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutareamousehandler.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaselectionrectangle.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaaspectratiokeeper.h"
#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cmath>
#include <numbers>

namespace pelvaro {

using Numbers::RoundHalfEven;

using namespace layoutgeometry;

// --- base ----------------------------------------------------------------------

TPluginLayoutAreaAbstractMouseHandler::TPluginLayoutAreaAbstractMouseHandler(
    IPluginLayoutAreaAbstractMouseHandlerParent *parent, ILayoutEditorActionContainer *container)
    : m_parent(parent), m_container(container)
{
}

TPluginLayoutAreaAbstractMouseHandler::~TPluginLayoutAreaAbstractMouseHandler() = default;

// Makes the next MouseMove act as a drag that started at this point, without a press.
void TPluginLayoutAreaAbstractMouseHandler::SetMoveDelta(QPoint point)
{
    State = 1;
    LastPoint = point;
}

// Tests a band of 5 pixels to each side of an edge, left and right first. With Left 100 and Top
// 50, the point (102, 52) lies in two bands and yields 1, not 2. The bands do not reach past the
// corners, so (98, 48) yields 0.
std::uint8_t TPluginLayoutAreaAbstractMouseHandler::EdgeAt(const TAreaRect &b, int x, int y)
{
    if (PtInRect(x, y, {b.Left - 5, b.Top, b.Left + 5, b.Bottom}))
        return 1;
    if (PtInRect(x, y, {b.Right - 5, b.Top, b.Right + 5, b.Bottom}))
        return 3;
    if (PtInRect(x, y, {b.Left, b.Top - 5, b.Right, b.Top + 5}))
        return 2;
    if (PtInRect(x, y, {b.Left, b.Bottom - 5, b.Right, b.Bottom + 5}))
        return 4;
    return 0;
}

// Bounds are stored unturned, so a canvas point must pass through here before it is compared with
// them.
QPoint TPluginLayoutAreaAbstractMouseHandler::Unturned(int x, int y) const
{
    return m_parent->GetRotationObject().RotatePointBack({x, y});
}

namespace {

// Built afresh for each hit test, so the handles follow the area's present bounds, turn and
// surroundings. Room, Avoid and Degrees are needed as well as the bounds, because they bear on
// where the turn handle stands.
TPluginLayoutAreaSelectionRectangle HandlesOf(const IPluginLayoutAreaAbstractMouseHandlerParent &area)
{
    TPluginLayoutAreaSelectionRectangle handles(area.GetBounds());
    handles.Room = area.HandleRoom();
    handles.Avoid = area.HandleAvoid();
    handles.Degrees = area.GetRotationObject().Degrees();
    return handles;
}

} // namespace

// The point is compared as it comes, so the caller must already have turned it back.
bool TPluginLayoutAreaAbstractMouseHandler::IsOnRotateHandle(int x, int y) const
{
    return m_parent->HasAreaMouseHandler() && m_parent->CanRotate()
        && PtInRect(x, y, HandlesOf(*m_parent).RotateTouchRect());
}

// Returns 0 where no handle is hit. The turn handle is offered only with an area handler present
// and an area that can turn.
std::uint8_t TPluginLayoutAreaAbstractMouseHandler::TouchHandleAt(QPoint unturned) const
{
    const TPluginLayoutAreaSelectionRectangle handles = HandlesOf(*m_parent);
    if (!m_parent->HasAreaMouseHandler())
        return handles.DrawnHandleAt(unturned);
    return handles.TouchHandleAt(unturned, m_parent->CanRotate());
}

// Picks the arrow across an edge from the angle b of the horizontal edges, in degrees
// counterclockwise. Opposite directions look the same, so s is folded into half a turn: b = 0
// gives 360, then 180, and a vertical edge gets crSizeWE. b = 315 gives s = 45, class 2 and
// crSizeNWSE; b = 45 gives 135, class 0 and crSizeNESW.
int TPluginLayoutAreaAbstractMouseHandler::ResizeCursorForAngle(bool verticalEdge, double b)
{
    double s = 360.0 - b;
    if (s > 180.0)
        s -= 180.0;
    const auto k = RoundHalfEven(s) % 90;
    int cls = 0;
    if (k == 0)
        cls = 1;
    else if (static_cast<long long>(std::trunc(s / 90.0)) % 2 == 0)
        cls = 2;
    if (verticalEdge) {
        if (cls == 0)
            return crSizeNESW;
        if (cls == 2)
            return crSizeNWSE;
        // Class 1 means square to the screen. At s = 90 the area lies on its side, so a vertical
        // edge is dragged up and down.
        return s != 90.0 ? crSizeWE : crSizeNS;
    }
    if (cls == 0)
        return crSizeNWSE;
    if (cls == 2)
        return crSizeNESW;
    return s != 90.0 ? crSizeNS : crSizeWE;
}

int TPluginLayoutAreaAbstractMouseHandler::ResizeCursorFor(bool verticalEdge, QPoint a, QPoint b) const
{
    const auto &rotation = m_parent->GetRotationObject();
    const QPoint ta = rotation.RotatePoint(a);
    const QPoint tb = rotation.RotatePoint(b);
    // Canvas y grows downwards, so it is negated to get the usual angle. A top edge turned to
    // point straight down gives -90, raised to 270 below.
    double deg = std::atan2(-static_cast<double>(tb.y() - ta.y()), static_cast<double>(tb.x() - ta.x())) * 180.0 /
                 std::numbers::pi;
    if (deg < 0)
        deg += 360.0;
    return ResizeCursorForAngle(verticalEdge, deg);
}

// --- area handler --------------------------------------------------------------

TPluginLayoutAreaMouseHandler::TPluginLayoutAreaMouseHandler(IPluginLayoutAreaAbstractMouseHandlerParent *parent,
                                                             ILayoutEditorActionContainer *container)
    : TPluginLayoutAreaAbstractMouseHandler(parent, container),
      m_area(dynamic_cast<IPluginLayoutAreaMouseHandlerParent *>(parent))
{
    if (!m_area)
        throw ApplicationException(QStringLiteral("Interface IPluginLayoutAreaMouseHandlerParent not supported by parent"));
}

std::uint8_t TPluginLayoutAreaMouseHandler::HandleAt(int x, int y) const
{
    return HandlesOf(*m_area).DrawnHandleAt({x, y});
}

TAreaRect TPluginLayoutAreaMouseHandler::MarginRect() const
{
    const TAreaRect p = m_area->GetPageRect();
    const QPoint m = m_area->GetMargin();
    return {p.Left + m.x(), p.Top + m.y(), p.Right - m.x(), p.Bottom - m.y()};
}

bool TPluginLayoutAreaMouseHandler::OutsideMargin(const TAreaRect &rect) const
{
    // A horizontal margin of 0 switches the margin check off, whatever the vertical one is.
    if (m_area->GetMargin().x() == 0)
        return false;
    const TAreaRect margin = MarginRect();
    // The turned corners count, because a turned area can stick out while its unturned bounds lie
    // inside. One corner outside is enough.
    const TPluginLayoutAreaRotation rotation(ToQRect(rect), m_area->GetRotation());
    for (const QPoint &c : rotation.Corners())
        if (!PtInRect(c.x(), c.y(), margin))
            return true;
    return false;
}

// Measures how far an area sticks out, in square pixels of its unturned bounds: 100 x 50 with 20
// columns over the edge gives 5000 - 4000 = 1000. MouseUp compares this with the value at the
// press.
int TPluginLayoutAreaMouseHandler::AreaOutsideMargin(const TAreaRect &rect) const
{
    if (m_area->GetMargin().x() == 0)
        return 0;
    const TAreaRect inside = Intersect(rect, MarginRect());
    return Width(rect) * Height(rect) - Width(inside) * Height(inside);
}

// The starting values serve three ends: restoring a result that is not allowed, judging the
// margin, and filling the undo step.
void TPluginLayoutAreaMouseHandler::CaptureAtPress()
{
    BoundsAtPress = m_area->GetBounds();
    ImageBoundsAtPress = m_area->GetImageBounds();
    RotationAtPress = m_area->GetRotation();
    OutsideAtPress = OutsideMargin(BoundsAtPress);
    OutsideAreaAtPress = AreaOutsideMargin(BoundsAtPress);
}

void TPluginLayoutAreaMouseHandler::MouseDown(int x, int y, TShiftState shift, bool &handled)
{
    handled = false;
    QPoint u = Unturned(x, y);
    // A finger takes a handle also just outside the area: the handle where it
    // is drawn, before the area fits its picture (which may move the handles
    // away from the finger).
    const std::uint8_t touched = TouchHandleAt(u);
    if (PtInRect(u.x(), u.y(), m_area->GetBounds()) || touched != 0) {
        m_area->AdjustToContent();
        // The fit may have changed the bounds and with them the turning, so the same canvas point
        // can have another unturned position.
        u = Unturned(x, y);
        // The turn handle sizes nothing, so it becomes 0 here and is told apart by State 3.
        HandleKind = touched == TPluginLayoutAreaSelectionRectangle::kRotateHandle ? 0 : touched;
        if (HandleKind != 0) {
            State = 2;
        } else if (touched == TPluginLayoutAreaSelectionRectangle::kRotateHandle) {
            State = 3;
            PressPoint = {x, y};
        } else {
            State = 1;
        }
        // Must come after AdjustToContent; otherwise the fit itself would count as part of the
        // gesture and end up in its undo step.
        CaptureAtPress();
        m_moved = false;
        handled = true;
    }
    LastPoint = u;
    LastScreenPoint = {x, y};
}

void TPluginLayoutAreaMouseHandler::MouseMove(int x, int y, TShiftState shift, int &cursor)
{
    const QPoint u = Unturned(x, y);
    // A cursor that another handler has already chosen stays.
    if (TouchHandleAt(u) != 0 && cursor == crDefault)
        cursor = crCross;
    const TAreaRect b = m_area->GetBounds();
    // Events that repeat the same position do not count as movement, so MouseUp can still tell a
    // mere press from a drag.
    if (State != 0 && QPoint(x, y) != LastScreenPoint)
        m_moved = true;
    switch (State) {
    case 1: {
        // Uses canvas differences, since a turned area must follow the pointer and not its own
        // axes.
        const TAreaRect moved = Offset(b, x - LastScreenPoint.x(), y - LastScreenPoint.y());
        const bool outside = OutsideMargin(moved);
        // An area that starts outside the margin may move about there, but once it has been fully
        // inside, later steps that would leave the margin are refused.
        if (!outside)
            OutsideAtPress = false;
        if (!outside || OutsideAtPress)
            m_area->SetBounds(moved, true);
        m_area->Changed(true);
        break;
    }
    case 3: {
        const QPoint c(b.Left + Width(b) / 2, b.Top + Height(b) / 2);
        const QPoint p = PressPoint - c;
        const QPoint q = QPoint(x, y) - c;
        // Cross and dot product give the signed angle from the press to the pointer around the
        // centre, clockwise on the canvas. From (0, -50) to (50, 0) cross is 2500 and dot 0, so d
        // = 90.
        const double cross = double(p.x()) * q.y() - double(p.y()) * q.x();
        const double dot = double(p.x()) * q.x() + double(p.y()) * q.y();
        const int d = static_cast<int>(RoundHalfEven(std::atan2(cross, dot) * 180.0 / std::numbers::pi));
        // Counted from the angle at the press, not from the last step, so rounding does not add
        // up. 300 + 90 becomes 30; 10 - 30 is passed on as -20.
        m_area->SetRotation((RotationAtPress + d) % 360);
        m_area->Changed(true);
        break;
    }
    case 2: {
        TAreaRect r = b;
        const int k = HandleKind;
        const auto in = [k](std::initializer_list<int> kinds) {
            for (int v : kinds)
                if (v == k)
                    return true;
            return false;
        };
        if (m_parent->GetRotationObject().IsRotated()) {
            if (in({1, 3, 5, 6, 7, 8})) {
                // A turned area grows on both sides by half the step, which keeps its centre in
                // place. Pulling the right handle by 10 gives e = 5: Left falls by 5, Right rises
                // by 5. For left and top handles the sign flips, so pulling outwards still
                // enlarges.
                int e = (u.x() - LastPoint.x()) / 2;
                if (in({1, 5, 7}))
                    e = -e;
                r.Left -= e;
                r.Right += e;
            }
            if (in({2, 4, 5, 6, 7, 8})) {
                int e = (u.y() - LastPoint.y()) / 2;
                if (in({2, 5, 6}))
                    e = -e;
                r.Top -= e;
                r.Bottom += e;
            }
        } else {
            // Without a turn only the sides that belong to the handle move, and the opposite ones
            // stay; a corner moves two sides.
            const int dx = u.x() - LastPoint.x();
            const int dy = u.y() - LastPoint.y();
            if (in({1, 5, 7}))
                r.Left += dx;
            if (in({3, 6, 8}))
                r.Right += dx;
            if (in({2, 5, 6}))
                r.Top += dy;
            if (in({4, 7, 8}))
                r.Bottom += dy;
        }
        // Unlike a move, a resize does not clear OutsideAtPress, so an area that began outside
        // stays free for the whole drag.
        if (!OutsideMargin(r) || OutsideAtPress)
            m_area->SetBounds(r, false);
        m_area->Changed(true);
        cursor = crCross;
        break;
    }
    default:
        break;
    }
    LastPoint = u;
    LastScreenPoint = {x, y};
}

// Shifts the area, or the dragged sides, by the raster's correction for one reference corner. It
// reads State and HandleKind, so MouseUp must call it before clearing State. Turning and State 4
// do not snap.
void TPluginLayoutAreaMouseHandler::SnapToRaster()
{
    const TAreaRect b = m_area->GetBounds();
    QPoint ref;
    if (State == 1) {
        // An area back at its starting place is not pulled to the raster, so it can stay off the
        // lines.
        if (b.Left == BoundsAtPress.Left && b.Top == BoundsAtPress.Top)
            return;
        ref = m_parent->GetRotationObject().Corners()[0];
    } else if (State == 2) {
        // Each handle is measured at one turned corner that touches its side: the left and bottom
        // left handles use corner 3, the top and top left ones corner 0.
        const auto &corners = m_parent->GetRotationObject().Corners();
        switch (HandleKind) {
        case 1: case 7: ref = corners[3]; break;
        case 2: case 5: ref = corners[0]; break;
        case 3: case 6: ref = corners[1]; break;
        default: ref = corners[2]; break;
        }
    } else {
        return;
    }
    const auto &raster = m_area->RasterSettings();
    const TAreaRect page = m_area->GetPageRect();
    const QPoint margin = m_area->GetMargin();
    // The raster counts from the page's corner, not the canvas's, so the page origin is taken off
    // first.
    const int dx = raster.SnapDelta(ref.x() - page.Left, raster.VerticalLines, static_cast<std::uint32_t>(margin.x()));
    const int dy = raster.SnapDelta(ref.y() - page.Top, raster.HorizontalLines, static_cast<std::uint32_t>(margin.y()));
    TAreaRect r = b;
    if (State == 1) {
        r = Offset(b, dx, dy);
    } else {
        const int k = HandleKind;
        if (k == 1 || k == 5 || k == 7)
            r.Left += dx;
        if (k == 3 || k == 6 || k == 8)
            r.Right += dx;
        if (k == 2 || k == 5 || k == 6)
            r.Top += dy;
        if (k == 4 || k == 7 || k == 8)
            r.Bottom += dy;
    }
    m_area->SetBounds(r, true);
}

// The order matters: snapping comes first so that the page, margin and size checks judge the final
// place, and the undo step comes last so that it sees what these left.
void TPluginLayoutAreaMouseHandler::MouseUp(int x, int y, TShiftState shift, int &cursor)
{
    const std::uint8_t state = State;
    // A finger held on the area or one of its handles without moving leaves
    // it as it was: no snapping, no undo step.
    if (state != 0 && state != 4 && !m_moved) {
        cursor = crDefault;
    } else if (state != 0) {
        if (m_area->RasterSettings().AlignToRaster)
            SnapToRaster();
        const bool moveContent = state == 1 || state == 4;
        // An area let go entirely off the page could no longer be reached there, so it returns to
        // its starting bounds.
        if (!RectsOverlap(m_area->GetBounds(), m_area->GetPageRect()))
            m_area->SetBounds(BoundsAtPress, moveContent);
        // An area that began outside the margin may end outside, but not with more of itself
        // there: 1000 square pixels at the press allow 1000 now, not 1001.
        if (OutsideAtPress && AreaOutsideMargin(m_area->GetBounds()) > OutsideAreaAtPress)
            m_area->SetBounds(BoundsAtPress, moveContent);
        if (state == 2 || state == 4) {
            const TAreaRect b = m_area->GetBounds();
            // Less than 10 pixels in either direction, such as 9 x 200, goes back to the starting
            // bounds.
            if (Width(b) < 10 || Height(b) < 10)
                m_area->SetBounds(BoundsAtPress, false);
            TPluginLayoutAreaAspectRatioKeeper keeper;
            // After a return to the starting bounds the keeper changes nothing, as both rectangles
            // are equal. A corrected rectangle that misses the page is dropped for the starting
            // bounds.
            if (keeper.Execute(m_area->GetBounds(), BoundsAtPress, HandleKind, m_area->AspectRatioSettings()))
                m_area->SetBounds(RectsOverlap(keeper.Result, m_area->GetPageRect()) ? keeper.Result : BoundsAtPress,
                                  false);
            // Reported once per gesture with the first and last bounds, not for each step of the
            // drag.
            if (!(m_area->GetBounds() == BoundsAtPress))
                m_area->BoundsChanged(BoundsAtPress, m_area->GetBounds());
        }
        if (m_container) {
            auto *area = dynamic_cast<TPluginLayoutArea *>(m_area);
            if (state == 3) {
                // A turn keeps only the old angle and adds no step when the area ends at that
                // angle.
                if (m_area->GetRotation() != RotationAtPress)
                    m_container->Add(std::make_unique<TLayoutEditorActionAreaBounds>(3, area, RotationAtPress));
            } else if (!(m_area->GetBounds() == BoundsAtPress) || !(m_area->GetImageBounds() == ImageBoundsAtPress)) {
                // Kind 0 is a move, 1 a resize and 2 a gesture in State 4. The image bounds go
                // along because the content may have changed with the area.
                const int kind = state == 1 ? 0 : state == 2 ? 1 : 2;
                m_container->Add(
                    std::make_unique<TLayoutEditorActionAreaBounds>(kind, BoundsAtPress, ImageBoundsAtPress, area));
            }
        }
        cursor = crDefault;
    }
    // Cleared only now because SnapToRaster reads it. Changed(false) also follows when no gesture
    // was running.
    State = 0;
    m_area->Changed(false);
}

void TPluginLayoutAreaMouseHandler::SetMoveDelta(QPoint point)
{
    TPluginLayoutAreaAbstractMouseHandler::SetMoveDelta(point);
    // Moves are measured from LastScreenPoint; without this the first step would jump by the
    // distance from the last pointer position.
    LastScreenPoint = point;
}

void TPluginLayoutAreaMouseHandler::BeginKeyboardMove()
{
    TPluginLayoutAreaAbstractMouseHandler::BeginKeyboardMove();
    CaptureAtPress();
    // Set by hand, since MouseUp would otherwise take the gesture for a mere press and skip the
    // checks and the undo step.
    m_moved = true;
}

void TPluginLayoutAreaMouseHandler::BeginMove()
{
    CaptureAtPress();
    // Here MouseMove decides: the flag is set once a position differs from the starting point.
    m_moved = false;
}

} // namespace pelvaro
