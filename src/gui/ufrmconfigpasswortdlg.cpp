/*
 * Gates a protected function behind the station password: CheckPassword either returns, and the
 * caller may go on, or throws EAbort. It works on the checker and prompt held in file-wide
 * variables, so SetChecker has to run before the first check for a password to be asked.
 */
#include "ufrmconfigpasswortdlg.h"

#include "umessagedlg.h"
#include "system/uexception.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>

namespace pelvaro {

namespace {
QMutex g_mutex;
TStationPasswordChecker g_checker;
TFrmConfigPasswortDlg::Prompt g_prompt;
} // namespace

TFrmConfigPasswortDlg::TFrmConfigPasswortDlg(QWidget *parent)
    : TKioskInputDlg(parent, QStringLiteral("Passwort"), QStringLiteral("Bitte geben Sie das Passwort ein:"), QString())
{
    setObjectName(QStringLiteral("FrmConfigPasswortDlg"));
    lblPrompt->setObjectName(QStringLiteral("lblPassword"));
    edtValue->setObjectName(QStringLiteral("edtPassword"));
    edtValue->setEchoMode(QLineEdit::Password);
}

void TFrmConfigPasswortDlg::SetChecker(TStationPasswordChecker checker)
{
    QMutexLocker lock(&g_mutex);
    g_checker = std::move(checker);
}

void TFrmConfigPasswortDlg::SetPrompt(Prompt prompt)
{
    QMutexLocker lock(&g_mutex);
    g_prompt = std::move(prompt);
}

void TFrmConfigPasswortDlg::CheckPassword()
{
    TStationPasswordChecker checker;
    Prompt prompt;
    {
        // Both functions are copied and then run with the mutex free: QMutex is not recursive
        // here, so a callback that called SetChecker or SetPrompt would otherwise deadlock.
        QMutexLocker lock(&g_mutex);
        checker = g_checker;
        prompt = g_prompt;
    }
    if (!checker.isSet || !checker.isSet())
        return;
    std::optional<QString> entry;
    if (prompt) {
        entry = prompt();
    } else {
        TFrmConfigPasswortDlg dlg(QApplication::activeWindow());
        if (dlg.exec() == QDialog::Accepted)
            entry = dlg.edtValue->text();
    }
    if (!entry)
        throw EAbort(QStringLiteral("Password cancelled"));
    // A checker without a verify function counts as a wrong entry.
    if (!checker.verify || !checker.verify(*entry)) {
        MessageDlg(QStringLiteral("Falsches Passwort"), TMsgDlgType::Error, mbOK);
        throw EAbort(QStringLiteral("Password error"));
    }
}

} // namespace pelvaro
