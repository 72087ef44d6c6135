#pragma once

// Whether a customer's picture is whole, and of what size, answered by the
// station's own reader of each kind (uimagewhole<kind>.cpp), every one with
// handlers of its own for the file it reads: no process-wide handler of a
// decoding library is ever reached, whatever the file holds. Nothing here
// holds the picture: the data is read and checked a row, a strip or a scan at
// a time, so the check takes little memory whatever the picture's size.
//
// The memory a picture takes when it is decoded whole is known from its
// header before any of its data is read: every decode of a customer's
// picture (a print, the screens, the upload) refuses one beyond the largest
// picture the station admits.

#include <QByteArray>
#include <QSize>
#include <QString>

#include "system/image/uimagelibrary.h"

#include <algorithm>

namespace pelvaro::ImageLibrary {

// The memory the pictures of all page workers share at the finish.
inline constexpr qint64 kPictureMemoryBytes = 1536LL * 1024 * 1024;

// The largest decode the station admits for one picture: the image library's
// memory limit (uimagelibrary.h). Within it the library holds the picture's
// pixels in memory; beyond it in a mapped file or on disk, where one page of
// an 11585 x 11585 PNG (1 GiB decoded) took 33 s of processor time against
// 6 s for an 8000 x 8000 one, and one of 14000 x 14000 (1.5 GiB) over two
// minutes. 64 megapixels (8192 x 8192; a 61-megapixel camera's pictures
// included).
inline constexpr qint64 kLargestPictureBytes = 512LL * 1024 * 1024;

// A picture decoded whole takes 8 bytes a pixel: the library's four 16-bit
// channels, or Qt's 32-bit pixels and the one copy every use makes of them.
inline qint64 DecodeBytes(const QSize &size)
{
    return 8 * qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

// A picture whose decode would take more memory than its work may have.
class EImageTooLargeError : public EImageLibraryError
{
public:
    using EImageLibraryError::EImageLibraryError;
    QString ClassName() const override { return QStringLiteral("EImageTooLargeError"); }
};

// Raises EImageTooLargeError naming the file when decoding a picture of that
// size whole would pass kLargestPictureBytes.
void CheckDecodeMemory(const QSize &size, const QString &path);
// The same for a decode that takes `bytes` (a JPEG in several scans holds its
// coefficients beside its pixels).
void CheckDecodeMemory(const QSize &size, qint64 bytes, const QString &path);

// The size a decoder makes of the picture, read from its header as the
// decoder reads it: a JPEG's frame (as libjpeg's header read), a PNG's header
// (the first chunk, or raises EImageLibraryError; rows its file is too small
// to hold, however well compressed, raise too), a BMP's header, a GIF's
// screen together with the reach of its first frame (after any bytes a
// decoder passes over between blocks; a frame may be larger than its screen),
// a TIFF's width and height tags (the first of a repeated tag, of any whole
// number type, as libtiff takes them). A TIFF's first directory is walked:
// the data of every tag must lie within the file (a colour table cut short
// raises EImageLibraryError, as does a GIF frame larger than its bytes could
// paint). Invalid when the header does not say.
// head: the file's first bytes (at least 64 where the file has them).
QSize HeaderDecodeSize(int fd, const QByteArray &head, qint64 fileBytes, const QString &path);
// Weighs the picture before any of its data is read: its header's size
// within the limits (CheckDimensions) and its decode within
// kLargestPictureBytes (CheckDecodeMemory; a JPEG's coefficients and a CMYK
// picture's fourth channel counted). Returns that size; a picture whose
// header does not give one raises EImageLibraryError: it is never decoded
// unweighed. The path form opens the file as a regular file and refuses what
// is no picture of the station's kinds.
QSize WeighDecode(int fd, const QByteArray &head, qint64 fileBytes, const QString &path);
QSize WeighDecode(const QString &path);

// Whether TDecodedImage::ReadResized scales the PNG at path while libpng
// decodes it, from its chunks before its data alone: not interlaced, grey, RGB
// or a palette, of 16 bits at most, without transparency (no tRNS chunk).
// False for any other file and for one whose chunks cannot be walked (the
// picture is then held whole, as any other that is not scaled so).
bool PngScaledWhileDecoding(const QString &path);

// Weighs the picture (WeighDecode) and then reads all of its data (the first
// frame or page) and returns its size (a GIF's: what its decoder makes, the
// first frame's reach included); raises EImageLibraryError naming the file when it is no picture of the
// kinds the station takes (kind from its first bytes), when its size is beyond
// the limits, or when its data is cut short or damaged where a decoder would
// fill the rest in: a JPEG's scans, a PNG's rows, a TIFF's strips or tiles, an
// uncompressed BMP's rows or a compressed one's runs, a GIF's frame and
// trailer. EInOutError when the file cannot be read.
QSize CheckWhole(const QString &path);

// The same for each kind on the open regular file (read by offset; its
// position is left alone); head: its first bytes, fileBytes: its size.
QSize CheckJpegWhole(int fd, const QByteArray &head, const QString &path);
QSize CheckPngWhole(int fd, const QByteArray &head, const QString &path);
QSize CheckBmpWhole(int fd, const QByteArray &head, qint64 fileBytes, const QString &path);
QSize CheckGifWhole(int fd, qint64 fileBytes, const QString &path);
// Checks, before a decoder reads the picture, the data of the kinds whose
// decoders fill in what is missing and only warn (or say nothing): a JPEG's
// scans (libjpeg fills them in grey), a GIF's first frame and a BMP's rows or
// runs (Qt's readers leave the rest black), a palette PNG's indices. Raises
// EImageLibraryError as CheckWhole does; the other kinds' decoders refuse
// data cut short themselves. fd: the open file; head: its first bytes.
void CheckDataBeforeDecode(int fd, const QByteArray &head, qint64 fileBytes, const QString &path);

// Whether the file's first bytes are those of a palette PNG: its rows may
// name colours the palette does not have, which libpng passes over without a
// word and every decoder fills in as it likes. Every read of a customer's
// palette PNG checks it whole first (CheckPngWhole refuses such rows).
bool IsPalettePng(const QByteArray &head);
// Through libtiff, with its messages caught for this file alone (in the
// image module: the program reaches it through the module's table).
QSize CheckTiffWhole(int fd, const QString &path);

} // namespace pelvaro::ImageLibrary
