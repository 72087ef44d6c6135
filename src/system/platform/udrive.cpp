/*
 * Answers questions about one drive from the drive map, the mount table and the file system.
 * Construction fixes the letter, kind and root; the state questions then query the system again on
 * each call, so a medium inserted later is noticed without a new object. IsReady and
 * IsWriteProtected both begin with IsMounted, which keeps them from examining an empty root or a
 * bare mount folder. The mount table source is shared by the whole process and guarded by a mutex.
 */
#include "udrive.h"

#include "ufreespace.h"
#include "umounttable.h"

#include "system/files/ufolderentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
QMutex g_mutex;
std::function<TMountTable()> g_mountSource;

// True when the folder can be opened and lists an entry besides "." and "..".
// The folder itself is opened without following a link.
bool hasEntry(const QString &folder)
{
    return AnyFolderEntry(folder, [](int, const char *name) {
        return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
    });
}

bool canRead(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0;
}

// The kind of an unmapped file system, from its type and the block device's
// removable flag in sysfs.
TDriveKind kindOf(const TMountEntry &mount)
{
    static const QStringList network{QStringLiteral("nfs"),  QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                     QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
                                     QStringLiteral("9p")};
    if (mount.fsType == QLatin1String("iso9660") || mount.fsType == QLatin1String("udf"))
        return TDriveKind::Optical;
    if (network.contains(mount.fsType))
        return TDriveKind::Network;
    // Major number 0 means there is no real block device and so no sysfs entry to ask. A partition
    // has no removable flag of its own; its sysfs folder lies inside that of the whole disk, which
    // is why the parent is tried second.
    if (mount.major != 0) {
        const QString dev = QStringLiteral("/sys/dev/block/%1:%2").arg(mount.major).arg(mount.minor);
        for (const QString &flag : {dev + QStringLiteral("/removable"), dev + QStringLiteral("/../removable")}) {
            QFile f(flag);
            if (f.open(QIODevice::ReadOnly) && f.read(4).trimmed() == "1")
                return TDriveKind::Usb;
        }
    }
    return TDriveKind::Folder;
}
} // namespace

void TDrive::SetMountTableSource(std::function<TMountTable()> source)
{
    QMutexLocker lock(&g_mutex);
    g_mountSource = std::move(source);
}

TMountTable TDrive::CurrentMountTable()
{
    std::function<TMountTable()> source;
    {
        QMutexLocker lock(&g_mutex);
        // The source is copied under the lock and called after it is released, so a slow source
        // blocks nobody and one that calls SetMountTableSource cannot deadlock.
        source = g_mountSource;
    }
    return source ? source() : TMountTable::Read();
}

TDrive::TDrive(QChar letter) : m_letter(letter.toUpper())
{
    if (const std::optional<TDriveMapping> m = TDriveMap::Find(m_letter)) {
        // A letter whose entry has no mount point counts as unmapped, though its kind is kept.
        m_mapped = !m->mountPoint.isEmpty();
        m_kind = m->kind;
        m_root = m->mountPoint;
    }
}

TDrive::~TDrive() = default;

TDrive TDrive::FromPath(const QString &path)
{
    if (const std::optional<TDriveMapping> m = TDriveMap::FindHolding(path))
        return TDrive(m->letter);
    // No mapped letter holds the path, so this drive keeps a null letter and stays unmapped. An
    // ordinary fixed disk gets the kind Folder here and is therefore reported as "Fixed".
    TDrive drive;
    const TMountTable table = CurrentMountTable();
    if (const TMountEntry *mount = table.FindHolding(TMountTable::CleanPath(QDir(path).absolutePath()))) {
        drive.m_root = mount->mountPoint;
        drive.m_kind = kindOf(*mount);
    }
    return drive;
}

bool TDrive::IsMounted() const
{
    if (m_root.isEmpty())
        return false;
    // For a mapped drive of another kind an existing folder proves nothing, because the mount
    // folder can remain after the medium is gone; only the mount table tells.
    if (m_kind == TDriveKind::Folder || !m_mapped)
        return QFileInfo(m_root).isDir();
    return CurrentMountTable().IsMountPoint(m_root);
}

bool TDrive::IsRemovable() const
{
    return m_kind == TDriveKind::Card || m_kind == TDriveKind::Usb || m_kind == TDriveKind::Optical;
}

bool TDrive::IsReady() const
{
    return IsMounted() && hasEntry(m_root);
}

bool TDrive::IsWriteProtected() const
{
    if (!IsMounted() || !canRead(m_root))
        return true;
    const TMountEntry *mount = nullptr;
    const TMountTable table = CurrentMountTable();
    mount = table.FindHolding(m_root);
    if (mount && mount->ReadOnly())
        return true;
    // A failed query also arrives here as 0, so a drive whose free space is unknown counts as
    // write-protected.
    return GetFreeSpace() == 0;
}

std::uint64_t TDrive::GetFreeSpace() const
{
    if (m_root.isEmpty())
        return 0;
    return Services::FreeDiskBytes(m_root).value_or(0);
}

QString TDrive::GetDriveTypeName() const
{
    switch (m_kind) {
    case TDriveKind::Card:
    case TDriveKind::Usb: return QStringLiteral("Removeable");
    case TDriveKind::Optical: return QStringLiteral("CDRom");
    case TDriveKind::Folder: return QStringLiteral("Fixed");
    case TDriveKind::Network: return QStringLiteral("Network");
    case TDriveKind::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

} // namespace pelvaro
