// What a run leaves in the host's application: timers (also a delayed call's
// hidden one), windows, the input block, the plug-in's media hub. Windows go
// only through the installed plug-in windows; the rest goes without them too.

#include "pluginenginesupport.h"
#include "runguardhost/runguardhost.h"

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

}  // namespace tst_pluginrunguard
