#pragma once

// Large photo-like PNGs for the benchmarks of the largest pictures the station
// admits (8192 x 8192, RGB, 8 bits): soft gradients with grain, so they
// compress as a scan or a rendered photo does, written row by row with libpng
// (the picture is never held), made once in a folder of the caller's.

#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

namespace pelvaro::bench {

// Writes the PNG unless it is there already; answers the path, or an empty
// string when it cannot be written.
inline QString LargePng(const QString &path, int width, int height, quint32 seed)
{
    if (QFile::exists(path))
        return path;
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return QString();
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    QRandomGenerator random(seed);
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int n = static_cast<int>(random.bounded(8u));
                row[size_t(3 * x)] = static_cast<png_byte>((x / 32 + seed * 40 + n) & 255);
                row[size_t(3 * x + 1)] = static_cast<png_byte>((y / 32 + n) & 255);
                row[size_t(3 * x + 2)] = static_cast<png_byte>(((x + y) / 64 + n) & 255);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0 || !written) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace pelvaro::bench
