#pragma once

// How skin controls reach the paint box that holds them.

#include <QPoint>
#include <QRect>
#include <QString>
#include <exception>
#include <functional>

namespace pelvaro {

class TSkinGuiControl;

using TSkinNotifyEvent = std::function<void(TSkinGuiControl *sender)>;

class ISkinControlContainer
{
public:
    virtual ~ISkinControlContainer() = default;

    virtual void SendControlToBack(TSkinGuiControl *control) = 0;
    virtual void BringControlToFront(TSkinGuiControl *control) = 0;
    // The held control of that name, ignoring case; nullptr when there is none.
    virtual TSkinGuiControl *FindControl(const QString &name) const = 0;
    virtual QPoint ControlToScreen(int x, int y, const TSkinGuiControl *control) const = 0;
    virtual QPoint ClientToControl(int x, int y, const TSkinGuiControl *control) const = 0;
    virtual QPoint ScreenToControl(int x, int y, const TSkinGuiControl *control) const = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Handlers hear of every left-button press on a held control; the id removes it.
    virtual int AddClickListener(TSkinNotifyEvent handler) = 0;
    virtual void RemoveClickListener(int id) = 0;
    // The pointer shape while the pointer is over a control (0 = leave it).
    virtual void SetControlCursor(int cursor) = 0;
    virtual int ControlCursor() const = 0;
};

// The container of a control; raises "AControl %s is not owned by a valid
// SkinControlContainer" when it has none.
ISkinControlContainer *GetSkinControlContainer(const TSkinGuiControl *control);

// Holds a container between BeginUpdate and EndUpdate for one scope. When the
// scope is left by an exception, EndUpdate's own failure is swallowed so the
// first error is the one that travels.
class TSkinUpdateBracket
{
public:
    explicit TSkinUpdateBracket(ISkinControlContainer *container) : m_c(container)
    {
        if (m_c)
            m_c->BeginUpdate();
    }
    ~TSkinUpdateBracket() noexcept(false)
    {
        if (!m_c)
            return;
        if (std::uncaught_exceptions() > m_uncaught) {
            try {
                m_c->EndUpdate();
            } catch (...) {
            }
        } else {
            m_c->EndUpdate();
        }
    }
    TSkinUpdateBracket(const TSkinUpdateBracket &) = delete;
    TSkinUpdateBracket &operator=(const TSkinUpdateBracket &) = delete;

private:
    ISkinControlContainer *m_c;
    int m_uncaught = std::uncaught_exceptions();
};

// One redraw collected between BeginUpdate and EndUpdate.
class TSkinGuiPaintBoxUpdateCommand
{
public:
    TSkinGuiPaintBoxUpdateCommand(bool restoreBackground, bool fullRedraw, TSkinGuiControl *control)
        : Control(control), FullRedraw(fullRedraw), RestoreBackground(restoreBackground)
    {
    }
    TSkinGuiControl *Control;
    bool FullRedraw;
    bool RestoreBackground;
    // Where the control was when the redraw was queued: a control hidden and
    // then moved inside a bracket still has its old area repainted.
    QRect Rect;
};

} // namespace pelvaro
