/*
 * Keeps the check switch and both injected functions in one shared object; a position request
 * passes the availability check before any source is asked.
 */
#include "uinputdevicetools.h"

#include <QCursor>

namespace pelvaro {

namespace {

struct TInputState
{
    bool checking = true;
    std::function<QPoint()> provider;
    std::function<bool()> probe;
};

TInputState &state()
{
    // Built on first use, so setters may run during static initialisation; no lock guards the
    // members.
    static TInputState s;
    return s;
}

} // namespace

bool TInputDeviceTools::IsInputDesktopAvailable()
{
    if (!state().checking)
        return true;
    return state().probe ? state().probe() : true;
}

QPoint TInputDeviceTools::GetCursorPos()
{
    if (!IsInputDesktopAvailable())
        return QPoint(0, 0);
    // An empty function tests false, which is how nullptr selects the default.
    return state().provider ? state().provider() : QCursor::pos();
}

bool TInputDeviceTools::InputDesktopChecking()
{
    return state().checking;
}

void TInputDeviceTools::SetInputDesktopChecking(bool on)
{
    state().checking = on;
}

void TInputDeviceTools::SetCursorPosProvider(std::function<QPoint()> provider)
{
    state().provider = std::move(provider);
}

void TInputDeviceTools::SetInputDesktopProbe(std::function<bool()> probe)
{
    state().probe = std::move(probe);
}

} // namespace pelvaro
