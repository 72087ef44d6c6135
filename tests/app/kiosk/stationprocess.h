#pragma once

// Starts the real station program offscreen in a scratch home and watches its
// log, so tests see what a dealer would see without a screen.

#include "support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace pelvaro::test {

class StationProcess
{
public:
    // home: the XDG data folder of the run (the station's home lies below it).
    StationProcess(const QString &dataHome, const QString &lockDir);
    ~StationProcess();

    QProcessEnvironment &env() { return m_env; }
    // Another program folder than the staged one (its "pelvaro" is started).
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    void start(const QStringList &args = {});
    // Waits until the log holds the text count times (true) or the process ended / time ran out
    // (by default as long as the test may run: ctest's limit ends a stuck station).
    bool waitForLog(const QString &text, int count = 1, int timeoutMs = -1);
    // Waits for the end of the process; returns its exit code (-1 when it did not end).
    int waitForEnd(int timeoutMs = -1);
    void killHard();
    QString output() const { return m_output; }
    QString log() const;
    QString homeDir() const;
    bool running() const;
    qint64 pid() const;

private:
    void drain();
    QString m_dataHome;
    QString m_programDir;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_proc;
    QString m_output;
};

} // namespace pelvaro::test
