#include "uimageresolutionreader.h"

#include "system/uexception.h"
#include "system/files/ufiletools.h"
#include "uexiflibrary.h"
#include "ujpegfile.h"
#include "uimagelibrary.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <tiffio.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace pelvaro {

namespace {

long exifNumber(const Exiv2::ExifData &data, const char *key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0)
        return 0;
    const long v = it->toLong();
    return v > 0 && v <= std::numeric_limits<int>::max() ? v : 0;
}

// Width and height recorded in the EXIF data of a TIFF file; false when there are
// none. Only the TIFF parser of the EXIF library is used. Raises on a damaged file.
bool readExifSize(const QString &path, int &width, int &height)
{
    // The EXIF library is not reentrant: the one process-wide lock of its wrapper.
    std::lock_guard lock(ExifLibrary::Mutex());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
    Exiv2::TiffImage image(io, false);
#pragma GCC diagnostic pop
    image.readMetadata();
    const Exiv2::ExifData &data = image.exifData();
    if (data.empty())
        return false;
    long w = exifNumber(data, "Exif.Image.ImageWidth");
    long h = exifNumber(data, "Exif.Image.ImageLength");
    if (w == 0 || h == 0) {
        w = exifNumber(data, "Exif.Photo.PixelXDimension");
        h = exifNumber(data, "Exif.Photo.PixelYDimension");
    }
    if (w == 0 || h == 0)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool HasTiffFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
}

long long OpenFileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// TIFF: the first directory's width and length through libtiff, on the open file
// without mapping it and without loading strip tables; its messages go nowhere.
int quietTiffHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

QSize tiffHeaderSize(int fd)
{
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return {};
    }
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 16 * 1024 * 1024);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiffHandler, nullptr);
    TIFF *tiff = TIFFFdOpenExt(own, "image", "rmO", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        ::close(own);
        return {};
    }
    uint32_t w = 0, h = 0;
    const bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) == 1;
    TIFFClose(tiff); // closes own
    if (!ok || w > uint32_t(std::numeric_limits<int>::max()) || h > uint32_t(std::numeric_limits<int>::max()))
        return {};
    return QSize(int(w), int(h));
}

// PNG: libpng's own header read (the chunks before the image data, checksums
// checked) over the file's first bytes, reading on by offset when the chunks
// reach beyond them; its messages go nowhere.
struct PngHeaderSource
{
    int fd = -1;
    QByteArray bytes; // the file's bytes from offset start on
    long long start = 0;
    long long offset = 0;
};

[[noreturn]] void pngHeaderError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngHeaderWarning(png_structp, png_const_charp)
{
}

void pngHeaderRead(png_structp png, png_bytep out, size_t length)
{
    auto *src = static_cast<PngHeaderSource *>(png_get_io_ptr(png));
    while (length > 0) {
        const long long at = src->offset - src->start;
        if (at < 0 || at >= src->bytes.size()) {
            src->bytes.resize(qMax<qsizetype>(qsizetype(length), 16384));
            ssize_t got = 0;
            do {
                got = ::pread(src->fd, src->bytes.data(), size_t(src->bytes.size()), off_t(src->offset));
            } while (got < 0 && errno == EINTR);
            if (got <= 0)
                png_error(png, "Read Error");
            src->bytes.resize(got);
            src->start = src->offset;
            continue;
        }
        const size_t n = std::min(length, size_t(src->bytes.size() - at));
        std::memcpy(out, src->bytes.constData() + at, n);
        out += n;
        length -= n;
        src->offset += qint64(n);
    }
}

QSize pngHeaderSize(int fd, const QByteArray &head)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngHeaderError, pngHeaderWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    // On the heap: the jump below returns to this frame.
    const auto source = std::make_unique<PngHeaderSource>();
    source->fd = fd;
    source->bytes = head;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, source.get(), pngHeaderRead);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (w > png_uint_32(std::numeric_limits<int>::max()) || h > png_uint_32(std::numeric_limits<int>::max()))
        return {};
    return QSize(int(w), int(h));
}

// The size in the header of a JPEG (libjpeg), a PNG (libpng), a BMP (Qt's
// reader, format named explicitly, no transformation) or a TIFF (libtiff);
// invalid when unanswered. head holds the file's first bytes.
QSize ImageHeaderSize(int fd, const QByteArray &head, TImageFormat format)
{
    switch (format) {
    case TImageFormat::Jpeg:
        return JpegFile::HeaderSize(fd, head);
    case TImageFormat::Png:
        return pngHeaderSize(fd, head);
    case TImageFormat::Tiff:
        return tiffHeaderSize(fd);
    case TImageFormat::Bmp: {
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
            return {};
        QImageReader reader(&file, "bmp");
        reader.setAutoTransform(false);
        return reader.size();
    }
    default:
        return {};
    }
}

// Closes the descriptor it was given when it goes.
struct ResolutionFd
{
    int fd;
    ~ResolutionFd() { ::close(fd); }
};

// The first read of a file: its kind and, mostly, its whole header.
constexpr qsizetype kResolutionFirstReadBytes = 1024;

} // namespace

void TImageResolutionReader::Read(const QString &fileName)
{
    m_width = 0;
    m_height = 0;
    m_fromExif = false;
    // Regular files only: a FIFO or a link to a device is refused at once.
    const ResolutionFd file{ImageLibrary::OpenRegularFile(fileName)};
    Read(fileName, file.fd);
}

void TImageResolutionReader::Read(const QString &fileName, int fd)
{
    m_width = 0;
    m_height = 0;
    m_fromExif = false;
    InitImageLibrary();

    // The first bytes, read once: the kind and the header of a picture without
    // large metadata (a JPEG's tables and frame take well under a kilobyte).
    // The header readers read on by offset where a header reaches beyond them.
    char first[kResolutionFirstReadBytes];
    ssize_t got = 0;
    do {
        got = ::pread(fd, first, sizeof first, 0);
    } while (got < 0 && errno == EINTR);
    // The buffer outlives every use below; a reader that reads on detaches.
    const QByteArray head = QByteArray::fromRawData(first, got > 0 ? qsizetype(got) : 0);
    // The kind comes from the first bytes, never from the name.
    const TImageFormat format = ImageLibrary::SniffFormat(head);

    // A file named .tif whose content is something else is measured by its
    // content below.
    if (format == TImageFormat::Tiff && HasTiffFileName(fileName) && OpenFileSize(fd) > kExifSizeThreshold) {
        try {
            int w = 0, h = 0;
            if (readExifSize(fileName, w, h)) {
                ImageLibrary::CheckDimensions(w, h, fileName);
                m_width = w;
                m_height = h;
                m_fromExif = true;
                return;
            }
        } catch (const std::exception &e) {
            try {
                TLogFile::Instance().Log(
                    QStringLiteral("Error reading exifInfo from ") + fileName + u':' + ExceptionMessage(e),
                    TLogLevel::Error);
            } catch (const std::exception &) {
            }
        }
    }

    if (format == TImageFormat::Gif)
        ImageLibrary::CheckGifScreen(head, OpenFileSize(fd), fileName);

    // The header of the kinds the station takes in is read directly; whatever
    // that reader does not answer within the limits (another kind, a damaged or
    // too large picture) goes to the image library, which gives its own answer
    // and its own errors.
    const QSize header = ImageHeaderSize(fd, head, format);
    const auto limits = ImageLibrary::ResourceLimits();
    if (header.width() > 0 && header.height() > 0 && header.width() <= limits.maxWidth
        && header.height() <= limits.maxHeight
        && qint64(header.width()) * header.height() <= limits.maxAreaPixels) {
        m_width = header.width();
        m_height = header.height();
        return;
    }
    const QSize s = ImageLibrary::PingSize(fileName);
    m_width = s.width();
    m_height = s.height();
}

} // namespace pelvaro
