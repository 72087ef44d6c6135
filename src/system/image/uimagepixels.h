#pragma once

// A customer's picture read for the screen or a print, in one place: weighed
// from its header first (uimagewhole.h: WeighDecode), then a TIFF decoded by
// the image library and the other kinds by Qt's reader of the kind its first
// bytes name. Qt's picture readers share one process-wide allocation limit;
// it is set here alone (AdmitQtReaders), to what the station admits, and never
// lowered, so whether a picture shows never depends on what ran before.
//
// Why a TIFF never reaches Qt's reader: the library's TIFF reader installs
// libtiff's process-wide handlers, which report into the library's read under
// way on that thread; libtiff used by anything else would report into a record
// that no longer exists and end the process.

#include "system/image/uimagelibrary.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <exception>
#include <functional>

namespace pelvaro::ImageLibrary {

// Qt's readers' allocation limit in MiB: a picture whose decode the station
// admits (kLargestPictureBytes at 8 bytes a pixel; Qt takes 4, or 8 for a
// 16-bit picture) is never refused by it.
int QtReaderLimitMiB();
// Sets Qt's readers' process-wide allocation limit to QtReaderLimitMiB, once
// a process; a higher limit found is kept.
void AdmitQtReaders();
// The name of Qt's reader of the kind ("jpeg", "png", "bmp", "gif"); null
// for a TIFF (read by the library alone) and for an unknown kind.
const char *QtReaderFormat(TImageFormat kind);

// The picture's pixels (Qt's 32-bit forms, or the reader's own), in full:
// opened as a regular file, its kind from its first bytes, weighed from its
// header before its data is read (EImageTooLargeError past the largest
// picture admitted, EImageLibraryError beyond the limits or for a header that
// gives no size), then decoded: a JPEG by libjpeg, which stops at the first
// sign of data cut short or damaged; a GIF's or a BMP's data and a palette
// PNG's indices checked first (Qt's readers fill in what is missing and say
// nothing); a TIFF by the library. A picture that decodes at another size
// than its header says is refused. What Qt's reader cannot decode goes to the
// library, which reports what is wrong. fullSize, when given, receives the
// size.
QImage ReadPicturePixels(const QString &path, QSize *fullSize = nullptr);

// A customer's picture for a screen (the file list's and the index print's
// thumbnails, the viewer's first copy, the editor's previews and
// backgrounds), weighed and refused as ReadPicturePixels weighs and refuses,
// at the smallest size its decoder makes without a whole decode that still
// covers the picture fitted into the box: a JPEG reduced by libjpeg (1/2,
// 1/4, 1/8), a TIFF and an opaque PNG that is not interlaced reduced while
// libtiff or libpng reads it (ReadReduced); a GIF, a BMP and another PNG
// whole. An empty box: the whole picture. 32-bit RGB, or Qt's form of the
// kind (8-bit grey, with transparency); fullSize receives the picture's own
// size. The callers scale it the rest of the way.
// pixelsFor, when given, may hand a picture to decode a JPEG into (one of
// the size and format asked for; its memory is touched already).
QImage ReadScreenPicture(const QString &path, const QSize &box, QSize *fullSize = nullptr,
                         const std::function<QImage(const QSize &size, QImage::Format format)> &pixelsFor = {});

// Whether the error says a picture was refused as too large to decode
// (EImageTooLargeError, also from another copy of the image code: by its
// class's name, in the chain too).
bool IsPictureTooLarge(const std::exception &e);
// Whether the error is no fault of the picture: the memory, map or disk the
// work needed was not there (EImageLibraryResourceError, std::bad_alloc).
bool IsOutOfPictureResources(const std::exception &e);
// The customer's words for a picture that cannot be used, the same on every
// way it is read: "Das Bild "<name>" kann nicht gedruckt werden: Es ist zu
// groß." for one too large to decode, "... Es fehlt oder ist beschädigt." for
// every other fault of the picture or its file (the library's English reason
// goes to the log, never to the customer).
QString PictureRefusalText(const QString &path, const std::exception &e);

} // namespace pelvaro::ImageLibrary
