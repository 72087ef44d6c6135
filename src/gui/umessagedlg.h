#pragma once

// The standard message boxes of the station, reached through one replaceable
// service so tests script the answers and never wait for a click.
//
// Without a handler the boxes are real QMessageBox dialogs. With the environment
// variable PELVARO_UNATTENDED set (end-to-end runs without anyone at the screen)
// every box is written to stderr as "MessageDlg <type>: <text>" and answered
// with its default button (OK, else Yes).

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

} // namespace pelvaro
