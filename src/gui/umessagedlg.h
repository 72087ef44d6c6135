#pragma once

// The standard message boxes of the station, reached through one replaceable
// service so tests script the answers and never wait for a click.
//
// Without a handler the boxes are kiosk dialogs (TKioskMessageDlg). With the environment
// variable PELVARO_UNATTENDED set (end-to-end runs without anyone at the screen)
// every box is written to stderr as "MessageDlg <type>: <text>" and answered
// as UnattendedAnswer says.

#include "ukioskdialog.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace pelvaro {

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons and results share one set of flags.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbRetry = 1u << 4,
    mbAbort = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

using MessageDlgHandler = std::function<int(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)>;

// Shows the box and returns the modal result of the button pressed.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);
// A plain box with an OK button.
void ShowMessage(const QString &text);
// nullptr restores the real dialogs. Returns the handler that was installed.
MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler);

QString MsgDlgTypeName(TMsgDlgType type);
// The boxes' round symbol of the type ("!", "×", "i", "?") at the size given;
// none for Custom.
QPixmap MessageSymbol(TMsgDlgType type, int size);
// The text with invisible break chances in words longer than a line (a long
// number, a path), so a wrapped label never cuts them.
QString BreakableText(const QString &text);
// The answer given without anyone at the screen: OK, else Yes, else Cancel,
// Abort, Ignore, No; Retry only when it is the one button.
int UnattendedAnswer(TMsgDlgButtons buttons);

// The box itself: title by type ("Warnung", "Fehler", "Information",
// "Bestätigen"), a symbol, the text and one touch button per flag in the order
// Ja, Nein, OK, Abbrechen, Wiederholen, Abbrechen (abort), Ignorieren.
class TKioskMessageDlg : public TKioskDialog
{
    Q_OBJECT
public:
    TKioskMessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);
    // The modal result of the button pressed; Escape gives Cancel, else No, else
    // the only button.
    int ModalResult() const { return m_result; }
    // The button of a flag, or nullptr.
    QPushButton *Button(TMsgDlgBtn flag) const;
    QLabel *lblText = nullptr;

protected:
    void reject() override;
    // The on-screen keyboard steps aside while the box shows (its keys have
    // nothing to type into here, and it would cover the box) and comes back
    // when the box is answered.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QList<QPointer<QWidget>> m_keyboardsAside;
    int m_result = mrNone;
    int m_escapeResult = mrCancel;
    QList<QPair<unsigned, QPushButton *>> m_buttonList;
};

} // namespace pelvaro
