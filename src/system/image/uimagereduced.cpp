// Thumbnail pictures at a reduced size (uimagereduced.h). libtiff's messages
// go to handlers of each read alone, never to the process-wide ones the
// library's own TIFF coder sets.
#include "uimagereduced.h"

#include "uimagelibrary.h"
#include "uimagewhole.h"
#include "upngrows.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <csetjmp>
#include <cerrno>
#include <cstring>
#include <memory>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

std::atomic<int> g_reducedPages{0};
std::atomic<int> g_throughLibrary{0};

// The most a band of decoded rows (or one row of a picture kept in strips
// too large for that) may take.
constexpr qint64 kBandBytes = 16 * 1024 * 1024;
// The most libtiff may allocate at once (a strip's or tile's coded data).
constexpr tmsize_t kTiffAllocation = 64 * 1024 * 1024;
// The most directories looked at for a reduced page.
constexpr int kMaxPages = 32;

struct TTiffMessages
{
    QByteArray error; // libtiff's first error
};

int TiffError(TIFF *, void *data, const char *module, const char *format, va_list arguments)
{
    auto *messages = static_cast<TTiffMessages *>(data);
    if (messages && messages->error.isEmpty()) {
        char text[400];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->error = QByteArray(module ? module : "") + (module ? ": " : "") + text;
    }
    return 1;
}

int TiffWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// libtiff cannot give this page's pixels as colours: the library decodes it.
struct TNotForLibtiff
{
};

// The picture fitted into the box as a thumbnail draws it: aspect kept, never
// enlarged, at least a pixel a side.
QSize Fitted(const QSize &picture, const QSize &box)
{
    const double scale = std::min({1.0, double(std::max(1, box.width())) / picture.width(),
                                   double(std::max(1, box.height())) / picture.height()});
    return QSize(std::max(1, int(picture.width() * scale)), std::max(1, int(picture.height() * scale)));
}

// The whole factor a page is reduced by so that it still covers the fitted size.
int FactorFor(const QSize &page, const QSize &fitted)
{
    return std::max(1, std::min(page.width() / fitted.width(), page.height() / fitted.height()));
}

// Averages the rows of a picture, in their order, over squares of factor x
// factor pixels (the last ones of a row or column over what is left).
class TBoxReducer
{
public:
    TBoxReducer(int width, int height, int factor)
        : m_width(width)
        , m_height(height)
        , m_factor(factor)
        , m_result((width + factor - 1) / factor, (height + factor - 1) / factor, QImage::Format_RGB32)
        , m_column(size_t(width))
    {
        if (m_result.isNull())
            throw EImageLibraryResourceError(QStringLiteral("Out of memory\nNo thumbnail picture"));
        m_sums.assign(size_t(m_result.width()) * 3, 0);
        for (int x = 0; x < width; ++x)
            m_column[size_t(x)] = 3 * (x / factor);
    }

    // One row of pixels as libtiff packs them (red in the lowest byte).
    void Row(const uint32_t *pixels)
    {
        quint64 *sums = m_sums.data();
        const int *column = m_column.data();
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = pixels[x];
            quint64 *s = sums + column[x];
            s[0] += TIFFGetR(p);
            s[1] += TIFFGetG(p);
            s[2] += TIFFGetB(p);
        }
        if (++m_rowsIn % m_factor == 0 || m_rowsIn == m_height)
            Flush();
    }

    // One row of 8-bit samples, `samples` a pixel: red, green and blue the
    // first three, or grey the first alone.
    void Row(const unsigned char *values, int samples, bool grey)
    {
        quint64 *sums = m_sums.data();
        const int outputs = m_result.width();
        const unsigned char *p = values;
        for (int o = 0; o < outputs; ++o) {
            const int n = std::min(m_factor, m_width - o * m_factor);
            quint32 red = 0, green = 0, blue = 0; // at most a row's worth of 255s
            if (grey) {
                for (int i = 0; i < n; ++i, p += samples)
                    red += p[0];
                green = blue = red;
            } else if (samples == 3) {
                for (int i = 0; i < n; ++i, p += 3) {
                    red += p[0];
                    green += p[1];
                    blue += p[2];
                }
            } else {
                for (int i = 0; i < n; ++i, p += samples) {
                    red += p[0];
                    green += p[1];
                    blue += p[2];
                }
            }
            sums[3 * o] += red;
            sums[3 * o + 1] += green;
            sums[3 * o + 2] += blue;
        }
        if (++m_rowsIn % m_factor == 0 || m_rowsIn == m_height)
            Flush();
    }

    int RowsTaken() const { return m_rowsIn; }
    QImage Result() const { return m_result; }

private:
    void Flush()
    {
        const int y = (m_rowsIn - 1) / m_factor;
        const int rows = m_rowsIn - y * m_factor;
        auto *line = reinterpret_cast<QRgb *>(m_result.scanLine(y));
        for (int x = 0; x < m_result.width(); ++x) {
            const quint64 n = quint64(rows) * quint64(std::min(m_factor, m_width - x * m_factor));
            const quint64 *s = &m_sums[3 * size_t(x)];
            line[x] = qRgb(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n));
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
    }

    int m_width;
    int m_height;
    int m_factor;
    int m_rowsIn = 0;
    QImage m_result;
    std::vector<int> m_column; // the sums a source column adds to
    std::vector<quint64> m_sums;
};

class TTiffFile
{
public:
    TTiffFile(int fd, const QString &path) : m_path(path)
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &m_messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, nullptr);
        m_tiff = TIFFFdOpenExt(fd, "picture", "rm", options);
        TIFFOpenOptionsFree(options);
        if (!m_tiff) {
            ::close(fd);
            Refuse("Image cannot be read", QStringLiteral("no TIFF directory"));
        }
    }
    ~TTiffFile() { TIFFClose(m_tiff); } // closes the descriptor
    TTiffFile(const TTiffFile &) = delete;
    TTiffFile &operator=(const TTiffFile &) = delete;

    TIFF *operator*() const { return m_tiff; }
    // What libtiff reported so far concerns another directory.
    void ForgetMessages() { m_messages.error.clear(); }

    [[noreturn]] void Refuse(const char *reason, const QString &fallback) const
    {
        throw EImageLibraryError(Format("%s\n%s: %s", QString::fromLatin1(reason), m_path,
                                        m_messages.error.isEmpty() ? fallback : QString::fromLocal8Bit(m_messages.error)));
    }

    QSize PageSize() const
    {
        uint32_t width = 0, height = 0;
        if (TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) != 1
            || TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
            return QSize();
        if (!WithinLimits(qint64(width), qint64(height)))
            return QSize();
        return QSize(int(width), int(height));
    }

private:
    TIFF *m_tiff = nullptr;
    QString m_path;
    TTiffMessages m_messages;
};

struct TPage
{
    toff_t offset = 0; // 0: the first directory
    QSize size;
};

// The smallest reduced page of the first picture that still covers the
// fitted size with the picture's proportions; the first directory when none.
TPage PickPage(TTiffFile &file, const QSize &full, const QSize &fitted)
{
    TIFF *tiff = *file;
    TPage best{0, full};
    const auto consider = [&](toff_t offset) {
        uint32_t kind = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &kind);
        const QSize size = file.PageSize();
        if (!(kind & FILETYPE_REDUCEDIMAGE) || !size.isValid())
            return;
        const double across = double(size.width()) / full.width();
        const double down = double(size.height()) / full.height();
        if (std::abs(across - down) > 0.02 * std::max(across, down) + 1.5 / std::min(size.width(), size.height()))
            return;
        if (size.width() >= fitted.width() && size.height() >= fitted.height()
            && qint64(size.width()) * size.height() < qint64(best.size.width()) * best.size.height())
            best = TPage{offset, size};
    };
    // a pyramid in the first picture's sub-directories
    std::vector<toff_t> subDirectories;
    uint16_t count = 0;
    void *offsets = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &count, &offsets) == 1 && offsets)
        for (uint16_t i = 0; i < count && i < kMaxPages; ++i)
            subDirectories.push_back(static_cast<const toff_t *>(offsets)[i]);
    // or in the directories that follow it
    for (int i = 1; i < kMaxPages && TIFFReadDirectory(tiff) == 1; ++i)
        consider(TIFFCurrentDirOffset(tiff));
    for (const toff_t offset : subDirectories)
        if (TIFFSetSubDirectory(tiff, offset) == 1)
            consider(offset);
    return best;
}

void OpenPage(TTiffFile &file, const TPage &page)
{
    const int opened = page.offset ? TIFFSetSubDirectory(*file, page.offset) : TIFFSetDirectory(*file, 0);
    if (opened != 1)
        file.Refuse("Image cannot be read", QStringLiteral("directory cannot be read"));
}

// The pixels of a page in the commonest layouts, 8-bit RGB or grey with the
// samples together in strips, straight from libtiff's decoded strips (or row
// by row where a strip is too large for a band). False when the page is not
// of those.
bool ReadStrips8(TTiffFile &file, const QSize &size, TBoxReducer &reducer)
{
    TIFF *tiff = *file;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, bits = 1, photometric = 0, compression = 0, format = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(tiff) || TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1
        || planar != PLANARCONFIG_CONTIG || bits != 8 || format != SAMPLEFORMAT_UINT)
        return false;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples >= 1;
    if (!grey && !(photometric == PHOTOMETRIC_RGB && samples >= 3))
        return false;
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0 || rowBytes > kBandBytes || rowBytes < qint64(size.width()) * samples)
        return false;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(size.height()));
    const tmsize_t stripBytes = TIFFStripSize(tiff);
    if (stripBytes > 0 && stripBytes <= kBandBytes && qint64(rowsPerStrip) * rowBytes <= stripBytes) {
        std::vector<unsigned char> strip(static_cast<size_t>(stripBytes));
        for (uint32_t y = 0, s = 0; y < uint32_t(size.height()); y += rowsPerStrip, ++s) {
            const uint32_t rows = std::min(rowsPerStrip, uint32_t(size.height()) - y);
            if (TIFFReadEncodedStrip(tiff, s, strip.data(), tmsize_t(rows) * rowBytes) < tmsize_t(rows) * rowBytes)
                file.Refuse("Premature end of data", Format("strip %d of %d cannot be read", static_cast<long long>(s + 1),
                                                            static_cast<long long>(TIFFNumberOfStrips(tiff))));
            for (uint32_t r = 0; r < rows; ++r)
                reducer.Row(strip.data() + size_t(r) * size_t(rowBytes), samples, grey);
        }
        return true;
    }
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < size.height(); ++y) {
        if (TIFFReadScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            file.Refuse("Premature end of data",
                        Format("row %d of %d cannot be read", static_cast<long long>(y + 1),
                               static_cast<long long>(size.height())));
        reducer.Row(row.data(), samples, grey);
    }
    return true;
}

// The pixels of a page kept in strips too large for a band, row by row,
// in the layouts a thumbnail meets: 8 or 16 bits a sample, samples
// together, grey, RGB, palette, CMYK or JPEG-coded YCbCr. False when the
// page is none of those.
bool ReadRows(TTiffFile &file, const QSize &size, TBoxReducer &reducer)
{
    TIFF *tiff = *file;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, bits = 1, photometric = 0, compression = 0, format = 1;
    uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return false;
    if (planar != PLANARCONFIG_CONTIG || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT)
        return false;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        break;
    case PHOTOMETRIC_RGB:
        if (samples < 3)
            return false;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (samples < 4 || inks != INKSET_CMYK)
            return false;
        break;
    case PHOTOMETRIC_PALETTE:
        if (bits != 8 || TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue)
            return false;
        break;
    case PHOTOMETRIC_YCBCR:
        if (compression != COMPRESSION_JPEG || bits != 8)
            return false;
        // libjpeg gives the colours
        if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1)
            return false;
        samples = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    default:
        return false;
    }
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    const qint64 needed = qint64(size.width()) * samples * (bits / 8);
    if (rowBytes <= 0 || rowBytes > kBandBytes || rowBytes < needed)
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width()));
    const auto sample = [&](size_t x, int channel) -> uint32_t {
        const size_t i = x * samples + size_t(channel);
        return bits == 8 ? row[i] : uint32_t(reinterpret_cast<const uint16_t *>(row.data())[i] >> 8);
    };
    for (int y = 0; y < size.height(); ++y) {
        if (TIFFReadScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            file.Refuse("Premature end of data",
                        Format("row %d of %d cannot be read", static_cast<long long>(y + 1),
                               static_cast<long long>(size.height())));
        for (size_t x = 0; x < pixels.size(); ++x) {
            uint32_t r = 0, g = 0, b = 0;
            switch (photometric) {
            case PHOTOMETRIC_MINISBLACK:
                r = g = b = sample(x, 0);
                break;
            case PHOTOMETRIC_MINISWHITE:
                r = g = b = 255 - sample(x, 0);
                break;
            case PHOTOMETRIC_RGB:
                r = sample(x, 0);
                g = sample(x, 1);
                b = sample(x, 2);
                break;
            case PHOTOMETRIC_SEPARATED: {
                const uint32_t k = 255 - sample(x, 3);
                r = (255 - sample(x, 0)) * k / 255;
                g = (255 - sample(x, 1)) * k / 255;
                b = (255 - sample(x, 2)) * k / 255;
                break;
            }
            case PHOTOMETRIC_PALETTE: {
                const uint32_t i = row[x * samples];
                r = red[i] >> 8;
                g = green[i] >> 8;
                b = blue[i] >> 8;
                break;
            }
            default:
                break;
            }
            pixels[x] = r | (g << 8) | (b << 16) | 0xff000000u;
        }
        reducer.Row(pixels.data());
    }
    return true;
}

// The page's pixels as colours through libtiff's RGBA reader, a band of
// strips or tiles at a time (each strip or tile decoded once where a band
// holds it), in the order the rows are stored.
void ReadBands(TTiffFile &file, const QSize &size, TBoxReducer &reducer)
{
    TIFF *tiff = *file;
    char message[1024] = {};
    if (TIFFRGBAImageOK(tiff, message) != 1)
        throw TNotForLibtiff();
    TIFFRGBAImage image{};
    if (TIFFRGBAImageBegin(&image, tiff, 0, message) != 1)
        throw TNotForLibtiff();
    struct TEnd
    {
        TIFFRGBAImage *image;
        ~TEnd() { TIFFRGBAImageEnd(image); }
    } const ending{&image};
    // the rows as stored: the reader would turn them by the orientation tag
    static const uint16_t kUnturned[] = {ORIENTATION_TOPLEFT, ORIENTATION_TOPLEFT, ORIENTATION_TOPRIGHT,
                                         ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT, ORIENTATION_TOPLEFT,
                                         ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT};
    image.req_orientation = image.orientation < 9 ? kUnturned[image.orientation] : ORIENTATION_TOPLEFT;
    uint32_t band = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    const qint64 rowBytes = qint64(size.width()) * 4;
    band = uint32_t(std::clamp<qint64>(band, 1, std::min<qint64>(size.height(), std::max<qint64>(1, kBandBytes / rowBytes))));
    std::vector<uint32_t> raster(size_t(size.width()) * band);
    for (int y = 0; y < size.height(); y += int(band)) {
        const int rows = std::min(int(band), size.height() - y);
        image.row_offset = y;
        image.col_offset = 0;
        if (TIFFRGBAImageGet(&image, raster.data(), uint32_t(size.width()), uint32_t(rows)) != 1)
            file.Refuse("Premature end of data", Format("rows %d to %d cannot be read", static_cast<long long>(y + 1),
                                                        static_cast<long long>(y + rows)));
        for (int r = 0; r < rows; ++r)
            reducer.Row(raster.data() + size_t(r) * size_t(size.width()));
    }
}

QImage ReducePage(TTiffFile &file, const QSize &size, const QSize &fitted)
{
    TBoxReducer reducer(size.width(), size.height(), FactorFor(size, fitted));
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(*file, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const bool largeStrips = !TIFFIsTiled(*file)
        && qint64(std::min<uint32_t>(rowsPerStrip, uint32_t(size.height()))) * size.width() * 4 > kBandBytes;
    if (!ReadStrips8(file, size, reducer) && (!largeStrips || !ReadRows(file, size, reducer)))
        ReadBands(file, size, reducer);
    if (reducer.RowsTaken() != size.height())
        file.Refuse("Image cannot be read", QStringLiteral("rows missing"));
    return reducer.Result();
}

QImage ReadReducedTiff(int fd, const QString &path, const QSize &box, QSize &fullSize)
{
    TTiffFile file(fd, path);
    uint32_t width = 0, height = 0;
    if (TIFFGetField(*file, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(*file, TIFFTAG_IMAGELENGTH, &height) != 1)
        file.Refuse("Image has no size", QStringLiteral("no width or height"));
    CheckDimensions(qint64(width), qint64(height), path);
    fullSize = QSize(int(width), int(height));
    const QSize fitted = Fitted(fullSize, box);
    const TPage page = PickPage(file, fullSize, fitted);
    file.ForgetMessages();
    if (page.offset) {
        try {
            OpenPage(file, page);
            QImage reduced = ReducePage(file, page.size, fitted);
            ++g_reducedPages;
            return reduced;
        } catch (const TNotForLibtiff &) {
        } catch (const EImageLibraryError &) {
            // a reduced page that cannot be read: the picture itself can
        }
    }
    file.ForgetMessages();
    OpenPage(file, TPage{});
    return ReducePage(file, fullSize, fitted);
}


// ---- PNG ----------------------------------------------------------------

// Every row as 8-bit grey or red, green and blue (a palette expanded, alpha
// left out as the screen's thumbnails leave it), into the reducer; false when
// libpng stopped.
bool ReducePngRows(png_structp png, png_infop info, TBoxReducer &reducer, std::vector<png_byte> &row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        reducer.Row(row.data(), channels, channels < 3);
    }
    return true;
}

// An interlaced PNG gives its rows only once every pass is in: it is decoded whole.
struct TInterlacedPng
{
};

QImage ReadReducedPng(int fd, const QString &path, const QSize &box, QSize &fullSize)
{
    const auto source = std::make_unique<TPngSource>();
    source->fd = fd;
    const TPngReader reader(*source);
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (!info)
        throw EImageLibraryResourceError(Format("Out of memory\nNo PNG reader for %s", path));
    const auto refuse = [&] {
        return EImageLibraryError(Format("Image cannot be read\n%s: %s", path, QString::fromLatin1(source->reason)));
    };
    if (!ReadPngHeader(png, info, *source))
        throw refuse();
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    CheckDimensions(qint64(width), qint64(height), path);
    fullSize = QSize(int(width), int(height));
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        throw TInterlacedPng();
    TBoxReducer reducer(fullSize.width(), fullSize.height(), FactorFor(fullSize, Fitted(fullSize, box)));
    std::vector<png_byte> row;
    if (!ReducePngRows(png, info, reducer, row))
        throw refuse();
    return reducer.Result();
}

} // namespace

int ReductionFactor(const QSize &picture, const QSize &box)
{
    return FactorFor(picture, Fitted(picture, box));
}

QImage ReadReduced(const QString &path, const QSize &box, QSize &fullSize)
{
    QFile file;
    OpenRegularFile(path, file);
    const QByteArray head = file.peek(64);
    const TImageFormat format = SniffFormat(head);
    // weighed from its header before its data, as every other read of it:
    // what the print refuses as too large gets no thumbnail either
    const qint64 bytes = file.size();
    WeighDecode(file.handle(), head, bytes, path);
    // libpng passes over palette indices beyond the palette without a word
    if (IsPalettePng(head))
        CheckPngWhole(file.handle(), head, path);
    if (format == TImageFormat::Tiff) {
        const int fd = ::dup(file.handle());
        if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw EInOutError(Format("Cannot read %s", path));
        }
        file.close();
        try {
            return ReadReducedTiff(fd, path, box, fullSize);
        } catch (const TNotForLibtiff &) {
        }
    } else if (format == TImageFormat::Png) {
        try {
            return ReadReducedPng(file.handle(), path, box, fullSize);
        } catch (const TInterlacedPng &) {
        }
    }
    file.close();
    // what libtiff does not give as colours, interlaced PNGs, and the other kinds
    ++g_throughLibrary;
    const TDecodedImage picture = TDecodedImage::Read(path);
    fullSize = picture.Size();
    const int factor = ReductionFactor(fullSize, box);
    return factor > 1 ? picture.ToScreenImage(QSize((fullSize.width() + factor - 1) / factor,
                                                    (fullSize.height() + factor - 1) / factor))
                      : picture.ToScreenImage();
}

int ReducedPagesTaken()
{
    return g_reducedPages.load();
}

int ReducedThroughLibrary()
{
    return g_throughLibrary.load();
}

} // namespace pelvaro::ImageLibrary
