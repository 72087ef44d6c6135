#pragma once

// Process-wide named locks that keep a second copy of a program from running.
//
// A named lock is an exclusive flock on "<name>.lock" in one folder shared by
// every user of the machine (the system's temporary folder; the environment
// variable PELVARO_LOCK_DIR points tests at another). The file is created with
// mode 0666 so a copy started by any user finds it. The kernel releases the
// lock when the process ends in any way, so a killed process never blocks the
// next start. The descriptor stays open for the life of the process.

#include <QString>

namespace pelvaro {

class TInstanceMutex
{
public:
    static QString LockDir();
    static QString LockFileName(const QString &name);
    // True when this process now holds the lock of that name; false when another
    // process holds it or the lock file cannot be opened.
    static bool CreateInstanceMutex(const QString &name);
    // Releases a lock this process holds (tests only; the program never releases).
    static void ReleaseForTests(const QString &name);
};

} // namespace pelvaro
