#pragma once

// A JPEG file read through libjpeg directly: its header's pixel size, and a
// check that all of its picture data is there and readable. Both read an open
// regular file by offset (pread) and leave its position alone.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <QImage>

#include <functional>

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

// What a JPEG's header says of its decode: the frame's size, components and
// their sampling, and whether its picture comes in several scans (progressive,
// or a scan per component), for which libjpeg holds every block's
// coefficients until the last scan came. size is invalid when libjpeg refuses
// the header.
struct THeader
{
    QSize size;
    int components = 0;
    bool arithmetic = false;
    bool progressive = false;
    bool multiScan = false;
    int h[4] = {};
    int v[4] = {};
};
THeader ReadHeader(int fd, const QByteArray &head = QByteArray());
// The memory a decode of the whole picture takes: the image library's pixels
// (8 bytes each, 10 for CMYK) and, for a picture in several scans, libjpeg's
// coefficients (2 bytes a sample).
qint64 DecodeBytes(const THeader &header);
// The fewest bytes the picture's data can take: Huffman coding gives every
// block's DC one bit at least (0 for arithmetic coding, which may take less).
qint64 LeastDataBytes(const THeader &header);

// Decodes every scan of the picture (pixels made at an eighth of the size: all
// of the coded data is read just the same) and raises EImageLibraryError with
// libjpeg's text when the file is refused or its picture data is cut short or
// damaged (where a decoder would fill the rest in grey): a scan cut off, the
// last scans of a progressive file missing, a component whose own scan never
// came. A file missing only its end marker after complete data passes.
// Memory stays below memoryLimit bytes.
void CheckData(int fd, const QString &path, long long memoryLimit = 1024LL * 1024 * 1024);

// The picture's pixels, scaled down by the denominator (1, 2, 4 or 8: the
// blocks' own reduction, libjpeg's accurate transform and smooth upsampling,
// as Qt's reader decodes them), 32-bit RGB or 8-bit grey; refused as
// CheckData refuses (a scan cut off or damaged, a component's scan or a
// progressive file's last scans missing), never filled in. Null for a CMYK or
// YCCK picture (the image library converts those). The caller has weighed it.
// pixelsFor, when given, may hand a picture of the size and format to decode
// into (its memory is touched already); any other is not used.
using TPixelsFor = std::function<QImage(const QSize &size, QImage::Format format)>;
QImage Decode(int fd, const QString &path, int denominator = 1, const TPixelsFor &pixelsFor = {},
              long long memoryLimit = 1024LL * 1024 * 1024);

} // namespace pelvaro::JpegFile
