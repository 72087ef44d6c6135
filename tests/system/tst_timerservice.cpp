/*
 * Runs timers on a simulated clock that Advance() moves, so firing times can be checked exactly
 * and without waiting. While a TSimulatedTimers exists, Services::CreateTimer() hands out timers
 * tied to it. Once it is destroyed, those timers go inactive and new ones come from the real
 * backend.
 */
#include "system/utimerservice.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tst_timerservice {

using namespace pelvaro;

TEST(SimulatedTimers, FireInTimeOrderAndFollowChangesMadeByHandlers)
{
    TSimulatedTimers sim;
    std::string log;
    auto fast = Services::CreateTimer();
    auto slow = Services::CreateTimer();
    std::unique_ptr<ITimer> late;
    fast->SetOnTimer([&] { log += "f" + std::to_string(sim.Now()) + " "; });
    slow->SetOnTimer([&] {
        log += "s" + std::to_string(sim.Now()) + " ";
        fast->Stop();                   // a handler stops another timer ...
        // The handler goes on using its captures after this, so the running closure has to survive
        // its timer.
        slow.reset();                   // ... destroys its own ...
        late = Services::CreateTimer(); // ... and starts a new one
        late->SetOnTimer([&] { log += "l" + std::to_string(sim.Now()) + " "; });
        late->Start(100);
    });
    fast->Start(200);
    slow->Start(500);
    sim.Advance(499);
    EXPECT_EQ(log, "f200 f400 ");
    // Moves to 799: fast is stopped before its 600, and late, started at 500, fires at 600 and 700
    // within this same call.
    sim.Advance(300);
    EXPECT_EQ(log, "f200 f400 s500 l600 l700 ");
    EXPECT_EQ(sim.ActiveCount(), 1);
    late->SetInterval(1000); // restarts from now (799)
    // Ends at 1798, one short of 799 + 1000; counted from the firing at 700, it would have fired
    // at 1700.
    sim.Advance(999);
    EXPECT_EQ(log, "f200 f400 s500 l600 l700 ");
    sim.Advance(1);
    EXPECT_EQ(log, "f200 f400 s500 l600 l700 l1799 ");
}

TEST(SimulatedTimers, TimersOutlivingTheSimulationStayQuiet)
{
    std::unique_ptr<ITimer> timer;
    int fired = 0;
    {
        TSimulatedTimers sim;
        timer = Services::CreateTimer();
        timer->SetOnTimer([&] { ++fired; });
        timer->Start(10);
        sim.Advance(10);
    }
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->IsActive());
    timer->Start(10); // no simulation any more: nothing happens, nothing crashes
    timer.reset();
    // The real backend is back.
    auto real = Services::CreateTimer();
    real->Start(1000);
    EXPECT_TRUE(real->IsActive());
    real->Stop();
}

}  // namespace tst_timerservice
