#pragma once

// The plug-in's side of a run guard's test: code of the module the guard is
// in (the plug-in's library), built as the plug-ins are (the build type's
// optimisation, so a call in last place is a tail call).

#include <QObject>
#include <QTimer>
#include <memory>

namespace pelvaro::test::runguardplugin {

// Delayed calls of the plug-in's, each last in its function: counts fired up.
void DelayedCall(int ms, int &fired);
void DelayedCallOn(QObject &context, int ms, int &fired);
// A timer of nobody's the plug-in made with new, running and counting.
QTimer *LooseTimer(int ms, int &fired);
// An object of the plug-in's holding a running timer as a member, which it
// frees itself after the run.
struct THolder : QObject
{
    QTimer member;
};
std::unique_ptr<THolder> Holder(int ms, int &fired);
// A running timer the plug-in made on an object of the station's (which
// frees it), counting.
QTimer *TimerOn(QObject &owner, int ms, int &fired);
// The same made without a parent and given to the station's object after.
QTimer *TimerMovedOnto(QObject &owner, int ms, int &fired);
// An object of the plug-in's on the station's object that runs a timer of
// its own (QObject::startTimer), counting its ticks.
QObject *TickerOn(QObject &owner, int ms, int &fired);

} // namespace pelvaro::test::runguardplugin
