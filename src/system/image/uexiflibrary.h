#pragma once

// The one wrapper of the EXIF library (exiv2) for customer images.
//
// The library is not reentrant, so every call into it holds one process-wide
// mutex. Reading the file is done before taking it: only the EXIF segments of a
// JPEG are cut out of the file (bounded), and the library parses those bytes in
// memory, so parallel readers wait for each other only while parsing.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <mutex>

class QFile;

namespace pelvaro {

namespace ExifLibrary {

// The mutex every call into the EXIF library holds.
std::mutex &Mutex();

// The EXIF "DateTimeOriginal" text of an image file (JPEG or TIFF); empty when the
// file has no EXIF data or no such field. Raises EInOutError when the file cannot
// be read and Exception with the library's reason when its EXIF data is damaged.
QString ReadDateTimeOriginal(const QString &path);

// What the autofill's information texts take from a file's EXIF data.
struct TExifInfo
{
    bool HasExif = false;
    QString Comment;          // "UserComment", without its character-set mark
    QString DateTimeOriginal; // as stored ("2005:06:12 14:30:00")
};

// The EXIF comment and capture date of an image file (JPEG or TIFF); HasExif is
// false when the file has no EXIF data. Raises as ReadDateTimeOriginal does.
TExifInfo ReadInfo(const QString &path);

// The EXIF colour space of an image file (JPEG or TIFF): "sRGB" (value 1),
// "Uncalibrated" (65535) or the stored number as text; empty when the file has
// no EXIF data or no such field. Raises as ReadDateTimeOriginal does.
QString ReadColorSpace(const QString &path);

// What an order's upload line takes from a file's EXIF data.
struct TCameraInfo
{
    bool HasExif = false;
    QString Make;    // "Exif.Image.Make"
    QString Model;   // "Exif.Image.Model"
    QDateTime Taken; // "Exif.Photo.DateTimeOriginal", else "Exif.Image.DateTime"; invalid when neither parses
};

// The camera's make and model and the capture time of an image file, read by
// the library from the whole file (any kind it knows). Raises Exception with
// the library's reason when the file cannot be opened or its EXIF data is damaged.
TCameraInfo ReadCameraInfo(const QString &path);

// The JPEG's header segments (up to the image data) read from the open file at
// its position, at most 4 MiB; empty when it does not start as a JPEG.
QByteArray ReadJpegHeader(QFile &file);

// SOI, the file's APP1 "Exif" segments and EOI: what the library needs of a JPEG.
// Empty when the bytes are no JPEG or hold no EXIF segment before the image data.
QByteArray ExtractJpegExif(const QByteArray &head);

} // namespace ExifLibrary

} // namespace pelvaro
