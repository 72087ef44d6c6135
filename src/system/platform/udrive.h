#pragma once

// One drive of the station, named by its letter, and the questions the order
// screens ask about it: is it removable, is a medium in it, is it write-protected,
// how much space is free.
//
// The letter is looked up in the drive map (udrivemap.h). A medium is in a
// removable drive when the mount table shows a file system mounted at the drive's
// mount point and its root holds at least one entry; a folder-kind drive is ready
// when its folder exists and holds an entry. Nothing here raises: a letter that is
// not mapped, or a drive without medium, is simply not ready and write-protected.

#include "udrivemap.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>

namespace pelvaro {

class TMountTable;

class TDrive
{
public:
    explicit TDrive(QChar letter);
    virtual ~TDrive();

    // The drive that holds a path: the mapped letter whose mount point holds it
    // (the longest one), else the file system holding it (no letter).
    static TDrive FromPath(const QString &path);

    QChar Letter() const { return m_letter; }
    bool IsMapped() const { return m_mapped; }
    TDriveKind Kind() const { return m_kind; }
    // The drive's root: the mapped mount point or folder (without trailing "/").
    QString RootPath() const { return m_root; }

    // card, usb and optical drives.
    bool IsRemovable() const;
    // Mounted (folder kind: exists) with at least one entry in its root.
    bool IsReady() const;
    // No free space, a read-only mount, or a root that cannot be read.
    bool IsWriteProtected() const;
    // Bytes the calling user may write there; 0 when that cannot be asked.
    std::uint64_t GetFreeSpace() const;
    // "Removeable", "Fixed", "Network", "CDRom" or "Unknown" (the plug-ins' names).
    QString GetDriveTypeName() const;

    // Tests read a mount table fixture; nullptr reads /proc/self/mountinfo again.
    static void SetMountTableSource(std::function<TMountTable()> source);
    static TMountTable CurrentMountTable();

private:
    TDrive() = default;
    bool IsMounted() const;

    QChar m_letter;
    bool m_mapped = false;
    TDriveKind m_kind = TDriveKind::Unknown;
    QString m_root;
};

} // namespace pelvaro
