#include "ustationwatch.h"

#include "system/uregistry.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pelvaro::StationWatch {

namespace {

// The note: written on the user-interface thread, read by the crash handler
// (same thread, or another one crashing) and the watchdog thread. A torn read
// can only garble the text of the line, never run past the buffer: the last
// byte stays 0.
char g_note[kNoteSize];
char g_screen[kNoteSize];

// Where the crash handler writes: the day's log file, refreshed by the
// watchdog thread and at each note; two buffers, the index names the valid one.
char g_logPath[2][PATH_MAX];
std::atomic<int> g_logPathIndex{-1};
std::atomic<long> g_utcOffset{0}; // seconds east of UTC, for the line's local time
std::atomic<bool> g_handlerInstalled{false};
std::atomic<bool> g_ending{false}; // a line about the end was written already

void CopyNote(char *to, const QByteArray &text)
{
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.size()), kNoteSize - 1);
    std::memcpy(to, text.constData(), n);
    to[n] = '\0';
}

void RefreshLogTarget()
{
    try {
        const QByteArray path = QFile::encodeName(TLogFile::Instance().GetFileName());
        if (path.isEmpty() || path.size() >= PATH_MAX)
            return;
        const int next = g_logPathIndex.load() == 0 ? 1 : 0;
        std::memcpy(g_logPath[next], path.constData(), static_cast<std::size_t>(path.size()) + 1);
        g_logPathIndex.store(next);
        g_utcOffset.store(QDateTime::currentDateTime().offsetFromUtc());
    } catch (...) {
        // no home folder yet: the line goes to standard error only
    }
}

// --- async-signal-safe text ------------------------------------------------

struct TLineBuffer
{
    char text[512];
    std::size_t size = 0;

    void Add(const char *s)
    {
        while (s && *s && size < sizeof(text) - 3)
            text[size++] = *s++;
    }
    void AddNumber(long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long v = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < width && n < 20)
            digits[n++] = '0';
        if (negative)
            Add("-");
        while (n > 0 && size < sizeof(text) - 3)
            text[size++] = digits[--n];
    }
};

const char *SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGKILL: return "SIGKILL";
    default: return "signal";
    }
}

// The log's time stamp "dd.mm.yyyy hh:nn:ss" from the clock alone (days to a
// civil date as in the proleptic Gregorian calendar).
void AddTime(TLineBuffer &line)
{
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long t = static_cast<long long>(now.tv_sec) + g_utcOffset.load();
    long long days = t / 86400;
    long long secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    line.AddNumber(static_cast<long>(day), 2);
    line.Add(".");
    line.AddNumber(static_cast<long>(month), 2);
    line.Add(".");
    line.AddNumber(static_cast<long>(year), 4);
    line.Add(" ");
    line.AddNumber(static_cast<long>(secs / 3600), 2);
    line.Add(":");
    line.AddNumber(static_cast<long>(secs / 60 % 60), 2);
    line.Add(":");
    line.AddNumber(static_cast<long>(secs % 60), 2);
}

void AddWhat(TLineBuffer &line)
{
    if (g_note[0]) {
        line.Add(" in ");
        line.Add(g_note);
    } else if (g_screen[0]) {
        line.Add(" on screen ");
        line.Add(g_screen);
    } else {
        line.Add(" during start-up");
    }
}

// One whole line into the log file and onto standard error.
void WriteLine(TLineBuffer &message)
{
    TLineBuffer line;
    AddTime(line);
    line.Add("   Error         ");
    message.text[message.size] = '\0';
    line.Add(message.text);
    line.text[line.size++] = '\r';
    line.text[line.size++] = '\n';
    const int index = g_logPathIndex.load();
    if (index >= 0) {
        const int fd = ::open(g_logPath[index], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t written = ::write(fd, line.text, line.size);
            (void)written;
            ::close(fd);
        }
    }
    ssize_t written = ::write(STDERR_FILENO, line.text, line.size);
    (void)written;
}

void CrashMessageInto(TLineBuffer &message, int sig)
{
    message.Add("Station ended by signal ");
    message.AddNumber(sig);
    message.Add(" (");
    message.Add(SignalName(sig));
    message.Add(")");
    AddWhat(message);
}

void CrashHandler(int sig)
{
    if (!g_ending.exchange(true)) {
        TLineBuffer message;
        CrashMessageInto(message, sig);
        WriteLine(message);
    }
    // The signal's own action: the process ends by it (a core where wanted),
    // and the supervisor sees how.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// --- watchdog ----------------------------------------------------------------

std::int64_t MonotonicMs()
{
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct TWatchdog
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<std::int64_t> lastTurn{0};
    std::int64_t limitMs = 0;
    std::int64_t timerMs = 1000;
    std::thread thread;
    std::unique_ptr<QTimer> timer;
    // systemd's own watchdog, when the unit has one: fed from the same turns
    std::int64_t systemdIntervalMs = 0;
    std::int64_t systemdLastFeed = 0;
};

std::unique_ptr<TWatchdog> g_watchdog;
void StopAtExit();

void WatchdogLoop(TWatchdog *w)
{
    std::int64_t lastRefresh = 0;
    std::unique_lock<std::mutex> lock(w->mutex);
    while (!w->stop) {
        w->wake.wait_for(lock, std::chrono::milliseconds(250));
        if (w->stop)
            break;
        const std::int64_t now = MonotonicMs();
        if (now - lastRefresh >= 5000) {
            lastRefresh = now;
            RefreshLogTarget();
        }
        const std::int64_t idle = now - w->lastTurn.load();
        if (idle < w->limitMs)
            continue;
        if (!g_ending.exchange(true)) {
            TLineBuffer message;
            message.Add("Station not responding for ");
            message.AddNumber(static_cast<long>(idle / 1000));
            message.Add(" s");
            AddWhat(message);
            message.Add("; ended so that it starts again");
            WriteLine(message);
        }
        ::kill(::getpid(), SIGKILL);
    }
}

void Turn()
{
    TWatchdog *w = g_watchdog.get();
    if (!w)
        return;
    const std::int64_t now = MonotonicMs();
    // Long legitimate blocks are what the watchdog's time must stay above:
    // the debug log names each one of a second or more.
    const std::int64_t gap = now - w->lastTurn.exchange(now) - w->timerMs;
    if (gap >= 1000 && TLogFile::Instance().DebugEnabled())
        LogDebug(QStringLiteral("Event loop stood still for %1 ms (%2)").arg(gap).arg(CurrentNote()));
    if (w->systemdIntervalMs > 0 && now - w->systemdLastFeed >= w->systemdIntervalMs) {
        w->systemdLastFeed = now;
        NotifySupervisor("WATCHDOG=1");
    }
}

// The interval at which systemd wants to hear from the station: half its
// WATCHDOG_USEC when that is meant for this process, else 0.
std::int64_t SystemdWatchdogInterval()
{
    const QByteArray usec = qgetenv("WATCHDOG_USEC");
    if (usec.isEmpty())
        return 0;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != static_cast<long long>(::getpid()))
        return 0;
    bool ok = false;
    const long long value = usec.toLongLong(&ok);
    return ok && value > 0 ? std::max<std::int64_t>(1, value / 2000) : 0;
}

int g_stopPipe[2] = {-1, -1};
std::atomic<bool> g_stopRequested{false};
std::function<void()> g_stopAction;

// One byte a signal: its number.
void StopHandler(int sig)
{
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

// On the user-interface thread, for every stop signal that came.
void OnStopSignals()
{
    static bool toldAgain = false;
    char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(g_stopPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = static_cast<unsigned char>(bytes[i]);
            if (g_stopRequested.exchange(true)) {
                // The first stop is under way: nothing is started again.
                if (!std::exchange(toldAgain, true))
                    LogInfo(QStringLiteral("Asked to end again (signal %1); the station is ending already").arg(sig));
                continue;
            }
            LogInfo(QStringLiteral("Asked to end from outside (signal %1); ending the station without asking").arg(sig));
            if (g_stopAction)
                g_stopAction();
            else
                QCoreApplication::quit();
        }
    }
}

} // namespace

TCallNote::TCallNote(const QString &pluginId, const char *entryPoint)
{
    std::memcpy(m_previous, g_note, kNoteSize);
    CopyNote(g_note, (QStringLiteral("plug-in ") + pluginId + QStringLiteral(", entry point ")
                      + QString::fromLatin1(entryPoint))
                         .toUtf8());
}

TCallNote::~TCallNote()
{
    std::memcpy(g_note, m_previous, kNoteSize);
}

void NoteScreen(const QString &name)
{
    CopyNote(g_screen, name.toUtf8());
    // The day's log file may have changed since the last screen.
    if (g_handlerInstalled.load())
        RefreshLogTarget();
}

QString CurrentNote()
{
    if (g_note[0])
        return QString::fromUtf8(g_note);
    if (g_screen[0])
        return QStringLiteral("screen ") + QString::fromUtf8(g_screen);
    return QStringLiteral("start-up");
}

QString CrashMessage(int signal)
{
    TLineBuffer message;
    CrashMessageInto(message, signal);
    return QString::fromUtf8(message.text, static_cast<qsizetype>(message.size));
}

void InstallCrashHandler()
{
    if (g_handlerInstalled.exchange(true))
        return;
    RefreshLogTarget();
    // A stack of its own, so a plug-in that ran out of stack is reported too.
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof(alternate);
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = &CrashHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &action, nullptr);
}

void InstallStopHandler(std::function<void()> onStop)
{
    g_stopAction = std::move(onStop);
    if (g_stopPipe[0] >= 0 || ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { OnStopSignals(); });
    struct sigaction action{};
    action.sa_handler = &StopHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(sig, &action, nullptr);
        sigaddset(&stops, sig);
    }
    // A mask inherited from whatever started the station must not hold them back.
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopRequested()
{
    return g_stopRequested.load();
}

void EndWithin(int seconds)
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    RefreshLogTarget();
    try {
        std::thread([seconds] {
            struct timespec left{seconds, 0};
            while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
            }
            if (!g_ending.exchange(true)) {
                TLineBuffer message;
                message.Add("Station did not end within ");
                message.AddNumber(seconds);
                message.Add(" s of the stop");
                AddWhat(message);
                message.Add("; ended now");
                WriteLine(message);
            }
            ::_exit(0);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the supervisor's own time limit stays.
    }
}

void StartWatchdog(int seconds)
{
    StopWatchdog();
    if (seconds <= 0)
        return;
    RefreshLogTarget();
    auto w = std::make_unique<TWatchdog>();
    w->limitMs = static_cast<std::int64_t>(seconds) * 1000;
    w->lastTurn.store(MonotonicMs());
    w->systemdIntervalMs = SystemdWatchdogInterval();
    w->timer = std::make_unique<QTimer>();
    // Several turns within the limit, at most one a second.
    w->timerMs = std::min<std::int64_t>(1000, w->limitMs / 4);
    w->timer->setInterval(static_cast<int>(w->timerMs));
    QObject::connect(w->timer.get(), &QTimer::timeout, [] { Turn(); });
    w->timer->start();
    TWatchdog *raw = w.get();
    g_watchdog = std::move(w);
    static const bool atExit = [] { return std::atexit(&StopAtExit) == 0; }();
    (void)atExit;
    raw->thread = std::thread(&WatchdogLoop, raw);
    LogInfo(QStringLiteral("Watchdog: the station ends itself when its event loop stops for %1 s").arg(seconds));
}

namespace {

void StopThread(TWatchdog &w)
{
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop = true;
    }
    w.wake.notify_all();
    if (w.thread.joinable())
        w.thread.join();
}

// A process that ends without a normal end of its loop (an exception out of
// the start-up, exit() from a test) stops the thread before the log goes; the
// timer belongs to an application object that is gone by then and is left.
void StopAtExit()
{
    if (TWatchdog *w = g_watchdog.get()) {
        StopThread(*w);
        (void)w->timer.release();
        (void)g_watchdog.release();
    }
}

} // namespace

void StopWatchdog()
{
    std::unique_ptr<TWatchdog> w = std::move(g_watchdog);
    if (!w)
        return;
    StopThread(*w);
    w->timer.reset();
}

bool WatchdogRunning()
{
    return g_watchdog != nullptr;
}

int ConfiguredWatchdogSeconds()
{
    try {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro")))
            return kDefaultWatchdogSeconds;
        const QString text = registry.ReadString(QStringLiteral("WatchdogSeconds")).trimmed();
        if (text.isEmpty())
            return kDefaultWatchdogSeconds;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 0) {
            LogWarning(QStringLiteral("WatchdogSeconds \"%1\" is no whole number of seconds; using %2")
                           .arg(text)
                           .arg(kDefaultWatchdogSeconds));
            return kDefaultWatchdogSeconds;
        }
        return value;
    } catch (const std::exception &) {
        return kDefaultWatchdogSeconds;
    }
}

bool NotifySupervisor(const char *state)
{
    const QByteArray socketPath = qgetenv("NOTIFY_SOCKET");
    if (socketPath.isEmpty() || (socketPath[0] != '/' && socketPath[0] != '@'))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(socketPath.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0'; // an abstract socket
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = ::sendto(fd, state, std::strlen(state), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&address), length);
    ::close(fd);
    return sent >= 0;
}

} // namespace pelvaro::StationWatch
