// The upload preparation of the image-library boundary (declared in
// uimagelibrary.h): read, convert, resize and write one image for the lab.

#include "udecodedimageprivate.h"
#include "uimagelibrary.h"
#include "uimagewhole.h"
#include "system/files/ufiletools.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

namespace pelvaro::ImageLibrary {

namespace {

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString Clean(const std::string &text, const QByteArray &procPath, const QString &path)
{
    QString t = QString::fromLocal8Bit(text.c_str());
    return t.replace(QString::fromLatin1(procPath), path);
}

} // namespace

void ConvertForUpload(const QString &source, const QString &target, const TUploadConversion &conversion)
{
    InitImageLibrary();
    // a regular file only: a FIFO or a device is refused without waiting on it
    Fd fd;
    fd.fd = OpenRegularFile(source);
    char head[64];
    ssize_t got = 0;
    do {
        got = ::pread(fd.fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(Format("File %s could not be read: %s", source, QString::fromLocal8Bit(std::strerror(errno))));
    const TImageFormat format = SniffFormat(QByteArray(head, static_cast<qsizetype>(got)));
    const QString coder = FormatName(format);
    if (coder.isEmpty())
        throw EImageLibraryError(
            Format("Unsupported image format\nFile %s is not a JPEG, PNG, TIFF, BMP or GIF image", source));
    // weighed from its header before the decoder sees it (a GIF by its first
    // frame, which may be larger than its screen)
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0)
        throw EInOutError(Format("File %s could not be read: %s", source, QString::fromLocal8Bit(std::strerror(errno))));
    WeighDecode(fd.fd, QByteArray(head, static_cast<qsizetype>(got)), qint64(info.st_size), source);
    // the library's readers fill in what a JPEG, a GIF or a BMP lacks and only
    // warn: such a picture is refused, never sent with its rest made up
    CheckDataBeforeDecode(fd.fd, QByteArray(head, static_cast<qsizetype>(got)), qint64(info.st_size), source);

    QByteArray profile;
    if (!conversion.ProfileFile.isEmpty()) {
        QFile f(conversion.ProfileFile);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(Format("Colour profile %s could not be opened: %s", conversion.ProfileFile, f.errorString()));
        profile = f.readAll();
    }

    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd.fd);
    Magick::Blob written;
    try {
        Magick::Image image;
        image.quiet(true);  // warnings are not raised
        image.subRange(1);  // the first frame only, as everywhere else
        image.read((coder.toLatin1() + ':' + procPath).toStdString());
        if (!profile.isEmpty())
            image.profile("ICC", Magick::Blob(profile.constData(), static_cast<size_t>(profile.size())));
        if (!conversion.Size.isEmpty()) {
            MagickCore::ExceptionInfo *ex = MagickCore::AcquireExceptionInfo();
            MagickCore::Image *resized =
                MagickCore::ResizeImage(image.constImage(), static_cast<size_t>(conversion.Size.width()),
                                        static_cast<size_t>(conversion.Size.height()), MagickCore::LanczosFilter, 1.0, ex);
            const bool failed = !resized || ex->severity >= MagickCore::ErrorException;
            const bool resources = IsResourceFailure(ex->severity);
            const QString reason = QString::fromLocal8Bit(ex->reason ? ex->reason : "");
            const QString description = QString::fromLocal8Bit(ex->description ? ex->description : "");
            MagickCore::DestroyExceptionInfo(ex);
            if (failed) {
                if (resized)
                    MagickCore::DestroyImageList(resized);
                const QString text = (reason.isEmpty() ? QStringLiteral("Resize failed") : reason) + u'\n'
                    + (description.isEmpty() ? source : description);
                if (resources)
                    throw EImageLibraryResourceError(text);
                throw EImageLibraryError(text);
            }
            image.replaceImage(resized);
        }
        image.quality(static_cast<size_t>(conversion.Quality));
        image.magick(conversion.Jpeg2000 ? "JP2" : "JPEG");
        image.write(&written);
    } catch (const Magick::Exception &e) {
        const QString text = Clean(e.what(), procPath, source).section(QStringLiteral(" @ "), 0, 0) + u'\n' + source;
        // no room for the pixels (the library's memory and files taken): no
        // fault of the picture
        if (dynamic_cast<const Magick::ErrorResourceLimit *>(&e) || dynamic_cast<const Magick::ErrorCache *>(&e))
            throw EImageLibraryResourceError(text);
        throw EImageLibraryError(text);
    }
    if (written.length() == 0)
        throw EImageLibraryError(Format("Image could not be written\n%s", target));

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(Format("File %s could not be written: %s", target, out.errorString()));
    const QString error = TFileTools::WriteAll(out, static_cast<const char *>(written.data()),
                                               static_cast<std::int64_t>(written.length()));
    if (!error.isEmpty())
        throw EInOutError(Format("File %s could not be written: %s", target, error));
    if (!out.commit())
        throw EInOutError(Format("File %s could not be written: %s", target, out.errorString()));
}

} // namespace pelvaro::ImageLibrary
