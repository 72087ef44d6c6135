/*
 * Opens the e-mail field of the support dialog for typing and checks the address before the base
 * dialog's own checks.
 */
#include "ufrmsupportkioskdlg.h"

#include "gui/uguivalidator.h"
#include "system/text/ustringtools.h"

#include <QLineEdit>

namespace pelvaro {

TFrmSupportKioskDlg::TFrmSupportKioskDlg(QWidget *parent) : TFrmSupportDlg(parent)
{
    m_edtEmail->setReadOnly(false);
    m_edtEmail->setStyleSheet(QString());
}

void TFrmSupportKioskDlg::Initialize()
{
    TFrmSupportDlg::Initialize();
    // Set after the base class has run, so its Initialize cannot change it again.
    ShowConfigButton = false;
}

void TFrmSupportKioskDlg::ValidateInput()
{
    TGuiValidator::ValidateNotEmpty(m_edtEmail, QStringLiteral("Bitte geben Sie eine Emailadresse ein."));
    // Blanks around the address do not count against it; the field itself keeps them.
    const QString mail = m_edtEmail->text().trimmed();
    TGuiValidator::Validate(!mail.isEmpty() && TStringTools::IsValidEmail(mail), m_edtEmail, TMsgDlgType::Warning,
                            QStringLiteral("Die E-Mail-Adresse ist nicht gültig. Bitte überprüfen Sie Ihre Eingabe."));
    TFrmSupportDlg::ValidateInput();
}

} // namespace pelvaro
