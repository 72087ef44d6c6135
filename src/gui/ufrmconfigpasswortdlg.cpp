#include "ufrmconfigpasswortdlg.h"

#include "umessagedlg.h"
#include "system/uexception.h"

#include <QApplication>
#include <QHBoxLayout>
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

TFrmConfigPasswortDlg::TFrmConfigPasswortDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfigPasswortDlg"));
    setWindowTitle(QStringLiteral("Passwort"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bitte geben Sie das Passwort ein:"), this));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(edtPassword);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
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
