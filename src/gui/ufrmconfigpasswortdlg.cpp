#include "ufrmconfigpasswortdlg.h"

#include "umessagedlg.h"
#include "system/uexception.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

namespace {
QMutex g_mutex;
TStationPasswordChecker g_checker;
TFrmConfigPasswortDlg::Prompt g_prompt;
} // namespace

TFrmConfigPasswortDlg::TFrmConfigPasswortDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Passwort"))
{
    setObjectName(QStringLiteral("FrmConfigPasswortDlg"));
    auto *prompt = new QLabel(QStringLiteral("Bitte geben Sie das Passwort ein:"), this);
    prompt->setObjectName(QStringLiteral("lblPassword"));
    Body()->addWidget(prompt);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(480);
    Body()->addWidget(edtPassword);
    btnOk = AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPassword->setFocus();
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
            entry = dlg.edtPassword->text();
    }
    if (!entry)
        throw EAbort(QStringLiteral("Password cancelled"));
    if (!checker.verify || !checker.verify(*entry)) {
        MessageDlg(QStringLiteral("Falsches Passwort"), TMsgDlgType::Error, mbOK);
        throw EAbort(QStringLiteral("Password error"));
    }
}

} // namespace pelvaro
