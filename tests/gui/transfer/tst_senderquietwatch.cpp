// The quiet watch of the upload screens: the row "Warte auf Antwort des Servers
// ..." comes only when neither a report came nor a byte moved for the quiet
// time, once per quiet spell; bytes that keep moving while the percentage
// stays (a large picture on a slow line) are no silence.
#include "gui/transfer/usenderquietwatch.h"
#include "system/utimerservice.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tst_senderquietwatch {

using namespace pelvaro;

namespace {

TEST(SenderQuietWatch, OnlySilenceWithoutReportsAndWithoutMovingBytesShowsTheWait)
{
    // Each step: the simulated time that passes, whether bytes moved meanwhile,
    // whether a report came at its end, and the waits shown so far.
    struct Step
    {
        int ms;
        bool moved;
        bool reported;
        int waits;
    };
    struct Case
    {
        const char *what;
        std::vector<Step> steps;
    };
    const int q = TSenderQuietWatch::QuietMs;
    const Case cases[] = {
        {"bytes keep moving without a report for many quiet times",
         {{q, true, false, 0}, {q, true, false, 0}, {q, true, false, 0}, {q, true, false, 0}}},
        {"reports keep coming", {{q - 100, false, true, 0}, {q - 100, false, true, 0}}},
        {"nothing moves: one wait per quiet spell",
         {{q - 100, false, false, 0}, {100, false, false, 1}, {q, false, false, 1}, {q, false, false, 1}}},
        {"moving again arms the watch, a later silence waits again",
         {{q, false, false, 1}, {q, true, false, 1}, {q, true, false, 1}, {q, false, false, 2}, {q, false, false, 2}}},
        {"moving bytes, then silence",
         {{q, true, false, 0}, {q, true, false, 0}, {q, false, false, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSimulatedTimers timers;
        int waits = 0;
        std::uint64_t moved = 0;
        TSenderQuietWatch watch([&] { ++waits; });
        watch.Start([&] { return moved; });
        for (const Step &s : c.steps) {
            // the bytes move during the step, before its end
            timers.Advance(s.ms / 2);
            if (s.moved)
                ++moved;
            timers.Advance(s.ms - s.ms / 2);
            if (s.reported)
                watch.Reported();
            EXPECT_EQ(waits, s.waits);
        }
        watch.Stop();
    }
}

TEST(SenderQuietWatch, AStoppedWatchNeitherWaitsNorAsksForActivity)
{
    TSimulatedTimers timers;
    int waits = 0;
    int asked = 0;
    TSenderQuietWatch watch([&] { ++waits; });
    watch.Start([&] {
        ++asked;
        return std::uint64_t(0);
    });
    watch.Stop();
    const int before = asked;
    timers.Advance(3 * TSenderQuietWatch::QuietMs);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(asked, before) << "the sender may be gone once the watch stopped";
}

} // namespace

} // namespace tst_senderquietwatch
