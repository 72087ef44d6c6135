#include "ujpegsource.h"

#include <cerrno>

#include <unistd.h>

#include <jerror.h>

namespace pelvaro::JpegSource {

namespace {

void JpegSourceInit(j_decompress_ptr)
{
}

boolean JpegSourceFill(j_decompress_ptr info)
{
    auto *src = reinterpret_cast<TFileSource *>(info->src);
    if (!src->headGiven) {
        src->headGiven = true;
        if (!src->head.isEmpty()) {
            src->pub.next_input_byte = reinterpret_cast<const JOCTET *>(src->head.constData());
            src->pub.bytes_in_buffer = static_cast<size_t>(src->head.size());
            src->offset = src->head.size();
            return TRUE;
        }
    }
    if (!src->buffer)
        src->buffer.reset(new JOCTET[src->bufferSize]);
    ssize_t got = 0;
    do {
        got = ::pread(src->fd, src->buffer.get(), src->bufferSize, static_cast<off_t>(src->offset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The end (or an unreadable file): an end marker, as libjpeg's own
        // sources do. The decoder reads ahead, so this alone is no damage: a scan
        // whose data runs into it is reported as such. A handler that ends the
        // work on any warning jumps out here.
        src->ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        src->pub.next_input_byte = src->endMarker;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->offset += got;
    src->pub.next_input_byte = src->buffer.get();
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void JpegSourceSkip(j_decompress_ptr info, long count)
{
    auto *src = reinterpret_cast<TFileSource *>(info->src);
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    src->headGiven = true;
    src->offset += count - static_cast<long long>(src->pub.bytes_in_buffer);
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

void JpegSourceTerm(j_decompress_ptr)
{
}

void ScanWatchProgress(j_common_ptr info)
{
    if (info->is_decompressor)
        reinterpret_cast<TScanWatch *>(info->progress)->Note(reinterpret_cast<j_decompress_ptr>(info));
}

} // namespace

void Init(TFileSource &source, int fd, std::size_t bufferSize, const QByteArray &head)
{
    source.fd = fd;
    source.head = head;
    source.bufferSize = bufferSize;
    source.pub.init_source = JpegSourceInit;
    source.pub.fill_input_buffer = JpegSourceFill;
    source.pub.skip_input_data = JpegSourceSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = JpegSourceTerm;
}

void TScanWatch::Attach(j_decompress_ptr info)
{
    pub.progress_monitor = ScanWatchProgress;
    seen = 0;
    tooMany = false;
    info->progress = &pub;
}

void TScanWatch::Note(j_decompress_ptr info)
{
    // Every scan of a progressive picture passes over all of its blocks: a file
    // of a thousand scans takes a thousand passes for one picture.
    if (info->input_scan_number > kMaxScans) {
        tooMany = true;
        ERREXIT1(info, JERR_BAD_SCAN_SCRIPT, info->input_scan_number);
    }
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (const jpeg_component_info *component = info->cur_comp_info[i])
            if (component->component_index >= 0 && component->component_index < 32)
                seen |= 1u << component->component_index;
}

int TScanWatch::Missing(j_decompress_ptr info)
{
    // The scan in hand when the start returned (a file of one scan reads no
    // input there).
    Note(info);
    for (int c = 0; c < info->num_components && c < 32; ++c)
        if (!(seen & (1u << c)))
            return c;
    return -1;
}

} // namespace pelvaro::JpegSource
