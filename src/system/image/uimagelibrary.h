#pragma once

// The image library boundary: one set-up per process and the header-only size
// query that every part of the station uses for customer images.
//
// Customer images are untrusted. Only the kinds the station works with are ever
// handed to the decoder (JPEG, PNG, TIFF, BMP, GIF), and the kind is decided by
// the file's first bytes, never by its name: the decoder is named explicitly, so a
// file cannot pick another one. Everything else is refused before decoding.

#include <QByteArray>
#include <QSize>
#include <QString>

#include "system/uexception.h"

namespace pelvaro {

enum class TImageFormat { Unknown, Jpeg, Png, Tiff, Bmp, Gif };

// An error of the image library: the message is its reason and description,
// joined by a line break.
class EImageLibraryError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EImageLibraryError"); }
};

// Sets the image library up once per process: initialisation, the coder policy
// (only the kinds above, no delegates, no indirect reads), resource limits and a
// cap on its own threads. Programs call it at start, tests in their set-up; every
// function here calls it as well, so forgetting it is harmless.
void InitImageLibrary();

namespace ImageLibrary {

// The kind of image the bytes start with (at least the first 12 bytes are needed).
TImageFormat SniffFormat(const QByteArray &head);
// The kind of the file's content; raises EInOutError when it cannot be read.
TImageFormat SniffFileFormat(const QString &path);
// "JPEG", "PNG", "TIFF", "BMP", "GIF", or the empty text.
QString FormatName(TImageFormat format);

// Pixel size of an image file read from its header only. Warnings of the library
// are ignored; its errors raise EImageLibraryError. A file whose content is not one
// of the accepted kinds raises EImageLibraryError without reaching the decoder.
QSize PingSize(const QString &path);

// The limits set at start (for reports and tests).
struct Limits
{
    qint64 memoryBytes;
    qint64 mapBytes;
    qint64 diskBytes;
    qint64 maxWidth;
    qint64 maxHeight;
    qint64 maxAreaPixels;
    int threads;
};
Limits ResourceLimits();

// How an image is prepared for the lab: colour profile, size, quality, format.
struct TUploadConversion
{
    QString ProfileFile;     // ICC profile to convert into; empty: none
    QSize Size;              // new size in pixels (Lanczos, blur 1.0); empty: unchanged
    int Quality = 90;        // compression quality
    bool Jpeg2000 = false;   // JPEG 2000 instead of JPEG
};

// Reads the source (kind from its first bytes, as PingSize), applies the
// conversion and writes the result to the target through a temporary name in
// the target's folder. Warnings of the library are ignored; its errors raise
// EImageLibraryError, file errors EInOutError. The source is never changed.
void ConvertForUpload(const QString &source, const QString &target, const TUploadConversion &conversion);

} // namespace ImageLibrary

} // namespace pelvaro
