#pragma once

// The sliding toolbar of a skin tab control. Closing moves the toolbar's
// elements off the left edge of the page (and the state buttons by their own
// delta); opening moves them back. Hovering a state button opens it after a
// delay; once open it is checked at intervals and closes when the pointer has
// left it; a sticky button pins it open.

#include "gui/skin/uskinguicontrol.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class ITimer;
class TSkinNode;
class TSkinGuiButton;
class TSkinTabControlState;

// A control that can tell whether a drag it started is under way; a toolbar
// holding one stays open while it drags.
class IDragDropContainer
{
public:
    virtual ~IDragDropContainer() = default;
    virtual bool IsDragging() const = 0;
};

// The elements' layout rectangle; every value starts at -1, which counts as unset.
struct TSkinTabElementRect
{
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    void Include(int left, int top, int right, int bottom);
    bool Contains(QPoint p) const { return Left <= p.x() && p.x() <= Right && Top <= p.y() && p.y() <= Bottom; }
};

class TSkinTabControlTransition
{
public:
    static constexpr int DefaultActivationDelay = 700;
    static constexpr int DefaultDeactivationDelay = 1000;

    TSkinTabControlTransition(QWidget *page, ISkinControlContainer *container,
                              const std::vector<std::unique_ptr<TSkinTabControlState>> *states);
    ~TSkinTabControlTransition();
    TSkinTabControlTransition(const TSkinTabControlTransition &) = delete;
    TSkinTabControlTransition &operator=(const TSkinTabControlTransition &) = delete;

    QString ClassName() const { return QStringLiteral("TSkinTabControlTransition"); }

    // Reads "timer", "elements", "stickyButton" and the layout measures.
    // Errors are raised as "TSkinTabControlTransition.Load".
    void LoadFromXml(const TSkinNode &transition);
    [[noreturn]] void SaveToXml(TSkinNode &node) const;
    void Initialize();
    void Assign(const TSkinTabControlTransition &other);
    bool Equals(const TSkinTabControlTransition &other) const;

    // The moves from "delta" and SwapOutX from the elements' layout rectangle.
    void ReloadResolutionDependencies(const TSkinNode &transition);
    // The union of the layout positions of the toolbar's elements.
    TSkinTabElementRect GetElementRect(const TSkinNode &transition) const;

    void ConnectSticky(bool checked);
    void Open();
    void Close();
    void SwapControls(int direction); // +1 opens, -1 closes
    void ButtonMouseEnter(TSkinGuiControl *button);
    void ButtonMouseLeave();
    bool IsSticky() const;
    void SetSticky();
    void ClearSticky();
    void UncheckActiveStateButtons();

    // Timer events (public so a page can drive them).
    void ActivationTimerEvent();
    void DeactivationTimerEvent();
    bool ActivationTimerRunning() const;
    bool DeactivationTimerRunning() const;
    TSkinGuiButton *StickyButton() const { return m_stickyButton.get(); }
    TSkinGuiControl *HoveredButton() const { return m_hoveredButton.get(); }

    bool ActivationEnabled = true;
    bool ActivateStateOnHover = false;
    bool CaptureStateButtonsOnly = false;
    std::int32_t SwapOutX = 0;
    std::int32_t ButtonX = 0;
    QStringList Elements;
    bool Loaded = false;
    std::int32_t ElementX = 0;
    bool Opened = true;
    QWidget *Page = nullptr;
    ISkinControlContainer *Container = nullptr;
    const std::vector<std::unique_ptr<TSkinTabControlState>> *States = nullptr;
    std::function<void()> OnActivationTimer;
    QString StickyButtonName;
    int ActivationDelay = DefaultActivationDelay;
    int DeactivationDelay = DefaultDeactivationDelay;
    std::function<void()> OnClosed;
    std::int32_t ElementY = 0;
    std::int32_t ButtonY = 0;

private:
    void StartActivationTimer();
    void StopActivationTimer();
    void StartDeactivationTimer();
    void StopDeactivationTimer();
    void StickyClick();
    bool KeepsOpen() const;
    void MoveButton(const QString &name, QStringList &moved, int checkAction, int dx, int dy);

    std::unique_ptr<ITimer> m_activationTimer;
    TSkinRef<TSkinGuiControl> m_hoveredButton;
    std::unique_ptr<ITimer> m_deactivationTimer;
    TSkinRef<TSkinGuiButton> m_stickyButton;
};

} // namespace pelvaro
