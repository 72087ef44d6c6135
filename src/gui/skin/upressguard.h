#pragma once

// A screen ignores presses during its first moments on screen.
//
// A customer who taps "Weiter" twice in quick succession (presses up to 300 ms
// apart) means one step: the second press must not land on the screen that the
// first one opened. Every screen that comes on screen reports it here; a press
// on it or on anything inside it (and a double click, and a touch) that the
// finger made before the screen came on screen or within NewScreenMs after is
// dropped before it reaches a widget. The guard is a little longer than 300 ms:
// nobody means to press on a screen within a third of a second of seeing it.
// When the finger pressed is told by the display's time stamp of the press
// (TFingerTime), however late a busy station hands it over; the moment the
// screen came on screen is taken on the same clock, at its first whole paint
// (the moment the customer can see it). A press whose stamp keeps another
// clock is dropped when the display stamped it within NewScreenMs after the
// last press that went through before the screen came (the screen came after
// that one); a press without any stamp when it is handled within NewScreenMs,
// on Services::Now (tests move it).
//
// The bounce filter of the skin paint boxes (presses within 100 ms of the last
// handled one, by the stamps as well) comes before this guard.

#include <QtGlobal>
#include <cstdint>
#include <optional>

class QObject;
class QWidget;

namespace pelvaro {

class TPressGuard
{
public:
    static constexpr std::int64_t NewScreenMs = 350;

    // The screen has just come on screen (again): the guard starts anew.
    static void ScreenShown(QWidget *screen);
    // Whether a press delivered to receiver now falls into the guard of a screen
    // that holds it. pressedAt is when the finger pressed (TFingerTime), none
    // when the event does not tell; pressStamp the display's own stamp of the
    // press (0 when the program made the event up).
    static bool Ignores(const QObject *receiver, std::optional<qint64> pressedAt = std::nullopt,
                        quint64 pressStamp = 0);
    // Whether the screen has been shown and not yet painted whole (its guard
    // starts again at that paint).
    static bool AwaitsPaint(const QWidget *screen);
    // Ends every running guard (test drivers press at once, like the bounce filter's reset).
    static void Reset();
    // Takes out the application event filter this copy installed (a plug-in's
    // copy does so at its unload at the latest); the next screen shown installs it again.
    static void RemoveFilter();
};

} // namespace pelvaro
