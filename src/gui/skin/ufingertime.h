#pragma once

// When a finger pressed and lifted, by the display's own time stamps.
//
// A station busy with a card, an upload or a finish hands its input over late:
// a tap pressed and lifted 50 ms apart may be handled seconds later, and both
// halves of it at once. What the finger did is told by the time stamps the
// display put on the events when it read them, never by when the program got
// round to them. On Linux the display stamps input in milliseconds of the
// system's monotonic clock (the X server, Wayland compositors and libinput
// alike; the X server's 32-bit stamps wrap after 49 days), the clock Now reads.
//
// A stamp that does not lie within the last minute of that clock (an event the
// program or a test made up, a platform with a clock of its own) tells nothing:
// Of gives none, and the caller falls back to when it handles the event.

#include <QtGlobal>

#include <functional>
#include <optional>

class QInputEvent;
class QObject;

namespace pelvaro {

class TFingerTime
{
public:
    // How far back a stamp may lie and still be taken for a time of Now's clock.
    static constexpr qint64 TrustMs = 60000;

    // The monotonic clock, in milliseconds.
    static qint64 Now();
    // When the finger made the event, on Now's clock, or none (see above).
    static std::optional<qint64> Of(const QInputEvent &event);
    static std::optional<qint64> OfStamp(quint64 stamp);
    // The event's stamp as the display would write it for a moment of Now's
    // clock (tests that hand events over as the display would).
    static quint64 StampFor(qint64 moment);

    // Runs then once the input the display had sent by now has been handled:
    // a question to the display (whose answer comes after every event it sent
    // before), then a few turns of the event loop. Nothing runs when context
    // is gone by then.
    static void AfterPendingInput(QObject *context, std::function<void()> then);
};

} // namespace pelvaro
