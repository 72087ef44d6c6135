/*
 * Turns a failed check into a message box followed by an exception, so code after a call runs only
 * when the check held.
 */
#include "uguivalidator.h"

#include "system/uexception.h"

#include <QLineEdit>
#include <QWidget>

namespace pelvaro {

void TGuiValidator::Validate(bool condition, QWidget *control, TMsgDlgType type, const QString &message)
{
    if (condition)
        return;
    if (control) {
        control->show();
        control->setFocus(Qt::OtherFocusReason);
    }
    MessageDlg(message, type, mbOK);
    throw EAbort(QStringLiteral("Validate failed"));
}

void TGuiValidator::ValidateNotEmpty(QLineEdit *edit, const QString &message)
{
    // A null edit fails too, with the message but no focus change.
    Validate(edit && !edit->text().isEmpty(), edit, TMsgDlgType::Warning, message);
}

} // namespace pelvaro
