#pragma once

// A finger held still on one place long enough to mean more than a tap (a
// menu, a drag), judged by when it pressed and lifted (TFingerTime).
//
// The window's own timer says when the hold is due while the finger rests.
// On a busy station that timer may run out before a release the display has
// already sent is handled: Due asks the display first and lets the hold go
// on only when the finger has not lifted meanwhile. The other way round, a
// finger that lifted after the hold's time, but whose press and release the
// busy station handles one after the other, is a hold all the same: Lifted
// says so, and the window does at the lift what the timer would have done.
// Presses without the display's stamps (made up by the program or a test)
// keep the timer's word alone.

#include <QtGlobal>

#include <functional>
#include <optional>

class QInputEvent;
class QObject;

namespace pelvaro {

class TFingerHold
{
public:
    explicit TFingerHold(int holdMs) : m_holdMs(holdMs) {}

    int HoldMs() const { return m_holdMs; }
    // A press begins a hold; returns how long the timer should still wait
    // (less than the hold when the station handles the press late).
    int Pressed(const QInputEvent &event);
    int Pressed(std::optional<qint64> pressedAt);
    // The finger moved off or a second one came: no hold for this press.
    void Cancel();
    // Whether a press is down and has not yet become a hold.
    bool Pending() const { return m_down && !m_done; }
    // The timer ran out: then runs once the finger is known to be still down
    // (at once for a press without stamps), as the hold of this press.
    void Due(QObject *context, std::function<void()> then);
    // The finger lifted: true when it was held still for the hold's time by
    // the stamps and the hold has not happened yet (it happens now). Ends the press.
    bool Lifted(const QInputEvent &event);

private:
    int m_holdMs;
    bool m_down = false;
    bool m_done = false;
    quint64 m_serial = 0;
    std::optional<qint64> m_pressedAt;
};

} // namespace pelvaro
