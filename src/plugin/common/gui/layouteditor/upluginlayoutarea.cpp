#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "system/text/unumbers.h"

#include "gui/skin/ukiosklook.h"

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace pelvaro {

using Numbers::RoundHalfEven;

using namespace layoutgeometry;

namespace {
QString &RotateIconFolder()
{
    static QString folder;
    return folder;
}

bool g_rotateIconStale = true;
} // namespace

// --- selection handles ---------------------------------------------------------

std::array<TAreaRect, 8> TPluginLayoutAreaSelectionRectangle::HandleRects() const
{
    const int s = kHandleSize;
    const int l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom;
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

TAreaRect TPluginLayoutAreaSelectionRectangle::RotateRect() const
{
    return {Rect.Right - 21, Rect.Bottom - 21, Rect.Right - 5, Rect.Bottom - 5};
}

int TPluginLayoutAreaSelectionRectangle::TouchExtent()
{
    if (TouchSize > 0)
        return TouchSize;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    return KioskLook::ForScreen(size).minTouch;
}

TAreaRect TPluginLayoutAreaSelectionRectangle::RotateTouchRect() const
{
    const int reach = std::max(TouchExtent() / 2, kHandleSize);
    const int x = Rect.Right + reach - kRotateSize / 2, y = Rect.Bottom + reach - kRotateSize / 2;
    return {x, y, x + kRotateSize, y + kRotateSize};
}

std::uint8_t TPluginLayoutAreaSelectionRectangle::TouchHandleAt(QPoint p, bool rotate) const
{
    const int x = p.x(), y = p.y();
    const auto squares = HandleRects();
    // HandleRects' order as kinds.
    static constexpr std::uint8_t kinds[] = {5, 7, 6, 8, 2, 4, 3, 1};
    // The drawn squares as the mouse takes them.
    static constexpr int exact[] = {0, 4, 2, 7, 6, 1, 5, 3};
    for (int index : exact)
        if (PtInRect(x, y, squares[index]))
            return kinds[index];
    const TAreaRect &r = Rect;
    const int reach = std::max(TouchExtent() / 2, kHandleSize);
    if (rotate && x > r.Right && y > r.Bottom && x <= r.Right + 2 * reach && y <= r.Bottom + 2 * reach)
        return kRotateHandle;
    if (x < r.Left - reach || x > r.Right + reach || y < r.Top - reach || y > r.Bottom + reach)
        return 0;
    if (PtInRect(x, y, r)) {
        const int depth = std::min({x - r.Left, r.Right - x, y - r.Top, r.Bottom - y});
        const int band = std::min(reach, std::min(Width(r), Height(r)) / 4);
        if (depth > band)
            return 0;
    }
    std::uint8_t best = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    const auto consider = [&](const TAreaRect &square, std::uint8_t kind) {
        const int cx = (square.Left + square.Right) / 2, cy = (square.Top + square.Bottom) / 2;
        if (std::abs(x - cx) > reach || std::abs(y - cy) > reach)
            return;
        const long long dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = kind;
        }
    };
    for (int index : exact)
        consider(squares[index], kinds[index]);
    return best;
}

void TPluginLayoutAreaSelectionRectangle::SetRotateIconFolder(const QString &folder)
{
    RotateIconFolder() = folder;
    g_rotateIconStale = true;
}

const QImage &TPluginLayoutAreaSelectionRectangle::RotateIcon()
{
    static QImage icon;
    if (g_rotateIconStale) {
        g_rotateIconStale = false;
        QString loadedFrom = RotateIconFolder();
        if (loadedFrom.isEmpty()) {
            try {
                loadedFrom = TPluginApplicationSettings::Instance().GetSkinDirectory();
            } catch (const std::exception &) {
                loadedFrom.clear(); // no plug-in settings (tests): an empty icon
            }
        }
        QImage read;
        if (!loadedFrom.isEmpty())
            read.load(QDir(loadedFrom).filePath(QStringLiteral("rotate.bmp")));
        if (read.isNull()) {
            icon = QImage(kRotateSize, kRotateSize, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
        } else {
            icon = read.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < icon.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
                for (int x = 0; x < icon.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == 0)
                        line[x] = 0;
            }
            icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return icon;
}

void TPluginLayoutAreaSelectionRectangle::Draw(QImage &bitmap, bool drawRotateHandle) const
{
    QPainter p(&bitmap);
    for (const auto &r : HandleRects())
        p.fillRect(ToQRect(r), HandleColor);
    if (drawRotateHandle) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ToQRect(RotateRect()), RotateIcon());
    }
}

// --- placeholder ---------------------------------------------------------------

void TPluginLayoutAreaBackgroundPainter::Paint(QImage &bitmap, const TAreaRect &rect, bool highlighted,
                                               bool translucent) const
{
    QColor color = highlighted ? HighlightColor : NormalColor;
    QPainter p(&bitmap);
    if (translucent) {
        color.setAlpha(Alpha);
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
        const auto c = static_cast<unsigned>(modelArea->Color);
        AreaColor = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    RebuildRotation();
}

TPluginLayoutArea::~TPluginLayoutArea() = default;

void TPluginLayoutArea::RebuildRotation()
{
    RotationObject = TPluginLayoutAreaRotation(layoutgeometry::ToQRect(Bounds), RotationDegrees);
    const QColor keep = Selection.HandleColor;
    Selection = TPluginLayoutAreaSelectionRectangle({0, 0, Width(Bounds), Height(Bounds)});
    Selection.HandleColor = keep;
}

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

TPluginLayoutAreaAbstractMouseHandler *TPluginLayoutArea::GetMainMouseHandler() const
{
    return FindMouseHandler<TPluginLayoutAreaMouseHandler>();
}

void TPluginLayoutArea::SetAdvancedMode(bool active)
{
    if (active)
        AddMouseHandler<TPluginLayoutAreaMouseHandler>(true);
    else
        RemoveMouseHandler<TPluginLayoutAreaMouseHandler>();
}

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
    int cursor = crDefault;
    for (auto &h : m_handlers)
        h->MouseMove(x, y, shift, cursor);
    if (OnCursor)
        OnCursor(cursor);
}

void TPluginLayoutArea::MouseUp(int x, int y, TShiftState shift)
{
    for (auto &h : m_handlers) {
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
    if (handler->State != 1)
        handler->BeginMove();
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
        own = std::make_unique<TPluginLayoutAreaMouseHandler>(this, UndoContainer);
        handler = own.get();
    }
    const bool moved = rect.Left != Bounds.Left || rect.Top != Bounds.Top;
    handler->BeginKeyboardMove();
    SetBounds(rect, moved);
    int cursor = crNone;
    handler->MouseUp(0, 0, ssLeft, cursor);
}

bool TPluginLayoutArea::PtInArea(int x, int y) const
{
    const QPoint p = RotationObject.RotatePointBack({x, y});
    return PtInRect(p.x(), p.y(), Bounds);
}

bool TPluginLayoutArea::PtOnHandle(int x, int y) const
{
    const auto *handler = FindMouseHandler<TPluginLayoutAreaMouseHandler>();
    return handler && handler->TouchHandleAt(RotationObject.RotatePointBack({x, y})) != 0;
}

bool TPluginLayoutArea::IsTextArea() const
{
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
    return Offset(rect, -Bounds.Left, -Bounds.Top);
}

void TPluginLayoutArea::DrawSelection(QImage &work)
{
    // The rotate handle is drawn outside the area, where a finger takes it
    // (Draw puts it on the canvas).
    Selection.Draw(work, false);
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
    work.fill(Qt::transparent);
    DrawContent(work, selected, drawFlags);
    if (selected && (drawFlags & dfEditing))
        DrawSelection(work);
    QPainter p(&bitmap);
    if (!ClipRect.isEmpty())
        p.setClipRect(ClipRect);
    const bool turnHandle = selected && (drawFlags & dfEditing) && HasAreaMouseHandler() && CanRotate();
    QPointF origin(Bounds.Left, Bounds.Top);
    if (RotationDegrees % 360 != 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate((Bounds.Left + Bounds.Right) / 2.0, (Bounds.Top + Bounds.Bottom) / 2.0);
        p.rotate(RotationDegrees);
        origin = QPointF(-w / 2.0, -h / 2.0);
    }
    p.drawImage(origin, work);
    if (turnHandle) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(ToQRect(Selection.RotateTouchRect())).translated(origin),
                    TPluginLayoutAreaSelectionRectangle::RotateIcon());
    }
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
    default: return Qt::ArrowCursor;
    }
}

} // namespace pelvaro
