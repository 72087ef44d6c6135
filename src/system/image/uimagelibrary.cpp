#include "uimagelibrary.h"
#include "udecodedimageprivate.h"
#include "uimagesource.h"
#include "ujpegcodec.h"
#include "ujpegfile.h"
#include "uimageeffects.h"
#include "uimagewhole.h"
#include "ulanczosrows.h"
#include "upngrows.h"

#include "system/files/ufiletools.h"
#include "system/platform/upagehints.h"
#include "system/uplatform.h"

#include "system/ulogfile.h"
#include "system/uworkstop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSysInfo>
#include <QTemporaryDir>
#include <limits>
#include <memory>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>


namespace pelvaro {

namespace {

// Only the coders the station reads and writes (and XC, the plain colour canvas
// that needs no input, and JPEG 2000 for writing the lab's uploads); everything
// else is closed, including delegates (external programs) and reading file lists
// ("@file"). Later entries win, so "none" for all comes first.
const char *const kPolicy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*" />
  <policy domain="coder" rights="none" pattern="*" />
  <policy domain="coder" rights="read|write" pattern="{JPEG,JPG,PNG,TIFF,TIF,BMP,BMP2,BMP3,GIF}" />
  <policy domain="coder" rights="read" pattern="XC" />
  <policy domain="coder" rights="write" pattern="{JP2,J2K}" />
  <policy domain="path" rights="none" pattern="@*" />
</policymap>)";

// The station's limits (uimageformat.cpp).
const ImageLibrary::Limits kLimits = ImageLibrary::ResourceLimits();


} // namespace

namespace {

// The limits the library holds after its set-up (the lowest of what it is told
// and what its policy files say; ImageLibrary::InstallPolicyFolder).
ImageLibrary::Limits ReadLimitsInForce()
{
    using namespace MagickCore;
    const auto get = [](ResourceType type) {
        const MagickSizeType v = GetMagickResourceLimit(type);
        return v > MagickSizeType(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
    };
    return ImageLibrary::Limits{get(MemoryResource), get(MapResource), get(DiskResource), get(WidthResource),
                                get(HeightResource), get(AreaResource), static_cast<int>(get(ThreadResource))};
}

} // namespace

void InitImageLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A plug-in carries its own copy of this unit, but the process has one
        // image library: the station (or an earlier copy) has set it up. A second
        // policy folder would vanish with the plug-in while the environment
        // still named it, so the copy keeps the set-up it finds.
        if (MagickCore::IsMagickCoreInstantiated() == MagickCore::MagickTrue) {
            const ImageLibrary::Limits inForce = ReadLimitsInForce();
            LogInfo(Format("Image library already set up in this process; keeping its policy and limits "
                           "(memory %d bytes, %dx%d px, %d threads)",
                           static_cast<long long>(inForce.memoryBytes), static_cast<long long>(inForce.maxWidth),
                           static_cast<long long>(inForce.maxHeight), inForce.threads));
            return;
        }
        ImageLibrary::InstallPolicyFolder();
        // A picture's pixels are one large block written from end to end as it
        // is decoded or made; with huge pages behind it its first writes fault
        // once a 2 MiB instead of once a page (a 24 MP picture: 96 faults
        // instead of about 47,000).
        // The library keeps these two functions for the rest of the process,
        // so the file that holds them stays loaded: a plug-in's copy that sets
        // the library up (only when the station's own image code could not be
        // opened) stays in memory after the plug-in is unloaded.
        const MagickCore::AcquireAlignedMemoryHandler acquire = [](const size_t bytes, const size_t alignment) {
            return Platform::AllocateAlignedPreferHuge(bytes, alignment);
        };
        const MagickCore::RelinquishAlignedMemoryHandler relinquish = [](void *memory) { std::free(memory); };
        Dl_info holder{};
        if (::dladdr(reinterpret_cast<const void *>(acquire), &holder) != 0 && holder.dli_fname)
            (void)::dlopen(holder.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        MagickCore::SetMagickAlignedMemoryMethods(acquire, relinquish);
        Magick::InitializeMagick(QFile::encodeName(Platform::ProgramFilePath()).constData());
        ImageLibrary::ExceptionInfoOwner ex;
        MagickCore::SetMagickSecurityPolicy(kPolicy, ex.info);
        using namespace MagickCore;
        SetMagickResourceLimit(MemoryResource, static_cast<MagickSizeType>(kLimits.memoryBytes));
        SetMagickResourceLimit(MapResource, static_cast<MagickSizeType>(kLimits.mapBytes));
        SetMagickResourceLimit(DiskResource, static_cast<MagickSizeType>(kLimits.diskBytes));
        SetMagickResourceLimit(WidthResource, static_cast<MagickSizeType>(kLimits.maxWidth));
        SetMagickResourceLimit(HeightResource, static_cast<MagickSizeType>(kLimits.maxHeight));
        SetMagickResourceLimit(AreaResource, static_cast<MagickSizeType>(kLimits.maxAreaPixels));
        SetMagickResourceLimit(ThreadResource, static_cast<MagickSizeType>(kLimits.threads));
        // The EXIF reader reports through our exceptions, not on stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        const ImageLibrary::Limits inForce = ReadLimitsInForce();
        const ImageLibrary::Limits &wanted = kLimits;
        if (inForce.memoryBytes != wanted.memoryBytes || inForce.mapBytes != wanted.mapBytes
            || inForce.diskBytes != wanted.diskBytes || inForce.maxWidth != wanted.maxWidth
            || inForce.maxHeight != wanted.maxHeight || inForce.maxAreaPixels != wanted.maxAreaPixels
            || inForce.threads != wanted.threads)
            LogWarning(Format("Image library limits in force differ from the station's: memory %d, map %d, disk %d "
                              "bytes, %dx%d px, area %d px, %d threads",
                              static_cast<long long>(inForce.memoryBytes), static_cast<long long>(inForce.mapBytes),
                              static_cast<long long>(inForce.diskBytes), static_cast<long long>(inForce.maxWidth),
                              static_cast<long long>(inForce.maxHeight), static_cast<long long>(inForce.maxAreaPixels),
                              inForce.threads));
    });
}

namespace ImageLibrary {

QSize PingSize(const QString &path)
{
    InitImageLibrary();
    Source source(path);
    ImageInfoOwner info;
    source.Describe(info.info);
    ExceptionInfoOwner ex;
    ImageOwner image;
    image.image = MagickCore::PingImage(info.info, ex.info);
    source.RaiseOnError(ex.info, image.image);
    if (image.image->columns == 0 || image.image->rows == 0)
        throw EImageLibraryError(Format("Image has no size\n%s", path));
    CheckDimensions(qint64(image.image->columns), qint64(image.image->rows), path);
    return QSize(static_cast<int>(image.image->columns), static_cast<int>(image.image->rows));
}

Limits LimitsInForce()
{
    InitImageLibrary();
    return ReadLimitsInForce();
}

void StarveForTests(bool starved)
{
    InitImageLibrary();
    using namespace MagickCore;
    SetMagickResourceLimit(MemoryResource, starved ? 4096 : MagickSizeType(kLimits.memoryBytes));
    SetMagickResourceLimit(MapResource, starved ? 4096 : MagickSizeType(kLimits.mapBytes));
    SetMagickResourceLimit(DiskResource, starved ? 4096 : MagickSizeType(kLimits.diskBytes));
}


// ---- the decoded picture -------------------------------------------------


namespace {

// The pixels of the image as tightly packed 8-bit RGB rows.
QByteArray PackedRgb(const QImage &source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    const qsizetype row = static_cast<qsizetype>(rgb.width()) * 3;
    QByteArray bytes(row * rgb.height(), Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(bytes.data() + row * y, rgb.constScanLine(y), static_cast<size_t>(row));
    return bytes;
}

// The colour space an ICC profile describes (bytes 16-19 of its header), as
// against the pixels of the picture it is attached to.
void DropForeignColourProfile(MagickCore::Image *image)
{
    const MagickCore::StringInfo *icc = MagickCore::GetImageProfile(image, "icc");
    if (!icc || MagickCore::GetStringInfoLength(icc) < 20)
        return;
    const QByteArray space(reinterpret_cast<const char *>(MagickCore::GetStringInfoDatum(icc)) + 16, 4);
    const bool grey = image->colorspace == MagickCore::GRAYColorspace
                      || image->colorspace == MagickCore::LinearGRAYColorspace;
    if (space == (grey ? QByteArrayLiteral("GRAY") : QByteArrayLiteral("RGB ")))
        return;
    MagickCore::DeleteImageProfile(image, "icc");
    MagickCore::DeleteImageProfile(image, "icm");
}

bool IsRgbLike(MagickCore::ColorspaceType colorspace)
{
    return colorspace == MagickCore::RGBColorspace || colorspace == MagickCore::sRGBColorspace
        || colorspace == MagickCore::GRAYColorspace || colorspace == MagickCore::LinearGRAYColorspace
        || colorspace == MagickCore::UndefinedColorspace;
}

} // namespace

void ResetPage(MagickCore::Image *image)
{
    image->page.width = 0;
    image->page.height = 0;
    image->page.x = 0;
    image->page.y = 0;
}

namespace {

// The library asks this between its rows (from any of its threads): false
// ends the operation.
MagickCore::MagickBooleanType AskWorkStop(const char *, const MagickCore::MagickOffsetType,
                                          const MagickCore::MagickSizeType, void *stop)
{
    return static_cast<const TWorkStop *>(stop)->Stopped() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

// While it lives, the library's operations on the picture (a resize, an
// encode) ask the calling thread's stop between their rows; afterwards the
// picture and what was made of it ask nothing.
class TStopWatch
{
public:
    explicit TStopWatch(MagickCore::Image *image) : m_image(image), m_stop(TWorkStop::Current())
    {
        if (m_stop && m_image)
            MagickCore::SetImageProgressMonitor(m_image, &AskWorkStop, const_cast<TWorkStop *>(m_stop));
    }
    ~TStopWatch()
    {
        if (m_stop && m_image)
            MagickCore::SetImageProgressMonitor(m_image, nullptr, nullptr);
    }
    TStopWatch(const TStopWatch &) = delete;
    TStopWatch &operator=(const TStopWatch &) = delete;
    // A picture made by the operation asks nothing either; raises EAbort
    // (the picture freed) when the stop ended the operation.
    void Made(MagickCore::Image *&made) const
    {
        if (!m_stop)
            return;
        if (made)
            MagickCore::SetImageProgressMonitor(made, nullptr, nullptr);
        if (m_stop->Stopped()) {
            if (made)
                MagickCore::DestroyImage(std::exchange(made, nullptr));
            m_stop->Check();
        }
    }

private:
    MagickCore::Image *m_image;
    const TWorkStop *m_stop;
};

} // namespace

namespace {

// A filter of the library that computes each pixel from its neighbours at
// most a known number of rows away. It takes the picture over (and releases it
// as early as it can), and returns a new one or null with the reason in the
// exception.
using NeighbourhoodFilter = std::function<MagickCore::Image *(MagickCore::Image *, MagickCore::ExceptionInfo *)>;

// A filter that does not take its picture over as one that does.
template <class F>
NeighbourhoodFilter Consuming(F filter)
{
    return [filter](MagickCore::Image *image, MagickCore::ExceptionInfo *ex) {
        MagickCore::Image *result = filter(image, ex);
        MagickCore::DestroyImage(image);
        return result;
    };
}

// The rows a kernel of the library's optimal width for (radius, sigma)
// reaches above and below a pixel, with a margin.
size_t KernelReach(double radius, double sigma)
{
    const size_t width = std::max<size_t>(MagickCore::GetOptimalKernelWidth1D(radius, sigma),
                                          2 * static_cast<size_t>(std::ceil(radius)) + 1);
    return width / 2 + 4;
}

// Pictures below this size are filtered whole: a thread is not worth it.
constexpr size_t kMinBandedPixels = 64 * 1024;
constexpr size_t kMinBandRows = 128;

// Copies rows [first, first + count) of the band (whose row 0 is row `top` of
// the picture) into the same rows of the picture.
bool CopyBandRows(const MagickCore::Image *band, ssize_t top, MagickCore::Image *picture, ssize_t first,
                  size_t count, MagickCore::ExceptionInfo *ex)
{
    const size_t columns = picture->columns;
    const bool indexes = picture->colorspace == MagickCore::CMYKColorspace
        || picture->storage_class == MagickCore::PseudoClass;
    constexpr size_t kChunk = 64;
    for (size_t done = 0; done < count; done += kChunk) {
        const size_t rows = std::min(kChunk, count - done);
        const ssize_t y = first + static_cast<ssize_t>(done);
        const MagickCore::PixelPacket *from = MagickCore::GetVirtualPixels(band, 0, y - top, columns, rows, ex);
        MagickCore::PixelPacket *to = MagickCore::QueueAuthenticPixels(picture, 0, y, columns, rows, ex);
        if (!from || !to)
            return false;
        std::memcpy(to, from, columns * rows * sizeof(MagickCore::PixelPacket));
        if (indexes) {
            const MagickCore::IndexPacket *fromIndexes = MagickCore::GetVirtualIndexQueue(band);
            MagickCore::IndexPacket *toIndexes = MagickCore::GetAuthenticIndexQueue(picture);
            if (fromIndexes && toIndexes)
                std::memcpy(toIndexes, fromIndexes, columns * rows * sizeof(MagickCore::IndexPacket));
        }
        if (!MagickCore::SyncAuthenticPixels(picture, ex))
            return false;
    }
    return true;
}

// Runs the filter on the whole picture, or, for a large one, on as many
// horizontal bands at once as the library's thread limit allows. The library
// itself works on one thread for pictures of this size whatever the limit.
// Each band carries `reach` rows of its neighbours above and below, so every
// row it keeps sees exactly the neighbours it has in the whole picture; the
// kept rows are put together into one picture, equal to the filtered whole.
// Returns null with the reason in the exception when any band failed.
MagickCore::Image *FilterInBands(const MagickCore::Image *image, size_t reach, const NeighbourhoodFilter &filter,
                                 MagickCore::ExceptionInfo *ex)
{
    const size_t rows = image->rows;
    const size_t columns = image->columns;
    const size_t threads = static_cast<size_t>(std::max<MagickCore::MagickSizeType>(
        1, MagickCore::GetMagickResourceLimit(MagickCore::ThreadResource)));
    size_t bands = std::min(threads, rows / std::max(kMinBandRows, 4 * reach));
    if (columns * rows < kMinBandedPixels || bands < 2) {
        // The filter takes over a copy sharing the pixels, never the original.
        MagickCore::Image *copy = MagickCore::CloneImage(image, 0, 0, MagickCore::MagickTrue, ex);
        return copy ? filter(copy, ex) : nullptr;
    }

    struct Band
    {
        ssize_t first = 0;    // the rows the band keeps
        size_t count = 0;
        ssize_t top = 0;      // the rows it is filtered with
        size_t height = 0;
        MagickCore::Image *input = nullptr;
        MagickCore::Image *output = nullptr;
        MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    };
    std::vector<Band> parts(bands);
    const auto release = [&parts] {
        for (Band &b : parts) {
            if (b.input)
                MagickCore::DestroyImage(b.input);
            if (b.output)
                MagickCore::DestroyImage(b.output);
            MagickCore::DestroyExceptionInfo(b.exception);
        }
    };
    // Cut on the calling thread: the picture is only read, by one thread.
    bool ok = true;
    for (size_t i = 0; i < bands && ok; ++i) {
        Band &b = parts[i];
        b.first = static_cast<ssize_t>(rows * i / bands);
        b.count = rows * (i + 1) / bands - static_cast<size_t>(b.first);
        b.top = std::max<ssize_t>(0, b.first - static_cast<ssize_t>(reach));
        const ssize_t bottom = std::min<ssize_t>(static_cast<ssize_t>(rows),
                                                 b.first + static_cast<ssize_t>(b.count + reach));
        b.height = static_cast<size_t>(bottom - b.top);
        MagickCore::RectangleInfo area{columns, b.height, 0, b.top};
        b.input = MagickCore::CropImage(image, &area, b.exception);
        if (b.input)
            ResetPage(b.input);
        ok = b.input != nullptr;
    }
    const auto run = [&filter](Band &b) {
        MagickCore::Image *input = b.input;
        b.input = nullptr;
        b.output = filter(input, b.exception);
    };
    if (ok) {
        std::vector<std::thread> workers;
        for (size_t i = 1; i < bands; ++i) {
            try {
                workers.emplace_back(run, std::ref(parts[i]));
            } catch (const std::system_error &) {
                run(parts[i]); // no thread to be had: this one waits its turn
            }
        }
        run(parts[0]);
        for (std::thread &t : workers)
            t.join();
    }
    // The worst report of any band is the report of the whole.
    for (Band &b : parts) {
        if (b.output && b.output->exception.severity > b.exception->severity)
            MagickCore::InheritException(b.exception, &b.output->exception);
        if (!b.output || b.exception->severity >= MagickCore::ErrorException) {
            MagickCore::InheritException(ex, b.exception);
            if (ex->severity < MagickCore::ErrorException)
                MagickCore::ThrowMagickException(ex, GetMagickModule(), MagickCore::ResourceLimitError,
                                                 "MemoryAllocationFailed", "`%s'", image->filename);
            ok = false;
        }
    }
    MagickCore::Image *whole = nullptr;
    if (ok) {
        // A picture of the first band's kind and the whole's size, pixels not
        // copied; its place on the page is the original's.
        whole = MagickCore::CloneImage(parts[0].output, columns, rows, MagickCore::MagickTrue, ex);
        if (whole) {
            whole->page = image->page;
            for (Band &b : parts) {
                ok = ok && CopyBandRows(b.output, b.top, whole, b.first, b.count, ex);
                MagickCore::DestroyImage(b.output); // its rows are in the whole now
                b.output = nullptr;
            }
            if (!ok) {
                MagickCore::DestroyImage(whole);
                whole = nullptr;
            }
        }
    }
    release();
    return whole;
}

} // namespace

TDecodedImage::TDecodedImage() : d(std::make_unique<Private>()) {}
TDecodedImage::TDecodedImage(std::unique_ptr<Private> p) : d(std::move(p)) {}
TDecodedImage::~TDecodedImage() = default;
TDecodedImage::TDecodedImage(TDecodedImage &&other) noexcept : d(std::make_unique<Private>())
{
    std::swap(d, other.d);
}
TDecodedImage &TDecodedImage::operator=(TDecodedImage &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

void ReadFirstFrame(const Source &source, const QString &path, bool ping, ImageOwner &frame)
{
    ImageInfoOwner info;
    source.Describe(info.info);
    info.info->scene = 0;
    info.info->number_scenes = 1;
    ExceptionInfoOwner ex;
    // A whole decode asks the calling thread's stop between its rows.
    const TWorkStop *stop = ping ? nullptr : TWorkStop::Current();
    if (stop)
        MagickCore::SetImageInfoProgressMonitor(info.info, &AskWorkStop, const_cast<TWorkStop *>(stop));
    frame.image = ping ? MagickCore::PingImage(info.info, ex.info) : MagickCore::ReadImage(info.info, ex.info);
    if (stop) {
        for (MagickCore::Image *each = frame.image; each; each = each->next)
            MagickCore::SetImageProgressMonitor(each, nullptr, nullptr);
        if (stop->Stopped()) {
            if (frame.image)
                MagickCore::DestroyImageList(std::exchange(frame.image, nullptr));
            stop->Check();
        }
    }
    source.RaiseOnError(ex.info, frame.image);
    if (frame.image->next) {
        MagickCore::DestroyImageList(frame.image->next);
        frame.image->next = nullptr;
    }
    if (frame.image->columns == 0 || frame.image->rows == 0)
        throw EImageLibraryError(pelvaro::Format("Image has no size\n%s", path));
}

namespace {

std::atomic<bool> g_directJpeg{true};
std::atomic<int> g_jpegStripes{0};
std::atomic<int> g_jpegsReadDirectly{0};
std::atomic<int> g_jpegsWrittenDirectly{0};

// As the library's own import of 8-bit values: 0..255 spread over 0..65535.
inline MagickCore::Quantum CharToQuantum(unsigned char c)
{
    return static_cast<MagickCore::Quantum>(c * 257);
}

// A picture whose pixels lie in memory (or a mapped file) as one block.
bool PixelsInMemory(const MagickCore::Image *image)
{
    const auto cache = MagickCore::GetImagePixelCacheType(image);
    return cache == MagickCore::MemoryCache || cache == MagickCore::MapCache;
}

} // namespace

bool DirectJpegHeader(const Source &source, const QString &path, ImageOwner &header, bool &grey)
{
    try {
        ReadFirstFrame(source, path, true, header);
    } catch (const EImageLibraryError &) {
        return false;
    }
    grey = header.image->colorspace == MagickCore::GRAYColorspace;
    return (grey || header.image->colorspace == MagickCore::sRGBColorspace) && !header.image->matte
        && header.image->depth == 8;
}

namespace {

// A JPEG read as the library reads it, with libjpeg decoding straight into the
// picture's pixels while the rows before are spread to its 16-bit values on a
// second thread: the header (profiles, resolution, comment, sampling) from the
// library's own header read, the pixels from libjpeg's accurate transform
// and smooth upsampling, as the library decodes them. False (nothing made)
// for what the library should read itself: CMYK, damaged or odd files, which
// it reads again and reports on as always.
bool ReadJpegDirect(const Source &source, const QString &path, ImageOwner &frame)
{
    ImageOwner header;
    bool grey = false;
    if (!DirectJpegHeader(source, path, header, grey))
        return false;
    const size_t width = header.image->columns;
    const size_t height = header.image->rows;
    // A grey picture comes with the ramp of its 256 values as its colours,
    // each pixel's index its value.
    const bool indexed = header.image->storage_class == MagickCore::PseudoClass;
    if (indexed) {
        if (!grey || header.image->colors != 256 || !header.image->colormap)
            return false;
        for (size_t i = 0; i < 256; ++i) {
            const MagickCore::PixelPacket &c = header.image->colormap[i];
            if (c.red != CharToQuantum(uchar(i)) || c.green != c.red || c.blue != c.red)
                return false;
        }
    }
    ExceptionInfoOwner ex;
    // The header read's picture has no pixels of its own: a copy of it (all
    // it says, the properties and profiles) with pixels in memory.
    // (Not a header read any more before the copy: the copy's pixels are
    // laid out as it is made.)
    header.image->ping = MagickCore::MagickFalse;
    ImageOwner made;
    made.image = MagickCore::CloneImage(header.image, width, height, MagickCore::MagickTrue, ex.info);
    if (!made.image)
        return false;
    MagickCore::Image *image = made.image;
    if (!MagickCore::SetImageExtent(image, width, height) || !PixelsInMemory(image))
        return false;
    MagickCore::PixelPacket *pixels = MagickCore::GetAuthenticPixels(image, 0, 0, width, height, ex.info);
    MagickCore::IndexPacket *indexes = indexed ? MagickCore::GetAuthenticIndexQueue(image) : nullptr;
    if (!pixels || (indexed && !indexes) || ex.info->severity >= MagickCore::ErrorException)
        return false;
    const bool decoded = JpegCodec::Decode(
        source.Fd(),
        [&](const JpegCodec::TFrame &f) {
            return size_t(f.width) == width && size_t(f.height) == height && f.components == (grey ? 1 : 3);
        },
        [&](int y, int count, const unsigned char *rows) {
            const size_t n = width * size_t(count);
            CharsToPixels(rows, n, grey ? 1 : 3, pixels + width * size_t(y));
            if (indexes) {
                MagickCore::IndexPacket *index = indexes + width * size_t(y);
                for (size_t i = 0; i < n; ++i)
                    index[i] = MagickCore::IndexPacket(rows[i]);
            }
        });
    if (!decoded || !MagickCore::SyncAuthenticPixels(image, ex.info))
        return false;
    frame.image = made.image;
    made.image = nullptr;
    ++g_jpegsReadDirectly;
    return true;
}

} // namespace

void SetDirectJpeg(bool on)
{
    g_directJpeg = on;
}

bool DirectJpeg()
{
    return g_directJpeg;
}

void SetJpegStripes(int stripes)
{
    g_jpegStripes = stripes;
}

int JpegsReadDirectly()
{
    return g_jpegsReadDirectly;
}

int JpegsWrittenDirectly()
{
    return g_jpegsWrittenDirectly;
}

namespace {

// The first frame decoded, a JPEG straight through libjpeg where it can be.
// The library's readers fill in what a JPEG (grey), a GIF or a BMP lacks and
// only warn, and take a palette PNG's indices beyond its palette: such data
// is refused before the library reads it (libjpeg's direct decode stops at
// its first doubt by itself).
void ReadDecoded(const Source &source, const QString &path, ImageOwner &frame)
{
    CheckWorkStop();
    if (source.Kind() == TImageFormat::Jpeg && g_directJpeg && ReadJpegDirect(source, path, frame))
        return;
    CheckWorkStop();
    source.CheckData();
    ReadFirstFrame(source, path, false, frame);
}

} // namespace

TDecodedImage TDecodedImage::Read(const QString &path)
{
    InitImageLibrary();
    Source source(path);
    source.Weigh();
    ImageOwner image;
    ReadDecoded(source, path, image);
    auto p = std::make_unique<Private>();
    p->image = image.image;
    image.image = nullptr;
    p->format = source.Kind();
    p->fileName = path;
    return TDecodedImage(std::move(p));
}

TDecodedImage TDecodedImage::ReadHeader(const QString &path)
{
    InitImageLibrary();
    Source source(path);
    ImageOwner header;
    ReadFirstFrame(source, path, true, header);
    ExceptionInfoOwner ex;
    CheckDimensions(qint64(header.image->columns), qint64(header.image->rows), path);
    static const unsigned char kWhite[3] = {255, 255, 255};
    auto p = std::make_unique<Private>();
    p->format = source.Kind();
    p->fileName = path;
    p->Replace(NewPicture(1, 1, "RGB", kWhite, ex.info), ex.info, "ConstituteImage");
    MagickCore::CloneImageProfiles(p->image, header.image);
    p->image->x_resolution = header.image->x_resolution;
    p->image->y_resolution = header.image->y_resolution;
    p->image->units = header.image->units;
    p->image->compression = header.image->compression;
    p->image->quality = header.image->quality;
    MagickCore::CopyMagickString(p->image->magick, header.image->magick, MaxTextExtent);
    return TDecodedImage(std::move(p));
}

TDecodedImage TDecodedImage::FromImage(const QImage &image, TImageFormat format)
{
    InitImageLibrary();
    if (image.isNull())
        throw EImageLibraryError(QStringLiteral("No image\nThe image is empty"));
    const QByteArray rgb = PackedRgb(image);
    ExceptionInfoOwner ex;
    auto p = std::make_unique<Private>();
    p->format = format;
    p->Replace(NewPicture(static_cast<size_t>(image.width()), static_cast<size_t>(image.height()), "RGB",
                          rgb.constData(), ex.info),
               ex.info, "ConstituteImage");
    if (const char *coder = coderOf(format))
        MagickCore::CopyMagickString(p->image->magick, coder, MaxTextExtent);
    return TDecodedImage(std::move(p));
}

TDecodedImage TDecodedImage::Clone() const
{
    ExceptionInfoOwner ex;
    auto p = std::make_unique<Private>();
    p->format = d->format;
    p->fileName = d->fileName;
    if (d->image)
        p->Replace(d->CloneOf(ex.info), ex.info, "CloneImage");
    return TDecodedImage(std::move(p));
}

bool TDecodedImage::IsEmpty() const
{
    return !d->image;
}

int TDecodedImage::Width() const
{
    return d->image ? static_cast<int>(d->image->columns) : 0;
}

int TDecodedImage::Height() const
{
    return d->image ? static_cast<int>(d->image->rows) : 0;
}

TImageFormat TDecodedImage::Kind() const
{
    return d->format;
}

void TDecodedImage::SetKind(TImageFormat format)
{
    d->format = format;
}

QString TDecodedImage::FileName() const
{
    return d->fileName;
}

void TDecodedImage::SetFileName(const QString &fileName)
{
    d->fileName = fileName;
}

void TDecodedImage::Crop(const QRect &area)
{
    d->Require();
    if (area.isEmpty() || !QRect(0, 0, Width(), Height()).contains(area))
        throw EImageLibraryError(pelvaro::Format("Invalid crop area\n%dx%d at %d,%d is not inside the image of %dx%d",
                                        area.width(), area.height(), area.x(), area.y(), Width(), Height()));
    MagickCore::RectangleInfo geometry;
    geometry.width = static_cast<size_t>(area.width());
    geometry.height = static_cast<size_t>(area.height());
    geometry.x = area.x();
    geometry.y = area.y();
    ExceptionInfoOwner ex;
    MagickCore::Image *result = MagickCore::CropImage(d->image, &geometry, ex.info);
    if (result)
        ResetPage(result);
    d->Replace(result, ex.info, "CropImage");
}

void TDecodedImage::Rotate90()
{
    d->Require();
    ExceptionInfoOwner ex;
    MagickCore::Image *result = MagickCore::RotateImage(d->image, 90.0, ex.info);
    if (result)
        ResetPage(result);
    d->Replace(result, ex.info, "RotateImage");
}

void TDecodedImage::Resize(const QSize &size)
{
    d->Require();
    if (size.width() < 1 || size.height() < 1)
        throw EImageLibraryError(pelvaro::Format("Invalid size\n%dx%d is no picture size", size.width(), size.height()));
    CheckDimensions(size.width(), size.height(), d->fileName);
    ExceptionInfoOwner ex;
    CheckWorkStop();
    const TStopWatch watch(d->image);
    MagickCore::Image *result = MagickCore::ResizeImage(d->image, static_cast<size_t>(size.width()),
                                                        static_cast<size_t>(size.height()),
                                                        MagickCore::LanczosFilter, 1.0, ex.info);
    watch.Made(result);
    if (result)
        ResetPage(result);
    d->Replace(result, ex.info, "ResizeImage");
}

void TDecodedImage::Blur(double radius, double sigma)
{
    ExceptionInfoOwner ex;
    const auto blur = Consuming([=](const MagickCore::Image *part, MagickCore::ExceptionInfo *e) {
        return MagickCore::BlurImage(part, radius, sigma, e);
    });
    d->Replace(FilterInBands(d->Require(), KernelReach(radius, sigma), blur, ex.info), ex.info, "BlurImage");
}

void TDecodedImage::UnsharpMask(double radius, double sigma, double amount, double threshold)
{
    ExceptionInfoOwner ex;
    const auto sharpen = Consuming([=](const MagickCore::Image *part, MagickCore::ExceptionInfo *e) {
        return MagickCore::UnsharpMaskImage(part, radius, sigma, amount, threshold, e);
    });
    d->Replace(FilterInBands(d->Require(), KernelReach(radius, sigma), sharpen, ex.info), ex.info,
               "UnsharpMaskImage");
}

void TDecodedImage::OilPaint(double radius)
{
    ExceptionInfoOwner ex;
    const auto paint = Consuming([=](const MagickCore::Image *part, MagickCore::ExceptionInfo *e) {
        return MagickCore::OilPaintImage(part, radius, e);
    });
    const size_t reach = MagickCore::GetOptimalKernelWidth2D(radius, 0.5) / 2 + static_cast<size_t>(std::ceil(radius)) + 4;
    d->Replace(FilterInBands(d->Require(), reach, paint, ex.info), ex.info, "OilPaintImage");
}

void TDecodedImage::Charcoal(double radius, double sigma)
{
    // The library's charcoal: edges (clamped), blurred, stretched to the full
    // range, negated and made grey. The first three steps look at neighbours
    // only and run in bands; the stretch looks at the whole picture.
    ExceptionInfoOwner ex;
    const MagickCore::Image *source = d->Require();
    const auto edges = [=](MagickCore::Image *part, MagickCore::ExceptionInfo *e) -> MagickCore::Image * {
        MagickCore::Image *edge = MagickCore::EdgeImage(part, radius, e);
        MagickCore::DestroyImage(part);
        if (!edge)
            return nullptr;
        if (!MagickCore::ClampImage(edge)) {
            MagickCore::InheritException(e, &edge->exception);
            MagickCore::DestroyImage(edge);
            return nullptr;
        }
        MagickCore::Image *blurred = MagickCore::BlurImage(edge, radius, sigma, e);
        MagickCore::DestroyImage(edge);
        return blurred;
    };
    const size_t reach = KernelReach(radius, 0.5) + KernelReach(radius, sigma);
    MagickCore::Image *result = FilterInBands(source, reach, edges, ex.info);
    if (result
        && (!MagickCore::NormalizeImage(result) || !MagickCore::NegateImage(result, MagickCore::MagickFalse)
            || !MagickCore::GrayscaleImage(result, source->intensity))) {
        MagickCore::InheritException(ex.info, &result->exception);
        MagickCore::DestroyImage(result);
        result = nullptr;
    }
    d->Replace(result, ex.info, "CharcoalImage");
}

void TDecodedImage::Swirl(double degrees)
{
    ExceptionInfoOwner ex;
    d->Replace(MagickCore::SwirlImage(d->Require(), degrees, ex.info), ex.info, "SwirlImage");
}

void TDecodedImage::ApplyProfile(const QByteArray &iccProfile)
{
    ExceptionInfoOwner ex;
    MagickCore::Image *copy = d->CloneOf(ex.info);
    if (copy) {
        MagickCore::ProfileImage(copy, "icc", iccProfile.constData(), static_cast<size_t>(iccProfile.size()),
                                 MagickCore::MagickTrue);
    }
    d->Replace(copy, ex.info, "ProfileImage");
}

QByteArray TDecodedImage::Profile(const QString &name) const
{
    if (!d->image)
        return {};
    const MagickCore::StringInfo *profile = MagickCore::GetImageProfile(d->image, name.toLatin1().constData());
    if (!profile)
        return {};
    return QByteArray(reinterpret_cast<const char *>(MagickCore::GetStringInfoDatum(profile)),
                      static_cast<qsizetype>(MagickCore::GetStringInfoLength(profile)));
}

namespace {

// The pixels in one of the two forms the station works with: 8-bit RGB
// (Format_RGB888) or 32-bit 0xffRRGGBB (Format_RGB32, what smooth scaling
// works in, so the screen's copy needs no conversion before it is scaled).
QImage ExportPixels(const TDecodedImage::Private &d, QImage::Format format)
{
    const MagickCore::Image *source = d.Require();
    ExceptionInfoOwner ex;
    ImageOwner converted;
    if (!IsRgbLike(source->colorspace)) {
        converted.image = d.CloneOf(ex.info);
        if (!converted.image || !MagickCore::TransformImageColorspace(converted.image, MagickCore::sRGBColorspace))
            throw EImageLibraryError(QStringLiteral("TransformImageColorspace failed\n") + d.fileName);
        source = converted.image;
    }
    // A picture with transparency has its colours only: its alpha is not
    // written into the fourth byte.
    const bool fourBytes = format == QImage::Format_RGB32 && !source->matte;
    const int width = static_cast<int>(source->columns);
    const int height = static_cast<int>(source->rows);
    QImage out;
    if (fourBytes && qsizetype(width) * height * 4 >= qsizetype(Platform::kHugePageHintBytes)) {
        // written from end to end: memory the kernel may back with huge pages
        if (void *memory = Platform::AllocateAlignedPreferHuge(std::size_t(width) * std::size_t(height) * 4, 64))
            out = QImage(static_cast<uchar *>(memory), width, height, qsizetype(width) * 4, QImage::Format_RGB32,
                         [](void *pixels) { std::free(pixels); }, memory);
    } else {
        out = QImage(width, height, fourBytes ? QImage::Format_RGB32 : QImage::Format_RGB888);
    }
    if (out.isNull())
        throw EImageLibraryError(pelvaro::Format("Out of memory\nNo bitmap of %dx%d", width, height));
    // Rows of 32-bit pixels follow one another without padding: one call.
    const bool whole = fourBytes && out.bytesPerLine() == qsizetype(width) * 4;
    const char *map = fourBytes ? "BGRA" : "RGB";
    for (int y = 0; y < height; y += whole ? height : 1) {
        if (!MagickCore::ExportImagePixels(source, 0, y, static_cast<size_t>(width),
                                           static_cast<size_t>(whole ? height : 1), map,
                                           MagickCore::CharPixel, out.scanLine(y), ex.info)) {
            QString reason = QString::fromLocal8Bit(ex.info->reason ? ex.info->reason : "ExportImagePixels failed");
            RaiseLibraryError(ex.info->severity, reason + u'\n' + d.fileName);
        }
    }
    if (fourBytes) {
        // An opaque picture's opacity values are not kept by all of the
        // library's operations (its resize leaves them as the memory was):
        // the fourth byte is made 0xff, as Format_RGB32 requires.
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
    }
    if (out.format() != format)
        out = out.convertToFormat(format);
    return out;
}

} // namespace

QImage TDecodedImage::ToImage() const
{
    return ExportPixels(*d, QImage::Format_RGB888);
}

QImage TDecodedImage::ToScreenImage() const
{
    return ExportPixels(*d, QImage::Format_RGB32);
}

void TDecodedImage::SetPixels(const QImage &image)
{
    d->Require();
    if (image.isNull())
        throw EImageLibraryError(QStringLiteral("No image\nThe image is empty"));
    ExceptionInfoOwner ex;
    const QByteArray rgb = PackedRgb(image);
    MagickCore::Image *result = nullptr;
    if (image.width() == Width() && image.height() == Height()
        && IsRgbLike(d->image->colorspace)) {
        // Same size: the copy keeps everything but its pixels.
        result = d->CloneOf(ex.info);
        if (result
            && !MagickCore::ImportImagePixels(result, 0, 0, static_cast<size_t>(image.width()),
                                              static_cast<size_t>(image.height()), "RGB", MagickCore::CharPixel,
                                              rgb.constData())) {
            MagickCore::InheritException(ex.info, &result->exception);
            if (ex.info->severity < MagickCore::ErrorException)
                MagickCore::ThrowMagickException(ex.info, GetMagickModule(), MagickCore::ImageError,
                                                 "ImportImagePixels failed", "`%s'", "RGB");
        }
    } else {
        result = NewPicture(static_cast<size_t>(image.width()), static_cast<size_t>(image.height()), "RGB",
                            rgb.constData(), ex.info);
        if (result) {
            MagickCore::CloneImageProfiles(result, d->image);
            result->x_resolution = d->image->x_resolution;
            result->y_resolution = d->image->y_resolution;
            result->units = d->image->units;
            result->compression = d->image->compression;
            result->quality = d->image->quality;
            MagickCore::CopyMagickString(result->magick, d->image->magick, MaxTextExtent);
        }
    }
    // A colour profile stays only while it describes the new pixels: a CMYK
    // source's profile on RGB pixels would make every colour-managed reader
    // print them wrong.
    if (result)
        DropForeignColourProfile(result);
    d->Replace(result, ex.info, "SetPixels");
}

namespace {

// The luma's sampling factors as the library's JPEG encoder chooses them: the
// ones the picture was read with ("2x2,1x1,1x1"), else none below quality 90
// and 2x2 under it. False for a mix the direct encoder does not make.
bool JpegSampling(const MagickCore::Image *image, int quality, int &h, int &v)
{
    const char *value = MagickCore::GetImageProperty(image, "jpeg:sampling-factor");
    if (!value) {
        h = v = quality >= 90 ? 1 : 2;
        return true;
    }
    const QList<QByteArray> parts = QByteArray(value).split(',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QList<QByteArray> hv = parts[i].trimmed().split('x');
        bool okH = false, okV = true;
        const int ph = hv.value(0).toInt(&okH);
        const int pv = hv.size() > 1 ? hv[1].toInt(&okV) : ph;
        if (!okH || !okV || hv.size() > 2 || ph < 1 || ph > 4 || pv < 1 || pv > 4)
            return false;
        if (i == 0) {
            h = ph;
            v = pv;
        } else if (ph != 1 || pv != 1) {
            return false;
        }
    }
    return !parts.isEmpty();
}

// Whether every pixel has red = green = blue (the library's encoder writes
// such a picture with one component).
bool AllGrey(const MagickCore::PixelPacket *pixels, size_t width, size_t height)
{
    std::atomic<bool> colour{false};
    ImageEffects::InBands(int(width), int(height), [&](int from, int to) {
        const MagickCore::PixelPacket *p = pixels + width * size_t(from);
        const MagickCore::PixelPacket *const end = pixels + width * size_t(to);
        for (; p != end && !colour.load(std::memory_order_relaxed); p += std::min<ptrdiff_t>(end - p, 4096)) {
            const MagickCore::PixelPacket *const stop = p + std::min<ptrdiff_t>(end - p, 4096);
            for (const MagickCore::PixelPacket *q = p; q != stop; ++q) {
                if (q->red != q->green || q->green != q->blue) {
                    colour = true;
                    return;
                }
            }
        }
    });
    return !colour;
}

// The picture coded as the library's JPEG encoder codes it (quality, its
// transform for that quality, sampling, one component for grey pictures, the
// same segments before the tables: the library writes them for a one-pixel
// copy with the same profiles and resolution), from its pixels where they lie,
// in stripes on all cores. Empty for a picture the library should code itself.
QByteArray EncodeJpegDirect(MagickCore::Image *image, MagickCore::ImageInfo *info, MagickCore::ExceptionInfo *ex)
{
    const bool greySpace = image->colorspace == MagickCore::GRAYColorspace;
    if ((!greySpace && image->colorspace != MagickCore::sRGBColorspace)
        || (image->storage_class != MagickCore::DirectClass && !greySpace) || image->matte || image->depth > 8
        || (image->interlace != MagickCore::NoInterlace && image->interlace != MagickCore::UndefinedInterlace)
        || (info->interlace != MagickCore::NoInterlace && info->interlace != MagickCore::UndefinedInterlace)
        || info->sampling_factor || image->columns > 65500 || image->rows > 65500 || !PixelsInMemory(image))
        return {};
    const int quality = static_cast<int>(info->quality);
    JpegCodec::TEncodeSettings settings;
    settings.quality = quality;
    settings.fastDct = quality <= 90;
    settings.stripes = g_jpegStripes;
    if (!JpegSampling(image, quality, settings.hSampling, settings.vSampling))
        return {};
    const size_t width = image->columns;
    const size_t height = image->rows;
    const MagickCore::PixelPacket *pixels = MagickCore::GetVirtualPixels(image, 0, 0, width, height, ex);
    if (!pixels || ex->severity >= MagickCore::ErrorException)
        return {};
    const bool grey = greySpace || image->type == MagickCore::GrayscaleType || image->type == MagickCore::BilevelType
                      || AllGrey(pixels, width, height);
    settings.components = grey ? 1 : 3;

    // The segments the library writes for this picture: those of a copy of
    // one pixel (profiles, comment and resolution go with it).
    ImageOwner tiny;
    tiny.image = MagickCore::CloneImage(image, 1, 1, MagickCore::MagickTrue, ex);
    if (!tiny.image)
        return {};
    if (MagickCore::PixelPacket *one = MagickCore::GetAuthenticPixels(tiny.image, 0, 0, 1, 1, ex)) {
        *one = pixels[0];
        MagickCore::SyncAuthenticPixels(tiny.image, ex);
    }
    size_t length = 0;
    unsigned char *blob = static_cast<unsigned char *>(MagickCore::ImageToBlob(info, tiny.image, &length, ex));
    if (!blob)
        return {};
    settings.markers = JpegCodec::LeadingMarkers(
        QByteArray(reinterpret_cast<const char *>(blob), static_cast<qsizetype>(length)));
    MagickCore::RelinquishMagickMemory(blob);
    if (ex->severity >= MagickCore::ErrorException || tiny.image->exception.severity >= MagickCore::ErrorException)
        return {};

    return JpegCodec::Encode(int(width), int(height), settings, [&](int y, int count, unsigned char *to) {
        PixelsToChars(pixels + width * size_t(y), width * size_t(count), grey ? 1 : 3, to);
    });
}

} // namespace

void SaveImage(const TDecodedImage &image, const QString &path, int quality, int dpi)
{
    const char *coder = coderOf(image.Kind());
    if (!coder)
        throw EImageLibraryError(Format("Unsupported image format\nNo encoder for %s", path));
    ExceptionInfoOwner ex;
    // The library encodes into memory; it never sees the target's name, in which
    // it would read "%d" or "[...]" as patterns.
    ImageOwner copy;
    copy.image = MagickCore::CloneImage(image.d->Require(), 0, 0, MagickCore::MagickTrue, ex.info);
    if (!copy.image)
        throw EImageLibraryError(QStringLiteral("CloneImage failed\n") + path);
    ImageInfoOwner info;
    const QByteArray target = QByteArray(coder) + ":pelvaro";
    std::memcpy(info.info->filename, target.constData(), static_cast<size_t>(target.size()) + 1);
    MagickCore::CopyMagickString(info.info->magick, coder, MaxTextExtent);
    MagickCore::CopyMagickString(copy.image->filename, target.constData(), MaxTextExtent);
    MagickCore::CopyMagickString(copy.image->magick, coder, MaxTextExtent);
    // The encoders take the quality from the picture itself.
    info.info->quality = static_cast<size_t>(std::clamp(quality, 1, 100));
    copy.image->quality = info.info->quality;
    info.info->adjoin = MagickCore::MagickFalse;
    if (dpi > 0) {
        // the encoders bring the EXIF profile's resolution in line with these
        copy.image->x_resolution = dpi;
        copy.image->y_resolution = dpi;
        copy.image->units = MagickCore::PixelsPerInchResolution;
    }
    // JPEG with the standard Huffman tables, in one pass: the library would
    // otherwise gather the statistics of every coefficient first and code
    // them in a second pass, which more than doubles the encoding time of a
    // large picture for a file a few per cent smaller. The pixels are the same.
    MagickCore::SetImageOption(info.info, "jpeg:optimize-coding", "false");
    if (image.Kind() == TImageFormat::Jpeg && g_directJpeg) {
        const QByteArray direct = EncodeJpegDirect(copy.image, info.info, ex.info);
        if (!direct.isEmpty()) {
            TFileTools::WriteFileAtomic(path, direct);
            ++g_jpegsWrittenDirectly;
            return;
        }
        MagickCore::ClearMagickException(ex.info);
    }
    CheckWorkStop();
    size_t length = 0;
    const TStopWatch watch(copy.image);
    unsigned char *blob = static_cast<unsigned char *>(MagickCore::ImageToBlob(info.info, copy.image, &length, ex.info));
    if (WorkStopped()) {
        // nothing was written: the encode went on in memory
        if (blob)
            MagickCore::RelinquishMagickMemory(blob);
        CheckWorkStop();
    }
    const MagickCore::ExceptionInfo *worst = ex.info;
    if (copy.image->exception.severity > worst->severity)
        worst = &copy.image->exception;
    if (!blob || length == 0 || worst->severity >= MagickCore::ErrorException) {
        if (blob)
            MagickCore::RelinquishMagickMemory(blob);
        QString reason = QString::fromLocal8Bit(worst->reason ? worst->reason : "");
        if (reason.isEmpty())
            reason = Format("Image %s could not be encoded", path);
        RaiseLibraryError(worst->severity, reason + u'\n' + path);
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(blob), static_cast<qsizetype>(length));
    struct BlobOwner
    {
        unsigned char *p;
        ~BlobOwner() { MagickCore::RelinquishMagickMemory(p); }
    } owner{blob};
    TFileTools::WriteFileAtomic(path, bytes);
}

} // namespace ImageLibrary

} // namespace pelvaro
