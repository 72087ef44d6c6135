#pragma once

// A screen ignores presses during its first moments on screen.
//
// A customer who taps "Weiter" twice in quick succession (presses up to 300 ms
// apart) means one step: the second press must not land on the screen that the
// first one opened. Every screen that comes on screen reports it here; for
// NewScreenMs afterwards every press (and double click, and touch) on it or on
// anything inside it is dropped before it reaches a widget. The guard is a
// little longer than 300 ms: a second press reaches the program some
// milliseconds late when the display is busy drawing the new screen, and a
// double tap 300 ms apart must still be caught. Nobody means to press on a
// screen within a third of a second of seeing it. Time comes from
// Services::Now, so tests move it. A screen opened by a press also drops
// presses the display stamped less than NewScreenMs after that press, however
// late a busy machine hands them over.
//
// The bounce filter of the skin paint boxes (presses within 100 ms of the last
// handled one) stays as it is; this guard comes on top of it.

#include <QtGlobal>
#include <cstdint>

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
    // that holds it. pressStamp is the display's time stamp of the press (0 when
    // the program made the event up).
    static bool Ignores(const QObject *receiver, quint64 pressStamp = 0);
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
