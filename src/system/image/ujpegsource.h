#pragma once

// libjpeg's data source over an open regular file, read by offset (pread), so
// the file's position is left alone. Shared by the header read, the data check
// (ujpegfile.h) and the decoder (ujpegcodec.h); a unit of this folder alone,
// since it names libjpeg's types.

#include <QByteArray>

#include <cstddef>
#include <cstdio>
#include <memory>

// jpeglib.h first: its configuration decides which messages jerror.h names.
#include <jpeglib.h>

namespace pelvaro::JpegSource {

// Reads first the bytes the caller has already (head), then buffer-sized reads
// from where libjpeg needs them; segments libjpeg skips are passed over without
// reading. At the file's end (or an unreadable file) it warns JWRN_JPEG_EOF,
// and when the error handler lets the warning return, gives libjpeg an end
// marker, as libjpeg's own sources do. pub comes first: libjpeg's pointer to it
// is the pointer to the whole.
struct TFileSource
{
    jpeg_source_mgr pub{};
    int fd = -1;
    long long offset = 0;
    QByteArray head;
    bool headGiven = false;
    std::unique_ptr<JOCTET[]> buffer; // made on the first read past head
    std::size_t bufferSize = 0;
    bool ended = false; // the file ended before libjpeg had what it asked for
    JOCTET endMarker[2] = {0xFF, JPEG_EOI};
};

// Sets the source up to read fd in pieces of bufferSize bytes after head.
void Init(TFileSource &source, int fd, std::size_t bufferSize, const QByteArray &head = QByteArray());

// Which of the frame's components the scans read so far carried. A file may
// give each component a scan of its own (one for Y, one for Cb, one for Cr);
// one that ends, or is cut, before the last of them decodes without a word,
// the components that never came all grey. libjpeg's progress hook notes the
// scan's components before every piece of input it takes, once each scan at
// least. pub comes first: libjpeg's pointer to it is the pointer to the whole.
struct TScanWatch
{
    // The most scans a picture may come in: libjpeg's own progressive files
    // have 10, encoders that search for the smallest file some twenty; each
    // scan is one more pass over the picture's blocks. The decode stops with
    // an error at the scan after.
    static constexpr int kMaxScans = 100;

    jpeg_progress_mgr pub{};
    unsigned seen = 0; // a bit for each component index
    bool tooMany = false; // stopped for coming in more than kMaxScans scans

    // Hooks the watch into the decompressor (before its header is read or
    // after: the header's scan is noted at the first piece of input).
    void Attach(j_decompress_ptr info);
    // Notes the current scan's components (the decode's start reads all of a
    // file's scans in one call; this is the hook it calls between them).
    void Note(j_decompress_ptr info);
    // The index of the first component no scan carried, or -1 when every one
    // came (call once the decode's start has read the scans).
    int Missing(j_decompress_ptr info);
};

} // namespace pelvaro::JpegSource
