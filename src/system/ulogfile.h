#pragma once

// The daily log: one file a day in the log folder of the home directory, one
// line a message, never buffered. Safe to call from any thread: each line is
// one append of the whole line.
//
// The log file stays open between lines. Before each line the station checks
// that the same file is meant (program, home or current folder, day) and that
// the open file is still the one under its name; a log file removed or rotated
// away is opened anew, so the line lands in the file the name shows.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pelvaro {

enum class TLogLevel : std::uint8_t { Error = 0, Warning = 1, Information = 2, Debug = 3 };

class TLogFile
{
public:
    static TLogFile &Instance();
    // For objects that may log from their destructor while the process ends
    // (exit() destroys statics in reverse order of construction): called from
    // their constructor, it builds the log and the state a line needs first, so
    // these outlive the object.
    static void Prepare();

    // Writes one line; raises "Logging failed (DebugStep %d): %s" after the third failed try.
    void Log(const QString &message, TLogLevel level);
    // The message as it is written: CR, LF, NUL and other control characters
    // (but tab) visibly escaped ("\r", "\n", "\0", "\x1b"), so it stays one line.
    static QString EscapeMessage(const QString &message);
    // Removes the legacy log folder's log files and keeps only the 4 newest log files.
    void CleanUp();

    static QString GetLevelName(TLogLevel level);
    QString GetFileName() const;
    // The legacy folder beside the program when old is true, else <home>/log
    // ("./log" of the start directory in no-home-directory mode).
    QString GetLogDir(bool old) const;
    QString HomeDir() const;

    bool DebugEnabled() const { return m_debugEnabled.load(); }
    void SetDebugEnabled(bool on) { m_debugEnabled.store(on); }

    // Log file names look like <program><yyyymmdd>.log.
    static bool IsLogFileName(const QString &fileName);

private:
    TLogFile() = default;
    ~TLogFile();
    TLogFile(const TLogFile &) = delete;
    TLogFile &operator=(const TLogFile &) = delete;

    QString FileNameFor(const QString &logDir, const QDateTime &now) const;
    // Appends one whole line to the day's file, opening (and creating) it when
    // needed; step tells how far it came when it raises.
    void WriteLine(const QByteArray &line, const QDateTime &now, int &step);
    void CloseFile();

    std::atomic<bool> m_debugEnabled{false};
    std::mutex m_writeMutex;
    // What named the open file (program, home or current folder, day), its path,
    // descriptor and identity on disk; guarded by m_writeMutex.
    QString m_openProgram;
    qint64 m_openDay = 0;
    bool m_openNoHome = false;
    QString m_openCurrentDir;
    bool m_openXdgSet = false;
    bool m_openHomeSet = false;
    std::string m_openXdg;
    std::string m_openHome;
    QString m_openPath;
    int m_fd = -1;
    std::uint64_t m_openDevice = 0;
    std::uint64_t m_openInode = 0;
};

// Shorthands used across the system.
inline void LogError(const QString &m) { TLogFile::Instance().Log(m, TLogLevel::Error); }
inline void LogWarning(const QString &m) { TLogFile::Instance().Log(m, TLogLevel::Warning); }
inline void LogInfo(const QString &m) { TLogFile::Instance().Log(m, TLogLevel::Information); }
inline void LogDebug(const QString &m) { TLogFile::Instance().Log(m, TLogLevel::Debug); }

} // namespace pelvaro
