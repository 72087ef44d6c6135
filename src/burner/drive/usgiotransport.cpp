/*
 * Finds the optical drives through sysfs and carries SCSI commands to them with the Linux SG_IO
 * ioctl. The constructor builds the drive list once and gives each drive the adapter, target and
 * LUN by which Execute later looks it up. Execute opens a device on first use, keeps its
 * descriptor in m_handles and hands the command to Send, which fills the sg_io_hdr. MapResult then
 * turns the ioctl's outcome and the header's status fields into a TScsiResult. A descriptor is
 * dropped when the device is gone or the caller asks for it; the destructor closes the rest.
 */
#include "usgiotransport.h"

#include "upassthrough.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pelvaro {

namespace {

constexpr unsigned int MinimumTimeoutMs = 10000;

int OpenDevice(const QString &device)
{
    const QByteArray path = QFile::encodeName(device);
    int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node that refuses write access is opened read-only instead, so the drive still answers the
    // commands the kernel permits on such a descriptor.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

// Needs an open descriptor. The sense buffer lives on this stack frame and header.sbp points into
// it, so MapResult has to run before the return.
TScsiResult Send(int fd, TScsiCommand &command)
{
    sg_io_hdr header;
    // Fields not set below must reach the kernel as zero: a stray iovec_count, for one, would make
    // it take dxferp for a scatter list.
    std::memset(&header, 0, sizeof header);
    quint8 sense[64] = {};
    header.interface_id = 'S';
    header.cmd_len = quint8(command.CdbLength);
    header.cmdp = command.Cdb.data();
    header.mx_sb_len = sizeof sense;
    header.sbp = sense;
    header.timeout = TSgIoTransport::TimeoutFor(command.TimeoutMs);
    header.dxfer_len = command.Direction == TDataDirection::None ? 0 : unsigned(command.Length);
    header.dxferp = command.Direction == TDataDirection::None ? nullptr : command.Buffer;
    header.dxfer_direction = command.Direction == TDataDirection::In    ? SG_DXFER_FROM_DEV
                             : command.Direction == TDataDirection::Out ? SG_DXFER_TO_DEV
                                                                        : SG_DXFER_NONE;
    int rc;
    do {
        rc = ::ioctl(fd, SG_IO, &header);
    } while (rc < 0 && errno == EINTR);
    // errno means something only after a failed call, so a successful one passes 0.
    return TSgIoTransport::MapResult(header, rc, rc < 0 ? errno : 0, command.Cdb[0]);
}

} // namespace

unsigned int TSgIoTransport::TimeoutFor(int timeoutMs)
{
    // A negative value becomes 0 before the cast, else it would turn into a huge unsigned number:
    // -1 gives 10000, while 30000 stays 30000.
    return std::max<unsigned int>(MinimumTimeoutMs, unsigned(std::max(0, timeoutMs)));
}

// The first match decides, and the tests go from the outside in: ioctl, host and driver, the
// drive's status, then the byte count. The time-out has to come before the general host status
// test, which would report it as 0x13.
TScsiResult TSgIoTransport::MapResult(const sg_io_hdr &header, int ioctlResult, int error, quint8 opcode)
{
    TScsiResult r;
    if (ioctlResult < 0) {
        // REZERO UNIT needs CAP_SYS_RAWIO; its result is ignored anyway.
        if (error == EPERM && opcode == 0x01)
            return r;
        // These errno values mean that the node or its device is gone. NoDevice makes Execute drop
        // the descriptor, while Error keeps it.
        r.Aspi = (error == ENODEV || error == ENXIO || error == ENOENT || error == EIO || error == EBADF)
                     ? AspiStatus::NoDevice
                     : AspiStatus::Error;
        r.Host = r.Aspi == AspiStatus::Error ? 0x13 : 0;
        return r;
    }
    const unsigned int hostStatus = header.host_status;
    const unsigned int driverStatus = header.driver_status & 0x0f;
    const unsigned int status = header.status & 0x7e;
    const bool timedOut = hostStatus == 0x03 /* DID_TIME_OUT */ || driverStatus == 0x06 /* DRIVER_TIMEOUT */;
    if (timedOut) {
        r.Aspi = AspiStatus::Error;
        r.Host = HostStatus::Timeout;
        return r;
    }
    if (hostStatus == 0x01 /* DID_NO_CONNECT */ || hostStatus == 0x04 /* DID_BAD_TARGET */) {
        r.Aspi = AspiStatus::NoDevice;
        return r;
    }
    if (hostStatus == 0x05 /* DID_ABORT */) {
        r.Aspi = AspiStatus::Aborted;
        return r;
    }
    if (hostStatus != 0) {
        r.Aspi = AspiStatus::Error;
        r.Host = hostStatus == 0x02 || hostStatus == 0x08 ? 0x0E /* bus reset */ : 0x13;
        return r;
    }
    // Sense bytes that arrive with a zero status but the driver's sense flag (0x08) count as a
    // check condition too.
    if (status == 0x02 || (status == 0 && header.sb_len_wr > 0 && (header.driver_status & 0x08))) {
        r.Aspi = AspiStatus::Error;
        r.Target = TargetStatus::CheckCondition;
        r.Sense = FixedSense(header.sbp, header.sb_len_wr);
        return r;
    }
    if (status != 0) {
        r.Aspi = AspiStatus::Error;
        r.Target = quint8(status);
        return r;
    }
    // A READ or WRITE that moved fewer bytes than asked did not do its work.
    if (header.resid > 0 && (opcode == 0x28 || opcode == 0x2A)) {
        r.Aspi = AspiStatus::Error;
        r.Host = HostStatus::DataOverrun;
        return r;
    }
    // resid is the part that was not moved: 96 bytes asked with resid 60 gives 36.
    if (header.dxfer_direction == SG_DXFER_FROM_DEV && header.resid >= 0 && unsigned(header.resid) <= header.dxfer_len)
        r.Transferred = int(header.dxfer_len) - header.resid;
    return r;
}

// Works in two passes, because the adapter numbers are known only after all hosts with drives have
// been collected.
TSgIoTransport::TSgIoTransport(const QString &sysfsRoot, const QString &devRoot)
{
    const QString sysfs = sysfsRoot.isEmpty() ? QStringLiteral("/sys/bus/scsi/devices") : sysfsRoot;
    const QString dev = devRoot.isEmpty() ? QStringLiteral("/dev") : devRoot;
    struct Found
    {
        int host, target, lun;
        QString device;
        QByteArray inquiry;
    };
    std::vector<Found> found;
    const QStringList entries = QDir(sysfs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        // Units are named host:channel:target:lun, such as 2:0:0:0. Entries such as host2 or
        // target2:0:0 do not give four parts and are passed over.
        const QStringList hctl = name.split(u':');
        if (hctl.size() != 4)
            continue;
        QFile typeFile(sysfs + u'/' + name + QStringLiteral("/type"));
        if (!typeFile.open(QIODevice::ReadOnly))
            continue;
        const int type = typeFile.readAll().trimmed().toInt();
        if (type != 5 && type != 4)
            continue;
        // The block node of an optical drive, else its generic node.
        QString node;
        for (const char *sub : {"block", "scsi_generic"}) {
            const QStringList nodes =
                QDir(sysfs + u'/' + name + u'/' + QString::fromLatin1(sub)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (!nodes.isEmpty()) {
                node = dev + u'/' + nodes.first();
                break;
            }
        }
        if (node.isEmpty())
            continue;
        // The standard INQUIRY fields as the kernel keeps them: no command is sent
        // while scanning, so a drive the user may not open is still listed.
        auto text = [&](const char *file, int size) {
            QFile f(sysfs + u'/' + name + u'/' + QString::fromLatin1(file));
            QByteArray value = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            while (value.endsWith('\n'))
                value.chop(1);
            // Cut or padded to the exact width, so that vendor, model and revision start at bytes
            // 8, 16 and 32 of the 36-byte inquiry.
            return value.leftJustified(size, ' ', true);
        };
        QByteArray inquiry(8, '\0');
        inquiry[0] = char(type);
        inquiry[1] = char(0x80);
        inquiry += text("vendor", 8) + text("model", 16) + text("rev", 4);
        found.push_back({hctl[0].toInt(), hctl[2].toInt(), hctl[3].toInt(), node, inquiry});
    }
    // The adapter is the index of the drive's SCSI host among the hosts with drives.
    std::vector<int> hosts;
    for (const Found &f : found)
        hosts.push_back(f.host);
    // std::unique removes only neighbouring duplicates, hence the sort: hosts 4, 1, 4 become 1, 4,
    // and host 4 is adapter 1.
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    for (const Found &f : found) {
        const int adapter = int(std::find(hosts.begin(), hosts.end(), f.host) - hosts.begin());
        // Each part of the address is kept to one digit; drives beyond that are left out of the
        // list.
        if (adapter > 9 || f.target > 9 || f.lun > 9)
            continue;
        TScsiDrive drive;
        drive.Adapter = adapter;
        drive.Target = f.target;
        drive.Lun = f.lun;
        drive.Device = f.device;
        drive.Letter = TPassThrough::DriveLetter(f.device);
        drive.Inquiry = f.inquiry;
        // The drive's own INQUIRY data when it can be opened; the kernel's copy else.
        const int fd = OpenDevice(f.device);
        if (fd >= 0) {
            char inquiry[96] = {};
            TScsiCommand command;
            command.Cdb[0] = 0x12;
            command.Cdb[4] = sizeof inquiry;
            command.CdbLength = 6;
            command.Direction = TDataDirection::In;
            command.Buffer = inquiry;
            command.Length = sizeof inquiry;
            if (Send(fd, command).Aspi == AspiStatus::Complete)
                drive.Inquiry = QByteArray(inquiry, 36);
            ::close(fd);
        }
        m_drives.push_back(drive);
    }
}

TSgIoTransport::~TSgIoTransport()
{
    for (const auto &[device, fd] : m_handles)
        ::close(fd);
}

// Changes the caller's command block (its LUN bits) as well as the buffer. An unknown address or a
// failed open gives NoDevice without sending anything.
TScsiResult TSgIoTransport::Execute(int adapter, int target, int lun, TScsiCommand &command, bool closeAfter)
{
    const auto drive = std::find_if(m_drives.begin(), m_drives.end(), [&](const TScsiDrive &d) {
        return d.Adapter == adapter && d.Target == target && d.Lun == lun;
    });
    TScsiResult result;
    if (drive == m_drives.end()) {
        result.Aspi = AspiStatus::NoDevice;
        return result;
    }
    auto handle = m_handles.find(drive->Device);
    if (handle == m_handles.end()) {
        const int fd = OpenDevice(drive->Device);
        if (fd < 0) {
            result.Aspi = AspiStatus::NoDevice;
            return result;
        }
        handle = m_handles.emplace(drive->Device, fd).first;
    }
    command.Cdb[1] &= 0x1f; // no LUN bits: the kernel addresses the unit
    result = Send(handle->second, command);
    // After NoDevice the next command opens the node afresh instead of using a dead descriptor.
    if (closeAfter || result.Aspi == AspiStatus::NoDevice) {
        ::close(handle->second);
        m_handles.erase(handle);
    }
    return result;
}

} // namespace pelvaro
