/*
 * Feeds libpng from a file descriptor through a refillable buffer and turns its errors into a jump
 * back to the caller. TPngReader registers the source for PngError, and ReadPngHeader installs
 * PngRead and reads up to the picture data. The source must outlive the reader, which keeps a
 * pointer to it.
 */
#include "upngrows.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

// Copies at most 199 characters, so the zeroed last byte of reason still ends the text.
[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    auto *source = static_cast<TPngSource *>(png_get_error_ptr(png));
    std::strncpy(source->reason, message ? message : "error", sizeof source->reason - 1);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp)
{
}

void PngRead(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<TPngSource *>(png_get_io_ptr(png));
    constexpr qsizetype kChunk = 256 * 1024;
    while (length > 0) {
        const qint64 at = source->offset - source->bufferStart;
        // Only bytes handed over advance offset: if 4 of 8 wanted bytes are buffered, those are
        // copied, then the next round refills from the new offset.
        if (at < 0 || at >= source->buffer.size()) {
            source->buffer.resize(kChunk);
            ssize_t got = 0;
            do {
                got = ::pread(source->fd, source->buffer.data(), size_t(kChunk), off_t(source->offset));
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                source->buffer.clear();
                png_error(png, got == 0 ? "Premature end of data" : "Read error");
            }
            source->buffer.resize(got);
            source->bufferStart = source->offset;
            continue;
        }
        const size_t n = std::min(length, size_t(source->buffer.size() - at));
        std::memcpy(out, source->buffer.constData() + at, n);
        out += n;
        length -= n;
        source->offset += qint64(n);
    }
}

} // namespace

TPngReader::TPngReader(TPngSource &source)
{
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
    info = png ? png_create_info_struct(png) : nullptr;
}

TPngReader::~TPngReader()
{
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

bool ReadPngHeader(png_structp png, png_infop info, TPngSource &source)
{
    // This jump target dies when the function returns; a caller must set its own before further
    // libpng calls.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, PngRead);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    return true;
}

} // namespace pelvaro::ImageLibrary
