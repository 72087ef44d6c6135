/*
 * Turns presses and drags inside an area into moves of its picture (State 1) or drags of one frame
 * edge (State 2). Points are turned back first, so all comparisons run against unturned
 * rectangles. A move shifts the picture at each step, while an edge drag shifts just the frame and
 * resizes the picture on release. ImageRectAtPress is the starting point for the undo step and for
 * Reset, so it must be captured before the first move.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutareaimagemousehandler.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorimageactions.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "system/uexception.h"

namespace pelvaro {

using namespace layoutgeometry;

TPluginLayoutAreaImageMouseHandler::TPluginLayoutAreaImageMouseHandler(
    IPluginLayoutAreaAbstractMouseHandlerParent *parent, ILayoutEditorActionContainer *container)
    : TPluginLayoutAreaAbstractMouseHandler(parent, container),
      m_image(dynamic_cast<IPluginLayoutAreaImageMouseHandlerParent *>(parent))
{
    // The cast looks at the parent's type as built so far: a base class constructor that adds this
    // handler fails here if only the derived class has the interface.
    if (!m_image)
        throw ApplicationException(
            QStringLiteral("Interface IPluginLayoutAreaImageMouseHandlerParent not supported by parent"));
}

bool TPluginLayoutAreaImageMouseHandler::OnAreaHandle(QPoint u) const
{
    // In expert mode the area's handles take what a finger reaches of them (the
    // turn handle too); in normal mode only their drawn squares are kept free.
    return TouchHandleAt(u) != 0;
}

void TPluginLayoutAreaImageMouseHandler::MouseDown(int x, int y, TShiftState, bool &handled)
{
    handled = false;
    const QPoint u = Unturned(x, y);
    if (m_image->HasImage() && PtInRect(u.x(), u.y(), m_parent->GetBounds()) && !OnAreaHandle(u)) {
        ImageRectAtPress = m_image->GetImageRect();
        // The edge band reaches 5 pixels into the picture, so it is tested before the inside;
        // otherwise its inner half would start a move.
        HandleKind = EdgeAt(ImageRectAtPress, u.x(), u.y());
        if (HandleKind != 0) {
            State = 2;
            handled = true;
        } else if (PtInRect(u.x(), u.y(), ImageRectAtPress)) {
            State = 1;
            handled = true;
        }
    }
    LastPoint = u;
}

void TPluginLayoutAreaImageMouseHandler::MouseMove(int x, int y, TShiftState shift, int &cursor)
{
    const QPoint u = Unturned(x, y);
    const TAreaRect bounds = m_parent->GetBounds();
    int wanted = crDefault;
    if (!PtInRect(u.x(), u.y(), bounds) && !(shift & ssLeft)) {
        wanted = crDefault;
    } else if (OnAreaHandle(u)) {
        // Left at crDefault because the area handler's MouseMove puts its cross only over a
        // default cursor.
        wanted = crDefault;
    } else {
        const TAreaRect frame = m_image->GetFrameRect();
        const std::uint8_t e = EdgeAt(frame, u.x(), u.y());
        if (State == 1)
            wanted = (shift & ssShift) ? crDrag : crSizeAll;
        else if (e == 0)
            wanted = PtInRect(u.x(), u.y(), m_image->GetImageRect()) ? crHandPoint : crDefault;
        else if (e == 2 || e == 4)
            wanted = ResizeCursorFor(false, {frame.Left, frame.Top}, {frame.Right, frame.Top});
        else
            wanted = ResizeCursorFor(true, {frame.Left, frame.Top}, {frame.Right, frame.Top});
    }
    if (State != 0) {
        // The first real gesture cursor is remembered, so the pointer does not flicker back to the
        // arrow or hand when it crosses a handle or leaves the picture during a drag.
        if (GestureCursor == 0 && wanted != crDefault && wanted != crHandPoint)
            GestureCursor = wanted;
        if (GestureCursor != 0 && (wanted == crDefault || wanted == crHandPoint))
            wanted = GestureCursor;
    }
    cursor = wanted;

    const int dx = u.x() - LastPoint.x();
    const int dy = u.y() - LastPoint.y();
    if (State == 2) {
        // Only the frame follows the pointer here; the picture keeps its size until MouseUp calls
        // ResizeImageAtEdge.
        TAreaRect frame = m_image->GetFrameRect();
        switch (HandleKind) {
        case 1: frame.Left += dx; break;
        case 3: frame.Right += dx; break;
        case 2: frame.Top += dy; break;
        case 4: frame.Bottom += dy; break;
        default: break;
        }
        m_image->SetFrameRect(frame);
        m_parent->Changed(true);
    } else if (State == 1) {
        m_image->SetImageRect(Offset(m_image->GetImageRect(), dx, dy));
        m_image->SyncFrame();
        m_parent->Changed(true);
    }
    LastPoint = u;
}

void TPluginLayoutAreaImageMouseHandler::MouseUp(int, int, TShiftState, int &cursor)
{
    const std::uint8_t state = State;
    struct Finish
    {
        TPluginLayoutAreaImageMouseHandler &h;
        std::uint8_t state;
        int &cursor;
        // Runs on every way out, an exception included, and after the undo step was added. A
        // picture that no longer touches its area is centred, then the frame follows it, and the
        // gesture fields are cleared before Changed(false).
        ~Finish()
        {
            if (!RectsOverlap(h.m_image->GetImageRect(), h.m_parent->GetBounds()))
                h.m_image->CenterImage();
            h.m_image->SyncFrame();
            if (state != 0)
                cursor = crDefault;
            h.GestureCursor = 0;
            h.State = 0;
            h.HandleKind = 0;
            h.m_parent->Changed(false);
        }
    } finish{*this, state, cursor};
    // An edge pressed and let go without a move keeps the picture's size: the
    // limits would otherwise shrink a picture shown larger than they allow.
    TAreaRect frameAtPress = ImageRectAtPress;
    frameAtPress.Left -= 1;
    frameAtPress.Top -= 1;
    if (state == 2 && !(m_image->GetFrameRect() == frameAtPress))
        m_image->ResizeImageAtEdge(HandleKind);
    // Compared after the resize, so a gesture that ends where it began adds no step. Kind 0 stands
    // for a move, 1 for an edge drag.
    if (m_container && (state == 1 || state == 2) && !(m_image->GetImageRect() == ImageRectAtPress)) {
        auto *area = dynamic_cast<TPluginImageArea *>(m_image);
        m_container->Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(state == 1 ? 0 : 1, ImageRectAtPress, area));
    }
}

void TPluginLayoutAreaImageMouseHandler::Reset()
{
    // A gesture broken off midway puts the picture back to its rectangle at the press and adds no
    // undo step.
    if (State != 0) {
        m_parent->SetImageBounds(ImageRectAtPress);
        m_image->SyncFrame();
        State = 0;
        HandleKind = 0;
        GestureCursor = 0;
        m_parent->Changed(false);
    }
    TPluginLayoutAreaAbstractMouseHandler::Reset();
}

void TPluginLayoutAreaImageMouseHandler::SetMoveDelta(QPoint point)
{
    // Only the starting point is set; the next MouseMove shifts the picture by the difference to
    // it. BeginMove must have stored ImageRectAtPress, or MouseUp compares with an older gesture's
    // rectangle.
    State = 1;
    LastPoint = Unturned(point.x(), point.y());
}

void TPluginLayoutAreaImageMouseHandler::BeginMove()
{
    ImageRectAtPress = m_image->GetImageRect();
}

} // namespace pelvaro
