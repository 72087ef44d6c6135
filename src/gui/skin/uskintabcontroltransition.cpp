/*
 * Slides a toolbar in and out of the page by shifting its elements and buttons by fixed distances.
 * Hovering over a state button starts the activation timer, whose tick may activate that state and
 * then informs the owner. Open moves everything in and, unless the toolbar is pinned, starts the
 * deactivation timer; its tick closes the toolbar once KeepsOpen finds no reason to wait. Opened
 * says which side the controls are on, so it changes only together with a move. The pin itself is
 * nothing but the check mark of the sticky button.
 */
#include "gui/skin/uskintabcontroltransition.h"

#include "gui/skin/uinputdevicetools.h"
#include "gui/skin/uskincontrolutils.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinposition.h"
#include "gui/skin/uskintabcontrolstate.h"
#include "gui/skin/uskinvalues.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace pelvaro {

namespace {

// What MoveButton does with the check mark; caNone leaves it as it is.
enum TCheckAction { caNone, caCheck, caUncheck };

// Delays are read from element text, which may be indented or broken over lines, hence the
// trimming.
int toInt(const QString &text)
{
    return SkinValues::StrToInt32(text.trimmed());
}

} // namespace

void TSkinTabElementRect::Include(int left, int top, int right, int bottom)
{
    // -1 marks an edge not set yet, so the first rectangle is taken as it is and later ones only
    // widen it: (10, 5, 60, 25) and then (40, 0, 90, 20) give (10, 0, 90, 25).
    Left = Left == -1 ? left : std::min(Left, left);
    Top = Top == -1 ? top : std::min(Top, top);
    Right = Right == -1 ? right : std::max(Right, right);
    Bottom = Bottom == -1 ? bottom : std::max(Bottom, bottom);
}

TSkinTabControlTransition::TSkinTabControlTransition(QWidget *page, ISkinControlContainer *container,
                                                     const std::vector<std::unique_ptr<TSkinTabControlState>> *states)
    : Page(page), Container(container), States(states)
{
    Initialize();
}

TSkinTabControlTransition::~TSkinTabControlTransition()
{
    // The button can outlive this object, and its handler captures it.
    if (m_stickyButton)
        m_stickyButton->OnClick = nullptr;
}

void TSkinTabControlTransition::Initialize()
{
    // The hover and capture switches, the deltas and Loaded are not reset here.
    ActivationEnabled = true;
    ActivationDelay = DefaultActivationDelay;
    DeactivationDelay = DefaultDeactivationDelay;
    Elements.clear();
}

// Attributes and texts that are absent keep their current values, while the element list is always
// rebuilt. It has to be filled before ReloadResolutionDependencies, which measures the named
// elements. Loaded is set last, when everything has been read, because ButtonMouseEnter ignores
// hovering without it.
void TSkinTabControlTransition::LoadFromXml(const TSkinNode &transition)
{
    PELVARO_TRY
    {
        if (const TSkinNode *timer = transition.Child(QStringLiteral("timer"))) {
            if (const TSkinNode *activation = timer->Child(QStringLiteral("activation"))) {
                if (activation->HasAttribute(QStringLiteral("enabled")))
                    ActivationEnabled = SkinValues::StrToBool(activation->Attribute(QStringLiteral("enabled")));
                if (activation->HasAttribute(QStringLiteral("stateChange")))
                    ActivateStateOnHover = SkinValues::StrToBool(activation->Attribute(QStringLiteral("stateChange")));
                // An empty element may carry attributes alone; the delay then stays as it was.
                if (!activation->Text.trimmed().isEmpty())
                    ActivationDelay = toInt(activation->Text);
            }
            if (const TSkinNode *deactivation = timer->Child(QStringLiteral("deactivation"))) {
                if (!deactivation->Text.trimmed().isEmpty())
                    DeactivationDelay = toInt(deactivation->Text);
                if (deactivation->HasAttribute(QStringLiteral("mouseCaptureArea"))) {
                    const QString area = deactivation->Attribute(QStringLiteral("mouseCaptureArea"));
                    // Decides whether KeepsOpen skips its test for the pointer being over the
                    // elements. Case is ignored, but any other text raises instead of falling back
                    // to a default.
                    if (area.compare(QLatin1String("stateButtonRect"), Qt::CaseInsensitive) == 0)
                        CaptureStateButtonsOnly = true;
                    else if (area.compare(QLatin1String("elementeRect"), Qt::CaseInsensitive) == 0)
                        CaptureStateButtonsOnly = false;
                    else
                        throw Exception(QStringLiteral("Unsupported value for mousecapturearea ") + area);
                }
            }
        }
        Elements.clear();
        if (const TSkinNode *elements = transition.Child(QStringLiteral("elements")))
            for (const auto &child : elements->Children)
                Elements.append(child->Attribute(QStringLiteral("name")));
        if (const TSkinNode *sticky = transition.Child(QStringLiteral("stickyButton")))
            StickyButtonName = sticky->Text.trimmed();
        ReloadResolutionDependencies(transition);
        Loaded = true;
    }
    PELVARO_RETHROW("%s.Load", ClassName());
}

void TSkinTabControlTransition::SaveToXml(TSkinNode &) const
{
    throw ApplicationException(Format("%s.Save: method not supported", ClassName()));
}

// Copies settings and the Opened flag but moves no control, and leaves the page, the container,
// the states, the sticky button and the timers as they are.
void TSkinTabControlTransition::Assign(const TSkinTabControlTransition &other)
{
    ActivationEnabled = other.ActivationEnabled;
    ActivateStateOnHover = other.ActivateStateOnHover;
    CaptureStateButtonsOnly = other.CaptureStateButtonsOnly;
    SwapOutX = other.SwapOutX;
    ButtonX = other.ButtonX;
    Elements = other.Elements;
    Loaded = other.Loaded;
    ElementX = other.ElementX;
    Opened = other.Opened;
    StickyButtonName = other.StickyButtonName;
    ActivationDelay = other.ActivationDelay;
    DeactivationDelay = other.DeactivationDelay;
    ElementY = other.ElementY;
    ButtonY = other.ButtonY;
}

// Names are compared in order and with their case here, although looking them up in the layout
// ignores case.
bool TSkinTabControlTransition::Equals(const TSkinTabControlTransition &other) const
{
    return Loaded == other.Loaded && Opened == other.Opened && ButtonX == other.ButtonX && ButtonY == other.ButtonY &&
           ElementX == other.ElementX && ElementY == other.ElementY && ActivationDelay == other.ActivationDelay &&
           DeactivationDelay == other.DeactivationDelay && ActivationEnabled == other.ActivationEnabled &&
           ActivateStateOnHover == other.ActivateStateOnHover &&
           CaptureStateButtonsOnly == other.CaptureStateButtonsOnly && StickyButtonName == other.StickyButtonName &&
           SwapOutX == other.SwapOutX && Elements == other.Elements;
}

// Reads the distances again, keeping the former value for each attribute that is absent. SwapOutX
// is the right edge of all elements plus 100: an edge at 300 gives 400, enough to put the whole
// toolbar left of the page with 100 to spare. When no element has a position the edge is still -1,
// and this raises.
void TSkinTabControlTransition::ReloadResolutionDependencies(const TSkinNode &transition)
{
    PELVARO_TRY
    {
        TSkinResolutionDependentXmlNode delta(QStringLiteral("delta"), true, &transition);
        if (const TSkinNode *d = delta.Node()) {
            if (d->HasAttribute(QStringLiteral("buttonX")))
                ButtonX = toInt(d->Attribute(QStringLiteral("buttonX")));
            if (d->HasAttribute(QStringLiteral("buttonY")))
                ButtonY = toInt(d->Attribute(QStringLiteral("buttonY")));
            if (d->HasAttribute(QStringLiteral("elementX")))
                ElementX = toInt(d->Attribute(QStringLiteral("elementX")));
            if (d->HasAttribute(QStringLiteral("elementY")))
                ElementY = toInt(d->Attribute(QStringLiteral("elementY")));
        }
        const TSkinTabElementRect rect = GetElementRect(transition);
        if (rect.Right < 0)
            throw Exception(QStringLiteral("SwapOutX could not be determined"));
        SwapOutX = rect.Right + 100;
    }
    PELVARO_RETHROW("%sReloadResolutionDependencies", ClassName());
}

// Climbs from the transition to the tab control and on to its parent, whose children are the
// page's elements. Measuring the layout instead of the live controls gives the same result whether
// the toolbar is in or out. Without a parent the rectangle comes back unset, which the caller
// reports as an error.
TSkinTabElementRect TSkinTabControlTransition::GetElementRect(const TSkinNode &transition) const
{
    TSkinTabElementRect rect;
    PELVARO_TRY
    {
        if (!Page)
            throw Exception(QStringLiteral("Parent not assigned"));
        const TSkinNode *tabControl = transition.Parent;
        const TSkinNode *holder = tabControl ? tabControl->Parent : nullptr;
        if (!holder)
            return rect;
        for (const auto &child : holder->Children) {
            if (!Elements.contains(child->Attribute(QStringLiteral("name")), Qt::CaseInsensitive))
                continue;
            TSkinResolutionDependentXmlNode position(QStringLiteral("position"), true, child.get());
            if (!position.Node())
                continue;
            const QRect r = TSkinPosition(*position.Node()).GetRect(Page);
            // QRect::right() is left + width - 1, so the edges are added up by hand: left 10 and
            // width 50 give 60, not 59.
            rect.Include(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        }
    }
    PELVARO_RETHROW("%s.GetElementRect(AElementsNode)", ClassName());
    return rect;
}

// An empty name means a toolbar that cannot be pinned. On a repeated call the former button loses
// its handler before the new one gets it, so that only one button drives the pin. The check mark
// is set directly, without starting or stopping a timer.
void TSkinTabControlTransition::ConnectSticky(bool checked)
{
    PELVARO_TRY
    {
        if (StickyButtonName.isEmpty())
            return;
        TSkinGuiControl *control = Container ? Container->FindControl(StickyButtonName) : nullptr;
        if (!control)
            throw Exception(Format("Sticky Button '%s' not found", StickyButtonName));
        auto *button = dynamic_cast<TSkinGuiButton *>(control);
        if (!button)
            throw Exception(QStringLiteral("Invalid class typecast"));
        if (m_stickyButton)
            m_stickyButton->OnClick = nullptr;
        m_stickyButton = TSkinRef<TSkinGuiButton>::Share(button);
        m_stickyButton->OnClick = [this](TSkinGuiControl *) { StickyClick(); };
        m_stickyButton->SetChecked(checked);
        m_stickyButton->BringToFront();
    }
    PELVARO_RETHROW("%s.ConnectControls", ClassName());
}

void TSkinTabControlTransition::StickyClick()
{
    if (!m_stickyButton)
        return;
    if (m_stickyButton->IsChecked()) {
        // Unpinning does not close the toolbar at once but gives it the usual delay. If it is
        // closed already, the first tick merely stops the timer.
        StartDeactivationTimer();
        m_stickyButton->SetChecked(false);
    } else {
        StopDeactivationTimer();
        m_stickyButton->SetChecked(true);
    }
}

bool TSkinTabControlTransition::IsSticky() const
{
    // Without a connected sticky button the toolbar never counts as pinned.
    return m_stickyButton && m_stickyButton->IsChecked();
}

void TSkinTabControlTransition::SetSticky()
{
    // Does nothing when already pinned, so the timer is only touched on a real change.
    if (m_stickyButton && !m_stickyButton->IsChecked()) {
        StopDeactivationTimer();
        m_stickyButton->SetChecked(true);
    }
}

void TSkinTabControlTransition::ClearSticky()
{
    // Only a pinned toolbar starts the countdown here; one that is not pinned keeps the timer as
    // it is.
    if (m_stickyButton && m_stickyButton->IsChecked()) {
        StartDeactivationTimer();
        m_stickyButton->SetChecked(false);
    }
}

void TSkinTabControlTransition::Open()
{
    // Comes before the test of Opened, so a pending activation ends even when the toolbar is
    // already open.
    StopActivationTimer();
    if (Opened)
        return;
    TSkinUpdateBracket bracket(Container);
    SwapControls(+1);
    // Set after the move, so an error in SwapControls leaves the flag at closed.
    Opened = true;
    if (!IsSticky())
        StartDeactivationTimer();
}

void TSkinTabControlTransition::Close()
{
    if (!Opened)
        return;
    // Stopped before the move, so that no countdown is left for a toolbar that is already closed.
    StopDeactivationTimer();
    TSkinUpdateBracket bracket(Container);
    SwapControls(-1);
    Opened = false;
    // The handler finds Opened already false, and it runs inside the update bracket.
    if (OnClosed)
        OnClosed();
}

// A direction of +1 brings the toolbar in and -1 takes it out, with the same distance both ways.
// With SwapOutX 400 and ElementX 20, closing moves an element from left 10 to -410 and opening
// brings it back to 10.
void TSkinTabControlTransition::SwapControls(int direction)
{
    PELVARO_TRY
    {
        const int dx = (SwapOutX + ElementX) * direction;
        for (const QString &name : Elements) {
            TSkinGuiControlFacade facade;
            facade.ForName(name, Page, Container);
            if (!facade.IsAssigned())
                continue;
            const int left = facade.GetLeft();
            // A negative left edge counts as being out. An element already on the wanted side is
            // skipped, so a repeated call cannot push it a second time: one at -410 stays there
            // when closing again.
            if ((direction < 0 && left < 0) || (direction > 0 && left >= 0))
                continue;
            const int top = facade.GetTop();
            const int newTop = ElementY != 0 ? top + ElementY * direction : top;
            facade.SetBounds(left + dx, newTop, facade.GetWidth(), facade.GetHeight());
            if (direction > 0)
                facade.BringToFront();
        }
        QStringList moved;
        if (m_stickyButton)
            MoveButton(StickyButtonName, moved, caNone, dx, ElementY * direction);
        if (States) {
            // State buttons travel by their own, separate distance, while the sticky button goes
            // along with the elements. The shared list keeps a button used by several states from
            // moving more than once.
            for (const auto &state : *States) {
                if (state->ButtonName.isEmpty())
                    continue;
                // The active state's button is shown checked only while the toolbar is open; the
                // buttons of other states keep their mark.
                const int check = state->Active ? (direction > 0 ? caCheck : caUncheck) : caNone;
                MoveButton(state->ButtonName, moved, check, ButtonX * direction, ButtonY * direction);
            }
        }
    }
    PELVARO_RETHROW("%s.SwapControls", ClassName());
}

void TSkinTabControlTransition::MoveButton(const QString &name, QStringList &moved, int checkAction, int dx, int dy)
{
    // The first move of a name wins. As the sticky button is handled first, a button that is also
    // a state's button takes the sticky button's distance. There is no test of its position as
    // there is for elements, so each pass through SwapControls shifts it.
    if (name.isEmpty() || moved.contains(name, Qt::CaseInsensitive) || !Container)
        return;
    auto *button = dynamic_cast<TSkinGuiButton *>(Container->FindControl(name));
    if (!button)
        return;
    if (dx != 0)
        button->SetLeft(button->Left + dx);
    if (dy != 0)
        button->SetTop(button->Top + dy);
    if (checkAction == caCheck)
        button->SetChecked(true);
    else if (checkAction == caUncheck)
        button->SetChecked(false);
    // A button that now lies left of the page and at its top edge, such as left -40 and top 0, is
    // not raised.
    if (button->Left > 0 || (button->Top > 0 && button->Visible))
        button->BringToFront();
    moved.append(name);
}

void TSkinTabControlTransition::UncheckActiveStateButtons()
{
    if (!States || !Container)
        return;
    for (const auto &state : *States) {
        if (state->ButtonName.isEmpty())
            continue;
        auto *button = dynamic_cast<TSkinGuiButton *>(Container->FindControl(state->ButtonName));
        // Activating a state checks its button even while the toolbar is closed; this takes the
        // mark off again and leaves the state active.
        if (button && state->Active && !Opened && button->IsChecked())
            button->SetChecked(false);
    }
}

bool TSkinTabControlTransition::ActivationTimerRunning() const
{
    return m_activationTimer && m_activationTimer->IsActive();
}

bool TSkinTabControlTransition::DeactivationTimerRunning() const
{
    return m_deactivationTimer && m_deactivationTimer->IsActive();
}

// A timer starts with the delay that is current when it starts; starting a
// running timer leaves it running on its first schedule.
void TSkinTabControlTransition::StartActivationTimer()
{
    if (ActivationTimerRunning())
        return;
    // Created on first use and kept for later starts, so a toolbar that is never hovered over
    // needs no timer.
    if (!m_activationTimer) {
        m_activationTimer = Services::CreateTimer();
        m_activationTimer->SetOnTimer([this] { ActivationTimerEvent(); });
    }
    m_activationTimer->Start(ActivationDelay);
}

void TSkinTabControlTransition::StopActivationTimer()
{
    if (m_activationTimer)
        m_activationTimer->Stop();
}

void TSkinTabControlTransition::StartDeactivationTimer()
{
    if (DeactivationTimerRunning())
        return;
    if (!m_deactivationTimer) {
        m_deactivationTimer = Services::CreateTimer();
        m_deactivationTimer->SetOnTimer([this] { DeactivationTimerEvent(); });
    }
    // Both the opening of an unpinned toolbar and the removal of the pin end up here; whichever
    // comes first sets the schedule.
    m_deactivationTimer->Start(DeactivationDelay);
}

void TSkinTabControlTransition::StopDeactivationTimer()
{
    PELVARO_TRY
    {
        if (m_deactivationTimer)
            m_deactivationTimer->Stop();
    }
    PELVARO_RETHROW("%s.StopSwapInTimer", ClassName());
}

void TSkinTabControlTransition::ButtonMouseEnter(TSkinGuiControl *button)
{
    // An open toolbar needs no activation, and while a countdown runs the button that started it
    // stays the remembered one.
    if (!Loaded || ActivationTimerRunning() || !ActivationEnabled || Opened)
        return;
    // The counted reference keeps the button alive until the tick compares it with the state
    // buttons.
    m_hoveredButton = TSkinRef<TSkinGuiControl>::Share(button);
    StartActivationTimer();
}

void TSkinTabControlTransition::ButtonMouseLeave()
{
    // Leaving cancels the countdown, so merely brushing over a button does not activate anything.
    m_hoveredButton = TSkinRef<TSkinGuiControl>();
    StopActivationTimer();
}

void TSkinTabControlTransition::ActivationTimerEvent()
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    try {
        if (ActivateStateOnHover && m_hoveredButton && States) {
            for (const auto &state : *States) {
                if (state->IsButton(m_hoveredButton.get())) {
                    // Activation comes before the owner is informed, so a veto skips
                    // OnActivationTimer as well. For a state that is already active the call
                    // returns at once and the owner is still informed.
                    state->Activate();
                    break;
                }
            }
        }
        if (OnActivationTimer)
            OnActivationTimer();
    } catch (const EAbort &) {
        // A vetoed state change: the toolbar stays as it is; the timer tries again.
    }
}

// Answers whether the deactivation tick has to wait; one matching condition is enough. State
// buttons count in either capture mode, the area of the elements only when CaptureStateButtonsOnly
// is off.
bool TSkinTabControlTransition::KeepsOpen() const
{
    std::vector<TSkinGuiControlFacade> elements;
    elements.reserve(static_cast<size_t>(Elements.size()));
    for (const QString &name : Elements) {
        TSkinGuiControlFacade facade;
        facade.ForName(name, Page, Container);
        // Names without a control are left out, as they are when the toolbar moves.
        if (facade.IsAssigned())
            elements.push_back(facade);
    }
    // 1. The input focus is in an element (an edit field of the toolbar).
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so an element that has the focus directly needs
    // its own comparison.
    for (const auto &e : elements)
        if (e.Control && focus && (e.Control == focus || e.Control->isAncestorOf(focus)))
            return true;
    // 2. An element is dragging something.
    for (const auto &e : elements) {
        // Not every control supports dragging; the cast then gives null and the element is passed
        // over.
        const IDragDropContainer *drag = e.Control ? dynamic_cast<const IDragDropContainer *>(e.Control.data())
                                                   : dynamic_cast<const IDragDropContainer *>(e.SkinControl);
        if (drag && drag->IsDragging())
            return true;
    }
    // 3. The pointer is over the elements.
    if (!CaptureStateButtonsOnly && Page) {
        // One rectangle around all elements, so the gaps between them count too: with elements
        // from 0 to 100 and 150 to 250, a pointer at 120 in the same row keeps the toolbar open.
        TSkinTabElementRect bounds;
        for (const auto &e : elements)
            bounds.Include(e.GetLeft(), e.GetTop(), e.GetLeft() + e.GetWidth(), e.GetTop() + e.GetHeight());
        // The cursor position is global while the elements are placed relative to the page.
        const QPoint cursor = Page->mapFromGlobal(TInputDeviceTools::GetCursorPos());
        if (bounds.Contains(cursor))
            return true;
    }
    // 4. The pointer is over a state button.
    if (States)
        for (const auto &state : *States)
            if (state->Button() && state->Button()->IsHighlighted())
                return true;
    return false;
}

void TSkinTabControlTransition::DeactivationTimerEvent()
{
    // Covers a toolbar closed or pinned since the timer was started; removing the pin starts it
    // again.
    if (!Opened || IsSticky()) {
        StopDeactivationTimer();
        return;
    }
    // The timer is deliberately not stopped here, so the conditions are checked again at the next
    // tick.
    if (KeepsOpen())
        return;
    Close();
}

} // namespace pelvaro
