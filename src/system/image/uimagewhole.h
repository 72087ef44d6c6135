#pragma once

// Whether a customer's picture is whole, and of what size, answered by the
// station's own reader of each kind (uimagewhole<kind>.cpp), every one with
// handlers of its own for the file it reads: no process-wide handler of a
// decoding library is ever reached, whatever the file holds. Nothing here
// holds the picture: the data is read and checked a row, a strip or a scan at
// a time, so the check takes little memory whatever the picture's size.
//
// The memory a picture takes when it is decoded whole is known from its size
// before it is decoded: the prints refuse one that would pass the memory all
// page workers' pictures share.

#include <QByteArray>
#include <QSize>
#include <QString>

#include "system/image/uimagelibrary.h"

#include <algorithm>

namespace pelvaro::ImageLibrary {

// The memory the pictures of all page workers share at the finish.
inline constexpr qint64 kPictureMemoryBytes = 1536LL * 1024 * 1024;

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
// size whole would pass kPictureMemoryBytes.
void CheckDecodeMemory(const QSize &size, const QString &path);

// Reads all of the picture's data (the first frame or page) and returns its
// size; raises EImageLibraryError naming the file when it is no picture of the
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
// Through libtiff, with its messages caught for this file alone (in the
// image module: the program reaches it through the module's table).
QSize CheckTiffWhole(int fd, const QString &path);

} // namespace pelvaro::ImageLibrary
