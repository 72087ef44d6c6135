#pragma once

// xdotool driving the X display's pointer as a finger would, for tests that
// press, hold and release through the running program.

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <sched.h>

namespace pelvaro::test {

// Runs xdotool with the event loop turning, so the program sees each event when
// it comes, as it would from a finger. A run the loaded machine could not start
// is tried again; a failure says what xdotool said. The tool runs at a real-time
// priority where the machine allows it (else as it is): a finger keeps its pace
// however busy the machine is, and so do the tool's pauses between its events.
inline bool XdotoolOnce(const QStringList &args, QString *error)
{
    QProcess p;
    p.setChildProcessModifier([] {
        sched_param priority{};
        priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
        (void)sched_setscheduler(0, SCHED_FIFO, &priority);
    });
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(-1)) {
        *error = p.errorString();
        return false;
    }
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    const bool ok = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        *error = QString::fromLocal8Bit(p.readAllStandardError()) + QStringLiteral(" exit %1").arg(p.exitCode());
    return ok;
}

inline bool Xdotool(const QStringList &args)
{
    QString error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (XdotoolOnce(args, &error))
            return true;
        std::fprintf(stderr, "xdotool %s failed: %s\n", qPrintable(args.join(u' ')), qPrintable(error));
    }
    return false;
}

// Everything the X server sent before now has been handled: a round trip on the
// program's own connection (the pointer query) and the events it brought.
inline void Drain()
{
    (void)QCursor::pos();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace pelvaro::test
