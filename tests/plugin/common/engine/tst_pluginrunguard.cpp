// What a run leaves in the host's application: timers (also a delayed call's
// hidden one), windows, the input block, the plug-in's media hub. Windows go
// only through the installed plug-in windows; the rest goes without them too.

#include "pluginenginesupport.h"
#include "runguardhost/runguardhost.h"
#include "runguardplugin/runguardplugin.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginrunguard.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/gui/upluginwindows.h"
#include "system/platform/umediaevents.h"
#include "system/utimerservice.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QAbstractEventDispatcher>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tst_pluginrunguard {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};
} // namespace

TEST(PluginRunGuard, DelayedCallsAndWindowsOfTheRunGoAtItsEnd)
{
    for (const bool windows : {true, false}) {
        SCOPED_TRACE(windows ? "with the plug-in windows" : "without windows");
        PluginTestStation station;
        station.putDemo();
        TPluginApplicationSettings &root = TApplicationSettings::CreateInstance<TestRoot>();
        if (windows)
            UsePluginWindows();
        QWidget hostWindow;
        hostWindow.show();
        QTimer hostTimer;
        hostTimer.start(100000);
        int fired = 0;
        QPointer<QWidget> left;
        QPointer<QTimer> owned;
        QPointer<TMediaEvents> hub;
        {
            TPluginRunGuard guard;
            hub = &TMediaEvents::Instance();
            QTimer::singleShot(10, [&fired] { ++fired; });
            QTimer::singleShot(20, &hostWindow, [&fired] { ++fired; });
            left = new QWidget;
            left->show();
            owned = new QTimer(left);
            owned->start(10);
            root.BlockUserInput();
            guard.Finish();
            // The window and two delayed calls' timers; without windows the timers only.
            EXPECT_EQ(guard.LeftoversDeleted(), windows ? 3 : 2);
        }
        EXPECT_EQ(!left, windows);
        EXPECT_EQ(!owned, windows);
        delete left.data();
        EXPECT_FALSE(hub); // made in the run, it would outlive the library
        EXPECT_FALSE(root.IsUserInputBlocked());
        EXPECT_TRUE(hostTimer.isActive());
        QTest::qWait(60);
        EXPECT_EQ(fired, 0);
        // The host's own objects made after the run are not the run's.
        QTimer::singleShot(0, [&fired] { ++fired; });
        QTest::qWait(10);
        EXPECT_EQ(fired, 1);
        SetPluginWindows(nullptr);
    }
}

// A run calls into the station, which may make an object that holds a timer
// of the timer service (a member of the holder's, not made by new): the timer
// stays its holder's, running, and goes with its holder.
TEST(PluginRunGuard, ATimerHeldByAnObjectMadeDuringTheRunStaysItsHolders)
{
    PluginTestStation station;
    station.putDemo();
    TApplicationSettings::CreateInstance<TestRoot>();
    int ticks = 0;
    std::unique_ptr<ITimer> held;
    {
        TPluginRunGuard guard;
        held = Services::CreateTimer();
        held->SetOnTimer([&ticks] { ++ticks; });
        held->Start(5);
        guard.Finish();
        EXPECT_EQ(guard.LeftoversDeleted(), 0);
    }
    ASSERT_TRUE(held->IsActive());
    QElapsedTimer waited;
    waited.start();
    while (ticks < 2 && waited.elapsed() < 30000)
        QTest::qWait(10);
    EXPECT_GE(ticks, 2);
    held.reset();
}

// The station's own workers make and free objects while a run goes on: they
// are not the run's. A timer a worker made and handed to the user-interface
// thread stays, and objects the workers free while the run ends are not read.
TEST(PluginRunGuard, ObjectsOfOtherThreadsAreNotTheRuns)
{
    PluginTestStation station;
    station.putDemo();
    TApplicationSettings::CreateInstance<TestRoot>();
    QThread *ui = QThread::currentThread();
    for (int round = 0; round < 40; ++round) {
        QPointer<QTimer> handed;
        std::atomic<bool> stop{false};
        std::thread churn;
        {
            TPluginRunGuard guard;
            std::thread([&handed, ui] {
                auto *timer = new QTimer;
                timer->moveToThread(ui);
                handed = timer;
            }).join();
            churn = std::thread([&stop] {
                while (!stop.load()) {
                    auto *object = new QObject;
                    delete object;
                    auto *timer = new QTimer;
                    delete timer;
                }
            });
            guard.Finish();
            EXPECT_EQ(guard.LeftoversDeleted(), 0) << "round " << round;
        }
        stop = true;
        churn.join();
        ASSERT_TRUE(handed) << "round " << round;
        delete handed.data();
    }
}

// While a run goes on the station's own code makes a delayed call on one of
// its objects and a timer it keeps as a member: both stay the station's (the
// delayed call fires, the owner frees its timer once), while the run's own
// delayed call goes with the run.
TEST(PluginRunGuard, WhatTheStationsCodeMakesDuringTheRunStaysItsOwn)
{
    PluginTestStation station;
    station.putDemo();
    TApplicationSettings::CreateInstance<TestRoot>();
    QObject stationObject;
    int fired = 0;
    int runFired = 0;
    std::unique_ptr<QTimer> member;
    QPointer<QTimer> watched;
    {
        TPluginRunGuard guard;
        runguardhost::DelayedCall(stationObject, 5, fired);
        member = runguardhost::OwnTimer();
        member->start(100000);
        watched = member.get();
        QTimer::singleShot(5, [&runFired] { ++runFired; });
        guard.Finish();
        EXPECT_EQ(guard.LeftoversDeleted(), 1);
    }
    ASSERT_TRUE(watched);
    EXPECT_TRUE(member->isActive());
    EXPECT_TRUE(WaitUntil([&fired] { return fired == 1; }));
    EXPECT_EQ(runFired, 0);
    member.reset();
    EXPECT_FALSE(watched);
}

// What the station's code and the plug-in's code leave running at the end of
// a run, both built with the optimisation they ship with (a delayed call in
// last place is a tail call): nothing the station owns is freed or stopped,
// nothing is freed twice, and no timer of the plug-in's fires after its run.
// A timer the guard cannot tell the plug-in's alone stays, stopped.
enum class TMaker { Station, Plugin };
enum class TLeftKind { DelayedCallLast, DelayedCallNotLast, DelayedCallOnStationObject, DelayedCallWithoutContext,
                       DelayedCallWithoutDelay, LooseTimer, MemberTimer, StationTimer, TimerOnStationObject,
                       TimerMovedOntoStationObject, TickerOnStationObject };

struct TLeftCase
{
    const char *name;
    TMaker maker;
    TLeftKind kind;
    bool firesAfterTheRun;
};

void PrintTo(const TLeftCase &c, std::ostream *os)
{
    *os << c.name;
}

const TLeftCase kLeftCases[] = {
    {"StationDelayedCallLast", TMaker::Station, TLeftKind::DelayedCallLast, true},
    {"StationDelayedCallNotLast", TMaker::Station, TLeftKind::DelayedCallNotLast, true},
    {"StationDelayedCallWithoutContext", TMaker::Station, TLeftKind::DelayedCallWithoutContext, true},
    {"StationDelayedCallWithoutDelay", TMaker::Station, TLeftKind::DelayedCallWithoutDelay, false},
    {"StationMemberTimer", TMaker::Station, TLeftKind::StationTimer, true},
    {"PluginDelayedCallWithoutContext", TMaker::Plugin, TLeftKind::DelayedCallWithoutContext, false},
    {"PluginDelayedCallOnStationObject", TMaker::Plugin, TLeftKind::DelayedCallOnStationObject, false},
    {"PluginDelayedCallWithoutDelay", TMaker::Plugin, TLeftKind::DelayedCallWithoutDelay, false},
    {"PluginLooseTimer", TMaker::Plugin, TLeftKind::LooseTimer, false},
    {"PluginMemberTimer", TMaker::Plugin, TLeftKind::MemberTimer, false},
    // A timer on an object of the station's is that object's to free: the
    // plug-in's is stopped and stays, the station's runs on.
    {"StationTimerOnStationObject", TMaker::Station, TLeftKind::TimerOnStationObject, true},
    {"PluginTimerOnStationObject", TMaker::Plugin, TLeftKind::TimerOnStationObject, false},
    {"PluginTimerMovedOntoStationObject", TMaker::Plugin, TLeftKind::TimerMovedOntoStationObject, false},
    {"PluginTickerOnStationObject", TMaker::Plugin, TLeftKind::TickerOnStationObject, false},
};

class RunGuardLeaves : public ::testing::TestWithParam<TLeftCase>
{
};

TEST_P(RunGuardLeaves, NothingOfTheStationsGoesAndNothingOfThePluginsFiresAfterTheRun)
{
    const TLeftCase &c = GetParam();
    PluginTestStation station;
    station.putDemo();
    TApplicationSettings::CreateInstance<TestRoot>();
    QObject stationObject;
    int fired = 0;
    int asked = 0;
    QPointer<QTimer> loose;
    std::unique_ptr<runguardplugin::THolder> holder;
    std::unique_ptr<QTimer> stationTimer;
    QPointer<QObject> onStation; // made on the station's object, freed with it
    int firedAtTheEnd = 0;
    {
        TPluginRunGuard guard;
        switch (c.kind) {
        case TLeftKind::DelayedCallLast:
            runguardhost::DelayedCall(stationObject, 5, fired);
            break;
        case TLeftKind::DelayedCallNotLast:
            runguardhost::DelayedCallNotLast(stationObject, 5, fired, asked);
            break;
        case TLeftKind::DelayedCallOnStationObject:
            runguardplugin::DelayedCallOn(stationObject, 5, fired);
            break;
        case TLeftKind::DelayedCallWithoutContext:
            if (c.maker == TMaker::Station)
                runguardhost::DelayedCallWithoutContext(5, fired);
            else
                runguardplugin::DelayedCall(5, fired);
            break;
        case TLeftKind::DelayedCallWithoutDelay:
            if (c.maker == TMaker::Station)
                runguardhost::DelayedCallWithoutContext(0, fired);
            else
                runguardplugin::DelayedCall(0, fired);
            break;
        case TLeftKind::LooseTimer:
            loose = runguardplugin::LooseTimer(5, fired);
            break;
        case TLeftKind::MemberTimer:
            holder = runguardplugin::Holder(5, fired);
            break;
        case TLeftKind::StationTimer:
            stationTimer = runguardhost::OwnTimer();
            QObject::connect(stationTimer.get(), &QTimer::timeout, &stationObject, [&fired] { ++fired; });
            stationTimer->start(5);
            break;
        case TLeftKind::TimerOnStationObject:
            if (c.maker == TMaker::Station)
                onStation = runguardhost::TimerOn(stationObject, 5, fired);
            else
                onStation = runguardplugin::TimerOn(stationObject, 5, fired);
            break;
        case TLeftKind::TimerMovedOntoStationObject:
            onStation = runguardplugin::TimerMovedOnto(stationObject, 5, fired);
            break;
        case TLeftKind::TickerOnStationObject:
            onStation = runguardplugin::TickerOn(stationObject, 5, fired);
            break;
        }
        guard.Finish();
        firedAtTheEnd = fired;
        EXPECT_EQ(guard.LeftoversDeleted(),
                  c.maker == TMaker::Plugin
                          && (c.kind == TLeftKind::DelayedCallWithoutContext
                              || c.kind == TLeftKind::DelayedCallOnStationObject)
                      ? 1
                      : 0);
        const bool onStationObject = c.kind == TLeftKind::TimerOnStationObject
            || c.kind == TLeftKind::TimerMovedOntoStationObject || c.kind == TLeftKind::TickerOnStationObject;
        EXPECT_EQ(guard.LeftoversStopped(), c.kind == TLeftKind::LooseTimer || c.kind == TLeftKind::MemberTimer
                                                    || (onStationObject && c.maker == TMaker::Plugin)
                                                ? 1
                                                : 0);
    }
    // A call without a delay ran before the run ended, whoever made it.
    EXPECT_EQ(firedAtTheEnd, c.kind == TLeftKind::DelayedCallWithoutDelay ? 1 : 0);
    // A later delayed call of the station's: by the time it fires, every 5 ms
    // timer that was left running has fired too.
    bool last = false;
    QTimer::singleShot(40, &stationObject, [&last] { last = true; });
    ASSERT_TRUE(WaitUntil([&last] { return last; }));
    if (c.firesAfterTheRun) {
        EXPECT_GE(fired, 1);
    } else {
        EXPECT_EQ(fired, firedAtTheEnd);
    }
    // What stays is whole, and its owner frees it once.
    if (c.kind == TLeftKind::LooseTimer) {
        ASSERT_TRUE(loose);
        EXPECT_FALSE(loose->isActive());
        delete loose.data();
    }
    if (holder) {
        QPointer<QTimer> member = &holder->member;
        EXPECT_FALSE(holder->member.isActive());
        holder.reset();
        EXPECT_FALSE(member);
    }
    if (stationTimer) {
        EXPECT_TRUE(stationTimer->isActive());
        stationTimer.reset();
    }
    if (c.kind == TLeftKind::TimerOnStationObject || c.kind == TLeftKind::TimerMovedOntoStationObject
        || c.kind == TLeftKind::TickerOnStationObject) {
        ASSERT_TRUE(onStation) << "its owner's, never freed by the guard";
        EXPECT_EQ(onStation->parent(), &stationObject);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        const bool running = qobject_cast<QTimer *>(onStation.data())
            ? qobject_cast<QTimer *>(onStation.data())->isActive()
            : !dispatcher->registeredTimers(onStation.data()).isEmpty();
        EXPECT_EQ(running, c.maker == TMaker::Station);
    }
    EXPECT_EQ(asked, c.kind == TLeftKind::DelayedCallNotLast ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunGuardLeaves, ::testing::ValuesIn(kLeftCases),
                         [](const ::testing::TestParamInfo<TLeftCase> &info) { return std::string(info.param.name); });

}  // namespace tst_pluginrunguard
