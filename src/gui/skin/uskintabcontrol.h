#pragma once

// A skin tab control: named states of which exactly one is active, each with a
// button and the controls it shows, and an optional sliding toolbar
// (uskintabcontroltransition.h). Read from a "tabControl" element of a page's
// layout and connected by the skin controller, which owns its tab controls and
// lets those of one toolbar group steer each other (ToolbarGroupChanged).

#include "gui/skin/uskintabcontrolstate.h"
#include "gui/skin/uskintabcontroltransition.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TSkinNode;
class ISkinControlContainer;

class TSkinTabControl
{
public:
    static constexpr std::uint8_t ToolbarModeNormal = 0;
    static constexpr std::uint8_t ToolbarModeSticky = 2;

    TSkinTabControl(QWidget *page, ISkinControlContainer *container);
    ~TSkinTabControl();
    TSkinTabControl(const TSkinTabControl &) = delete;
    TSkinTabControl &operator=(const TSkinTabControl &) = delete;

    QString ClassName() const { return QStringLiteral("TSkinTabControl"); }

    // Errors are raised as "TSkinTabControl.Load tabControl <name>".
    void LoadFromXml(const TSkinNode &node);
    [[noreturn]] void SaveToXml(TSkinNode &node) const;
    void Initialize();
    void Assign(const TSkinTabControl &other);
    bool Equals(const TSkinTabControl &other) const;

    void ConnectControls(QWidget *page, ISkinControlContainer *container);
    // Raises "State %s does not exist in tabControl %s".
    TSkinTabControlState *GetState(const QString &id) const;
    void InitializeState();
    // Activates the state of that name (GetState's message when missing);
    // errors are raised as "TSkinTabControl.ActivateState".
    void ActivateState(const QString &id);
    // The active state's name, empty when none is active.
    QString GetActiveStateName() const;
    // The first state listing a control of the control's name (ignoring case), or none.
    TSkinTabControlState *FindStateOfControl(const QString &controlName) const;
    TSkinTabControlState *FindStateOfControl(const TSkinGuiControl *control) const;
    TSkinTabControlState *FindStateOfControl(const QWidget *control) const;
    // With a slide-in toolbar only: the element's "transition" child gives the
    // toolbar's resolution-dependent values again (raises when it is gone).
    void ReloadResolutionDependencies(const TSkinNode &element);
    // A closed toolbar's controls move out by the toolbar's delta again.
    void ReapplyClosedToolbar();
    void OpenToolbar();
    void CloseToolbar();
    bool IsSticky() const;
    bool HasTransition() const { return Transition->Loaded; }
    bool IsToolbarOpen() const { return Transition->Opened; }

    // The toolbar-group rule: when a tab control's toolbar opens, every other one
    // of the same group (ignoring case) closes its toolbar; when one closes, every
    // other one of the group whose toolbar is pinned opens it again.
    static void ToolbarGroupChanged(const std::vector<TSkinTabControl *> &tabControls, TSkinTabControl *sender,
                                    bool opened);

    std::unique_ptr<TSkinTabControlTransition> Transition;
    std::vector<std::unique_ptr<TSkinTabControlState>> States;
    TSkinTabControlState *ActiveState = nullptr;
    QWidget *Page = nullptr;
    ISkinControlContainer *Container = nullptr;
    QString Name;
    QString InitialState;
    TSkinTabControlControlShowing OnControlShowing;
    std::function<void(TSkinTabControl *, const QString &id)> OnStateActivating;
    std::function<void(TSkinTabControl *, const QString &id, bool &allow)> OnStateChanging;
    std::function<void(TSkinTabControl *, const QString &id)> OnStateActivated;
    std::function<void(TSkinTabControl *, bool opened)> OnToolbarChange;
    std::uint8_t ToolbarMode = ToolbarModeNormal;
    QString ToolbarGroup;
    std::function<void(TSkinTabControl *)> OnToolbarOpening;

private:
    void WireState(TSkinTabControlState *state);
    void WireTransition();
    void StateActivating(TSkinTabControlState *state);
    void StateActivated(TSkinTabControlState *state);
    void StateButtonClick(TSkinTabControlState *state);
    void StateCloseRequest(TSkinTabControlState *state);
};

} // namespace pelvaro
