/*
 * Drives one selected optical recorder with SCSI commands and keeps what it reports. Each command
 * method fills a command block, and all of them, directly or through Simple, DataIn and DataOut,
 * end in ExecuteCommand, the one place that calls the pass-through layer. The layer must be open
 * and SetDevice must have chosen a drive before commands are sent. ExecuteCommand replaces the
 * last error, sense data and transfer count each time, and ModePage, LastDeviceGone and
 * WaitForReady depend on them, so they must be asked before another command runs.
 */
#include "uscsidevice.h"
#include "burner/ubyteorder.h"

#include "upassthrough.h"
#include "usensetext.h"

#include "system/uplatform.h"

#include <QThread>
#include <algorithm>
#include <cstring>

namespace pelvaro {

using namespace byteorder;

namespace {

// Shared by all device objects of the process. WaitForReady skips some of its steps when it says
// DVD-RAM.
std::atomic<quint8> g_lastDiscType{dtUnknown};


// Where a mode page starts in a MODE SENSE (10) reply: after the 8-byte header and
// the block descriptors it announces.
int PageOffset(const QByteArray &reply)
{
    // Bytes 6 and 7 of the header hold the length of the block descriptors: 0 puts the page at
    // byte 8, a length of 8 puts it at byte 16.
    return 8 + BE16(reply, 6);
}

} // namespace

TSCSIDevice::TSCSIDevice(QObject *owner)
    : QObject(owner)
{
    // With the layer still closed the list stays empty until InitializeASPI succeeds.
    if (TPassThrough::IsOpen())
        ScanDevices();
}

TSCSIDevice::~TSCSIDevice() = default;

quint8 TSCSIDevice::LastDiscType()
{
    return g_lastDiscType;
}

void TSCSIDevice::SetLastDiscType(quint8 type)
{
    g_lastDiscType = type;
}

bool TSCSIDevice::ASPIInitialized() const
{
    return TPassThrough::IsOpen();
}

bool TSCSIDevice::InitializeASPI(bool internal, const QString &dllPath)
{
    bool ok = false;
    try {
        ok = TPassThrough::Initialize(internal, dllPath);
    } catch (...) {
        // An exception counts as a failed opening; the device list is then left as it was.
        ok = false;
    }
    if (ok)
        ScanDevices();
    return ok;
}

void TSCSIDevice::DebugMessage(const QString &text, int level)
{
    if (OnDebugMessage)
        OnDebugMessage(this, text, level);
}

void TSCSIDevice::ScanDevices()
{
    DeviceList.clear();
    if (DoDebug)
        DebugMessage(QStringLiteral(">>> ") + TPassThrough::Name(), 1);
    const std::vector<TScsiDrive> drives = TPassThrough::Drives();
    for (int adapter = 0; adapter < TPassThrough::AdapterCount(); ++adapter) {
        if (DoDebug)
            DebugMessage(QStringLiteral(">>> PELVARO SCSI   (SG %1)").arg(adapter), 1);
        for (const TScsiDrive &d : drives) {
            // Vendor, product and revision end at byte 35, so a shorter inquiry cannot supply the
            // text below.
            if (d.Adapter != adapter || d.Inquiry.size() < 36)
                continue;
            // The low five bits are the device type: 5 is a CD/DVD drive, 4 a write-once device,
            // which is listed but marked.
            const int type = quint8(d.Inquiry[0]) & 0x1f;
            if (type != 5 && type != 4)
                continue;
            // Gives a text such as "0:1:0,D: " with the names after it. SetDevice expects adapter,
            // target and lun at positions 0, 2 and 4 of this form.
            QString text = QStringLiteral("%1:%2:%3,%4: ")
                               .arg(d.Adapter)
                               .arg(d.Target)
                               .arg(d.Lun)
                               .arg(d.Letter.isEmpty() ? QStringLiteral("?") : d.Letter.left(1).toUpper());
            text += QString::fromLatin1(d.Inquiry.mid(8, 28));
            if (type == 4)
                text += QStringLiteral(" (not supported)");
            DeviceList << text;
        }
    }
    m_lastError.clear();
}

QString TSCSIDevice::GetDriveLetter() const
{
    for (const TScsiDrive &d : TPassThrough::Drives()) {
        if (d.Adapter == m_adapter && d.Target == m_target && d.Lun == m_lun)
            return d.Letter.left(1).toUpper();
    }
    return QString();
}

void TSCSIDevice::ClearSelection()
{
    // 254 lies beyond the single digits SetDevice accepts, and 127 beyond the 31 a five-bit device
    // type can reach, so neither can be mistaken for a real drive.
    m_adapter = m_target = m_lun = 254;
    m_peripheralType = 127;
    DeviceId.clear();
    DeviceName.clear();
}

void TSCSIDevice::SetDevice(const QString &deviceId)
{
    // The writer's commands go to the selected drive: it stays until the burn ends.
    if (DeviceLocked()) {
        DebugMessage(QStringLiteral(">>> RECORDER IS WRITING, DEVICE CANNOT CHANGE"), 0);
        return;
    }
    const QString invalid = QStringLiteral("INVALID DEVICE ID / NOT A CD OR DVD DRIVE");
    // Position 4 must exist for the lun. An empty id is the regular way to deselect and gives no
    // message.
    if (deviceId.size() <= 4) {
        ClearSelection();
        if (!deviceId.isEmpty())
            DebugMessage(invalid, 0);
        return;
    }
    const QChar a = deviceId.at(0), t = deviceId.at(2), l = deviceId.at(4);
    // One digit per part: "10:0:0" has a colon at position 2 and is refused.
    if (!a.isDigit() || !t.isDigit() || !l.isDigit()) {
        ClearSelection();
        DebugMessage(invalid, 0);
        return;
    }
    // The address has to be set before the queries below, because ExecuteCommand sends to these
    // three fields.
    m_adapter = a.digitValue();
    m_target = t.digitValue();
    m_lun = l.digitValue();
    DeviceId = deviceId;
    ReadCapabilities();
    QByteArray inquiry;
    if (Inquiry(inquiry) && inquiry.size() >= 36) {
        QByteArray name = inquiry.mid(8, 8) + ' ' + inquiry.mid(16, 16) + ' ' + inquiry.mid(32, 4);
        for (char &c : name) {
            // Control characters in the drive's reply would spoil the displayed name, so they
            // become blanks.
            if (quint8(c) < 0x20)
                c = ' ';
        }
        DeviceName = QString::fromLatin1(name);
        m_peripheralType = quint8(inquiry[0]) & 0x1f;
    } else {
        // The reason of the failure is shown in place of the name, and type 127 leads to the exit
        // below.
        DeviceName = m_lastError;
        m_peripheralType = 127;
    }
    if (m_peripheralType != 5 && m_peripheralType != 4) {
        DebugMessage(invalid, 0);
        return;
    }
    const QString product = QString::fromLatin1(inquiry.mid(16, 16));
    const QString vendor = QString::fromLatin1(inquiry.mid(8, 8));
    const QString trimmed = product.trimmed();
    if (trimmed == QStringLiteral("CD-W512EB")) {
        m_modelForcedBufe = true;
        DeviceCapabilities |= 1u << dcUnderrunProtection;
    }
    m_modelLsV = trimmed == QStringLiteral("CRX175E") || trimmed == QStringLiteral("CD-RW  CRX800E");
    // The last two names are compared untrimmed: the product field is 16 characters wide, so they
    // carry its trailing blank.
    m_modelPollUnit = trimmed.startsWith(QStringLiteral("UJDA")) || vendor.trimmed().startsWith(QStringLiteral("TDK"))
                      || product == QStringLiteral("DVD-RW  DVR-103 ") || product == QStringLiteral("DVD-RW  DVR-104 ");
    m_modelNoImmediateClose = trimmed == QStringLiteral("CDRW321040X");
    if (OnDeviceChange)
        OnDeviceChange(this);
    TestWriteModes();
}

void TSCSIDevice::TestWriteModes()
{
    // Write types in the order they are tried: 3 raw, 2 session at once, 1 track at once.
    // m_writeModes uses the same index, so entry 0 stands for raw.
    const int types[3] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        m_writeModes[i] = false;
        QByteArray reply;
        if (!ModeSense10(0x05, 512, reply))
            continue;
        // Bytes 2 to 15 are set below: a page that does not hold them is a drive error.
        QByteArray page = ModePage(reply, 0x05, 14);
        if (page.isEmpty())
            continue;
        // Only the low four bits hold the write type; the upper flags stay as the drive reported
        // them.
        page[2] = char((quint8(page[2]) & 0xf0) | types[i]);
        page[3] = 0;
        page[4] = char(i == 0 ? 1 : 0);
        page[8] = 0;
        page[14] = 0;
        // Bytes 14 and 15 form one big-endian number, here 150.
        page[15] = char(150);
        // The eight zeros are the parameter header without block descriptors. The drive's
        // acceptance is the test result, and the last accepted type stays set in the drive.
        m_writeModes[i] = ModeSelect10(QByteArray(8, '\0') + page);
    }
}

bool TSCSIDevice::ReadCapabilities()
{
    // Starts from nothing, except for the underrun bit of a model known to have it, which the
    // drive's own pages need not report.
    DeviceCapabilities &= (m_modelForcedBufe ? (1u << dcUnderrunProtection) : 0u);
    DeviceMaxReadSpeed = DeviceMaxWriteSpeed = 0;
    QByteArray reply;
    // 0xAA is page 0x2A with the upper bits 10, which ask for the default values; the current ones
    // are read further down.
    if (ModeSense10(0xAA, 255, reply)) {
        // Read up to byte 21: the page must hold it.
        const QByteArray p = ModePage(reply, 0x2A, 20);
        if (!p.isEmpty()) {
            const quint8 read = quint8(p[2]);
            const quint8 write = quint8(p[3]);
            auto set = [this](bool on, TDeviceCapability c) {
                if (on)
                    DeviceCapabilities |= 1u << c;
            };
            set(read & 0x01, dcReadCDR);
            set(read & 0x02, dcReadCDRW);
            set(read & 0x04, dcReadMethod2);
            set(read & 0x08, dcReadDVD);
            set(read & 0x10, dcReadDVDR);
            set(read & 0x10, dcReadDVDRW);
            set(read & 0x20, dcReadDVDRAM);
            set(write & 0x01, dcWriteCDR);
            set(write & 0x02, dcWriteCDRW);
            set(write & 0x04, dcTestWrite);
            set(write & 0x10, dcWriteDVDR);
            set(write & 0x10, dcWriteDVDRW);
            set(write & 0x20, dcWriteDVDRAM);
            set(quint8(p[4]) & 0x80, dcUnderrunProtection);
            // Bytes 18 and 8 are the highest write and read speeds in kilobytes per second.
            DeviceMaxWriteSpeed = BE16(p, 18);
            DeviceMaxReadSpeed = BE16(p, 8);
            if (HasCapability(dcWriteDVDRAM)) {
                // A DVD-RAM writer that reports 0 still gets a nonzero speed.
                DeviceMaxWriteSpeed = std::max<quint16>(DeviceMaxWriteSpeed, 1);
                DeviceMaxReadSpeed = std::max<quint16>(DeviceMaxReadSpeed, 1);
            }
        }
        QByteArray page30;
        // Only the presence of the page counts, not its content, hence the minimum length of 0.
        if (ModeSense10(0x30, 128, page30) && !ModePage(page30, 0x30, 0).isEmpty())
            DeviceCapabilities |= 1u << dcUnderrunProtection;
        QByteArray config;
        // Type 2 asks for this one feature. Its descriptor follows the 8-byte header, so bytes 8
        // and 9 must repeat the code; a reply without the feature fails that comparison. Byte 12
        // is the first byte of the feature's own data and tells whether writing is possible.
        if (GetConfiguration(2, 0x2A, 114, config) && BE16(config, 8) == 0x2A) {
            DeviceCapabilities |= (1u << dcReadDVDPlusR) | (1u << dcReadDVDPlusRW);
            if (config.size() > 12 && quint8(config[12]) == 1)
                DeviceCapabilities |= (1u << dcWriteDVDPlusR) | (1u << dcWriteDVDPlusRW);
        }
        if (GetConfiguration(2, 0x2F, 114, config) && BE16(config, 8) == 0x2F) {
            DeviceCapabilities |= (1u << dcReadDVDR) | (1u << dcReadDVDRW);
            if (config.size() > 12 && quint8(config[12]) == 1)
                DeviceCapabilities |= (1u << dcWriteDVDR) | (1u << dcWriteDVDRW);
        }
    }
    QByteArray current;
    // This query alone decides the return value; capabilities found above stay set even when it
    // fails.
    if (!ModeSense10(0x2A, 128, current))
        return false;
    const QByteArray p = ModePage(current, 0x2A, 20);
    if (p.isEmpty())
        return false;
    quint16 maxWrite = BE16(p, 18);
    quint16 curWrite = BE16(p, 20);
    // A drive that reports 0 for either write speed gets 1385 instead, so neither value stays 0.
    if (maxWrite == 0)
        maxWrite = 1385;
    if (curWrite == 0)
        curWrite = 1385;
    m_currentWriteSpeed = curWrite;
    m_pageMaxReadSpeed = BE16(p, 8);
    // The page gives the buffer in units of 1,024 bytes: 2,048 becomes 2,097,152.
    DeviceBufferSize = quint32(BE16(p, 12)) * 1024;
    // Default and current values can differ; the higher one is kept.
    DeviceMaxWriteSpeed = std::max(DeviceMaxWriteSpeed, maxWrite);
    DeviceMaxReadSpeed = std::max(DeviceMaxReadSpeed, m_pageMaxReadSpeed);
    return true;
}

void TSCSIDevice::SetWriteSpeed(quint16 speed)
{
    // Remembered even if the drive refuses the speed, since the result of the command is not
    // looked at.
    m_writeSpeed = speed;
    SetCdSpeed(ReadSpeed, speed);
}

quint8 TSCSIDevice::ExecuteCommand(TScsiCommand &command, int timeoutMs)
{
    // While a burn runs only its writer sends commands; the outcome of its last
    // command (text, sense, busy flag) stays untouched by a refused one.
    QThread *owner = m_ownerThread;
    if (owner && QThread::currentThread() != owner) {
        DebugMessage(QStringLiteral(">>> RECORDER IS WRITING, COMMAND %1 REFUSED").arg(command.Cdb[0], 2, 16, QChar(u'0')).toUpper(), 0);
        return AspiStatus::InvalidRequest;
    }
    // Everything an earlier command left is cleared first, so an old sense code cannot be taken
    // for this command's answer.
    m_lastError.clear();
    m_busy = false;
    m_lastSense.fill(0);
    // -1 means the number of bytes is unknown; DataIn and ModePage then go by the requested
    // length.
    m_lastTransferred = -1;
    if (!TPassThrough::IsOpen() || !Selected()) {
        m_lastError = QStringLiteral("NO DEVICE");
        m_lastAspi = AspiStatus::NotOpen;
        return AspiStatus::NotOpen;
    }
    // Shorter limits are raised: TestUnitReady(5000) runs with 10,000 ms.
    command.TimeoutMs = std::max(timeoutMs, 10000);
    const TScsiResult r = TPassThrough::Execute(m_adapter, m_target, m_lun, command);
    m_lastAspi = r.Aspi;
    if (r.Transferred >= 0)
        m_lastTransferred = std::min(r.Transferred, command.Length);
    // Pending is not an error here; Write10 accepts it, while the other commands ask for Complete.
    if (r.Aspi != AspiStatus::Complete && r.Aspi != AspiStatus::Pending) {
        m_lastError = TSenseText::ErrorText(r.Aspi, r.Host, r.Target, r.Sense);
        // Busy means that the drive itself answered so, with no error reported on the host side.
        m_busy = r.Aspi == AspiStatus::Error && r.Host == 0 && r.Target == TargetStatus::Busy;
        // Sense data belongs to a check condition; in other cases it stays zero, which reads as no
        // sense.
        if (r.Target == TargetStatus::CheckCondition)
            m_lastSense = r.Sense;
    }
    return r.Aspi;
}

bool TSCSIDevice::Simple(quint8 opcode, int cdbLength, int timeoutMs,
                         std::initializer_list<std::pair<int, quint8>> bytes)
{
    TScsiCommand c;
    c.Cdb[0] = opcode;
    c.CdbLength = cdbLength;
    // Each pair is a byte position and its value: EjectMedium passes {4, 0x02} to set byte 4.
    // Positions must lie inside the command block.
    for (const auto &[at, value] : bytes)
        c.Cdb[size_t(at)] = value;
    return ExecuteCommand(c, timeoutMs) == AspiStatus::Complete;
}

bool TSCSIDevice::DataIn(TScsiCommand &c, int timeoutMs, QByteArray &data, int length, int minimum)
{
    // Zero-filled, so bytes the drive did not send read as 0. Any pointer into the old content of
    // data is invalid afterwards.
    data = QByteArray(length, '\0');
    c.Direction = TDataDirection::In;
    c.Buffer = data.data();
    c.Length = length;
    if (ExecuteCommand(c, timeoutMs) != AspiStatus::Complete)
        return false;
    // With an unknown count the reply is accepted as it is; otherwise at least the minimum must
    // have arrived.
    if (m_lastTransferred >= 0 && m_lastTransferred < minimum)
        return ShortReply(QStringLiteral("%1 OF %2 BYTES").arg(m_lastTransferred).arg(minimum));
    return true;
}

bool TSCSIDevice::ShortReply(const QString &what)
{
    // The command itself succeeded, so ExecuteCommand left no text. The constant false lets
    // callers return this call directly.
    m_lastError = QStringLiteral("SHORT REPLY");
    if (DoDebug)
        DebugMessage(QStringLiteral(">>> SHORT REPLY (%1)").arg(what), 4);
    return false;
}

QByteArray TSCSIDevice::ModePage(const QByteArray &reply, int code, int minimumLength)
{
    // The reply is always as long as was asked for; the transfer count tells how much of it came
    // from the drive.
    const int available = m_lastTransferred >= 0 ? std::min<int>(m_lastTransferred, int(reply.size())) : int(reply.size());
    const int at = PageOffset(reply);
    // The mask drops the two upper bits of the page byte, which are not part of the code. Callers
    // therefore compare with 0x2A even after asking for 0xAA.
    if (available < 8 || at + 2 > available || (quint8(reply[at]) & 0x3f) != code) {
        ShortReply(QStringLiteral("MODE PAGE %1").arg(code, 2, 16, QChar(u'0')).toUpper());
        return QByteArray();
    }
    // The length leaves out the first two bytes: a minimum of 20 makes bytes 0 to 21 readable.
    const int length = quint8(reply[at + 1]);
    if (length < minimumLength || at + 2 + length > available) {
        ShortReply(QStringLiteral("MODE PAGE %1 OF LENGTH %2").arg(code, 2, 16, QChar(u'0')).arg(length).toUpper());
        return QByteArray();
    }
    return reply.mid(at, 2 + length);
}

bool TSCSIDevice::LastDeviceGone() const
{
    // No drive at this address, or no open layer or selection.
    if (m_lastAspi == AspiStatus::NoDevice || m_lastAspi == AspiStatus::NotOpen)
        return true;
    // Sense key 2 (not ready) with additional code 0x3A means that no medium is in the drive.
    return (m_lastSense[2] & 0x0f) == 2 && m_lastSense[12] == 0x3A;
}

bool TSCSIDevice::DataOut(TScsiCommand &c, int timeoutMs, const QByteArray &data)
{
    // The command needs a writable pointer. Asking the copy for one detaches it, so the caller's
    // array stays untouched; the copy lives until the command has returned.
    QByteArray copy = data;
    c.Direction = TDataDirection::Out;
    c.Buffer = copy.data();
    c.Length = int(copy.size());
    return ExecuteCommand(c, timeoutMs) == AspiStatus::Complete;
}

bool TSCSIDevice::TestUnitReady(int timeoutMs)
{
    return Simple(0x00, 6, timeoutMs, {});
}

bool TSCSIDevice::RezeroUnit()
{
    return Simple(0x01, 6, 10000, {});
}

bool TSCSIDevice::EjectMedium(bool eject)
{
    // Set directly before the command, because the request is used up by whichever command comes
    // next.
    TPassThrough::CloseAfterNextCommand();
    // 0x02 opens the tray; 0x03 loads the medium and starts it.
    return Simple(0x1B, 6, 20000, {{4, quint8(eject ? 0x02 : 0x03)}});
}

bool TSCSIDevice::PreventAllowMediumRemoval(bool prevent)
{
    // Only releasing the medium closes the handle; while removal is prevented it may stay open.
    if (!prevent)
        TPassThrough::CloseAfterNextCommand();
    return Simple(0x1E, 6, 10000, {{4, quint8(prevent ? 1 : 0)}});
}

bool TSCSIDevice::RequestSense(QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x03;
    c.Cdb[4] = 40;
    c.CdbLength = 6;
    // 14 bytes reach past the additional sense code at byte 12 and its qualifier at byte 13.
    if (!DataIn(c, 10000, data, 40, 14))
        return false;
    // The top bit is a flag of its own, so 0xF0 passes as 0x70. Both codes mark the fixed format,
    // the one with the additional code at byte 12.
    const quint8 code = quint8(data[0]) & 0x7f;
    if (code != 0x70 && code != 0x71)
        return ShortReply(QStringLiteral("SENSE RESPONSE CODE %1").arg(quint8(data[0]), 2, 16, QChar(u'0')).toUpper());
    return true;
}

bool TSCSIDevice::FormatUnit(const QByteArray &list)
{
    TScsiCommand c;
    c.Cdb[0] = 0x04;
    c.Cdb[1] = 0x11;
    c.CdbLength = 6;
    return DataOut(c, 10000, list);
}

bool TSCSIDevice::Inquiry(QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x12;
    c.Cdb[4] = 128;
    c.CdbLength = 6;
    // 128 bytes are requested, but the standard 36 with the names are enough.
    return DataIn(c, 10000, data, 128, 36);
}

bool TSCSIDevice::ReadFormatCapacities(QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x23;
    c.Cdb[8] = 0xF8;
    c.CdbLength = 10;
    return DataIn(c, 10000, data, 248, 12); // the header and one capacity descriptor
}

bool TSCSIDevice::ReadCapacity(quint32 &lastBlock, quint32 &blockLength)
{
    TScsiCommand c;
    c.Cdb[0] = 0x25;
    c.CdbLength = 10;
    QByteArray data;
    if (!DataIn(c, 10000, data, 8, 8))
        return false;
    // This is the address of the last block, so the medium has lastBlock + 1 blocks. Both outputs
    // stay unchanged on failure.
    lastBlock = BE32(data, 0);
    blockLength = BE32(data, 4);
    return true;
}

bool TSCSIDevice::Read10(quint32 block, int blocks, char *buffer)
{
    TScsiCommand c;
    c.Cdb[0] = 0x28;
    PutBE32(c.Cdb.data() + 2, block);
    PutBE16(c.Cdb.data() + 7, quint16(blocks));
    c.CdbLength = 10;
    c.Direction = TDataDirection::In;
    c.Buffer = buffer;
    // The data goes straight into the caller's buffer, which needs room for 2,048 bytes per block.
    c.Length = blocks * 2048;
    return ExecuteCommand(c, 10000) == AspiStatus::Complete;
}

bool TSCSIDevice::Write10(quint32 block, int blocks, const char *buffer, int length)
{
    TScsiCommand c;
    c.Cdb[0] = 0x2A;
    PutBE32(c.Cdb.data() + 2, block);
    PutBE16(c.Cdb.data() + 7, quint16(blocks));
    c.CdbLength = 10;
    c.Direction = TDataDirection::Out;
    c.Buffer = const_cast<char *>(buffer);
    c.Length = length;
    const quint8 status = ExecuteCommand(c, 120000);
    // Pending counts as accepted, so true does not prove that the data is on the disc yet.
    return status == AspiStatus::Complete || status == AspiStatus::Pending;
}

bool TSCSIDevice::SynchronizeCache(bool immediate, int timeoutMs)
{
    // With the immediate bit the drive answers before its cache is written out, and the caller has
    // to wait for it separately.
    return Simple(0x35, 10, timeoutMs, {{1, quint8(immediate ? 0x02 : 0x00)}});
}

bool TSCSIDevice::ReadToc(int format, int track, bool msf, int length, QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x43;
    c.Cdb[1] = msf ? 0x02 : 0x00;
    c.Cdb[2] = quint8(format);
    c.Cdb[6] = quint8(track);
    PutBE16(c.Cdb.data() + 7, quint16(length));
    c.CdbLength = 10;
    return DataIn(c, 10000, data, length, std::min(length, 4)); // at least the header
}

bool TSCSIDevice::GetConfiguration(int requestType, int feature, int length, QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x46;
    c.Cdb[1] = quint8(requestType);
    PutBE16(c.Cdb.data() + 2, quint16(feature));
    PutBE16(c.Cdb.data() + 7, quint16(length));
    c.CdbLength = 10;
    return DataIn(c, 30000, data, length, std::min(length, 8)); // the header with the current profile
}

bool TSCSIDevice::ReadDiscInformation(QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x51;
    PutBE16(c.Cdb.data() + 7, 56);
    c.CdbLength = 10;
    // The fixed part of the reply: 34 bytes, as its own length field must say.
    if (!DataIn(c, 10000, data, 56, 34))
        return false;
    // The field does not count its own two bytes: 32 stands for 34 bytes in all.
    if (BE16(data, 0) < 32)
        return ShortReply(QStringLiteral("DISC INFORMATION OF LENGTH %1").arg(BE16(data, 0)));
    return true;
}

bool TSCSIDevice::ReadTrackInformation(quint32 track, QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x52;
    // Selects addressing by track number, so the value in bytes 2 to 5 is a track and not a block
    // address.
    c.Cdb[1] = 0x01;
    PutBE32(c.Cdb.data() + 2, track);
    PutBE16(c.Cdb.data() + 7, 40);
    c.CdbLength = 10;
    return DataIn(c, 60000, data, 40, 28);
}

bool TSCSIDevice::ReserveTrack(quint32 blocks)
{
    TScsiCommand c;
    c.Cdb[0] = 0x53;
    PutBE32(c.Cdb.data() + 5, blocks);
    c.CdbLength = 12;
    return ExecuteCommand(c, 10000) == AspiStatus::Complete;
}

bool TSCSIDevice::SendOpcInformation()
{
    // Starts a power calibration on the disc, which takes time; hence the 150 seconds.
    return Simple(0x54, 10, 150000, {{1, 0x01}});
}

bool TSCSIDevice::ModeSelect10(const QByteArray &parameters)
{
    TScsiCommand c;
    c.Cdb[0] = 0x55;
    // Marks the parameters as standard mode pages. They must begin with the 8-byte header, as
    // TestWriteModes builds it.
    c.Cdb[1] = 0x10;
    PutBE16(c.Cdb.data() + 7, quint16(parameters.size()));
    c.CdbLength = 10;
    return DataOut(c, 10000, parameters);
}

bool TSCSIDevice::ModeSense10(int page, int length, QByteArray &data)
{
    TScsiCommand c;
    c.Cdb[0] = 0x5A;
    // The upper two bits of page choose current, default or other values; the lower six are the
    // page code.
    c.Cdb[2] = quint8(page);
    PutBE16(c.Cdb.data() + 7, quint16(length));
    c.CdbLength = 10;
    return DataIn(c, 20000, data, length);
}

bool TSCSIDevice::CloseTrackSession(bool immediate, int function, int track)
{
    return Simple(0x5B, 10, 180000, {{1, quint8(immediate ? 1 : 0)}, {2, quint8(function)}, {5, quint8(track)}});
}

bool TSCSIDevice::ReadBufferCapacity()
{
    TScsiCommand c;
    c.Cdb[0] = 0x5C;
    c.Cdb[8] = 0x20;
    c.CdbLength = 10;
    QByteArray data;
    if (!DataIn(c, 10000, data, 32, 12)) {
        // An old value must not suggest room in the buffer after a failed query.
        DeviceFreeBufferSize = 0;
        return false;
    }
    DeviceBufferSize = BE32(data, 4);
    const quint32 free = BE32(data, 8);
    // All bits set is no usable size; the whole buffer is then taken as free.
    DeviceFreeBufferSize = free == 0xffffffffu ? quint32(DeviceBufferSize) : free;
    return true;
}

bool TSCSIDevice::SetStreaming(const QByteArray &descriptor)
{
    TScsiCommand c;
    c.Cdb[0] = 0xB6;
    // The length is fixed, so the descriptor has to be 28 bytes long.
    PutBE16(c.Cdb.data() + 9, 28);
    c.CdbLength = 12;
    return DataOut(c, 10000, descriptor);
}

bool TSCSIDevice::SetCdSpeed(quint16 readSpeed, quint16 writeSpeed)
{
    TScsiCommand c;
    c.Cdb[0] = 0xBB;
    // 0 stands for no choice and is sent as 0xFFFF, which leaves the speed to the drive.
    PutBE16(c.Cdb.data() + 2, readSpeed == 0 ? 0xffff : readSpeed);
    PutBE16(c.Cdb.data() + 4, writeSpeed == 0 ? 0xffff : writeSpeed);
    c.CdbLength = 12;
    return ExecuteCommand(c, 10000) == AspiStatus::Complete;
}

bool TSCSIDevice::SendDvdStructure(int format, const QByteArray &structure)
{
    TScsiCommand c;
    c.Cdb[0] = 0xBF;
    c.Cdb[7] = quint8(format);
    PutBE16(c.Cdb.data() + 8, quint16(structure.size()));
    c.CdbLength = 12;
    return DataOut(c, 10000, structure);
}

// Waits in stages that share one budget. Only the pauses are subtracted, not the time the commands
// take, so the call can last longer than budgetMs. Additional sense code 0x04 means the drive is
// still becoming ready.
bool TSCSIDevice::WaitForReady(int budgetMs, int intervalMs)
{
    int left = budgetMs;
    const int interval = std::max(1, intervalMs);
    // These models are polled with TEST UNIT READY first, before any disc query, at a fixed pace
    // of 1.5 seconds.
    if (m_modelPollUnit) {
        TestUnitReady(5000);
        while (LastAsc() == 0x04 && left > 0) {
            Services::Sleep(1500);
            left -= 1500;
            TestUnitReady(5000);
        }
    }
    const bool ram = LastDiscType() == dtDVDRAM;
    // DVD-RAM skips the disc information; the checks below decide for it.
    if (!ram) {
        QByteArray info;
        ReadDiscInformation(info);
        while (LastAsc() == 0x04) {
            if (left <= 0)
                return false;
            Services::Sleep(interval);
            left -= interval;
            ReadDiscInformation(info);
        }
    }
    // For DVD-RAM a successful test is not enough, and the sense data below has the last word.
    if (TestUnitReady(5000) && !ram)
        return true;
    while (LastAsc() == 0x04) {
        if (left <= 0)
            return false;
        Services::Sleep(interval);
        left -= interval;
        TestUnitReady(5000);
    }
    for (;;) {
        if (left <= 0)
            return false;
        // Subtracted before the request, so the loop also ends when REQUEST SENSE keeps failing.
        left -= interval;
        QByteArray sense;
        if (!RequestSense(sense))
            continue;
        // A first byte of exactly 0xF0 is treated as still busy, whatever byte 12 says; with 0x70
        // byte 12 decides.
        const quint8 asc = (quint8(sense[0]) == 0xF0) ? 0x04 : quint8(sense[12]);
        // 0 means ready and 0x04 means wait on. Any other code, such as 0x3A for no medium, will
        // not pass by waiting and ends the call.
        if (asc == 0)
            return true;
        if (asc == 0x04)
            Services::Sleep(interval);
        else
            return false;
    }
}

} // namespace pelvaro
