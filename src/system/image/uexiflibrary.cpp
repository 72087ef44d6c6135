#include "uexiflibrary.h"

#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace pelvaro {

namespace {

// A JPEG's EXIF segments lie before its image data, within the first segments;
// a file whose header segments run longer than this is not read further.
constexpr qint64 kMaxHeaderBytes = 4 * 1024 * 1024;

quint16 be16(const QByteArray &b, qint64 at)
{
    return quint16((quint8(b.at(at)) << 8) | quint8(b.at(at + 1)));
}

// Reads the JPEG's header segments (up to the image data) from the file, bounded.
QByteArray readJpegHeader(QFile &file)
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

} // namespace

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

namespace {

// Reads the file's EXIF data and hands them to the visitor under the library's
// mutex. False when the file is no JPEG or TIFF or holds no EXIF data.
template <typename Visit>
bool VisitExif(const QString &path, Visit &&visit)
{
    // A customer's file: only a regular file is read (a FIFO would block for ever).
    QFile file;
    ImageLibrary::OpenRegularFile(path, file);
    const QByteArray magic = file.peek(4);
    QByteArray bytes;
    const bool jpeg = magic.size() >= 2 && quint8(magic.at(0)) == 0xFF && quint8(magic.at(1)) == 0xD8;
    const bool tiff = magic.startsWith("II*") || magic.startsWith("MM\0*");
    if (jpeg) {
        bytes = ExifLibrary::ExtractJpegExif(readJpegHeader(file));
        if (bytes.isEmpty())
            return false;
    } else if (!tiff) {
        return false;
    }
    try {
        std::lock_guard lock(ExifLibrary::Mutex());
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::ExifData data;
        if (jpeg) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            Exiv2::Image::AutoPtr image =
                Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
#pragma GCC diagnostic pop
            image->readMetadata();
            data = image->exifData();
        } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            // The library opens by name: the descriptor already checked, so the
            // name cannot be swapped for a FIFO in between.
            const std::string opened = "/proc/self/fd/" + std::to_string(file.handle());
            Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(opened));
            Exiv2::TiffImage image(io, false);
#pragma GCC diagnostic pop
            image.readMetadata();
            data = image.exifData();
        }
        if (data.empty())
            return false;
        visit(data);
        return true;
    } catch (const Exiv2::AnyError &e) {
        throw Exception(QStringLiteral("EXIF data of %1 cannot be read: %2").arg(path, QString::fromStdString(e.what())));
    }
}

QString FieldText(const Exiv2::ExifData &data, const char *key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0)
        return QString();
    return QString::fromStdString(it->toString()).trimmed();
}

} // namespace

QString ExifLibrary::ReadDateTimeOriginal(const QString &path)
{
    QString result;
    VisitExif(path, [&](const Exiv2::ExifData &data) { result = FieldText(data, "Exif.Photo.DateTimeOriginal"); });
    return result;
}

QString ExifLibrary::ReadColorSpace(const QString &path)
{
    QString result;
    VisitExif(path, [&](const Exiv2::ExifData &data) {
        const auto it = data.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace"));
        if (it == data.end() || it->count() == 0)
            return;
        const long value = it->toLong();
        if (value == 1)
            result = QStringLiteral("sRGB");
        else if (value == 0xFFFF)
            result = QStringLiteral("Uncalibrated");
        else
            result = QString::number(value);
    });
    return result;
}

ExifLibrary::TExifInfo ExifLibrary::ReadInfo(const QString &path)
{
    TExifInfo info;
    info.HasExif = VisitExif(path, [&](const Exiv2::ExifData &data) {
        info.DateTimeOriginal = FieldText(data, "Exif.Photo.DateTimeOriginal");
        const auto it = data.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (it != data.end() && it->count() > 0) {
            if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&it->value()))
                info.Comment = QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
            else
                info.Comment = QString::fromStdString(it->toString()).trimmed();
        }
    });
    return info;
}

} // namespace pelvaro
