#pragma once

// Process-wide named locks that keep a second copy of a program from running.
//
// A named lock is an exclusive flock on "<name>.lock" in one folder shared by
// every user of the machine (the system's temporary folder; the environment
// variable PELVARO_LOCK_DIR points tests at another). The file is created with
// mode 0666 so a copy started by any user finds it. The kernel releases the
// lock when the process ends in any way, so a killed process never blocks the
// next start. The descriptor stays open for the life of the process.
//
// A shared lock (TSharedInstanceLock) is a shared flock on the same file, held
// by an object for as long as it lives: any number of holders, in this process
// or in others, hold it together, and an exclusive lock of that name fails
// while one of them holds it.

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

class TSharedInstanceLock
{
public:
    // Takes the shared lock of that name without waiting. A lock that cannot be
    // taken (the folder is not writable, an exclusive holder) is logged; the
    // object then holds nothing.
    explicit TSharedInstanceLock(const QString &name);
    ~TSharedInstanceLock();
    TSharedInstanceLock(const TSharedInstanceLock &) = delete;
    TSharedInstanceLock &operator=(const TSharedInstanceLock &) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace pelvaro
