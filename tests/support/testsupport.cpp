/*
 * Gives the tests scratch files, an environment that is put back, readers for folders and logs,
 * waits, and children that die at a chosen moment. WaitForListener runs its connection attempts
 * inside WaitUntil, so both share one polling loop. AwaitLines and KillAfter work on a QProcess
 * the caller has started, while RunForked makes and reaps its own process. EnvGuard changes the
 * environment of the whole process, so guards on the same name must end in the reverse order of
 * their making.
 */
#include "testsupport.h"

#include "system/uexception.h"
#include "system/files/ufiletools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvaro::test {

ScratchDir::ScratchDir()
{
    TFileTools::AddDeletableRoot(m_dir.path());
}

QString ScratchDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return p;
}

EnvGuard::EnvGuard(const char *name, const QString &value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name))
{
    // The old value must be read before it is overwritten. It is empty both for an unset variable
    // and for one set to nothing; m_had tells these apart for the destructor.
    m_old = qgetenv(name);
    qputenv(name, value.toUtf8());
}

EnvGuard::~EnvGuard()
{
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

QString ChainText(const std::exception &e)
{
    QString text = ExceptionMessage(e);
    if (const auto *app = dynamic_cast<const ApplicationException *>(&e))
        for (const auto &inner : app->InnerMessages())
            text += QStringLiteral(" | ") + inner.message;
    return text;
}

QMap<QString, QByteArray> FileContents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map, not entered as empty.
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

QStringList FilesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so only sorting makes two lists comparable.
    found.sort();
    return found;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList LogMessages(const QString &logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the length of this sample counts: 19 + 3 + 11 + 3 = 36 characters.
    static const int prefix = QStringLiteral("13.12.2026 09:30:00   Information   ").size();
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.mid(prefix);
    return out;
}

static QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    // A variable set to nothing counts as unset.
    return v.isEmpty() ? fallback : v;
}

QString sourceDir() { return envOr("PELVARO_SOURCE_DIR", QStringLiteral(PELVARO_TEST_SOURCE_DIR)); }
QString programDir() { return envOr("PELVARO_PROGRAM_DIR", QStringLiteral(PELVARO_TEST_PROGRAM_DIR)); }
QString buildDir() { return envOr("PELVARO_BUILD_DIR", QStringLiteral(PELVARO_TEST_BUILD_DIR)); }

int AwaitLines(QProcess &child, const QByteArray &prefix, int count, int silenceMs)
{
    int seen = 0;
    while (seen < count) {
        // Lines already buffered are taken first, since waitForReadyRead waits for new data only.
        // Each arrival starts the silence limit afresh, so it does not bound the whole wait.
        if (!child.canReadLine() && !child.waitForReadyRead(silenceMs))
            break;
        while (child.canReadLine() && seen < count)
            if (child.readLine().startsWith(prefix))
                ++seen;
    }
    return seen;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is asked before the deadline, so a timeout of 0 still tests it once.
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

qint64 ProcessorClock::nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ProcessorClock::restart()
{
    m_startNs = nowNs();
}

qint64 ProcessorClock::elapsedMs() const
{
    return (nowNs() - m_startNs) / 1000000;
}

int RunSelectedTests()
{
    const int result = RUN_ALL_TESTS();
    // The count is valid only after RUN_ALL_TESTS, which applies the filter.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 0)
        return result;
    std::fprintf(stderr, "No test matches the filter \"%s\": %s\n", GTEST_FLAG_GET(filter).c_str(),
                 GTEST_FLAG_GET(list_tests) ? "nothing to list" : "nothing ran");
    return 1;
}

bool WaitForListener(quint16 port, int timeoutMs)
{
    return WaitUntil(
        [port] {
            // Each attempt takes a new socket, as one whose connect failed cannot be relied on for
            // another.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
            ::close(fd);
            return accepted;
        },
        timeoutMs);
}

void KillAfter(QProcess &child, qint64 nanos)
{
    QElapsedTimer spin;
    spin.start();
    while (spin.nsecsElapsed() < nanos) {
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(-1);
}

int RunForked(const std::function<int()> &body, int killAfterMs)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -2;
    // _exit keeps the child from returning into the test run and from flushing output buffers
    // copied from the parent. Only the low 8 bits of the result arrive: 256 reads as 0, -1 as 255.
    if (pid == 0)
        ::_exit(body());
    // The full time is slept even if the child ends sooner. Until waitpid reaps it, its pid cannot
    // be reused, so the late signal hits no other process and the exit code stands.
    if (killAfterMs > 0) {
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -2;
    return WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
}

} // namespace pelvaro::test
