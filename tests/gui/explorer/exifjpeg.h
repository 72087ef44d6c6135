#pragma once

// Small JPEG fixtures with an EXIF segment written byte by byte, so a test
// controls every offset, count and the embedded thumbnail.

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace pelvaro::test {

struct ExifJpegRecipe
{
    int width = 640;
    int height = 480;
    QColor colour = QColor(200, 40, 40);
    bool bigEndian = false;
    // The thumbnail in the thumbnail directory (none when null).
    QImage thumbnail;
    int thumbnailCompression = 6;
    // The image size recorded in the EXIF directory (0: tag left out).
    int exifWidth = 640;
    int exifHeight = 480;
    QByteArray make = "Pelvaro Camera";
    QByteArray dateTimeOriginal = "2008:05:12 14:30:05";
};

// A plain JPEG as Qt writes it (with its JFIF segment).
QByteArray PlainJpeg(int width, int height, const QColor &colour, int quality = 90);
// SOI, the EXIF segment, then the rest of a JPEG without its JFIF segment.
QByteArray ExifJpeg(const ExifJpegRecipe &recipe);
// The EXIF segment alone (APP1 marker, length, "Exif\0\0", TIFF block).
QByteArray ExifSegment(const ExifJpegRecipe &recipe);

} // namespace pelvaro::test
