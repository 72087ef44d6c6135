// What a picture's decode takes, weighed from its header before any of its
// data is read (uimagewhole.h): the size each kind's header gives (a GIF's
// first frame where it reaches beyond the screen), and a TIFF's directory with
// the data of every tag, which must lie within the file.
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "uimagewholereader.h"
#include "ujpegfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

quint32 Le32(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
        | quint32(uchar(b[at + 3])) << 24;
}

quint32 Be32(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
        | quint32(uchar(b[at + 3]));
}

quint16 Le16(const QByteArray &b, int at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// LZW's longest strings give some 2,600 pixels for a 12-bit code at best.
constexpr qint64 kGifPixelsPerByte = 4096;
constexpr qint64 kGifAnySize = 1024 * 1024;

// The screen and the first frame's reach (its offset on the screen plus its
// size): a decoder makes a picture that holds both. Invalid when the file
// ends before its first frame (the reader says what is wrong).
QSize GifDecodeSize(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    if (head.size() < 13)
        return QSize();
    const qint64 screenWidth = Le16(head, 6);
    const qint64 screenHeight = Le16(head, 8);
    TWholeReader in(fd, 13);
    const int flags = uchar(head[10]);
    if ((flags & 0x80) && !in.Skip(3 << ((flags & 7) + 1)))
        return QSize(int(screenWidth), int(screenHeight));
    while (true) {
        const int block = in.Next();
        if (block == 0x21) {
            if (in.Next() < 0)
                break;
            int length = 0;
            while ((length = in.Next()) > 0)
                if (!in.Skip(length))
                    break;
            if (length < 0)
                break;
            continue;
        }
        if (block < 0 || block == 0x3B)
            break;
        // a decoder passes over any other byte between blocks, looking for
        // the next introducer: so does the weigh
        if (block != 0x2C)
            continue;
        uchar descriptor[8];
        for (uchar &byte : descriptor) {
            const int next = in.Next();
            if (next < 0)
                return QSize(int(screenWidth), int(screenHeight));
            byte = uchar(next);
        }
        const auto word = [&descriptor](int at) { return qint64(descriptor[at]) | qint64(descriptor[at + 1]) << 8; };
        const qint64 frameWidth = word(4);
        const qint64 frameHeight = word(6);
        if (frameWidth * frameHeight > std::max(kGifAnySize, kGifPixelsPerByte * fileBytes))
            throw EImageLibraryError(Format("Image too large for its data\n%s has a frame of %dx%d pixels in %d bytes, "
                                            "more than its data can paint",
                                            path, static_cast<long long>(frameWidth),
                                            static_cast<long long>(frameHeight), static_cast<long long>(fileBytes)));
        return QSize(int(std::min<qint64>(std::max(screenWidth, word(0) + frameWidth), 0x7fffffff)),
                     int(std::min<qint64>(std::max(screenHeight, word(2) + frameHeight), 0x7fffffff)));
    }
    return QSize(int(screenWidth), int(screenHeight));
}

// Deflate codes at most 258 bytes in 2 bits.
constexpr qint64 kDeflateMostBytesPerByte = 1032;

// A PNG's header, the first chunk after its signature (libpng reads no other
// first), and its rows against the file's bytes: a file too small for the
// rows its header says, however well compressed, is refused here, before a
// decoder makes the picture and finds its data missing.
QSize PngDecodeSize(const QByteArray &head, qint64 fileBytes, const QString &path)
{
    if (head.size() < 33 || Be32(head, 8) != 13 || std::memcmp(head.constData() + 12, "IHDR", 4) != 0)
        throw EImageLibraryError(Format("Image cannot be read\n%s: its first chunk is not a PNG header", path));
    const qint64 width = Be32(head, 16);
    const qint64 height = Be32(head, 20);
    const int depth = uchar(head[24]);
    int channels = 0;
    switch (uchar(head[25])) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
    }
    if (width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff || channels == 0
        || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
        throw EImageLibraryError(Format("Image cannot be read\n%s: its PNG header is invalid", path));
    CheckDimensions(width, height, path);
    const qint64 rowBytes = (width * channels * depth + 7) / 8;
    if (fileBytes < height * rowBytes / kDeflateMostBytesPerByte)
        throw EImageLibraryError(Format("Image too large for its data\n%s has rows of %dx%d pixels in %d bytes, "
                                        "more than its data can hold",
                                        path, static_cast<long long>(width), static_cast<long long>(height),
                                        static_cast<long long>(fileBytes)));
    return QSize(int(width), int(height));
}

// The bytes of one value of a TIFF field type; 0 for a type the reader does
// not know (libtiff passes over such a tag).
qint64 TiffTypeBytes(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;       // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                       // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;     // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8; // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8, IFD8
    default: return 0;
    }
}

// The types libtiff reads a width or height from (a single value of any
// whole-number type, LONG8 in a classic file too).
bool TiffSizeType(int type)
{
    switch (type) {
    case 1: case 3: case 4: case 6: case 8: case 9: case 13: case 16: case 17: case 18: return true;
    default: return false;
    }
}

bool TiffSigned(int type)
{
    return type == 6 || type == 8 || type == 9 || type == 17;
}

[[noreturn]] void ThrowTiff(const QString &path, const char *reason, const QString &what)
{
    throw EImageLibraryError(Format("%s\n%s %s", QString::fromLatin1(reason), path, what));
}

// Reads exactly n bytes at the offset; false when the file ends first.
bool ReadAt(int fd, qint64 offset, qint64 n, QByteArray &out)
{
    out.resize(qsizetype(n));
    qint64 done = 0;
    while (done < n) {
        ssize_t got = 0;
        do {
            got = ::pread(fd, out.data() + done, size_t(n - done), off_t(offset + done));
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The first directory of a TIFF (classic or BigTIFF, either byte order): its
// entries must lie within the file and so must the data of every tag held
// outside its entry; a cut colour table or a count beyond the file is refused
// here, before a decoder fills in what is missing. Returns the width and
// height tags (invalid when one is missing: the reader says so).
QSize TiffDirectorySize(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    if (head.size() < 16)
        ThrowTiff(path, "Image cannot be read", QStringLiteral("has no whole header"));
    const bool little = head[0] == 'I';
    const auto number = [little](const QByteArray &b, int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint64 byte = uchar(b[at + i]);
            v |= little ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
        }
        return v;
    };
    const bool big = number(head, 2, 2) == 43;
    const quint64 first = big ? number(head, 8, 8) : number(head, 4, 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int inlineBytes = big ? 8 : 4;
    QByteArray bytes;
    if (first < 8 || first >= quint64(fileBytes) || !ReadAt(fd, qint64(first), countBytes, bytes))
        ThrowTiff(path, "Image cannot be read", Format("has its directory at byte %d of its %d",
                                                        static_cast<long long>(first), static_cast<long long>(fileBytes)));
    const quint64 entries = number(bytes, 0, countBytes);
    if (entries == 0 || entries > quint64(fileBytes) / quint64(entryBytes)
        || qint64(first) + countBytes + qint64(entries) * entryBytes > fileBytes)
        ThrowTiff(path, "Image cannot be read",
                  Format("has a directory of %d entries that ends past its %d bytes",
                         static_cast<long long>(std::min<quint64>(entries, quint64(1) << 62)),
                         static_cast<long long>(fileBytes)));
    if (!ReadAt(fd, qint64(first) + countBytes, qint64(entries) * entryBytes, bytes))
        ThrowTiff(path, "Image cannot be read", QStringLiteral("ends in its directory"));
    qint64 width = -1, height = -1;
    for (quint64 e = 0; e < entries; ++e) {
        const int at = int(e) * entryBytes;
        const int tag = int(number(bytes, at, 2));
        const int type = int(number(bytes, at + 2, 2));
        const quint64 count = big ? number(bytes, at + 4, 8) : number(bytes, at + 4, 4);
        const int valueAt = at + (big ? 12 : 8);
        const qint64 unit = TiffTypeBytes(type);
        if (unit == 0)
            continue;
        if (count > quint64(fileBytes))
            ThrowTiff(path, "Premature end of data",
                      Format("has %d values in its tag %d, more than its %d bytes hold",
                             static_cast<long long>(std::min<quint64>(count, quint64(1) << 62)),
                             static_cast<long long>(tag), static_cast<long long>(fileBytes)));
        const qint64 length = qint64(count) * unit;
        if (length > inlineBytes) {
            const quint64 offset = number(bytes, valueAt, inlineBytes);
            if (offset > quint64(fileBytes) || qint64(offset) + length > fileBytes)
                ThrowTiff(path, "Premature end of data",
                          Format("has the data of its tag %d at bytes %d to %d of its %d",
                                 static_cast<long long>(tag),
                                 static_cast<long long>(std::min<quint64>(offset, quint64(1) << 62)),
                                 static_cast<long long>(std::min<quint64>(offset, quint64(1) << 62) + length),
                                 static_cast<long long>(fileBytes)));
        }
        if (tag != 256 && tag != 257)
            continue;
        // libtiff keeps the first of a repeated tag and passes over the others
        qint64 &side = tag == 256 ? width : height;
        if (side != -1)
            continue;
        side = -2; // the tag came, its value is not one libtiff takes
        if (count != 1 || !TiffSizeType(type))
            continue;
        QByteArray value;
        if (length > inlineBytes) {
            if (!ReadAt(fd, qint64(number(bytes, valueAt, inlineBytes)), length, value))
                continue;
        } else {
            value = bytes.mid(valueAt, int(length));
        }
        const quint64 raw = number(value, 0, int(unit));
        const bool negative = TiffSigned(type) && (raw >> (8 * unit - 1)) != 0;
        if (!negative && raw <= quint64(0x7fffffff))
            side = qint64(raw);
    }
    if (width < 0 || height < 0)
        ThrowTiff(path, "Image has no size",
                  QStringLiteral("has no width or height that a TIFF reader takes in its first directory"));
    CheckDimensions(width, height, path);
    return QSize(int(width), int(height));
}

// Closes the descriptor it was given when it goes.
struct TWeighFd
{
    int fd;
    ~TWeighFd() { ::close(fd); }
};

} // namespace

QSize HeaderDecodeSize(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    switch (SniffFormat(head)) {
    case TImageFormat::Jpeg:
        return JpegFile::HeaderSize(fd, head);
    case TImageFormat::Png:
        return PngDecodeSize(head, fileBytes, path);
    case TImageFormat::Bmp:
        if (head.size() < 26)
            return QSize();
        if (Le32(head, 14) == 12)
            return QSize(Le16(head, 18), Le16(head, 20));
        return QSize(static_cast<qint32>(Le32(head, 18)),
                     int(std::min<qint64>(std::abs(qint64(static_cast<qint32>(Le32(head, 22)))), 0x7fffffff)));
    case TImageFormat::Gif:
        return GifDecodeSize(fd, head, fileBytes, path);
    case TImageFormat::Tiff:
        return TiffDirectorySize(fd, head, fileBytes, path);
    case TImageFormat::Unknown:
        break;
    }
    return QSize();
}

QSize WeighDecode(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    const TImageFormat kind = SniffFormat(head);
    if (kind == TImageFormat::Unknown)
        throw EImageLibraryError(Format(fileBytes == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
    if (kind == TImageFormat::Gif)
        CheckGifScreen(head, fileBytes, path);
    if (kind == TImageFormat::Jpeg) {
        // a picture in several scans holds its coefficients beside its
        // pixels, a CMYK one a fourth channel: weighed as decoded
        const JpegFile::THeader header = JpegFile::ReadHeader(fd, head);
        if (!header.size.isValid())
            throw EImageLibraryError(Format("Image cannot be read\n%s: its JPEG header gives no size", path));
        CheckDimensions(header.size.width(), header.size.height(), path);
        CheckDecodeMemory(header.size, JpegFile::DecodeBytes(header), path);
        // a frame its file is too small to code (a small picture's data under
        // a large frame) is refused before a decoder makes up its rows
        if (fileBytes < JpegFile::LeastDataBytes(header))
            throw EImageLibraryError(Format("Image too large for its data\n%s has a frame of %dx%d pixels in %d bytes, "
                                            "less than its blocks take",
                                            path, header.size.width(), header.size.height(),
                                            static_cast<long long>(fileBytes)));
        return header.size;
    }
    const QSize size = HeaderDecodeSize(fd, head, fileBytes, path);
    // a picture that cannot be weighed is never decoded
    if (!size.isValid())
        throw EImageLibraryError(Format("Image cannot be read\n%s: its %s header gives no size", path, FormatName(kind)));
    CheckDimensions(size.width(), size.height(), path);
    CheckDecodeMemory(size, path);
    return size;
}

QSize WeighDecode(const QString &path)
{
    const TWeighFd file{OpenRegularFile(path)};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray head(64, '\0');
    ssize_t got = 0;
    do {
        got = ::pread(file.fd, head.data(), size_t(head.size()), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    head.resize(got);
    if (SniffFormat(head) == TImageFormat::Unknown)
        throw EImageLibraryError(Format(info.st_size == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
    return WeighDecode(file.fd, head, qint64(info.st_size), path);
}

} // namespace pelvaro::ImageLibrary
