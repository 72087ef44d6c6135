#pragma once

// "Drehung verändern": the angle of an area, as a direction ("keine", "nach
// links", "nach rechts") and an amount ("15°", "25°" or "frei" with up to three
// digits). OK with "frei" and no number is refused with a message. A tap on the
// number's field chooses "frei" and brings the on-screen keyboard.

#include "gui/ukioskdialog.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace pelvaro {

class TLayoutEditorUndoController;
class TPluginLayoutArea;

class TFrmLayoutEditorAreaRotationDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmLayoutEditorAreaRotationDlg(QWidget *parent = nullptr);

    void SetRotation(int degrees);
    // Negative to the left; 0 for "keine".
    int GetRotation() const;
    // "frei" is chosen for a turn but no number is typed.
    bool IsAngleMissing() const;

    // "Bereich drehen": the dialog for the area; on OK a changed angle is
    // recorded for undo and taken. True when the angle changed.
    static bool RotateArea(TPluginLayoutArea *area, TLayoutEditorUndoController *undo, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateControls();
    void onOk();

    QRadioButton *rbDirectionNone = nullptr;
    QRadioButton *rbDirectionLeft = nullptr;
    QRadioButton *rbDirectionRight = nullptr;
    QGroupBox *gbDegree = nullptr;
    QRadioButton *rbDegree15 = nullptr;
    QRadioButton *rbDegree25 = nullptr;
    QRadioButton *rbDegreeFree = nullptr;
    QLineEdit *edtDegree = nullptr;
};

} // namespace pelvaro
