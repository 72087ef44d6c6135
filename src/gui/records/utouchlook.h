#pragma once

// The look of the order-record dialogs on a touch station without window
// manager: framed, centred on the screen, buttons and rows at least 64 px high
// at 1920x1080 (scaled with the screen height), text at least 18 px.

#include <QString>

class QVBoxLayout;
class QWidget;

namespace pelvaro {

// Scale factor of the screen the widget is on against 1080 lines (at least 0.7).
double TouchScale(const QWidget *widget);
// Frames a dialog, sets the type scale and sizes its buttons.
void ApplyTouchLook(QWidget *dialog);
// The dialog's column layout with touch margins, its bold title as first row.
QVBoxLayout *TouchDialogLayout(QWidget *dialog, const QString &title);
// Centres a top-level widget on its screen.
void CentreOnScreen(QWidget *dialog);

} // namespace pelvaro
