#pragma once

// Facts about the machine the station runs on: operating system, screen, disks
// and memory, for the log, support requests and the settings root.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TApplicationSystemAnalyzer
{
public:
    // Operating system types; Linux answers kOsOther. kOsWine is never detected
    // here: the station runs natively.
    enum : int { kOsOther = 0, kOsWindows2000 = 1, kOsWindowsVista = 2, kOsWindows7 = 3, kOsWine = 4 };

    // Fills every field. The working directory's drive is the file system that
    // holds workingDirectory (the current directory when empty).
    void Analyze(const QString &workingDirectory = QString());

    // The distribution's name (os-release), else kernel name and release; with the
    // build, " (Build <kernel release>)" follows.
    QString GetOsText(bool withoutBuild) const;
    int GetOsType() const;
    // Always false here (text left empty).
    bool IsWine(QString &text) const;
    // Physical memory in MB, -1 when it cannot be read. Never raises.
    static int GetRamMb();

    // bytes / 1024 (whole), then / 1024 rounded (halves to even): the current drive.
    static std::int32_t BytesToMbRounded(std::uint64_t bytes);
    // bytes / 1024 / 1024, both whole divisions: the working directory's drive.
    static std::int64_t BytesToMbTruncated(std::uint64_t bytes);

    const QString &OsText() const { return m_osText; }
    const QString &ScreenText() const { return m_screenText; }
    std::int32_t DiskSizeMb() const { return m_diskSizeMb; }
    std::int32_t DiskFreeMb() const { return m_diskFreeMb; }
    std::int32_t RamMb() const { return m_ramMb; }
    std::int64_t WorkDirDiskSizeMb() const { return m_workDiskSizeMb; }
    std::int64_t WorkDirDiskFreeMb() const { return m_workDiskFreeMb; }
    // Screen-saver state is not available to the station on Linux: always false.
    bool ScreenSaverActive() const { return m_screenSaverActive; }

private:
    QString m_osText;
    QString m_screenText;
    std::int32_t m_diskSizeMb = 0;
    std::int32_t m_diskFreeMb = 0;
    std::int32_t m_ramMb = -1;
    std::int64_t m_workDiskSizeMb = 0;
    std::int64_t m_workDiskFreeMb = 0;
    bool m_screenSaverActive = false;
};

} // namespace pelvaro
