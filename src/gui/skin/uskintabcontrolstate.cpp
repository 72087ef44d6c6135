/*
 * Shows and hides the controls of one tab state and keeps its button's check mark in step.
 * ConnectControls turns the loaded names into a button and bound controls, and has to run before
 * activation can show anything. A click on the button then runs ButtonClick and Activate, which
 * report to the owner through callbacks before and after the switch. Deactivate hides the same
 * controls again. The button and the container hold handlers that point back at the state, so
 * reconnecting and destruction both take them back.
 */
#include "gui/skin/uskintabcontrolstate.h"

#include "gui/skin/uskincontrolutils.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinvalues.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

// Overwrites the first attribute of exactly this name and appends only when there is none, so
// saving twice into one node leaves no duplicates.
void setAttribute(TSkinNode &node, const QString &name, const QString &value)
{
    for (auto &a : node.Attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    node.Attributes.emplace_back(name, value);
}

// Ends an update bracket of a container also when the bracketed code raises.
class TUpdateBracket
{
public:
    // A null container is accepted and makes the bracket do nothing, so callers need not test for
    // one.
    explicit TUpdateBracket(ISkinControlContainer *container) : m_container(container)
    {
        if (m_container)
            m_container->BeginUpdate();
    }
    // Destructors are noexcept by default; without noexcept(false) an error from EndUpdate would
    // end the program instead of reaching the caller.
    ~TUpdateBracket() noexcept(false)
    {
        if (!m_container)
            return;
        // Never raise from here while an exception is already on its way.
        if (std::uncaught_exceptions() > m_uncaught) {
            // A second exception leaving a destructor during unwinding would call std::terminate,
            // so an EndUpdate error is dropped in favour of the first one.
            try {
                m_container->EndUpdate();
            } catch (...) {
            }
        } else {
            m_container->EndUpdate();
        }
    }
    TUpdateBracket(const TUpdateBracket &) = delete;
    TUpdateBracket &operator=(const TUpdateBracket &) = delete;

private:
    ISkinControlContainer *m_container;
    // Counting at construction tells a new exception from an older one: a bracket built while one
    // is in flight starts at 1, and if the count is still 1 at the end, EndUpdate may raise
    // normally.
    int m_uncaught = std::uncaught_exceptions();
};

} // namespace

// ---------------------------------------------------------------- state control

void TSkinTabControlStateControl::LoadFromXml(const TSkinNode &node)
{
    Name = node.Attribute(QStringLiteral("name"));
    // Without the attribute the current value stays, which is false for a new entry.
    if (node.HasAttribute(QStringLiteral("closeOnClick")))
        CloseOnClick = SkinValues::StrToBool(node.Attribute(QStringLiteral("closeOnClick")));
}

void TSkinTabControlStateControl::SaveToXml(TSkinNode &node) const
{
    setAttribute(node, QStringLiteral("name"), Name);
    setAttribute(node, QStringLiteral("closeOnClick"), CloseOnClick ? QStringLiteral("True") : QStringLiteral("False"));
}

void TSkinTabControlStateControl::Assign(const TSkinTabControlStateControl &other)
{
    Name = other.Name;
    CloseOnClick = other.CloseOnClick;
}

bool TSkinTabControlStateControl::Equals(const TSkinTabControlStateControl &other) const
{
    return Name == other.Name && CloseOnClick == other.CloseOnClick;
}

// ---------------------------------------------------------------- state

TSkinTabControlState::TSkinTabControlState()
{
    Initialize();
}

TSkinTabControlState::~TSkinTabControlState()
{
    // Both the button and the container can outlive this state while their handlers capture it, so
    // neither may keep one.
    DisconnectButton();
    RemoveClickListener();
}

void TSkinTabControlState::RemoveClickListener()
{
    // The QPointer turns null when a QObject container dies, and the listener then went with it. A
    // container that is not a QObject cannot be followed this way and is taken to be alive, so it
    // must outlive the listener.
    const bool containerGone = m_containerIsObject && m_containerObject.isNull();
    if (m_clickListener >= 0 && Container && !containerGone)
        Container->RemoveClickListener(m_clickListener);
    m_clickListener = -1;
}

void TSkinTabControlState::Initialize()
{
    // Id, ButtonName and a connected button are left as they are; only the lists and the listening
    // mode are reset.
    Controls.clear();
    BoundControls.clear();
    ButtonEventListening = ListenClickAndHover;
}

void TSkinTabControlState::LoadFromXml(const TSkinNode &node)
{
    PELVARO_TRY
    {
        Id = node.Attribute(QStringLiteral("id"));
        ButtonName = node.Attribute(QStringLiteral("button"));
        if (!node.HasAttribute(QStringLiteral("buttonEventListening"))) {
            // A missing attribute resets the mode, whereas an unknown text leaves it alone.
            ButtonEventListening = ListenClickAndHover;
        } else {
            const QString v = node.Attribute(QStringLiteral("buttonEventListening")).toLower();
            if (v == QLatin1String("true"))
                ButtonEventListening = ListenClickAndHover;
            else if (v == QLatin1String("false"))
                ButtonEventListening = ListenNone;
            else if (v == QLatin1String("mouseover"))
                ButtonEventListening = ListenHoverOnly;
            // any other text keeps the current value
        }
        Controls.clear();
        if (const TSkinNode *controls = node.Child(QStringLiteral("controls"))) {
            // Each child counts as an entry whatever its element name is.
            for (const auto &child : controls->Children) {
                auto item = std::make_unique<TSkinTabControlStateControl>();
                item->Initialize();
                item->LoadFromXml(*child);
                Controls.push_back(std::move(item));
            }
        }
    }
    PELVARO_RETHROW("%s.Load", ClassName());
}

void TSkinTabControlState::SaveToXml(TSkinNode &) const
{
    throw ApplicationException(Format("%s.Save: method not supported", ClassName()));
}

void TSkinTabControlState::Assign(const TSkinTabControlState &other)
{
    Id = other.Id;
    ButtonName = other.ButtonName;
    ButtonEventListening = other.ButtonEventListening;
    // Entries are copied one by one because each state owns its own. The bound controls, the
    // button, Active and the callbacks are not taken over, so the copy needs ConnectControls
    // before it acts on the new names.
    Controls.clear();
    for (const auto &c : other.Controls) {
        auto item = std::make_unique<TSkinTabControlStateControl>();
        item->Assign(*c);
        Controls.push_back(std::move(item));
    }
}

bool TSkinTabControlState::Equals(const TSkinTabControlState &other) const
{
    if (Id != other.Id || ButtonName != other.ButtonName || ButtonEventListening != other.ButtonEventListening)
        return false;
    // Equal sizes keep the index below inside both lists. Entries are compared in order, so the
    // same names in another order count as different.
    if (Controls.size() != other.Controls.size())
        return false;
    for (size_t i = 0; i < Controls.size(); ++i)
        if (!Controls[i]->Equals(*other.Controls[i]))
            return false;
    return true;
}

// Lets go of the former button first, so a failed search leaves none connected. An empty name is
// valid and means a state without a button; a name that is not found, or that belongs to a control
// other than a button, raises.
void TSkinTabControlState::GetButton()
{
    PELVARO_TRY
    {
        DisconnectButton();
        if (ButtonName.isEmpty())
            return;
        TSkinGuiControl *control = Container ? Container->FindControl(ButtonName) : nullptr;
        if (!control)
            throw Exception(Format("Control %s does not exist.", ButtonName));
        auto *button = dynamic_cast<TSkinGuiButton *>(control);
        if (!button)
            throw Exception(Format("Control is of unsupported class type %s", control->ClassName()));
        m_button = TSkinRef<TSkinGuiButton>::Share(button);
    }
    PELVARO_RETHROW("%s.GetButton", ClassName());
}

void TSkinTabControlState::DisconnectButton()
{
    if (!m_button)
        return;
    // A button whose events the state leaves alone keeps the handlers the page
    // or the layout gave it.
    if (m_setClick)
        m_button->OnClick = nullptr;
    if (m_setHover) {
        m_button->OnMouseEnter = nullptr;
        m_button->OnMouseLeave = nullptr;
    }
    m_setClick = m_setHover = false;
    m_button = TSkinRef<TSkinGuiButton>();
}

// May be called again, for another container too. The old listener is removed while Container
// still points to the container that issued it, and the button search needs the new one already in
// place.
void TSkinTabControlState::ConnectControls(QWidget *page, ISkinControlContainer *container)
{
    PELVARO_TRY
    {
        RemoveClickListener();
        Container = container;
        m_containerObject = dynamic_cast<QObject *>(container);
        m_containerIsObject = m_containerObject != nullptr;
        GetButton();
        if (m_button) {
            // With "mouseover" only the hover handlers are replaced: m_setClick stays false, and
            // DisconnectButton later leaves the page's own OnClick alone.
            if (ButtonEventListening == ListenClickAndHover) {
                m_button->OnClick = [this](TSkinGuiControl *) { ButtonClick(); };
                m_setClick = true;
            }
            if (ButtonEventListening == ListenClickAndHover || ButtonEventListening == ListenHoverOnly) {
                m_setHover = true;
                // The callback is read when the event comes, so the owner may set it before or
                // after connecting.
                m_button->OnMouseEnter = [this](TSkinGuiControl *sender) {
                    if (OnButtonMouseEnter)
                        OnButtonMouseEnter(sender);
                };
                m_button->OnMouseLeave = [this](TSkinGuiControl *sender) {
                    if (OnButtonMouseLeave)
                        OnButtonMouseLeave(sender);
                };
            }
        }
        BoundControls.clear();
        for (const auto &entry : Controls) {
            TSkinGuiControlFacade facade;
            facade.ForName(entry->Name, page, container);
            // One missing control makes the whole connection fail, unlike a toolbar element, which
            // is skipped when missing.
            if (!facade.IsAssigned())
                throw Exception(Format("Control %s not found", entry->Name));
            TSkinTabControlBoundControl bound;
            bound.SkinControl = TSkinRef<TSkinGuiControl>::Share(facade.SkinControl);
            bound.Control = facade.Control;
            bound.Name = entry->Name;
            BoundControls.push_back(std::move(bound));
            // One listener serves the whole state, since ContainerClick finds the entry by name:
            // three entries with closeOnClick still register once.
            if (entry->CloseOnClick && m_clickListener < 0 && container)
                m_clickListener = container->AddClickListener([this](TSkinGuiControl *c) { ContainerClick(c); });
        }
    }
    PELVARO_RETHROW("%s.ConnectControls(state=%s)", ClassName(), Id);
}

void TSkinTabControlState::ButtonClick()
{
    // The bracket spans the callback and the activation, so the container sees both as one update.
    // OnButtonClick also fires when the state is already active; Activate then returns at once.
    TUpdateBracket bracket(Container);
    if (OnButtonClick)
        OnButtonClick(this);
    Activate();
}

void TSkinTabControlState::Activate()
{
    if (Active)
        return;
    TUpdateBracket bracket(m_button ? m_button->Container() : nullptr);
    if (OnActivating)
        OnActivating(this); // a veto raises the silent abort
    // Set only after OnActivating, so a veto leaves the flag, the button and the controls
    // untouched. OnActivated comes last and finds the controls already switched.
    Active = true;
    ToggleStateVisibility(true);
    if (OnActivated)
        OnActivated(this);
}

void TSkinTabControlState::Deactivate()
{
    // There is no early return for an inactive state, so this can also hide the controls of a
    // state that was never activated.
    Active = false;
    ToggleStateVisibility(false);
}

void TSkinTabControlState::ToggleStateVisibility(bool visible)
{
    // Goes into the error text: 0 means the button failed, 1 means one of the controls did.
    int progress = 0;
    PELVARO_TRY
    {
        if (m_button)
            m_button->SetChecked(visible);
        progress = 1;
        for (const auto &bound : BoundControls) {
            // The callback is asked only when showing, so it can hold a control back but cannot
            // keep one visible when the state goes.
            bool want = visible;
            if (want && OnControlShowing)
                OnControlShowing(this, bound, want);
            if (bound.SkinControl) {
                bound.SkinControl->SetVisible(want);
                // Controls come to the front in list order, so later entries end up above earlier
                // ones.
                if (want)
                    bound.SkinControl->BringToFront();
            } else if (bound.Control) {
                // A widget deleted in the meantime has a null QPointer and is passed over.
                bound.Control->setVisible(want);
                if (want)
                    bound.Control->raise();
            }
        }
    }
    PELVARO_RETHROW("%s.ToggleStateVisibility(DebugFortschritt %d)", ClassName(), progress);
}

bool TSkinTabControlState::IsButton(const TSkinGuiControl *button) const
{
    return m_button && m_button.get() == button;
}

void TSkinTabControlState::ContainerClick(TSkinGuiControl *control)
{
    if (!control)
        return;
    for (const auto &entry : Controls) {
        if (entry->Name.compare(control->Name, Qt::CaseInsensitive) == 0) {
            // The first entry of that name decides. If "list" is entered twice and only the second
            // has closeOnClick, a press on it asks for nothing.
            if (entry->CloseOnClick && OnCloseRequest)
                OnCloseRequest(this);
            return;
        }
    }
}

} // namespace pelvaro
