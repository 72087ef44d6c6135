#pragma once

// The base of every windowless skin control: a rectangle that draws itself into
// its paint box's 32-bit buffer. Controls are reference counted: every holder
// (the creator, the paint box, the skin controller) releases exactly the
// reference it holds, and the last release destroys the control.

#include "uskincontainer.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

class QPainter;

namespace pelvaro {

// Cursor identifiers the layouts use; 0 leaves the pointer unchanged.
namespace SkinCursors {
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crCross = -3;
constexpr int crIBeam = -4;
constexpr int crHourGlass = -11;
constexpr int crNo = -18;
constexpr int crHandPoint = -21;
} // namespace SkinCursors

// A control that shows parts of an image map.
class IImageMapControl
{
public:
    virtual ~IImageMapControl() = default;
    virtual QRect GetSourceRect() const = 0;
    virtual void SetSourceRect(const QRect &rect) = 0;
    virtual void SetBitmap(const QImage &bitmap) = 0;
};

// A control that wants the raw mouse events (control-relative points).
class ISkinGuiMouseControl
{
public:
    virtual ~ISkinGuiMouseControl() = default;
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) = 0;
};

// A control that takes drops (control-relative points).
class ISkinGuiDragDropControl
{
public:
    virtual ~ISkinGuiDragDropControl() = default;
    virtual void DragOver(QObject *source, int x, int y, int dragState, bool &accept) = 0;
    virtual void DragDrop(QObject *source, int x, int y) = 0;
};

// A control that takes keys while its page has the focus (the paint box's
// HandleShortCut offers them). The key is a Qt key combined with its modifiers.
class ISkinGuiKeyboardControl
{
public:
    virtual ~ISkinGuiKeyboardControl() = default;
    virtual void HandleShortCut(int shortCut, bool &handled) = 0;
};

class TSkinGuiControl
{
public:
    TSkinGuiControl();
    TSkinGuiControl(const TSkinGuiControl &) = delete;
    TSkinGuiControl &operator=(const TSkinGuiControl &) = delete;

    // Class name as error texts and page dumps show it.
    virtual QString ClassName() const { return QStringLiteral("TSkinGuiControl"); }

    TSkinGuiControl *AddReference();
    void Release();
    int RefCount() const { return m_refCount; }

    virtual void SetVisible(bool visible);
    // The aspect is passed through from Invalidate (nullptr in the main program).
    virtual void Draw(QPainter &target, void *aspect);
    virtual bool CanDraw() const;
    virtual void SwapOut();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Click();
    virtual void DblClick(int x, int y);

    void SendToBack();
    void BringToFront();
    void SetBoundsRect(const QRect &rect);
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int x);
    void SetTop(int y);
    void SetEnabled(bool enabled);
    void Invalidate(bool full = false, void *aspect = nullptr);
    // Asks the container to redraw only the given aspect of the control.
    void InvalidateAspect(void *aspect) { Invalidate(false, aspect); }
    void RestoreBackground();

    bool HasSize() const { return Width >= 1 && Height >= 1; }
    QRect GetBoundsRect() const { return QRect(Left, Top, Width, Height); }
    int GetRight() const { return Left + Width; }
    int GetBottom() const { return Top + Height; }

    bool IsVisible() const { return Visible; }
    bool IsEnabled() const { return Enabled; }
    ISkinControlContainer *Container() const { return m_container; }

    bool InClick = false;
    int Height = 0;
    int Left = 0;
    int Width = 0;
    int Top = 0;
    std::function<void(TSkinGuiControl *, bool full, void *aspect)> OnRedraw;
    bool Visible = true;
    bool Enabled = true;
    QString Name;
    TSkinNotifyEvent OnMouseLeave;
    TSkinNotifyEvent OnMouseEnter;
    std::function<void(TSkinGuiControl *, bool &handled)> OnRestoreBackground;
    int Cursor = SkinCursors::crDefault;
    int SavedCursor = 0;
    std::function<void(TSkinGuiControl *)> OnChanged;
    TSkinNotifyEvent OnClick;
    QString Hint;
    std::function<void(TSkinGuiControl *)> OnBoundsChanged;

protected:
    virtual ~TSkinGuiControl();

private:
    friend class TSkinGuiPaintbox;
    ISkinControlContainer *m_container = nullptr;
    int m_refCount = 1;
};

// Holds one counted reference of a skin control.
template <typename T>
class TSkinRef
{
public:
    TSkinRef() = default;
    // Takes over a reference the caller already holds (as from new).
    explicit TSkinRef(T *adopt) : m_p(adopt) {}
    TSkinRef(const TSkinRef &o) : m_p(o.m_p) { if (m_p) m_p->AddReference(); }
    TSkinRef(TSkinRef &&o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    TSkinRef &operator=(TSkinRef o) noexcept { std::swap(m_p, o.m_p); return *this; }
    ~TSkinRef() { if (m_p) m_p->Release(); }
    static TSkinRef Share(T *p) { if (p) p->AddReference(); return TSkinRef(p); }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

} // namespace pelvaro
