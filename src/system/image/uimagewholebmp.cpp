// The whole-picture check of a BMP (uimagewhole.h): the size from its own
// header; an uncompressed picture needs the bytes of all of its rows, a
// run-length coded one runs that reach its last row or its end mark.
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "uimagewholereader.h"

#include <cstdlib>

namespace pelvaro::ImageLibrary {

namespace {

quint32 Le32(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
        | quint32(uchar(b[at + 3])) << 24;
}

quint16 Le16(const QByteArray &b, int at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

[[noreturn]] void ThrowShort(const QString &path, const QString &what)
{
    throw EImageLibraryError(Format("Premature end of data\n%s %s", path, what));
}

// Walks the runs of an 8-bit (eightBits) or 4-bit coded picture from offset
// on: whole when they reach the end mark or the last row.
void CheckRuns(int fd, qint64 offset, bool eightBits, qint64 rows, const QString &path)
{
    TWholeReader in(fd, offset);
    qint64 row = 0;
    while (row < rows) {
        const int count = in.Next();
        const int code = in.Next();
        if (count < 0 || code < 0)
            ThrowShort(path, Format("ends in row %d of its %d", static_cast<long long>(row + 1),
                                    static_cast<long long>(rows)));
        if (count > 0)
            continue; // a run of one value
        if (code == 0) { // the row's end
            ++row;
        } else if (code == 1) { // the picture's end: the rest stays background
            return;
        } else if (code == 2) { // a move right and down
            const int right = in.Next();
            const int down = in.Next();
            if (right < 0 || down < 0)
                ThrowShort(path, QStringLiteral("ends in a move"));
            row += down;
        } else { // code pixels as they are, their bytes padded to a word
            const qint64 bytes = eightBits ? code : (code + 1) / 2;
            if (!in.Skip(bytes + (bytes & 1)))
                ThrowShort(path, Format("ends in row %d of its %d", static_cast<long long>(row + 1),
                                        static_cast<long long>(rows)));
        }
    }
}

} // namespace

QSize CheckBmpWhole(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    if (head.size() < 30)
        ThrowShort(path, QStringLiteral("has no whole header"));
    const quint32 offset = Le32(head, 10);
    const quint32 headerSize = Le32(head, 14);
    qint64 width = 0, height = 0, bits = 0;
    quint32 compression = 0;
    if (headerSize == 12) { // the old short header
        width = Le16(head, 18);
        height = Le16(head, 20);
        bits = Le16(head, 24);
    } else {
        if (head.size() < 34)
            ThrowShort(path, QStringLiteral("has no whole header"));
        width = static_cast<qint32>(Le32(head, 18));
        height = std::abs(static_cast<qint64>(static_cast<qint32>(Le32(head, 22))));
        bits = Le16(head, 28);
        compression = Le32(head, 30);
    }
    CheckDimensions(width, height, path);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw EImageLibraryError(Format("Unsupported image format\n%s has %d bits a pixel", path,
                                        static_cast<long long>(bits)));
    if (qint64(offset) < 14 + qint64(headerSize) || qint64(offset) > fileBytes)
        throw EImageLibraryError(Format("Image cannot be read\n%s: its pixels start at %d of its %d bytes", path,
                                        static_cast<long long>(offset), static_cast<long long>(fileBytes)));
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
        CheckRuns(fd, offset, compression == 1, height, path);
    } else if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 stride = (width * bits + 31) / 32 * 4;
        if (qint64(offset) + stride * height > fileBytes)
            throw EImageLibraryError(Format("Premature end of data\n%s holds %d bytes, its %dx%d pixels need %d", path,
                                            static_cast<long long>(fileBytes), static_cast<long long>(width),
                                            static_cast<long long>(height),
                                            static_cast<long long>(qint64(offset) + stride * height)));
    } else {
        throw EImageLibraryError(Format("Unsupported image format\n%s is coded in a way (%d) the station does not "
                                        "read",
                                        path, static_cast<long long>(compression)));
    }
    return QSize(int(width), int(height));
}

} // namespace pelvaro::ImageLibrary
