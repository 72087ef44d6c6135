#include "uimagepixels.h"

#include "uimagereduced.h"
#include "uimagewhole.h"
#include "ujpegfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRect>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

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

namespace {

// A customer's file opened as a regular file, its first bytes and its kind,
// weighed from its header before any of its data is read.
struct TWeighedFile
{
    QFile file;
    QByteArray head;
    qint64 bytes = 0;
    TImageFormat kind = TImageFormat::Unknown;
    QSize size;

    explicit TWeighedFile(const QString &path)
    {
        OpenRegularFile(path, file);
        struct stat info {};
        if (::fstat(file.handle(), &info) != 0)
            throw EInOutError(Format("Cannot read %s: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
        bytes = qint64(info.st_size);
        head = file.peek(64);
        kind = SniffFormat(head);
        if (kind == TImageFormat::Unknown)
            throw EImageLibraryError(Format(bytes == 0 ? "Empty file\n%s" : "Unsupported image format\n%s", path));
        size = WeighDecode(file.handle(), head, bytes, path);
    }
    // The data of the kinds whose readers fill in what is missing, checked.
    void CheckData(const QString &path) { CheckDataBeforeDecode(file.handle(), head, bytes, path); }
};

// Qt's reader of the kind on the open file (the pixels as stored, as the
// image library reads them); what it cannot decode goes to the library, which
// reports what is wrong.
QImage ReadByQt(TWeighedFile &in, const QString &path)
{
    AdmitQtReaders();
    QImageReader reader(&in.file, QtReaderFormat(in.kind));
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        image = TDecodedImage::Read(path).ToScreenImage();
    return image;
}

// The smallest of libjpeg's reductions (1/2, 1/4, 1/8) whose picture still
// covers the picture fitted into the box (1 for an empty box).
int JpegDenominator(const QSize &full, const QSize &box)
{
    if (!box.isValid() || box.isEmpty() || full.isEmpty())
        return 1;
    // the whole factor that still covers the picture fitted into the box, as
    // the reduced read of the other kinds takes it
    const double scale = std::min({1.0, double(box.width()) / full.width(), double(box.height()) / full.height()});
    const QSize fitted(std::max(1, int(full.width() * scale)), std::max(1, int(full.height() * scale)));
    const int factor = std::max(1, std::min(full.width() / fitted.width(), full.height() / fitted.height()));
    int denominator = 1;
    while (denominator < 8 && denominator * 2 <= factor)
        denominator *= 2;
    return denominator;
}

// A JPEG through libjpeg, reduced by the denominator: refused where its data is
// cut short or damaged, never filled in; a CMYK or YCCK one, checked so, by
// the library, which converts it.
QImage ReadJpeg(TWeighedFile &in, const QString &path, int denominator, const JpegFile::TPixelsFor &pixelsFor = {})
{
    QImage image = JpegFile::Decode(in.file.handle(), path, denominator, pixelsFor);
    if (!image.isNull())
        return image;
    const TDecodedImage picture = TDecodedImage::Read(path);
    if (denominator == 1)
        return picture.ToScreenImage();
    return picture.ToScreenImage(QSize((picture.Width() + denominator - 1) / denominator,
                                       (picture.Height() + denominator - 1) / denominator));
}

} // namespace

QImage ReadPicturePixels(const QString &path, QSize *fullSize)
{
    TWeighedFile in(path);
    QImage image;
    switch (in.kind) {
    case TImageFormat::Jpeg:
        image = ReadJpeg(in, path, 1);
        break;
    case TImageFormat::Png:
    case TImageFormat::Gif:
    case TImageFormat::Bmp:
        in.CheckData(path);
        image = ReadByQt(in, path);
        break;
    case TImageFormat::Tiff:
    case TImageFormat::Unknown:
        in.file.close();
        image = TDecodedImage::Read(path).ToScreenImage();
        break;
    }
    // what was decoded is what was weighed (a GIF's screen may be smaller
    // than the reach of its first frame weighed with it)
    if (in.kind == TImageFormat::Gif ? !QRect(QPoint(), in.size).contains(QRect(QPoint(), image.size()))
                                     : image.size() != in.size)
        throw EImageLibraryError(Format("Image cannot be read\n%s decodes at %dx%d, its header says %dx%d", path,
                                        image.width(), image.height(), in.size.width(), in.size.height()));
    if (fullSize)
        *fullSize = image.size();
    return image;
}

QImage ReadScreenPicture(const QString &path, const QSize &box, QSize *fullSize,
                         const std::function<QImage(const QSize &size, QImage::Format format)> &pixelsFor)
{
    TWeighedFile in(path);
    if (fullSize)
        *fullSize = in.size;
    const bool reduce = box.isValid() && !box.isEmpty();
    switch (in.kind) {
    case TImageFormat::Jpeg:
        return ReadJpeg(in, path, JpegDenominator(in.size, box), pixelsFor);
    case TImageFormat::Png:
        // an opaque PNG that is not interlaced a row at a time through libpng;
        // one with transparency or interlaced by Qt's reader whole, as printed
        if (!PngScaledWhileDecoding(path)) {
            in.CheckData(path);
            return ReadByQt(in, path);
        }
        [[fallthrough]];
    case TImageFormat::Tiff: {
        in.file.close();
        QSize full;
        return ReadReduced(path, reduce ? box : in.size, full);
    }
    case TImageFormat::Gif:
    case TImageFormat::Bmp:
        in.CheckData(path);
        return ReadByQt(in, path);
    case TImageFormat::Unknown:
        break;
    }
    return QImage();
}

namespace {

bool HasClass(const std::exception &e, const QString &name)
{
    const auto *chain = dynamic_cast<const ApplicationException *>(&e);
    return ExceptionClassName(e) == name || (chain && chain->HasExceptionClass(name));
}

} // namespace

bool IsPictureTooLarge(const std::exception &e)
{
    return dynamic_cast<const EImageTooLargeError *>(&e) != nullptr
        || HasClass(e, QStringLiteral("EImageTooLargeError"));
}

bool IsOutOfPictureResources(const std::exception &e)
{
    return dynamic_cast<const std::bad_alloc *>(&e) != nullptr
        || HasClass(e, QStringLiteral("EImageLibraryResourceError"));
}

QString PictureRefusalText(const QString &path, const std::exception &e)
{
    const QString name = QFileInfo(path).fileName();
    return IsPictureTooLarge(e) ? Format("Das Bild \"%s\" kann nicht gedruckt werden: Es ist zu groß.", name)
                                : Format("Das Bild \"%s\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt.", name);
}

} // namespace pelvaro::ImageLibrary
