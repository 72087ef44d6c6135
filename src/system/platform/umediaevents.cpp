/*
 * Udev events of block devices and changes of the mount table become arrival and removal signals
 * here, keyed by drive letter. Either source may be first with its news, so the filter keeps a
 * letter pending until its mount point is in the table. Private owns the descriptors and notifiers
 * and hands the filter the drive map and mount table at each event. Folder letters bypass the
 * filter: their present state is compared with the one last seen. Whatever the source, the notice
 * ends in MediaArrived or MediaRemoved on the hub.
 */
#include "umediaevents.h"

#include "udrive.h"
#include "udrivemap.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <utility>

namespace pelvaro {

// --- the filter ---------------------------------------------------------------

bool TMediaEventFilter::IsMediaChange(const QString &action, const QMap<QString, QString> &p)
{
    // The kernel announces a new medium in an existing drive as a change of the
    // whole disk with DISK_MEDIA_CHANGE; a stick plugged in is an "add".
    return action == QLatin1String("change") && p.value(QStringLiteral("DISK_MEDIA_CHANGE")) == QLatin1String("1");
}

bool TMediaEventFilter::HasMedia(const QMap<QString, QString> &p)
{
    // An optical drive states its medium outright. A blank disc has neither a file system nor a
    // partition table, so the test further down would miss it.
    if (p.contains(QStringLiteral("ID_CDROM")))
        return p.value(QStringLiteral("ID_CDROM_MEDIA")) == QLatin1String("1");
    // In other devices a file system or a partition table is the sign of a medium; with neither,
    // the change is treated as a removal.
    return !p.value(QStringLiteral("ID_FS_TYPE")).isEmpty() || !p.value(QStringLiteral("ID_PART_TABLE_TYPE")).isEmpty();
}

QChar TMediaEventFilter::LowestMatchingLetter(const QMap<QString, QString> &p, const std::vector<TDriveMapping> &map)
{
    // The null character means that no letter has matched yet. The map may be in any order: with E
    // before D and both matching, D replaces E.
    QChar lowest;
    for (const TDriveMapping &m : map)
        if (m.kind != TDriveKind::Folder && m.MatchesDevice(p) && (lowest.isNull() || m.letter < lowest))
            lowest = m.letter;
    return lowest;
}

void TMediaEventFilter::OnUdevEvent(const QString &action, const QMap<QString, QString> &p,
                                    const std::vector<TDriveMapping> &map, const TMountTable &mounts)
{
    if (!IsMediaChange(action, p))
        return;
    const QChar letter = LowestMatchingLetter(p, map);
    if (letter.isNull())
        return;
    // An arrival has to wait for its mount, a removal is announced at once, even when no arrival
    // was announced before it.
    if (HasMedia(p)) {
        m_pending.insert(letter);
        // The mount may be in the table already, and then no later table change would fire this
        // letter.
        OnMountTableChanged(map, mounts);
    } else {
        // A medium taken out before it was mounted must not be announced as arrived by a later
        // mount.
        m_pending.remove(letter);
        if (Notify)
            Notify(false, letter);
    }
}

void TMediaEventFilter::OnMountTableChanged(const std::vector<TDriveMapping> &map, const TMountTable &mounts)
{
    // The walk goes over the map and not over the pending set, so letters can be taken out of the
    // set on the way. A pending letter that is not mounted yet stays for the next change.
    for (const TDriveMapping &m : map) {
        if (!m_pending.contains(m.letter) || !mounts.IsMountPoint(m.mountPoint))
            continue;
        // Taken out before the call, so one insertion gives one notice even if the receiver leads
        // back here.
        m_pending.remove(m.letter);
        if (Notify)
            Notify(true, m.letter);
    }
}

// --- the hub --------------------------------------------------------------------

struct TMediaEvents::Private
{
    // The hub that owns this object; the folder notices are emitted through it.
    TMediaEvents *q = nullptr;
    TMediaEventFilter filter;
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    std::unique_ptr<QSocketNotifier> udevNotifier;
    int mountFd = -1;
    std::unique_ptr<QSocketNotifier> mountNotifier;
    std::unique_ptr<QFileSystemWatcher> folders;
    // Whether each folder letter's folder was there at the last look; only a difference from this
    // gives a notice.
    QMap<QChar, bool> folderPresent;
    bool running = false;

    void ReadUdev()
    {
        // The device comes with a reference that belongs to this method; null means there was
        // nothing to receive.
        udev_device *device = udev_monitor_receive_device(monitor);
        if (!device)
            return;
        QMap<QString, QString> props;
        for (udev_list_entry *e = udev_device_get_properties_list_entry(device); e; e = udev_list_entry_get_next(e))
            props.insert(QString::fromUtf8(udev_list_entry_get_name(e)), QString::fromUtf8(udev_list_entry_get_value(e)));
        const QString action = QString::fromUtf8(udev_device_get_action(device));
        // Action and properties are copies by now, so the device can go before the filter runs.
        udev_device_unref(device);
        filter.OnUdevEvent(action, props, TDriveMap::Load(), TDrive::CurrentMountTable());
    }

    void MountsChanged()
    {
        // The table changed; rewinding re-arms the notice.
        if (mountFd >= 0) {
            char buffer[4096];
            ::lseek(mountFd, 0, SEEK_SET);
            // Reads to the end and drops the bytes; the filter gets its table from
            // CurrentMountTable.
            while (::read(mountFd, buffer, sizeof buffer) > 0) {
            }
        }
        if (!filter.Pending().isEmpty())
            filter.OnMountTableChanged(TDriveMap::Load(), TDrive::CurrentMountTable());
    }

    void WatchFolders()
    {
        folders = std::make_unique<QFileSystemWatcher>();
        folderPresent.clear();
        for (const TDriveMapping &m : TDriveMap::Load()) {
            if (m.kind != TDriveKind::Folder || m.mountPoint.isEmpty())
                continue;
            // The state at the start is only recorded, so a folder that is already there causes no
            // arrival notice.
            folderPresent.insert(m.letter, QFileInfo(m.mountPoint).isDir());
            // A folder that does not exist cannot be watched, but its parent changes when it
            // appears or vanishes: for /media/cards/a the watch is on /media/cards.
            const QString parent = QFileInfo(m.mountPoint).absolutePath();
            if (QFileInfo(parent).isDir())
                folders->addPath(parent);
        }
        QObject::connect(folders.get(), &QFileSystemWatcher::directoryChanged, q, [this](const QString &) { FoldersChanged(); });
    }

    void FoldersChanged()
    {
        // The watcher names a parent, which several letters may share, so all recorded folder
        // letters are compared again.
        for (const TDriveMapping &m : TDriveMap::Load()) {
            if (m.kind != TDriveKind::Folder || !folderPresent.contains(m.letter))
                continue;
            const bool now = QFileInfo(m.mountPoint).isDir();
            if (now == folderPresent.value(m.letter))
                continue;
            folderPresent[m.letter] = now;
            if (now)
                emit q->MediaArrived(m.letter);
            else
                emit q->MediaRemoved(m.letter);
        }
    }

    void Stop()
    {
        // The notifiers go first, because they must not watch descriptors that are closed below.
        // The pointers and the descriptor are reset afterwards, so a second call finds nothing to
        // release.
        udevNotifier.reset();
        mountNotifier.reset();
        folders.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
        monitor = nullptr;
        context = nullptr;
        if (mountFd >= 0)
            ::close(mountFd);
        mountFd = -1;
        running = false;
    }
};

namespace {
TMediaEvents *g_mediaEvents = nullptr; // the station's lives until the process ends
}

TMediaEvents &TMediaEvents::Instance()
{
    if (!g_mediaEvents)
        g_mediaEvents = new TMediaEvents;
    return *g_mediaEvents;
}

void TMediaEvents::FreeInstance()
{
    // The pointer is null before the destructor runs, so nobody gets the dying hub from Instance.
    delete std::exchange(g_mediaEvents, nullptr);
}

TMediaEvents::TMediaEvents() : d(std::make_unique<Private>())
{
    d->q = this;
    // The filter lives inside the hub's own Private, so the captured pointer is valid as long as
    // the filter can call it.
    d->filter.Notify = [this](bool arrived, QChar letter) {
        if (arrived)
            emit MediaArrived(letter);
        else
            emit MediaRemoved(letter);
    };
}

TMediaEvents::~TMediaEvents()
{
    d->Stop();
}

bool TMediaEvents::SystemSourcesRunning() const
{
    return d->running;
}

void TMediaEvents::StartSystemSources()
{
    if (d->running)
        return;
    // Set before the sources are opened and kept when one of them fails: another start tries again
    // only after a stop.
    d->running = true;
    d->context = udev_new();
    // The "udev" source delivers events after the rules have run, with the ID_ properties that
    // HasMedia reads; the kernel's raw events lack them.
    if (d->context)
        d->monitor = udev_monitor_new_from_netlink(d->context, "udev");
    // The filter has to be in place before receiving is enabled, as that step installs it on the
    // socket.
    if (d->monitor && udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "block", nullptr) >= 0
        && udev_monitor_enable_receiving(d->monitor) >= 0) {
        d->udevNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(d->monitor), QSocketNotifier::Read);
        connect(d->udevNotifier.get(), &QSocketNotifier::activated, this, [this] { d->ReadUdev(); });
    } else {
        LogWarning(QStringLiteral("Media events: the udev monitor is not available; only folders are watched"));
    }
    d->mountFd = ::open(QFile::encodeName(TMountTable::DefaultFile()).constData(), O_RDONLY | O_CLOEXEC);
    if (d->mountFd >= 0) {
        // The kernel reports a changed mount table as an exceptional condition. The file is
        // readable at all times, so a Read notifier would fire without end.
        d->mountNotifier = std::make_unique<QSocketNotifier>(d->mountFd, QSocketNotifier::Exception);
        connect(d->mountNotifier.get(), &QSocketNotifier::activated, this, [this] { d->MountsChanged(); });
        // Letters still pending from before an earlier stop are checked against the present table.
        d->MountsChanged();
    }
    d->WatchFolders();
}

void TMediaEvents::StopSystemSources()
{
    d->Stop();
}

void TMediaEvents::Insert(QChar letter)
{
    // By hand there is no filter and no wait for a mount; "e" is announced as "E".
    emit MediaArrived(letter.toUpper());
}

void TMediaEvents::Remove(QChar letter)
{
    emit MediaRemoved(letter.toUpper());
}

} // namespace pelvaro
