/*
 * Tells a finger's hold from a tap by the display's stamps, with the window's timer as the
 * fallback: Pressed opens a press, Due or Lifted settles it, and a serial number keeps an answer
 * that comes late from counting for a later press.
 */
#include "ufingerhold.h"

#include "ufingertime.h"

#include <QInputEvent>

#include <algorithm>

namespace pelvaro {

int TFingerHold::Pressed(const QInputEvent &event)
{
    return Pressed(TFingerTime::Of(event));
}

int TFingerHold::Pressed(std::optional<qint64> pressedAt)
{
    m_down = true;
    m_done = false;
    ++m_serial;
    m_pressedAt = pressedAt;
    if (!m_pressedAt)
        return m_holdMs;
    // A press 200 ms old with a hold of 500 leaves 300 to wait; one older than the hold leaves 0.
    return int(std::clamp<qint64>(m_holdMs - (TFingerTime::Now() - *m_pressedAt), 0, m_holdMs));
}

void TFingerHold::Cancel()
{
    m_down = false;
    m_done = false;
    m_pressedAt.reset();
}

void TFingerHold::Due(QObject *context, std::function<void()> then)
{
    if (!Pending())
        return;
    if (!m_pressedAt) {
        m_done = true;
        then();
        return;
    }
    const quint64 serial = m_serial;
    TFingerTime::AfterPendingInput(context, [this, serial, then = std::move(then)] {
        // Lifted, moved off or pressed anew meanwhile: not this hold.
        if (serial != m_serial || !Pending())
            return;
        m_done = true;
        then();
    });
}

bool TFingerHold::Lifted(const QInputEvent &event)
{
    // Read before the reset below wipes it.
    const bool pending = Pending();
    const std::optional<qint64> liftedAt = TFingerTime::Of(event);
    const std::optional<qint64> pressedAt = m_pressedAt;
    m_down = false;
    m_done = false;
    m_pressedAt.reset();
    ++m_serial;
    return pending && pressedAt && liftedAt && *liftedAt - *pressedAt >= m_holdMs;
}

} // namespace pelvaro
