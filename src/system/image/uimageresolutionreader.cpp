#include "uimageresolutionreader.h"

#include "system/uexception.h"
#include "system/files/ufiletools.h"
#include "uimagelibrary.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace pelvaro {

namespace {

// The EXIF library is not reentrant: one call at a time in the whole process.
std::mutex g_exifMutex;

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
    std::lock_guard lock(g_exifMutex);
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

} // namespace

void TImageResolutionReader::Read(const QString &fileName)
{
    m_width = 0;
    m_height = 0;
    m_fromExif = false;
    InitImageLibrary();

    std::int64_t size = 0;
    {
        // Regular files only: a FIFO or a link to a device is refused at once.
        QFile file;
        if (!file.open(ImageLibrary::OpenRegularFile(fileName), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            throw EInOutError(Format("File %s could not be opened: %s", fileName, file.errorString()));
        size = file.size();
    }
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (size > kExifSizeThreshold && (ext == QStringLiteral("TIF") || ext == QStringLiteral("TIFF"))) {
        try {
            // A file named .tif whose content is something else is left to the
            // image library, which judges it by its content.
            if (ImageLibrary::SniffFileFormat(fileName) == TImageFormat::Tiff) {
                int w = 0, h = 0;
                if (readExifSize(fileName, w, h)) {
                    ImageLibrary::CheckDimensions(w, h, fileName);
                    m_width = w;
                    m_height = h;
                    m_fromExif = true;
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

    if (m_width == 0 || m_height == 0) {
        m_fromExif = false;
        const QSize s = ImageLibrary::PingSize(fileName);
        m_width = s.width();
        m_height = s.height();
    }
}

} // namespace pelvaro
