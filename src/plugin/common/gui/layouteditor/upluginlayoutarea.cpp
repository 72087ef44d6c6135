/*
 * Keeps an area's place and angle on the page, passes mouse input to a list of handlers and paints
 * the area onto the page bitmap. Bounds and RotationDegrees are the base state; RotationObject and
 * Selection are derived from them, so a change to either must be followed by RebuildRotation.
 * Moves by steps and typed bounds are fed to a handler as if they were mouse gestures. Painting
 * goes upright into a bitmap of the area's size, which is then turned about the area's centre,
 * while hit tests turn the point back instead.
 */
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <vector>

namespace pelvaro {

using namespace layoutgeometry;

// --- placeholder ---------------------------------------------------------------

void TPluginLayoutAreaBackgroundPainter::Paint(QImage &bitmap, const TAreaRect &rect, bool highlighted,
                                               bool translucent) const
{
    QColor color = highlighted ? HighlightColor : NormalColor;
    QPainter p(&bitmap);
    if (translucent) {
        color.setAlpha(Alpha);
        // Source mode replaces the pixels, alpha included, so the bitmap itself becomes
        // translucent there; the default mode would blend over what is already painted.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    p.fillRect(ToQRect(rect), color);
}

// --- area ----------------------------------------------------------------------

TPluginLayoutArea::TPluginLayoutArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds,
                                     const TAreaRect &pageRect, QPoint margin, int rotationDegrees, int zoomDivisor)
    : Bounds(bounds), PageRect(pageRect), Margin(margin), RotationDegrees(rotationDegrees), ZoomDivisor(zoomDivisor),
      ModelArea(modelArea)
{
    if (modelArea) {
        // Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the
        // 24th are dropped.
        const auto c = static_cast<unsigned>(modelArea->Color);
        AreaColor = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    RebuildRotation();
}

TPluginLayoutArea::~TPluginLayoutArea() = default;

// Selection is in the area's own coordinates, from 0,0, unlike the page coordinates of Handles. It
// is replaced as a whole, so its colour has to be carried over.
void TPluginLayoutArea::RebuildRotation()
{
    RotationObject = TPluginLayoutAreaRotation(layoutgeometry::ToQRect(Bounds), RotationDegrees);
    const QColor keep = Selection.HandleColor;
    Selection = TPluginLayoutAreaSelectionRectangle({0, 0, Width(Bounds), Height(Bounds)});
    Selection.HandleColor = keep;
}

// moveContent has no effect here; it matters to overrides that hold content with a position of its
// own.
void TPluginLayoutArea::SetBounds(const TAreaRect &rect, bool moveContent)
{
    Bounds = rect;
    RebuildRotation();
}

void TPluginLayoutArea::SetRotation(int degrees)
{
    if (degrees == RotationDegrees)
        return;
    RotationDegrees = degrees;
    RebuildRotation();
}

// Null when no such handler is in the list, so callers must test the result.
TPluginLayoutAreaAbstractMouseHandler *TPluginLayoutArea::GetMainMouseHandler() const
{
    return FindMouseHandler<TPluginLayoutAreaMouseHandler>();
}

// PtOnHandle asks for this handler too, so the switch also changes which handles answer a press.
void TPluginLayoutArea::SetAdvancedMode(bool active)
{
    if (active)
        AddMouseHandler<TPluginLayoutAreaMouseHandler>(true);
    else
        RemoveMouseHandler<TPluginLayoutAreaMouseHandler>();
}

// Takes ownership. The order counts: MouseDown asks from the front, so a handler put first can
// keep a press from those behind it.
void TPluginLayoutArea::InsertHandler(std::unique_ptr<TPluginLayoutAreaAbstractMouseHandler> handler, bool atEnd)
{
    if (atEnd)
        m_handlers.push_back(std::move(handler));
    else
        m_handlers.insert(m_handlers.begin(), std::move(handler));
}

bool TPluginLayoutArea::HasAreaMouseHandler() const
{
    return FindMouseHandler<TPluginLayoutAreaMouseHandler>() != nullptr;
}

void TPluginLayoutArea::ResetMouseHandlers()
{
    for (auto &h : m_handlers)
        h->Reset();
}

void TPluginLayoutArea::MouseDown(int x, int y, TShiftState shift)
{
    // Cleared first, so a press that no handler takes leaves none active.
    ActiveHandler = nullptr;
    for (auto &h : m_handlers) {
        bool handled = false;
        h->MouseDown(x, y, shift, handled);
        if (handled) {
            ActiveHandler = h.get();
            break;
        }
    }
}

void TPluginLayoutArea::MouseMove(int x, int y, TShiftState shift)
{
    // One cursor value runs through all handlers, so a later one can overrule an earlier one, and
    // OnCursor is told once.
    int cursor = crDefault;
    for (auto &h : m_handlers)
        h->MouseMove(x, y, shift, cursor);
    if (OnCursor)
        OnCursor(cursor);
}

void TPluginLayoutArea::MouseUp(int x, int y, TShiftState shift)
{
    for (auto &h : m_handlers) {
        // crNone means no wish; each handler starts from it, so OnCursor hears only of cursors
        // really set.
        int cursor = crNone;
        h->MouseUp(x, y, shift, cursor);
        if (cursor != crNone && OnCursor)
            OnCursor(cursor);
    }
}

void TPluginLayoutArea::MoveBy(int dx, int dy)
{
    auto *handler = GetMainMouseHandler();
    if (!handler)
        return;
    // While State is 1 the move is already running and is continued, so several steps can form one
    // gesture until EndMove.
    if (handler->State != 1)
        handler->BeginMove();
    // With a zero delta, dx and dy can be handed over as the pointer position of a drag.
    handler->SetMoveDelta({0, 0});
    int cursor = crDefault;
    handler->MouseMove(dx, dy, ssLeft, cursor);
}

void TPluginLayoutArea::EndMove()
{
    MouseUp(0, 0, ssLeft);
}

void TPluginLayoutArea::ApplyBounds(const TAreaRect &rect)
{
    // Typed values get the checks and the undo step of a gesture, also in
    // normal mode, where the area has no handler of its own for it.
    std::unique_ptr<TPluginLayoutAreaMouseHandler> own;
    auto *handler = FindMouseHandler<TPluginLayoutAreaMouseHandler>();
    if (!handler) {
        // The temporary handler never enters the list; it is owned here so that it outlives the
        // closing MouseUp.
        own = std::make_unique<TPluginLayoutAreaMouseHandler>(this, UndoContainer);
        handler = own.get();
    }
    // Only a changed left or top edge counts as a move: from 10,10,110,60 to 10,10,150,60 is a
    // mere resize.
    const bool moved = rect.Left != Bounds.Left || rect.Top != Bounds.Top;
    // Must precede SetBounds, so that the gesture starts while the old bounds are still in place.
    handler->BeginKeyboardMove();
    SetBounds(rect, moved);
    int cursor = crNone;
    handler->MouseUp(0, 0, ssLeft, cursor);
}

bool TPluginLayoutArea::PtInArea(int x, int y) const
{
    // For a 100 by 40 area at 0,0 turned by 90 degrees, page point 50,60 comes back to about 90,20
    // and so hits, though it lies below the unturned area.
    const QPoint p = RotationObject.RotatePointBack({x, y});
    return PtInRect(p.x(), p.y(), Bounds);
}

bool TPluginLayoutArea::PtOnHandle(int x, int y) const
{
    const QPoint p = RotationObject.RotatePointBack({x, y});
    // Without the area handler only handles that are drawn count; with it the touch zones do, the
    // rotate handle's depending on CanRotate.
    if (!HasAreaMouseHandler())
        return Handles().DrawnHandleAt(p) != 0;
    return Handles().TouchHandleAt(p, CanRotate()) != 0;
}

// Built anew for each call in page coordinates, so current bounds, Room and Avoid apply; only the
// colour comes from Selection.
TPluginLayoutAreaSelectionRectangle TPluginLayoutArea::Handles() const
{
    TPluginLayoutAreaSelectionRectangle handles(Bounds);
    handles.HandleColor = Selection.HandleColor;
    handles.Room = Room;
    handles.Avoid = Avoid;
    handles.Degrees = RotationDegrees;
    return handles;
}

QRect TPluginLayoutArea::ChosenBox() const
{
    const TPluginLayoutAreaSelectionRectangle handles = Handles();
    const QRect extent = handles.Extent(ShowsRotateHandle());
    // The last translate acts first: centre to origin, turn, back. DrawHandles uses the same
    // transform, and both must agree or the box misses the drawn handles.
    const QRect turned = QTransform()
                             .translate((Bounds.Left + Bounds.Right) / 2.0, (Bounds.Top + Bounds.Bottom) / 2.0)
                             .rotate(RotationDegrees)
                             .translate(-(Bounds.Left + Bounds.Right) / 2.0, -(Bounds.Top + Bounds.Bottom) / 2.0)
                             .mapRect(QRectF(extent))
                             .toAlignedRect();
    return turned.adjusted(-2, -2, 2, 2);
}

void TPluginLayoutArea::DrawHandles(QImage &canvas) const
{
    if (Width(Bounds) <= 0 || Height(Bounds) <= 0)
        return;
    QPainter p(&canvas);
    if (RotationDegrees % 360 != 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate((Bounds.Left + Bounds.Right) / 2.0, (Bounds.Top + Bounds.Bottom) / 2.0);
        p.rotate(RotationDegrees);
        p.translate(-(Bounds.Left + Bounds.Right) / 2.0, -(Bounds.Top + Bounds.Bottom) / 2.0);
    }
    Handles().Draw(p, ShowsRotateHandle());
}

bool TPluginLayoutArea::IsTextArea() const
{
    // A null ModelArea casts to null and so counts as no text area.
    return dynamic_cast<const TPluginProjektPageLayoutTextArea *>(ModelArea) != nullptr;
}

void TPluginLayoutArea::Changed(bool geometry)
{
    if (!OnChange)
        return;
    if (!geometry)
        OnChange(dfEditing | dfInteraction);
    else if (IsTextArea())
        OnChange(dfEditing | dfInteraction | dfGeometry | dfMargins);
    else
        OnChange(dfEditing | dfInteraction | dfGeometry);
}

void TPluginLayoutArea::SetHandleColor(const QColor &color)
{
    Selection.HandleColor = color;
}

TAreaRect TPluginLayoutArea::ToAreaRect(const TAreaRect &rect) const
{
    // With Bounds starting at 30,20, page point 35,25 becomes 5,5.
    return Offset(rect, -Bounds.Left, -Bounds.Top);
}

void TPluginLayoutArea::DrawSelection(QImage &canvas, bool selected, unsigned drawFlags) const
{
    if (selected && (drawFlags & dfEditing) && !(drawFlags & dfHandlesApart))
        DrawHandles(canvas);
}

void TPluginLayoutArea::DrawPlaceholderCaption(QImage &work, const TAreaRect &rect, const QString &caption,
                                               std::initializer_list<int> breakPositions)
{
    QPainter p(&work);
    p.setPen(Qt::black);
    const QFontMetrics fm(p.font());
    QString text = caption;
    if (fm.horizontalAdvance(caption) > Width(rect)) {
        std::vector<int> positions(breakPositions);
        for (auto it = positions.rbegin(); it != positions.rend(); ++it)
            if (*it >= 1 && *it <= text.size())
                text.replace(*it - 1, 1, QChar('\n'));
    }
    const QStringList lines = text.split(QChar('\n'));
    const int lineHeight = fm.height();
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
        const int x = rect.Left + Width(rect) / 2 - fm.horizontalAdvance(lines[i]) / 2;
        // Centres the block of lines: two lines of 14 in a height of 100 start at 36 and 50.
        // drawText wants the baseline, hence the added ascent.
        const int y = rect.Top + Height(rect) / 2 + i * lineHeight - (n * lineHeight) / 2;
        p.drawText(x, y + fm.ascent(), lines[i]);
    }
}

void TPluginLayoutArea::Draw(QImage &bitmap, bool selected, unsigned drawFlags)
{
    const int w = Width(Bounds);
    const int h = Height(Bounds);
    if (w <= 0 || h <= 0)
        return;
    QImage work(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before content is drawn.
    work.fill(Qt::transparent);
    DrawContent(work, selected, drawFlags);
    {
        // The block ends this painter before DrawSelection opens its own on the same bitmap; Qt
        // allows one at a time.
        QPainter p(&bitmap);
        // Set before the turn, so the clip stays in page coordinates. An empty ClipRect means no
        // clipping.
        if (!ClipRect.isEmpty())
            p.setClipRect(ClipRect);
        QPointF origin(Bounds.Left, Bounds.Top);
        if (RotationDegrees % 360 != 0) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate((Bounds.Left + Bounds.Right) / 2.0, (Bounds.Top + Bounds.Bottom) / 2.0);
            p.rotate(RotationDegrees);
            // The origin is now the area's centre; dividing by 2.0 keeps the half pixel of odd
            // sizes, 101 giving -50.5.
            origin = QPointF(-w / 2.0, -h / 2.0);
        }
        p.drawImage(origin, work);
    }
    // Comes last, so handles lie above the content and are not cut by ClipRect.
    DrawSelection(bitmap, selected, drawFlags);
}

Qt::CursorShape TPluginLayoutArea::CursorShapeFor(int cursor)
{
    switch (cursor) {
    case crCross: return Qt::CrossCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // crDefault and crNone end here as well.
    default: return Qt::ArrowCursor;
    }
}

} // namespace pelvaro
