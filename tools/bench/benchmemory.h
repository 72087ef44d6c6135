#pragma once

// The process's peak memory (VmHWM) since the last reset, so that what a
// benchmark prepares before the reset is not counted.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pelvaro::bench {

inline void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline double PeakMemoryMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace pelvaro::bench
