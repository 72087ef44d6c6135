#include "uimagelibrary.h"

#include "system/platform/uplatform.h"

#include <QFile>
#include <mutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>

namespace pelvaro {

namespace {

// Only the coders the station reads and writes (and XC, the plain colour canvas
// that needs no input); everything else is closed,
// including delegates (external programs) and reading file lists ("@file").
// Later entries win, so "none" for all comes first.
const char *const kPolicy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*" />
  <policy domain="coder" rights="none" pattern="*" />
  <policy domain="coder" rights="read|write" pattern="{JPEG,JPG,PNG,TIFF,TIF,BMP,BMP2,BMP3,GIF}" />
  <policy domain="coder" rights="read" pattern="XC" />
  <policy domain="path" rights="none" pattern="@*" />
</policymap>)";

constexpr qint64 kMiB = 1024 * 1024;
const ImageLibrary::Limits kLimits{
    512 * kMiB,      // pixel cache in memory
    1024 * kMiB,     // memory-mapped pixel cache
    4096 * kMiB,     // pixel cache on disk
    32768,           // width
    32768,           // height
    256 * 1000000LL, // pixels of one image
    2,               // the library's own threads; our pools do the parallel work
};

struct ExceptionInfoOwner
{
    MagickCore::ExceptionInfo *info = MagickCore::AcquireExceptionInfo();
    ~ExceptionInfoOwner() { MagickCore::DestroyExceptionInfo(info); }
};

struct ImageInfoOwner
{
    MagickCore::ImageInfo *info = MagickCore::CloneImageInfo(nullptr);
    ~ImageInfoOwner() { MagickCore::DestroyImageInfo(info); }
};

struct ImageOwner
{
    MagickCore::Image *image = nullptr;
    ~ImageOwner()
    {
        if (image)
            MagickCore::DestroyImageList(image);
    }
};

struct FdOwner
{
    int fd = -1;
    ~FdOwner()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

const char *coderOf(TImageFormat format)
{
    switch (format) {
    case TImageFormat::Jpeg: return "JPEG";
    case TImageFormat::Png: return "PNG";
    case TImageFormat::Tiff: return "TIFF";
    case TImageFormat::Bmp: return "BMP";
    case TImageFormat::Gif: return "GIF";
    case TImageFormat::Unknown: break;
    }
    return nullptr;
}

} // namespace

void InitImageLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(QFile::encodeName(Platform::ProgramFilePath()).constData());
        ExceptionInfoOwner ex;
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
    });
}

namespace ImageLibrary {

TImageFormat SniffFormat(const QByteArray &head)
{
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    const qsizetype n = head.size();
    auto starts = [&](std::initializer_list<unsigned char> sig) {
        if (n < static_cast<qsizetype>(sig.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : sig)
            if (b[i++] != c)
                return false;
        return true;
    };
    if (starts({0xFF, 0xD8, 0xFF}))
        return TImageFormat::Jpeg;
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return TImageFormat::Png;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}) || starts({'I', 'I', 0x2B, 0x00})
        || starts({'M', 'M', 0x00, 0x2B}))
        return TImageFormat::Tiff;
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return TImageFormat::Gif;
    // "BM", the file size, two reserved words, the pixel offset and a header size
    // of one of the known versions (12, 40, 52, 56, 64, 108, 124).
    if (starts({'B', 'M'}) && n >= 18) {
        const unsigned header = b[14] | (b[15] << 8) | (b[16] << 16) | (static_cast<unsigned>(b[17]) << 24);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108
            || header == 124)
            return TImageFormat::Bmp;
    }
    return TImageFormat::Unknown;
}

TImageFormat SniffFileFormat(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format("File %s could not be opened: %s", path, f.errorString()));
    return SniffFormat(f.read(32));
}

QString FormatName(TImageFormat format)
{
    const char *c = coderOf(format);
    return c ? QString::fromLatin1(c) : QString();
}

QSize PingSize(const QString &path)
{
    InitImageLibrary();

    // The file is opened once; the kind is judged on the bytes of that very file,
    // and the library reads the same open file through /proc, so its name (with
    // brackets, percent signs or a leading "@") is never interpreted.
    FdOwner fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd.fd < 0)
        throw EInOutError(Format("File %s could not be opened: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    unsigned char head[32];
    ssize_t got = 0;
    do {
        got = ::pread(fd.fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(Format("File %s could not be read: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    const TImageFormat format = SniffFormat(QByteArray(reinterpret_cast<const char *>(head), static_cast<qsizetype>(got)));
    const char *coder = coderOf(format);
    if (!coder)
        throw EImageLibraryError(
            Format("Unsupported image format\nFile %s is not a JPEG, PNG, TIFF, BMP or GIF image", path));

    ImageInfoOwner info;
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd.fd);
    const QByteArray source = QByteArray(coder) + ':' + procPath;
    if (source.size() >= static_cast<qsizetype>(sizeof info.info->filename))
        throw EImageLibraryError(Format("Path too long\n%s", path));
    std::memcpy(info.info->filename, source.constData(), static_cast<size_t>(source.size()) + 1);
    info.info->affirm = MagickCore::MagickTrue;

    ExceptionInfoOwner ex;
    ImageOwner image;
    image.image = MagickCore::PingImage(info.info, ex.info);
    // The library reports a decoder's trouble partly in the image's own exception:
    // the worse of the two counts. Warnings (below the error threshold) are ignored;
    // errors raise with the library's reason and description.
    const MagickCore::ExceptionInfo *worst = ex.info;
    if (image.image && image.image->exception.severity > worst->severity)
        worst = &image.image->exception;
    auto text = [&](const char *s) {
        QString t = QString::fromLocal8Bit(s ? s : "");
        return t.replace(QString::fromLatin1(procPath), path);
    };
    if (worst->severity >= MagickCore::ErrorException || !image.image) {
        QString reason = text(worst->reason);
        QString description = text(worst->description);
        if (reason.isEmpty())
            reason = Format("Image %s could not be read", path);
        if (description.isEmpty())
            description = path;
        throw EImageLibraryError(reason + u'\n' + description);
    }
    if (image.image->columns == 0 || image.image->rows == 0)
        throw EImageLibraryError(Format("Image has no size\n%s", path));
    return QSize(static_cast<int>(image.image->columns), static_cast<int>(image.image->rows));
}

Limits ResourceLimits()
{
    return kLimits;
}

} // namespace ImageLibrary

} // namespace pelvaro
