#pragma once

// One state of a skin tab control: a button, checked while the state is
// active, and the controls (skin-drawn or ordinary widgets) that show only
// while it is active. The tab control (uskintabcontrol.h) owns its states and
// wires their events.
//
// Loading and comparing follow the skin's XML object conventions
// (LoadFromXml, SaveToXml, Initialize, Assign, Equals) over the layout's
// description tree, so the skin engine needs nothing from the core model.

#include "gui/skin/uskinguicontrol.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TSkinNode;
class TSkinGuiButton;
class TSkinTabControlState;

// One entry of a state's control list.
class TSkinTabControlStateControl
{
public:
    void LoadFromXml(const TSkinNode &node);
    // Writes "name" and "closeOnClick" ("True"/"False") as attributes.
    void SaveToXml(TSkinNode &node) const;
    void Initialize() {}
    void Assign(const TSkinTabControlStateControl &other);
    bool Equals(const TSkinTabControlStateControl &other) const;

    QString Name;
    bool CloseOnClick = false; // a left press on the control asks the toolbar to close
};

// A control found for an entry of the control list: a skin control (one
// counted reference held) or an ordinary widget of the page.
struct TSkinTabControlBoundControl
{
    TSkinRef<TSkinGuiControl> SkinControl;
    QPointer<QWidget> Control;
    QString Name;
};

using TSkinTabControlStateNotify = std::function<void(TSkinTabControlState *)>;
using TSkinTabControlControlShowing =
    std::function<void(TSkinTabControlState *, const TSkinTabControlBoundControl &, bool &visible)>;

class TSkinTabControlState
{
public:
    // Values of ButtonEventListening.
    static constexpr std::uint8_t ListenClickAndHover = 0; // "true", absent
    static constexpr std::uint8_t ListenNone = 1;          // "false"
    static constexpr std::uint8_t ListenHoverOnly = 2;     // "mouseover"

    TSkinTabControlState();
    ~TSkinTabControlState();
    TSkinTabControlState(const TSkinTabControlState &) = delete;
    TSkinTabControlState &operator=(const TSkinTabControlState &) = delete;

    QString ClassName() const { return QStringLiteral("TSkinTabControlState"); }

    // "id", "button", "buttonEventListening" and the children of "controls".
    // Errors are raised as "TSkinTabControlState.Load".
    void LoadFromXml(const TSkinNode &node);
    [[noreturn]] void SaveToXml(TSkinNode &node) const;
    void Initialize();
    void Assign(const TSkinTabControlState &other);
    bool Equals(const TSkinTabControlState &other) const;

    // Binds the button and the controls of the page.
    void ConnectControls(QWidget *page, ISkinControlContainer *container);
    void Activate();
    void Deactivate();
    void ToggleStateVisibility(bool visible);
    bool IsButton(const TSkinGuiControl *button) const;

    // The button's click and the container's press notice.
    void ButtonClick();
    void ContainerClick(TSkinGuiControl *control);

    QString Id;
    QString ButtonName;
    std::vector<std::unique_ptr<TSkinTabControlStateControl>> Controls;
    TSkinGuiButton *Button() const { return m_button.get(); }
    std::vector<TSkinTabControlBoundControl> BoundControls;
    TSkinTabControlStateNotify OnActivating;
    TSkinTabControlControlShowing OnControlShowing;
    std::uint8_t ButtonEventListening = ListenClickAndHover;
    TSkinTabControlStateNotify OnActivated;
    TSkinTabControlStateNotify OnButtonClick;
    TSkinNotifyEvent OnButtonMouseEnter;
    TSkinNotifyEvent OnButtonMouseLeave;
    bool Active = false;
    TSkinTabControlStateNotify OnCloseRequest;
    bool ListensToClicks() const { return m_clickListener >= 0; }
    ISkinControlContainer *Container = nullptr;

private:
    void GetButton();
    void DisconnectButton();
    void RemoveClickListener();

    TSkinRef<TSkinGuiButton> m_button;
    // The button handlers this state set; only those are taken back.
    bool m_setClick = false;
    bool m_setHover = false;
    int m_clickListener = -1;
    // The container's object, when it is one: a container destroyed first is
    // not asked to remove the listener any more.
    QPointer<QObject> m_containerObject;
    bool m_containerIsObject = false;
};

} // namespace pelvaro
