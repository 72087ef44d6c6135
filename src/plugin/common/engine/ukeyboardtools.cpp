/*
 * Asks the window system for Shift directly, without waiting for key events.
 */
#include "plugin/common/engine/ukeyboardtools.h"

#include <QGuiApplication>

namespace pelvaro {

bool TKeyboardTools::IsShiftPressed()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

} // namespace pelvaro
