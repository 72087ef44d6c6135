#pragma once

// A JPEG file read through libjpeg directly: its header's pixel size, and a
// check that all of its picture data is there and readable. Both read an open
// regular file by offset (pread) and leave its position alone.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pelvaro::JpegFile {

// The pixel size libjpeg's own header read gives (the markers up to the first
// scan; other segments skipped, not read). head holds the file's first bytes
// when the caller has read them already. Invalid when libjpeg refuses the header.
// The common well-formed header is walked without libjpeg (ScanHeaderSize);
// whatever that walk is not sure of goes to libjpeg (DecodeHeaderSize).
QSize HeaderSize(int fd, const QByteArray &head = QByteArray());

// The size from a walk over the header's segments alone: every table segment
// checked as libjpeg checks it, the frame (baseline, extended or progressive
// Huffman, 8 bits, 1 to 4 components, sampling 1 to 4, at most 65500 pixels a
// side) and the first scan's components. Invalid when the header holds anything
// else (arithmetic coding, fill bytes, stray data, markers out of place) or ends
// early: it never answers for a header libjpeg refuses, and answers as libjpeg.
QSize ScanHeaderSize(int fd, const QByteArray &head = QByteArray());
// libjpeg's own header read alone.
QSize DecodeHeaderSize(int fd, const QByteArray &head = QByteArray());

// Decodes every scan of the picture (pixels made at an eighth of the size: all
// of the coded data is read just the same) and raises EImageLibraryError with
// libjpeg's text when the file is refused or its picture data is cut short or
// damaged (where a decoder would fill the rest in grey): a scan cut off, the
// last scans of a progressive file missing, a component whose own scan never
// came. A file missing only its end marker after complete data passes.
// Memory stays below memoryLimit bytes.
void CheckData(int fd, const QString &path, long long memoryLimit = 1024LL * 1024 * 1024);

} // namespace pelvaro::JpegFile
