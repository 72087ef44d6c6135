#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <functional>

class QProcess;

namespace pelvaro::test {

// A scratch folder that is removed again when the test ends. Its path is also
// registered with the delete guard, so code under test may clean inside it.
class ScratchDir
{
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes bytes to a file below the folder (parents created) and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

// Sets an environment variable for the lifetime of the object.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QString &value);
    ~EnvGuard();

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_had;
};

// An exception's message followed by every message of its chain, joined with " | ",
// for matching error texts wherever they sit in the chain.
QString ChainText(const std::exception &e);

// The bytes of every file below a folder (hidden ones too), by path relative to it.
QMap<QString, QByteArray> FileContents(const QString &folder);

// The paths of every file below a folder (hidden ones too), relative to it, sorted.
QStringList FilesBelow(const QString &folder);

// Writes a file whole, making its folders; false when it cannot.
bool WriteFile(const QString &path, const QByteArray &bytes);

// The messages of a log file's lines, without time stamp and level
// ("dd.mm.yyyy hh:mm:ss", three blanks, the level padded to 11, three blanks).
QStringList LogMessages(const QString &logFile);

// Kill tests: reads a child's output until `count` lines starting with `prefix`
// came, the child ended, or it stayed silent for `silenceMs` (by default as long
// as the test may run); answers how many came.
//
// A test waits on a helper program it starts (python3, unzip, convert, a child
// station) as long as the test itself may run: QProcess's waitForStarted(-1) and
// waitForFinished(-1). ctest's limit for the entry ends a stuck one; a fixed limit
// of its own fails a test on a loaded machine while the program still works. Only
// a test whose subject is the helper's time gives it a limit (in its own case).
int AwaitLines(QProcess &child, const QByteArray &prefix, int count, int silenceMs = -1);
// Busy-waits `nanos` (a sleep is far too coarse), then kills the child with
// SIGKILL and reaps it.
void KillAfter(QProcess &child, qint64 nanos);
// Kill tests: forks a helper that runs body and ends with its result (_exit),
// unless it kills itself inside (raise(SIGKILL)) or is killed after killAfterMs
// (0: never). -1 when it ended by a signal, else its exit code.
int RunForked(const std::function<int()> &body, int killAfterMs = 0);

// Turns the event loop until condition holds or timeoutMs have passed, and
// answers whether it holds: for what a loaded machine does late (a child
// process listening, the lab noting a request the station gave up on, a
// window coming up). The limit is generous; the wait ends once it holds.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);
// The processor time the whole process has spent since it was started (or
// restarted), every thread of it together: a limit on what the code spends
// holds on a machine busy with five times the work it has cores for, where a
// limit on the wall clock fails while the code works. A test whose subject is
// speed limits this; the wall clock only as a generous ceiling against a hang.
class ProcessorClock
{
public:
    ProcessorClock() { restart(); }
    void restart();
    qint64 elapsedMs() const;

private:
    static qint64 nowNs();
    qint64 m_startNs = 0;
};

// Whether a server accepts connections on 127.0.0.1:port within timeoutMs.
bool WaitForListener(quint16 port, int timeoutMs = 30000);

// Runs the tests the command line selects (RUN_ALL_TESTS) and answers the
// program's exit code, which fails when the selection holds no test:
// googletest passes a filter that matches nothing, so an entry whose test was
// renamed, or whose filter is misspelt, would pass having tested nothing.
// Listing the tests (ctest's discovery) fails alike, so a registration whose
// filter finds nothing breaks the build instead of adding no entry.
int RunSelectedTests();

QString sourceDir();   // the repository root
QString programDir();  // the staged program folder (<build>/stage/bin)
QString buildDir();

} // namespace pelvaro::test
