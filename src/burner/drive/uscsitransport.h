#pragma once

// One SCSI command to a drive and its outcome, as the drive access class sends it
// through the pass-through layer: the status of the request (1 complete, 4 error,
// 82h no device, ...), the host status (9 time-out, ...), the target status (2
// check condition, 8 busy, ...) and fixed-format sense data.

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace pelvaro {

enum class TDataDirection { None, In, Out };

namespace AspiStatus {
constexpr quint8 Pending = 0x00;
constexpr quint8 Complete = 0x01;
constexpr quint8 Aborted = 0x02;
constexpr quint8 Error = 0x04;
constexpr quint8 InvalidRequest = 0x80;
constexpr quint8 InvalidHostAdapter = 0x81;
constexpr quint8 NoDevice = 0x82;
constexpr quint8 NotOpen = 0xE2;
} // namespace AspiStatus

namespace HostStatus {
constexpr quint8 Ok = 0x00;
constexpr quint8 Timeout = 0x09;
constexpr quint8 DataOverrun = 0x12;
} // namespace HostStatus

namespace TargetStatus {
constexpr quint8 Good = 0x00;
constexpr quint8 CheckCondition = 0x02;
constexpr quint8 Busy = 0x08;
} // namespace TargetStatus

struct TScsiCommand
{
    std::array<quint8, 16> Cdb{};
    int CdbLength = 6;
    TDataDirection Direction = TDataDirection::None;
    char *Buffer = nullptr;
    int Length = 0;
    int TimeoutMs = 10000;
};

struct TScsiResult
{
    quint8 Aspi = AspiStatus::Complete;
    quint8 Host = HostStatus::Ok;
    quint8 Target = TargetStatus::Good;
    std::array<quint8, 32> Sense{};   // fixed format (response code 70h/71h)
    int Transferred = -1;             // bytes a data-in command delivered; -1 when unknown
};

// A drive the transport found.
struct TScsiDrive
{
    int Adapter = 0;
    int Target = 0;
    int Lun = 0;
    QByteArray Inquiry;               // the first 36 bytes of its INQUIRY data
    QString Letter;                   // "E", or empty when none is known
    QString Device;                   // "/dev/sr0", or the simulated drive's folder
};

class IScsiTransport
{
public:
    virtual ~IScsiTransport() = default;
    virtual QString Name() const = 0;
    // The drives, found once when the transport was made.
    virtual const std::vector<TScsiDrive> &Drives() const = 0;
    // Sends one command to the drive at Adapter:Target:Lun and waits for it.
    // CloseAfter closes the drive's handle afterwards.
    virtual TScsiResult Execute(int adapter, int target, int lun, TScsiCommand &command, bool closeAfter) = 0;
};

// Turns descriptor-format sense (72h/73h) into fixed format (70h/71h); fixed data
// is copied. Raw holds what the device returned.
std::array<quint8, 32> FixedSense(const quint8 *raw, int length);

} // namespace pelvaro
