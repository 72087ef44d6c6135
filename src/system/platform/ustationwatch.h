#pragma once

// What brings an unattended station back after a design plug-in crashed or hung
// in its process: the station runs under a supervisor that starts it again when
// it ends abnormally (dist/systemd for an installed kiosk, the demo's start
// scripts), and these pieces make sure it does end, and say why.
//
// - Call notes: before each call into a plug-in the caller notes the plug-in's
//   id and the entry point in a static buffer (TCallNote); outside plug-in
//   calls the screen on show is noted (NoteScreen).
// - Crash handler: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT write one line
//   into the day's log and onto standard error (signal, time, the note), with
//   async-signal-safe calls only, then take the signal's default action, so the
//   process ends by that signal.
// - Watchdog: a thread watches the event loop of the user-interface thread (a
//   timer there marks each turn; modal dialogs' nested loops turn it too). When
//   it has not turned for the set time, the thread writes the same kind of line
//   and kills the process (SIGKILL), so the supervisor starts it again. Under
//   systemd the same timer feeds the unit's watchdog (WATCHDOG=1 over the
//   NOTIFY_SOCKET datagram socket) when the unit asks for one.

#include <QString>

#include <functional>

namespace pelvaro::StationWatch {

constexpr int kNoteSize = 160;

// The watchdog's default time in seconds (see ConfiguredWatchdogSeconds).
constexpr int kDefaultWatchdogSeconds = 60;

// Notes a call into a plug-in for its lifetime; the outer note comes back after
// it (a plug-in calling back into the station, which calls another plug-in).
class TCallNote
{
public:
    TCallNote(const QString &pluginId, const char *entryPoint);
    ~TCallNote();
    TCallNote(const TCallNote &) = delete;
    TCallNote &operator=(const TCallNote &) = delete;

private:
    char m_previous[kNoteSize];
};

// The screen on show, named when no plug-in call is noted.
void NoteScreen(const QString &name);
// What a crash or hang now would name: "plug-in <id>, entry point <name>",
// "screen <name>" or "start-up".
QString CurrentNote();

// Installs the crash handler (once; later calls do nothing).
void InstallCrashHandler();

// SIGTERM, SIGINT and SIGHUP (a supervisor stopping the station, the machine
// shutting down) reach the user-interface thread (a pipe the handler writes
// the signal's number into) and run onStop there, once: later signals are
// logged once and change nothing. Without it the application is told to quit.
// Call on the user-interface thread with the application object made; a
// second call replaces onStop.
void InstallStopHandler(std::function<void()> onStop = {});
// A stop signal came (the action ran).
bool StopRequested();
// A stop from outside must not wait on anything: when the process still runs
// seconds from now, a thread writes a line naming what ran and ends it
// (_exit(0), a normal end). Once; later calls do nothing.
void EndWithin(int seconds);

// Starts watching the calling thread's event loop; seconds <= 0 leaves it
// unwatched. A second call restarts with the new time.
void StartWatchdog(int seconds);
// Stops the watchdog (a normal end); nothing after this is watched.
void StopWatchdog();
bool WatchdogRunning();

// The registry value "WatchdogSeconds" of the station's key: whole seconds,
// 0 switches the watchdog off; missing or unreadable: kDefaultWatchdogSeconds.
int ConfiguredWatchdogSeconds();

// Sends a state ("READY=1", "STOPPING=1", ...) to systemd's notification socket
// when the station runs under a unit that gave it one; false otherwise.
bool NotifySupervisor(const char *state);

// The line the crash handler writes for a signal, without the time and level
// (tests check it): "Station ended by signal 11 (SIGSEGV) in plug-in x, entry point Run2".
QString CrashMessage(int signal);

} // namespace pelvaro::StationWatch
