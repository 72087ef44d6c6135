/*
 * Follows a media change from recorded udev properties, or from a folder appearing on disk, to the
 * letter notices that handlers receive. The filter test feeds events and mount tables by hand, in
 * both orders, because an arrival is told only once the letter's mount point is mounted. The other
 * tests go through the one TMediaEvents instance, which passes letters on to TCDEvents objects.
 * That instance, the drive map source and the error dialog shower are shared by the process, so
 * each test undoes what it set or started.
 */
#include "support/testsupport.h"
#include "system/platform/ucdevents.h"
#include "system/platform/udrivemap.h"
#include "system/platform/umediaevents.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QFileSystemWatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace tst_mediaevents {

using namespace pelvaro;

namespace {

// Turns the event loop until the condition holds (file notices arrive from the kernel).
template <typename F>
bool waitFor(F condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition comes first, so one that already holds returns without turning the loop; a
    // notice that never comes ends the wait after 10 seconds.
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::yieldCurrentThread();
    }
    // Asked once more, so a notice handled in the last turn counts even when the time has run out.
    return condition();
}

// Events as `udevadm monitor --udev --property` prints them: the action line,
// then NAME=value lines.
struct Recorded
{
    QString action;
    QMap<QString, QString> props;
};

Recorded parse(const char *text)
{
    Recorded r;
    const QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString l = line.trimmed();
        // The heading line is skipped even if its device path held an equals sign. A value keeps
        // everything after the first one: "A=b=c" gives A the value "b=c".
        if (!l.startsWith(QLatin1String("UDEV")) && l.contains(u'='))
            r.props.insert(l.section(u'=', 0, 0), l.section(u'=', 1));
    }
    // Comes from the properties, not from the heading, and is empty when there is no ACTION line.
    r.action = r.props.value(QStringLiteral("ACTION"));
    return r;
}

const char *kCardIn = R"(UDEV  [1234.5] change   /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdc (block)
ACTION=change
DEVNAME=/dev/sdc
DEVTYPE=disk
DISK_MEDIA_CHANGE=1
ID_PATH=pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0
ID_MODEL=Card_Reader
ID_PART_TABLE_TYPE=dos
SUBSYSTEM=block)";
// Differs from kCardIn in its properties only by the missing ID_PART_TABLE_TYPE; action, device
// and DISK_MEDIA_CHANGE are the same.
const char *kCardOut = R"(UDEV  [1240.1] change   /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdc (block)
ACTION=change
DEVNAME=/dev/sdc
DEVTYPE=disk
DISK_MEDIA_CHANGE=1
ID_PATH=pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0
ID_MODEL=Card_Reader
SUBSYSTEM=block)";
// Has no DISK_MEDIA_CHANGE, though its ID_PATH is the one mapped to H below, so silence cannot
// come from a missing mapping.
const char *kStickIn = R"(UDEV  [1300.0] add      /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0/block/sdd (block)
ACTION=add
DEVNAME=/dev/sdd
DEVTYPE=disk
ID_PATH=pci-0000:00:14.0-usb-0:3:1.0-scsi-0:0:0:0
ID_FS_TYPE=vfat
SUBSYSTEM=block)";
// A partition carries the ID_PATH of its reader, so it fits the same mappings as the whole disk.
const char *kPartitionAdd = R"(UDEV  [1234.9] add      /devices/.../block/sdc/sdc1 (block)
ACTION=add
DEVNAME=/dev/sdc1
DEVTYPE=partition
ID_PATH=pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0
ID_FS_TYPE=vfat
SUBSYSTEM=block)";
const char *kDiscIn = R"(UDEV  [1400.0] change   /devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sr0 (block)
ACTION=change
DEVNAME=/dev/sr0
DEVTYPE=disk
DISK_MEDIA_CHANGE=1
ID_CDROM=1
ID_CDROM_MEDIA=1
ID_FS_TYPE=iso9660
ID_PATH=pci-0000:00:17.0-ata-3
SUBSYSTEM=block)";

TEST(MediaEventFilter, RecordedEventsGiveArrivalRemovalOrNothing)
{
    const QString cardPath = QStringLiteral("ID_PATH=pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0");
    // F stands before E, so taking the first match in list order would give the wrong letter.
    const std::vector<TDriveMapping> map{
        {QChar(u'F'), QStringLiteral("/media/card2"), TDriveKind::Card, cardPath}, // the same reader, twice
        {QChar(u'E'), QStringLiteral("/media/card"), TDriveKind::Card, cardPath},
        {QChar(u'G'), QStringLiteral("/media/cdrom"), TDriveKind::Optical, QStringLiteral("ID_PATH=pci-0000:00:17.0-ata-3")},
        {QChar(u'H'), QStringLiteral("/media/usb"), TDriveKind::Usb, QStringLiteral("ID_PATH=pci-0000:00:14.0-usb-0:3:1.0-scsi-0:0:0:0")},
    };
    const TMountTable none = TMountTable::Parse("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // The partition, not the whole disk, is mounted, and on E's mount point; F's is mounted in
    // none of these tables.
    const TMountTable cardMounted = TMountTable::Parse("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                       "70 1 8:33 / /media/card rw - vfat /dev/sdc1 rw\n");
    const TMountTable discMounted = TMountTable::Parse("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                       "71 1 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n");
    QStringList notices;
    TMediaEventFilter filter;
    filter.Notify = [&](bool arrived, QChar letter) { notices << (arrived ? u'+' : u'-') + QString(letter); };
    // The table passed in is the state of the mounts at the moment of the event, which lets each
    // step choose whether mount or event comes first.
    const auto feed = [&](const char *text, const TMountTable &mounts) {
        const Recorded r = parse(text);
        filter.OnUdevEvent(r.action, r.props, map, mounts);
    };

    feed(kCardIn, none);
    EXPECT_TRUE(notices.isEmpty()) << "not announced before it is mounted";
    feed(kPartitionAdd, none);
    // The arrival held back since kCardIn is released by the table change, with no further udev
    // event.
    filter.OnMountTableChanged(map, cardMounted);
    EXPECT_EQ(notices, QStringList{QStringLiteral("+E")}) << "the lowest matching letter, once mounted";
    filter.OnMountTableChanged(map, cardMounted);
    EXPECT_EQ(notices.size(), 1) << "announced once";
    // The table still lists the card, so the removal is told without waiting for the unmount.
    feed(kCardOut, cardMounted);
    EXPECT_EQ(notices.last(), QStringLiteral("-E"));

    notices.clear();
    feed(kStickIn, none);
    EXPECT_TRUE(notices.isEmpty()) << "a new whole device is no media change";
    // Nothing is left waiting, neither the stick nor the card announced earlier, so a later mount
    // cannot bring a late notice.
    EXPECT_TRUE(filter.Pending().isEmpty());

    feed(kDiscIn, discMounted);
    EXPECT_EQ(notices, QStringList{QStringLiteral("+G")}) << "already mounted: at once";
}

TEST(CDEvents, NoticesReachOnlyAssignedHandlersAndErrorsStayInside)
{
    // Each object leaves one of its two callbacks unset, and a notice for an unset one must be
    // passed over.
    TCDEvents arrivalsOnly;
    TCDEvents removalsOnly;
    QStringList seen;
    arrivalsOnly.AfterArrival = [&](QObject *sender, QChar letter) {
        EXPECT_EQ(sender, &arrivalsOnly);
        seen << QStringLiteral("arrival ") + letter;
    };
    removalsOnly.AfterRemove = [&](QObject *, QChar letter) {
        seen << QStringLiteral("remove ") + letter;
        // Thrown after the notice is recorded; the text must end up in the error dialog shower and
        // not leave Remove.
        throw Exception(QStringLiteral("handler failed"));
    };
    QStringList shown;
    SetErrorDialogShower([&](const QString &, const std::exception *e, int, bool) {
        // The shower may be called without an exception, which is recorded as an empty text.
        shown << (e ? ExceptionMessage(*e) : QString());
    });
    // A lower-case letter goes in and the handler gets "E".
    TMediaEvents::Instance().Insert(u'e');
    TMediaEvents::Instance().Remove(u'F');
    // The lambda refers to the local list shown, so it must be taken out before the test returns.
    SetErrorDialogShower(nullptr);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("arrival E"), QStringLiteral("remove F")}));
    EXPECT_EQ(shown, QStringList{QStringLiteral("handler failed")});
}

TEST(MediaEvents, FolderKindLetterAppearingAndVanishing)
{
    pelvaro::test::ScratchDir scratch;
    const QString folder = scratch.path() + QStringLiteral("/media/E");
    // Only the parent exists at the start, so the letter's own folder is not yet there to be
    // watched.
    QDir().mkpath(scratch.path() + QStringLiteral("/media"));
    TDriveMap::SetSource([folder] { return std::vector<TDriveMapping>{{QChar(u'E'), folder, TDriveKind::Folder, {}}}; });
    TMediaEvents &hub = TMediaEvents::Instance();
    // Started after the map is scripted and before the folder appears, so the change happens under
    // watch.
    hub.StartSystemSources();
    TCDEvents events;
    QStringList seen;
    events.AfterArrival = [&](QObject *, QChar l) { seen << u'+' + QString(l); };
    events.AfterRemove = [&](QObject *, QChar l) { seen << u'-' + QString(l); };
    QDir().mkpath(scratch.path() + QStringLiteral("/incoming"));
    // Renaming a finished folder into place makes it appear in a single step.
    QDir().rename(scratch.path() + QStringLiteral("/incoming"), folder);
    // The arrival must be seen before the folder is removed; otherwise both changes could fall
    // between two looks at the disk and leave no notice.
    EXPECT_TRUE(waitFor([&] { return seen.size() == 1; }));
    QDir(folder).removeRecursively();
    EXPECT_TRUE(waitFor([&] { return seen.size() == 2; }));
    // Stopped while the handlers and the list they write to still exist, and before the scripted
    // map is taken away.
    hub.StopSystemSources();
    TDriveMap::SetSource(nullptr);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("+E"), QStringLiteral("-E")}));
}

} // namespace

}  // namespace tst_mediaevents
