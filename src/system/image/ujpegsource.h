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

} // namespace pelvaro::JpegSource
