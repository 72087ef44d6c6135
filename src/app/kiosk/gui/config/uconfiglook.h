#pragma once

// The kiosk look for the configuration dialog and its pages: the station's
// palette, type scale and touch sizes (KioskLook) as one style sheet.

#include <QString>

class QCheckBox;
class QWidget;

namespace pelvaro::ConfigLook {

// The style sheet of a configuration window on the primary screen.
QString StyleSheet();
// Applies the style sheet and the touch height to grid rows below widget.
void Apply(QWidget *widget);
// Smallest height or width of anything pressed, on the primary screen (the
// dialog is the dealer's: the screen's key size).
int MinTouch();
// A check box whose long caption wraps: the box, and its caption as a label
// beside it that toggles it when tapped.
QWidget *WrappedCheckBox(QCheckBox *box, const QString &caption);

} // namespace pelvaro::ConfigLook
