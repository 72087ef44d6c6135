// The medium functions of the burner: disc type, status, free blocks, the start
// of the next session and the write parameters page.
#include "burner/engine/umcdburner.h"
#include "burner/ubyteorder.h"

#include <algorithm>

namespace pelvaro {

using namespace byteorder;

namespace {


// Turns the current profile of the drive into a disc type. A profile outside the list gives
// dtUnknown, which SendWriteParameters then treats like a CD through its default case.
quint8 TypeOfProfile(quint16 profile)
{
    switch (profile) {
    case 0x08: return dtCDROM;
    case 0x09: return dtCDR;
    case 0x0A: return dtCDRW;
    case 0x10: return dtDVDROM;
    case 0x11: return dtDVDR;
    case 0x12: return dtDVDRAM;
    case 0x13: return dtDVDRWRestricted;
    case 0x14: return dtDVDRWSequential;
    case 0x1A: return dtDVDPlusRW;
    case 0x1B: return dtDVDPlusR;
    case 0x20: return dtDDCDROM;
    case 0x21: return dtDDCDR;
    case 0x22: return dtDDCDRW;
    default: return dtUnknown;
    }
}

bool MediumIsDvdRw(quint8 type)
{
    return type == dtDVDRW || type == dtDVDRWRestricted || type == dtDVDRWSequential;
}

// The capacity READ FORMAT CAPACITIES gives.
bool FormatCapacity(const QByteArray &reply, quint32 &capacity)
{
    if (reply.size() < 12)
        return false;
    for (int i = 0; i < 3; ++i) {
        const int at = 4 + 8 * i;
        if (at + 8 > reply.size())
            break;
        // The first of up to three descriptors with a plain 2,048-byte block length wins; the
        // second one is also taken with 0x98000000. The descriptors start at 4, 12 and 20, so a
        // 20-byte reply ends the search after two: the third would reach byte 28.
        const quint32 tail = BE32(reply, at + 4);
        if (tail == 0x00000800u || (i == 1 && tail == 0x98000000u)) {
            capacity = BE32(reply, at);
            return true;
        }
    }
    capacity = BE32(reply, 4);
    return true;
}

} // namespace

QString TMCDBurner::DiscTypeName(quint8 type)
{
    static const char *names[] = {"UNKNOWN", "CD-ROM", "CD-R",   "CD-RW",  "DVD-ROM",  "DVD-R",  "DVD-RAM", "DVD-RW",
                                  "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R",  "DDCD-ROM", "DDCD-R", "DDCD-RW"};
    return QString::fromLatin1(type < 15 ? names[type] : names[0]);
}

QString TMCDBurner::ProfileText(quint16 profile)
{
    switch (profile) {
    case 0x01: return QStringLiteral("Non-removable disk");
    case 0x02: return QStringLiteral("Removable disk");
    case 0x03: return QStringLiteral("MO Eraseable");
    case 0x04: return QStringLiteral("MO Write Once");
    case 0x05: return QStringLiteral("AS-MO");
    case 0x08: return QStringLiteral("CD-ROM");
    case 0x09: return QStringLiteral("CD-R");
    case 0x0A: return QStringLiteral("CD-RW");
    case 0x10: return QStringLiteral("DVD-ROM");
    case 0x11: return QStringLiteral("DVD-R");
    case 0x12: return QStringLiteral("DVD-RAM");
    case 0x13: return QStringLiteral("DVD-RW Restricted Overwrite");
    case 0x14: return QStringLiteral("DVD-RW Sequential Recording");
    case 0x1A: return QStringLiteral("DVD+RW");
    case 0x1B: return QStringLiteral("DVD+R");
    case 0x20: return QStringLiteral("DDCD-ROM");
    case 0x21: return QStringLiteral("DDCD-R");
    case 0x22: return QStringLiteral("DDCD-RW");
    default: return QStringLiteral("???????");
    }
}

// Asks the drive in up to four ways and stops at the first command that succeeds, even if the
// profile it gives is not known here. The result is also stored through SetLastDiscType, dtUnknown
// included.
quint8 TMCDBurner::GetDiscType()
{
    quint8 type = dtUnknown;
    QByteArray reply;
    if (GetConfiguration(2, 0, 114, reply)) {
        type = TypeOfProfile(BE16(reply, 6));
    } else if (ReadToc(4, 0, true, 26, reply)) {
        const quint8 b = reply.size() > 6 ? quint8(reply[6]) : 0;
        // Bit 7 marks a recordable disc and bit 6 a rewritable one: 0xC0 gives CD-RW, 0x80 CD-R,
        // and a reply with bit 7 clear, or too short to have byte 6, CD-ROM.
        type = (b & 0x80) ? ((b & 0x40) ? dtCDRW : dtCDR) : dtCDROM;
    } else if (ReadDiscInformation(reply)) {
        type = (quint8(reply[2]) & 0x10) ? dtCDRW : dtCDR;
    } else {
        type = TestUnitReady(5000) ? dtCDROM : dtUnknown;
    }
    SetLastDiscType(type);
    return type;
}

qint16 TMCDBurner::GetDiscStatus()
{
    QByteArray info;
    if (!ReadDiscInformation(info))
        return -1;
    return qint16(quint8(info[2]) & 0x03);
}

// An empty last session, state 0 in bits 2 and 3, is not counted: three reported sessions with the
// third still empty give 2. A blank disc and a failed read both give 0.
quint8 TMCDBurner::GetLastSession()
{
    QByteArray info;
    if (!ReadDiscInformation(info))
        return 0;
    if ((quint8(info[2]) & 0x03) == 0)
        return 0;
    int sessions = quint8(info[4]);
    if (((quint8(info[2]) >> 2) & 0x03) == 0)
        --sessions;
    return quint8(std::max(0, sessions));
}

// Changes the drive's own page, so the fields not set here keep the drive's values. DVD-RAM needs
// no page and counts as success. Functions that only ask about the medium raise m_holdFinalize
// around the call, which keeps the multi-session bits out of the CD setting.
bool TMCDBurner::SendWriteParameters(bool testWrite, bool underrunProtection, quint8 discType)
{
    if (discType == dtDVDRAM)
        return true;
    QByteArray reply;
    if (!ModeSense10(0x05, 512, reply))
        return false;
    // The drive's own page is the base of what is sent: it must hold bytes 2 to 15.
    QByteArray page = ModePage(reply, 0x05, 14);
    if (page.isEmpty())
        return false;
    page = page.left(52);
    page.resize(52);
    page[0] = char(quint8(page[0]) & 0x3f);
    page[1] = 0x32;
    quint8 byte2 = 0x01, byte3 = 0x04, link = 0;
    quint32 packet = 0;
    bool ownBits = true;
    const bool finalize = FinalizeDisc || m_holdFinalize;
    switch (discType) {
    case dtDVDR:
        byte2 = 0x60;
        byte3 = 0xE5;
        link = 16;
        packet = 16;
        break;
    case dtDVDRW:
    case dtDVDRWRestricted:
    case dtDVDRWSequential:
        byte2 = 0x20;
        byte3 = 0xC5;
        link = 16;
        ownBits = false;
        break;
    case dtDVDPlusR:
        byte2 = 0x22;
        byte3 = 0xC4;
        packet = 16;
        break;
    case dtDVDPlusRW:
        byte2 = 0x22;
        byte3 = 0x04;
        link = 16;
        break;
    default:
        // For CDs the two top bits announce that another session may follow: 0xC4 for a real burn
        // that leaves the disc open, 0x04 for a test or a finalizing one.
        byte3 = quint8(0x04 | ((!testWrite && !finalize) ? 0xC0 : 0x00));
        break;
    }
    if (ownBits) {
        // Both bits are cleared first and return only if the drive has the capability and the
        // caller asks. DVD-R starts with 0x60, falls to 0x20 and is back at 0x60 with underrun
        // protection on.
        byte2 &= quint8(~0x50);
        if (HasCapability(dcUnderrunProtection) && underrunProtection)
            byte2 |= 0x40;
        if (HasCapability(dcTestWrite) && testWrite)
            byte2 |= 0x10;
    }
    if (ModelAlwaysLsV())
        byte2 |= 0x20;
    page[2] = char(byte2);
    page[3] = char(byte3);
    page[4] = 0x08;
    page[5] = char(link);
    for (int i = 6; i <= 9; ++i)
        page[i] = 0;
    page[10] = char(packet >> 24);
    page[11] = char(packet >> 16);
    page[12] = char(packet >> 8);
    page[13] = char(packet);
    page[14] = 0;
    page[15] = char(150);
    // The page goes out behind an 8-byte mode header of zeros, which says that no block descriptor
    // comes between.
    return ModeSelect10(QByteArray(8, '\0') + page);
}

// Goes down from block 32, so the Joliet descriptor of an image laid out here is met before the
// primary one; blocks that can't be read are passed over. These images store their end address at
// offset 80, not a length, so the result can serve as the start of the next session. Without a
// descriptor it is 0.
quint32 TMCDBurner::FindPreviousVolumeSize()
{
    char block[2048];
    for (quint32 b = 32; b >= 16; --b) {
        if (!Read10(b, 1, block))
            continue;
        if (std::memcmp(block + 1, "CD001", 5) == 0 && (block[0] == 1 || block[0] == 2))
            return LE32(block + 80);
    }
    return 0;
}

quint32 TMCDBurner::GetFreeBlocks()
{
    const quint8 type = GetDiscType();
    m_holdFinalize = true;
    SendWriteParameters(false, UnderrunProtection, type);
    m_holdFinalize = false;
    QByteArray info;
    if (!ReadDiscInformation(info))
        return 0;
    const int lastTrack = quint8(info[6]);
    QByteArray track;
    if (type >= dtCDROM && type <= dtCDRW) {
        m_holdFinalize = true;
        SendWriteParameters(false, UnderrunProtection, type);
        m_holdFinalize = false;
        if ((quint8(info[2]) & 0x03) == 2)
            return 0;
        ReadDiscInformation(info);
        if (!ReadTrackInformation(quint32(quint8(info[6])), track) && !ReadTrackInformation(quint32(quint8(info[6])), track))
            return 0;
        return std::max(BE32(track, 16), BE32(track, 24));
    }
    if (!ReadTrackInformation(quint32(lastTrack), track))
        return 0;
    const quint32 nwa = BE32(track, 12), free = BE32(track, 16), size = BE32(track, 24), last = BE32(track, 28);
    if (type == dtDVDRWRestricted) {
        // With no next writable address, a restricted-overwrite disc can still grow by the
        // formattable capacity less the track already there: 2,000,000 blocks of capacity and a
        // track of 300,000 leave 1,700,000.
        if (nwa != 0)
            return free;
        QByteArray capacities;
        quint32 capacity = 0;
        if (free != size && ReadFormatCapacities(capacities) && FormatCapacity(capacities, capacity))
            return capacity > size ? capacity - size : 0;
        return free;
    }
    if (type == dtDVDRAM || type == dtDVDPlusRW) {
        // These media are overwritten in place, so what is used comes from the end address in the
        // volume descriptor and not from the track.
        const quint32 used = FindPreviousVolumeSize();
        return size > used ? size - used : 0;
    }
    if (size == 0xffffffffu)
        return 0;
    return last == 0 ? size : free;
}

// Collects into a local copy and hands it over at the end, so the caller's structure stays
// untouched when no disc gets ready.
void TMCDBurner::GetDiscInformation(TDisc &disc)
{
    TDisc d;
    if (!TestUnitReady(5000)) {
        WaitForReady(3000, 5000);
        if (!TestUnitReady(5000))
            return;
    }
    d.DiscPresent = 1;
    QByteArray reply;
    if (ReadToc(0, 0, false, 114, reply)) {
        if (ReadToc(1, 0, false, 4, reply)) {
            d.FirstSession = quint8(reply[2]);
            d.LastSession = quint8(reply[3]);
        }
        // Minutes, seconds and frames, 75 frames to the second, become blocks: 79:59:74 gives
        // 355,500 + 4,425 + 74 = 359,999.
        if (ReadToc(4, 0, true, 26, reply) && reply.size() >= 15)
            d.DiscCapacity = quint32(quint8(reply[12])) * 4500 + quint32(quint8(reply[13])) * 75 + quint8(reply[14]);
        d.DiscTypeText = QStringLiteral("CD-ROM");
    }
    if (GetConfiguration(2, 0, 114, reply)) {
        d.Profile = BE16(reply, 6);
        d.DiscTypeText = ProfileText(d.Profile);
        const quint16 p = d.Profile;
        d.Erasable = p == 0x03 || p == 0x0A || p == 0x13 || p == 0x14 || p == 0x1A || p == 0x22;
        QByteArray track;
        const quint32 number = TypeOfProfile(p) < dtDVDROM ? 255 : 1;
        if (ReadTrackInformation(number, track)) {
            QByteArray capacities;
            quint32 capacity = 0;
            if (ReadFormatCapacities(capacities) && FormatCapacity(capacities, capacity)) {
                d.DiscLastAddress = capacity;
                d.DiscBlockSize = 2048;
                d.DiscCapacity = std::max(d.DiscCapacity, capacity);
            }
        } else {
            d.DiscLastAddress = 0;
            d.DiscCapacity = 0;
            d.DiscBlockSize = 2048;
        }
    }
    if (ReadDiscInformation(reply)) {
        d.DiscStatus = quint8(reply[2]) & 0x03;
        // Replaces the value derived from the profile, which stands only if this command fails.
        d.Erasable = quint8(reply[2]) & 0x10;
    } else {
        quint32 last = 0, length = 0;
        if (ReadCapacity(last, length)) {
            d.DiscLastAddress = last;
            d.DiscBlockSize = length;
        }
        QByteArray track;
        if (ReadTrackInformation(0, track))
            d.DiscTypeText = QStringLiteral("CD-ROM");
    }
    d.DiscCapacity = std::max(d.DiscCapacity, d.DiscLastAddress);
    disc = d;
}

// The write parameters go out before the track is read, since the address a drive reports can
// depend on the write mode.
bool TMCDBurner::GetNextWritableAddress(quint32 &address)
{
    address = 0;
    WaitForReady(10000, 500);
    const quint8 type = GetDiscType();
    m_holdFinalize = true;
    SendWriteParameters(TestWrite, UnderrunProtection, type);
    m_holdFinalize = false;
    WaitForReady(10000, 500);
    if (type == dtDVDRAM || type == dtDVDPlusRW) {
        // Overwritable media continue behind the volume found on them; without one the address is
        // 0 and the call still succeeds.
        address = FindPreviousVolumeSize();
        return true;
    }
    QByteArray info;
    ReadDiscInformation(info);
    QByteArray track;
    if (MediumIsDvdRw(type)) {
        if (ReadTrackInformation(1, track) && BE32(track, 12) != 0) {
            address = BE32(track, 12);
            return true;
        }
        return false;
    }
    // Uses the session number as a track number, counting one track to a session: two closed
    // sessions make track 3 the next, a blank disc track 1.
    if (!ReadTrackInformation(quint32(GetLastSession()) + 1, track))
        return false;
    address = BE32(track, 12);
    return true;
}

} // namespace pelvaro
