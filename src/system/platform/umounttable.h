#pragma once

// The mount table of the running system, read from /proc/self/mountinfo.
//
// Each line names one mounted file system: its mount point, the device numbers,
// the mount options and the file system's own options. Blanks, tabs, line breaks
// and backslashes in paths are written as octal escapes ("\040") and decoded here.
// Tests parse fixture texts; the program reads the real file.

#include <QString>
#include <QStringList>
#include <vector>

namespace pelvaro {

struct TMountEntry
{
    int id = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QString root;       // the part of the file system that is mounted
    QString mountPoint; // where it is mounted (decoded)
    QString fsType;
    QString source;     // the device or server
    QStringList mountOptions;
    QStringList superOptions;
    // Read-only when the mount or the file system is.
    bool ReadOnly() const;
};

class TMountTable
{
public:
    // The real table; an unreadable file gives an empty table.
    static TMountTable Read();
    static TMountTable Read(const QString &mountInfoFile);
    static TMountTable Parse(const QByteArray &text);
    static QString DefaultFile() { return QStringLiteral("/proc/self/mountinfo"); }

    // A path without "." and ".." parts and without a trailing "/" (but "/").
    static QString CleanPath(const QString &path);
    // True when the path is the mount point or lies below it.
    static bool Holds(const QString &mountPoint, const QString &path);

    // "\040" and the other octal escapes of the table decoded.
    static QString DecodeEscapes(const QByteArray &field);

    const std::vector<TMountEntry> &Entries() const { return m_entries; }
    // The mount whose mount point is exactly the path (the last one mounted
    // there, which hides earlier ones), or nullptr.
    const TMountEntry *FindMountPoint(const QString &path) const;
    // The mount that holds the path: the longest mount point that is the path or
    // one of its parents (the last one mounted wins), or nullptr.
    const TMountEntry *FindHolding(const QString &path) const;
    bool IsMountPoint(const QString &path) const { return FindMountPoint(path) != nullptr; }

private:
    std::vector<TMountEntry> m_entries;
};

} // namespace pelvaro
