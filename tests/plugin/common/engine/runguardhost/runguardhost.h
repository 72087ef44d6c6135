#pragma once

// The station's side of a run, in a module of its own as the program is
// beside a plug-in's library, built as the station's libraries are (the build
// type's optimisation: a call in last place may be a tail call whose frame
// is gone): what its code makes while a run goes on (in a call of the run's
// into the station, in a handler of its own) is its own.

#include <QObject>
#include <QTimer>
#include <memory>

namespace pelvaro::test::runguardhost {

// A delayed call of the station's on one of its objects: counts fired up.
// The call comes last (a tail call).
void DelayedCall(QObject &context, int ms, int &fired);
// The same with something after the call.
void DelayedCallNotLast(QObject &context, int ms, int &fired, int &asked);
// A delayed call of the station's without a context, last.
void DelayedCallWithoutContext(int ms, int &fired);
// A timer the station keeps as a member of its own, freed by its owner.
std::unique_ptr<QTimer> OwnTimer();
// A running timer the station made on one of its objects, counting.
QTimer *TimerOn(QObject &owner, int ms, int &fired);

} // namespace pelvaro::test::runguardhost
