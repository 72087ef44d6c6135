/*
 * Asks the user for one line of text, either through an installed handler or through a modal box
 * that lives on the stack for the length of the call.
 */
#include "uinputquery.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace pelvaro {

namespace {
InputQueryHandler g_handler;
} // namespace

TKioskInputDlg::TKioskInputDlg(QWidget *parent, const QString &caption, const QString &prompt, const QString &value)
    : TKioskDialog(parent, caption)
{
    setObjectName(QStringLiteral("KioskInputDlg"));
    lblPrompt = new QLabel(prompt, this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    Body()->addWidget(lblPrompt);
    edtValue = new QLineEdit(value, this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setMinimumWidth(480);
    // Selected in full, so the first typed character replaces the default.
    edtValue->selectAll();
    Body()->addWidget(edtValue);
    btnOk = AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtValue->setFocus();
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    // An installed handler answers alone; no box is created.
    if (g_handler)
        return g_handler(caption, prompt, value);
    TKioskInputDlg box(QApplication::activeWindow(), caption, prompt, value);
    if (box.exec() != QDialog::Accepted)
        return false;
    // Only OK gets here: cancelling the box leaves the caller's value untouched, while an empty
    // text counts as an answer.
    value = box.edtValue->text();
    return true;
}

InputQueryHandler SetInputQueryHandler(InputQueryHandler handler)
{
    // The previous handler moves out to the caller, who can reinstall it afterwards.
    return std::exchange(g_handler, std::move(handler));
}

} // namespace pelvaro
