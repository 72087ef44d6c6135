#pragma once

// The station's dialogs in the kiosk's look. There is no window manager on the
// station: nobody draws a title bar or a frame, and nobody places a window. A
// kiosk dialog therefore draws its own frame and title band, centres itself on
// the window it belongs to (or on the screen), and sizes its text and buttons
// for a finger: the palette and type scale of KioskLook, buttons at least
// MinButtonHeight high.
//
// Layout: the title band on top, then Body() (a column), then the button row.

#include "gui/skin/ukiosklook.h"

#include <QDialog>

class QAbstractSpinBox;
class QKeyEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelvaro {

class TKeyboardFields;

class TKioskDialog : public QDialog
{
    Q_OBJECT
public:
    // Buttons are never lower than this, at any resolution.
    static constexpr int MinButtonHeight = 64;
    static constexpr int MinButtonWidth = 180;
    static constexpr int FrameWidth = 3;

    TKioskDialog(QWidget *parent, const QString &title);

    void SetTitle(const QString &title);
    QString Title() const;
    QVBoxLayout *Body() const { return m_body; }
    QHBoxLayout *ButtonRow() const { return m_buttons; }
    // A button in the row, coloured by its role (Primary goes on, Danger cancels).
    QPushButton *AddButton(const QString &caption, KioskLook::TColourRole role, const QString &objectName);
    // The row's buttons keep one width, that of the widest caption.
    void EvenButtonWidths();

    // The station's on-screen keyboard for these text fields of the dialog:
    // it comes up when one takes the focus, clear of the field, the title band
    // and the buttons the row holds at the first call (the window moves aside
    // for it when no place leaves them in sight).
    TKeyboardFields *TypeOnScreen(const QList<QWidget *> &fields);
    TKeyboardFields *ScreenKeyboard() const { return m_typing; }

    // The look of the screen the dialog shows on.
    const KioskLook::TScreenLook &Look() const;
    QFont LookFont(KioskLook::TTextRole role) const;

    // Frames, colours and fonts for a window that is not a kiosk dialog (the
    // status window): the same style sheet.
    static QString StyleSheet(const KioskLook::TScreenLook &look);
    static QRect AreaFor(const QWidget *window);
    // Centres a top-level window on its owner's window, else on the screen.
    static void Centre(QWidget *window);

protected:
    void showEvent(QShowEvent *event) override;
    // Without a window manager nobody activates a window when the active one
    // goes: a dialog that closes hands the activation back to the window it
    // came up over (the modal window below, else its owner), so the focus and
    // the on-screen keyboard's keys go where the customer left them.
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    TKeyboardFields *m_typing = nullptr;
};

// Paints the kiosk frame (surface and a frame line) over a window's rectangle.
void PaintKioskFrame(QWidget *window);

// Finger-sized scroll bars (their arrows a target), drop-down rows and number
// boxes for every control the program shows while an instance lives: a
// plug-in's windows, whatever made them, are held to the touch size without
// each dialog asking. Controls with rules of their own for these keep them.
// A number box's arrows stand left ("−") and right ("+") of its number, each a
// finger wide and as high as the box, and a tap on one steps once however
// long the finger stays (no repeat a slow lift or a loaded machine would start).
class TTouchControls : public QObject
{
public:
    TTouchControls();
    ~TTouchControls() override;
    TTouchControls(const TTouchControls &) = delete;
    TTouchControls &operator=(const TTouchControls &) = delete;

    // The rules a scroll bar and a choice box of a screen take.
    static QString ScrollBarStyleSheet(const KioskLook::TScreenLook &look);
    static QString ChoiceListStyleSheet(const KioskLook::TScreenLook &look);
    static QString SpinBoxStyleSheet(const KioskLook::TScreenLook &look);
    // The narrowest a number box with these arrows shows its longest number
    // (at least three digits) whole.
    static int SpinBoxMinimumWidth(const QAbstractSpinBox *box, const KioskLook::TScreenLook &look);
    // Between an arrow and the number.
    static constexpr int SpinBoxNumberPadding = 4;
    // Gives the control its rule now (a scroll bar, a choice box or a number
    // box; others stay).
    static void Dress(QWidget *control);
    // Where a number box shows its "+" (up) or "−" (down), in its coordinates
    // (empty for a box without arrows).
    static QRect SpinBoxArrow(const QAbstractSpinBox *box, bool up);
    // A digit typed into a number box that would make its number larger than
    // the box allows makes it the largest allowed (shown at once) instead of
    // being dropped, so the box never keeps another number than was meant.
    // True when the key was taken so.
    static bool TakeDigitBeyondLimit(QAbstractSpinBox *box, const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The number box a press on an arrow was taken from: its release is taken too.
    QObject *m_steppedBox = nullptr;
};

} // namespace pelvaro
