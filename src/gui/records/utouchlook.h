#pragma once

// The kiosk look for dialogs built from plain widgets on a touch station
// without window manager: framed, centred on their owner, KioskLook's palette
// and type scale, buttons, check boxes and choices at the screen's touch size.

#include "gui/skin/ukiosklook.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace pelvaro {

// Scale factor of the screen the widget is on against 1080 lines (at least 0.7).
double TouchScale(const QWidget *widget);
// The look of the screen the widget is on.
const KioskLook::TScreenLook &TouchLook(const QWidget *widget);
// The style sheet: that of the kiosk dialogs, with group boxes, check boxes,
// choices and lists.
QString TouchStyleSheet(const KioskLook::TScreenLook &look);
// Frames a dialog, sets the type scale and sizes its buttons.
void ApplyTouchLook(QWidget *dialog);
// The dialog's column layout with touch margins, its title band the first row.
QVBoxLayout *TouchDialogLayout(QWidget *dialog, const QString &title);
// Centres a top-level widget on its owner's window, else on its screen.
void CentreOnScreen(QWidget *dialog);
// Dresses a dialog that lays out its own widgets: the look, a title band above
// its layout, and, each time it shows, a size of the given share of the
// screen (at least what its widgets need) centred on its owner.
void DressAsKioskDialog(QWidget *dialog, const QString &title, double screenShare);

} // namespace pelvaro
