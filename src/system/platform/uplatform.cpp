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
std::mutex g_mutex;
QString g_programOverride;
std::function<QDateTime()> g_clock;
std::function<void(int)> g_sleeper;
std::atomic<int> g_noHomeDir{-1};
} // namespace

namespace Platform {

QString ProgramFilePath()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_programOverride.isEmpty())
            return g_programOverride;
    }
    static const QString real = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return real;
}

void SetProgramFilePathOverride(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_programOverride = path;
}

QString ProgramDir()
{
    return QFileInfo(ProgramFilePath()).absolutePath();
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
    if (isStation && folder == QStringLiteral("bin"))
        folder += QStringLiteral(".kiosk");
    return appData + u'/' + folder;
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

} // namespace Platform

namespace Services {

QDateTime Now()
{
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(g_mutex);
        clock = g_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void Sleep(int milliseconds)
{
    std::function<void(int)> sleeper;
    {
        std::lock_guard lock(g_mutex);
        sleeper = g_sleeper;
    }
    if (sleeper)
        sleeper(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

void SetSleeper(std::function<void(int)> sleeper)
{
    std::lock_guard lock(g_mutex);
    g_sleeper = std::move(sleeper);
}

} // namespace Services

} // namespace pelvaro
