/*
 * Turns the outcome of a SCSI command into English text and brings sense data into the one layout
 * that text is built from. ErrorText works from the outside in: the request status first, then the
 * host status, then the target status, and the sense bytes when none of these settles the matter.
 * From the sense bytes KeyText supplies the main phrase and AdditionalText the detail in brackets.
 * Both expect fixed format positions, so descriptor-format sense has to pass through FixedSense
 * first. No state is kept between calls.
 */
#include "usensetext.h"

#include "uscsitransport.h"

namespace pelvaro {

namespace {

// One table row, keyed by the code pair. The text must stay within Latin-1, because AdditionalText
// converts it with fromLatin1.
struct AscText
{
    quint8 asc;
    quint8 ascq;
    const char *text;
};

// Additional sense codes of the primary and multimedia command sets (00h to 73h).
constexpr AscText AscTable[] = {
    {0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
    {0x00, 0x11, "AUDIO PLAY OPERATION IN PROGRESS"},
    {0x00, 0x16, "OPERATION IN PROGRESS"},
    {0x02, 0x00, "NO SEEK COMPLETE"},
    {0x03, 0x00, "PERIPHERAL DEVICE WRITE FAULT"},
    {0x04, 0x00, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x04, 0x01, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x04, 0x02, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x04, 0x03, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {0x04, 0x04, "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS"},
    {0x04, 0x07, "LOGICAL UNIT NOT READY, OPERATION IN PROGRESS"},
    {0x04, 0x08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
    {0x05, 0x00, "LOGICAL UNIT DOES NOT RESPOND TO SELECTION"},
    {0x06, 0x00, "NO REFERENCE POSITION FOUND"},
    {0x08, 0x00, "LOGICAL UNIT COMMUNICATION FAILURE"},
    {0x08, 0x01, "LOGICAL UNIT COMMUNICATION TIME-OUT"},
    {0x09, 0x00, "TRACK FOLLOWING ERROR"},
    {0x09, 0x01, "TRACKING SERVO FAILURE"},
    {0x09, 0x02, "FOCUS SERVO FAILURE"},
    {0x0C, 0x00, "WRITE ERROR"},
    {0x0C, 0x07, "WRITE ERROR - RECOVERY NEEDED"},
    {0x0C, 0x09, "WRITE ERROR - LOSS OF STREAMING"},
    {0x0C, 0x0A, "WRITE ERROR - PADDING BLOCKS ADDED"},
    {0x11, 0x00, "UNRECOVERED READ ERROR"},
    {0x11, 0x05, "L-EC UNCORRECTABLE ERROR"},
    {0x11, 0x06, "CIRC UNRECOVERED ERROR"},
    {0x15, 0x00, "RANDOM POSITIONING ERROR"},
    {0x15, 0x02, "POSITIONING ERROR DETECTED BY READ OF MEDIUM"},
    {0x1A, 0x00, "PARAMETER LIST LENGTH ERROR"},
    {0x20, 0x00, "INVALID COMMAND OPERATION CODE"},
    {0x21, 0x00, "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    {0x21, 0x01, "INVALID ELEMENT ADDRESS"},
    {0x21, 0x02, "INVALID ADDRESS FOR WRITE"},
    {0x24, 0x00, "INVALID FIELD IN CDB"},
    {0x25, 0x00, "LOGICAL UNIT NOT SUPPORTED"},
    {0x26, 0x00, "INVALID FIELD IN PARAMETER LIST"},
    {0x26, 0x01, "PARAMETER NOT SUPPORTED"},
    {0x26, 0x02, "PARAMETER VALUE INVALID"},
    {0x27, 0x00, "WRITE PROTECTED"},
    {0x28, 0x00, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
    {0x29, 0x00, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x2A, 0x00, "PARAMETERS CHANGED"},
    {0x2A, 0x01, "MODE PARAMETERS CHANGED"},
    {0x2C, 0x00, "COMMAND SEQUENCE ERROR"},
    {0x2C, 0x03, "CURRENT PROGRAM AREA IS NOT EMPTY"},
    {0x2C, 0x04, "CURRENT PROGRAM AREA IS EMPTY"},
    {0x30, 0x00, "INCOMPATIBLE MEDIUM INSTALLED"},
    {0x30, 0x01, "CANNOT READ MEDIUM - UNKNOWN FORMAT"},
    {0x30, 0x02, "CANNOT READ MEDIUM - INCOMPATIBLE FORMAT"},
    {0x30, 0x03, "CLEANING CARTRIDGE INSTALLED"},
    {0x30, 0x04, "CANNOT WRITE MEDIUM - UNKNOWN FORMAT"},
    {0x30, 0x05, "CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT"},
    {0x30, 0x06, "CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM"},
    {0x30, 0x07, "CLEANING FAILURE"},
    {0x30, 0x10, "MEDIUM NOT FORMATTED"},
    {0x31, 0x00, "MEDIUM FORMAT CORRUPTED"},
    {0x31, 0x01, "FORMAT COMMAND FAILED"},
    {0x34, 0x00, "ENCLOSURE FAILURE"},
    {0x39, 0x00, "SAVING PARAMETERS NOT SUPPORTED"},
    {0x3A, 0x00, "MEDIUM NOT PRESENT"},
    {0x3A, 0x01, "MEDIUM NOT PRESENT - TRAY CLOSED"},
    {0x3A, 0x02, "MEDIUM NOT PRESENT - TRAY OPEN"},
    {0x3B, 0x0D, "MEDIUM DESTINATION ELEMENT FULL"},
    {0x3E, 0x00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    {0x3F, 0x00, "TARGET OPERATING CONDITIONS HAVE CHANGED"},
    {0x3F, 0x01, "MICROCODE HAS BEEN CHANGED"},
    {0x3F, 0x03, "INQUIRY DATA HAS CHANGED"},
    {0x40, 0x00, "RAM FAILURE"},
    {0x44, 0x00, "INTERNAL TARGET FAILURE"},
    {0x47, 0x00, "SCSI PARITY ERROR"},
    {0x4A, 0x00, "COMMAND PHASE ERROR"},
    {0x4B, 0x00, "DATA PHASE ERROR"},
    {0x4E, 0x00, "OVERLAPPED COMMANDS ATTEMPTED"},
    {0x51, 0x00, "ERASE FAILURE"},
    {0x53, 0x00, "MEDIA LOAD OR EJECT FAILED"},
    {0x53, 0x02, "MEDIUM REMOVAL PREVENTED"},
    {0x57, 0x00, "UNABLE TO RECOVER TABLE-OF-CONTENTS"},
    {0x5A, 0x01, "OPERATOR MEDIUM REMOVAL REQUEST"},
    {0x5D, 0x00, "FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {0x63, 0x00, "END OF USER AREA ENCOUNTERED ON THIS TRACK"},
    {0x63, 0x01, "PACKET DOES NOT FIT IN AVAILABLE SPACE"},
    {0x64, 0x00, "ILLEGAL MODE FOR THIS TRACK"},
    {0x64, 0x01, "INVALID PACKET SIZE"},
    {0x65, 0x00, "VOLTAGE FAULT"},
    {0x6F, 0x00, "COPY PROTECTION KEY EXCHANGE FAILURE - AUTHENTICATION FAILURE"},
    {0x72, 0x00, "SESSION FIXATION ERROR"},
    {0x72, 0x01, "SESSION FIXATION ERROR WRITING LEAD-IN"},
    {0x72, 0x02, "SESSION FIXATION ERROR WRITING LEAD-OUT"},
    {0x72, 0x03, "SESSION FIXATION ERROR - INCOMPLETE TRACK IN SESSION"},
    {0x72, 0x04, "EMPTY OR PARTIALLY WRITTEN RESERVED TRACK"},
    {0x72, 0x05, "NO MORE TRACK RESERVATIONS ALLOWED"},
    {0x73, 0x00, "CD CONTROL ERROR"},
    {0x73, 0x01, "POWER CALIBRATION AREA ALMOST FULL"},
    {0x73, 0x02, "POWER CALIBRATION AREA IS FULL"},
    {0x73, 0x03, "POWER CALIBRATION AREA ERROR"},
    {0x73, 0x04, "PROGRAM MEMORY AREA UPDATE FAILURE"},
    {0x73, 0x05, "PROGRAM MEMORY AREA IS FULL"},
};

} // namespace

// Both codes must match; a known ASC with an unlisted ASCQ does not fall back to the row with ASCQ
// 0. An unlisted pair comes back as two decimal numbers, so 04h/05h gives "4,5" and 80h/01h gives
// "128,1".
QString TSenseText::AdditionalText(quint8 asc, quint8 ascq)
{
    // A linear search, so rows may stand in any order; of two rows with the same pair the first
    // would win.
    for (const AscText &row : AscTable) {
        if (row.asc == asc && row.ascq == ascq)
            return QString::fromLatin1(row.text);
    }
    return QStringLiteral("%1,%2").arg(asc).arg(ascq);
}

// Names the sense key in the low four bits of byte 2. All-zero sense gives an empty string, and a
// response code other than 70h or 71h gives "UNKNOWN", since the key would then not be at this
// position.
QString TSenseText::KeyText(const std::array<quint8, 32> &sense)
{
    // Bit 7 is the valid flag of the information field, not part of the response code: F0h counts
    // as 70h here.
    const quint8 code = sense[0] & 0x7f;
    if ((sense[0] & 0xff) == 0)
        return QString();
    if (code != 0x70 && code != 0x71)
        return QStringLiteral("UNKNOWN");
    switch (sense[2] & 0x0f) {
    case 0:
        // With key 0 the upper bits of byte 2 are the only news, and the first one set decides the
        // text. Sense converted by FixedSense has these bits clear, so it ends at the last return
        // of this case.
        if (sense[2] & 0x80)
            return QStringLiteral("FILEMARK");
        if (sense[2] & 0x40)
            return QStringLiteral("END OF MEDIA");
        if (sense[2] & 0x20)
            return QStringLiteral("ILLEGAL LENGTH");
        return QStringLiteral("NO ADDITIONAL SENSE INFORMATION");
    case 1: return QStringLiteral("RECOVERED ERROR");
    case 2: return QStringLiteral("NOT READY");
    case 3: return QStringLiteral("MEDIUM ERROR");
    case 4: return QStringLiteral("HARDWARE ERROR");
    case 5: return QStringLiteral("ILLEGAL REQUEST");
    case 6: return QStringLiteral("UNIT ATTENTION");
    case 7: return QStringLiteral("DATA PROTECT");
    case 8: return QStringLiteral("ERASE CHECK");
    case 10: return QStringLiteral("COPYABORTED");
    case 11: return QStringLiteral("ABORTED COMMAND");
    case 13: return QStringLiteral("VOLUME OVERFLOW");
    case 14: return QStringLiteral("MISCOMPARE");
    case 15: return QStringLiteral("RESERVED");
    default: return QStringLiteral("CHECK CONDITION");
    }
}

// An empty result means there is nothing to report, which also happens for an Error status whose
// sense is all zero. Example: Error, host 0, target 2 and sense with byte 0 = 70h, key 2, byte 7 =
// 10, ASC 3Ah, ASCQ 01h gives "NOT READY (MEDIUM NOT PRESENT - TRAY CLOSED)".
QString TSenseText::ErrorText(quint8 aspi, quint8 host, quint8 target, const std::array<quint8, 32> &sense)
{
    switch (aspi) {
    // Pending is no error here, in line with writes that count as done while still pending.
    case AspiStatus::Pending:
    case AspiStatus::Complete:
        return QString();
    case 0x02:
    case 0x03:
        return QStringLiteral("OPERATION ABORTED BY USER");
    case 0x80: return QStringLiteral("INVALID REQUEST");
    case 0x81: return QStringLiteral("INVALID HOST ADAPTER");
    case 0x82: return QStringLiteral("NO DEVICE");
    case 0xE0: return QStringLiteral("INVALID SRB");
    case 0xE1: return QStringLiteral("BUFFER ALIGNMENT");
    case 0xE5: return QStringLiteral("ASPI IS BUSY");
    case 0xE6: return QStringLiteral("BUFFER TOO BIG");
    // Only this status goes on to the host, target and sense checks below; the others are final.
    case AspiStatus::Error:
        break;
    default:
        return QStringLiteral("UNKNOWN");
    }
    switch (host) {
    case 0x00:
        break;
    case 0x09: return QStringLiteral("COMMAND TIMEOUT");
    case 0x0B: return QStringLiteral("SRB TIMEOUT");
    case 0x0D: return QStringLiteral("MESSAGE REJECT");
    case 0x0E: return QStringLiteral("BUS RESET");
    case 0x0F: return QStringLiteral("PARITY ERROR");
    case 0x10: return QStringLiteral("REQUEST SENSE FAILED");
    case 0x11: return QStringLiteral("SELECTION TIMEOUT");
    case 0x12: return QStringLiteral("DATA OVERRUN");
    case 0x13: return QStringLiteral("UNEXPECTED BUS FREE");
    default: return QStringLiteral("UNKNOWN");
    }
    switch (target) {
    // Good and check condition both lead to the sense data, so sense is used even when the target
    // status does not announce it.
    case 0x00:
    case 0x02:
        break;
    case 0x08: return QStringLiteral("TARGET BUSY");
    case 0x18: return QStringLiteral("TARGET RESERVATION CONFLICT");
    case 0x28: return QStringLiteral("TARGET QUEUE FULL");
    default: return QStringLiteral("UNKNOWN");
    }
    QString text = QStringLiteral("CHECK CONDITION");
    // The whole byte is compared, valid flag included, which is why F0h and F1h are listed beside
    // 70h and 71h.
    const quint8 code = sense[0] & 0xff;
    if (code == 0x70 || code == 0x71 || code == 0xF0 || code == 0xF1 || code == 0) {
        if (code == 0)
            text.clear();
        else if ((sense[2] & 0x0f) != 9 && (sense[2] & 0x0f) != 12)
            text = KeyText(sense);
    } else {
        text = QStringLiteral("UNKNOWN");
    }
    // Byte 7 is the additional sense length; zero means the drive sent nothing beyond the first
    // eight bytes, so bytes 12 and 13 hold no codes.
    if (sense[7] != 0)
        text += QStringLiteral(" (") + AdditionalText(sense[12], sense[13]) + u')';
    return text;
}

// Null or empty input gives all zeros, which KeyText reads as no sense. Example: 72h 05h 24h 00h
// becomes byte 0 = 70h, byte 2 = 5, byte 12 = 24h, which reads as "ILLEGAL REQUEST (INVALID FIELD
// IN CDB)".
std::array<quint8, 32> FixedSense(const quint8 *raw, int length)
{
    std::array<quint8, 32> fixed{};
    if (!raw || length <= 0)
        return fixed;
    const quint8 code = raw[0] & 0x7f;
    if (code != 0x72 && code != 0x73) {
        // At most 32 bytes are taken; bytes the device did not return stay zero.
        for (int i = 0; i < length && i < 32; ++i)
            fixed[i] = raw[i];
        return fixed;
    }
    // Descriptor format: key, ASC and ASCQ in the header; an information
    // descriptor (type 0) carries the block.
    fixed[0] = quint8((code == 0x72 ? 0x70 : 0x71) | (raw[0] & 0x80));
    fixed[2] = length > 1 ? quint8(raw[1] & 0x0f) : 0;
    // Covers bytes 8 to 17 of the fixed layout. It must not be zero, or ErrorText would leave out
    // the ASC and ASCQ set below.
    fixed[7] = 10;
    fixed[12] = length > 2 ? raw[2] : 0;
    fixed[13] = length > 3 ? raw[3] : 0;
    const int additional = length > 7 ? raw[7] : 0;
    int at = 8;
    // Bounded by the bytes returned and by the length the header declares, so leftovers behind the
    // sense data are not taken for descriptors. Each pass advances by at least 2, so a zero length
    // byte cannot stall the walk.
    while (at + 1 < length && at < 8 + additional) {
        const quint8 type = raw[at];
        const int size = raw[at + 1] + 2;
        // An information descriptor takes 12 bytes, its 8-byte field at offsets 4 to 11; one cut
        // off by the end of the data is skipped.
        if (type == 0x00 && size >= 12 && at + 12 <= length) {
            fixed[0] |= quint8(raw[at + 2] & 0x80); // valid bit
            for (int i = 0; i < 4; ++i)
                fixed[3 + i] = raw[at + 8 + i];     // low 32 bits of the information field
        }
        at += size;
    }
    return fixed;
}

} // namespace pelvaro
