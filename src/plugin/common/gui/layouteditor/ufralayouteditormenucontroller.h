#pragma once

// The canvas's context menu, built in code: which entries show and which can
// be chosen follows the selected area (image, text, none), whether it holds
// content, the expert mode and its image-area separation. "Rückgängig" names
// the step it takes back. On a touch screen a finger held still for 600 ms and
// lifted acts as the right button (TPressAndHoldFilter).

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace pelvaro {

class TFraLayoutEditor;
class TLayoutEditorUndoController;
class TPluginLayoutArea;

class TFraLayoutEditorMenuController
{
public:
    using TEvent = std::function<void()>;

    TFraLayoutEditorMenuController();
    ~TFraLayoutEditorMenuController();
    TFraLayoutEditorMenuController(const TFraLayoutEditorMenuController &) = delete;
    TFraLayoutEditorMenuController &operator=(const TFraLayoutEditorMenuController &) = delete;

    QString ClassName() const { return QStringLiteral("TFraLayoutEditorMenuController"); }

    // Connects the entries to the canvas's operations and its right click.
    void WireCanvas(TFraLayoutEditor &canvas);

    // Updates the entries for the area and shows the menu at the canvas point
    // (turned into a screen point through ToScreen when asked).
    void Popup(int x, int y, bool convertToScreen, TPluginLayoutArea *area, TLayoutEditorUndoController *undo);
    // Without showing: the entries as Popup leaves them (tests, keyboard menu).
    void Prepare(TPluginLayoutArea *area, TLayoutEditorUndoController *undo);
    void UpdateItems();

    QMenu *Menu() const { return m_menu.get(); }
    // An entry by its name ("miUndo", "miRotate", ...).
    QAction *Item(const QString &name) const;
    QPoint PopupPoint() const { return m_popupPoint; }

    bool IsRasterAlign() const;
    bool IsRasterDisplay() const;
    bool IsImageAreaSeparation() const;
    void SetRasterAlign(bool value);
    void SetRasterDisplay(bool value);
    void SetImageAreaSeparation(bool value);
    // 1 "2 : 3", 2 "4 : 3", 3 "Quadrat", else 0 ("Frei").
    int GetAspectRatio() const;
    bool IsPortrait() const;

    // The four image entries from one menu to another (index -1 appends).
    void MoveImageAdvancedMenuItems(QMenu *from, QMenu *to, int index);

    bool AdvancedMode = false;
    std::function<QPoint(int x, int y)> ToScreen;

    TEvent OnRotateImageRight, OnRotateImageLeft, OnResetArea, OnRemoveBorder, OnBringAreaToFront, OnSendAreaToBack,
        OnNewImageArea, OnNewTextArea, OnDuplicateArea, OnDeleteArea, OnShowProperties, OnUndo, OnCopyLayout,
        OnPasteLayout, OnSaveLayout, OnApplyRecentLayout, OnRasterAlignChanged, OnRasterDisplayChanged,
        OnImageAreaSeparationChanged, OnAspectRatioChanged;
    // Redraw with the editing view after an entry that changed the area.
    TEvent OnRedraw;

private:
    void build();
    void alignImage(int mode);
    void fitImage(int mode);
    void rotateArea();
    void selectFormat(QAction *item);
    static void fire(const TEvent &event)
    {
        if (event)
            event();
    }

    std::unique_ptr<QMenu> m_menu;
    QMenu *m_imageMenu = nullptr;
    TPluginLayoutArea *m_area = nullptr;
    TLayoutEditorUndoController *m_undo = nullptr;
    QPoint m_popupPoint;
    QPoint m_canvasPoint; // where new areas are centred
};

// A touch held still for 600 ms and lifted is handed on as a right click at
// that point; a finger that moves or lifts earlier is left alone, and so is
// one whose menu a right press opened while it rested. The 600 ms are those
// between the display's stamps of the press and the lift (TFingerTime), so a
// quick tap a busy station hands over late stays a tap.
class TPressAndHoldFilter : public QObject
{
public:
    static constexpr int HoldMs = 600;
    static constexpr int MoveTolerance = 8;

    TPressAndHoldFilter(QWidget *target, std::function<void(QPoint)> onHold);
    // Milliseconds since some start, for events without the display's stamps;
    // a test's clock replaces it.
    std::function<qint64()> Clock;
    // Also a pointer that is no finger (a touch screen that moves the mouse,
    // a mouse) held still on a child of the target that takes its presses
    // itself; the point handed on is the target's. The target itself may be
    // watched so (a list's rows): a finger's presses there stay the finger's.
    void WatchPointer(QWidget *child);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QPoint)> m_onHold;
    QWidget *m_target;
    QList<QPointer<QWidget>> m_pointerChildren;
    bool m_down = false;
    bool m_moved = false;
    QPoint m_start;
    qint64 m_startMs = 0;
    std::optional<qint64> m_pressedAt;
    QElapsedTimer m_elapsed;
};

} // namespace pelvaro
