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
// picture admitted, EImageLibraryError beyond the limits or for a damaged
// header), then decoded. What Qt's reader cannot decode goes to the library,
// which reports what is wrong. fullSize, when given, receives the size.
QImage ReadPicturePixels(const QString &path, QSize *fullSize = nullptr);

} // namespace pelvaro::ImageLibrary
