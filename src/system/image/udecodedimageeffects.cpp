// The decoded picture's own effects (TDecodedImage::GaussianBlur, Invert,
// Grey): the pixel loops of uimageeffects.h on the library's pixels, where they
// lie; and its copy for the screen at the size shown (ToScreenImage(size)).
#include "uimageeffects.h"

#include "udecodedimageprivate.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelvaro::ImageLibrary {

namespace {

struct ExceptionHolder
{
    MagickCore::ExceptionInfo *info = MagickCore::AcquireExceptionInfo();
    ~ExceptionHolder() { MagickCore::DestroyExceptionInfo(info); }
};

// A picture whose pixels the effects change where they lie: colours in RGB
// or grey (no CMYK, no palette), held in memory.
bool ChangeableInPlace(const MagickCore::Image *image)
{
    const auto space = image->colorspace;
    const bool rgbLike = space == MagickCore::RGBColorspace || space == MagickCore::sRGBColorspace
        || space == MagickCore::GRAYColorspace || space == MagickCore::LinearGRAYColorspace
        || space == MagickCore::UndefinedColorspace;
    const auto cache = MagickCore::GetImagePixelCacheType(image);
    return rgbLike && image->storage_class == MagickCore::DirectClass
        && (cache == MagickCore::MemoryCache || cache == MagickCore::MapCache);
}

inline unsigned char ToChar(MagickCore::Quantum q)
{
    return MagickCore::ScaleQuantumToChar(q);
}

// As the library's own import of 8-bit values: 0..255 spread over 0..65535.
static_assert(MAGICKCORE_QUANTUM_DEPTH == 16, "the library is built with 16-bit channels");
inline MagickCore::Quantum ToQuantum(int c)
{
    return static_cast<MagickCore::Quantum>(c * 257);
}

// The picture's pixels to change where they lie, or null (the picture as it
// was) with the reason in the exception.
MagickCore::PixelPacket *PixelsOf(MagickCore::Image *image, MagickCore::ExceptionInfo *ex)
{
    return MagickCore::GetAuthenticPixels(image, 0, 0, image->columns, image->rows, ex);
}

[[noreturn]] void Raise(const MagickCore::ExceptionInfo *ex, const char *operation, const QString &fileName)
{
    QString reason = QString::fromLocal8Bit(ex->reason ? ex->reason : "");
    if (reason.isEmpty())
        reason = QString::fromLatin1(operation) + QStringLiteral(" failed");
    RaiseLibraryError(ex->severity, reason + u'\n' + fileName);
}

// Where red, green, blue and opacity lie among a pixel's four values.
constexpr size_t kRed = offsetof(MagickCore::PixelPacket, red) / sizeof(MagickCore::Quantum);
constexpr size_t kGreen = offsetof(MagickCore::PixelPacket, green) / sizeof(MagickCore::Quantum);
constexpr size_t kBlue = offsetof(MagickCore::PixelPacket, blue) / sizeof(MagickCore::Quantum);
constexpr size_t kOpacity = offsetof(MagickCore::PixelPacket, opacity) / sizeof(MagickCore::Quantum);
static_assert(sizeof(MagickCore::PixelPacket) == 4 * sizeof(MagickCore::Quantum));

// The library's own rounding to 8 bits, in whole numbers the vector units take.
inline unsigned char QuantumToChar(std::uint32_t q)
{
    return static_cast<unsigned char>(((q + 128) - ((q + 128) >> 8)) >> 8);
}

// Pixels are taken in chunks small enough for the first cache.
constexpr size_t kPixelChunk = 512;

// Invert of count pixels' values where they lie (opacity kept): one run over
// the values, for the vector units.
__attribute__((target_clones("avx2", "default"))) void InvertValues(MagickCore::Quantum *q, size_t count)
{
    const size_t values = 4 * count;
    for (size_t i = 0; i < values; ++i) {
        const std::uint32_t c = QuantumToChar(q[i]);
        const auto inverted = static_cast<MagickCore::Quantum>((255 - c) * 257);
        q[i] = (i & 3) == kOpacity ? q[i] : inverted;
    }
}

// Grey of count pixels' values where they lie (ImageEffects::GreyPixel: in
// whole numbers, a sum ending in a half in doubles).
void GreyValues(MagickCore::Quantum *q, size_t count)
{
    MagickCore::PixelPacket *p = reinterpret_cast<MagickCore::PixelPacket *>(q);
    MagickCore::PixelPacket *const end = p + count;
    for (; p != end; ++p) {
        int r = ToChar(p->red), g = ToChar(p->green), b = ToChar(p->blue);
        ImageEffects::GreyPixel(r, g, b);
        p->red = p->green = p->blue = ToQuantum(r);
    }
}

// Applies the formula to every pixel of the picture, on all cores, where the
// pixels lie; other pictures go through an 8-bit copy as before.
template <class F>
void EachPixel(TDecodedImage &picture, TDecodedImage::Private &d, F formula, const char *operation,
               void (*values)(MagickCore::Quantum *, size_t))
{
    MagickCore::Image *image = const_cast<MagickCore::Image *>(d.Require());
    if (!ChangeableInPlace(image)) {
        QImage work = picture.ToImage();
        uchar *bits = work.bits();
        const qsizetype stride = work.bytesPerLine();
        const int width = work.width();
        ImageEffects::InBands(width, work.height(), [&](int from, int to) {
            for (int y = from; y < to; ++y) {
                uchar *p = bits + y * stride;
                for (int x = 0; x < width; ++x, p += 3) {
                    int r = p[0], g = p[1], b = p[2];
                    formula(r, g, b);
                    p[0] = uchar(r), p[1] = uchar(g), p[2] = uchar(b);
                }
            }
        });
        const QString name = picture.FileName();
        picture.SetPixels(work);
        picture.SetFileName(name);
        return;
    }
    ExceptionHolder ex;
    MagickCore::PixelPacket *pixels = PixelsOf(image, ex.info);
    if (!pixels)
        Raise(ex.info, operation, d.fileName);
    const size_t width = image->columns;
    ImageEffects::InBands(int(width), int(image->rows), [&](int from, int to) {
        values(reinterpret_cast<MagickCore::Quantum *>(pixels + width * size_t(from)), width * size_t(to - from));
    });
    // Pixels in memory: nothing is written back, so this cannot fail halfway.
    MagickCore::SyncAuthenticPixels(image, ex.info);
}

// Each value of the chunk to 8 bits, then the three colours picked out: the
// first step is one plain run for the vector units.
__attribute__((target_clones("avx2", "default"))) void PixelsToCharsRun(const MagickCore::Quantum *q, size_t count,
                                                                        int components, unsigned char *to)
{
    unsigned char bytes[4 * kPixelChunk];
    for (size_t at = 0; at < count; at += kPixelChunk) {
        const size_t n = std::min(kPixelChunk, count - at);
        const MagickCore::Quantum *chunk = q + 4 * at;
        for (size_t i = 0; i < 4 * n; ++i)
            bytes[i] = QuantumToChar(chunk[i]);
        if (components == 1) {
            for (size_t j = 0; j < n; ++j)
                to[j] = bytes[4 * j + kRed];
        } else {
            for (size_t j = 0; j < n; ++j) {
                to[3 * j] = bytes[4 * j + kRed];
                to[3 * j + 1] = bytes[4 * j + kGreen];
                to[3 * j + 2] = bytes[4 * j + kBlue];
            }
        }
        to += size_t(components) * n;
    }
}

// The reverse: the colours laid out as the pixels' four bytes, then each
// spread to 16 bits in one plain run.
__attribute__((target_clones("avx2", "default"))) void CharsToPixelsRun(const unsigned char *from, size_t count,
                                                                        int components, MagickCore::Quantum *q)
{
    unsigned char bytes[4 * kPixelChunk];
    for (size_t at = 0; at < count; at += kPixelChunk) {
        const size_t n = std::min(kPixelChunk, count - at);
        if (components == 1) {
            for (size_t j = 0; j < n; ++j) {
                bytes[4 * j + kRed] = bytes[4 * j + kGreen] = bytes[4 * j + kBlue] = from[j];
                bytes[4 * j + kOpacity] = 0; // opaque
            }
        } else {
            for (size_t j = 0; j < n; ++j) {
                bytes[4 * j + kRed] = from[3 * j];
                bytes[4 * j + kGreen] = from[3 * j + 1];
                bytes[4 * j + kBlue] = from[3 * j + 2];
                bytes[4 * j + kOpacity] = 0;
            }
        }
        MagickCore::Quantum *chunk = q + 4 * at;
        for (size_t i = 0; i < 4 * n; ++i)
            chunk[i] = static_cast<MagickCore::Quantum>(bytes[i] * 257);
        from += size_t(components) * n;
    }
}

// Where each screen pixel's share of the picture begins along one side
// (count + 1 entries, the last the side's length): every share at least one
// pixel, the shares as even as whole pixels allow.
std::vector<int> Shares(int from, int to)
{
    std::vector<int> starts(size_t(to) + 1);
    for (int i = 0; i <= to; ++i)
        starts[size_t(i)] = int(std::int64_t(from) * i / to);
    return starts;
}

// One screen row: the means of the 8-bit values of the picture's rows
// [top, bottom) over each column's share, as 0xffRRGGBB.
void ReduceRow(const MagickCore::PixelPacket *pixels, size_t width, int top, int bottom, const std::vector<int> &columns,
               std::vector<std::uint32_t> &sums, QRgb *out)
{
    const size_t count = columns.size() - 1;
    std::fill(sums.begin(), sums.end(), 0u);
    unsigned char rgb[3 * kPixelChunk];
    for (int y = top; y < bottom; ++y) {
        const MagickCore::PixelPacket *row = pixels + width * size_t(y);
        size_t column = 0;
        for (size_t at = 0; at < width; at += kPixelChunk) {
            const size_t n = std::min(kPixelChunk, width - at);
            PixelsToCharsRun(reinterpret_cast<const MagickCore::Quantum *>(row + at), n, 3, rgb);
            for (size_t j = 0; j < n; ++j) {
                const size_t x = at + j;
                while (size_t(columns[column + 1]) <= x)
                    ++column;
                std::uint32_t *sum = &sums[3 * column];
                sum[0] += rgb[3 * j];
                sum[1] += rgb[3 * j + 1];
                sum[2] += rgb[3 * j + 2];
            }
        }
    }
    const std::uint32_t rows = std::uint32_t(bottom - top);
    for (size_t i = 0; i < count; ++i) {
        const std::uint32_t n = rows * std::uint32_t(columns[i + 1] - columns[i]);
        const std::uint32_t *sum = &sums[3 * i];
        out[i] = qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n));
    }
}

} // namespace

void PixelsToChars(const MagickCore::PixelPacket *pixels, size_t count, int components, unsigned char *to)
{
    PixelsToCharsRun(reinterpret_cast<const MagickCore::Quantum *>(pixels), count, components, to);
}

void CharsToPixels(const unsigned char *from, size_t count, int components, MagickCore::PixelPacket *pixels)
{
    CharsToPixelsRun(from, count, components, reinterpret_cast<MagickCore::Quantum *>(pixels));
}

void TDecodedImage::Invert()
{
    // The formula as a lambda of its own type, not a function pointer: it is
    // compiled into the loop instead of called once per pixel.
    EachPixel(*this, *d, [](int &r, int &g, int &b) { ImageEffects::InvertPixel(r, g, b); }, "Invert",
              &InvertValues);
}

void TDecodedImage::Grey()
{
    EachPixel(*this, *d, [](int &r, int &g, int &b) { ImageEffects::GreyPixel(r, g, b); }, "Grey", &GreyValues);
    // Every pixel is grey now: the encoders need not look at each again to
    // find that out.
    d->image->type = d->image->matte ? MagickCore::GrayscaleMatteType : MagickCore::GrayscaleType;
}

void TDecodedImage::GaussianBlur(double sigma)
{
    MagickCore::Image *image = const_cast<MagickCore::Image *>(d->Require());
    // Pictures of more than 8 bits a channel, with transparency, or not in
    // memory keep the library's blur.
    if (!ChangeableInPlace(image) || image->matte || image->depth > 8) {
        Blur(0, sigma);
        return;
    }
    ExceptionHolder ex;
    MagickCore::PixelPacket *pixels = PixelsOf(image, ex.info);
    if (!pixels)
        Raise(ex.info, "GaussianBlur", d->fileName);
    const size_t width = image->columns;
    ImageEffects::GaussianBlurRows(
        int(width), int(image->rows), sigma,
        [&](int y, unsigned char *rgb) {
            const MagickCore::PixelPacket *p = pixels + width * size_t(y);
            for (size_t x = 0; x < width; ++x, ++p, rgb += 3) {
                rgb[0] = ToChar(p->red);
                rgb[1] = ToChar(p->green);
                rgb[2] = ToChar(p->blue);
            }
        },
        [&](int y, const unsigned char *rgb) {
            MagickCore::PixelPacket *p = pixels + width * size_t(y);
            for (size_t x = 0; x < width; ++x, ++p, rgb += 3) {
                p->red = ToQuantum(rgb[0]);
                p->green = ToQuantum(rgb[1]);
                p->blue = ToQuantum(rgb[2]);
            }
        });
    MagickCore::SyncAuthenticPixels(image, ex.info);
}

QImage TDecodedImage::ToScreenImage(const QSize &size) const
{
    const MagickCore::Image *image = d->Require();
    if (size.width() < 1 || size.height() < 1)
        throw EImageLibraryError(pelvaro::Format("Invalid size\nNo screen copy of %dx%d", size.width(), size.height()));
    const int width = int(image->columns), height = int(image->rows);
    // Larger than the picture, or pixels that need converting first: the copy
    // of the whole picture, scaled.
    if (size.width() > width || size.height() > height || !ChangeableInPlace(image) || image->matte) {
        const QImage whole = ToScreenImage();
        return whole.size() == size ? whole : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ExceptionHolder ex;
    const MagickCore::PixelPacket *pixels =
        MagickCore::GetVirtualPixels(image, 0, 0, image->columns, image->rows, ex.info);
    if (!pixels)
        Raise(ex.info, "ToScreenImage", d->fileName);
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        throw EImageLibraryError(pelvaro::Format("Out of memory\nNo bitmap of %dx%d", size.width(), size.height()));
    const std::vector<int> columns = Shares(width, size.width());
    const std::vector<int> rows = Shares(height, size.height());
    // Bands of screen rows, sized by the picture's pixels they read.
    const int perRow = std::max(1, height / size.height());
    ImageEffects::InBands(width * perRow, size.height(), [&](int from, int to) {
        std::vector<std::uint32_t> sums(3 * size_t(size.width()));
        for (int y = from; y < to; ++y)
            ReduceRow(pixels, size_t(width), rows[size_t(y)], rows[size_t(y) + 1], columns, sums,
                      reinterpret_cast<QRgb *>(out.scanLine(y)));
    });
    return out;
}

} // namespace pelvaro::ImageLibrary
