/*
 * Cuts out the part of a placed picture that shows inside its image area, at the target scale, and
 * writes it to a file or keeps it in memory. TLayoutCutter::Execute works out the visible
 * rectangle, lets one of three processors read, turn, scale and crop the source, then adjusts the
 * reported position for portrait and area rotation. The two bitmap processors share TurnedSource,
 * which caches turned but unscaled pixels; the ImageMagick one caches the scaled picture. Files
 * are encoded with a regular check for a stop request, and pictures once found whole are
 * remembered.
 */
#include "plugin/common/render/ulayoutcutter.h"

#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/platform/upagehints.h"
#include "system/ulogfile.h"
#include "system/uworkstop.h"

#include <QBuffer>
#include <QImageWriter>

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

using ImageLibrary::TDecodedImage;

namespace {

// Makes the direct scaling in the StretchBlt processor count as failed, so tests can reach the
// stepwise scaling and the fallback to Bitmap32.
std::atomic<bool> g_failStretch{false};

int RoundCutSize(double v)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

// Turns the picture clockwise by a whole number of quarter turns; other angles raise.
void TurnQuarters(TDecodedImage &image, int rotation, const char *method)
{
    // The remainder keeps the sign of rotation, so -90 stays -90 and becomes 270, three quarter
    // turns; 450 becomes 90, one turn.
    int angle = rotation % 360;
    if (angle < 0)
        angle += 360;
    if (angle % 90 != 0)
        throw Exception(Format(method ? "Unsupported rotation %d for %s" : "Unsupported rotation %d", rotation,
                               QString::fromLatin1(method ? method : "")));
    for (int i = 0; i < angle / 90; ++i)
        image.Rotate90();
}

QString FactorText(double f)
{
    return QString::number(f, 'f', 2);
}

// The source rectangle of the visible part at the picture's own scale.
QRect SourceRect(const QRect &visible, double fx, double fy, const QSize &bounds)
{
    // Both edges are rounded rather than the width, so two cuts that meet in the target also meet
    // in the source. With fx 0.5, a visible part from 100 to 150 becomes 200 to 300. A strongly
    // enlarged sliver could round to nothing, hence the minimum of one pixel.
    const int l = RoundCutSize(visible.x() / fx);
    const int t = RoundCutSize(visible.y() / fy);
    const int r = RoundCutSize((visible.x() + visible.width()) / fx);
    const int b = RoundCutSize((visible.y() + visible.height()) / fy);
    QRect rect(l, t, std::max(r - l, 1), std::max(b - t, 1));
    return rect.intersected(QRect(QPoint(0, 0), bounds));
}

} // namespace

TImageFormat ImageFormatForFileName(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("png"))
        return TImageFormat::Png;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return TImageFormat::Tiff;
    if (ext == QLatin1String("bmp"))
        return TImageFormat::Bmp;
    // Any other suffix, or none at all, counts as JPEG.
    return TImageFormat::Jpeg;
}

namespace {

// The pixels with the density set (dots per metre, rounded to the nearest).
QImage WithDensity(const QImage &image, int dpi)
{
    // Without a usable dpi the picture keeps the density it came with.
    if (dpi <= 0)
        return image;
    // 300 dpi gives 300 / 0.0254 = 11811.02, stored as 11811.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    if (image.dotsPerMeterX() == dpm && image.dotsPerMeterY() == dpm)
        return image; // setting it again would copy every pixel
    // Shares the pixels until the first setter detaches it, so the caller's picture keeps its own
    // density.
    QImage copy = image;
    copy.setDotsPerMeterX(dpm);
    copy.setDotsPerMeterY(dpm);
    return copy;
}

// The encoder's bytes in memory; a write once the calling thread's stop is
// set fails, which ends the encoder within its next few kilobytes (the
// writers of Qt give up at a failed write) and nothing is written to disk.
class TStopBuffer : public QBuffer
{
public:
    // The stop is looked up once, on the constructing thread, so the buffer has to be created on
    // the thread that encodes. Without a stop the pointer is null and writes go straight through.
    explicit TStopBuffer(QByteArray *bytes) : QBuffer(bytes), m_stop(TWorkStop::Current()) {}

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (m_stop && m_stop->Stopped())
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    const TWorkStop *m_stop;
};

// Encodes the pixels with the writer into bytes; raises EAbort when the stop
// ended it, else the writer's error.
QByteArray Encode(const QImage &pixels, const char *format, int quality, const QString &fileName)
{
    // A stop that is already set ends the work before any encoding.
    CheckWorkStop();
    QByteArray bytes;
    TStopBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(pixels)) {
        // A write refused because of the stop looks like an ordinary writer error, so the stop is
        // asked about first; otherwise an abort would be reported as a failed encoding.
        CheckWorkStop();
        throw EInOutError(Format("%s cannot be encoded: %s", fileName, writer.errorString()));
    }
    // Catches a stop set after the last write, which no refused write could have shown.
    CheckWorkStop();
    return bytes;
}

} // namespace

void SavePrintFile(const TDecodedImage &image, const QString &fileName, int quality, int dpi)
{
    const TImageFormat kind = ImageFormatForFileName(fileName);
    // A PNG with an ICC profile does not take this short way; it goes on to the image library
    // below.
    if (kind == TImageFormat::Png && image.Profile(QStringLiteral("icc")).isEmpty()) {
        // the library's PNG encoder takes the quality as its slowest level
        SavePngFile(image.ToScreenImage(), fileName, dpi);
        return;
    }
    // The picture is already of the kind the file name asks for, so it is handed over whole,
    // without a detour through a QImage.
    if (image.Kind() == kind) {
        ImageLibrary::SaveImage(image, fileName, quality, dpi);
        return;
    }
    // The kind changes: a new picture is built from the bare pixels under the kind of the target
    // file.
    const QImage pixels = kind == TImageFormat::Png ? image.ToScreenImage() : image.ToImage();
    ImageLibrary::SaveImage(TDecodedImage::FromImage(pixels, kind), fileName, quality, dpi);
}

// The file is written after encoding has finished in memory, so a stop or an encoder error leaves
// an existing file as it was. Qt turns the quality into a deflate level the opposite way round: a
// high number means little compression.
void SavePngFile(const QImage &image, const QString &fileName, int dpi)
{
    // the fastest deflate level: pieces are read once more and sent on
    TFileTools::WriteFileAtomic(fileName, Encode(WithDensity(image, dpi), "png", 85, fileName));
}

void SavePixels(const QImage &image, const QString &fileName, int quality, int dpi)
{
    const TImageFormat kind = ImageFormatForFileName(fileName);
    // TIFF gets no format name here and is left to the image library.
    const char *format = kind == TImageFormat::Png ? "png" : kind == TImageFormat::Bmp ? "bmp"
                                                          : kind == TImageFormat::Jpeg ? "jpeg" : nullptr;
    if (!format) {
        ImageLibrary::SaveImage(TDecodedImage::FromImage(image, kind), fileName, quality, dpi);
        return;
    }
    // JPEG and BMP are written from 32-bit RGB without alpha, while a PNG keeps the format it came
    // in.
    const QImage pixels = WithDensity(kind == TImageFormat::Png ? image : image.convertToFormat(QImage::Format_RGB32), dpi);
    TFileTools::WriteFileAtomic(fileName, Encode(pixels, format, quality, fileName));
}

namespace {

// Guards g_whole, which callers on several threads may share.
QMutex g_wholeMutex;
QHash<QString, QSize> g_whole; // "<size>:<modified ns>:<inode>:<name>" of the files found whole, and their sizes
constexpr qsizetype kWholeKept = 4096;

} // namespace

// Checks that a picture file can be read to its end and returns its size, remembering good
// results. A file changed on disk gets another key through its size, time or inode and is checked
// again. If the check raises, nothing is stored, so the next call repeats it.
QSize CheckPictureWhole(const QString &fileName)
{
    QString key;
    {
        QFile file;
        // Size, time and inode come from the opened handle, so they all describe one file even if
        // the name is pointed at another meanwhile. The key is taken before the check: a file
        // rewritten during it is stored under its old state and does not match later.
        ImageLibrary::OpenRegularFile(fileName, file);
        struct stat info {};
        if (::fstat(file.handle(), &info) != 0)
            throw EInOutError(Format("Cannot read %s: %s", fileName, QString::fromLocal8Bit(std::strerror(errno))));
        key = QStringLiteral("%1:%2:%3:")
                  .arg(static_cast<long long>(info.st_size))
                  .arg(static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec)
                  .arg(static_cast<unsigned long long>(info.st_ino))
            + fileName;
    }
    {
        // The lock is dropped before the slow check, so other threads need not wait for it. Two
        // threads may then check the same file at once, and the second insert just repeats the
        // first.
        QMutexLocker lock(&g_wholeMutex);
        if (const auto found = g_whole.constFind(key); found != g_whole.constEnd())
            return *found;
    }
    // every kind read by the image library's own reader of it
    const QSize size = ImageLibrary::CheckWhole(fileName);
    QMutexLocker lock(&g_wholeMutex);
    // Outdated keys are not removed one by one; emptying the full table bounds its size at the
    // cost of checking again.
    if (g_whole.size() >= kWholeKept)
        g_whole.clear();
    g_whole.insert(key, size);
    return size;
}

void ForgetPicturesFoundWhole()
{
    QMutexLocker lock(&g_wholeMutex);
    g_whole.clear();
}

QImage ReadPicture(const QString &fileName)
{
    return ImageLibrary::ReadPicturePixels(fileName);
}

// Allocates a picture on memory that prefers huge pages. The result is null for an empty size, for
// a format that is not 32 bits a pixel, and when memory runs out, so callers have to test it.
QImage NewPixels(const QSize &size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage();
    // Four bytes a pixel without padding, which is why other depths are refused above. The product
    // is formed in 64 bits, where int could overflow for a large picture.
    const qsizetype line = qsizetype(size.width()) * 4;
    void *memory = Platform::AllocateAlignedPreferHuge(std::size_t(line) * std::size_t(size.height()), 64);
    if (!memory)
        return QImage();
    // QImage does not own a buffer passed in; the cleanup function frees it when the last copy
    // sharing the pixels goes.
    return QImage(static_cast<uchar *>(memory), size.width(), size.height(), line, format,
                  [](void *pixels) { std::free(pixels); }, memory);
}

// ---- the kept picture ------------------------------------------------------------

void TLayoutCutterCache::Clear()
{
    // The empty name alone makes Holds answer false, so Rotation and Method can keep their old
    // values.
    FileName.clear();
    FileSize = -1;
    FileModified = 0;
    TargetSize = QSize();
    Picture = TDecodedImage();
    Pixels = QImage();
}

bool TLayoutCutterCache::Holds(const QString &fileName, int rotation, const QSize &targetSize,
                               TImageResizeProcessor method) const
{
    // ImageMagick entries are scaled pictures and fit one target size only. StretchBlt and
    // Bitmap32 entries are unscaled, so either processor can use the other's at any size: pixels
    // kept for an 800x600 cut also serve one of 400x300.
    const bool scaled = method == TImageResizeProcessor::ImageMagick;
    if (FileName.isEmpty() || FileName != fileName || Rotation != rotation
        || scaled != (Method == TImageResizeProcessor::ImageMagick) || (scaled && TargetSize != targetSize)
        || Picture.IsEmpty() || (!scaled && Pixels.isNull()))
        return false;
    // The disk is asked last, once everything else matches; a file with another size or
    // modification time is read anew.
    const QFileInfo info(fileName);
    return info.size() == FileSize && info.lastModified().toMSecsSinceEpoch() == FileModified;
}

void TLayoutCutterCache::Key(const QString &fileName, int rotation, const QSize &targetSize,
                             TImageResizeProcessor method)
{
    // Drops the old pixels before the new key is set. The caller has to fill in Picture, and
    // Pixels for an unscaled entry, afterwards; until then Holds still answers false.
    Clear();
    const QFileInfo info(fileName);
    FileName = fileName;
    FileSize = info.size();
    FileModified = info.lastModified().toMSecsSinceEpoch();
    Rotation = rotation;
    Method = method;
    TargetSize = method == TImageResizeProcessor::ImageMagick ? targetSize : QSize();
}

namespace {

// The turned pixels of the file as 32-bit RGB (and its kind, profiles and
// resolution on a single pixel in header), from the cache when it holds them.
// The pixels come from Qt's decoders where they read the kind (8 bits a
// channel, a third of the library's memory and time), else from the library.
QImage TurnedSource(TLayoutCutterImageAbstractProcessor &processor, TImageResizeProcessor method,
                    const QString &fileName, int rotation, TDecodedImage &header, int &step)
{
    // The reduced angle is used for turning only. The cache compares the rotation as given, so -90
    // and 270 are separate entries although they give the same picture.
    int angle = rotation % 360;
    if (angle < 0)
        angle += 360;
    if (angle % 90 != 0)
        throw Exception(method == TImageResizeProcessor::Bitmap32
                            ? Format("Unsupported rotation %d for bitmap32", rotation)
                            : Format("Unsupported rotation %d", rotation));
    TLayoutCutterCache *cache = processor.Cache;
    if (cache && cache->Holds(fileName, rotation, QSize(), method)) {
        ++cache->Hits;
        LogDebug(QStringLiteral("Picture %1 taken from the cache").arg(fileName));
        // A clone, because the caller puts its cut into header and the kept one has to stay as it
        // is. step is not advanced on a hit.
        header = cache->Picture.Clone();
        return cache->Pixels;
    }
    step = 1;
    TDecodedImage image;
    // the kinds Qt reads through the one reader of customer pictures (weighed
    // first); a TIFF through the library, its header kept with the pixels
    QImage source;
    // source stays null for a kind Qt does not read, and that sends the file to the library below.
    if (ImageLibrary::QtReaderFormat(ImageLibrary::SniffFileFormat(fileName)))
        source = ReadPicture(fileName);
    if (!source.isNull()) {
        image = TDecodedImage::ReadHeader(fileName);
    } else {
        image = TDecodedImage::Read(fileName);
        // The pixels have to be taken before the crop, which leaves a single pixel to carry the
        // header.
        source = image.ToScreenImage();
        // the library's copy of the pixels is not needed any more
        image.Crop(QRect(0, 0, 1, 1));
    }
    if (source.format() != QImage::Format_RGB32)
        source = source.convertToFormat(QImage::Format_RGB32); // colours only, as the library gives them
    // Tested after the conversion, since that can fail for lack of memory as well.
    if (source.isNull())
        throw EImageLibraryError(Format("Out of memory\nNo bitmap for %s", fileName));
    if (angle != 0) {
        step = 2;
        LogDebug(QStringLiteral("Before Rotation %1,%2,%3").arg(source.width()).arg(source.height()).arg(rotation));
        // A quarter turn swaps the sides, 4000x3000 becoming 3000x4000. Target size and visible
        // rectangle therefore refer to the turned picture.
        source = source.transformed(QTransform().rotate(angle));
        if (source.isNull())
            throw EImageLibraryError(Format("Out of memory\nNo turned bitmap for %s", fileName));
        step = 3;
        LogDebug(QStringLiteral("After Rotation %1,%2").arg(source.width()).arg(source.height()));
    }
    step = 4;
    if (cache && processor.KeepInCache) {
        // Stored after turning, so a hit saves both the decoding and the turn. Pixels shares its
        // memory with source rather than copying it.
        cache->Key(fileName, rotation, QSize(), method);
        cache->Picture = image.Clone();
        cache->Pixels = source;
    }
    header = std::move(image);
    return source;
}

} // namespace

std::unique_ptr<TLayoutCutterImageAbstractProcessor> TLayoutCutterImageAbstractProcessor::Create(
    TImageResizeProcessor method)
{
    switch (method) {
    case TImageResizeProcessor::StretchBlt:
        return std::make_unique<TLayoutCutterImageStretchBltProcessor>();
    case TImageResizeProcessor::Bitmap32:
        return std::make_unique<TLayoutCutterImageBitmap32Processor>();
    // Leaves the switch for the common return, so a value outside the enumeration also gets the
    // ImageMagick processor.
    case TImageResizeProcessor::ImageMagick:
        break;
    }
    return std::make_unique<TLayoutCutterImageMagickProcessor>();
}

// ---- "imagemagick" ---------------------------------------------------------

void TLayoutCutterImageMagickProcessor::Execute(const QString &fileName, int rotation, const QSize &targetSize,
                                                const QRect &visibleRect, TDecodedImage &dest)
{
    LogInfo(QStringLiteral("%1.Execute").arg(ClassName()));
    TDecodedImage image;
    if (Cache && Cache->Holds(fileName, rotation, targetSize, TImageResizeProcessor::ImageMagick)) {
        // the copy shares the kept pixels; cutting reads them
        ++Cache->Hits;
        LogDebug(QStringLiteral("Picture %1 taken from the cache").arg(fileName));
        image = Cache->Picture.Clone();
    } else {
        // A turned picture is decoded whole and turned before scaling, because targetSize is its
        // size after the turn.
        if (rotation != 0) {
            image = TDecodedImage::Read(fileName);
            LogDebug(QStringLiteral("Before Rotation %1,%2").arg(image.Width()).arg(image.Height()));
            TurnQuarters(image, rotation, nullptr);
            LogDebug(QStringLiteral("After Rotation %1,%2").arg(image.Width()).arg(image.Height()));
            LogDebug(QStringLiteral("MagickResize %1,%2").arg(targetSize.width()).arg(targetSize.height()));
            if (image.Size() != targetSize)
                image.Resize(targetSize);
        } else {
            // An unturned picture is scaled while it is decoded: the whole
            // decoded picture is never in memory beside the scaled one.
            LogDebug(QStringLiteral("MagickResize %1,%2").arg(targetSize.width()).arg(targetSize.height()));
            image = TDecodedImage::ReadResized(fileName, targetSize);
        }
        // The visible rectangle is given in target pixels, so cropping a picture of another size
        // would cut the wrong part.
        if (image.Size() != targetSize)
            throw Exception(Format("Bildgröße konnte nicht an Zielgröße angepasst werden (Orig: %d,%d),(Dest: %d,%d)",
                                   image.Width(), image.Height(), targetSize.width(), targetSize.height()));
        // Kept before the crop: the cut for another page needs a different part of the same scaled
        // picture.
        if (Cache && KeepInCache) {
            Cache->Key(fileName, rotation, targetSize, TImageResizeProcessor::ImageMagick);
            Cache->Picture = image.Clone();
        }
    }
    if (visibleRect != QRect(QPoint(0, 0), targetSize))
        image.Crop(visibleRect);
    dest = std::move(image);
}

// ---- "stretchblt" ----------------------------------------------------------

void TLayoutCutterImageStretchBltProcessor::SetFailForTests(bool fail)
{
    g_failStretch = fail;
}

// Cuts the needed part from the turned source first and scales just that, so memory goes with the
// visible part. If direct scaling fails, a clear enlargement is retried in steps; otherwise the
// exception leads TLayoutCutter::Execute to the Bitmap32 processor.
void TLayoutCutterImageStretchBltProcessor::Execute(const QString &fileName, int rotation, const QSize &targetSize,
                                                    const QRect &visibleRect, TDecodedImage &dest)
{
    int step = 0;
    int iw = 0, ih = 0;
    double fx = 0, fy = 0;
    try {
        TDecodedImage image;
        const QImage source = TurnedSource(*this, TImageResizeProcessor::StretchBlt, fileName, rotation, image, step);
        // step goes into the error text behind the "@" and shows how far the work had come.
        step = 4;
        iw = source.width();
        ih = source.height();
        // Target pixels per source pixel: a 4000 wide source shown 1000 wide gives 0.25, so a
        // visible width of 200 covers 800 source pixels.
        fx = static_cast<double>(targetSize.width()) / iw;
        fy = static_cast<double>(targetSize.height()) / ih;
        const QRect from = SourceRect(visibleRect, fx, fy, source.size());
        // When the whole source is visible, the shared picture is used and no pixels are copied.
        const auto region = [&source, &from] { return from == source.rect() ? source : source.copy(from); };
        LogDebug(QStringLiteral("Stretching bitmap to destination"));
        step = 5;
        const QSize to = visibleRect.size();
        QImage result;
        if (!g_failStretch)
            result = region().scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (result.isNull()) {
            // Up to a factor of 1.5 in both directions the loop below would bring no smaller step,
            // so the failure is raised at once.
            if (fx <= 1.5 && fy <= 1.5)
                throw StretchBltFailedException(QStringLiteral("StretchBlt Failed: Not enough memory"));
            LogError(QStringLiteral("StretchBlt Failed: Not enough memory"));
            LogError(QStringLiteral("Retrying using smaller steps"));
            // Enlarging in steps of at most 1.5 needs less memory at once.
            const double d = std::max(static_cast<double>(to.height()) / from.height(),
                                      static_cast<double>(to.width()) / from.width());
            // The larger of the two enlargements sets the count: 1000 to 2000 pixels gives d = 2
            // and n = 2.
            const int n = static_cast<int>(std::ceil(d / 1.5));
            QImage previous = region();
            for (int i = 1; i <= n; ++i) {
                // Sizes are spaced evenly between start and end, 1500 and then 2000 in that case.
                // The last step takes the exact target size, so rounding cannot leave it a pixel
                // off.
                const QSize size = i < n ? QSize(from.width() + RoundCutSize(double(to.width() - from.width()) / n * i),
                                                 from.height() + RoundCutSize(double(to.height() - from.height()) / n * i))
                                         : to;
                QImage next = previous.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                if (next.isNull())
                    throw StretchBltFailedException(Format("StretchBlt %d / %d failed: %s", i, n,
                                                           QStringLiteral("Not enough memory")));
                previous = std::move(next);
            }
            result = std::move(previous);
        }
        // The cut replaces the pixels in the header read earlier, so the result keeps the kind and
        // profiles of the source file.
        image.SetPixels(result);
        dest = std::move(image);
    } catch (const std::exception &e) {
        // Wraps the original exception with the sizes and the step. The cutter still recognises a
        // StretchBlt failure by asking for the exception class by name.
        throw CreateFmt("%s.Execute(%s,tox %d,toy %d, iw %d, ih %d, factx %s, facty %s) @ %d", e, ClassName(), fileName,
                        visibleRect.width(), visibleRect.height(), iw, ih, FactorText(fx), FactorText(fy), step);
    }
}

// ---- "bitmap32" ------------------------------------------------------------

void TLayoutCutterImageBitmap32Processor::Execute(const QString &fileName, int rotation, const QSize &targetSize,
                                                  const QRect &visibleRect, TDecodedImage &dest)
{
    int step = 0;
    int iw = 0, ih = 0;
    double fx = 0, fy = 0;
    try {
        TDecodedImage image;
        const QImage source = TurnedSource(*this, TImageResizeProcessor::Bitmap32, fileName, rotation, image, step);
        step = 2;
        iw = source.width();
        ih = source.height();
        fx = static_cast<double>(targetSize.width()) / iw;
        fy = static_cast<double>(targetSize.height()) / ih;
        step = 3;
        QImage result(visibleRect.size(), QImage::Format_RGB32);
        if (result.isNull())
            throw Exception(QStringLiteral("Out of memory"));
        step = 4;
        // The visible rectangle in source pixels; the edges are rounded one by one when drawing,
        // as SourceRect does.
        const double l = visibleRect.x() / fx, t = visibleRect.y() / fy;
        const double r = (visibleRect.x() + visibleRect.width()) / fx;
        const double b = (visibleRect.y() + visibleRect.height()) / fy;
        {
            // The inner block ends the painter before result is handed on; a painter still active
            // on it would force a copy or draw into shared pixels.
            QPainter painter(&result);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, result.width(), result.height()), source,
                              QRectF(RoundCutSize(l), RoundCutSize(t), RoundCutSize(r) - RoundCutSize(l), RoundCutSize(b) - RoundCutSize(t)));
        }
        step = 5;
        image.SetPixels(result);
        dest = std::move(image);
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute(%s,tox %d,toy %d, iw %d, ih %d, factx %s, facty %s) @ %d", e, ClassName(), fileName,
                        visibleRect.width(), visibleRect.height(), iw, ih, FactorText(fx), FactorText(fy), step);
    }
}

// ---- the cutter --------------------------------------------------------------

void TLayoutCutter::Execute()
{
    Done = false;
    SourceFailed = false;
    LogDebug(QStringLiteral("LayoutCutter.Execute begin"));
    LogDebug(QStringLiteral("ImageRotation %1").arg(ImageRotation));
    LogDebug(QStringLiteral("Position %1,%2").arg(Position.x()).arg(Position.y()));
    LogDebug(QStringLiteral("Size %1,%2").arg(Size.width()).arg(Size.height()));
    LogDebug(QStringLiteral("ImageArea %1,%2,%3,%4")
                 .arg(ImageArea.x()).arg(ImageArea.y()).arg(ImageArea.x() + ImageArea.width())
                 .arg(ImageArea.y() + ImageArea.height()));
    LogDebug(QStringLiteral("IsNormalizePortrait: %1").arg(IsNormalizePortrait ? "True" : "False"));
    LogDebug(QStringLiteral("IsTemplateWidth: %1").arg(TemplateWidth));
    if (ClipToTemplate) {
        // Narrows the field itself, so the portrait and area turns further down work with the
        // clipped area too.
        ImageArea = ImageArea.intersected(QRect(0, 0, TemplateWidth, TemplateHeight));
        LogDebug(QStringLiteral("Area visible %1,%2,%3,%4")
                     .arg(ImageArea.x()).arg(ImageArea.y()).arg(ImageArea.x() + ImageArea.width())
                     .arg(ImageArea.y() + ImageArea.height()));
    }
    const int aL = ImageArea.x(), aT = ImageArea.y();
    const int aR = aL + ImageArea.width(), aB = aT + ImageArea.height();
    ImageLeft = Position.x();
    ImageTop = Position.y();
    // The visible part counts from the picture's own corner, not the page's. A picture at x -50,
    // 400 wide, in an area from 0 to 300 gives vL 50 and vR 350: 300 pixels are cut and placed at
    // ImageLeft 0.
    int vL = 0, vT = 0, vR = Size.width(), vB = Size.height();
    if (Position.x() < aL) {
        ImageLeft = aL;
        vL = aL - Position.x();
    }
    if (Position.y() < aT) {
        ImageTop = aT;
        vT = aT - Position.y();
    }
    if (aL >= Position.x() + Size.width())
        vR = 0;
    else if (Position.x() + Size.width() > aR)
        vR = std::max(aR - Position.x(), 0);
    // An image that ends above its area shows nothing, like one left of it.
    if (aT >= Position.y() + Size.height())
        vB = 0;
    else if (Position.y() + Size.height() > aB)
        vB = std::max(aB - Position.y(), 0);
    LogDebug(QStringLiteral("VisibleRect %1,%2,%3,%4").arg(vL).arg(vT).arg(vR).arg(vB));
    // A picture wholly beside its area ends here, because its right or bottom edge was set to 0 or
    // does not exceed the start.
    if (vR <= vL || vB <= vT || ImageArea.isEmpty())
        return;
    const QRect visible(vL, vT, vR - vL, vB - vT);

    // SourcePixels already has the target size, so cutting out the part is enough. A rotation or
    // portrait turn rules this out, as neither is applied here.
    if (KeepInMemory && !SourcePixels.isNull() && ImageRotation == 0 && !IsNormalizePortrait
        && SourcePixels.size() == Size) {
        Pixels = visible == SourcePixels.rect() ? SourcePixels : SourcePixels.copy(visible);
        NewImageWidth = Pixels.width();
        NewImageHeight = Pixels.height();
        LogDebug(QStringLiteral("ImageData: %1,%2,%3,%4").arg(ImageLeft).arg(ImageTop).arg(NewImageWidth).arg(NewImageHeight));
        TurnWithArea();
        Done = true;
        return;
    }

    TDecodedImage bitmap;
    auto processor = TLayoutCutterImageAbstractProcessor::Create(ResizeProcessor);
    // A picture reaching beyond the page shows on another page too: its
    // decoded pixels are kept for that page's cut.
    const bool keep = Cache && TemplateWidth > 0
        && (Position.x() < 0 || Position.x() + Size.width() > TemplateWidth);
    processor->Cache = Cache;
    processor->KeepInCache = keep;
    LogDebug(QStringLiteral("Using imageprocessor %1 (%2)").arg(processor->ClassName(), QFileInfo(SourceFilename).fileName()));
    // Stays true if the processor raises, so a caller can tell an unreadable source from a failure
    // while saving.
    SourceFailed = true;
    try {
        processor->Execute(SourceFilename, ImageRotation, Size, visible, bitmap);
    } catch (const ApplicationException &e) {
        // Only a failed stretch has a second way; other errors, such as an unreadable file, would
        // just repeat and go to the caller.
        if (!e.HasExceptionClass(QStringLiteral("StretchBltFailedException")))
            throw;
        LogError(QStringLiteral("Stretch blt failed, using processor bitmap32 resize instead: %1")
                     .arg(QString::fromUtf8(e.what())));
        processor = std::make_unique<TLayoutCutterImageBitmap32Processor>();
        // With the same cache the second processor can take over pixels the first one kept,
        // without decoding the file again.
        processor->Cache = Cache;
        processor->KeepInCache = keep;
        processor->Execute(SourceFilename, ImageRotation, Size, visible, bitmap);
    }
    SourceFailed = false;
    LogDebug(QStringLiteral("Imageprocessor finished"));
    LogDebug(QStringLiteral("ImgBitmap %1,%2").arg(bitmap.Width()).arg(bitmap.Height()));
    // Noted before the portrait turn, because NormalizePortrait swaps the two values itself.
    NewImageWidth = bitmap.Width();
    NewImageHeight = bitmap.Height();
    if (IsNormalizePortrait) {
        // turned back by a quarter counter-clockwise before it is written once
        LogInfo(QStringLiteral("NormalizePortrait"));
        bitmap.Rotate90();
        bitmap.Rotate90();
        bitmap.Rotate90();
    }
    LogDebug(QStringLiteral("Before Saving Dest Image %1 (%2,%3)").arg(DestFilename).arg(bitmap.Width()).arg(bitmap.Height()));
    // In memory mode the cut stays in Pixels and DestFilename is not written.
    if (KeepInMemory)
        Pixels = bitmap.ToScreenImage();
    else
        SavePrintFile(bitmap, DestFilename, JpegQuality, Dpi);
    LogDebug(QStringLiteral("NewImageWidth: %1,%2").arg(NewImageWidth).arg(NewImageHeight));
    if (IsNormalizePortrait)
        NormalizePortrait();
    LogDebug(QStringLiteral("ImageData: %1,%2,%3,%4").arg(ImageLeft).arg(ImageTop).arg(NewImageWidth).arg(NewImageHeight));
    TurnWithArea();
    Done = true;
}

// Takes over the position and size of a cut without making one, then runs the same adjustments as
// Execute. The values have to be those before the portrait and area turns, or the turns would be
// applied twice.
void TLayoutCutter::SetImageData(int left, int top, int width, int height)
{
    ImageLeft = left;
    ImageTop = top;
    NewImageWidth = width;
    NewImageHeight = height;
    if (IsNormalizePortrait)
        NormalizePortrait();
    TurnWithArea();
    Done = true;
}

// Converts position, size and area to the page turned a quarter counter-clockwise, where x becomes
// y and y is measured from the old right edge. With W 1000, a 200x300 cut at 100,50 becomes
// 300x200 at 50,700, since 1000 - 100 - 200 = 700.
void TLayoutCutter::NormalizePortrait()
{
    std::swap(NewImageWidth, NewImageHeight);
    const int W = TemplateWidth;
    // After the swap this is the cut's former width.
    const int h = NewImageHeight;
    const int oldLeft = ImageLeft;
    ImageLeft = ImageTop;
    ImageTop = W - oldLeft - h;
    LogDebug(QStringLiteral("ImageTop %1 = PageWidth %2 - (%3 + %4)").arg(ImageTop).arg(W).arg(oldLeft).arg(h));
    const int L = ImageArea.x(), T = ImageArea.y();
    const int R = L + ImageArea.width(), B = T + ImageArea.height();
    // The same turn for the area: its old right edge becomes the new top, and width and height
    // change places.
    ImageArea = QRect(T, W - R, B - T, R - L);
}

// Moves the cut to where its centre lands when the area is turned; pixels and size stay as they
// are. It has to follow NormalizePortrait, because it reads the area and position that method
// changes.
void TLayoutCutter::TurnWithArea()
{
    if (AreaRotation == 0)
        return;
    const TPluginLayoutAreaRotation rotation(ImageArea, AreaRotation);
    const QPoint centre = rotation.RotatePoint(QPoint(ImageLeft + NewImageWidth / 2, ImageTop + NewImageHeight / 2));
    // The same halved integer is added and taken off again, so an odd width of 301 shifts by 150
    // both ways and causes no drift.
    ImageLeft = centre.x() - NewImageWidth / 2;
    ImageTop = centre.y() - NewImageHeight / 2;
}

} // namespace pelvaro
