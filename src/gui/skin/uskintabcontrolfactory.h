#pragma once

// Tab controls as the skin controller sees them. The controller creates one per
// "tabControl" element through CreateSkinTabControl, lets tab controls of one
// toolbar group close each other when one opens, initialises them once every
// element exists and closes the unpinned toolbars when the page is hidden.

#include "gui/skin/uskinguipaintbox.h" // the controller header needs it complete
#include "gui/skin/uskincontroller.h"

#include <memory>

namespace pelvaro {

class TSkinTabControl;

class TSkinControllerTabControl : public ISkinTabControl
{
public:
    TSkinControllerTabControl(TSkinController &controller, QWidget *page, ISkinControlContainer *container);
    ~TSkinControllerTabControl() override;

    QString Name() const override;
    QString ToolbarGroup() const override;
    bool IsToolbarSticky() const override;
    // Connects the states, activates the initial state, then opens the toolbar
    // in sticky mode and closes it otherwise.
    void Initialize() override;
    void CloseToolbar() override;
    void ActivateState(const QString &name) override;
    QString GetActiveStateName() const override;
    bool HasStateOfControl(const QString &controlName) const override;
    void ReloadResolutionDependencies(const TSkinNode &element) override;
    void ReapplyClosedToolbar() override;

    TSkinTabControl &TabControl() const { return *m_tab; }

private:
    void ToolbarChanged(bool opened);

    TSkinController &m_controller;
    QWidget *m_page;
    ISkinControlContainer *m_container;
    std::unique_ptr<TSkinTabControl> m_tab;
};

// Creates and loads the tab control of a "tabControl" element.
std::unique_ptr<ISkinTabControl> CreateSkinTabControl(TSkinController &controller, QWidget *page,
                                                      ISkinControlContainer *container, const TSkinNode &element);

} // namespace pelvaro
