#pragma once

// Safe access to the pointer position.
//
// The station reads the pointer position from timers (previews, sliding
// toolbars, the paint box's hot control). Where the session has no input
// desktop (a locked screen) there is no meaningful position, so the answer is
// (0, 0) and nothing is raised. Both the availability probe and the position
// source are injectable: Linux has no input desktop of its own, so the default
// probe reports it available, and tests script the pointer.

#include <QPoint>
#include <functional>

namespace pelvaro {

class TInputDeviceTools
{
public:
    TInputDeviceTools() = delete;

    // True when checking is off; otherwise whether the probe reports the input
    // desktop available.
    static bool IsInputDesktopAvailable();
    // Screen position of the pointer; (0, 0) when the input desktop is not
    // available. A provider that cannot read the position raises its error.
    static QPoint GetCursorPos();

    // Program-wide switch for the input-desktop check (on at start).
    static bool InputDesktopChecking();
    static void SetInputDesktopChecking(bool on);

    // nullptr restores the defaults: QCursor::pos(), and "always available".
    static void SetCursorPosProvider(std::function<QPoint()> provider);
    static void SetInputDesktopProbe(std::function<bool()> probe);
};

} // namespace pelvaro
