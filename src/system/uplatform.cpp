#include "uplatform.h"

#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <mutex>
#include <string>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    // The last home directory worked out, with what it followed: the two
    // environment variables (as the process has them) and the program file.
    // While these are the same and the application-data folder is still
    // there, the answer is the same. Guarded by homeMutex.
    std::mutex homeMutex;
    bool homeKnown = false;
    bool xdgSet = false;
    bool homeSet = false;
    std::string xdg;
    std::string home;
    QString homeProgram;
    QByteArray appData;
    QString homeDir;
    // The program file's folder, for the program file it was worked out for.
    QString programDirOf;
    QString programDir;
};

State &state()
{
    static State s;
    return s;
}

std::atomic<int> g_noHomeDir{-1};
} // namespace

namespace Platform {

QString ProgramFilePath()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.programOverride.isEmpty())
        return s.programOverride;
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
    State &s = state();
    const QString program = ProgramFilePath();
    {
        std::lock_guard lock(s.homeMutex);
        if (!s.programDir.isNull() && s.programDirOf == program)
            return s.programDir;
    }
    const QString dir = QFileInfo(program).absolutePath();
    if (!QDir::isAbsolutePath(program))
        return dir; // follows the current folder
    std::lock_guard lock(s.homeMutex);
    s.programDirOf = program;
    s.programDir = dir;
    return dir;
}

QString AppDataDir()
{
    QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (dir.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME", QDir::homePath());
        if (home.isEmpty())
            return {};
        dir = home + QStringLiteral("/.local/share");
    }
    if (!QFileInfo(dir).isDir()) {
        if (QDir().mkpath(dir))
            ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return QDir::cleanPath(dir);
}

namespace {

QString WorkOutHomeDir(QString &appData)
{
    appData = AppDataDir();
    if (appData.isEmpty() || !QFileInfo(appData).isDir())
        throw Exception(Format("Homedir not detected or dir '%s' does not exist.", appData));
    const QFileInfo program(ProgramFilePath());
    QString folder = QFileInfo(program.absolutePath()).fileName();
    const QString base = program.fileName();
    const bool isStation = base.compare(QStringLiteral("pelvaro"), Qt::CaseInsensitive) == 0
        || base.compare(QStringLiteral("pelvaro.exe"), Qt::CaseInsensitive) == 0;
    if (isStation && folder == QStringLiteral("bin"))
        folder += QStringLiteral(".kiosk");
    return appData + u'/' + folder;
}

} // namespace

QString HomeDir()
{
    State &s = state();
    const QString program = ProgramFilePath();
    QString appData;
    if (!QDir::isAbsolutePath(program))
        return WorkOutHomeDir(appData); // follows the current folder
    const char *xdgValue = ::getenv("XDG_DATA_HOME");
    const char *homeValue = ::getenv("HOME");
    const bool xdgSet = xdgValue != nullptr;
    const bool homeSet = homeValue != nullptr;
    {
        std::lock_guard lock(s.homeMutex);
        if (s.homeKnown && s.xdgSet == xdgSet && (!xdgSet || s.xdg == xdgValue) && s.homeSet == homeSet
            && (!homeSet || s.home == homeValue) && s.homeProgram == program) {
            struct stat st {};
            if (::stat(s.appData.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                return s.homeDir;
        }
    }
    const std::string xdg = xdgSet ? xdgValue : "";
    const std::string home = homeSet ? homeValue : "";
    const QString answer = WorkOutHomeDir(appData);
    std::lock_guard lock(s.homeMutex);
    s.homeKnown = true;
    s.xdgSet = xdgSet;
    s.xdg = xdg;
    s.homeSet = homeSet;
    s.home = home;
    s.homeProgram = program;
    s.appData = QFile::encodeName(appData);
    s.homeDir = answer;
    return answer;
}

bool NoHomeDirMode()
{
    int v = g_noHomeDir.load();
    if (v < 0) {
        v = QFileInfo::exists(QDir::currentPath() + QStringLiteral("/nohomedir.txt")) ? 1 : 0;
        g_noHomeDir.store(v);
    }
    return v == 1;
}

void ResetNoHomeDirModeForTests()
{
    g_noHomeDir.store(-1);
}

void ForceDirectories(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        const int code = errno;
        throw Exception(Format("Directory %s could not be created (Code %d, Error %s))", path, code,
                               QString::fromLocal8Bit(std::strerror(code))));
    }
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
