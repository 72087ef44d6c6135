/*
 * Runs the station as a child process with its own environment and follows it through two
 * channels: the log files in its home and the merged console output gathered in m_output. Changes
 * to the environment or program folder count only before start(). The waiting methods drive
 * QProcess themselves, so no event loop is needed.
 */
#include "stationprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>

namespace pelvaro::test {

StationProcess::StationProcess(const QString &dataHome, const QString &lockDir)
    : m_dataHome(dataHome), m_programDir(programDir())
{
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    m_env.insert(QStringLiteral("PELVARO_LOCK_DIR"), lockDir);
    m_env.insert(QStringLiteral("PELVARO_UNATTENDED"), QStringLiteral("1"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A registry file set in the test process would otherwise be inherited by the child.
    m_env.remove(QStringLiteral("PELVARO_REGISTRY_FILE"));
}

StationProcess::~StationProcess()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(10000);
    }
}

void StationProcess::start(const QStringList &args)
{
    // Replacing the object kills a process still running from an earlier start; m_output keeps its
    // text.
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessEnvironment(m_env);
    m_proc->setWorkingDirectory(m_programDir);
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    m_proc->start(m_programDir + QStringLiteral("/pelvaro"), args);
    if (!m_proc->waitForStarted(-1))
        m_output += QStringLiteral("[could not start %1: %2]").arg(m_proc->program(), m_proc->errorString());
}

void StationProcess::drain()
{
    if (m_proc)
        m_output += QString::fromUtf8(m_proc->readAll());
}

QString StationProcess::homeDir() const
{
    return m_dataHome + QStringLiteral("/bin.kiosk");
}

QString StationProcess::log() const
{
    QString all;
    const QDir dir(homeDir() + QStringLiteral("/log"));
    // Files are joined in name order, so counts also include what earlier runs in the same home
    // logged.
    for (const QString &f : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

bool StationProcess::running() const
{
    return m_proc && m_proc->state() != QProcess::NotRunning;
}

qint64 StationProcess::pid() const
{
    return m_proc ? m_proc->processId() : 0;
}

bool StationProcess::waitForLog(const QString &text, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (timeoutMs < 0 || t.elapsed() < timeoutMs) {
        if (log().count(text) >= count)
            return true;
        // The process may log the text and exit just after the check above, so the log is read
        // once more before giving up. start() must have been called, as m_proc is used here.
        if (!running()) {
            drain();
            m_output += QStringLiteral("[ended: exit %1, status %2]").arg(m_proc->exitCode()).arg(int(m_proc->exitStatus()));
            return log().count(text) >= count;
        }
        // Doubles as the pause between polls, at most 50 ms, and lets QProcess notice that the
        // child has ended.
        m_proc->waitForReadyRead(50);
        drain();
    }
    return false;
}

int StationProcess::waitForEnd(int timeoutMs)
{
    if (!m_proc)
        return -1;
    if (m_proc->state() != QProcess::NotRunning && !m_proc->waitForFinished(timeoutMs))
        return -1;
    drain();
    return m_proc->exitCode();
}

void StationProcess::killHard()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_proc->processId()), SIGKILL);
        // Without this wait, running() could still report the killed process as alive.
        m_proc->waitForFinished(10000);
    }
}

} // namespace pelvaro::test
