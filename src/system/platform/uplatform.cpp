/*
 * The program's path, its data and home folders, and a replaceable clock and sleep are provided
 * here. The home folder's name comes from the program's path, so an override of that path changes
 * ProgramDir and HomeDir alike. Override, cached path and replacements share one State behind one
 * mutex. Replacements are copied under the lock and called outside it, since they may call back
 * into these functions.
 */
#include "uplatform.h"

#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace pelvaro {

namespace {
// The state every log line reaches (program folder, clock). A function-local
// static: made on first use, destroyed after every static made before that use
// (so an object that logs from its destructor builds the log first, see
// TLogFile::Prepare), and with the library that holds it (a plug-in's copy goes
// with the plug-in).
struct State
{
    std::mutex mutex;
    QString programOverride;
    QString realProgram;
    std::function<QDateTime()> clock;
    std::function<void(int)> sleeper;
};

State &state()
{
    static State s;
    return s;
}

// -1 until the first question, then 0 for no or 1 for yes.
std::atomic<int> g_noHomeDir{-1};
} // namespace

namespace Platform {

QString ProgramFilePath()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.programOverride.isEmpty())
        return s.programOverride;
    // Looked up once and kept; an empty result is tried again at the next call.
    if (s.realProgram.isEmpty())
        s.realProgram = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return s.realProgram;
}

void SetProgramFilePathOverride(const QString &path)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.programOverride = path;
}

QString ProgramDir()
{
    return QFileInfo(ProgramFilePath()).absolutePath();
}

QString AppDataDir()
{
    QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (dir.isEmpty()) {
        // The fallback applies only when HOME is not set; a HOME that is set but empty leads to an
        // empty result.
        const QString home = qEnvironmentVariable("HOME", QDir::homePath());
        if (home.isEmpty())
            return {};
        dir = home + QStringLiteral("/.local/share");
    }
    if (!QFileInfo(dir).isDir()) {
        // Only a folder made here is restricted to its owner; an existing one keeps its rights.
        if (QDir().mkpath(dir))
            ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return QDir::cleanPath(dir);
}

QString HomeDir()
{
    const QString appData = AppDataDir();
    if (appData.isEmpty() || !QFileInfo(appData).isDir())
        throw Exception(Format("Homedir not detected or dir '%s' does not exist.", appData));
    const QFileInfo program(ProgramFilePath());
    QString folder = QFileInfo(program.absolutePath()).fileName();
    const QString base = program.fileName();
    const bool isStation = base.compare(QStringLiteral("pelvaro"), Qt::CaseInsensitive) == 0
        || base.compare(QStringLiteral("pelvaro.exe"), Qt::CaseInsensitive) == 0;
    // /opt/kiosk/pelvaro gets the folder "kiosk" under the data folder, while /usr/bin/pelvaro
    // gets "bin.kiosk" instead of a bare "bin". The path is only put together here; the folder is
    // not created.
    if (isStation && folder == QStringLiteral("bin"))
        folder += QStringLiteral(".kiosk");
    return appData + u'/' + folder;
}

bool NoHomeDirMode()
{
    int v = g_noHomeDir.load();
    if (v < 0) {
        // The answer is kept until the reset, even if the file or the working directory changes.
        // Threads asking at the same time may each look.
        v = QFileInfo::exists(QDir::currentPath() + QStringLiteral("/nohomedir.txt")) ? 1 : 0;
        g_noHomeDir.store(v);
    }
    return v == 1;
}

void ResetNoHomeDirModeForTests()
{
    g_noHomeDir.store(-1);
}

} // namespace Platform

namespace Services {

QDateTime Now()
{
    std::function<QDateTime()> clock;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        clock = s.clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void Sleep(int milliseconds)
{
    std::function<void(int)> sleeper;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        sleeper = s.sleeper;
    }
    if (sleeper)
        sleeper(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

// An empty function brings back the system's clock.
void SetClock(std::function<QDateTime()> clock)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

void SetSleeper(std::function<void(int)> sleeper)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.sleeper = std::move(sleeper);
}

} // namespace Services

} // namespace pelvaro
