// The whole-picture check of a PNG (uimagewhole.h): libpng (the image
// library's one reader of it, upngrows.h) reads the header and then every row
// of every pass into one row's memory, checksums checked; a picture whose data
// ends early or is damaged is refused with libpng's reason, and so is a
// palette picture whose rows name colours its palette does not have (libpng
// passes over those without a word and decoders fill them in as they like).
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "upngrows.h"

#include <QByteArray>

#include <csetjmp>
#include <memory>
#include <vector>

namespace pelvaro::ImageLibrary {

namespace {

struct TPngCheck
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colours = 0;       // a palette picture's colours
    int beyond = -1;       // the first index beyond them
    std::vector<png_byte> row;
};

// The first of the row's palette indices (depth bits each) that is not below
// colours, or -1.
int IndexBeyond(const png_byte *row, png_uint_32 width, int depth, int colours)
{
    if (colours >= (1 << depth))
        return -1;
    const int perByte = 8 / depth;
    const int mask = (1 << depth) - 1;
    for (png_uint_32 x = 0; x < width; ++x) {
        const int shift = 8 - depth * (int(x % png_uint_32(perByte)) + 1);
        const int index = (row[x / png_uint_32(perByte)] >> shift) & mask;
        if (index >= colours)
            return index;
    }
    return -1;
}

// Every row, after the header was read; false when libpng stops (its reason
// in the source).
bool ReadPngRows(png_structp png, png_infop info, TPngCheck &check)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    check.width = png_get_image_width(png, info);
    check.height = png_get_image_height(png, info);
    if (!WithinLimits(qint64(check.width), qint64(check.height)))
        return true;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    const int depth = png_get_bit_depth(png, info);
    if (palette) {
        png_colorp entries = nullptr;
        png_get_PLTE(png, info, &entries, &check.colours);
    }
    // rows of a pass leave the pixels of the others as they were: all begin at index 0
    check.row.assign(png_get_rowbytes(png, info), 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < check.height; ++y) {
            png_read_row(png, check.row.data(), nullptr);
            if (palette && (check.beyond = IndexBeyond(check.row.data(), check.width, depth, check.colours)) >= 0)
                return true;
        }
    return true;
}

} // namespace

QSize CheckPngWhole(int fd, const QByteArray &, const QString &path)
{
    const auto source = std::make_unique<TPngSource>();
    source->fd = fd;
    const TPngReader reader(*source);
    if (!reader.info)
        throw EImageLibraryResourceError(Format("Out of memory\nNo PNG reader for %s", path));
    const auto check = std::make_unique<TPngCheck>();
    if (!ReadPngHeader(reader.png, reader.info, *source) || !ReadPngRows(reader.png, reader.info, *check))
        throw EImageLibraryError(Format("Image cannot be read\n%s: %s", path, QString::fromLatin1(source->reason)));
    if (check->beyond >= 0)
        throw EImageLibraryError(Format("Image cannot be read\n%s: its rows name colour %d of a palette of %d", path,
                                        check->beyond, check->colours));
    CheckDimensions(qint64(check->width), qint64(check->height), path);
    return QSize(int(check->width), int(check->height));
}

bool IsPalettePng(const QByteArray &head)
{
    return head.size() >= 26 && SniffFormat(head) == TImageFormat::Png && uchar(head[25]) == PNG_COLOR_TYPE_PALETTE;
}

} // namespace pelvaro::ImageLibrary
