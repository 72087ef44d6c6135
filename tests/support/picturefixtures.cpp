#include "picturefixtures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs the standard types first.
#include <jpeglib.h>

namespace pelvaro::test {

QByteArray ScanPerComponentJpeg(int width, int height)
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
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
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
    info.scan_info = scans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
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
    const QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}

QList<qsizetype> ScanStarts(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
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
    gif += QByteArray("\x02\x02\x44\x01\x00", 5);          // its LZW data: one pixel
    gif += ';';
    return gif;
}

} // namespace pelvaro::test
