// The whole-picture check of a TIFF (uimagewhole.h): libtiff reads the first
// directory and then every strip or tile of it, a strip, a tile or a row at a
// time. Its errors and warnings go to handlers of this file's read alone
// (a tag libtiff does not know is no fault); the process-wide ones, which
// the image library's own TIFF reader sets for its reads, are never reached.
#include "uimagewhole.h"

#include "uimagelibrary.h"

#include <QByteArray>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

struct TTiffCheck
{
    QByteArray error; // libtiff's first error
    bool wrongJpegSize = false; // a JPEG strip or tile of another size than its place
};

int TiffCheckError(TIFF *, void *data, const char *module, const char *format, va_list arguments)
{
    auto *check = static_cast<TTiffCheck *>(data);
    if (check && check->error.isEmpty()) {
        char text[400];
        std::vsnprintf(text, sizeof text, format, arguments);
        check->error = QByteArray(module ? module : "") + (module ? ": " : "") + text;
    }
    return 1;
}

// Warnings are no fault (a tag libtiff does not know, say; a last strip whose
// JPEG is taller than the rows left, which libtiff recovers from), but for
// one: a JPEG-coded strip or tile whose picture is smaller than its place
// (its width said larger than its data holds) is decoded in part and the rest
// left black, so the check takes it for the error it is.
int TiffCheckWarning(TIFF *, void *data, const char *module, const char *format, va_list arguments)
{
    auto *check = static_cast<TTiffCheck *>(data);
    char text[400];
    std::vsnprintf(text, sizeof text, format, arguments);
    const QByteArray what(text);
    const bool jpegSize = what.startsWith("Improper JPEG strip/tile size");
    if (check && jpegSize) {
        check->wrongJpegSize = true;
        if (check->error.isEmpty())
            check->error = QByteArray(module ? module : "") + (module ? ": " : "") + what;
    }
    return 1;
}

// The largest buffer a strip, tile or row is read into.
constexpr tmsize_t kTiffBlockBytes = 64 * 1024 * 1024;

} // namespace

QSize CheckTiffWhole(int fd, const QString &path)
{
    TTiffCheck check;
    const auto refuse = [&](const char *reason, const QString &fallback) {
        throw EImageLibraryError(Format("%s\n%s: %s", QString::fromLatin1(reason), path,
                                        check.error.isEmpty() ? fallback : QString::fromLocal8Bit(check.error)));
    };
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        throw EInOutError(Format("Cannot read %s", path));
    }
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffBlockBytes + 1024 * 1024);
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffCheckError, &check);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffCheckWarning, &check);
    TIFF *tiff = TIFFFdOpenExt(own, "picture", "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        ::close(own);
        refuse("Image cannot be read", QStringLiteral("no TIFF directory"));
    }
    struct TClose
    {
        TIFF *tiff;
        ~TClose() { TIFFClose(tiff); } // closes own
    } const closing{tiff};

    uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
        refuse("Image has no size", QStringLiteral("no width or height"));
    CheckDimensions(qint64(width), qint64(height), path);
    CheckDecodeMemory(QSize(int(width), int(height)), path);
    // a palette picture without its colour table would print grey
    uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue)
            refuse("Image cannot be read", QStringLiteral("a palette picture without its colour table"));
    }
    // a warning taken for an error ends the read as an error does
    const auto failed = [&check] { return check.wrongJpegSize; };

    std::vector<unsigned char> buffer;
    if (TIFFIsTiled(tiff)) {
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        if (tileBytes <= 0 || tileBytes > kTiffBlockBytes)
            refuse("Image cannot be read", Format("tiles of %d bytes", static_cast<long long>(tileBytes)));
        buffer.resize(size_t(tileBytes));
        const uint32_t tiles = TIFFNumberOfTiles(tiff);
        for (uint32_t t = 0; t < tiles; ++t)
            if (TIFFReadEncodedTile(tiff, t, buffer.data(), tileBytes) < 0 || failed())
                refuse("Premature end of data", Format("tile %d of %d cannot be read", static_cast<long long>(t + 1),
                                                       static_cast<long long>(tiles)));
        return QSize(int(width), int(height));
    }
    const tmsize_t stripBytes = TIFFStripSize(tiff);
    if (stripBytes > 0 && stripBytes <= kTiffBlockBytes) {
        buffer.resize(size_t(stripBytes));
        const uint32_t strips = TIFFNumberOfStrips(tiff);
        for (uint32_t s = 0; s < strips; ++s)
            if (TIFFReadEncodedStrip(tiff, s, buffer.data(), stripBytes) < 0 || failed())
                refuse("Premature end of data", Format("strip %d of %d cannot be read", static_cast<long long>(s + 1),
                                                       static_cast<long long>(strips)));
        return QSize(int(width), int(height));
    }
    // strips too large to hold: row by row (each plane of a picture kept in planes)
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0 || rowBytes > kTiffBlockBytes)
        refuse("Image cannot be read", Format("rows of %d bytes", static_cast<long long>(rowBytes)));
    buffer.resize(size_t(rowBytes));
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y)
            if (TIFFReadScanline(tiff, buffer.data(), y, plane) < 0 || failed())
                refuse("Premature end of data", Format("row %d of %d cannot be read", static_cast<long long>(y + 1),
                                                       static_cast<long long>(height)));
    return QSize(int(width), int(height));
}

} // namespace pelvaro::ImageLibrary
