#pragma once

// The real transport: SG_IO on the optical drives of the SCSI layer (sysfs types 5
// and 4), each opened read-write and non-blocking, so that an empty drive opens
// and the tray is never locked. The user needs to be in group "cdrom".

#include "uscsitransport.h"

#include <map>

struct sg_io_hdr;

namespace pelvaro {

class TSgIoTransport : public IScsiTransport
{
public:
    // Scans SysfsRoot ("/sys/bus/scsi/devices" unless given) and DevRoot ("/dev").
    explicit TSgIoTransport(const QString &sysfsRoot = QString(), const QString &devRoot = QString());
    ~TSgIoTransport() override;

    QString Name() const override { return QStringLiteral("SG_IO"); }
    const std::vector<TScsiDrive> &Drives() const override { return m_drives; }
    TScsiResult Execute(int adapter, int target, int lun, TScsiCommand &command, bool closeAfter) override;

    // What a finished SG_IO request means for the caller: IoctlResult and Error are
    // those of the ioctl, Opcode the command's first byte.
    static TScsiResult MapResult(const sg_io_hdr &header, int ioctlResult, int error, quint8 opcode);
    // The time-out sent with a command: at least 10 s.
    static unsigned int TimeoutFor(int timeoutMs);

private:
    std::vector<TScsiDrive> m_drives;
    std::map<QString, int> m_handles; // device -> open descriptor
};

} // namespace pelvaro
