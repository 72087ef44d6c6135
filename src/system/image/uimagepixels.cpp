#include "uimagepixels.h"

#include "uimagewhole.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace pelvaro::ImageLibrary {

int QtReaderLimitMiB()
{
    return int(kLargestPictureBytes >> 20);
}

void AdmitQtReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int current = QImageReader::allocationLimit();
        if (current > 0 && current < QtReaderLimitMiB())
            QImageReader::setAllocationLimit(QtReaderLimitMiB());
    });
}

const char *QtReaderFormat(TImageFormat kind)
{
    switch (kind) {
    case TImageFormat::Jpeg: return "jpeg";
    case TImageFormat::Png: return "png";
    case TImageFormat::Bmp: return "bmp";
    case TImageFormat::Gif: return "gif";
    case TImageFormat::Tiff:
    case TImageFormat::Unknown: break;
    }
    return nullptr;
}

QImage ReadPicturePixels(const QString &path, QSize *fullSize)
{
    QFile file;
    OpenRegularFile(path, file);
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray head = file.peek(64);
    const TImageFormat kind = SniffFormat(head);
    if (kind == TImageFormat::Unknown)
        throw EImageLibraryError(Format(info.st_size == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
    const QSize weighed = WeighDecode(file.handle(), head, qint64(info.st_size), path);
    QImage image;
    if (const char *format = QtReaderFormat(kind); format && weighed.isValid()) {
        AdmitQtReaders();
        QImageReader reader(&file, format);
        // the pixels as stored, as the image library reads them
        reader.setAutoTransform(false);
        image = reader.read();
    }
    if (image.isNull())
        image = TDecodedImage::Read(path).ToScreenImage();
    CheckDimensions(image.width(), image.height(), path);
    if (fullSize)
        *fullSize = image.size();
    return image;
}

} // namespace pelvaro::ImageLibrary
