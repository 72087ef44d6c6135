/*
 * Pulls the capture date, comment, colour space and camera details out of an image's EXIF data
 * with exiv2. Three of the readers pass a lambda to VisitExif, which identifies the file, loads
 * the metadata and runs the lambda while the process-wide mutex is held. ReadCameraInfo instead
 * lets the library open the path itself, under the same mutex. Missing data leaves the result at
 * its defaults, whereas an exiv2 error is rethrown as Exception with the path and the reason.
 */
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

// Reads the file's EXIF data and hands them to the visitor under the library's
// mutex. False when the file is no JPEG or TIFF or holds no EXIF data.
template <typename Visit>
bool VisitExif(const QString &path, Visit &&visit)
{
    // A customer's file: only a regular file is read (a FIFO would block for ever).
    QFile file;
    ImageLibrary::OpenRegularFile(path, file);
    // Peeking leaves the read position at the start, where ReadJpegHeader expects the JPEG's first
    // two bytes.
    const QByteArray magic = file.peek(4);
    QByteArray bytes;
    const bool jpeg = magic.size() >= 2 && quint8(magic.at(0)) == 0xFF && quint8(magic.at(1)) == 0xD8;
    const bool tiff = magic.startsWith("II*") || magic.startsWith("MM\0*");
    if (jpeg) {
        bytes = ExifLibrary::ExtractJpegExif(ExifLibrary::ReadJpegHeader(file));
        // A JPEG without an EXIF segment ends here, before the mutex is taken.
        if (bytes.isEmpty())
            return false;
    } else if (!tiff) {
        return false;
    }
    try {
        std::lock_guard lock(ExifLibrary::Mutex());
        // The log level is global to the library, so it is set with the mutex held.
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
            // The /proc path works only while the descriptor is open, so file must stay open until
            // the metadata is read.
            Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(opened));
            Exiv2::TiffImage image(io, false);
#pragma GCC diagnostic pop
            image.readMetadata();
            data = image.exifData();
        }
        if (data.empty())
            return false;
        // The mutex is still held here and is not recursive: a visitor that called another reader
        // would deadlock. Visitors copy out what they need, since data ends with this block.
        visit(data);
        return true;
    } catch (const Exiv2::AnyError &e) {
        throw Exception(QStringLiteral("EXIF data of %1 cannot be read: %2").arg(path, QString::fromStdString(e.what())));
    }
}

// Gives an empty string for an absent field or one without values. It calls into the library, so
// the caller must hold the mutex.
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
            // A CommentValue can give its text without the character-set mark. Zero characters are
            // removed first because trimmed does not count them as white space.
            if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&it->value()))
                info.Comment = QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
            else
                info.Comment = QString::fromStdString(it->toString()).trimmed();
        }
    });
    return info;
}

ExifLibrary::TCameraInfo ExifLibrary::ReadCameraInfo(const QString &path)
{
    TCameraInfo info;
    try {
        std::lock_guard lock(ExifLibrary::Mutex());
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
#pragma GCC diagnostic pop
        if (!image.get())
            throw Exception(Format("Cannot open %s", path));
        image->readMetadata();
        const Exiv2::ExifData &data = image->exifData();
        if (data.empty())
            return info;
        info.HasExif = true;
        info.Make = FieldText(data, "Exif.Image.Make");
        info.Model = FieldText(data, "Exif.Image.Model");
        QString taken = FieldText(data, "Exif.Photo.DateTimeOriginal");
        // The second field is tried only when the first is absent or blank, not when its text
        // fails to parse. Text such as "2005:06:12 14:30:00" parses; an empty one gives an invalid
        // QDateTime.
        if (taken.isEmpty())
            taken = FieldText(data, "Exif.Image.DateTime");
        info.Taken = QDateTime::fromString(taken, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    } catch (const Exiv2::AnyError &e) {
        throw Exception(QStringLiteral("EXIF data of %1 cannot be read: %2").arg(path, QString::fromStdString(e.what())));
    }
    return info;
}

} // namespace pelvaro
