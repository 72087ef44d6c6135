#pragma once

// The on-screen keyboard: a small always-on-top window with a German layout that
// types into the focused control of the program without ever taking the focus.
//
// The window is created with Qt::WindowDoesNotAcceptFocus and shown without
// activation; a key is typed when the finger (or the left button) is lifted over
// the key it went down on. Keys reach the focused widget as posted key events.
// While a modal dialog runs, the keyboard attaches itself to that dialog so the
// dialog's modality does not block it; when the dialog goes, to the modal window
// below it (a message box answered over a modal window keeps its keyboard typing).

#include "gui/skin/ukiosklook.h"

#include <QChar>
#include <QPointer>
#include <QPoint>
#include <QString>
#include <QSize>
#include <QWidget>

class QTimer;

namespace pelvaro {

struct TKeyData
{
    QString caption;
    quint16 virtualKey = 0;  // 0 for character keys
    QChar normal;            // null for none
    QChar shifted;
    QChar altGr;
    bool span = false;
    int firstCol = 0, firstRow = 0, lastCol = 0, lastRow = 0;
};

class TFrmVirtualKeyboard : public QWidget
{
    Q_OBJECT
public:
    // Virtual key codes of the layout (the values its key table is written in).
    enum : quint16 {
        VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
        VK_CAPITAL = 20, VK_SPACE = 32, VK_RMENU = 165, VK_ALT = 246,
    };
    enum TShiftState : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

    static constexpr int ColCount = 15;
    static constexpr int RowCount = 5;
    // A cell holds a key with 2 px around it. Keys keep the same size under the
    // finger on every screen: the screen's smallest key (56 px on a 1920x1080
    // monitor, 47 px on a 15" 1024x768 one), so the keyboard leaves more of a
    // small screen free.
    static constexpr int KeyInset = 2;
    static int CellSizeFor(QSize screen) { return KioskLook::ForScreen(screen).minKey + 2 * KeyInset; }
    static QSize WindowSizeFor(QSize screen)
    {
        const int cell = CellSizeFor(screen);
        return {ColCount * (cell + 1) + 1, RowCount * (cell + 1) + 1};
    }
    int CellSize() const { return m_cellSize; }
    QSize WindowSize() const { return {ColCount * (m_cellSize + 1) + 1, RowCount * (m_cellSize + 1) + 1}; }
    // Stands in the top right corner of the screen, its top edge at top; 0 is
    // the screen's top. BelowHeading leaves a skin page's heading band free
    // (24 px margin, 50 px heading, a gap).
    static constexpr int BelowHeading = 80;
    void PlaceTopRight(int top);

    explicit TFrmVirtualKeyboard(QWidget *parent = nullptr);
    ~TFrmVirtualKeyboard() override;

    static const TKeyData &Key(int col, int row);
    // True when (col,row) lies in the key of (keyCol,keyRow); both cells must be valid.
    static bool CellInKey(int col, int row, int keyCol, int keyRow);

    int ModifierState() const { return m_modifierState; }
    QPoint LatchedCell() const { return m_latched; }
    QPoint HoveredCell() const { return m_hovered; }
    // The cell under a point of the window, (-1,-1) outside the grid.
    QPoint CellAt(const QPoint &pos) const;
    QRect CellRect(int col, int row) const;

    // Performs the click on the hovered key.
    void NumpadClick();
    void SendKey(quint16 virtualKey, unsigned modifiers, bool extended = false);
    void SendText(const QString &text);
    void SendAltCode(QChar c);
    // Raises the window above the program's other windows (soon, once theirs
    // has happened); done whenever it shows and another window comes up.
    void KeepOnTop();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void SetHovered(const QPoint &cell);
    void RepaintKey(const QPoint &cell);
    void TimerTimer();
    void AttachToModal();
    void PostChar(QChar c);
    QWidget *Target() const;
    void FocusChanged(QWidget *old, QWidget *now);
    void PostKey(int qtKey, Qt::KeyboardModifiers mods, const QString &text);

    QPoint m_hovered{-1, -1};
    QPoint m_latched{-1, -1};
    QPoint m_pressedCell{-1, -1};
    int m_modifierState = 0;
    bool m_pressed = false;
    bool m_raiseQueued = false;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_target; // the control keys go to when the focus is nowhere else
    int m_cellSize = 60;
};

} // namespace pelvaro
