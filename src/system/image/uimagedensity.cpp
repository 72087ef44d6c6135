/*
 * Rewrites the density stored in an image's headers, leaving the pixel data undecoded.
 * SetFileDensity checks the range, sniffs the format and hands the bytes to one routine per kind.
 * The JPEG and TIFF paths edit a copy and assign it back only on success, while the PNG and BMP
 * ones finish their checks before the first write, so a false result leaves the caller's bytes as
 * they were. PatchTiffResolution serves both TIFF files and the EXIF blocks inside JPEGs, which
 * share one directory layout.
 */
#include "uimagedensity.h"

#include "uimagelibrary.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pelvaro::ImageLibrary {

namespace {

// ---- byte access -------------------------------------------------------------

quint32 ReadU32(const unsigned char *p, bool bigEndian)
{
    // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit
    // a signed int. The caller guarantees four readable bytes.
    return bigEndian ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3])
                     : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

quint16 ReadU16(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? quint16((p[0] << 8) | p[1]) : quint16((p[1] << 8) | p[0]);
}

void WriteU32(unsigned char *p, quint32 v, bool bigEndian)
{
    // Goes from the most significant byte down: 300 (0x012C) is stored as 00 00 01 2C big-endian
    // and 2C 01 00 00 little-endian.
    for (int i = 0; i < 4; ++i)
        p[bigEndian ? i : 3 - i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void WriteU16(unsigned char *p, quint16 v, bool bigEndian)
{
    p[bigEndian ? 0 : 1] = static_cast<unsigned char>(v >> 8);
    p[bigEndian ? 1 : 0] = static_cast<unsigned char>(v);
}

QByteArray BigEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    WriteU32(reinterpret_cast<unsigned char *>(b.data()), v, true);
    return b;
}

quint32 PixelsPerMetre(int dpi)
{
    // An inch is 0.0254 m, so 300 dpi gives 11811 after rounding and 72 dpi gives 2835.
    return static_cast<quint32>(std::lround(dpi / 0.0254));
}

// ---- TIFF directories (TIFF files and EXIF blocks) -----------------------------

// Sets XResolution and YResolution (dpi / 1) and ResolutionUnit (inch) in the
// first directory of the TIFF structure, where those tags exist. True when
// both resolutions were set.
bool PatchTiffResolution(unsigned char *tiff, qsizetype size, int dpi)
{
    if (size < 8)
        return false;
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return false;
    if (ReadU16(tiff + 2, big) != 42) // classic TIFF only
        return false;
    const quint32 ifd = ReadU32(tiff + 4, big);
    // The directory must lie behind the 8-byte header and leave room for its entry count. Widening
    // to qsizetype before adding keeps a huge offset from wrapping around.
    if (ifd < 8 || qsizetype(ifd) + 2 > size)
        return false;
    const quint16 count = ReadU16(tiff + ifd, big);
    if (qsizetype(ifd) + 2 + qsizetype(count) * 12 > size)
        return false;
    bool x = false, y = false;
    for (quint16 i = 0; i < count; ++i) {
        unsigned char *entry = tiff + ifd + 2 + qsizetype(i) * 12;
        const quint16 tag = ReadU16(entry, big);
        const quint16 type = ReadU16(entry + 2, big);
        const quint32 n = ReadU32(entry + 4, big);
        // A RATIONAL does not fit the entry's 4-byte value field, which holds an offset to its 8
        // bytes instead. Those are overwritten in place, so nothing in the file moves.
        if ((tag == 0x011A || tag == 0x011B) && type == 5 && n == 1) { // RATIONAL
            const quint32 at = ReadU32(entry + 8, big);
            // An offset outside the data skips this entry only; its flag stays false and so does
            // the result. Other entries may already be changed by then, which is why callers pass
            // a copy.
            if (at < 8 || qsizetype(at) + 8 > size)
                continue;
            WriteU32(tiff + at, static_cast<quint32>(dpi), big);
            WriteU32(tiff + at + 4, 1, big);
            (tag == 0x011A ? x : y) = true;
        } else if (tag == 0x0128 && type == 3 && n == 1) { // SHORT, inline
            WriteU16(entry + 8, 2, big);
        }
    }
    return x && y;
}

// An EXIF block ("Exif\0\0" and a big-endian TIFF structure) holding only the
// resolution tags.
QByteArray ExifResolutionBlock(int dpi)
{
    // The explicit length keeps the embedded zero bytes. Offsets in the block count from "MM", not
    // from "Exif".
    QByteArray b("Exif\0\0MM\0*\0\0\0\x08", 14);
    const auto entry = [&b](quint16 tag, quint16 type, quint32 value) {
        QByteArray e(12, '\0');
        auto *p = reinterpret_cast<unsigned char *>(e.data());
        WriteU16(p, tag, true);
        WriteU16(p + 2, type, true);
        WriteU32(p + 4, 1, true);
        // A SHORT sits in the first two bytes of the value field in big-endian order too; the
        // other two stay zero.
        if (type == 3)
            WriteU16(p + 8, static_cast<quint16>(value), true);
        else
            WriteU32(p + 8, value, true);
        b += e;
    };
    // directory at 8: 2 + 3 * 12 + 4 bytes, the rationals after it at 50 and 58
    b += QByteArray("\0\x03", 2);
    entry(0x011A, 5, 50);
    entry(0x011B, 5, 58);
    entry(0x0128, 3, 2);
    // A zero offset to the next directory ends the chain.
    b += QByteArray(4, '\0');
    b += BigEndian32(static_cast<quint32>(dpi)) + BigEndian32(1);
    b += BigEndian32(static_cast<quint32>(dpi)) + BigEndian32(1);
    return b;
}

// ---- JPEG ------------------------------------------------------------------------

QByteArray Segment(unsigned char marker, const QByteArray &payload)
{
    QByteArray s(4, '\0');
    auto *p = reinterpret_cast<unsigned char *>(s.data());
    p[0] = 0xFF;
    p[1] = marker;
    // The length field counts its own two bytes but not the marker: a 14-byte payload is stored as
    // 16.
    WriteU16(p + 2, static_cast<quint16>(payload.size() + 2), true);
    return s + payload;
}

bool SetJpegDensity(QByteArray &bytes, int dpi)
{
    QByteArray out = bytes;
    // This pointer is good only until out.insert below, which may move the buffer.
    auto *b = reinterpret_cast<unsigned char *>(out.data());
    const qsizetype size = out.size();
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    qsizetype jfif = -1;
    bool adobe = false, exif = false, exifResolved = false, scan = false;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (b[pos] != 0xFF)
            return false;
        const unsigned char marker = b[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA) {
            scan = true;
            break;
        }
        if (marker == 0xD9)
            break;
        const quint16 length = ReadU16(b + pos + 2, true);
        if (length < 2 || pos + 2 + length > size)
            return false;
        unsigned char *seg = b + pos + 4;
        const qsizetype segLength = length - 2;
        // Twelve bytes reach to the end of both density fields at 8 to 11. Only the first JFIF
        // header is remembered.
        if (marker == 0xE0 && segLength >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0 && jfif < 0)
            jfif = pos + 4;
        else if (marker == 0xE1 && segLength >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            exif = true;
            // The call comes first in the condition so that each EXIF segment reaching it is
            // patched, even after an earlier one succeeded.
            exifResolved = PatchTiffResolution(seg + 6, segLength - 6, dpi) || exifResolved;
        } else if (marker == 0xEE && segLength >= 5 && std::memcmp(seg, "Adobe", 5) == 0)
            adobe = true;
        pos += 2 + length;
    }
    if (!scan)
        return false; // no pixel data where it belongs: damaged
    if (jfif >= 0) {
        b[jfif + 7] = 1; // dots per inch
        WriteU16(b + jfif + 8, static_cast<quint16>(dpi), true);
        WriteU16(b + jfif + 10, static_cast<quint16>(dpi), true);
    } else if (!exifResolved) {
        // A JFIF header next to an Adobe marker would change how decoders
        // read the colours; there a small EXIF block says the density.
        QByteArray inserted;
        if (!adobe) {
            QByteArray payload("JFIF\0\x01\x01\x01\0\0\0\0\0\0", 14);
            WriteU16(reinterpret_cast<unsigned char *>(payload.data()) + 8, static_cast<quint16>(dpi), true);
            WriteU16(reinterpret_cast<unsigned char *>(payload.data()) + 10, static_cast<quint16>(dpi), true);
            inserted = Segment(0xE0, payload);
        } else if (!exif) {
            inserted = Segment(0xE1, ExifResolutionBlock(dpi));
        } else {
            return false;
        }
        // Position 2 is directly behind the start-of-image marker, ahead of the existing segments.
        out.insert(2, inserted);
    }
    bytes = out;
    return true;
}

// ---- PNG ---------------------------------------------------------------------------

quint32 Crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The PNG checksum covers a chunk's type and data but not its length, so callers pass those
    // two parts joined.
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool SetPngDensity(QByteArray &bytes, int dpi)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), kSignature, 8) != 0)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 8;
    qsizetype phys = -1;
    qsizetype idat = -1;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each.
    while (pos + 12 <= size) {
        const quint32 length = ReadU32(b + pos, true);
        if (length > 0x7FFFFFFFu || pos + 12 + qsizetype(length) > size)
            return false;
        const QByteArray type = bytes.mid(pos + 4, 4);
        if (type == "IDAT") {
            idat = pos;
            break;
        }
        if (type == "pHYs") {
            // Only a 9-byte pHYs is accepted, so the new 21-byte chunk (4 + 13 + 4) replaces it
            // exactly.
            if (length != 9)
                return false;
            phys = pos;
        }
        pos += 12 + qsizetype(length);
    }
    if (idat < 0)
        return false;
    const quint32 ppm = PixelsPerMetre(dpi);
    QByteArray body = QByteArray("pHYs") + BigEndian32(ppm) + BigEndian32(ppm) + QByteArray(1, '\x01');
    const QByteArray chunk = BigEndian32(9) + body + BigEndian32(Crc32(body));
    // Without a pHYs chunk the new one goes directly before the first IDAT, since it must precede
    // the pixel data.
    if (phys >= 0)
        bytes.replace(phys, chunk.size(), chunk);
    else
        bytes.insert(idat, chunk);
    return true;
}

// ---- BMP -----------------------------------------------------------------------------

bool SetBmpDensity(QByteArray &bytes, int dpi)
{
    // 54 bytes are the 14-byte file header and a 40-byte information header, whose densities lie
    // at 38 and 42.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    auto *b = reinterpret_cast<unsigned char *>(bytes.data());
    if (ReadU32(b + 14, false) < 40) // the oldest header has no density
        return false;
    WriteU32(b + 38, PixelsPerMetre(dpi), false);
    WriteU32(b + 42, PixelsPerMetre(dpi), false);
    return true;
}

} // namespace

bool SetFileDensity(QByteArray &bytes, int dpi)
{
    // The upper limit is what JFIF's 16-bit density fields hold, so the narrowing casts further
    // down lose nothing.
    if (dpi < 1 || dpi > 65535)
        return false;
    switch (SniffFormat(bytes.left(32))) {
    case TImageFormat::Jpeg:
        return SetJpegDensity(bytes, dpi);
    case TImageFormat::Png:
        return SetPngDensity(bytes, dpi);
    case TImageFormat::Bmp:
        return SetBmpDensity(bytes, dpi);
    case TImageFormat::Tiff: {
        QByteArray copy = bytes;
        if (!PatchTiffResolution(reinterpret_cast<unsigned char *>(copy.data()), copy.size(), dpi))
            return false;
        bytes = copy;
        return true;
    }
    case TImageFormat::Gif:
    case TImageFormat::Unknown:
        break;
    }
    return false;
}

} // namespace pelvaro::ImageLibrary
