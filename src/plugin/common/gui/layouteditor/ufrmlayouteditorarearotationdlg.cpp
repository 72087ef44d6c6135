/*
 * Lets a touch user turn a layout area by a signed angle built from two radio groups, one for the
 * direction and one for the amount, with a field for a typed amount. RotateArea is the way in: it
 * loads the area's angle with SetRotation, runs the dialog, reads GetRotation and, when the number
 * differs, adds an undo action before it writes the new angle. In between, updateControls keeps
 * the amount group and the field in step with the radios, and onOk holds the dialog open while
 * IsAngleMissing reports a gap.
 */
#include "ufrmlayouteditorarearotationdlg.h"

#include "gui/ukeyboardfields.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>

namespace pelvaro {

namespace {

// Radio buttons exclude one another among those with the same parent, so the group box passed as
// parent decides which choices form a set.
QRadioButton *touchRadio(QWidget *parent, const QString &text, const QString &name)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name);
    r->setMinimumHeight(KioskLook::ButtonHeight);
    r->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 32px; height: 32px; }"));
    return r;
}

} // namespace

TFrmLayoutEditorAreaRotationDlg::TFrmLayoutEditorAreaRotationDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Drehung verändern"))
{
    setObjectName(QStringLiteral("FrmLayoutEditorAreaRotationDlg"));
    new TFormShortcutHelper(this); // Alt alone does nothing here
    auto *row = new QHBoxLayout;
    auto *gbDirection = new QGroupBox(this);
    auto *dirLayout = new QVBoxLayout(gbDirection);
    rbDirectionNone = touchRadio(gbDirection, QStringLiteral("keine"), QStringLiteral("rbDirectionNone"));
    rbDirectionLeft = touchRadio(gbDirection, QStringLiteral("nach links"), QStringLiteral("rbDirectionLeft"));
    rbDirectionRight = touchRadio(gbDirection, QStringLiteral("nach rechts"), QStringLiteral("rbDirectionRight"));
    for (QRadioButton *r : {rbDirectionNone, rbDirectionLeft, rbDirectionRight})
        dirLayout->addWidget(r);
    gbDegree = new QGroupBox(QStringLiteral("Winkel"), this);
    gbDegree->setObjectName(QStringLiteral("gbDegree"));
    auto *degLayout = new QVBoxLayout(gbDegree);
    rbDegree15 = touchRadio(gbDegree, QStringLiteral("15°"), QStringLiteral("rbDegree15"));
    rbDegree25 = touchRadio(gbDegree, QStringLiteral("25°"), QStringLiteral("rbDegree25"));
    rbDegreeFree = touchRadio(gbDegree, QStringLiteral("frei"), QStringLiteral("rbDegreeFree"));
    edtDegree = new QLineEdit(gbDegree);
    edtDegree->setObjectName(QStringLiteral("edtDegree"));
    edtDegree->setMinimumSize(120, KioskLook::ButtonHeight);
    // Up to three digits and no sign: the direction supplies the sign. The validator still lets
    // the field be emptied, which is why onOk asks IsAngleMissing.
    edtDegree->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), edtDegree));
    auto *freeRow = new QHBoxLayout;
    freeRow->addWidget(rbDegreeFree);
    freeRow->addWidget(edtDegree);
    degLayout->addWidget(rbDegree15);
    degLayout->addWidget(rbDegree25);
    degLayout->addLayout(freeRow);
    row->addWidget(gbDirection);
    row->addWidget(gbDegree);
    Body()->addLayout(row);
    for (QWidget *w : {static_cast<QWidget *>(gbDirection), static_cast<QWidget *>(gbDegree)})
        w->setFont(LookFont(KioskLook::TTextRole::Body));

    auto *ok = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    auto *cancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    TypeOnScreen({edtDegree});
    connect(ok, &QPushButton::clicked, this, &TFrmLayoutEditorAreaRotationDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes from a tap, not from setChecked, so code that checks a button itself has to
    // call updateControls afterwards.
    for (QRadioButton *r : {rbDirectionNone, rbDirectionLeft, rbDirectionRight, rbDegree15, rbDegree25, rbDegreeFree})
        connect(r, &QRadioButton::clicked, this, &TFrmLayoutEditorAreaRotationDlg::updateControls);
    rbDirectionNone->setChecked(true);
    rbDegree15->setChecked(true);
    updateControls();
    // The filter installed last runs first, so this one sees a tap before any filter set on the
    // field earlier.
    edtDegree->installEventFilter(this);
}

bool TFrmLayoutEditorAreaRotationDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The field waits for "frei" (disabled, it takes no tap): a finger on it
    // means "frei", and the field takes the tap as any other field would.
    if (watched == edtDegree && !edtDegree->isEnabled() && edtDegree->isVisible()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)) {
        rbDegreeFree->setChecked(true);
        updateControls();
        edtDegree->setFocus(Qt::MouseFocusReason);
        if (ScreenKeyboard())
            ScreenKeyboard()->Show(edtDegree);
        return true;
    }
    return TKioskDialog::eventFilter(watched, event);
}

// -25 becomes left and 25; 40 becomes right and free with "40" in the field. 0 chooses no
// direction and puts "0" into the field of the hidden amount group, so a direction picked later
// starts from a free angle of 0.
void TFrmLayoutEditorAreaRotationDlg::SetRotation(int degrees)
{
    (degrees == 0 ? rbDirectionNone : degrees < 0 ? rbDirectionLeft : rbDirectionRight)->setChecked(true);
    const int amount = std::abs(degrees);
    if (amount == 15)
        rbDegree15->setChecked(true);
    else if (amount == 25)
        rbDegree25->setChecked(true);
    else {
        rbDegreeFree->setChecked(true);
        edtDegree->setText(QString::number(amount));
    }
    updateControls();
}

// Reads the checked states, which outlive the hiding of the dialog, so RotateArea can call it
// after exec. The amount left in the other group counts for nothing once no direction is chosen.
int TFrmLayoutEditorAreaRotationDlg::GetRotation() const
{
    int angle = 0;
    if (rbDegree15->isChecked())
        angle = 15;
    else if (rbDegree25->isChecked())
        angle = 25;
    else if (rbDegreeFree->isChecked())
        angle = edtDegree->text().toInt(); // an empty edit is refused before
    if (rbDirectionNone->isChecked())
        return 0;
    return rbDirectionLeft->isChecked() ? -angle : angle;
}

// Without a direction the field is hidden and must not hold up OK; a typed 0 counts as a number.
bool TFrmLayoutEditorAreaRotationDlg::IsAngleMissing() const
{
    return !rbDirectionNone->isChecked() && rbDegreeFree->isChecked() && edtDegree->text().trimmed().isEmpty();
}

void TFrmLayoutEditorAreaRotationDlg::updateControls()
{
    gbDegree->setVisible(rbDirectionLeft->isChecked() || rbDirectionRight->isChecked());
    edtDegree->setEnabled(rbDegreeFree->isChecked());
}

void TFrmLayoutEditorAreaRotationDlg::onOk()
{
    if (IsAngleMissing()) {
        MessageDlg(QStringLiteral("Bitte geben Sie einen Wert ein."), TMsgDlgType::Warning, mbOK);
        edtDegree->setFocus();
        return;
    }
    accept();
}

bool TFrmLayoutEditorAreaRotationDlg::RotateArea(TPluginLayoutArea *area, TLayoutEditorUndoController *undo, QWidget *parent)
{
    if (!area)
        return false;
    TFrmLayoutEditorAreaRotationDlg dlg(parent);
    const int before = area->GetRotation();
    dlg.SetRotation(before);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const int after = dlg.GetRotation();
    if (after == before)
        return false; // nothing to take back
    // The action carries the angle from before the change, and it is added before the area is
    // touched. undo may be null: the turn is then made without a record.
    if (undo)
        undo->Add(std::make_unique<TLayoutEditorActionAreaBounds>(3, area, before));
    area->SetRotation(after);
    return true;
}

} // namespace pelvaro
