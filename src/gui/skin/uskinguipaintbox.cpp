/*
 * Keeps an ordered list of controls, bottom to top, and composes them over a background into one
 * off-screen image, from which the widget and its overlay viewports paint. Controls report changes
 * through callbacks set in AddControl; these render a rectangle or the whole image at once, or
 * queue the work between BeginUpdate and EndUpdate. Mouse events of the paint box and of the
 * viewports meet in the same HandleMouse methods, which find the control under the point and keep
 * one hot control that is highlighted and holds on to drags. The press filter and the touch state
 * are shared by all paint boxes of the program, while buffer, queue and hot control belong to one.
 * Controls are reference counted, so raw pointers to one must be gone from the lists before its
 * reference is released.
 */
#include "uskinguipaintbox.h"

#include <QPointingDevice>

#include "uskinguicontrol.h"
#include "uskinguicontrols.h"
#include "uinputdevicetools.h"
#include "ufingertime.h"
#include "upressguard.h"
#include "uskinfonts.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHash>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <optional>

namespace pelvaro {

namespace {

// One value for the whole program: a press on one screen within the filter time
// of a handled press on another is dropped as well.
std::optional<std::int64_t> g_lastPressTick;
// When the finger made the last handled press (TFingerTime), when its event told.
std::optional<qint64> g_lastPressedAt;
// May be empty; the touch decision then rests on the mouse event alone.
std::function<bool()> g_touchScreen;
// The last press ended with a finger lifting: the pointer's place says nothing
// about what the customer looks at, so no control under it is highlighted until
// a mouse moves again.
bool g_fingerLifted = false;

// Clock time and not a steady counter, so it can jump backwards; HandleMouseDown therefore checks
// that the last tick is not in the future before it takes the difference.
std::int64_t PaintboxNowTick()
{
    return Services::Now().toMSecsSinceEpoch();
}

Qt::CursorShape ToCursorShape(int cursor)
{
    switch (cursor) {
    case SkinCursors::crArrow: return Qt::ArrowCursor;
    case SkinCursors::crCross: return Qt::CrossCursor;
    case SkinCursors::crIBeam: return Qt::IBeamCursor;
    case SkinCursors::crHourGlass: return Qt::WaitCursor;
    case SkinCursors::crNo: return Qt::ForbiddenCursor;
    case SkinCursors::crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// Expects x and y in paint box coordinates, the same system as GetBoundsRect, not relative to the
// control.
bool Inside(int x, int y, const TSkinGuiControl *c)
{
    return TGraphicTools::PtInRectInclusive(x, y, c->GetBoundsRect());
}

} // namespace

// Gives 0 both before the first handled press and after a reset.
std::int64_t TSkinGuiPaintbox::LastPressTick()
{
    return g_lastPressTick.value_or(0);
}

// Both stamps go together: with the finger time alone cleared, HandleMouseDown would fall back to
// the tick and could still drop the next press.
void TSkinGuiPaintbox::ResetLastPressTick()
{
    g_lastPressTick.reset();
    g_lastPressedAt.reset();
    TPressGuard::Reset();
}

QStringList TSkinGuiPaintbox::ControlNames() const
{
    QStringList names;
    for (const TSkinGuiControl *c : m_controls)
        names << c->Name;
    return names;
}

// The casts also match derived classes, so a specialised button still reports "button"; only what
// is neither button nor label gives its class name. An unknown name gives an empty string.
QString TSkinGuiPaintbox::ControlKind(const QString &name) const
{
    const TSkinGuiControl *c = FindControl(name);
    if (!c)
        return {};
    if (dynamic_cast<const TSkinGuiButton *>(c))
        return QStringLiteral("button");
    if (dynamic_cast<const TSkinGuiLabel *>(c))
        return QStringLiteral("label");
    return c->ClassName();
}

QRect TSkinGuiPaintbox::ControlRect(const QString &name) const
{
    const TSkinGuiControl *c = FindControl(name);
    return c ? c->GetBoundsRect() : QRect();
}

// Reads the flag alone, without asking CanDraw. An unknown name counts as not visible.
bool TSkinGuiPaintbox::ControlVisible(const QString &name) const
{
    const TSkinGuiControl *c = FindControl(name);
    return c && c->Visible;
}

bool TSkinGuiPaintbox::ControlEnabled(const QString &name) const
{
    const TSkinGuiControl *c = FindControl(name);
    return c && c->Enabled;
}

// False also for an unknown name or a control that is no button, so false does not prove that the
// control exists.
bool TSkinGuiPaintbox::ControlChecked(const QString &name) const
{
    const auto *b = dynamic_cast<const TSkinGuiButton *>(FindControl(name));
    return b && b->IsChecked();
}

bool TSkinGuiPaintbox::ControlHighlighted(const QString &name) const
{
    const auto *b = dynamic_cast<const TSkinGuiButton *>(FindControl(name));
    return b && b->IsHighlighted();
}

QString TSkinGuiPaintbox::ControlCustomState(const QString &name) const
{
    const auto *b = dynamic_cast<const TSkinGuiButton *>(FindControl(name));
    return b ? b->GetCustomState() : QString();
}

QString TSkinGuiPaintbox::ControlCaption(const QString &name) const
{
    const auto *l = dynamic_cast<const TSkinGuiLabel *>(FindControl(name));
    return l ? l->GetCaption() : QString();
}

// Searches from the end of the list because the last control is painted on top. Unlike
// ControlAtPos it ignores the hot control, so the answer does not depend on where the mouse was
// before.
QString TSkinGuiPaintbox::ControlAt(const QPoint &point) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if ((*it)->CanDraw() && (*it)->GetBoundsRect().contains(point))
            return (*it)->Name;
    return {};
}

// Const because no member changes, yet it resets the filter for every paint box of the program.
void TSkinGuiPaintbox::ResetPressFilters() const
{
    ResetLastPressTick();
}

TSkinGuiPaintbox::TSkinGuiPaintbox(QWidget *parent) : QWidget(parent)
{
    // The first paint box starts the engine: the bundled fonts become known.
    static const int fonts = TSkinFonts::Initialize();
    Q_UNUSED(fonts);
    // Qt no longer clears the area before painting, so paintEvent has to cover the whole requested
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held and no control would light up
    // under a passing pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    if (parent) {
        // Client-aligned at the page's origin, behind everything else.
        setGeometry(0, 0, parent->width(), parent->height());
        lower();
        parent->installEventFilter(this);
    }
}

TSkinGuiPaintbox::~TSkinGuiPaintbox()
{
    // The viewports are children of the parent widget and can outlive this object, so they must
    // lose their pointer to m_buffer and to the paint box before either goes.
    UpdateOverlayViewportBackground(nullptr);
    for (TSkinGuiOverlayViewport *v : m_viewports)
        v->Detach();
    m_viewports.clear();
    m_overlapList.clear();
    m_hotControl = nullptr;
    m_updateQueue.clear();
    std::vector<TSkinGuiControl *> controls;
    // The list is emptied before the first Release, so code that runs while a control goes away
    // finds no half-destroyed entries here.
    controls.swap(m_controls);
    for (TSkinGuiControl *c : controls) {
        c->m_container = nullptr;
        // The callbacks capture this. A control that someone else still references lives on after
        // Release and would otherwise call into a destroyed paint box.
        c->OnRedraw = nullptr;
        c->OnRestoreBackground = nullptr;
        c->OnChanged = nullptr;
        c->OnBoundsChanged = nullptr;
        c->Release();
    }
}

// Keeps the paint box as large as its parent and at its origin. The event is only watched, so the
// parent still gets its own resize.
bool TSkinGuiPaintbox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
    return QWidget::eventFilter(watched, event);
}

namespace {
// True when every pixel is opaque: such a picture is copied, not blended.
bool IsOpaque(const QImage &image)
{
    // A null picture covers nothing; answering false makes DrawBackground fill the colour.
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    // Pages show the same pictures again and again: remember the answer per picture.
    static QHash<qint64, bool> known;
    // The cache key of a QImage changes when its pixels are modified, so an altered picture is
    // scanned again.
    if (const auto it = known.constFind(image.cacheKey()); it != known.constEnd())
        return it.value();
    // Bounds the memory by forgetting everything at once: 65 entries can collect, and the 66th new
    // picture empties the table before it is entered.
    if (known.size() > 64)
        known.clear();
    // Entered as false first, so the early return at the first translucent pixel already leaves
    // the right answer behind. The clear above must come before this reference is taken.
    bool &opaque = known[image.cacheKey()];
    opaque = false;
    // The scan reads whole 32-bit pixels. Both accepted formats keep alpha in the same place, and
    // premultiplied colours do not matter because only alpha is read.
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    opaque = true;
    return true;
}
} // namespace

// Marks the buffer stale but requests no repaint; the next paintEvent or Draw renders it anew.
void TSkinGuiPaintbox::SetBackgroundBitmap(const QImage &bitmap)
{
    m_backgroundBitmap = bitmap;
    m_backgroundOpaque = IsOpaque(bitmap);
    m_bufferValid = false;
}

void TSkinGuiPaintbox::DrawBackground(QPainter &p, const QRect &r)
{
    // An opaque background picture covering the rectangle is copied over it;
    // otherwise the colour goes first and the picture is blended over it.
    const bool covers = m_backgroundOpaque && m_backgroundBitmap.rect().contains(r);
    // Source mode replaces the old pixels including their alpha. Blending here would let the
    // previous frame shine through a translucent background colour.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (covers) {
        // The picture lies unscaled at the origin, so a rectangle in paint box coordinates is its
        // source rectangle too.
        p.drawImage(r.topLeft(), m_backgroundBitmap, r);
    } else {
        // Example: a picture 800 wide and a rectangle from x 790 with width 20. The picture does
        // not contain it, so all 20 columns get the colour and then the first 10 the picture.
        p.fillRect(r, SkinValues::ToQColor(m_backgroundColor));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_backgroundBitmap.width() > 0)
            p.drawImage(r.topLeft(), m_backgroundBitmap, r.intersected(m_backgroundBitmap.rect()));
    }
    // The controls are drawn next with the same painter and must blend over the background.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Returns -1 when the control is not in the list, which callers use as the membership test.
int TSkinGuiPaintbox::IndexOf(const TSkinGuiControl *control) const
{
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    return it == m_controls.end() ? -1 : static_cast<int>(it - m_controls.begin());
}

// The new control goes on top. The list owns exactly one reference per entry: with takeOver it
// adopts the caller's, otherwise it adds its own. RemoveControl or the destructor gives it back.
// Nothing is redrawn here.
void TSkinGuiPaintbox::AddControl(TSkinGuiControl *control, bool takeOver)
{
    control->m_container = this;
    control->OnRedraw = [this](TSkinGuiControl *c, bool full, void *aspect) { ControlDraw(c, full, aspect); };
    control->OnRestoreBackground = [this](TSkinGuiControl *c, bool &handled) { ControlRestoreBackground(c, handled); };
    // A change can show, hide or alter the control under a resting pointer, so the hot control is
    // determined again without waiting for a mouse move.
    control->OnChanged = [this](TSkinGuiControl *) { RefreshHotControl(); };
    control->OnBoundsChanged = [this](TSkinGuiControl *c) { ControlSynchViewport(c); };
    if (!takeOver)
        control->AddReference();
    m_controls.push_back(control);
}

// Release can destroy the control, so it comes last, after every list that holds the raw pointer
// has been cleaned. A control that is not in the list is left alone, and its reference too. The
// picture is not redrawn here.
void TSkinGuiPaintbox::RemoveControl(TSkinGuiControl *control)
{
    const int index = IndexOf(control);
    if (index < 0)
        return;
    control->m_container = nullptr;
    control->OnRedraw = nullptr;
    control->OnRestoreBackground = nullptr;
    control->OnChanged = nullptr;
    control->OnBoundsChanged = nullptr;
    // The overlap list describes what lies above the hot control and has no meaning without it.
    if (m_hotControl == control) {
        m_hotControl = nullptr;
        m_overlapList.clear();
    }
    m_overlapList.erase(std::remove(m_overlapList.begin(), m_overlapList.end(), control), m_overlapList.end());
    // EndUpdate asks each queued control for its bounds, so a command left behind would reach a
    // released control.
    m_updateQueue.erase(std::remove_if(m_updateQueue.begin(), m_updateQueue.end(),
                                       [control](const TSkinGuiPaintBoxUpdateCommand &c) { return c.Control == control; }),
                        m_updateQueue.end());
    m_controls.erase(m_controls.begin() + index);
    control->Release();
}

// Ignores case. With duplicate names the lowest control in the list wins; null when none matches.
TSkinGuiControl *TSkinGuiPaintbox::FindControl(const QString &name) const
{
    for (TSkinGuiControl *c : m_controls)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// Index 0 is painted first and hit last. Only the order changes here, and the buffer shows it
// after the next redraw of that area.
void TSkinGuiPaintbox::SendControlToBack(TSkinGuiControl *control)
{
    const int index = IndexOf(control);
    if (index < 0)
        return;
    m_controls.erase(m_controls.begin() + index);
    m_controls.insert(m_controls.begin(), control);
    if (TSkinGuiOverlayViewport *v = GetViewportForControl(control))
    {
        v->lower();
        lower(); // the paint box stays beneath every window
    }
}

void TSkinGuiPaintbox::BringControlToFront(TSkinGuiControl *control)
{
    const int index = IndexOf(control);
    if (index < 0)
        return;
    m_controls.erase(m_controls.begin() + index);
    m_controls.push_back(control);
    if (TSkinGuiOverlayViewport *v = GetViewportForControl(control))
        v->raise();
}

// Takes coordinates of the parent, not of the paint box. With the box at (0,0) and a control at
// Left 100, Top 50, the point (130,70) becomes (30,20).
QPoint TSkinGuiPaintbox::ClientToControl(int x, int y, const TSkinGuiControl *control) const
{
    return {x - this->x() - control->Left, y - this->y() - control->Top};
}

QPoint TSkinGuiPaintbox::ScreenToControl(int x, int y, const TSkinGuiControl *control) const
{
    const QPoint p = mapFromGlobal(QPoint(x, y));
    return {p.x() - control->Left, p.y() - control->Top};
}

QPoint TSkinGuiPaintbox::ControlToScreen(int x, int y, const TSkinGuiControl *control) const
{
    return mapToGlobal(QPoint(x + control->Left, y + control->Top));
}

// Returns the id that RemoveClickListener needs. Ids count upwards and are not handed out again,
// so removing an old id cannot hit a newer listener.
int TSkinGuiPaintbox::AddClickListener(TSkinNotifyEvent handler)
{
    const int id = m_nextListenerId++;
    m_clickListeners.emplace_back(id, std::move(handler));
    return id;
}

void TSkinGuiPaintbox::RemoveClickListener(int id)
{
    m_clickListeners.erase(std::remove_if(m_clickListeners.begin(), m_clickListeners.end(),
                                          [id](const auto &l) { return l.first == id; }),
                           m_clickListeners.end());
}

// 0 means no cursor of its own: Qt then shows that of the parent widget.
void TSkinGuiPaintbox::SetControlCursor(int cursor)
{
    m_cursor = cursor;
    if (cursor == 0)
        unsetCursor();
    else
        setCursor(ToCursorShape(cursor));
}

// False until ResizeBuffer has created a buffer and again after SwapOut, so redraw requests in
// between do nothing.
bool TSkinGuiPaintbox::CanPaint() const
{
    return !m_buffer.isNull() && m_buffer.width() > 0 && parentWidget() != nullptr;
}

void TSkinGuiPaintbox::ResizeBuffer()
{
    // Same size: the buffer and its contents stay as they are.
    if (!m_buffer.isNull() && m_buffer.size() == size())
        return;
    // The viewports are cut off while the image is replaced and get the pointer back at the end.
    // They point to the member itself, so a null image is possible and they check for it.
    UpdateOverlayViewportBackground(nullptr);
    if (width() > 0 && height() > 0) {
        m_buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it gets the background colour until the first
        // rendering.
        m_buffer.fill(SkinValues::ToQColor(m_backgroundColor));
    } else {
        m_buffer = QImage();
    }
    m_bufferValid = false;
    UpdateOverlayViewportBackground(&m_buffer);
}

// Frees the pictures of the controls, the background and the buffer. Before anything is drawn
// again, ResizeBuffer has to make a new buffer and the background picture has to be set anew.
void TSkinGuiPaintbox::SwapOut()
{
    PELVARO_TRY
    {
        for (TSkinGuiControl *c : m_controls)
            c->SwapOut();
        m_backgroundBitmap = QImage();
        m_backgroundOpaque = false;
        m_buffer = QImage();
        m_bufferValid = false;
    }
    PELVARO_RETHROW("%s.SwapOut", QStringLiteral("TSkinGuiPaintbox"))
}

// Draws bottom to top from fromIndex on. The clip only selects the controls here: each draws
// itself completely, so the caller must have set the same clip on the painter.
void TSkinGuiPaintbox::DrawControlsInto(QPainter &p, const QRect &clip, std::size_t fromIndex)
{
    const QRect bounds(0, 0, m_buffer.width(), m_buffer.height());
    for (std::size_t i = fromIndex; i < m_controls.size(); ++i) {
        TSkinGuiControl *c = m_controls[i];
        if (!c->CanDraw())
            continue;
        const QRect r = c->GetBoundsRect();
        if (!r.intersects(bounds) || !r.intersects(clip))
            continue;
        c->Draw(p, nullptr);
    }
}

void TSkinGuiPaintbox::RenderBitmap(QImage &target)
{
    // Tells in the rethrown error how far it got: 0 opening the painter, 1 the background, 2 the
    // controls.
    int progress = 0;
    PELVARO_TRY
    {
        QPainter p(&target);
        progress = 1;
        DrawBackground(p, target.rect());
        progress = 2;
        const QRect bounds = target.rect();
        for (TSkinGuiControl *c : m_controls)
            if (c->CanDraw() && c->GetBoundsRect().intersects(bounds))
                c->Draw(p, nullptr);
    }
    PELVARO_RETHROW("%s.RenderBitmap(DebugFortschritt %d)", QStringLiteral("TSkinGuiPaintbox"), progress)
}

// Renders one part of the buffer without putting it on the screen; callers follow up with
// RepaintOverlayViewports and CopyToScreen.
void TSkinGuiPaintbox::RenderRect(const QRect &rect)
{
    const QRect r = rect.intersected(QRect(0, 0, m_buffer.width(), m_buffer.height()));
    if (r.isEmpty())
        return;
    QPainter p(&m_buffer);
    // A control reaching beyond the rectangle would otherwise paint over neighbours outside it
    // that are not drawn again in this pass.
    p.setClipRect(r);
    // What lies beneath first: colour, background picture, then every control
    // that reaches into the rectangle, bottom to top. A control with
    // semi-transparent pixels thus never blends over its own earlier look.
    DrawBackground(p, r);
    DrawControlsInto(p, r, 0);
}

// Only schedules: Qt merges pending rectangles, and paintEvent copies them from the buffer later.
void TSkinGuiPaintbox::CopyToScreen(const QRect &rect)
{
    update(rect);
}

// Renders everything at once and marks the buffer valid, so the paintEvent that follows merely
// copies. The null rectangle tells the viewports to repaint completely.
void TSkinGuiPaintbox::Draw()
{
    if (!CanPaint())
        return;
    PELVARO_TRY
    {
        ++m_fullRedraws;
        RenderBitmap(m_buffer);
        m_bufferValid = true;
        RepaintOverlayViewports(QRect());
        CopyToScreen(rect());
    }
    PELVARO_RETHROW("%s.Draw", QStringLiteral("TSkinGuiPaintbox"))
}

// Takes the cheapest way that is still correct: queue during an update, a full Draw when asked for
// or when the control is hidden, just the aspect when the buffer already holds a valid picture,
// otherwise the control's rectangle from the background up.
void TSkinGuiPaintbox::ControlDraw(TSkinGuiControl *control, bool full, void *aspect)
{
    if (!CanPaint())
        return;
    PELVARO_TRY
    {
        if (m_updateCount > 0) {
            m_updateQueue.emplace_back(false, full, control);
            // Keeps the place the control has now. If it moves before EndUpdate, the old place is
            // repainted too. The aspect is not stored, so a queued control is rendered whole.
            m_updateQueue.back().Rect = control->GetBoundsRect();
            return;
        }
        if (full || !control->Visible) {
            Draw();
            return;
        }
        ++m_partialRedraws;
        const QRect r = control->GetBoundsRect();
        if (aspect && m_bufferValid && control->CanDraw()) {
            // Only the aspect changes: it is drawn over what the buffer holds,
            // the controls above the control come back on top of it.
            const int index = IndexOf(control);
            const QRect clip = r.intersected(QRect(0, 0, m_buffer.width(), m_buffer.height()));
            if (index >= 0 && !clip.isEmpty()) {
                QPainter p(&m_buffer);
                p.setClipRect(clip);
                control->Draw(p, aspect);
                // Starts one above the control: at index 2 of 5, the controls 3 and 4 are drawn
                // again and the control itself is not.
                DrawControlsInto(p, clip, static_cast<std::size_t>(index) + 1);
            }
            RepaintOverlayViewports(r);
            CopyToScreen(r.intersected(rect()));
            return;
        }
        RenderRect(r);
        RepaintOverlayViewports(r);
        CopyToScreen(r.intersected(rect()));
    }
    PELVARO_RETHROW("%s.ControlDraw", QStringLiteral("TSkinGuiPaintbox"))
}

void TSkinGuiPaintbox::ControlRestoreBackground(TSkinGuiControl *control, bool &handled)
{
    // Reported as handled even when nothing can be painted or the work is only queued.
    handled = true;
    if (!CanPaint())
        return;
    PELVARO_TRY
    {
        if (m_updateCount > 0) {
            m_updateQueue.emplace_back(true, false, control);
            // The area to restore is noted now, since the control may be elsewhere when the queue
            // is worked off.
            m_updateQueue.back().Rect = control->GetBoundsRect();
            return;
        }
        LogDebug(QStringLiteral("Restoring background"));
        // The area is rendered anew from everything that is still drawable
        // there, so controls beneath the hidden one reappear as well.
        ++m_partialRedraws;
        const QRect r = control->GetBoundsRect();
        RenderRect(r);
        RepaintOverlayViewports(r);
        CopyToScreen(r.intersected(rect()));
    }
    PELVARO_RETHROW("%s.ControlRestoreBackground", QStringLiteral("TSkinGuiPaintbox"))
}

// Calls nest; each needs its own EndUpdate, and redraws stay queued until the outermost one.
void TSkinGuiPaintbox::BeginUpdate()
{
    ++m_updateCount;
}

// Only the outermost call works off the queue. The count does not fall below zero, and without a
// buffer the queue stays for a later call. The hot control is refreshed at the end because
// RefreshHotControl does nothing while an update is open.
void TSkinGuiPaintbox::EndUpdate()
{
    PELVARO_TRY
    {
        if (m_updateCount > 0)
            --m_updateCount;
        if (m_updateCount >= 1)
            return;
        if (!CanPaint())
            return;
        std::vector<TSkinGuiPaintBoxUpdateCommand> queue;
        queue.swap(m_updateQueue);
        bool full = std::any_of(queue.begin(), queue.end(), [](const auto &c) { return c.FullRedraw; });
        if (!full) {
            // Coalesce into one rectangle: where each control was when its
            // redraw was queued and where it is now.
            QRect dirty;
            // Example: a control moved from x 0 to x 20, both 10 wide, gives one rectangle from 0
            // with width 30, so the old spot is cleared and the new one drawn in a single pass.
            for (const auto &c : queue)
                dirty = dirty.united(c.Rect).united(c.Control->GetBoundsRect());
            if (!dirty.isEmpty()) {
                ++m_partialRedraws;
                RenderRect(dirty);
                RepaintOverlayViewports(dirty);
                CopyToScreen(dirty.intersected(rect()));
            }
        }
        if (full && CanPaint())
            Draw();
        RefreshHotControl();
    }
    PELVARO_RETHROW("%s.EndUpdate", QStringLiteral("TSkinGuiPaintbox"))
}

// While the point stays inside the hot control, only the controls noted above it are tried before
// it is returned, which saves the full search on each move. Otherwise the list is searched from
// the top down.
TSkinGuiControl *TSkinGuiPaintbox::ControlAtPos(int x, int y) const
{
    PELVARO_TRY
    {
        if (m_hotControl && Inside(x, y, m_hotControl) && m_hotControl->CanDraw()) {
            for (TSkinGuiControl *c : m_overlapList)
                if (c->CanDraw() && Inside(x, y, c))
                    return c;
            return m_hotControl;
        }
        for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
            if ((*it)->CanDraw() && Inside(x, y, *it))
                return *it;
        return nullptr;
    }
    PELVARO_RETHROW("%s.ControlAtPos", QStringLiteral("TSkinGuiPaintbox"))
}

void TSkinGuiPaintbox::SetHotControl(TSkinGuiControl *control)
{
    // Repeated calls with the same control must not send leave and enter again or hide a tooltip
    // that is showing.
    if (control == m_hotControl)
        return;
    TSkinGuiControl *old = m_hotControl;
    if (old)
        old->MouseLeave();
    setToolTip(QString());
    QToolTip::hideText();
    if (control) {
        control->MouseEnter();
        setToolTip(control->Hint);
    }
    // A viewport covers the paint box and gets the pointer in its place, so it needs the same
    // tooltip.
    UpdateOverlayViewportHint(toolTip());
    m_overlapList.clear();
    m_hotControl = control;
    if (control) {
        const int index = IndexOf(control);
        const QRect r = control->GetBoundsRect();
        // Collects the controls higher in the list whose bounds touch the hot one, hidden ones
        // included, because ControlAtPos asks CanDraw later. An index of -1 leaves the list empty.
        for (std::size_t i = static_cast<std::size_t>(index + 1); index >= 0 && i < m_controls.size(); ++i)
            if (m_controls[i]->GetBoundsRect().intersects(r))
                m_overlapList.push_back(m_controls[i]);
    }
}

// Uses the real pointer position, so a control that appears or moves under a resting mouse becomes
// hot. During a press it is evaluated even if the last press was by finger.
void TSkinGuiPaintbox::RefreshHotControl()
{
    if (!CanPaint() || m_updateCount > 0)
        return;
    if (g_fingerLifted && !m_mouseDownActive) {
        SetHotControl(nullptr);
        return;
    }
    const QPoint p = mapFromGlobal(TInputDeviceTools::GetCursorPos());
    SetHotControl(ControlAtPos(p.x(), p.y()));
}

// Takes paint box coordinates. A press passes the time filter and the press guard first; then the
// control gets MouseDown and, for the left button, the click listeners run before its own Click. A
// dropped press leaves the stamps alone, so the filter time counts from the last handled press and
// rapid tapping does not extend it.
void TSkinGuiPaintbox::HandleMouseDown(Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers shift,
                                       int x, int y, std::optional<qint64> pressedAt)
{
    const std::int64_t now = PaintboxNowTick();
    // With both finger times known, only their distance counts, however late the events were
    // delivered. The limit is inclusive: exactly PressFilterMs apart is dropped, one millisecond
    // more passes. A negative distance passes as well.
    if (pressedAt && g_lastPressedAt) {
        // Both stamped: how far apart the finger pressed.
        const qint64 apart = *pressedAt - *g_lastPressedAt;
        if (apart >= 0 && apart <= PressFilterMs) {
            LogDebug(QStringLiteral("Press ignored: pressed %1 ms after the last one").arg(apart));
            return;
        }
    } else if (g_lastPressTick && now >= *g_lastPressTick && now - *g_lastPressTick <= PressFilterMs) {
        LogDebug(QStringLiteral("Press ignored: %1 ms after the last one").arg(now - *g_lastPressTick));
        return;
    }
    // A screen that has just come up ignores presses (the second tap of a double tap).
    if (TPressGuard::Ignores(this, pressedAt))
        return;
    // Only logged; the press is still carried out.
    if (!isVisible() || (parentWidget() && !parentWidget()->isVisible()))
        LogWarning(QStringLiteral("MouseDown event though not visible"));
    m_mouseDownActive = true;
    if (parentWidget())
        parentWidget()->setFocus(Qt::MouseFocusReason);
    // Holds a reference through all the calls below, since a listener or the click may remove the
    // control from the list.
    TSkinRef<TSkinGuiControl> control = TSkinRef<TSkinGuiControl>::Share(ControlAtPos(x, y));
    if (control) {
        if (auto *mouse = dynamic_cast<ISkinGuiMouseControl *>(control.get())) {
            // ClientToControl subtracts the position of the paint box, so it is added first: the
            // two cancel and only Left and Top remain.
            const QPoint cp = ClientToControl(x + this->x(), y + this->y(), control.get());
            mouse->MouseDown(button, shift, cp.x(), cp.y());
        }
        if (button == Qt::LeftButton) {
            // Walks a copy, because a handler may add or remove listeners. One removed during the
            // round is still called in it.
            const auto listeners = m_clickListeners;
            for (const auto &l : listeners)
                if (l.second)
                    l.second(control.get());
            control->Click();
        }
    }
    // Searched again, because the click may have hidden or moved the control.
    SetHotControl(ControlAtPos(x, y));
    // now dates from the start of the press, so the time the handlers took counts towards the
    // filter time. An empty pressedAt clears the old finger time, and the next press is then
    // compared by tick.
    g_lastPressTick = now;
    g_lastPressedAt = pressedAt;
}

void TSkinGuiPaintbox::HandleMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y)
{
    // Stores the position on every way out, exceptions included, but only after the comparison
    // below has used the previous one.
    struct Remember
    {
        TSkinGuiPaintbox *self;
        int x, y;
        ~Remember() { self->m_lastMouseX = x; self->m_lastMouseY = y; }
    } remember{this, x, y};
    PELVARO_TRY
    {
        if (x != m_lastMouseX || y != m_lastMouseY || (m_hotControl && m_hotControl->Visible)) {
            TSkinGuiControl *target = nullptr;
            // With the left button held, the hot control keeps getting the moves even when the
            // pointer has left it, so a drag is not lost to a neighbour.
            if (buttons & Qt::LeftButton) {
                target = m_hotControl;
            } else {
                target = ControlAtPos(x, y);
                SetHotControl(target);
            }
            if (auto *mouse = dynamic_cast<ISkinGuiMouseControl *>(target)) {
                // Can be negative or beyond the control's size during such a drag.
                const QPoint cp(x - target->Left, y - target->Top);
                mouse->MouseMove(shift, cp.x(), cp.y());
            }
        }
    }
    PELVARO_RETHROW("%s.MouseMove", QStringLiteral("TSkinGuiPaintbox"))
}

void TSkinGuiPaintbox::HandleMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // The release goes to the hot control wherever the pointer is now, so a control that was
    // dragged out of learns that the press is over.
    TSkinGuiControl *target = m_hotControl ? m_hotControl : ControlAtPos(x, y);
    if (auto *mouse = dynamic_cast<ISkinGuiMouseControl *>(target))
        mouse->MouseUp(button, shift, x - target->Left, y - target->Top);
    // Cleared last: code that runs in MouseUp still sees the press as active.
    m_mouseDownActive = false;
}

void TSkinGuiPaintbox::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    HandleMouseDown(event->button(), event->buttons(), event->modifiers(), p.x(), p.y(), TFingerTime::Of(*event));
}

void TSkinGuiPaintbox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Only a move that shows no sign of touch ends the state after a lifted finger: not
    // synthesized, not from a touch device and not denied by g_touchScreen. It is cleared before
    // the move is handled.
    if (event->source() == Qt::MouseEventNotSynthesized &&
        !(event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) &&
        !(g_touchScreen && g_touchScreen()))
        g_fingerLifted = false;
    HandleMouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TSkinGuiPaintbox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // Must come before the hot control is cleared below, since it is the target of the release.
    HandleMouseUp(event->button(), event->modifiers(), p.x(), p.y());
    // A finger lifted: nothing stays under a pointer, so no button keeps its highlight.
    const bool touch = event->source() != Qt::MouseEventNotSynthesized ||
                       (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) ||
                       (g_touchScreen && g_touchScreen());
    g_fingerLifted = touch;
    if (touch && !m_mouseDownActive)
        SetHotControl(nullptr);
}

// Replaces the source for all paint boxes; an empty function switches the query off.
void TSkinGuiPaintbox::SetTouchScreenSource(std::function<bool()> source)
{
    g_touchScreen = std::move(source);
}

void TSkinGuiPaintbox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press as well (dropped by the
    // press filter when it comes quickly), then the double click itself.
    const QPoint p = event->position().toPoint();
    HandleMouseDown(event->button(), event->buttons(), event->modifiers(), p.x(), p.y(), TFingerTime::Of(*event));
    // Looked up after the press, which may have changed the controls. The double click is
    // delivered even when the press itself was dropped.
    if (TSkinGuiControl *c = ControlAtPos(p.x(), p.y()))
        c->DblClick(p.x() - c->Left, p.y() - c->Top);
}

// During a press the hot control stays, because HandleMouseMove and HandleMouseUp still need it as
// their target.
void TSkinGuiPaintbox::leaveEvent(QEvent *)
{
    if (!m_mouseDownActive)
        SetHotControl(nullptr);
}

// Accepted for the whole area so that Qt goes on sending move events; dragMoveEvent decides for
// each place.
void TSkinGuiPaintbox::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void TSkinGuiPaintbox::dragMoveEvent(QDragMoveEvent *event)
{
    // Stays false where no drag-and-drop control lies or where the control does not agree.
    bool accept = false;
    const QPoint p = event->position().toPoint();
    if (auto *c = dynamic_cast<ISkinGuiDragDropControl *>(ControlAtPos(p.x(), p.y()))) {
        // Casts from the interface back to the control, which has the position. It cannot fail, as
        // the pointer came from a TSkinGuiControl.
        auto *control = dynamic_cast<TSkinGuiControl *>(c);
        c->DragOver(event->source(), p.x() - control->Left, p.y() - control->Top, 0, accept);
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSkinGuiPaintbox::dropEvent(QDropEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (auto *c = dynamic_cast<ISkinGuiDragDropControl *>(ControlAtPos(p.x(), p.y()))) {
        auto *control = dynamic_cast<TSkinGuiControl *>(c);
        c->DragDrop(event->source(), p.x() - control->Left, p.y() - control->Top);
        event->acceptProposedAction();
    }
}

void TSkinGuiPaintbox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (CanPaint()) {
        // A stale buffer is rebuilt here on demand, so several changes before a paint cost one
        // rendering.
        if (!m_bufferValid) {
            RenderBitmap(m_buffer);
            m_bufferValid = true;
        }
        p.drawImage(event->rect().topLeft(), m_buffer, event->rect());
    } else {
        // Without a buffer the colour is filled in, since Qt does not clear this widget.
        p.fillRect(event->rect(), SkinValues::ToQColor(m_backgroundColor));
    }
}

// ---------------------------------------------------------------- overlay viewports

TSkinGuiOverlayViewport *TSkinGuiPaintbox::CreateOverlayViewport(TSkinGuiStylePanel *panel)
{
    // A sibling of the paint box under the same parent, not its child, so it can be stacked above
    // other widgets of the page while the paint box stays at the bottom.
    auto *v = new TSkinGuiOverlayViewport(this, parentWidget());
    // This name is the only link from panel to viewport: GetViewportForControl searches for it, so
    // a panel renamed later no longer finds its viewport.
    v->setObjectName(QStringLiteral("viewport_") + panel->Name);
    v->setGeometry(panel->GetBoundsRect());
    v->setVisible(panel->Visible);
    v->SetBuffer(&m_buffer);
    v->raise();
    m_viewports.push_back(v);
    return v;
}

// Cuts the links in both directions but does not delete the widget.
void TSkinGuiPaintbox::RemoveOverlayViewport(TSkinGuiOverlayViewport *viewport)
{
    viewport->Detach();
    viewport->SetBuffer(nullptr);
    m_viewports.erase(std::remove(m_viewports.begin(), m_viewports.end(), viewport), m_viewports.end());
}

TSkinGuiOverlayViewport *TSkinGuiPaintbox::GetViewportForControl(const TSkinGuiControl *control) const
{
    // Only style panels can have a viewport, so other controls skip the search. The name
    // comparison below respects case, unlike FindControl.
    if (!dynamic_cast<const TSkinGuiStylePanel *>(control))
        return nullptr;
    const QString name = QStringLiteral("viewport_") + control->Name;
    for (TSkinGuiOverlayViewport *v : m_viewports)
        if (v->objectName() == name)
            return v;
    return nullptr;
}

void TSkinGuiPaintbox::ControlSynchViewport(TSkinGuiControl *control)
{
    PELVARO_TRY
    {
        if (TSkinGuiOverlayViewport *v = GetViewportForControl(control))
            v->FollowControl(control);
    }
    PELVARO_RETHROW("%s.ControlSynchViewport", QStringLiteral("TSkinGuiPaintbox"))
}

void TSkinGuiPaintbox::UpdateOverlayViewportBackground(const QImage *buffer)
{
    for (TSkinGuiOverlayViewport *v : m_viewports)
        v->SetBuffer(buffer);
}

void TSkinGuiPaintbox::UpdateOverlayViewportHint(const QString &hint)
{
    for (TSkinGuiOverlayViewport *v : m_viewports)
        v->setToolTip(hint);
}

// A null rectangle stands for everything. Buffer coordinates are compared directly with widget
// positions, which works because the paint box sits at its parent's origin.
void TSkinGuiPaintbox::RepaintOverlayViewports(const QRect &r)
{
    for (TSkinGuiOverlayViewport *v : m_viewports) {
        if ((r.isNull() || r.intersects(v->geometry())) && v->geometry().intersects(geometry()))
            v->RepaintFromBuffer(r);
    }
}

TSkinGuiOverlayViewport::TSkinGuiOverlayViewport(TSkinGuiPaintbox *paintbox, QWidget *parent)
    : QWidget(parent), m_paintbox(paintbox)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

TSkinGuiOverlayViewport::~TSkinGuiOverlayViewport() = default;

// Sets only what differs, which avoids needless resize and show events. isVisibleTo tells whether
// the viewport would show with its parent, so a hidden page does not count as a difference.
void TSkinGuiOverlayViewport::FollowControl(const TSkinGuiControl *control)
{
    const QRect r = control->GetBoundsRect();
    if (geometry() != r)
        setGeometry(r);
    if (isVisibleTo(parentWidget()) != control->Visible)
        setVisible(control->Visible);
}

// Turns a buffer rectangle into one of the viewport. At (100,50) with size 200x80, the rectangle
// (90,40) of 30x30 overlaps in (100,50) of 20x20 and becomes (0,0) of 20x20.
void TSkinGuiOverlayViewport::RepaintFromBuffer(const QRect &rect)
{
    if (!m_buffer || m_buffer->isNull())
        return;
    const QRect bufferRect(0, 0, m_buffer->width(), m_buffer->height());
    QRect area = geometry().intersected(rect.isNull() ? bufferRect : rect.intersected(bufferRect));
    if (area.isEmpty())
        return;
    update(area.translated(-x(), -y()));
}

void TSkinGuiOverlayViewport::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (m_buffer && !m_buffer->isNull()) {
        // The way back: (0,0) in a viewport at (100,50) reads the buffer from (100,50), so the
        // viewport shows exactly what the paint box has there.
        const QRect source = event->rect().translated(x(), y());
        p.drawImage(event->rect().topLeft(), *m_buffer, source);
    }
}

void TSkinGuiOverlayViewport::mousePressEvent(QMouseEvent *event)
{
    if (m_paintbox) {
        // From viewport to parent to paint box coordinates: (5,5) in a viewport at (100,50)
        // becomes (105,55) with the paint box at the origin.
        const QPoint p = event->position().toPoint() + pos() - m_paintbox->pos();
        m_paintbox->HandleMouseDown(event->button(), event->buttons(), event->modifiers(), p.x(), p.y(),
                                    TFingerTime::Of(*event));
    }
}

void TSkinGuiOverlayViewport::mouseMoveEvent(QMouseEvent *event)
{
    if (m_paintbox) {
        const QPoint p = event->position().toPoint() + pos() - m_paintbox->pos();
        m_paintbox->HandleMouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
    }
}

void TSkinGuiOverlayViewport::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_paintbox) {
        const QPoint p = event->position().toPoint() + pos() - m_paintbox->pos();
        m_paintbox->HandleMouseUp(event->button(), event->modifiers(), p.x(), p.y());
    }
}

// Offers the key to the controls from the bottom up until one handles it; a key already handled is
// left alone.
void TSkinGuiPaintbox::HandleShortCut(int shortCut, bool &handled)
{
    if (handled)
        return;
    QWidget *owner = parentWidget() ? parentWidget() : this;
    QWidget *focus = QApplication::focusWidget();
    // Focus in another widget, such as an input field on the page, keeps the key from the
    // controls. If nothing has the focus, an active window is enough.
    const bool focused = focus ? (focus == owner || focus == this)
                               : owner->window()->isActiveWindow();
    if (!focused)
        return;
    PELVARO_TRY
    {
        // A handler may change the list: walk a counted copy.
        std::vector<TSkinRef<TSkinGuiControl>> controls;
        controls.reserve(m_controls.size());
        for (TSkinGuiControl *c : m_controls)
            controls.push_back(TSkinRef<TSkinGuiControl>::Share(c));
        for (const auto &c : controls) {
            // Asked for each control just before its turn, since an earlier handler may have
            // hidden or disabled it.
            if (!c->CanDraw() || !c->Enabled)
                continue;
            auto *keys = dynamic_cast<ISkinGuiKeyboardControl *>(c.get());
            if (!keys)
                continue;
            keys->HandleShortCut(shortCut, handled);
            if (handled)
                return;
        }
    }
    PELVARO_RETHROW("%s.HandleShortCut", QStringLiteral("TSkinGuiPaintbox"))
}

} // namespace pelvaro
