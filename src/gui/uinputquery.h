#pragma once

// The input box: a caption, a prompt and a text, reached
// through one replaceable service so tests script the answer (like MessageDlg).

#include "ukioskdialog.h"

#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

namespace pelvaro {

// Returns false when the box was cancelled; value holds the default on entry
// and the answer on return.
using InputQueryHandler = std::function<bool(const QString &caption, const QString &prompt, QString &value)>;

bool InputQuery(const QString &caption, const QString &prompt, QString &value);
// nullptr restores the real box. Returns the handler that was installed.
InputQueryHandler SetInputQueryHandler(InputQueryHandler handler);

// The real box: the caption as its title, the prompt, one edit field, OK and
// Abbrechen. The station password dialog is the same box with a masked field.
class TKioskInputDlg : public TKioskDialog
{
    Q_OBJECT
public:
    TKioskInputDlg(QWidget *parent, const QString &caption, const QString &prompt, const QString &value);
    QLabel *lblPrompt = nullptr;
    QLineEdit *edtValue = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace pelvaro
