// The EXIF wrapper's parts that need no EXIF library: the lock, and cutting a
// JPEG's EXIF segments out of its header. Linked into the program itself.
#include "uexiflibrary.h"

#include <QFile>

namespace pelvaro {

namespace {

// A JPEG's EXIF segments lie before its image data, within the first segments;
// a file whose header segments run longer than this is not read further.
constexpr qint64 kMaxHeaderBytes = 4 * 1024 * 1024;

quint16 be16(const QByteArray &b, qint64 at)
{
    return quint16((quint8(b.at(at)) << 8) | quint8(b.at(at + 1)));
}

} // namespace

QByteArray ExifLibrary::ReadJpegHeader(QFile &file)
{
    QByteArray head = file.read(2);
    if (head.size() < 2 || quint8(head.at(0)) != 0xFF || quint8(head.at(1)) != 0xD8)
        return {};
    while (head.size() < kMaxHeaderBytes) {
        const QByteArray marker = file.read(4);
        if (marker.size() < 4 || quint8(marker.at(0)) != 0xFF)
            break;
        head += marker;
        const quint8 kind = quint8(marker.at(1));
        if (kind == 0xDA || kind == 0xD9) // start of scan, end of image
            break;
        const int length = be16(marker, 2);
        if (length < 2)
            break;
        const QByteArray body = file.read(length - 2);
        head += body;
        if (body.size() < length - 2)
            break;
    }
    return head;
}

std::mutex &ExifLibrary::Mutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray ExifLibrary::ExtractJpegExif(const QByteArray &head)
{
    if (head.size() < 4 || quint8(head.at(0)) != 0xFF || quint8(head.at(1)) != 0xD8)
        return {};
    QByteArray out("\xFF\xD8", 2);
    bool any = false;
    qint64 at = 2;
    while (at + 4 <= head.size() && quint8(head.at(at)) == 0xFF) {
        const quint8 kind = quint8(head.at(at + 1));
        if (kind == 0xDA || kind == 0xD9)
            break;
        const int length = be16(head, at + 2);
        if (length < 2 || at + 2 + length > head.size())
            break;
        if (kind == 0xE1 && length >= 8 && head.mid(at + 4, 6) == QByteArray("Exif\0\0", 6)) {
            out += head.mid(at, 2 + length);
            any = true;
        }
        at += 2 + length;
    }
    if (!any)
        return {};
    out += QByteArray("\xFF\xD9", 2);
    return out;
}

} // namespace pelvaro
