#pragma once

// The kiosk look for the configuration dialog and its pages: the station's
// palette, type scale and touch sizes (KioskLook) as one style sheet.

#include <QString>

class QWidget;

namespace pelvaro::ConfigLook {

// The style sheet of a configuration window on the primary screen.
QString StyleSheet();
// Applies the style sheet and the touch height to grid rows below widget.
void Apply(QWidget *widget);
// Smallest height or width of anything pressed, on the primary screen.
int MinTouch();

} // namespace pelvaro::ConfigLook
