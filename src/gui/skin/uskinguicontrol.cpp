/*
 * Keeps the state of a windowless control and reports its changes through callbacks. A setter
 * stores the new value first and then calls OnBoundsChanged, OnRedraw or OnChanged, so a handler
 * already sees the new state. Nothing is painted here: the base Draw is empty and Invalidate only
 * passes a request on. Much depends on the container pointer, which no method here sets: without
 * one, Invalidate does nothing and the cursor stays as it is, while SendToBack and BringToFront
 * raise.
 */
#include "uskinguicontrol.h"

#include "system/uexception.h"

namespace pelvaro {

ISkinControlContainer *GetSkinControlContainer(const TSkinGuiControl *control)
{
    ISkinControlContainer *c = control ? control->Container() : nullptr;
    if (!c)
        throw Exception(Format("AControl %s is not owned by a valid SkinControlContainer",
                               control ? control->Name : QString()));
    return c;
}

TSkinGuiControl::TSkinGuiControl() = default;

TSkinGuiControl::~TSkinGuiControl() = default;

TSkinGuiControl *TSkinGuiControl::AddReference()
{
    ++m_refCount;
    return this;
}

void TSkinGuiControl::Release()
{
    // The count starts at 1 for the creator, so new followed by a single Release destroys the
    // control. A caller must not touch the pointer after giving up its reference.
    if (--m_refCount <= 0)
        delete this;
}

void TSkinGuiControl::SetVisible(bool visible)
{
    if (visible == Visible)
        return;
    Visible = visible;
    // Outside a container only the flag is kept; no callback runs.
    if (!m_container)
        return;
    if (OnBoundsChanged)
        OnBoundsChanged(this);
    if (Visible) {
        if (OnRedraw)
            OnRedraw(this, false, nullptr);
    } else {
        RestoreBackground();
    }
    if (OnChanged)
        OnChanged(this);
}

void TSkinGuiControl::Draw(QPainter &, void *) {}

bool TSkinGuiControl::CanDraw() const
{
    return HasSize() && Visible;
}

void TSkinGuiControl::SwapOut() {}

void TSkinGuiControl::MouseEnter()
{
    // SavedCursor holds one value, so enter and leave have to come in pairs for the former pointer
    // to return.
    if (Cursor != 0 && m_container) {
        SavedCursor = m_container->ControlCursor();
        m_container->SetControlCursor(Cursor);
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TSkinGuiControl::MouseLeave()
{
    if (Cursor != 0 && m_container)
        m_container->SetControlCursor(SavedCursor);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TSkinGuiControl::Click()
{
    // InClick turns away a second click that arrives while the handler is still running, for
    // instance from a dialog it opened.
    if (!Enabled || InClick)
        return;
    InClick = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{InClick};
    // The handler may release the last other reference (a page rebuilding its
    // controls); keep this one alive until the click is done.
    TSkinRef<TSkinGuiControl> keep = TSkinRef<TSkinGuiControl>::Share(this);
    if (OnClick) {
        // Running a copy keeps the function object alive even if the handler assigns a new
        // OnClick.
        auto handler = OnClick;
        handler(this);
    }
}

void TSkinGuiControl::DblClick(int, int) {}

void TSkinGuiControl::SendToBack()
{
    if (!m_container)
        throw Exception(Format("%s.SendToBack: Owner is not a valid gui control container", ClassName()));
    m_container->SendControlToBack(this);
    Invalidate(false);
}

void TSkinGuiControl::BringToFront()
{
    if (!m_container)
        throw Exception(Format("%s.BringToFront: Owner is not a valid gui control container", ClassName()));
    m_container->BringControlToFront(this);
    Invalidate(false);
}

void TSkinGuiControl::SetBoundsRect(const QRect &rect)
{
    // Asked before and after the change: a control shrunk from 40 pixels wide to 0 can no longer
    // draw, yet its old area has to be repainted.
    const bool couldDraw = CanDraw();
    Left = rect.left();
    Top = rect.top();
    Width = rect.width();
    Height = rect.height();
    if (OnBoundsChanged)
        OnBoundsChanged(this);
    if (couldDraw || CanDraw())
        Invalidate(true);
    if (OnChanged)
        OnChanged(this);
}

void TSkinGuiControl::SetBounds(int left, int top, int width, int height)
{
    SetBoundsRect(QRect(left, top, width, height));
}

void TSkinGuiControl::SetLeft(int x)
{
    SetBounds(x, Top, Width, Height);
}

void TSkinGuiControl::SetTop(int y)
{
    SetBounds(Left, y, Width, Height);
}

void TSkinGuiControl::SetEnabled(bool enabled)
{
    if (enabled == Enabled)
        return;
    Enabled = enabled;
    Invalidate(false);
}

void TSkinGuiControl::Invalidate(bool full, void *aspect)
{
    if (m_container && OnRedraw)
        OnRedraw(this, full, aspect);
}

void TSkinGuiControl::RestoreBackground()
{
    bool handled = false;
    if (OnRestoreBackground)
        OnRestoreBackground(this, handled);
    if (!handled && OnRedraw)
        OnRedraw(this, true, nullptr);
}

} // namespace pelvaro
