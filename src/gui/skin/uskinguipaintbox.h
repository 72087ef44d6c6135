#pragma once

// The drawing surface of every page: the only real widget of a skin. It owns the
// 32-bit buffer, draws the background and the windowless skin controls into it in
// z-order, redraws only the rectangles that changed, finds the control under the
// pointer and turns a left-button press on a control into a click.

#include "uskincontainer.h"
#include "uskinvalues.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace pelvaro {

class TSkinGuiControl;
class TSkinGuiStylePanel;
class TSkinGuiOverlayViewport;

class TSkinGuiPaintbox : public QWidget, public ISkinControlContainer
{
    Q_OBJECT
public:
    explicit TSkinGuiPaintbox(QWidget *parent = nullptr);
    ~TSkinGuiPaintbox() override;

    TColor BackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(TColor color) { m_backgroundColor = color; }
    // The page's background picture, page-sized, or null.
    const QImage &BackgroundBitmap() const { return m_backgroundBitmap; }
    void SetBackgroundBitmap(const QImage &bitmap);
    const QImage &Buffer() const { return m_buffer; }
    const std::vector<TSkinGuiControl *> &ControlList() const { return m_controls; }
    const std::vector<TSkinGuiOverlayViewport *> &ViewportList() const { return m_viewports; }
    TSkinGuiControl *HotControl() const { return m_hotControl; }
    int UpdateCount() const { return m_updateCount; }

    // Adds at the top of the z-order. With takeOver the paint box keeps the
    // creator's reference, else it takes one of its own. Does not draw.
    void AddControl(TSkinGuiControl *control, bool takeOver);
    // Releases the paint box's reference. Does not draw.
    void RemoveControl(TSkinGuiControl *control);
    bool ControlExists(const QString &name) const { return FindControl(name) != nullptr; }

    // ISkinControlContainer
    void SendControlToBack(TSkinGuiControl *control) override;
    void BringControlToFront(TSkinGuiControl *control) override;
    TSkinGuiControl *FindControl(const QString &name) const override;
    QPoint ControlToScreen(int x, int y, const TSkinGuiControl *control) const override;
    QPoint ClientToControl(int x, int y, const TSkinGuiControl *control) const override;
    QPoint ScreenToControl(int x, int y, const TSkinGuiControl *control) const override;
    void BeginUpdate() override;
    void EndUpdate() override;
    int AddClickListener(TSkinNotifyEvent handler) override;
    void RemoveClickListener(int id) override;
    void SetControlCursor(int cursor) override;
    int ControlCursor() const override { return m_cursor; }

    // Makes the buffer as large as the client area (when it is not already).
    void ResizeBuffer();
    // The page is hidden: controls drop their bitmaps, background and buffer are emptied.
    void SwapOut();
    bool CanPaint() const;

    // Full redraw of the buffer and the screen.
    void Draw();
    // Background colour, background picture and every drawable control.
    void RenderBitmap(QImage &target);
    // Renders only the part of the buffer inside rect (everything beneath and above).
    void RenderRect(const QRect &rect);
    // Background colour and picture under the rectangle (copied when opaque).
    void DrawBackground(QPainter &p, const QRect &r);
    // A control's redraw: the whole page, the control's rectangle from the
    // background up, or (with an aspect) only that aspect drawn over the
    // control's present look, with the controls above it drawn again.
    void ControlDraw(TSkinGuiControl *control, bool full, void *aspect);
    void ControlRestoreBackground(TSkinGuiControl *control, bool &handled);
    TSkinGuiControl *ControlAtPos(int x, int y) const;
    void SetHotControl(TSkinGuiControl *control);
    void RefreshHotControl();

    TSkinGuiOverlayViewport *CreateOverlayViewport(TSkinGuiStylePanel *panel);
    void RemoveOverlayViewport(TSkinGuiOverlayViewport *viewport);
    TSkinGuiOverlayViewport *GetViewportForControl(const TSkinGuiControl *control) const;
    void ControlSynchViewport(TSkinGuiControl *control);
    // True once the buffer holds a complete rendering of the page.
    bool BufferValid() const { return m_bufferValid; }
    void RepaintOverlayViewports(const QRect &rect);

    // The pointer handling, also entered by the overlay viewports with points
    // already shifted into the paint box. pressedAt: when the finger pressed,
    // by the display's stamp (TFingerTime), none when the event does not tell.
    void HandleMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y,
                         std::optional<qint64> pressedAt = std::nullopt);
    void HandleMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void HandleMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // Presses within this many milliseconds of the last handled press (of any
    // paint box) are dropped: touch screens bounce. Two presses the display
    // stamped are that far apart by their stamps, however late they are handled.
    static constexpr std::int64_t PressFilterMs = 100;
    // The tick of the last handled press, from pelvaro::Services::Now.
    static std::int64_t LastPressTick();
    // Also ends the guard of freshly shown screens (TPressGuard).
    static void ResetLastPressTick();
    // Whether the station is worked by touch (the dealer's "Touchscreen"
    // setting): a finger leaves no pointer over the last tapped button, so
    // its highlight ends with the release. Presses that come from a touch
    // screen are known without it.
    static void SetTouchScreenSource(std::function<bool()> source);

    // The page's controls for a reader that cannot use this class's own type: a
    // plug-in carries a copy of the skin engine whose classes are other types
    // than the station's. Qt value types only; a name the page lacks gets empty
    // answers (false, an empty rectangle, the empty text).
    Q_INVOKABLE QStringList ControlNames() const;
    // "button", "label", else the control's class name.
    Q_INVOKABLE QString ControlKind(const QString &name) const;
    Q_INVOKABLE QRect ControlRect(const QString &name) const;
    Q_INVOKABLE bool ControlVisible(const QString &name) const;
    Q_INVOKABLE bool ControlEnabled(const QString &name) const;
    Q_INVOKABLE bool ControlChecked(const QString &name) const;
    Q_INVOKABLE bool ControlHighlighted(const QString &name) const;
    Q_INVOKABLE QString ControlCustomState(const QString &name) const;
    Q_INVOKABLE QString ControlCaption(const QString &name) const;
    // The topmost drawable control at a point of the page (the one a press there reaches).
    Q_INVOKABLE QString ControlAt(const QPoint &point) const;
    // ResetLastPressTick of this copy of the engine.
    Q_INVOKABLE void ResetPressFilters() const;

    // Offers a key to the controls that take keys (ISkinGuiKeyboardControl),
    // in list order, while the page holding the paint box has the focus (it,
    // or the paint box, is the focus widget, or its window is active and no
    // widget has the focus); each control must be drawable and enabled. Stops
    // at the first that reports it handled.
    void HandleShortCut(int shortCut, bool &handled);

    // Number of full and partial redraws so far (for tests and benchmarks).
    int FullRedrawCount() const { return m_fullRedraws; }
    int PartialRedrawCount() const { return m_partialRedraws; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DrawControlsInto(QPainter &p, const QRect &clip, std::size_t fromIndex);
    void CopyToScreen(const QRect &rect);
    int IndexOf(const TSkinGuiControl *control) const;
    void UpdateOverlayViewportBackground(const QImage *buffer);
    void UpdateOverlayViewportHint(const QString &hint);

    QImage m_backgroundBitmap;
    bool m_backgroundOpaque = false;
    QImage m_buffer;
    TColor m_backgroundColor = 0;
    std::vector<TSkinGuiControl *> m_controls;
    TSkinGuiControl *m_hotControl = nullptr;
    std::vector<TSkinGuiControl *> m_overlapList;
    int m_lastMouseX = -1;
    int m_lastMouseY = -1;
    int m_updateCount = 0;
    std::vector<TSkinGuiPaintBoxUpdateCommand> m_updateQueue;
    std::vector<TSkinGuiOverlayViewport *> m_viewports;
    bool m_mouseDownActive = false;
    std::vector<std::pair<int, TSkinNotifyEvent>> m_clickListeners;
    int m_nextListenerId = 1;
    int m_cursor = 0;
    bool m_bufferValid = false;
    int m_fullRedraws = 0;
    int m_partialRedraws = 0;
};

// A real widget laid over a style panel, so that ordinary widgets can sit on a
// skin; it shows the paint box's pixels beneath it and hands its bare-background
// presses to the paint box.
class TSkinGuiOverlayViewport : public QWidget
{
    Q_OBJECT
public:
    TSkinGuiOverlayViewport(TSkinGuiPaintbox *paintbox, QWidget *parent);
    ~TSkinGuiOverlayViewport() override;

    void SetBuffer(const QImage *buffer) { m_buffer = buffer; }
    void FollowControl(const TSkinGuiControl *control);
    void RepaintFromBuffer(const QRect &rect);
    void Detach() { m_paintbox = nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TSkinGuiPaintbox *m_paintbox;
    const QImage *m_buffer = nullptr;
};

} // namespace pelvaro
