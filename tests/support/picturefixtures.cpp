/*
 * Makes picture files for tests, among them ones whose headers disagree with their data. JPEG goes
 * through libjpeg and PNG mostly through libpng, while the GIF and TIFF files and a few PNG ones
 * are put together byte by byte. The functions return the file's bytes or write to a path and
 * report success, and keep no state between calls. In the TIFF builders the offsets are summed up
 * ahead of the data they point to, so the order of the appends must match those sums. GIF and TIFF
 * numbers are written low byte first here, PNG and JPEG ones high byte first.
 */
#include "picturefixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <png.h>

// jpeglib.h needs the standard types first.
#include <jpeglib.h>

namespace pelvaro::test {

QByteArray ScanPerComponentJpeg(int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // A fatal libjpeg error goes to the standard handler, which ends the process, so no error
    // return is handled below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the component count and colour space set above; for RGB input it chooses YCbCr as the
    // colours stored in the file.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Each component in a scan of its own, all of its coefficients at once:
    // a sequential file, not a progressive one.
    jpeg_scan_info scans[3];
    for (int c = 0; c < 3; ++c) {
        scans[c].comps_in_scan = 1;
        scans[c].component_index[0] = c;
        scans[c].Ss = 0;
        scans[c].Se = 63;
        scans[c].Ah = 0;
        scans[c].Al = 0;
    }
    // libjpeg keeps only the pointer, so the array has to live until jpeg_finish_compress, which
    // writes the scans from the buffered coefficients.
    info.scan_info = scans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    // One row serves the whole picture: red on the left, blue on the right. A width of 5 gives two
    // red columns and three blue ones.
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        row[size_t(x) * 3] = left ? 220 : 20;
        row[size_t(x) * 3 + 1] = 20;
        row[size_t(x) * 3 + 2] = left ? 20 : 220;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates the buffer itself and sets the pointer and size when compression
    // finishes, so the copy comes after that and the buffer is freed here.
    const QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}

QList<qsizetype> ScanStarts(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
    // Each offset is that of the 0xff byte. In coded picture data an 0xff is followed by a stuffed
    // 0, so the pair does not turn up there; a match inside another segment, such as an embedded
    // thumbnail, would be listed too.
    for (qsizetype at = jpeg.indexOf(QByteArray("\xff\xda", 2)); at >= 0;
         at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 2))
        starts << at;
    return starts;
}

QByteArray OnePixelGifOnScreen(int width, int height)
{
    QByteArray gif("GIF89a");
    const auto word = [&gif](int value) {
        gif += char(value & 0xff);
        gif += char((value >> 8) & 0xff);
    };
    word(width);
    word(height);
    gif += QByteArray("\x80\x00\x00", 3);                 // a global table of two colours
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6);     // red, blue
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // the picture: 1x1 at 0,0
    // Minimum code size 2, then two bytes holding 3-bit codes from the low bit up: 0x44 gives 4
    // (clear) and 0 (red), and its top two bits with the low bit of 0x01 give 5 (end).
    gif += QByteArray("\x02\x02\x44\x01\x00", 5);          // its LZW data: one pixel
    gif += ';';
    return gif;
}

} // namespace pelvaro::test

namespace pelvaro::test {

QByteArray PaddedGifOnScreen(int width, int height, qsizetype bytes)
{
    QByteArray gif = OnePixelGifOnScreen(width, height);
    gif.chop(1); // the trailer, put back last
    QByteArray comment("\x21\xfe", 2);
    // The picture without its trailer is 34 bytes, so bytes = 300 leaves 262 for the blocks: one
    // of 255 and one of 5, each with its length byte. Up to bytes = 39 no block fits and the file
    // has 38 bytes.
    qsizetype left = bytes - gif.size() - 2 - 1 - 1; // the comment's label, its end, the trailer
    while (left > 1) {
        const int block = int(std::min<qsizetype>(255, left - 1));
        comment += char(block);
        comment += QByteArray(block, 'x');
        left -= block + 1;
    }
    // A block of length 0 ends the comment; without it the trailer would be read as a block's
    // length.
    comment += '\0';
    return gif + comment + ';';
}

QByteArray StripTiff(int width, int height, bool privateTag)
{
    constexpr int kRowsPerStrip = 8;
    // Rounded up, so a last strip may be shorter: a height of 20 makes 3 strips.
    const int strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
    // Must equal the number of entry calls below, since the offsets that follow are reckoned from
    // it.
    const int entries = privateTag ? 11 : 10;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto u16 = [](QByteArray &b, int v) {
        b += char(v & 0xff);
        b += char((v >> 8) & 0xff);
    };
    const auto u32 = [&u16](QByteArray &b, qint64 v) {
        u16(b, int(v & 0xffff));
        u16(b, int((v >> 16) & 0xffff));
    };
    // after the directory: the bits a sample, the strips' offsets and sizes, the private tag's text, the pixels
    const qint64 extra = 8 + 2 + qint64(entries) * 12 + 4;
    // For 3 strips and 10 entries: bits at 134, strip offsets at 140, strip sizes at 152, the text
    // at 164, pixels at 174. The text is written with or without the private tag, so its place is
    // counted either way.
    const qint64 bitsAt = extra;
    const qint64 offsetsAt = bitsAt + 6;
    const qint64 countsAt = offsetsAt + 4 * strips;
    const QByteArray note("scanner 7", 10);
    const qint64 noteAt = countsAt + 4 * strips;
    const qint64 pixelsAt = noteAt + note.size();
    const auto entry = [&](int tag, int type, qint64 count, qint64 value) {
        u16(tiff, tag);
        u16(tiff, type);
        u32(tiff, count);
        if (type == 3 && count == 1) {
            u16(tiff, int(value));
            u16(tiff, 0);
        } else {
            u32(tiff, value);
        }
    };
    u16(tiff, entries);
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, 2); // RGB
    // A single LONG is held in the entry itself, so one strip stores its offset here and not that
    // of a table. The tables are written all the same, which keeps the later offsets right.
    entry(273, 4, strips, strips == 1 ? pixelsAt : offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, kRowsPerStrip);
    const qint64 row = qint64(width) * 3;
    entry(279, 4, strips, strips == 1 ? row * height : countsAt);
    entry(284, 3, 1, 1);
    // Entries go in rising order of tag, as TIFF asks, so this one stays last.
    if (privateTag)
        entry(65000, 2, note.size(), noteAt);
    u32(tiff, 0); // no further directory
    u16(tiff, 8);
    u16(tiff, 8);
    u16(tiff, 8);
    for (int s = 0; s < strips; ++s)
        u32(tiff, pixelsAt + qint64(s) * kRowsPerStrip * row);
    // The last strip counts only the rows that remain: a height of 20 gives 8, 8 and 4 rows.
    for (int s = 0; s < strips; ++s)
        u32(tiff, qint64(std::min(kRowsPerStrip, height - s * kRowsPerStrip)) * row);
    tiff += note;
    QByteArray line;
    for (int x = 0; x < width; ++x)
        line += x < width / 2 ? QByteArray("\xc8\0\0", 3) : QByteArray("\0\0\xc8", 3);
    for (int y = 0; y < height; ++y)
        tiff += line;
    return tiff;
}

namespace {
// libpng requires that an error handler does not return. This one jumps back to the caller's
// setjmp, which then yields 1 and skips to the clean-up.
[[noreturn]] void PngWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
} // namespace

bool WriteBlackPng(const QString &path, int width, int height)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One bit a pixel, rounded up to whole bytes: a width of 9 takes 2. A 0 bit is black in grey
    // PNG, and the one row is written again for each line, so memory does not grow with the
    // height.
    const std::vector<png_byte> row(size_t((width + 7) / 8), 0);
    // Volatile because it changes between setjmp and a possible longjmp; otherwise its value after
    // the jump would be indeterminate.
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed first whether or not the writing succeeded, and an error while its last
    // bytes are flushed counts as a failure too.
    return std::fclose(out) == 0 && written;
}

bool WriteColourPng(const QString &path, int width, int height, int bits)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int bytes = bits / 8;
    // Only one byte of a pixel is set, the high one when bits is 16, making the sample 200 x 256 =
    // 51200. With 16 bits a right-half pixel at x 3 sets byte (3 x 3 + 2) x 2 = 22.
    std::vector<png_byte> row(size_t(width) * 3 * size_t(bytes), 0);
    // the left half red, the right half blue
    for (int x = 0; x < width; ++x)
        row[(size_t(x) * 3 + (x < width / 2 ? 0 : 2)) * size_t(bytes)] = 200;
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && written;
}

QByteArray PngWithHeight(const QByteArray &png, quint32 height)
{
    QByteArray changed = png;
    // The signature (8), length (4), type (4), header data (13) and CRC (4) make 33 bytes. A file
    // that is shorter or does not begin with IHDR comes back as it was.
    if (changed.size() < 33 || changed.mid(12, 4) != "IHDR")
        return changed;
    // The height follows the four bytes of width, at 20 to 23, high byte first.
    for (int i = 0; i < 4; ++i)
        changed[20 + i] = char((height >> (24 - 8 * i)) & 0xff);
    // the chunk's CRC-32 over its type and data (17 bytes from 12)
    quint32 crc = 0xffffffffu;
    // Without a fresh CRC a decoder would turn the header down for its checksum and not for the
    // height it states.
    for (int i = 12; i < 29; ++i) {
        crc ^= uchar(changed[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        changed[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return changed;
}

QRgb GradientColour(int x, int y, QSize size)
{
    // Runs from 0 at the top left to 255 at the far edges; the max keeps a side of one pixel from
    // dividing by zero. In an 11x6 picture, x 5 and y 5 give red 127, green 255 and blue 170.
    return qRgb(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1),
                (x + y) * 255 / std::max(1, size.width() + size.height() - 2));
}

QRgb GradientPalette(int index)
{
    return qRgb(index, 255 - index, index / 2);
}

bool WriteGradientPng(const QString &path, QSize size, int colourType, int bits, bool interlaced)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The colour type is a set of bits, and the palette type has the colour bit as well, so it
    // does not count as grey.
    const bool grey = !(colourType & PNG_COLOR_MASK_COLOR);
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    const bool alpha = colourType & PNG_COLOR_MASK_ALPHA;
    // One sample for a palette or grey, two for grey with alpha, three for RGB, four for RGBA.
    const int samples = palette ? 1 : (grey ? 1 : 3) + (alpha ? 1 : 0);
    const int bytes = bits / 8;
    std::vector<std::vector<png_byte>> rows(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        std::vector<png_byte> &row = rows[size_t(y)];
        row.assign(size_t(size.width()) * size_t(samples * bytes), 0);
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = GradientColour(x, y, size);
            // Samples are taken from the front of this array, so for grey and palette pictures the
            // gradient's red serves as the grey level or the palette index.
            int values[4] = {qRed(c), qGreen(c), qBlue(c), 0};
            if (grey || palette)
                values[1] = (x * 7 + y) & 255; // alpha of a grey picture
            // Wraps at 256: x 40 and y 3 give 283, stored as 27.
            values[3] = (x * 7 + y) & 255;
            for (int s = 0; s < samples; ++s) {
                const int v = values[s];
                png_byte *at = row.data() + (size_t(x) * size_t(samples) + size_t(s)) * size_t(bytes);
                if (bytes == 2) {
                    at[0] = png_byte(v); // v * 257, high byte first
                    at[1] = png_byte(v);
                } else {
                    at[0] = png_byte(v);
                }
            }
        }
    }
    // png_write_image needs the whole picture at once, because it goes over the rows once for each
    // pass of an interlaced file. The pointers hold only while the row vectors are not resized.
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    std::vector<png_color> colours(256);
    std::vector<png_byte> transparency(256);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = GradientPalette(i);
        colours[size_t(i)] = png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
        // Alpha equals the index, so a palette pixel's transparency tells which entry it used.
        transparency[size_t(i)] = png_byte(i);
    }
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), bits, colourType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Both must be set before png_write_info, which writes them ahead of the picture data.
        if (palette) {
            png_set_PLTE(png, info, colours.data(), 256);
            png_set_tRNS(png, info, transparency.data(), 256, nullptr);
        }
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        png_write_image(png, pointers.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && written;
}

namespace {

void Le16(QByteArray &b, qint64 v)
{
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}

void Le32(QByteArray &b, qint64 v)
{
    Le16(b, v & 0xffff);
    Le16(b, (v >> 16) & 0xffff);
}

// A classic little-endian TIFF directory entry; SHORT values of one or two
// and LONG values of one are held in the entry.
void TiffEntry(QByteArray &b, int tag, int type, qint64 count, qint64 value, qint64 second = 0)
{
    Le16(b, tag);
    Le16(b, type);
    Le32(b, count);
    // Everything else takes the full four bytes, as a LONG or as the offset of values kept
    // outside: 768 SHORTs are given by their offset.
    if (type == 3 && count <= 2) {
        Le16(b, value);
        Le16(b, count == 2 ? second : 0);
    } else {
        Le32(b, value);
    }
}

} // namespace

QByteArray GifWithFrameOnScreen(int screenWidth, int screenHeight, int frameWidth, int frameHeight, qsizetype bytes)
{
    QByteArray gif("GIF89a");
    Le16(gif, screenWidth);
    Le16(gif, screenHeight);
    gif += char(0x80); // a global colour table of two colours
    gif += char(0);
    gif += char(0);
    gif += QByteArray("\0\0\0\xff\xff\xff", 6);
    const qsizetype tail = 10 + 6 + 1; // the frame's descriptor, its data and the trailer
    if (gif.size() + 3 + tail < bytes) {
        gif += "\x21\xfe"; // a comment
        qsizetype left = bytes - gif.size() - 1 - tail;
        while (left > 0) {
            const int block = int(std::min<qsizetype>(255, left - 1));
            // A single byte left over cannot hold a block, since a length of 0 would end the
            // comment early.
            if (block <= 0)
                break;
            gif += char(block);
            gif += QByteArray(block, 'x');
            left -= block + 1;
        }
        gif += char(0);
    }
    gif += char(0x2c);
    Le16(gif, 0);
    Le16(gif, 0);
    // Only one pixel is coded below whatever size is given here, so a larger frame has less data
    // than it states.
    Le16(gif, frameWidth);
    Le16(gif, frameHeight);
    gif += char(0);
    // code size 2: clear (4), colour 0, end (5) in 3-bit codes
    gif += char(2);
    gif += char(2);
    // The end code 5 (binary 101) straddles two bytes: its low two bits go on top of the first,
    // making 0x44, and the remaining 1 starts the second.
    gif += char(0x04 | (0x00 << 3) | ((0x05 & 0x03) << 6));
    gif += char(0x05 >> 2);
    gif += char(0);
    gif += char(0x3b);
    return gif;
}

QByteArray PaletteTiff(int width, int height, bool cut)
{
    constexpr int kEntries = 9;
    const qint64 pixelsAt = 8 + 2 + kEntries * 12 + 4;
    const qint64 pixels = qint64(width) * height;
    // Pixels start at 8 + 2 + 108 + 4 = 122 with one byte each, so a 4x2 picture has its colour
    // map at 130.
    const qint64 mapAt = pixelsAt + pixels;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    Le16(tiff, kEntries);
    TiffEntry(tiff, 256, 4, 1, width);
    TiffEntry(tiff, 257, 4, 1, height);
    TiffEntry(tiff, 258, 3, 1, 8);
    TiffEntry(tiff, 259, 3, 1, 1); // no compression
    TiffEntry(tiff, 262, 3, 1, 3); // a palette
    TiffEntry(tiff, 273, 4, 1, pixelsAt);
    TiffEntry(tiff, 278, 4, 1, height);
    TiffEntry(tiff, 279, 4, 1, pixels);
    TiffEntry(tiff, 320, 3, 3 * 256, mapAt);
    Le32(tiff, 0);
    for (qint64 i = 0; i < pixels; ++i)
        tiff += char(i % 2 ? 200 : 10);
    QByteArray map;
    // TIFF keeps all the reds, then all the greens, then all the blues, as 16-bit values. Index 10
    // gets red 10 x 257 = 2570 and green and blue 245 x 257 = 62965.
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i)
            Le16(map, channel == 0 ? i * 257 : (255 - i) * 257);
    // Half of the map's 1536 bytes hold all the reds and the greens up to index 127, while the
    // directory still states 768 values. Index 200, used by the pixels, then has its green and
    // blue beyond the end of the file.
    tiff += cut ? map.left(map.size() / 2) : map;
    return tiff;
}

QByteArray JpegInTiff(int saidWidth, int width, int height, int saidHeight)
{
    const QByteArray jpeg = ScanPerComponentJpeg(width, height);
    constexpr int kEntries = 11;
    const qint64 bitsAt = 8 + 2 + kEntries * 12 + 4;
    const qint64 jpegAt = bitsAt + 6;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    Le16(tiff, kEntries);
    // The stated sizes reach only the directory; the JPEG stream inside keeps its true width and
    // height. A saidHeight of 0 or less states the true height.
    TiffEntry(tiff, 256, 4, 1, saidWidth);
    TiffEntry(tiff, 257, 4, 1, saidHeight > 0 ? saidHeight : height);
    TiffEntry(tiff, 258, 3, 3, bitsAt);
    TiffEntry(tiff, 259, 3, 1, 7); // JPEG
    TiffEntry(tiff, 262, 3, 1, 6); // YCbCr
    TiffEntry(tiff, 273, 4, 1, jpegAt);
    TiffEntry(tiff, 277, 3, 1, 3);
    TiffEntry(tiff, 278, 4, 1, height);
    TiffEntry(tiff, 279, 4, 1, jpeg.size());
    TiffEntry(tiff, 284, 3, 1, 1);
    // Chroma halved both ways, as libjpeg's defaults store it; the two SHORTs fit in the entry.
    TiffEntry(tiff, 530, 3, 2, 2, 2);
    Le32(tiff, 0);
    Le16(tiff, 8);
    Le16(tiff, 8);
    Le16(tiff, 8);
    return tiff + jpeg;
}

} // namespace pelvaro::test

namespace pelvaro::test {

namespace {

// The CRC-32 of a PNG chunk's type and data.
quint32 PngCrc(const QByteArray &typeAndData)
{
    quint32 crc = 0xffffffffu;
    for (const char c : typeAndData) {
        crc ^= uchar(c);
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void Be32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b += char((v >> (24 - 8 * i)) & 0xff);
}

} // namespace

QByteArray JpegWithScans(int width, int height, int components, TJpegScans scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // Any count other than 4 is taken as RGB, so components has to be 3 or 4.
    info.in_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Declared out here because libjpeg holds a pointer into it until compression finishes. A
    // value of scans that neither branch handles leaves the defaults, a single sequential scan.
    std::vector<jpeg_scan_info> script;
    if (scans == TJpegScans::Progressive) {
        jpeg_simple_progression(&info);
    } else if (scans == TJpegScans::Many) {
        // the DC of every component, then each AC coefficient of each
        // component on its own, its bits from the sixth down one scan each:
        // a lawful script of 1 + 3 x 63 x 6 scans
        jpeg_scan_info dc{};
        dc.comps_in_scan = components;
        for (int c = 0; c < components; ++c)
            dc.component_index[c] = c;
        script.push_back(dc);
        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k)
                for (int al = 5; al >= 0; --al) {
                    jpeg_scan_info ac{};
                    ac.comps_in_scan = 1;
                    ac.component_index[0] = c;
                    ac.Ss = k;
                    ac.Se = k;
                    // A coefficient's first scan has Ah 0; each later one names the bit position
                    // the scan before it reached, so Al 2 comes with Ah 3.
                    ac.Ah = al == 5 ? 0 : al + 1;
                    ac.Al = al;
                    script.push_back(ac);
                }
        // Taken after the last push_back, since growing the vector moves its contents. Three
        // components make 1135 scans, four make 1513.
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * size_t(components) + size_t(c)] =
                    uchar((x * 7 + int(info.next_scanline) * 3 + c * 60) & 0xff);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}

QByteArray JpegWithFrame(const QByteArray &jpeg, int width, int height)
{
    QByteArray changed = jpeg;
    // Goes from segment to segment, starting behind the two-byte start marker, so bytes that look
    // like a frame marker inside a segment are not taken for one. If no frame header is found the
    // copy is returned unchanged.
    for (qsizetype at = 2; at + 9 < changed.size();) {
        if (uchar(changed[at]) != 0xff)
            break;
        const int marker = uchar(changed[at + 1]);
        if (marker >= 0xc0 && marker <= 0xc2) {
            // Behind the marker, the length and the precision byte comes the height and then the
            // width, two bytes each, so neither can be above 65535.
            changed[at + 5] = char(height >> 8);
            changed[at + 6] = char(height & 0xff);
            changed[at + 7] = char(width >> 8);
            changed[at + 8] = char(width & 0xff);
            break;
        }
        // The length counts its own two bytes but not the marker: a segment stating 16 is stepped
        // over by 18.
        at += 2 + (uchar(changed[at + 2]) << 8 | uchar(changed[at + 3]));
    }
    return changed;
}

QByteArray JpegWithExifThumbnail(const QByteArray &jpeg, int thumbWidth, int thumbHeight)
{
    QImage small(thumbWidth, thumbHeight, QImage::Format_RGB32);
    for (int y = 0; y < thumbHeight; ++y)
        for (int x = 0; x < thumbWidth; ++x)
            small.setPixel(x, y, qRgb(x * 255 / thumbWidth, y * 255 / thumbHeight, 120));
    QByteArray thumb;
    {
        QBuffer buffer(&thumb);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG", 80);
    }
    // little-endian TIFF block: the first directory (orientation), the
    // thumbnail's directory (JPEG compression, its offset and length), the
    // thumbnail
    QByteArray tiff("II*\0", 4);
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    const auto u32 = [&u16](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    const auto entry = [&](quint32 tag, quint32 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        // Also right for a SHORT, whose two bytes come first in the field when the low byte is
        // written first.
        u32(value);
    };
    // The first directory is at 8 with one entry, the second at 26 with three, and the thumbnail
    // at 68.
    const quint32 first = 8, second = first + 2 + 12 + 4, data = second + 2 + 3 * 12 + 4;
    u32(first);
    u16(1);
    entry(0x0112, 3, 1);
    u32(second);
    u16(3);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, data);
    entry(0x0202, 4, quint32(thumb.size()));
    u32(0);
    tiff += thumb;
    // Counts itself, the six bytes of the Exif mark and the TIFF block. It has to fit in two
    // bytes, so the thumbnail can have at most 65459.
    const int length = 2 + 6 + int(tiff.size());
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff));
    segment += QByteArray("Exif\0\0", 6) + tiff;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray PalettePng(int width, int height, int colours, int highestIndex)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no handler given, libpng's own reports the error and jumps here, and the caller gets an
    // empty array.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    // the writer would refuse indices beyond the palette: a broken writer's file
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i)
        palette[size_t(i)] = png_color{png_byte(i * 40), png_byte(200 - i * 30), png_byte(90)};
    png_set_PLTE(png, info, palette.data(), colours);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // With 4 colours and a highestIndex of 5 the pixels run through 0 to 5, and 4 and 5 have
        // no palette entry. The index has to fit in one byte.
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = png_byte((x + y) % (highestIndex + 1));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QByteArray PngChunk(const char type[4], const QByteArray &data)
{
    QByteArray chunk;
    // The length covers the data alone, while the CRC covers the type as well, so a chunk is 12
    // bytes longer than its data.
    Be32(chunk, quint32(data.size()));
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    chunk += typeAndData;
    Be32(chunk, PngCrc(typeAndData));
    return chunk;
}

QByteArray PngWithChunkBeforeHeader(const QByteArray &png)
{
    // Cut behind the 8-byte signature. The chunk itself is well formed, so its place ahead of IHDR
    // is all that breaks the format.
    return png.left(8) + PngChunk("tEXt", QByteArray("Comment\0first", 13)) + png.mid(8);
}

QByteArray PngSayingOverTinyData(int width, int height)
{
    QByteArray header;
    Be32(header, quint32(width));
    Be32(header, quint32(height));
    header += QByteArray("\x08\x02\0\0\0", 5); // 8 bits, RGB, not interlaced
    // a zlib stream of one empty stored block: no row at all
    const QByteArray data("\x78\x01\x01\0\0\xff\xff\0\0\0\x01", 11);
    // The checksums are right and the zlib stream is complete, so only the lack of rows
    // contradicts the header. The file has 68 bytes whatever size it states.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", data)
        + PngChunk("IEND", QByteArray());
}

QByteArray GifWithStrayByte(int screenWidth, int screenHeight, int frameWidth, int frameHeight, qsizetype bytes)
{
    QByteArray gif("GIF89a");
    Le16(gif, screenWidth);
    Le16(gif, screenHeight);
    gif += QByteArray("\0\0\0", 3); // no colour table of the screen's
    gif += char(0x00);              // a byte no block starts with: decoders pass over it
    // a comment to make the file `bytes` long
    const qsizetype tail = 10 + 6 + 5 + 1;
    gif += QByteArray("\x21\xfe", 2);
    // A small `bytes` gives 0 here, and the comment is then left empty.
    qsizetype left = std::max<qsizetype>(0, bytes - gif.size() - tail - 1);
    while (left > 0) {
        const int n = int(std::min<qsizetype>(255, left + 1) - 1);
        gif += char(n);
        gif += QByteArray(n, 'x');
        left -= n + 1;
    }
    gif += char(0);
    gif += char(0x2c);
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, frameWidth);
    Le16(gif, frameHeight);
    gif += char(0x80); // a colour table of two of its own
    gif += QByteArray("\xff\0\0\0\0\xff", 6);
    // codes of 3 bits from minimum 2: clear, every pixel colour 0 as long as
    // the frame is one pixel, end
    gif += QByteArray("\x02\x02\x44\x01\0;", 6);
    return gif;
}

QByteArray TiffOfTags(int width, int height, const QList<TTiffTag> &sizeTags)
{
    // 8-bit grey, uncompressed, one strip; the size tags first as given, the
    // others after them
    const int entries = int(sizeTags.size()) + 7;
    // With two size tags there are nine entries, and the data outside them starts at 122.
    const qint64 extraAt = 8 + 2 + qint64(entries) * 12 + 4;
    QByteArray extra;
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    Le16(tiff, entries);
    for (const TTiffTag &tag : sizeTags) {
        if (tag.type == 16) { // LONG8: eight bytes, held outside the entry
            Le16(tiff, tag.tag);
            Le16(tiff, 16);
            Le32(tiff, 1);
            // The offset is taken before the value is appended: two LONG8 tags point to 122 and
            // 130, and the pixels then start at 138.
            Le32(tiff, extraAt + extra.size());
            Le32(extra, tag.value);
            Le32(extra, 0);
        } else {
            TiffEntry(tiff, tag.tag, tag.type, 1, tag.value);
        }
    }
    // Has to wait until the loop has added its last LONG8 value.
    const qint64 pixelsAt = extraAt + extra.size();
    TiffEntry(tiff, 258, 3, 1, 8);
    TiffEntry(tiff, 259, 3, 1, 1);
    TiffEntry(tiff, 262, 3, 1, 1);
    TiffEntry(tiff, 273, 4, 1, pixelsAt);
    TiffEntry(tiff, 277, 3, 1, 1);
    TiffEntry(tiff, 278, 4, 1, height);
    TiffEntry(tiff, 279, 4, 1, qint64(width) * height);
    Le32(tiff, 0);
    tiff += extra;
    // Sized by the arguments and not by the tags, so the tags can state another size than the
    // strip holds.
    QByteArray pixels(qsizetype(width) * height, '\0');
    for (qsizetype i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i * 5) & 0xff);
    return tiff + pixels;
}

} // namespace pelvaro::test
