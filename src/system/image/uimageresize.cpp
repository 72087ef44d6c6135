// Pictures resized to the print size while they are decoded
// (TDecodedImage::ReadResized).
#include "uimageresize.h"

#include "udecodedimageprivate.h"
#include "uimagesource.h"
#include "ujpegcodec.h"
#include "ujpegfile.h"
#include "uimagewhole.h"
#include "ulanczosrows.h"
#include "upngrows.h"

#include "system/uworkstop.h"

#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include <Magick++.h>

// The library's resize filter (exported by it, declared in a header it does
// not install): the rows filtered while a picture is decoded weigh their
// neighbours with the very weights of the library's own resize.
namespace MagickCore {
extern "C" {
ResizeFilter *AcquireResizeFilter(const Image *, const FilterTypes, const MagickRealType, const MagickBooleanType,
                                  ExceptionInfo *);
ResizeFilter *DestroyResizeFilter(ResizeFilter *);
MagickRealType GetResizeFilterSupport(const ResizeFilter *);
MagickRealType GetResizeFilterWeight(const ResizeFilter *, const MagickRealType);
}
} // namespace MagickCore

namespace pelvaro::ImageLibrary {

namespace {

// ---- resizing while decoding -----------------------------------------------
//
// The library's Lanczos resize runs in two passes over the whole decoded
// picture: along the axis that shrinks more first, into an intermediate
// picture, then along the other. The passes below make the same sums with
// the library's weights, in the same order of passes, row by row as the
// decoder delivers them, so neither the decoded picture nor the intermediate
// one is ever held whole: only the rows a target row reaches and the result.
// The sums are made in single precision on the vector units
// (ulanczosrows.h), the first pass's values rounded and clamped to 16 bits as
// the library keeps its intermediate picture: within a level of the library's
// own resize, at a fraction of its time.

double Reciprocal(double x)
{
    const double sign = x < 0.0 ? -1.0 : 1.0;
    return sign * x >= MagickEpsilon ? 1.0 / x : sign / MagickEpsilon;
}

// One axis of the resize with the library's weights: for every target
// position the first source position it reads, how many it reads, and their
// weights, worked out in double precision as the library does.
TFilterAxis ResizeAxis(const MagickCore::ResizeFilter *filter, size_t from, size_t to)
{
    TFilterAxis axis;
    const double factor = static_cast<double>(to) / static_cast<double>(from);
    double scale = std::max(1.0 / factor + MagickEpsilon, 1.0);
    double support = scale * MagickCore::GetResizeFilterSupport(filter);
    if (support < 0.5) {
        support = 0.5; // nearest neighbour at the least
        scale = 1.0;
    }
    scale = Reciprocal(scale);
    axis.stride = static_cast<size_t>(2.0 * support + 3.0);
    axis.first.resize(to);
    axis.count.resize(to);
    axis.weights.assign(to * axis.stride, 0.0f);
    std::vector<double> w(axis.stride);
    for (size_t o = 0; o < to; ++o) {
        const double bisect = (static_cast<double>(o) + 0.5) / factor + MagickEpsilon;
        const ssize_t start = static_cast<ssize_t>(std::max(bisect - support + 0.5, 0.0));
        const ssize_t stop = static_cast<ssize_t>(std::min(bisect + support + 0.5, static_cast<double>(from)));
        const int n = static_cast<int>(std::clamp<ssize_t>(stop - start, 0, static_cast<ssize_t>(axis.stride)));
        double density = 0.0;
        for (int i = 0; i < n; ++i) {
            w[static_cast<size_t>(i)] = MagickCore::GetResizeFilterWeight(
                filter, scale * (static_cast<double>(start + i) - bisect + 0.5));
            density += w[static_cast<size_t>(i)];
        }
        if (density != 0.0 && density != 1.0) {
            density = Reciprocal(density);
            for (int i = 0; i < n; ++i)
                w[static_cast<size_t>(i)] *= density;
        }
        for (int i = 0; i < n; ++i)
            axis.weights[o * axis.stride + static_cast<size_t>(i)] = static_cast<float>(w[static_cast<size_t>(i)]);
        axis.first[o] = start;
        axis.count[o] = n;
    }
    return axis;
}

using FilterRow = std::vector<float>; // red, green, blue of each pixel and a spare float

// Takes the decoder's rows one by one and writes the target's rows as soon as
// the rows they reach have come. Anything it does not handle exactly as the
// library's resize would (transparency, CMYK, a picture of the target's size,
// rows out of turn) makes it give up; the caller then decodes and resizes the
// usual way.
class StreamedResize
{
public:
    explicit StreamedResize(const QSize &target)
        : m_width(static_cast<size_t>(target.width()))
        , m_height(static_cast<size_t>(target.height()))
        , m_stop(TWorkStop::Current())
    {
    }
    ~StreamedResize()
    {
        if (m_filter)
            MagickCore::DestroyResizeFilter(m_filter);
        if (m_result)
            MagickCore::DestroyImage(m_result);
    }

    // One decoded row; false stops the decoder.
    bool Row(const MagickCore::Image *image, const MagickCore::PixelPacket *pixels, size_t columns)
    {
        return TakeRow(image, columns, [&](float *to) {
            for (size_t x = 0; x < columns; ++x) {
                if (pixels[x].opacity != 0)
                    return false;
                to[3 * x] = static_cast<float>(pixels[x].red);
                to[3 * x + 1] = static_cast<float>(pixels[x].green);
                to[3 * x + 2] = static_cast<float>(pixels[x].blue);
            }
            to[3 * columns] = 0.0f;
            return true;
        });
    }

    // One decoded row of 8-bit values (components 1: grey, 3: red, green,
    // blue), as the library would spread them; false stops the decoder.
    bool Row(const MagickCore::Image *image, const unsigned char *values, size_t columns, int components)
    {
        return TakeRow(image, columns, [&](float *to) {
            CharsToFilterRow(values, columns, components, to);
            return true;
        });
    }

    // One decoded row of 16-bit values (components 1: grey, 3: red, green,
    // blue), the library's own scale; false stops the decoder.
    bool Row(const MagickCore::Image *image, const std::uint16_t *values, size_t columns, int components)
    {
        return TakeRow(image, columns, [&](float *to) {
            if (components == 1) {
                for (size_t x = 0; x < columns; ++x)
                    to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = static_cast<float>(values[x]);
            } else {
                for (size_t i = 0; i < 3 * columns; ++i)
                    to[i] = static_cast<float>(values[i]);
            }
            to[3 * columns] = 0.0f;
            return true;
        });
    }

    // The picture when every target row was written; it then carries what the
    // decoder's header gave the picture besides its pixels.
    MagickCore::Image *Finish(const MagickCore::Image *header)
    {
        if (!m_result || m_done != m_height || m_received != m_sourceHeight || !header
            || header->columns != m_sourceWidth || header->rows != m_sourceHeight)
            return nullptr;
        MagickCore::Image *result = std::exchange(m_result, nullptr);
        MagickCore::CloneImageProperties(result, header);
        MagickCore::CloneImageProfiles(result, header);
        MagickCore::CloneImageArtifacts(result, header);
        result->colorspace = header->colorspace;
        result->type = header->type;
        result->magick_columns = header->magick_columns;
        result->magick_rows = header->magick_rows;
        MagickCore::CopyMagickString(result->magick, header->magick, MaxTextExtent);
        MagickCore::CopyMagickString(result->filename, header->filename, MaxTextExtent);
        MagickCore::CopyMagickString(result->magick_filename, header->magick_filename, MaxTextExtent);
        ResetPage(result);
        return result;
    }

private:
    // The stop of the thread that began the resize, asked every band of
    // rows (the decoder may deliver them on a thread of its own): false ends
    // the decode, and the caller raises the stop instead of decoding anew.
    static constexpr size_t kStopBand = 16;
    bool StopAsked() const { return m_stop && m_received % kStopBand == 0 && m_stop->Stopped(); }

    // A decoded row of the source, filled by fill (false: a row the filter
    // does not take) and handed to the filter; false stops the decoder.
    template <typename Fill>
    bool TakeRow(const MagickCore::Image *image, size_t columns, Fill &&fill)
    {
        try {
            if (StopAsked())
                return false;
            if (m_received == 0 && !Start(image))
                return false;
            if (columns != m_sourceWidth || m_received >= m_sourceHeight)
                return false;
            FilterRow row = NewRow(columns);
            if (!fill(row.data()))
                return false;
            return Take(std::move(row));
        } catch (const std::exception &) {
            return false; // no memory for a row: the usual way reports it
        }
    }

    bool Start(const MagickCore::Image *image)
    {
        if (image->matte != MagickCore::MagickFalse
            || (image->colorspace != MagickCore::sRGBColorspace && image->colorspace != MagickCore::RGBColorspace
                && image->colorspace != MagickCore::GRAYColorspace)
            || image->columns == 0 || image->rows == 0 || (image->columns == m_width && image->rows == m_height))
            return false;
        CheckDimensions(qint64(image->columns), qint64(image->rows), QString());
        m_sourceWidth = image->columns;
        m_sourceHeight = image->rows;
        ExceptionInfoOwner ex;
        m_filter = MagickCore::AcquireResizeFilter(image, MagickCore::LanczosFilter, 1.0, MagickCore::MagickFalse,
                                                   ex.info);
        if (!m_filter)
            return false;
        const double xFactor = static_cast<double>(m_width) / static_cast<double>(m_sourceWidth);
        const double yFactor = static_cast<double>(m_height) / static_cast<double>(m_sourceHeight);
        m_alongFirst = xFactor > yFactor;
        m_columns = ResizeAxis(m_filter, m_sourceWidth, m_width);
        m_lines = ResizeAxis(m_filter, m_sourceHeight, m_height);
        m_result = MagickCore::AcquireImage(nullptr);
        if (!m_result)
            return false;
        m_result->colorspace = image->colorspace;
        if (!MagickCore::SetImageExtent(m_result, m_width, m_height)
            || !MagickCore::SetImageStorageClass(m_result, MagickCore::DirectClass))
            return false;
        m_across.assign(FilterRowFloats(m_alongFirst ? m_width : m_sourceWidth), 0.0f);
        m_along.assign(FilterRowFloats(m_width), 0.0f);
        m_words.resize(3 * m_width);
        return true;
    }

    // A row of `pixels` pixels, one let go of before where there is one: a
    // large picture's rows are not each taken from the heap and its pages
    // cleared anew. (Every value is written before it is read.)
    FilterRow NewRow(size_t pixels)
    {
        const size_t floats = FilterRowFloats(pixels);
        for (size_t i = m_spare.size(); i-- > 0;)
            if (m_spare[i].size() == floats) {
                FilterRow row = std::move(m_spare[i]);
                m_spare.erase(m_spare.begin() + static_cast<std::ptrdiff_t>(i));
                return row;
            }
        return FilterRow(floats);
    }

    void Recycle(FilterRow &&row)
    {
        if (m_spare.size() < kSpareRows)
            m_spare.push_back(std::move(row));
    }

    bool Take(FilterRow &&row)
    {
        ++m_received;
        if (m_alongFirst) {
            FilterRow narrow = NewRow(m_width);
            FilterRowAlong(m_columns, row.data(), narrow.data(), m_width);
            FilterRowRound(narrow.data(), 3 * m_width);
            m_rows.push_back(std::move(narrow));
            Recycle(std::move(row));
        } else {
            m_rows.push_back(std::move(row));
        }
        return Flush();
    }

    // Writes every target row whose source rows have all come, then lets go of
    // the rows no later target row reads.
    bool Flush()
    {
        while (m_done < m_height
               && static_cast<size_t>(m_lines.first[m_done] + m_lines.count[m_done]) <= m_received) {
            const int n = m_lines.count[m_done];
            if (n == 0)
                return false;
            MagickCore::PixelPacket *q = MagickCore::QueueAuthenticPixels(m_result, 0, static_cast<ssize_t>(m_done),
                                                                          m_width, 1, &m_result->exception);
            if (!q)
                return false;
            const size_t offset = static_cast<size_t>(m_lines.first[m_done] - m_rowsFirst);
            m_sources.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                m_sources[static_cast<size_t>(i)] = m_rows[offset + static_cast<size_t>(i)].data();
            const size_t across = m_alongFirst ? m_width : m_sourceWidth;
            FilterRowsAcross(m_lines, m_done, m_sources.data(), 3 * across, m_across.data());
            const float *line = m_across.data();
            if (!m_alongFirst) {
                FilterRowRound(m_across.data(), 3 * m_sourceWidth);
                FilterRowAlong(m_columns, m_across.data(), m_along.data(), m_width);
                line = m_along.data();
            }
            FilterRowToWords(line, 3 * m_width, m_words.data());
            for (size_t x = 0; x < m_width; ++x) {
                q[x].red = m_words[3 * x];
                q[x].green = m_words[3 * x + 1];
                q[x].blue = m_words[3 * x + 2];
                q[x].opacity = 0;
            }
            if (!MagickCore::SyncAuthenticPixels(m_result, &m_result->exception))
                return false;
            ++m_done;
            const ssize_t keepFrom = m_done < m_height ? m_lines.first[m_done] : static_cast<ssize_t>(m_received);
            while (!m_rows.empty() && m_rowsFirst < keepFrom) {
                Recycle(std::move(m_rows.front()));
                m_rows.pop_front();
                ++m_rowsFirst;
            }
        }
        return true;
    }

    size_t m_width;
    size_t m_height;
    size_t m_sourceWidth = 0;
    size_t m_sourceHeight = 0;
    size_t m_received = 0;      // source rows taken
    size_t m_done = 0;          // target rows written
    bool m_alongFirst = false;  // each row filtered along its columns as it comes
    MagickCore::ResizeFilter *m_filter = nullptr;
    TFilterAxis m_columns;
    TFilterAxis m_lines;
    std::deque<FilterRow> m_rows; // the rows target rows still read, from m_rowsFirst
    static constexpr size_t kSpareRows = 8;
    std::vector<FilterRow> m_spare; // rows let go of, for the next ones
    ssize_t m_rowsFirst = 0;
    std::vector<const float *> m_sources; // the source rows of a target row
    FilterRow m_across;
    FilterRow m_along;
    std::vector<std::uint16_t> m_words;
    MagickCore::Image *m_result = nullptr;
    const TWorkStop *m_stop = nullptr;
};

thread_local StreamedResize *t_streamedResize = nullptr;
std::atomic<int> g_resizedWhileDecoding{0};

size_t StreamedRow(const MagickCore::Image *image, const void *pixels, const size_t columns)
{
    StreamedResize *resize = t_streamedResize;
    return resize && resize->Row(image, static_cast<const MagickCore::PixelPacket *>(pixels), columns) ? columns : 0;
}

} // namespace

int ResizedWhileDecoding()
{
    return g_resizedWhileDecoding.load();
}

namespace {

// A JPEG's rows from libjpeg straight (as ReadJpegDirect decodes them) into
// the resize as they come; the header from the library's own header read.
// Null when the picture is not one to take this way (ReadJpegDirect's kinds,
// the target's size) or libjpeg reports anything: the caller reads it whole.
// (The library's own streamed read keeps the whole picture's pixels counted
// against its limits after it is done: every such read would leave the
// process less of its memory.)
MagickCore::Image *ResizeJpegDirect(const Source &source, const QString &path, const QSize &size)
{
    ImageOwner header;
    bool grey = false;
    if (!DirectJpegHeader(source, path, header, grey))
        return nullptr;
    const size_t width = header.image->columns;
    const size_t height = header.image->rows;
    CheckDimensions(qint64(width), qint64(height), path);
    const int components = grey ? 1 : 3;
    StreamedResize resize(size);
    bool taken = true;
    const bool decoded = JpegCodec::Decode(
        source.Fd(),
        [&](const JpegCodec::TFrame &f) {
            return size_t(f.width) == width && size_t(f.height) == height && f.components == components;
        },
        [&](int, int count, const unsigned char *rows) {
            for (int i = 0; i < count && taken; ++i)
                taken = resize.Row(header.image, rows + size_t(i) * width * size_t(components), width, components);
        });
    if (!decoded || !taken)
        return nullptr;
    return resize.Finish(header.image);
}

// Every row of a PNG as libpng gives it after png_read_update_info, to
// `take`, then the rest of the file to its end; false when libpng stopped or
// `take` refused a row. (No object of this frame outlives a row: libpng's
// stop jumps back here.)
template<typename Take>
bool PngRows(png_structp png, png_infop info, std::vector<png_byte> &row, png_uint_32 height, Take &take)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        if (!take(row.data()))
            return false;
    }
    png_read_end(png, nullptr);
    return true;
}

// The set-up of the rows: palettes and grey below 8 bits expanded to 8 bits,
// 16-bit values in the machine's order. False when libpng stopped.
bool PngRowsSetUp(png_structp png, png_infop info, int bitDepth)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_expand(png);
    if (bitDepth == 16 && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    png_read_update_info(png, info);
    return true;
}

// A PNG's rows from libpng straight into the resize as they come, as
// ResizeJpegDirect takes a JPEG's: the kinds whose values the library's own
// decode keeps as they are (grey, RGB and palettes without transparency, 8 or
// 16 bits, not interlaced), the header from the library's header read. Null
// for any other kind and at libpng's first doubt (a damaged chunk, data cut
// short, rows missing or too many): the caller reads the picture whole, which
// reports what is wrong.
MagickCore::Image *ResizePngDirect(const Source &source, const QString &path, const QSize &size)
{
    TPngSource png;
    png.fd = source.Fd();
    const TPngReader reader(png);
    if (!reader.info || !ReadPngHeader(reader.png, reader.info, png))
        return nullptr;
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const int colourType = png_get_color_type(reader.png, reader.info);
    const int bitDepth = png_get_bit_depth(reader.png, reader.info);
    if (png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE
        || png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0
        || (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_RGB
            && colourType != PNG_COLOR_TYPE_PALETTE))
        return nullptr;
    CheckDimensions(qint64(width), qint64(height), path);
    ImageOwner header;
    try {
        ReadFirstFrame(source, path, true, header);
    } catch (const EImageLibraryError &) {
        return nullptr;
    }
    if (header.image->columns != width || header.image->rows != height || header.image->matte)
        return nullptr;
    if (!PngRowsSetUp(reader.png, reader.info, bitDepth))
        return nullptr;
    const int components = png_get_channels(reader.png, reader.info);
    const int depth = png_get_bit_depth(reader.png, reader.info);
    if ((components != 1 && components != 3) || (depth != 8 && depth != 16)
        || png_get_rowbytes(reader.png, reader.info) != size_t(width) * size_t(components) * size_t(depth / 8))
        return nullptr;
    std::vector<png_byte> row(png_get_rowbytes(reader.png, reader.info));
    StreamedResize resize(size);
    const auto take = [&](const png_byte *values) {
        return depth == 8 ? resize.Row(header.image, values, width, components)
                          : resize.Row(header.image, reinterpret_cast<const std::uint16_t *>(values), width,
                                       components);
    };
    if (!PngRows(reader.png, reader.info, row, height, take))
        return nullptr;
    return resize.Finish(header.image);
}

// ---- TIFF --------------------------------------------------------------------

// libtiff's messages in one read of the resize: an error, or a warning once
// the rows are read, is a doubt, and the resize gives the picture up (the
// whole check then says what is wrong). Warnings while the directory is read
// are no fault: a tag libtiff does not know, say.
struct TTiffRowsRead
{
    bool reading = false;
    bool doubt = false;
};

int TiffRowsError(TIFF *, void *data, const char *, const char *, va_list)
{
    static_cast<TTiffRowsRead *>(data)->doubt = true;
    return 1;
}

int TiffRowsWarning(TIFF *, void *data, const char *, const char *, va_list)
{
    auto *read = static_cast<TTiffRowsRead *>(data);
    if (read->reading)
        read->doubt = true;
    return 1;
}

// The largest strip, tile or band of tiles the resize reads at once (the
// whole check's largest buffer is as large); a TIFF of larger ones is read
// whole.
constexpr tmsize_t kResizeTiffBlockBytes = 64 * 1024 * 1024;
constexpr qint64 kResizeTiffBandBytes = 256 * 1024 * 1024;

// libtiff over its own descriptor of the open file, with the read's handlers.
class TTiffRowsFile
{
public:
    TTiffRowsFile(int fd, TTiffRowsRead &read)
    {
        const int own = ::dup(fd);
        if (own < 0)
            return;
        if (::lseek(own, 0, SEEK_SET) != 0) {
            ::close(own);
            return;
        }
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kResizeTiffBlockBytes + 1024 * 1024);
        TIFFOpenOptionsSetErrorHandlerExtR(options, TiffRowsError, &read);
        TIFFOpenOptionsSetWarningHandlerExtR(options, TiffRowsWarning, &read);
        m_tiff = TIFFFdOpenExt(own, "picture", "rm", options);
        TIFFOpenOptionsFree(options);
        if (!m_tiff)
            ::close(own);
    }
    ~TTiffRowsFile()
    {
        if (m_tiff)
            TIFFClose(m_tiff); // closes its descriptor
    }
    TTiffRowsFile(const TTiffRowsFile &) = delete;
    TTiffRowsFile &operator=(const TTiffRowsFile &) = delete;

    TIFF *Tiff() const { return m_tiff; }

private:
    TIFF *m_tiff = nullptr;
};

// How the rows of a TIFF's first directory come.
struct TTiffRows
{
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0; // 1: grey, 3: red, green, blue
    int bits = 0;       // 8 or 16 a sample
    uint32_t tileWidth = 0; // 0: strips
    uint32_t tileLength = 0;
};

// Whether the first directory holds a kind whose samples the library's own
// decode keeps as they are (grey with black as zero, or RGB, 8 or 16 bits of
// unsigned samples, no extra samples such as transparency, the
// samples of a pixel together), coded losslessly by a codec libtiff has, in
// strips or in tiles of a bounded size; its layout then.
bool TiffRowsLayout(TIFF *tiff, TTiffRows &rows)
{
    uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return false;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT,
             compression = COMPRESSION_NONE, extra = 0;
    uint16_t *extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
    const int components = photometric == PHOTOMETRIC_MINISBLACK ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (components == 0 || samples != components || extra != 0 || (bits != 8 && bits != 16)
        || format != SAMPLEFORMAT_UINT || (planar != PLANARCONFIG_CONTIG && samples > 1)
        || compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG
        || TIFFIsCODECConfigured(compression) != 1)
        return false;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &rows.width) != 1
        || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows.height) != 1 || rows.width == 0 || rows.height == 0)
        return false;
    rows.components = components;
    rows.bits = bits;
    const qint64 pixelBytes = qint64(components) * (bits / 8);
    if (TIFFIsTiled(tiff)) {
        if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &rows.tileWidth) != 1
            || TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows.tileLength) != 1 || rows.tileWidth == 0
            || rows.tileLength == 0)
            return false;
        const qint64 tileBytes = qint64(rows.tileWidth) * rows.tileLength * pixelBytes;
        const qint64 across = (qint64(rows.width) + rows.tileWidth - 1) / rows.tileWidth;
        if (TIFFTileSize64(tiff) != uint64_t(tileBytes) || tileBytes > kResizeTiffBlockBytes
            || across * tileBytes > kResizeTiffBandBytes)
            return false;
    } else if (TIFFScanlineSize64(tiff) != uint64_t(qint64(rows.width) * pixelBytes)) {
        return false;
    }
    return true;
}

// A TIFF's rows from libtiff straight into the resize as they come, as
// ResizePngDirect takes a PNG's: the kinds TiffRowsLayout takes, a row at a
// time from strips, a band of tiles at a time from tiles, the header from the
// library's header read. Null for any other kind and at libtiff's first doubt:
// the caller checks the picture whole, which reports what is wrong, and reads
// it whole.
MagickCore::Image *ResizeTiffDirect(const Source &source, const QString &path, const QSize &size)
{
    TTiffRowsRead read;
    const TTiffRowsFile file(source.Fd(), read);
    TIFF *tiff = file.Tiff();
    TTiffRows rows;
    if (!tiff || read.doubt || !TiffRowsLayout(tiff, rows))
        return nullptr;
    // the size libtiff decodes, weighed as the whole check weighs it: a
    // picture the station refuses whole is not printed because it scales as
    // it decodes
    CheckDimensions(qint64(rows.width), qint64(rows.height), path);
    CheckDecodeMemory(QSize(int(rows.width), int(rows.height)), path);
    ImageOwner header;
    try {
        ReadFirstFrame(source, path, true, header);
    } catch (const EImageLibraryError &) {
        return nullptr;
    }
    if (header.image->columns != rows.width || header.image->rows != rows.height || header.image->matte)
        return nullptr;
    StreamedResize resize(size);
    const size_t width = rows.width;
    const auto take = [&](const unsigned char *values) {
        return rows.bits == 8 ? resize.Row(header.image, values, width, rows.components)
                              : resize.Row(header.image, reinterpret_cast<const std::uint16_t *>(values), width,
                                           rows.components);
    };
    read.reading = true;
    const size_t pixelBytes = size_t(rows.components) * size_t(rows.bits / 8);
    if (rows.tileWidth == 0) {
        std::vector<unsigned char> row(width * pixelBytes);
        for (uint32_t y = 0; y < rows.height; ++y)
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0 || read.doubt || !take(row.data()))
                return nullptr;
    } else {
        const size_t across = (width + rows.tileWidth - 1) / rows.tileWidth;
        const size_t tileRowBytes = size_t(rows.tileWidth) * pixelBytes;
        const size_t bandRowBytes = across * tileRowBytes;
        const tmsize_t tileBytes = tmsize_t(tileRowBytes * rows.tileLength);
        std::vector<unsigned char> tile(static_cast<size_t>(tileBytes));
        std::vector<unsigned char> band(bandRowBytes * rows.tileLength);
        for (uint32_t top = 0; top < rows.height; top += rows.tileLength) {
            for (size_t t = 0; t < across; ++t) {
                const uint32_t number = TIFFComputeTile(tiff, uint32_t(t * rows.tileWidth), top, 0, 0);
                if (TIFFReadEncodedTile(tiff, number, tile.data(), tileBytes) < 0 || read.doubt)
                    return nullptr;
                for (uint32_t r = 0; r < rows.tileLength; ++r)
                    std::memcpy(band.data() + r * bandRowBytes + t * tileRowBytes, tile.data() + r * tileRowBytes,
                                tileRowBytes);
            }
            const uint32_t count = std::min(rows.tileLength, rows.height - top);
            for (uint32_t r = 0; r < count; ++r)
                if (!take(band.data() + r * bandRowBytes))
                    return nullptr;
        }
    }
    return resize.Finish(header.image);
}

} // namespace

bool TiffScaledWhileDecoding(const QString &path)
{
    int fd = -1;
    try {
        fd = OpenRegularFile(path);
    } catch (const std::exception &) {
        return false;
    }
    TTiffRowsRead read;
    bool taken = false;
    {
        const TTiffRowsFile file(fd, read);
        TTiffRows rows;
        taken = file.Tiff() && !read.doubt && TiffRowsLayout(file.Tiff(), rows);
    }
    ::close(fd);
    return taken;
}

namespace {

} // namespace

TDecodedImage TDecodedImage::ReadResized(const QString &path, const QSize &size)
{
    InitImageLibrary();
    if (size.width() < 1 || size.height() < 1)
        throw EImageLibraryError(pelvaro::Format("Invalid size\n%dx%d is no picture size", size.width(), size.height()));
    CheckDimensions(size.width(), size.height(), path);
    {
        Source source(path);
        // The picture scaled while it was decoded.
        const auto resized = [&](MagickCore::Image *result) {
            ++g_resizedWhileDecoding;
            auto p = std::make_unique<Private>();
            p->image = result;
            p->format = source.Kind();
            p->fileName = path;
            return TDecodedImage(std::move(p));
        };
        if (source.Kind() == TImageFormat::Jpeg && DirectJpeg()) {
            // weighed as the whole check weighs it, so that a picture the
            // station refuses elsewhere is not printed because it scales as
            // it decodes; libjpeg stops at its first doubt: rows that came
            // are rows of the picture's own data.
            source.Weigh();
            if (MagickCore::Image *result = ResizeJpegDirect(source, path, size))
                return resized(result);
        } else if (source.Kind() == TImageFormat::Png) {
            // weighed as the whole check weighs it; libpng stops at its
            // first doubt as libjpeg does
            source.Weigh();
            if (MagickCore::Image *result = ResizePngDirect(source, path, size))
                return resized(result);
        } else if (source.Kind() == TImageFormat::Tiff) {
            // weighed as the whole check weighs it; libtiff stops at its
            // first doubt as libpng does
            source.Weigh();
            if (MagickCore::Image *result = ResizeTiffDirect(source, path, size))
                return resized(result);
        } else if (source.Kind() == TImageFormat::Jpeg) {
            source.Weigh();
            StreamedResize resize(size);
            ImageInfoOwner info;
            source.Describe(info.info);
            ExceptionInfoOwner ex;
            ImageOwner header;
            t_streamedResize = &resize;
            header.image = MagickCore::ReadStream(info.info, &StreamedRow, ex.info);
            t_streamedResize = nullptr;
            if (ex.info->severity < MagickCore::ErrorException && header.image
                && header.image->exception.severity < MagickCore::ErrorException) {
                if (MagickCore::Image *result = resize.Finish(header.image))
                    return resized(result);
            }
        }
        // A decode the stop ended is not decoded anew.
        CheckWorkStop();
        // The library's reader fills what a JPEG lacks in grey and only warns:
        // one cut short or damaged is refused before it is read that way.
        if (source.Kind() == TImageFormat::Jpeg)
            JpegFile::CheckData(source.Fd(), path);
        // A PNG not taken row by row (or one libpng doubted) is refused as the
        // whole check refuses it before the library's read.
        if (source.Kind() == TImageFormat::Png)
            CheckPngWhole(source.Fd(), QByteArray(), path);
        // So is a TIFF.
        if (source.Kind() == TImageFormat::Tiff)
            CheckTiffWhole(source.Fd(), path);
    }
    // Not a picture the rows can be filtered of as they come (or a damaged
    // one): decoded whole and resized, which also reports what is wrong.
    TDecodedImage image = Read(path);
    if (image.Size() != size)
        image.Resize(size);
    return image;
}

} // namespace pelvaro::ImageLibrary
