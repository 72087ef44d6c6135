// The shared test main's report of a fatal signal: a test that crashes leaves
// the stack of the crashing thread in its output, and still ends by the signal
// (ctest reports it as it did).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tst_fatalsignal {

[[noreturn]] void CrashInThisTest(int signal)
{
    std::raise(signal);
    std::abort();
}

TEST(FatalSignalReport, ACrashLeavesTheStackOfItsThreadAndEndsByTheSignal)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer takes fatal signals before the test main's handler";
#endif
    // The child runs the program again with this test only, as ctest would.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        int signal;
        const char *report;
    } cases[] = {{SIGSEGV, "Fatal signal SIGSEGV, the stack of the thread that received it:\n.*test_system"},
                 {SIGBUS, "Fatal signal SIGBUS, the stack of the thread that received it:\n.*test_system"},
                 {SIGABRT, "Fatal signal SIGABRT, the stack of the thread that received it:\n.*test_system"}};
    for (const auto &c : cases)
        EXPECT_EXIT(CrashInThisTest(c.signal), ::testing::KilledBySignal(c.signal), c.report) << c.signal;
}

} // namespace tst_fatalsignal
