/*
 * Plays an optical burner out of a folder: drive.ini gives its identity, medium.ini the recording
 * state, medium.bin the blocks, faults.txt the failures to inject, and commands.log takes the
 * trace. Execute numbers a command, lets ApplyFault answer it or passes it to Handle, shortens the
 * reply in CutReply if asked, and logs the outcome. Sequential media are a list of closed sessions
 * plus an open one from m_openStart up to m_nwa, the next writable address; overwritable media
 * depend on m_formatted instead. Write only marks this state dirty, and it reaches medium.ini
 * later, for example with a cache flush or an eject.
 */
#include "usimulateddrive.h"
#include "burner/ubyteorder.h"

#include "system/uplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <cstring>

namespace pelvaro {

using namespace byteorder;

namespace {

constexpr int BlockBytes = 2048;


// Copies a reply into the command's buffer, no more than it holds.
TScsiResult Reply(TScsiCommand &c, const QByteArray &data)
{
    // The whole buffer is cleared before the copy, so that old bytes of the caller cannot pass for
    // drive data: an 18-byte reply in a 96-byte buffer is followed by 78 zeros.
    if (c.Buffer && c.Length > 0) {
        std::memset(c.Buffer, 0, size_t(c.Length));
        std::memcpy(c.Buffer, data.constData(), size_t(std::min<qsizetype>(c.Length, data.size())));
    }
    TScsiResult r;
    // Counts the bytes copied, not the size of the reply: a 38-byte reply to a length of 8 gives
    // 8. A negative length counts as 0.
    r.Transferred = int(std::min<qsizetype>(std::max(c.Length, 0), data.size()));
    return r;
}

// Serves the log only. Handle has its own switch, so a command added there is logged as UNKNOWN
// until it gets a name here.
QString OpName(quint8 op)
{
    switch (op) {
    case 0x00: return QStringLiteral("TEST UNIT READY");
    case 0x01: return QStringLiteral("REZERO UNIT");
    case 0x03: return QStringLiteral("REQUEST SENSE");
    case 0x04: return QStringLiteral("FORMAT UNIT");
    case 0x12: return QStringLiteral("INQUIRY");
    case 0x1B: return QStringLiteral("START STOP UNIT");
    case 0x1E: return QStringLiteral("PREVENT ALLOW MEDIUM REMOVAL");
    case 0x23: return QStringLiteral("READ FORMAT CAPACITIES");
    case 0x25: return QStringLiteral("READ CAPACITY");
    case 0x28: return QStringLiteral("READ(10)");
    case 0x2A: return QStringLiteral("WRITE(10)");
    case 0x35: return QStringLiteral("SYNCHRONIZE CACHE");
    case 0x43: return QStringLiteral("READ TOC");
    case 0x46: return QStringLiteral("GET CONFIGURATION");
    case 0x51: return QStringLiteral("READ DISC INFORMATION");
    case 0x52: return QStringLiteral("READ TRACK INFORMATION");
    case 0x53: return QStringLiteral("RESERVE TRACK");
    case 0x54: return QStringLiteral("SEND OPC INFORMATION");
    case 0x55: return QStringLiteral("MODE SELECT(10)");
    case 0x5A: return QStringLiteral("MODE SENSE(10)");
    case 0x5B: return QStringLiteral("CLOSE TRACK/SESSION");
    case 0x5C: return QStringLiteral("READ BUFFER CAPACITY");
    case 0xB6: return QStringLiteral("SET STREAMING");
    case 0xBB: return QStringLiteral("SET CD SPEED");
    case 0xBF: return QStringLiteral("SEND DVD STRUCTURE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// Picks the fields worth logging out of the command block and, for commands that send a parameter
// list, out of the buffer. Each text starts with a space because Log joins it directly to the
// command's name.
QString Arguments(const TScsiCommand &c)
{
    const quint8 *b = c.Cdb.data();
    switch (b[0]) {
    case 0x28:
    case 0x2A:
        return QStringLiteral(" lba=%1 blocks=%2 bytes=%3").arg(BE32(b + 2)).arg(BE16(b + 7)).arg(c.Length);
    case 0x5B:
        return QStringLiteral(" fn=%1 track=%2 immed=%3").arg(b[2] & 7).arg(b[5]).arg(b[1] & 1);
    case 0x35:
        // IMMED is bit 1 in this command, but bit 0 in CLOSE TRACK/SESSION above.
        return QStringLiteral(" immed=%1").arg((b[1] >> 1) & 1);
    case 0x53:
        return QStringLiteral(" blocks=%1").arg(BE32(b + 5));
    case 0x1B:
        return QStringLiteral(" %1").arg((b[4] & 3) == 2 ? QStringLiteral("open") : QStringLiteral("close"));
    case 0x52:
        return QStringLiteral(" track=%1").arg(BE32(b + 2));
    case 0x5A:
        // Logged with the page control in the top two bits, while ModeSense looks at the lower six
        // only.
        return QStringLiteral(" page=%1").arg(b[2], 2, 16, QChar(u'0'));
    case 0x43:
        return QStringLiteral(" format=%1").arg(b[2] & 0x0f);
    case 0xBB:
        return QStringLiteral(" read=%1 write=%2").arg(BE16(b + 2)).arg(BE16(b + 4));
    case 0x04:
        // A 4-byte header and one 8-byte descriptor make 12 bytes. The format type sits in the top
        // six bits of byte 8, so 98h is logged as type 26; the parameter fills the 24 bits after
        // it.
        if (c.Buffer && c.Length >= 12) {
            const auto *l = reinterpret_cast<const quint8 *>(c.Buffer);
            return QStringLiteral(" list=%1 blocks=%2 type=%3 param=%4")
                .arg(l[1], 2, 16, QChar(u'0'))
                .arg(BE32(l + 4))
                .arg(l[8] >> 2, 2, 16, QChar(u'0'))
                .arg(quint32(l[9]) << 16 | quint32(l[10]) << 8 | l[11]);
        }
        return QString();
    case 0x55:
        if (c.Buffer && c.Length >= 12) {
            // The page follows the 8-byte mode parameter header; ModeSelect counts on the same
            // layout, without block descriptors in between.
            const auto *p = reinterpret_cast<const quint8 *>(c.Buffer) + 8;
            return QStringLiteral(" page=%1 type=%2 test=%3 bufe=%4 byte3=%5 link=%6 packet=%7")
                .arg(p[0] & 0x3f, 2, 16, QChar(u'0'))
                .arg(p[2] & 0x0f)
                .arg((p[2] >> 4) & 1)
                .arg((p[2] >> 6) & 1)
                .arg(p[3], 2, 16, QChar(u'0'))
                .arg(p[5])
                .arg(c.Length >= 22 ? BE32(p + 10) : 0);
        }
        return QString();
    case 0xB6:
        // The last field read covers bytes 24 to 27, hence 28; a shorter list is logged without
        // arguments.
        if (c.Buffer && c.Length >= 28) {
            const auto *p = reinterpret_cast<const quint8 *>(c.Buffer);
            return QStringLiteral(" end=%1 read=%2/%3 write=%4/%5")
                .arg(BE32(p + 8)).arg(BE32(p + 12)).arg(BE32(p + 16)).arg(BE32(p + 20)).arg(BE32(p + 24));
        }
        return QString();
    case 0xBF:
        return QStringLiteral(" format=%1 length=%2").arg(b[7], 2, 16, QChar(u'0')).arg(BE16(b + 8));
    default:
        return QString();
    }
}

} // namespace

// Missing files are no error: without drive.ini the default names apply, and without faults.txt no
// command is made to fail.
TSimulatedDrive::TSimulatedDrive(const QString &folder)
    : m_folder(folder)
{
    QSettings drive(folder + QStringLiteral("/drive.ini"), QSettings::IniFormat);
    // Cuts or pads to the exact size. QByteArray::replace with a text of another length would
    // shift the fields behind it and change the 36 bytes.
    auto field = [](const QString &text, int size) { return text.toLatin1().leftJustified(size, ' ', true); };
    QByteArray inquiry(36, '\0');
    inquiry[0] = 5;
    inquiry[1] = char(0x80);
    inquiry[2] = 5;
    inquiry[3] = 2;
    // The additional length counts what follows byte 4: 36 - 5 = 31.
    inquiry[4] = 31;
    inquiry.replace(8, 8, field(drive.value(QStringLiteral("vendor"), QStringLiteral("PELVARO")).toString(), 8));
    inquiry.replace(16, 16, field(drive.value(QStringLiteral("product"), QStringLiteral("SIMULATED DVDRW")).toString(), 16));
    inquiry.replace(32, 4, field(drive.value(QStringLiteral("revision"), QStringLiteral("1.00")).toString(), 4));
    TScsiDrive d;
    d.Inquiry = inquiry;
    d.Letter = drive.value(QStringLiteral("letter")).toString();
    d.Device = folder;
    m_drives.push_back(d);

    QFile faults(folder + QStringLiteral("/faults.txt"));
    if (faults.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&faults);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().simplified().split(u' ', Qt::SkipEmptyParts);
            // A line reads "selector=value kind times": "op=2a busy 3" answers the first three
            // WRITE(10) commands with BUSY. Lines starting with # and lines of fewer than two
            // words are skipped.
            if (parts.size() < 2 || parts[0].startsWith(u'#'))
                continue;
            const QStringList selector = parts[0].split(u'=');
            if (selector.size() != 2)
                continue;
            Fault f;
            f.Selector = selector[0];
            // Operation codes are hexadecimal, command numbers and blocks decimal: op=28 is 28h,
            // block=28 is the block 28. Text that is no number gives 0.
            f.Value = selector[1].toUInt(nullptr, f.Selector == QStringLiteral("op") ? 16 : 10);
            f.Kind = parts[1];
            // Without a count the fault strikes once. "*" becomes -1, which ApplyFault does not
            // count down, and 0 switches the fault off.
            f.Times = parts.size() > 2 ? (parts[2] == QStringLiteral("*") ? -1 : parts[2].toInt()) : 1;
            m_faults.push_back(f);
        }
    }
    m_log.setFileName(folder + QStringLiteral("/commands.log"));
    m_log.open(QIODevice::Append | QIODevice::Text);
    m_medium.setFileName(folder + QStringLiteral("/medium.bin"));
    // ReadWrite creates a missing medium.bin and keeps the content of an existing one, which
    // WriteOnly would empty.
    m_medium.open(QIODevice::ReadWrite);
    LoadMedium();
}

TSimulatedDrive::~TSimulatedDrive()
{
    // The state is saved when a burn ends (cache flushed, track closed, medium
    // released); only a drive released while the application still runs saves
    // what is left. A process that ends destroys the drive after the application
    // is gone, where the settings files can no longer be written.
    if (m_dirty && QCoreApplication::instance())
        SaveMedium();
}

// Puts a new medium into the folder. A simulated drive already running there goes on with its old
// file and state until START STOP UNIT has opened and closed its tray.
void TSimulatedDrive::CreateMedium(const QString &folder, quint16 profile, quint32 capacity)
{
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/medium.bin"));
    QFile medium(folder + QStringLiteral("/medium.bin"));
    medium.open(QIODevice::WriteOnly);
    // The product needs 64 bits: 2295104 blocks are 4700372992 bytes, more than 32 bits can hold.
    medium.resize(qint64(capacity) * BlockBytes); // sparse
    QSettings ini(folder + QStringLiteral("/medium.ini"), QSettings::IniFormat);
    // Drops the sessions, addresses and complete flag of the former medium. LoadMedium reads the
    // missing keys as zero or empty, which makes a sequential disc blank.
    ini.clear();
    ini.setValue(QStringLiteral("medium/profile"), profile);
    ini.setValue(QStringLiteral("medium/capacity"), capacity);
    // These two can be written at once. A DvdPlusRw medium starts unformatted, and Write refuses
    // it until FORMAT UNIT has run.
    ini.setValue(QStringLiteral("medium/formatted"), profile == DvdRam || profile == DvdRwRestricted);
}

// Replaces the whole recording state; a missing file or key gives 0, false or no sessions. The
// keys must match those of SaveMedium, or a value is lost with the next load.
void TSimulatedDrive::LoadMedium()
{
    QSettings ini(m_folder + QStringLiteral("/medium.ini"), QSettings::IniFormat);
    m_profile = quint16(ini.value(QStringLiteral("medium/profile"), 0).toUInt());
    m_capacity = ini.value(QStringLiteral("medium/capacity"), 0).toUInt();
    m_formatted = ini.value(QStringLiteral("medium/formatted"), false).toBool();
    m_complete = ini.value(QStringLiteral("medium/complete"), false).toBool();
    m_openStart = ini.value(QStringLiteral("medium/openstart"), 0).toUInt();
    m_nwa = ini.value(QStringLiteral("medium/nwa"), 0).toUInt();
    m_sessions.clear();
    for (const QString &s : ini.value(QStringLiteral("medium/sessions")).toString().split(u';', Qt::SkipEmptyParts)) {
        // Each entry is start-end, the end being the first block after the session:
        // "0-1000;12400-13000" gives sessions of 1000 and 600 blocks. An entry that does not split
        // into two parts is dropped.
        const QStringList se = s.split(u'-');
        if (se.size() == 2)
            m_sessions.push_back({se[0].toUInt(), se[1].toUInt()});
    }
}

// Saves the recording state only; the blocks are already in medium.bin, since Write flushes them
// itself.
void TSimulatedDrive::SaveMedium()
{
    m_dirty = false;
    QSettings ini(m_folder + QStringLiteral("/medium.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("medium/profile"), m_profile);
    ini.setValue(QStringLiteral("medium/capacity"), m_capacity);
    ini.setValue(QStringLiteral("medium/formatted"), m_formatted);
    ini.setValue(QStringLiteral("medium/complete"), m_complete);
    ini.setValue(QStringLiteral("medium/openstart"), m_openStart);
    ini.setValue(QStringLiteral("medium/nwa"), m_nwa);
    QStringList sessions;
    for (const Session &s : m_sessions)
        sessions << QStringLiteral("%1-%2").arg(s.Start).arg(s.End);
    ini.setValue(QStringLiteral("medium/sessions"), sessions.join(u';'));
}

// Media that are written at m_nwa only and divided into sessions. A profile neither here nor in
// Overwritable, such as DvdRom, is refused by Write.
bool TSimulatedDrive::Sequential() const
{
    return m_profile == CdR || m_profile == CdRw || m_profile == DvdR || m_profile == DvdRwSequential
           || m_profile == DvdPlusR;
}

bool TSimulatedDrive::Overwritable() const
{
    return m_profile == DvdPlusRw || m_profile == DvdRam || m_profile == DvdRwRestricted;
}

// The sequential media except DvdPlusR: there a set test bit has no effect, and the data is really
// recorded.
bool TSimulatedDrive::CanTestWrite() const
{
    return m_profile == CdR || m_profile == CdRw || m_profile == DvdR || m_profile == DvdRwSequential;
}

// Gives 0 for blank, 1 for appendable and 2 for complete, the values READ DISC INFORMATION carries
// in its two lowest bits. A sequential disc is blank only while it has no closed session and
// nothing in the open one; overwritable media do not reach 1.
int TSimulatedDrive::DiscStatus() const
{
    if (Overwritable())
        return m_formatted ? 2 : 0;
    if (m_complete)
        return 2;
    return (m_sessions.empty() && m_nwa == m_openStart) ? 0 : 1;
}

// Builds fixed-format sense data (70h): the key in byte 2, code and qualifier in bytes 12 and 13.
// Byte 7 counts the bytes after it, 10 of 18. Check(5, 0x21, 0x00), for instance, is an illegal
// request for an address out of range.
TScsiResult TSimulatedDrive::Check(quint8 key, quint8 asc, quint8 ascq) const
{
    TScsiResult r;
    r.Aspi = AspiStatus::Error;
    r.Target = TargetStatus::CheckCondition;
    r.Sense[0] = 0x70;
    r.Sense[2] = key;
    r.Sense[7] = 10;
    r.Sense[12] = asc;
    r.Sense[13] = ascq;
    return r;
}

// The sense bytes are read only after the other causes are ruled out, as they say nothing about a
// lost device, a host error or a busy drive. A write at the wrong address ends in CHECK 5/21/02.
void TSimulatedDrive::Log(quint8 opcode, const QString &arguments, const TScsiResult &r)
{
    QString outcome = QStringLiteral("GOOD");
    if (r.Aspi == AspiStatus::NoDevice)
        outcome = QStringLiteral("NO DEVICE");
    else if (r.Host == HostStatus::Timeout)
        outcome = QStringLiteral("TIMEOUT");
    else if (r.Host != 0)
        outcome = QStringLiteral("HOST %1").arg(r.Host, 2, 16, QChar(u'0'));
    else if (r.Target == TargetStatus::Busy)
        outcome = QStringLiteral("BUSY");
    else if (r.Aspi != AspiStatus::Complete)
        outcome = QStringLiteral("CHECK %1/%2/%3")
                      .arg(r.Sense[2] & 0x0f, 1, 16)
                      .arg(r.Sense[12], 2, 16, QChar(u'0'))
                      .arg(r.Sense[13], 2, 16, QChar(u'0'))
                      .toUpper();
    if (m_log.isOpen()) {
        m_log.write(QStringLiteral("%1 %2 %3%4 -> %5\n")
                        .arg(m_commandNumber)
                        .arg(opcode, 2, 16, QChar(u'0'))
                        .arg(OpName(opcode), arguments, outcome)
                        .toUpper()
                        .toUtf8());
        // Flushed line by line, so that the trace reaches up to the last command even if the
        // process dies.
        m_log.flush();
    }
}

// True means that r holds the answer and the command must not run. False lets Handle run, perhaps
// with m_truncate or m_pageLength set for CutReply. The faults are tried in the order of the file,
// and the first that matches and has a known kind decides.
bool TSimulatedDrive::ApplyFault(TScsiCommand &c, TScsiResult &r)
{
    const quint8 op = c.Cdb[0];
    for (Fault &f : m_faults) {
        if (f.Times == 0)
            continue;
        bool match = false;
        if (f.Selector == QStringLiteral("op"))
            match = op == f.Value;
        else if (f.Selector == QStringLiteral("cmd"))
            match = m_commandNumber == f.Value;
        else if (f.Selector == QStringLiteral("block") && (op == 0x28 || op == 0x2A)) {
            const quint32 lba = BE32(c.Cdb.data() + 2);
            // Strikes when the transfer covers the block: block=100 matches 8 blocks from 96 (96
            // to 103), but no transfer that starts at 101.
            match = f.Value >= lba && f.Value < lba + BE16(c.Cdb.data() + 7);
        }
        if (!match)
            continue;
        // A count of -1 is left alone, so such a fault does not run out.
        if (f.Times > 0)
            --f.Times;
        if (f.Kind == QStringLiteral("notready")) {
            // 04/08 is "long write in progress", which a burner reports while it cannot take more
            // data yet.
            r = Check(2, 0x04, 0x08);
        } else if (f.Kind == QStringLiteral("busy")) {
            r = TScsiResult();
            r.Aspi = AspiStatus::Error;
            r.Target = TargetStatus::Busy;
        } else if (f.Kind == QStringLiteral("medium")) {
            // Reads report 11/00, an unrecovered read error; other commands report 0C/00, a write
            // error.
            r = op == 0x28 ? Check(3, 0x11, 0x00) : Check(3, 0x0C, 0x00);
        } else if (f.Kind == QStringLiteral("unitattention")) {
            r = Check(6, 0x28, 0x00);
        } else if (f.Kind == QStringLiteral("timeout")) {
            // Really waits, with the same floor of 10 s as the SG_IO transport, so the caller is
            // blocked as long as by a drive that hangs.
            Services::Sleep(std::max(c.TimeoutMs, 10000));
            r = TScsiResult();
            r.Aspi = AspiStatus::Error;
            r.Host = HostStatus::Timeout;
        } else if (f.Kind == QStringLiteral("removal")) {
            // Outlasts this command: from now on Execute answers NoDevice before it looks at any
            // fault.
            m_removed = true;
            r = TScsiResult();
            r.Aspi = AspiStatus::NoDevice;
        } else if (f.Kind == QStringLiteral("descriptor")) {
            // What a drive answering in descriptor format sends: 72h, key 3, 0C/00.
            const quint8 raw[20] = {0x72, 0x03, 0x0C, 0x00, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
            r = TScsiResult();
            r.Aspi = AspiStatus::Error;
            r.Target = TargetStatus::CheckCondition;
            // Goes through the same conversion as sense data from a real drive, so the caller gets
            // it in fixed format here too.
            r.Sense = FixedSense(raw, sizeof raw);
        } else if (f.Kind == QStringLiteral("short")) {
            r = TScsiResult();
            r.Aspi = AspiStatus::Error;
            r.Host = HostStatus::DataOverrun;
        } else if (f.Kind.startsWith(QStringLiteral("truncate="))) {
            m_truncate = f.Kind.mid(9).toInt();
            return false; // the command runs; its reply is cut afterwards
        } else if (f.Kind.startsWith(QStringLiteral("pagelength="))) {
            m_pageLength = f.Kind.mid(11).toInt();
            return false;
        } else {
            continue;
        }
        return true;
    }
    return false;
}

// The address and the close flag are ignored, since the folder holds a single drive. The number is
// raised before the faults are tried, so "cmd=5" strikes the command that the log lists as 5.
TScsiResult TSimulatedDrive::Execute(int, int, int, TScsiCommand &c, bool)
{
    ++m_commandNumber;
    const quint8 op = c.Cdb[0];
    const QString arguments = Arguments(c);
    TScsiResult r;
    if (m_removed) {
        r.Aspi = AspiStatus::NoDevice;
    } else if (!ApplyFault(c, r)) {
        r = Handle(c);
        CutReply(c, r);
    }
    // Both cuts are meant for one command. They are reset here, outside CutReply, because that may
    // return early or not be called at all, and the next reply would then be cut.
    m_truncate = m_pageLength = -1;
    Log(op, arguments, r);
    return r;
}

// Runs after Handle has filled the buffer, and leaves failed commands and those without incoming
// data alone.
void TSimulatedDrive::CutReply(TScsiCommand &c, TScsiResult &r)
{
    if (r.Aspi != AspiStatus::Complete || !c.Buffer || c.Direction != TDataDirection::In)
        return;
    auto *data = reinterpret_cast<quint8 *>(c.Buffer);
    // A negative count means that the handler gave none; the whole buffer then counts as the
    // reply.
    int length = r.Transferred >= 0 ? r.Transferred : c.Length;
    if (m_pageLength >= 0 && c.Cdb[0] == 0x5A && length >= 8) {
        // Bytes 6 and 7 hold the length of the block descriptors, and the page starts behind them.
        // With pagelength=20 on the 38-byte reply for page 2A, at is 8, byte 9 becomes 20, the
        // reply ends after 30 bytes and the header says 28.
        const int at = 8 + BE16(data + 6);
        if (at + 2 <= length) {
            data[at + 1] = quint8(m_pageLength);
            length = std::min(length, at + 2 + m_pageLength);
            PutBE16(data, quint16(length - 2));
        }
    }
    if (m_truncate >= 0)
        length = std::min(length, m_truncate);
    // The handler has already copied the full reply, so the bytes behind the cut must be cleared,
    // or the caller could still read them.
    if (length < c.Length)
        std::memset(data + length, 0, size_t(c.Length - length));
    r.Transferred = length;
}

// The medium is checked first, then the wait after a format, then the command itself, so a missing
// disc hides any other error.
TScsiResult TSimulatedDrive::Handle(TScsiCommand &c)
{
    const quint8 op = c.Cdb[0];
    // Commands not listed here, such as INQUIRY, MODE SENSE(10) and GET CONFIGURATION, are
    // answered without a medium and with an open tray.
    const bool needsMedium = op == 0x00 || op == 0x04 || op == 0x23 || op == 0x25 || op == 0x28 || op == 0x2A
                             || op == 0x43 || op == 0x51 || op == 0x52 || op == 0x53 || op == 0x5B;
    if (needsMedium && (m_profile == NoMedium || m_trayOpen))
        return Check(2, 0x3A, m_trayOpen ? 0x02 : 0x00);
    // Format leaves m_notReadyPolls at 2, so the next two of these commands fail with 04/04,
    // format in progress, and the third succeeds.
    if (m_notReadyPolls > 0 && (op == 0x00 || op == 0x51 || op == 0x52 || op == 0x2A || op == 0x28)) {
        --m_notReadyPolls;
        return Check(2, 0x04, 0x04);
    }
    switch (op) {
    case 0x1E:
    case 0x35:
        // The end of a burn: the medium's state is saved.
        if (m_dirty)
            SaveMedium();
        return TScsiResult();
    case 0x00:
    case 0x01:
    case 0x54:
    case 0xB6:
    case 0xBB:
    case 0xBF:
        return TScsiResult();
    case 0x03: {
        QByteArray sense(18, '\0');
        sense[0] = char(0x70);
        sense[7] = 10;
        if (m_profile == NoMedium || m_trayOpen) {
            sense[2] = 2;
            sense[12] = 0x3A;
        } else if (m_notReadyPolls > 0) {
            // REQUEST SENSE succeeds and carries the state in its data. It uses up the same polls,
            // so a caller waiting with this command gets to the end as well.
            --m_notReadyPolls;
            sense[2] = 2;
            sense[12] = 4;
            sense[13] = 4;
        }
        return Reply(c, sense);
    }
    case 0x12:
        return InquiryData(c);
    case 0x1B: {
        // The bits are LoEj and Start: 2 ejects and 3 loads, while 0 and 1 leave the tray as it
        // is.
        const int action = c.Cdb[4] & 3;
        // Must be saved before the medium leaves, since loading reads medium.ini again and would
        // bring back the older state.
        if (action == 2 && m_dirty)
            SaveMedium();
        if (action == 3 && m_trayOpen) {
            // Closing the tray loads whatever medium now lies in the drive's folder.
            m_medium.close();
            // The file may have been removed and created anew while the tray was open; the old
            // handle would not lead to the new one.
            m_medium.open(QIODevice::ReadWrite);
            LoadMedium();
        }
        if (action == 2 || action == 3)
            m_trayOpen = action == 2;
        return TScsiResult();
    }
    case 0x04:
        return Format(c);
    case 0x23:
        return FormatCapacities(c);
    case 0x25: {
        QByteArray data(8, '\0');
        quint32 last = 0;
        // The reply holds the last address, not the number of blocks: a capacity of 1000 gives
        // 999.
        if (Overwritable())
            last = m_capacity - 1;
        else if (!m_sessions.empty() || m_nwa > m_openStart)
            last = std::max(m_sessions.empty() ? 0u : m_sessions.back().End, m_nwa) - 1;
        PutBE32(data.data(), last);
        PutBE32(data.data() + 4, BlockBytes);
        return Reply(c, data);
    }
    case 0x28:
        return Read(c);
    case 0x2A:
        return Write(c);
    case 0x43:
        return Toc(c);
    case 0x46:
        return Configuration(c);
    case 0x51:
        return DiscInformation(c);
    case 0x52:
        return TrackInformation(c);
    case 0x53:
        // A reservation is accepted but not recorded; Write goes on from m_nwa. Media without
        // tracks to reserve answer 2C/00, a command sequence error.
        return Sequential() ? TScsiResult() : Check(5, 0x2C, 0x00);
    case 0x55:
        return ModeSelect(c);
    case 0x5A:
        return ModeSense(c);
    case 0x5B:
        return Close(c);
    case 0x5C: {
        QByteArray data(12, '\0');
        PutBE16(data.data(), 10);
        // Total size and free space are both 4 MB: the buffer looks empty at all times, as Write
        // stores its blocks at once.
        PutBE32(data.data() + 4, 4 * 1024 * 1024);
        PutBE32(data.data() + 8, 4 * 1024 * 1024);
        return Reply(c, data);
    }
    default:
        return Check(5, 0x20, 0x00);
    }
}

TScsiResult TSimulatedDrive::InquiryData(TScsiCommand &c) const
{
    return Reply(c, m_drives.front().Inquiry);
}

// Puts the asked page behind an 8-byte header without block descriptors. Only pages 2A and 05
// exist; any other is refused with 24/00, an invalid field in the command.
TScsiResult TSimulatedDrive::ModeSense(TScsiCommand &c) const
{
    const quint8 page = c.Cdb[2] & 0x3f;
    QByteArray data(8, '\0');
    if (page == 0x2A) {
        QByteArray p(30, '\0');
        p[0] = 0x2A;
        // The page length leaves out its own two leading bytes: 30 - 2 = 28. In page 05 below, 32h
        // is 50 for 52 bytes.
        p[1] = 28;
        p[2] = 0x3F;                       // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
        p[3] = 0x37;                       // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
        p[4] = char(0x80);                 // buffer underrun protection
        PutBE16(p.data() + 8, 11080);      // highest read speed
        PutBE16(p.data() + 12, 2048);      // buffer in KB
        PutBE16(p.data() + 14, 11080);     // current read speed
        PutBE16(p.data() + 18, 22160);     // highest write speed
        PutBE16(p.data() + 20, 22160);     // current write speed
        data += p;
    } else if (page == 0x05) {
        // Returns what ModeSelect stored last, so a caller can read the page, change it and send
        // it back. The defaults apply only until the first MODE SELECT: write type 1, with the
        // test bit clear.
        QByteArray p = m_writePage;
        if (p.isEmpty()) {
            p = QByteArray(52, '\0');
            p[0] = 0x05;
            p[1] = 0x32;
            p[2] = 0x01;
            p[4] = 0x08;
            PutBE16(p.data() + 14, 150);
        }
        data += p;
    } else {
        return Check(5, 0x24, 0x00);
    }
    // The length field does not count itself: 38 bytes in all for page 2A give 36.
    PutBE16(data.data(), quint16(data.size() - 2));
    return Reply(c, data);
}

// Takes the write parameters page only. What it stores steers later commands: TestWriting reads
// the test bit in byte 2, and Close the multi-session bits in byte 3.
TScsiResult TSimulatedDrive::ModeSelect(TScsiCommand &c)
{
    if (!c.Buffer || c.Length < 10)
        return Check(5, 0x1A, 0x00);
    const auto *p = reinterpret_cast<const quint8 *>(c.Buffer) + 8;
    if ((p[0] & 0x3f) != 0x05)
        return Check(5, 0x26, 0x00);
    const int writeType = p[2] & 0x0f;
    // An empty drive is treated like one with a CD, so a raw write type is refused there too.
    const bool cd = m_profile == CdR || m_profile == CdRw || m_profile == NoMedium;
    if (writeType > 2 && cd)
        return Check(5, 0x26, 0x02); // no raw writing
    // A page shorter than 52 bytes is stored as short as it came, which is why TestWriting and
    // Close check the size before they read a byte.
    m_writePage = QByteArray(c.Buffer + 8, std::min(c.Length - 8, 52));
    return TScsiResult();
}

// Sends the header with the current profile and at most one feature, the one the request starts
// with. For a feature unknown here the header comes alone, without an error.
TScsiResult TSimulatedDrive::Configuration(TScsiCommand &c) const
{
    const quint16 start = BE16(c.Cdb.data() + 2);
    QByteArray data(8, '\0');
    PutBE16(data.data() + 6, m_profile);
    // Appends one descriptor: code, current flag, length of the body, then the body. The length is
    // a single byte; the ten profiles of feature 0000 take 40.
    auto feature = [&](quint16 code, bool current, const QByteArray &body) {
        QByteArray f(4, '\0');
        PutBE16(f.data(), code);
        f[2] = char(current ? 0x01 : 0x00);
        f[3] = char(body.size());
        data += f + body;
    };
    if (start == 0x0000) {
        QByteArray profiles;
        for (quint16 p : {DvdPlusR, DvdPlusRw, DvdRwSequential, DvdRwRestricted, DvdRam, DvdR, DvdRom, CdRw, CdR, CdRom}) {
            QByteArray d(4, '\0');
            PutBE16(d.data(), p);
            d[2] = char(p == m_profile ? 1 : 0);
            profiles += d;
        }
        feature(0x0000, true, profiles);
    } else if (start == 0x002A) {
        feature(0x002A, m_profile == DvdPlusRw, QByteArray("\x01\x00\x00\x00", 4));
    } else if (start == 0x002F) {
        feature(0x002F, m_profile == DvdR || m_profile == DvdRwSequential, QByteArray("\x46\x00\x00\x00", 4));
    }
    // Leaves out the four bytes of the field itself: the profile list makes 8 + 4 + 40 = 52 bytes,
    // and the field says 48.
    PutBE32(data.data(), quint32(data.size() - 4));
    return Reply(c, data);
}

// Each session holds one track here, so the session count also serves as the first and last track
// number of the last session.
TScsiResult TSimulatedDrive::DiscInformation(TScsiCommand &c) const
{
    QByteArray d(34, '\0');
    PutBE16(d.data(), 32);
    const int status = DiscStatus();
    const bool erasable = m_profile == CdRw || m_profile == DvdRwSequential || m_profile == DvdRwRestricted
                          || m_profile == DvdPlusRw || m_profile == DvdRam;
    int sessions = 1;
    int lastState = 0;
    if (Overwritable()) {
        lastState = m_formatted ? 3 : 0;
    } else {
        // A disc that is not complete has one more session, the open one, even if nothing has been
        // written to it.
        sessions = int(m_sessions.size()) + (m_complete ? 0 : 1);
        lastState = m_complete ? 3 : (m_nwa > m_openStart ? 1 : 0);
    }
    // Bit 4 says erasable, bits 2 and 3 give the state of the last session, bits 0 and 1 the disc
    // status. A formatted DvdPlusRw gives 10h + 0Ch + 2 = 1Eh, a complete CdR 0Eh.
    d[2] = char((erasable ? 0x10 : 0) | (lastState << 2) | status);
    d[3] = 1;
    d[4] = char(sessions);
    d[5] = char(sessions);
    d[6] = char(sessions);
    return Reply(c, d);
}

TScsiResult TSimulatedDrive::TrackInformation(TScsiCommand &c) const
{
    // Only the address type "track number" is supported; a lookup by block address or session is
    // refused.
    if ((c.Cdb[1] & 3) != 1)
        return Check(5, 0x24, 0x00);
    const quint32 number = BE32(c.Cdb.data() + 2);
    QByteArray d(40, '\0');
    PutBE16(d.data(), 38);
    quint32 start = 0, nwa = 0, free = 0, size = 0, last = 0;
    bool nwaValid = false;
    if (Overwritable()) {
        if (number != 1 && number != 255)
            return Check(5, 0x24, 0x00);
        // Overwritable media are a single track over the whole capacity. No next writable address
        // is marked valid, as any block may be written.
        size = free = m_capacity;
    } else if (number >= 1 && number <= m_sessions.size()) {
        // Track numbers start at 1, the list at 0; the test above keeps the index in range.
        const Session &s = m_sessions[number - 1];
        start = s.Start;
        size = s.End - s.Start;
        last = s.End - 1;
    } else if (!m_complete && (number == m_sessions.size() + 1 || number == 255)) {
        // The open track, asked for by its number or by 255. With a start of 0, m_nwa at 1000 and
        // a capacity of 5000 it has 4000 blocks free, a size of 5000 and 999 as its last recorded
        // address. On a complete disc the request fails instead.
        start = m_openStart;
        nwa = m_nwa;
        nwaValid = true;
        // The gap after a closed session can push m_nwa past the capacity; without this test the
        // unsigned difference would wrap to a huge value.
        free = m_capacity > m_nwa ? m_capacity - m_nwa : 0;
        size = m_capacity > m_openStart ? m_capacity - m_openStart : 0;
        last = m_nwa > m_openStart ? m_nwa - 1 : 0;
    } else {
        return Check(5, 0x24, 0x00);
    }
    d[2] = char(number == 255 ? m_sessions.size() + 1 : number);
    d[3] = d[2];
    d[7] = char(nwaValid ? 1 : 0);
    PutBE32(d.data() + 8, start);
    PutBE32(d.data() + 12, nwa);
    PutBE32(d.data() + 16, free);
    // DVD profiles have higher numbers than CD profiles, so one comparison tells them apart; DVDs
    // get a packet size of 16 blocks.
    PutBE32(d.data() + 20, m_profile >= DvdRom ? 16 : 0);
    PutBE32(d.data() + 24, size);
    PutBE32(d.data() + 28, last);
    return Reply(c, d);
}

// Answers formats 0 (all tracks), 1 (the last session) and 4 (ATIP, for CDs only).
TScsiResult TSimulatedDrive::Toc(TScsiCommand &c) const
{
    const int format = c.Cdb[2] & 0x0f;
    QByteArray d(4, '\0');
    if (format == 4) {
        if (m_profile != CdR && m_profile != CdRw)
            return Check(5, 0x24, 0x00);
        QByteArray atip(24, '\0');
        atip[2] = char(0x80 | (m_profile == CdRw ? 0x40 : 0));
        // Turns the capacity into minutes, seconds and frames at 75 frames a second, 4500 a
        // minute: 359849 blocks give 79:57:74.
        atip[8] = char(m_capacity / 4500);
        atip[9] = char(m_capacity % 4500 / 75);
        atip[10] = char(m_capacity % 75);
        d += atip;
    } else if (format == 0 || format == 1) {
        // A formatted overwritable disc appears as one session over its whole capacity. The open
        // session of a sequential disc is not listed, so a disc without a closed one is refused.
        const std::vector<Session> sessions =
            Overwritable() ? (m_formatted ? std::vector<Session>{{0, m_capacity}} : std::vector<Session>{}) : m_sessions;
        if (sessions.empty())
            return Check(5, 0x24, 0x00);
        d[2] = 1;
        d[3] = char(sessions.size());
        auto descriptor = [&](quint8 track, quint32 start) {
            QByteArray t(8, '\0');
            t[1] = 0x14;
            t[2] = char(track);
            PutBE32(t.data() + 4, start);
            d += t;
        };
        if (format == 0) {
            for (size_t i = 0; i < sessions.size(); ++i)
                descriptor(quint8(i + 1), sessions[i].Start);
            // AAh is the lead-out, which starts at the end of the last session.
            descriptor(0xAA, sessions.back().End);
        } else {
            descriptor(quint8(sessions.size()), sessions.back().Start);
        }
    } else {
        return Check(5, 0x24, 0x00);
    }
    // Leaves out the field's own two bytes: two sessions in format 0 make 4 + 3 * 8 = 28 bytes,
    // and the field says 26.
    PutBE16(d.data(), quint16(d.size() - 2));
    return Reply(c, d);
}

TScsiResult TSimulatedDrive::FormatCapacities(TScsiCommand &c) const
{
    QByteArray d(4, '\0');
    auto descriptor = [&](quint32 blocks, quint8 type, quint32 param) {
        QByteArray e(8, '\0');
        PutBE32(e.data(), blocks);
        e[4] = char(type);
        e[5] = char(param >> 16);
        e[6] = char(param >> 8);
        e[7] = char(param);
        d += e;
    };
    // The first descriptor tells the current state, 2 for formatted and 1 for unformatted. The one
    // after it offers a format and carries its type in the top six bits, hence the shift by 2 for
    // type 26h.
    descriptor(m_capacity, m_formatted ? 0x02 : 0x01, BlockBytes);
    if (m_profile == DvdPlusRw)
        descriptor(m_capacity, 0x26 << 2, 0);
    else if (m_profile == DvdRwSequential || m_profile == DvdRwRestricted || m_profile == DvdRam)
        descriptor(m_capacity, 0x00, BlockBytes);
    d[3] = char(d.size() - 4);
    return Reply(c, d);
}

// Shared by Read and Write, which must call it before they touch the buffer or the file. The sums
// use 64 bits, since in 32 bits a start near the upper limit would wrap to a small address and
// pass.
TScsiResult TSimulatedDrive::TransferRange(const TScsiCommand &c, quint32 lba, quint32 blocks) const
{
    if (!c.Buffer || c.Length < qint64(blocks) * BlockBytes)
        return Check(5, 0x24, 0x00);
    if (qint64(lba) + blocks > m_capacity)
        return Check(5, 0x21, 0x00);
    return TScsiResult();
}

// Needs both the test bit (10h) of the stored page and a medium that can simulate; without a MODE
// SELECT writing is real.
bool TSimulatedDrive::TestWriting() const
{
    return m_writePage.size() > 2 && (m_writePage[2] & 0x10) && CanTestWrite();
}

// Only recorded areas can be read: a formatted overwritable disc, one closed session, or the
// written part of the open one. A transfer that reaches into a gap or across two sessions is
// refused as out of range.
TScsiResult TSimulatedDrive::Read(TScsiCommand &c)
{
    const quint32 lba = BE32(c.Cdb.data() + 2);
    const quint32 blocks = BE16(c.Cdb.data() + 7);
    if (const TScsiResult refused = TransferRange(c, lba, blocks); refused.Aspi != AspiStatus::Complete)
        return refused;
    bool readable = Overwritable() ? m_formatted : false;
    if (!readable) {
        for (const Session &s : m_sessions)
            readable = readable || (lba >= s.Start && lba + blocks <= s.End);
        readable = readable || (lba >= m_openStart && lba + blocks <= m_nwa);
    }
    if (!readable)
        return Check(5, 0x21, 0x00);
    m_medium.seek(qint64(lba) * BlockBytes);
    const qint64 n = m_medium.read(c.Buffer, qint64(blocks) * BlockBytes);
    // Clears what the file did not deliver. A failed read returns -1 and counts as 0 bytes, so the
    // whole range becomes zeros.
    if (n < qint64(blocks) * BlockBytes)
        std::memset(c.Buffer + std::max<qint64>(0, n), 0, size_t(qint64(blocks) * BlockBytes - std::max<qint64>(0, n)));
    return TScsiResult();
}

TScsiResult TSimulatedDrive::Write(TScsiCommand &c)
{
    const quint32 lba = BE32(c.Cdb.data() + 2);
    const quint32 blocks = BE16(c.Cdb.data() + 7);
    if (const TScsiResult refused = TransferRange(c, lba, blocks); refused.Aspi != AspiStatus::Complete)
        return refused;
    const bool testWrite = TestWriting();
    if (Sequential()) {
        // Comes before the test write, so that even a simulated burn fails on a complete disc.
        if (m_complete)
            return Check(5, 0x21, 0x02);
        if (testWrite)
            return TScsiResult(); // the laser stays off
        // A sequential disc takes data only at m_nwa, without holes or repeats: after 32 blocks at
        // 0 the next write must start at 32.
        if (lba != m_nwa)
            return Check(5, 0x21, 0x02);
        m_nwa = lba + blocks;
    } else if (m_profile == DvdPlusRw && !m_formatted) {
        return Check(5, 0x30, 0x05);
    } else if (!Overwritable()) {
        return Check(5, 0x30, 0x05);
    }
    m_medium.seek(qint64(lba) * BlockBytes);
    m_medium.write(c.Buffer, qint64(blocks) * BlockBytes);
    // Hands the blocks to the system now, so that medium.bin does not lag behind the state in
    // medium.ini.
    m_medium.flush();
    m_dirty = true; // the state is saved by the next close, format or at the end
    return TScsiResult();
}

// Looks only at the format type and ignores the block count of the list. Which types are accepted
// depends on the profile; any other pair is refused and leaves the state unchanged.
TScsiResult TSimulatedDrive::Format(TScsiCommand &c)
{
    if (!c.Buffer || c.Length < 12)
        return Check(5, 0x1A, 0x00);
    const auto *l = reinterpret_cast<const quint8 *>(c.Buffer);
    const int type = l[8] >> 2;
    if (m_profile == DvdPlusRw && type == 0x26) {
        m_formatted = true;
    } else if ((m_profile == DvdRwSequential || m_profile == DvdRwRestricted) && type == 0x15) {
        // The quick format leaves the recorded data and makes the disc restricted overwrite.
        m_profile = DvdRwRestricted;
        m_formatted = true;
        m_sessions.clear();
        m_openStart = m_nwa = 0;
        m_complete = false;
    } else if (m_profile == DvdRwRestricted && type == 0x13) {
        // grows the last session: nothing to do here
    } else if (m_profile == DvdRam && type == 0x00) {
        m_formatted = true;
    } else {
        return Check(5, 0x24, 0x00);
    }
    // Makes the drive look busy after the command has returned, as with a format in the
    // background; the caller has to poll until Handle has counted this down.
    m_notReadyPolls = 2;
    SaveMedium();
    return TScsiResult();
}

// Turns the open session into a closed one and opens the next behind a gap, or completes the disc.
// Media without sessions report success, as there is nothing to close.
TScsiResult TSimulatedDrive::Close(TScsiCommand &c)
{
    const int function = c.Cdb[2] & 7;
    if (!Sequential())
        return TScsiResult();
    const bool testWrite = TestWriting();
    // Nothing changes after a test write, for a track alone (function 1), or when the open session
    // is empty. The last case also makes a repeated close harmless, since m_openStart and m_nwa
    // are equal after the first.
    if (testWrite || function == 1 || m_nwa == m_openStart)
        return TScsiResult();
    if (function != 2 && function != 5 && function != 6)
        return Check(5, 0x24, 0x00);
    // Must come before m_nwa moves over the gap, or the gap would count as recorded data.
    m_sessions.push_back({m_openStart, m_nwa});
    bool another = false;
    // A DvdPlusR stays open with function 2 and is finished by 5 or 6. On the others the function
    // does not matter: the two top bits of byte 3 in the stored page decide, and without such a
    // page the disc is completed.
    if (m_profile == DvdPlusR)
        another = function == 2;
    else
        another = m_writePage.size() > 3 && ((quint8(m_writePage[3]) >> 6) == 3);
    const quint32 gap = (m_profile == CdR || m_profile == CdRw) ? CdSessionGap : DvdSessionGap;
    m_openStart = m_nwa = m_nwa + gap;
    // Also complete when the gap leaves no room: with the next start at or past the capacity no
    // further session can begin.
    m_complete = !another || m_openStart >= m_capacity;
    SaveMedium();
    return TScsiResult();
}

} // namespace pelvaro
