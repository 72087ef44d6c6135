/*
 * Asks for a count with one number field and two buttons, and keeps the number nowhere but in the
 * field's text: SetCount writes that text and GetCount parses it again. OK goes through
 * cxButton1Click, which accepts the dialog once the text has passed its checks, while the other
 * button rejects without checking. A caller should therefore read the count after an accepted
 * dialog.
 */
#include "ufrmpluginkonfigurationpageinsertdlg.h"

#include "gui/uguivalidator.h"
#include "system/uexception.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pelvaro {

TFrmPluginKonfigurationPageInsertDlg::TFrmPluginKonfigurationPageInsertDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Seiten einfügen"))
{
    setObjectName(QStringLiteral("FrmPluginKonfigurationPageInsertDlg"));
    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Anzahl"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(LookFont(KioskLook::TTextRole::Body));
    edtAnzahl = new QLineEdit(QStringLiteral("1"), this);
    edtAnzahl->setObjectName(QStringLiteral("edtAnzahl"));
    edtAnzahl->setAlignment(Qt::AlignRight);
    // Typing is held to one to three digits, so a minus sign can't be entered and 999 is the
    // highest typed count. setText bypasses a validator, so SetCount can put a longer number
    // there.
    edtAnzahl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), edtAnzahl));
    edtAnzahl->setFont(LookFont(KioskLook::TTextRole::Body));
    edtAnzahl->setMinimumHeight(MinButtonHeight);
    row->addWidget(Label1);
    row->addWidget(edtAnzahl, 1);
    Body()->addLayout(row);
    cxButton1 = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("cxButton1"));
    cxButton2 = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("cxButton2"));
    cxButton1->setDefault(true);
    EvenButtonWidths();
    // The abort has to be caught here, because an exception must not escape from a slot into Qt's
    // event loop.
    connect(cxButton1, &QPushButton::clicked, this, [this] {
        try {
            cxButton1Click();
        } catch (const EAbort &) {
            // the validator told the customer; the dialog stays
        }
    });
    connect(cxButton2, &QPushButton::clicked, this, [this] { reject(); });
}

int TFrmPluginKonfigurationPageInsertDlg::GetCount() const
{
    // toInt yields 0 for empty or unreadable text, so before OK a 0 can also mean that nothing
    // usable was entered.
    return edtAnzahl->text().toInt();
}

void TFrmPluginKonfigurationPageInsertDlg::SetCount(int count)
{
    edtAnzahl->setText(QString::number(count));
}

void TFrmPluginKonfigurationPageInsertDlg::cxButton1Click()
{
    TGuiValidator::ValidateNotEmpty(edtAnzahl, QStringLiteral("Bitte geben Sie eine Anzahl ein."));
    bool ok = false;
    const int count = edtAnzahl->text().toInt(&ok);
    // Zero passes as a valid count, so callers must cope with inserting no pages. Leading zeros
    // are harmless: "007" reads as 7.
    TGuiValidator::Validate(ok && count >= 0, edtAnzahl, TMsgDlgType::Warning,
                            QStringLiteral("Bitte geben Sie eine gültige Anzahl ein."));
    accept();
}

} // namespace pelvaro
