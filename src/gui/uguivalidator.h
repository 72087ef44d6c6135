#pragma once

// Input checks that end an action silently: the offending control gets the
// focus, the user reads the message, and the silent abort ends the action.

#include "umessagedlg.h"

#include <QString>

class QWidget;
class QLineEdit;

namespace pelvaro {

class TGuiValidator
{
public:
    TGuiValidator() = delete;
    // Raises EAbort "Validate failed" when the condition is false.
    static void Validate(bool condition, QWidget *control, TMsgDlgType type, const QString &message);
    static void ValidateNotEmpty(QLineEdit *edit, const QString &message);
};

} // namespace pelvaro
