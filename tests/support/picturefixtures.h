#pragma once

// Small picture files made in memory for the tests of broken and hostile
// pictures: written by libjpeg itself or byte by byte, no tool needed.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QRgb>

namespace pelvaro::test {

// A sequential colour JPEG (Y, Cb, Cr) that gives each component a scan of
// its own, as libjpeg writes it with a scan script: w x h pixels, the left
// half red, the right half blue.
QByteArray ScanPerComponentJpeg(int width, int height);
// Where each of the file's scans starts (its start-of-scan marker).
QList<qsizetype> ScanStarts(const QByteArray &jpeg);
// A GIF of 35 bytes whose one-pixel picture lies on a logical screen of
// width x height pixels.
QByteArray OnePixelGifOnScreen(int width, int height);
// The same GIF made bytes long by a comment before its trailer.
QByteArray PaddedGifOnScreen(int width, int height, qsizetype bytes);
// An uncompressed RGB TIFF of width x height pixels (at least 2 rows), the
// left half red, the right half blue, in strips of 8 rows, its directory
// before its pixels; with privateTag, it also holds tag 65000 (a private tag
// no reader knows, as cameras and scanners write them).
QByteArray StripTiff(int width, int height, bool privateTag);
// A PNG of width x height pixels of one bit each, all black, written row by
// row into the file (the picture is never held): a large picture in a small
// file. Returns false when it cannot be written.
bool WriteBlackPng(const QString &path, int width, int height);
// A colour PNG (RGB, 8 or 16 bits a channel) of width x height pixels, the
// left half red, the right half blue, written row by row.
bool WriteColourPng(const QString &path, int width, int height, int bits);
// A PNG of soft gradients: pixel (x, y) shows GradientColour(x, y, size) (grey
// kinds its red as grey; a palette its red's entry of GradientPalette); kinds
// with alpha carry a changing alpha beside it. colourType and bits as PNG
// names them (PNG_COLOR_TYPE_RGB = 2, ...), interlaced Adam7 when asked.
// The PNG with its header's height changed to `height` and the header's
// checksum made anew: libpng reads the header and finds the data too short
// (or too long) for it.
QByteArray PngWithHeight(const QByteArray &png, quint32 height);
bool WriteGradientPng(const QString &path, QSize size, int colourType, int bits, bool interlaced);
QRgb GradientColour(int x, int y, QSize size);
QRgb GradientPalette(int index);

// A GIF whose one frame (frameWidth x frameHeight, at the screen's corner) is
// larger than its screen of screenWidth x screenHeight, made bytes long by a
// comment before the frame; the frame's data paints its first pixel only.
QByteArray GifWithFrameOnScreen(int screenWidth, int screenHeight, int frameWidth, int frameHeight, qsizetype bytes);
// A palette TIFF (8 bits a pixel, one strip) whose colour table follows its
// pixels; with cut, the file ends halfway into the colour table.
QByteArray PaletteTiff(int width, int height, bool cut);
// A TIFF of one JPEG-coded strip (YCbCr, 2 x 2 sampling) holding a JPEG of
// width x height pixels, while its width tag says saidWidth (and its height
// tag saidHeight, when given, its strip height staying height).
QByteArray JpegInTiff(int saidWidth, int width, int height, int saidHeight = 0);

// A JPEG of width x height pixels of a pattern, of 3 components (RGB, coded
// as YCbCr) or 4 (CMYK): sequential, progressive as libjpeg writes it, or
// progressive in 1 + components x 63 x 6 scans (a lawful script of every AC
// coefficient's bits one scan each).
enum class TJpegScans { Sequential, Progressive, Many };
QByteArray JpegWithScans(int width, int height, int components, TJpegScans scans);
// The JPEG with its frame header saying width x height (its data unchanged).
QByteArray JpegWithFrame(const QByteArray &jpeg, int width, int height);
// The JPEG with an EXIF segment right after its start holding a camera's
// thumbnail (a JPEG of thumbWidth x thumbHeight, a soft pattern) as a
// camera writes it, the picture's own segments after it unchanged.
QByteArray JpegWithExifThumbnail(const QByteArray &jpeg, int thumbWidth = 160, int thumbHeight = 120);
// A palette PNG (8 bits a pixel) of `colours` colours whose rows name the
// indices 0 to highestIndex (beyond the palette when highestIndex >= colours).
QByteArray PalettePng(int width, int height, int colours, int highestIndex);
// A PNG chunk of that type and data, its length and checksum made.
QByteArray PngChunk(const char type[4], const QByteArray &data);
// The PNG with a text chunk before its header chunk.
QByteArray PngWithChunkBeforeHeader(const QByteArray &png);
// A PNG whose header says width x height (RGB, 8 bits) over data of no row.
QByteArray PngSayingOverTinyData(int width, int height);
// A GIF whose screen descriptor is followed by a byte no block starts with
// (decoders pass over it), then a comment making it `bytes` long, then a
// frame of frameWidth x frameHeight whose data paints its first pixel.
QByteArray GifWithStrayByte(int screenWidth, int screenHeight, int frameWidth, int frameHeight, qsizetype bytes);
// A width or height tag (256 or 257) of a TIFF directory with its type (3
// SHORT, 4 LONG, 16 LONG8, ...).
struct TTiffTag
{
    int tag;
    int type;
    qint64 value;
};
// An uncompressed 8-bit grey TIFF of width x height pixels in one strip whose
// directory holds the size tags given, in that order, before its other tags.
QByteArray TiffOfTags(int width, int height, const QList<TTiffTag> &sizeTags);

} // namespace pelvaro::test
