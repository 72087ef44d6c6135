#include "uimageresolutionreader.h"

#include "system/uexception.h"
#include "system/files/ufiletools.h"
#include "uexiflibrary.h"
#include "uimagelibrary.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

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

// The size in the header of a JPEG, PNG or BMP (Qt's readers, format named
// explicitly, no transformation) or a TIFF (libtiff); invalid when unanswered.
QSize ImageHeaderSize(QFile &file, TImageFormat format)
{
    const char *qtFormat = nullptr;
    switch (format) {
    case TImageFormat::Jpeg:
        qtFormat = "jpeg";
        break;
    case TImageFormat::Png:
        qtFormat = "png";
        break;
    case TImageFormat::Bmp:
        qtFormat = "bmp";
        break;
    case TImageFormat::Tiff:
        return tiffHeaderSize(file.handle());
    default:
        return {};
    }
    if (!file.seek(0))
        return {};
    QImageReader reader(&file, qtFormat);
    reader.setAutoTransform(false);
    return reader.size();
}

} // namespace

void TImageResolutionReader::Read(const QString &fileName)
{
    m_width = 0;
    m_height = 0;
    m_fromExif = false;
    InitImageLibrary();

    // Regular files only: a FIFO or a link to a device is refused at once.
    QFile file;
    if (!file.open(ImageLibrary::OpenRegularFile(fileName), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw EInOutError(Format("File %s could not be opened: %s", fileName, file.errorString()));
    const std::int64_t size = file.size();
    // The kind comes from the first bytes, never from the name.
    const TImageFormat format = ImageLibrary::SniffFormat(file.peek(32));

    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (size > kExifSizeThreshold && (ext == QStringLiteral("TIF") || ext == QStringLiteral("TIFF"))) {
        try {
            // A file named .tif whose content is something else is measured by
            // its content below.
            if (format == TImageFormat::Tiff) {
                int w = 0, h = 0;
                if (readExifSize(fileName, w, h)) {
                    ImageLibrary::CheckDimensions(w, h, fileName);
                    m_width = w;
                    m_height = h;
                    m_fromExif = true;
                    return;
                }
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

    // The header of the kinds the station takes in is read directly; whatever
    // that reader does not answer within the limits (another kind, a damaged or
    // too large picture) goes to the image library, which gives its own answer
    // and its own errors.
    const QSize header = ImageHeaderSize(file, format);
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
