// The whole-picture check of a PNG (uimagewhole.h): libpng reads the header
// and then every row of every pass into one row's memory, checksums checked,
// with handlers of its own; a picture whose data ends early or is damaged is
// refused with libpng's reason.
#include "uimagewhole.h"

#include "uimagelibrary.h"

#include <QByteArray>

#include <algorithm>
#include <csetjmp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

struct TPngCheck
{
    int fd = -1;
    qint64 offset = 0;
    QByteArray buffer; // the file's bytes from bufferStart on
    qint64 bufferStart = 0;
    char reason[200] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> row;
};

[[noreturn]] void PngCheckError(png_structp png, png_const_charp message)
{
    auto *check = static_cast<TPngCheck *>(png_get_error_ptr(png));
    std::strncpy(check->reason, message ? message : "error", sizeof check->reason - 1);
    png_longjmp(png, 1);
}

void PngCheckWarning(png_structp, png_const_charp)
{
}

void PngCheckRead(png_structp png, png_bytep out, size_t length)
{
    auto *check = static_cast<TPngCheck *>(png_get_io_ptr(png));
    constexpr qsizetype kChunk = 256 * 1024;
    while (length > 0) {
        const qint64 at = check->offset - check->bufferStart;
        if (at < 0 || at >= check->buffer.size()) {
            check->buffer.resize(kChunk);
            ssize_t got = 0;
            do {
                got = ::pread(check->fd, check->buffer.data(), size_t(kChunk), off_t(check->offset));
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                check->buffer.clear();
                png_error(png, got == 0 ? "Premature end of data" : "Read error");
            }
            check->buffer.resize(got);
            check->bufferStart = check->offset;
            continue;
        }
        const size_t n = std::min(length, size_t(check->buffer.size() - at));
        std::memcpy(out, check->buffer.constData() + at, n);
        out += n;
        length -= n;
        check->offset += qint64(n);
    }
}

// Reads the header and, when the size is within the limits, every row;
// false with the reason in check when libpng stops.
bool ReadPngRows(png_structp png, png_infop info, TPngCheck &check)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &check, PngCheckRead);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    check.width = png_get_image_width(png, info);
    check.height = png_get_image_height(png, info);
    if (!WithinLimits(qint64(check.width), qint64(check.height)))
        return true;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    check.row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < check.height; ++y)
            png_read_row(png, check.row.data(), nullptr);
    return true;
}

} // namespace

QSize CheckPngWhole(int fd, const QByteArray &, const QString &path)
{
    const auto check = std::make_unique<TPngCheck>();
    check->fd = fd;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, check.get(), PngCheckError, PngCheckWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw EImageLibraryResourceError(Format("Out of memory\nNo PNG reader for %s", path));
    }
    const bool read = ReadPngRows(png, info, *check);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read)
        throw EImageLibraryError(Format("Image cannot be read\n%s: %s", path, QString::fromLatin1(check->reason)));
    CheckDimensions(qint64(check->width), qint64(check->height), path);
    return QSize(int(check->width), int(check->height));
}

} // namespace pelvaro::ImageLibrary
