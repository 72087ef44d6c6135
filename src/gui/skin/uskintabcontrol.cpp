/*
 * Runs a set of tab states, at most one of them recorded as active, and a toolbar that a
 * transition opens and closes. States and transition do not call each other directly: they report
 * through callbacks wired here, and this class decides what follows and informs its own handlers.
 * Loading or assigning fills the states, ConnectControls then binds them to a page and container,
 * and InitializeState activates the first one. The toolbar is closed, open, or open and pinned
 * (sticky), and clicks move it between these.
 */
#include "gui/skin/uskintabcontrol.h"

#include "gui/skin/uskincontainer.h"
#include "gui/skin/uskinlayout.h"
#include "system/uexception.h"

namespace pelvaro {

TSkinTabControl::TSkinTabControl(QWidget *page, ISkinControlContainer *container) : Page(page), Container(container)
{
    Initialize();
}

TSkinTabControl::~TSkinTabControl()
{
    // The states' callbacks reach into Transition, so the states go while it still exists.
    States.clear();
    Transition.reset();
}

void TSkinTabControl::Initialize()
{
    States.clear();
    ActiveState = nullptr;
    // The transition gets the address of the States member, so that vector must be refilled in
    // place and this object must stay where it is. A new transition has no callbacks, hence
    // WireTransition right after.
    Transition = std::make_unique<TSkinTabControlTransition>(Page, Container, &States);
    WireTransition();
}

void TSkinTabControl::WireTransition()
{
    Transition->OnActivationTimer = [this] { OpenToolbar(); };
    // The closed notice is sent from here and not from CloseToolbar, so it follows the
    // transition's own report, whoever asked for the close.
    Transition->OnClosed = [this] {
        if (OnToolbarChange)
            OnToolbarChange(this, false);
    };
}

void TSkinTabControl::WireState(TSkinTabControlState *state)
{
    state->OnActivating = [this](TSkinTabControlState *s) { StateActivating(s); };
    state->OnActivated = [this](TSkinTabControlState *s) { StateActivated(s); };
    // The handler is looked up at call time, so it may be set after wiring. It gets visible by
    // reference and can override it.
    state->OnControlShowing = [this](TSkinTabControlState *s, const TSkinTabControlBoundControl &c, bool &visible) {
        if (OnControlShowing)
            OnControlShowing(s, c, visible);
    };
    state->OnButtonClick = [this](TSkinTabControlState *s) { StateButtonClick(s); };
    state->OnButtonMouseEnter = [this](TSkinGuiControl *button) { Transition->ButtonMouseEnter(button); };
    state->OnButtonMouseLeave = [this](TSkinGuiControl *) { Transition->ButtonMouseLeave(); };
    state->OnCloseRequest = [this](TSkinTabControlState *s) { StateCloseRequest(s); };
}

// Name is read first so that a later failure can say which tab control it concerns. Any toolbar
// mode other than "sticky" counts as normal, a transition element is optional, and a missing
// states element raises.
void TSkinTabControl::LoadFromXml(const TSkinNode &node)
{
    PELVARO_TRY
    {
        Name = node.Attribute(QStringLiteral("name"));
        InitialState = node.Attribute(QStringLiteral("initialState"));
        ToolbarMode = node.Attribute(QStringLiteral("initialToolbarMode")).compare(QLatin1String("sticky"), Qt::CaseInsensitive) == 0
                          ? ToolbarModeSticky
                          : ToolbarModeNormal;
        ToolbarGroup = node.Attribute(QStringLiteral("toolbarGroup"));
        if (const TSkinNode *transition = node.Child(QStringLiteral("transition")))
            Transition->LoadFromXml(*transition);
        const TSkinNode *states = node.Child(QStringLiteral("states"));
        if (!states)
            throw Exception(QStringLiteral("Element states missing"));
        States.clear();
        ActiveState = nullptr;
        for (const auto &child : states->Children) {
            auto state = std::make_unique<TSkinTabControlState>();
            state->LoadFromXml(*child);
            States.push_back(std::move(state));
        }
        for (const auto &state : States)
            WireState(state.get());
    }
    PELVARO_RETHROW("%s.Load tabControl %s", ClassName(), Name);
}

void TSkinTabControl::SaveToXml(TSkinNode &) const
{
    throw ApplicationException(Format("%s.Save: unsupported method.", ClassName()));
}

// Copies the configuration into new states wired to this object, since callbacks that captured the
// other one would drive the wrong tab control. Page, container, active state and handlers are not
// taken over. The other must be a different object, because States is cleared before its states
// are read.
void TSkinTabControl::Assign(const TSkinTabControl &other)
{
    Name = other.Name;
    InitialState = other.InitialState;
    ToolbarMode = other.ToolbarMode;
    ToolbarGroup = other.ToolbarGroup;
    Transition->Assign(*other.Transition);
    States.clear();
    ActiveState = nullptr;
    for (const auto &s : other.States) {
        auto state = std::make_unique<TSkinTabControlState>();
        state->Assign(*s);
        WireState(state.get());
        States.push_back(std::move(state));
    }
}

// States are compared pairwise in order, so the same states in another order are unequal. Which
// one is active does not count.
bool TSkinTabControl::Equals(const TSkinTabControl &other) const
{
    if (Name != other.Name || InitialState != other.InitialState || ToolbarMode != other.ToolbarMode ||
        ToolbarGroup != other.ToolbarGroup || !Transition->Equals(*other.Transition) ||
        States.size() != other.States.size())
        return false;
    for (size_t i = 0; i < States.size(); ++i)
        if (!States[i]->Equals(*other.States[i]))
            return false;
    return true;
}

// The states are connected before the transition's sticky mode is applied.
void TSkinTabControl::ConnectControls(QWidget *page, ISkinControlContainer *container)
{
    PELVARO_TRY
    {
        Page = page;
        Container = container;
        Transition->Page = page;
        Transition->Container = container;
        for (const auto &state : States)
            state->ConnectControls(page, container);
        if (HasTransition())
            Transition->ConnectSticky(ToolbarMode == ToolbarModeSticky);
    }
    PELVARO_RETHROW("%s.ConnectControls(tabControl %s)", ClassName(), Name);
}

// Never returns null, so callers use the result directly. If two ids differ only in case, the
// first wins.
TSkinTabControlState *TSkinTabControl::GetState(const QString &id) const
{
    for (const auto &state : States)
        if (state->Id.compare(id, Qt::CaseInsensitive) == 0)
            return state.get();
    throw Exception(Format("State %s does not exist in tabControl %s", id, Name));
}

void TSkinTabControl::InitializeState()
{
    PELVARO_TRY
    {
        if (InitialState.isEmpty())
            return;
        GetState(InitialState)->Activate();
    }
    PELVARO_RETHROW("%s.InitializeState(tabControl %s)", ClassName(), Name);
}

void TSkinTabControl::ActivateState(const QString &id)
{
    PELVARO_TRY
    {
        GetState(id)->Activate();
    }
    PELVARO_RETHROW("%s.ActivateState", ClassName())
}

QString TSkinTabControl::GetActiveStateName() const
{
    return ActiveState ? ActiveState->Id : QString();
}

TSkinTabControlState *TSkinTabControl::FindStateOfControl(const QString &controlName) const
{
    // An empty name would otherwise match the first control without a name.
    if (controlName.isEmpty())
        return nullptr;
    for (const auto &state : States)
        for (const auto &control : state->Controls)
            if (control->Name.compare(controlName, Qt::CaseInsensitive) == 0)
                return state.get();
    return nullptr;
}

TSkinTabControlState *TSkinTabControl::FindStateOfControl(const TSkinGuiControl *control) const
{
    return control ? FindStateOfControl(control->Name) : nullptr;
}

TSkinTabControlState *TSkinTabControl::FindStateOfControl(const QWidget *control) const
{
    // A widget is matched by its objectName, which must equal the control's name in the layout,
    // ignoring case.
    return control ? FindStateOfControl(control->objectName()) : nullptr;
}

void TSkinTabControl::ReloadResolutionDependencies(const TSkinNode &element)
{
    if (!HasTransition())
        return;
    const TSkinNode *transition = element.Child(QStringLiteral("transition"));
    if (!transition)
        throw Exception(Format("%s.ReloadResolutionDependencies: transition not contained anymore", ClassName()));
    Transition->ReloadResolutionDependencies(*transition);
}

void TSkinTabControl::ReapplyClosedToolbar()
{
    // Only a closed toolbar is reapplied; an open one keeps its controls as they are.
    if (!HasTransition() || Transition->Opened)
        return;
    TSkinUpdateBracket bracket(Container);
    Transition->SwapControls(-1);
}

// The veto is asked before anything is changed, so a refusal raises EAbort with the other states
// untouched. ActiveState still names the old state throughout, and changes only in StateActivated.
void TSkinTabControl::StateActivating(TSkinTabControlState *state)
{
    if (OnStateChanging) {
        bool allow = true;
        OnStateChanging(this, state->Id, allow);
        if (!allow)
            throw EAbort(QStringLiteral("state changing aborted"));
    }
    for (const auto &other : States)
        if (other.get() != state)
            other->Deactivate();
    if (OnStateActivating)
        OnStateActivating(this, state->Id);
}

void TSkinTabControl::StateActivated(TSkinTabControlState *state)
{
    // Set before the handler runs, so that GetActiveStateName already gives the new state there.
    ActiveState = state;
    if (OnStateActivated)
        OnStateActivated(this, state->Id);
    if (HasTransition() && !Transition->Opened)
        Transition->UncheckActiveStateButtons();
}

// On a closed toolbar, another tab's click opens it and the active tab's click opens and pins it.
// On an open, unpinned one OpenToolbar returns at once, so only the active tab's click has an
// effect: it pins. While pinned, other tabs leave the toolbar alone.
void TSkinTabControl::StateButtonClick(TSkinTabControlState *state)
{
    if (!HasTransition())
        return;
    if (Transition->Opened && Transition->IsSticky()) {
        // A second click on the active tab unpins and closes.
        if (state == ActiveState) {
            Transition->ClearSticky();
            Transition->Close();
        }
        return;
    }
    OpenToolbar();
    // A click on the active tab pins the toolbar.
    if (state == ActiveState)
        Transition->SetSticky();
}

void TSkinTabControl::StateCloseRequest(TSkinTabControlState *)
{
    // A pinned toolbar ignores the request; CloseToolbar does not make that distinction.
    if (HasTransition() && Transition->Opened && !Transition->IsSticky())
        Transition->Close();
}

// Handlers hear of the opening before the transition starts, OnToolbarChange first, so a listener
// can close other toolbars of the group in time. An already open toolbar sends no second notice.
void TSkinTabControl::OpenToolbar()
{
    if (!HasTransition() || Transition->Opened)
        return;
    TSkinUpdateBracket bracket(Container);
    if (OnToolbarChange)
        OnToolbarChange(this, true);
    if (OnToolbarOpening)
        OnToolbarOpening(this);
    Transition->Open();
}

// Does not call ClearSticky, unlike the click that unpins, so ToolbarGroupChanged can later find
// the toolbar still pinned and reopen it.
void TSkinTabControl::CloseToolbar()
{
    if (HasTransition() && Transition->Opened)
        Transition->Close();
}

bool TSkinTabControl::IsSticky() const
{
    return Transition->IsSticky();
}

// Lets one toolbar of a group give way to another. If A opens, a pinned B of the same group is
// closed; when A closes, B is opened again if it still reports itself as sticky. Group names
// ignore case, and two empty names match as well.
void TSkinTabControl::ToolbarGroupChanged(const std::vector<TSkinTabControl *> &tabControls, TSkinTabControl *sender,
                                          bool opened)
{
    if (!sender)
        return;
    for (TSkinTabControl *other : tabControls) {
        if (!other || other == sender || other->ToolbarGroup.compare(sender->ToolbarGroup, Qt::CaseInsensitive) != 0)
            continue;
        if (opened)
            other->CloseToolbar();
        else if (other->IsSticky())
            other->OpenToolbar();
    }
}

} // namespace pelvaro
