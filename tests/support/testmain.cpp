// Test entry point shared by every test executable: one QApplication (offscreen
// unless a platform is set) so widget and non-widget tests run the same way, and
// an application-data folder of this process's own, so the home directory, its
// log and its settings are never shared with tests running in parallel (nor with
// the user's own station). A test that dies of a fatal signal leaves the stack
// of the thread that received it in its output (and so in ctest's) before it
// ends as it would have.
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

void WriteToStderr(const char *text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Only what may run in a signal handler: write and the frames backtrace finds
// (its library is loaded before a signal comes, see InstallFatalSignalReport).
void OnFatalSignal(int signal)
{
    const char *name = signal == SIGSEGV  ? "SIGSEGV"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGFPE ? "SIGFPE"
                       : signal == SIGILL ? "SIGILL"
                                          : "SIGABRT";
    WriteToStderr("\nFatal signal ");
    WriteToStderr(name);
    WriteToStderr(", the stack of the thread that received it:\n");
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // The handler was reset on entry: the signal, raised again, ends the
    // process as before once this handler returns.
    ::raise(signal);
}

void InstallFatalSignalReport()
{
    void *warm[1];
    backtrace(warm, 1);
    // A stack of its own, so that an overflowing stack is reported too.
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        // A sanitizer's own handler (it reports more) stays.
        if ((before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    InstallFatalSignalReport();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    if (dataHome.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("data"))));
    // No test talks to the machine's own print scheduler: printing goes to a
    // closed local port unless a test starts its private scheduler.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return pelvaro::test::RunSelectedTests();
}
