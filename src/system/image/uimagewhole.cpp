// The whole-picture check's way to the reader of each kind (uimagewhole.h).
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "system/uexception.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

// Closes the descriptor it was given when it goes.
struct TWholeFd
{
    int fd;
    ~TWholeFd() { ::close(fd); }
};

} // namespace

void CheckDecodeMemory(const QSize &size, const QString &path)
{
    const qint64 bytes = DecodeBytes(size);
    if (bytes > kLargestPictureBytes)
        throw EImageTooLargeError(Format("Image too large to decode\n%s is %dx%d pixels: decoded whole it takes %d MiB, "
                                        "more than the %d MiB a picture may take",
                                        path, size.width(), size.height(), static_cast<long long>(bytes >> 20),
                                        static_cast<long long>(kLargestPictureBytes >> 20)));
}

QSize CheckWhole(const QString &path)
{
    const TWholeFd file{OpenRegularFile(path)};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    char first[64];
    ssize_t got = 0;
    do {
        got = ::pread(file.fd, first, sizeof first, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray head(first, qsizetype(got));
    // weighed from the header before the data is read
    const QSize weighed = WeighDecode(file.fd, head, qint64(info.st_size), path);
    QSize size;
    switch (SniffFormat(head)) {
    case TImageFormat::Jpeg:
        size = CheckJpegWhole(file.fd, head, path);
        break;
    case TImageFormat::Png:
        size = CheckPngWhole(file.fd, head, path);
        break;
    case TImageFormat::Tiff:
        size = CheckTiffWhole(file.fd, path);
        break;
    case TImageFormat::Bmp:
        size = CheckBmpWhole(file.fd, head, qint64(info.st_size), path);
        break;
    case TImageFormat::Gif:
        size = CheckGifWhole(file.fd, qint64(info.st_size), path);
        if (weighed.isValid())
            size = size.expandedTo(weighed);
        break;
    case TImageFormat::Unknown:
        throw EImageLibraryError(Format(info.st_size == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
    }
    CheckDimensions(size.width(), size.height(), path);
    return size;
}

} // namespace pelvaro::ImageLibrary
