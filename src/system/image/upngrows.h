#pragma once

// A PNG read through libpng a row at a time from an open file's descriptor,
// with handlers of the image library's own: libpng's first error stops the
// read and leaves its reason here instead of ending anything. Shared by the
// reduced thumbnails and the resize that filters rows as they are decoded;
// internal to the image library.

#include <QByteArray>

#include <png.h>

namespace pelvaro::ImageLibrary {

// Where libpng's reads come from (read by offset: the descriptor's position
// is left alone) and why it stopped.
struct TPngSource
{
    int fd = -1;
    qint64 offset = 0;
    QByteArray buffer; // the file's bytes from bufferStart on
    qint64 bufferStart = 0;
    char reason[200] = {};
};

// libpng's reader and its header store over a source; `png` or `info` is null
// when libpng had no memory for them.
class TPngReader
{
public:
    explicit TPngReader(TPngSource &source);
    ~TPngReader();
    TPngReader(const TPngReader &) = delete;
    TPngReader &operator=(const TPngReader &) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Reads the header; false when libpng stopped (its reason in the source).
bool ReadPngHeader(png_structp png, png_infop info, TPngSource &source);

} // namespace pelvaro::ImageLibrary
