/*
 * Adapts a tab control to the interface the skin controller works with, forwarding calls to the
 * wrapped object it owns. CreateSkinTabControl builds the adapter and loads it from the layout,
 * and Initialize has to run later, when the page's controls can be found by name. Toolbar events
 * travel the other way: opening goes out through OnToolbarOpening, closing is worked out here over
 * the controller's tab controls.
 */
#include "gui/skin/uskintabcontrolfactory.h"

#include "gui/skin/uskintabcontrol.h"

namespace pelvaro {

TSkinControllerTabControl::TSkinControllerTabControl(TSkinController &controller, QWidget *page,
                                                     ISkinControlContainer *container)
    : m_controller(controller), m_page(page), m_container(container),
      m_tab(std::make_unique<TSkinTabControl>(page, container))
{
    m_tab->OnToolbarChange = [this](TSkinTabControl *, bool opened) { ToolbarChanged(opened); };
    // OnToolbarOpening is looked up when the event fires, so it may be assigned after
    // construction.
    m_tab->OnToolbarOpening = [this](TSkinTabControl *) {
        if (OnToolbarOpening)
            OnToolbarOpening(this);
    };
}

TSkinControllerTabControl::~TSkinControllerTabControl() = default;

QString TSkinControllerTabControl::Name() const
{
    return m_tab->Name;
}

QString TSkinControllerTabControl::ToolbarGroup() const
{
    return m_tab->ToolbarGroup;
}

bool TSkinControllerTabControl::IsToolbarSticky() const
{
    return m_tab->IsSticky();
}

void TSkinControllerTabControl::Initialize()
{
    // Activating a state shows the controls that connecting has found, so connecting comes first.
    m_tab->ConnectControls(m_page, m_container);
    m_tab->InitializeState();
    if (m_tab->ToolbarMode == TSkinTabControl::ToolbarModeSticky)
        m_tab->OpenToolbar();
    else
        m_tab->CloseToolbar();
}

void TSkinControllerTabControl::CloseToolbar()
{
    m_tab->CloseToolbar();
}

void TSkinControllerTabControl::ActivateState(const QString &name)
{
    m_tab->ActivateState(name);
}

QString TSkinControllerTabControl::GetActiveStateName() const
{
    return m_tab->GetActiveStateName();
}

bool TSkinControllerTabControl::HasStateOfControl(const QString &controlName) const
{
    return m_tab->FindStateOfControl(controlName) != nullptr;
}

void TSkinControllerTabControl::ReloadResolutionDependencies(const TSkinNode &element)
{
    m_tab->ReloadResolutionDependencies(element);
}

void TSkinControllerTabControl::ReapplyClosedToolbar()
{
    m_tab->ReapplyClosedToolbar();
}

void TSkinControllerTabControl::ToolbarChanged(bool opened)
{
    // Opening is announced through OnToolbarOpening, which the controller uses to
    // close the others of the group; a toolbar that closes brings back the pinned
    // ones of its group.
    if (opened)
        return;
    std::vector<TSkinTabControl *> group;
    // Despite its name the list takes in every tab control of this class; ToolbarGroupChanged
    // picks those of the sender's group.
    for (const auto &t : m_controller.TabControls())
        if (auto *mine = dynamic_cast<TSkinControllerTabControl *>(t.get()))
            group.push_back(&mine->TabControl());
    TSkinTabControl::ToolbarGroupChanged(group, m_tab.get(), false);
}

std::unique_ptr<ISkinTabControl> CreateSkinTabControl(TSkinController &controller, QWidget *page,
                                                      ISkinControlContainer *container, const TSkinNode &element)
{
    // If loading raises, the unique_ptr frees the half-loaded adapter and the caller gets nothing.
    auto tab = std::make_unique<TSkinControllerTabControl>(controller, page, container);
    tab->TabControl().LoadFromXml(element);
    return tab;
}

} // namespace pelvaro
