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
    // Closes without testing the number, so an instance may only be made from a descriptor that
    // was really opened, and must not be copied, or the same number would be closed twice.
    ~TWholeFd() { ::close(fd); }
};

} // namespace

void CheckDecodeMemory(const QSize &size, const QString &path)
{
    CheckDecodeMemory(size, DecodeBytes(size), path);
}

void CheckDecodeMemory(const QSize &size, qint64 bytes, const QString &path)
{
    // The limit itself is admitted: 8192 x 8192 pixels at 8 bytes each are exactly 512 MiB and
    // pass, while one more column raises.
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
    // Holds only the bytes really read, since the header checks go by its length; an empty file
    // gives an empty head, which WeighDecode refuses.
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
        // The weighed size counts the first frame's offset: a 50x80 frame at (70, 10) on a 100x100
        // screen weighs 120x100. Taking the larger of each side keeps that reach in the answer.
        if (weighed.isValid())
            size = size.expandedTo(weighed);
        break;
    case TImageFormat::Unknown:
        throw EImageLibraryError(Format(info.st_size == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
    }
    CheckDimensions(size.width(), size.height(), path);
    return size;
}

// Only the exceptions matter here, so the sizes the readers return are dropped. Source::CheckData
// skips this call when Weigh has already read a palette PNG whole.
void CheckDataBeforeDecode(int fd, const QByteArray &head, qint64 fileBytes, const QString &path)
{
    switch (SniffFormat(head)) {
    case TImageFormat::Jpeg:
        CheckJpegWhole(fd, head, path);
        break;
    case TImageFormat::Gif:
        CheckGifWhole(fd, fileBytes, path);
        break;
    case TImageFormat::Bmp:
        CheckBmpWhole(fd, head, fileBytes, path);
        break;
    case TImageFormat::Png:
        if (IsPalettePng(head))
            CheckPngWhole(fd, head, path);
        break;
    case TImageFormat::Tiff:
    case TImageFormat::Unknown:
        break;
    }
}

bool PngScaledWhileDecoding(const QString &path)
{
    // Declared outside the try so that the owner below is made only once the open has succeeded; a
    // failed open answers false and leaves nothing to close.
    int fd = -1;
    try {
        fd = OpenRegularFile(path);
    } catch (const std::exception &) {
        return false;
    }
    const TWholeFd file{fd};
    const auto readAt = [&](qint64 offset, unsigned char *to, size_t count) {
        ssize_t got = 0;
        do {
            got = ::pread(file.fd, to, count, off_t(offset));
        } while (got < 0 && errno == EINTR);
        // A short read counts as failure, so a chunk header cut off by the end of the file ends
        // the walk with false.
        return got == ssize_t(count);
    };
    const auto word = [](const unsigned char *p) {
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    // the signature and the header chunk (length 13, "IHDR")
    unsigned char head[33];
    if (!readAt(0, head, sizeof head) || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || word(head + 8) != 13
        || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const int depth = head[24];
    const int colourType = head[25];
    const int interlace = head[28];
    // Colour types 4 and 6 carry an alpha channel, so they are turned away here without walking
    // the chunks.
    if (interlace != 0 || depth > 16 || (colourType != 0 && colourType != 2 && colourType != 3))
        return false;
    // the chunks up to the data: none may say transparency
    qint64 at = 33;
    for (int chunks = 0; chunks < 100000; ++chunks) {
        unsigned char chunk[8];
        if (!readAt(at, chunk, sizeof chunk))
            return false;
        // PNG puts tRNS before the first IDAT, so reaching the data without having met one settles
        // the answer.
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            return true;
        if (std::memcmp(chunk + 4, "tRNS", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0)
            return false;
        // The length field leaves out the chunk's own length, type and CRC, 4 bytes each: a 4-byte
        // chunk at 33 puts the next at 49. The sum is 64-bit, so a huge length cannot wrap back
        // into the file; it lands past the end and the next read fails.
        at += 12 + qint64(word(chunk));
    }
    return false;
}

} // namespace pelvaro::ImageLibrary
