#pragma once

// JPEG pictures decoded and encoded straight with libjpeg, 8 bits a channel,
// for the image library's read and save of the editor's pictures: decoding
// hands rows to a second thread while the next ones are decoded, encoding
// codes horizontal stripes on all cores at once and joins them with restart
// markers into one ordinary baseline file. Neither raises: a picture they do
// not take (or a damaged file) is left to the library's own coder.

#include <QByteArray>
#include <QList>

#include <functional>

namespace pelvaro::JpegCodec {

// What the decoder delivers: width x height pixels of 1 (grey) or 3 (RGB)
// 8-bit values.
struct TFrame
{
    int width = 0;
    int height = 0;
    int components = 0;
};

// Called once the header is read; returns false to decode nothing.
using TDecodeStart = std::function<bool(const TFrame &frame)>;
// Rows [y, y + count) of the picture, each width * components bytes, one
// after the other. Called on another thread than Decode's, one call at a
// time, top to bottom.
using TDecodeRows = std::function<void(int y, int count, const unsigned char *rows)>;

// Decodes the JPEG file open at fd (read by offset from its start, position
// left alone) with libjpeg's accurate integer transform and smooth chroma
// upsampling. Only grey, YCbCr and RGB pictures of 8 bits are taken. Returns
// false (having delivered rows or not) when the picture is of another kind, or
// libjpeg reports any error or warning, damaged or missing data included, or a
// component's scan never came (before any row is delivered), or the calling
// thread's stop (system/uworkstop.h) was set (asked between batches of rows).
bool Decode(int fd, const TDecodeStart &start, const TDecodeRows &deliver);

// An APPn or COM segment written after the start of the file.
struct TMarker
{
    int code = 0; // 0xE0..0xEF, 0xFE
    QByteArray data;
};

struct TEncodeSettings
{
    int quality = 90;     // 1..100, libjpeg's scaling of its standard tables
    int components = 3;   // 1 grey, 3 RGB (coded as YCbCr)
    int hSampling = 2;    // the luma's sampling factors (chroma 1x1)
    int vSampling = 2;
    bool fastDct = false; // the fast integer transform instead of the accurate one
    QList<TMarker> markers; // in this order, before the tables; no JFIF of its own
    int stripes = 0;      // 0: as many as the cores this process may use
};

// Fills rows [y, y + count) of the picture, width * components bytes each,
// one after the other. Called from several threads at once for different rows.
using TEncodeRows = std::function<void(int y, int count, unsigned char *rows)>;

// The picture coded as one baseline JPEG file (standard Huffman tables). With
// more than one stripe the file has restart markers between stripes (a
// restart interval of a stripe's blocks); its pixels are those of the file
// coded in one go. Empty on failure, and when the calling thread's stop
// (system/uworkstop.h) was set before the last stripe began.
QByteArray Encode(int width, int height, const TEncodeSettings &settings, const TEncodeRows &rows);

// The APPn and COM segments after the start of a JPEG file, up to the first
// other marker.
QList<TMarker> LeadingMarkers(const QByteArray &file);

// The segments of a JPEG file in order ("SOI", "APP0", "DQT", "SOF0", "DRI",
// "SOS", "RST0" .. "EOI"): for tests.
QList<QByteArray> SegmentNames(const QByteArray &file);

} // namespace pelvaro::JpegCodec
