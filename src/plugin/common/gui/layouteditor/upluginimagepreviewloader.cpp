#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"

#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

namespace pelvaro {

namespace {
// The smallest JPEG scale (1/2, 1/4, 1/8) of full that still covers target,
// or an invalid size when only the full scale does.
QSize CoveringJpegScale(QSize full, QSize target)
{
    const auto scaled = [](int v, int s) { return (v + s - 1) / s; };
    int s = 1;
    while (s < 8 && scaled(full.width(), s * 2) >= target.width() && scaled(full.height(), s * 2) >= target.height())
        s *= 2;
    return s > 1 ? QSize(scaled(full.width(), s), scaled(full.height(), s)) : QSize();
}

// Opens a picture for reading, its format named by its first bytes. A TIFF
// is read by the image library: libtiff's messages reach the library's own
// handlers only from the library's reads.
struct TPictureReader
{
    QFile file;
    TImageFormat kind = TImageFormat::Unknown;
    QImageReader reader;
    QSize weighed; // the decode's size from the header

    explicit TPictureReader(const QString &path)
    {
        ImageLibrary::OpenRegularFile(path, file);
        kind = ImageLibrary::SniffFormat(file.peek(16));
        if (kind == TImageFormat::Unknown)
            throw EImageLibraryError(Format("%s: not an image the station reads", path));
        // weighed from its header before its data (a GIF by its first frame)
        weighed = ImageLibrary::WeighDecode(path);
        if (ByLibrary())
            return;
        ImageLibrary::AdmitQtReaders();
        reader.setDevice(&file);
        reader.setFormat(ImageLibrary::QtReaderFormat(kind));
    }
    bool ByLibrary() const { return kind == TImageFormat::Tiff; }
    // The size from the header, within the image library's limits.
    QSize Size(const QString &path)
    {
        const QSize size = weighed.isValid() ? weighed : ByLibrary() ? ImageLibrary::PingSize(path) : reader.size();
        if (!size.isValid())
            throw EImageLibraryError(Format("%s: %s", path, reader.errorString()));
        ImageLibrary::CheckDimensions(size.width(), size.height(), path);
        return size;
    }
    // The picture, a JPEG read at the smallest scale that still covers target
    // (an invalid target: in full) into a picture of the recycler's that fits.
    // One whose whole decode would pass the pictures' memory is refused first.
    QImage Read(const QString &path, QSize full, QSize target, TPictureRecycler *recycler = nullptr)
    {
        QSize size = full;
        if (kind == TImageFormat::Jpeg && target.isValid())
            if (const QSize reduced = CoveringJpegScale(full, target); reduced.isValid()) {
                reader.setScaledSize(reduced);
                size = reduced;
            }
        ImageLibrary::CheckDecodeMemory(size, path);
        if (ByLibrary()) {
            return ImageLibrary::TDecodedImage::Read(path).ToScreenImage();
        }
        // Qt's JPEG reader decodes colour pictures into this format and uses a
        // given picture of the right size and format.
        QImage image = recycler && kind == TImageFormat::Jpeg ? recycler->Take(size, QImage::Format_RGB32) : QImage();
        // A JPEG cut short is decoded as far as it goes; only real errors fail.
        if (!reader.read(&image))
            throw EImageLibraryError(Format("%s: %s", path, reader.errorString()));
        return image;
    }
};

// The picture read at the smallest JPEG scale that still covers the target,
// so the final Lanczos step works on few pixels and a picture that scales
// exactly needs none.
QImage ReadReduced(const QString &path, QSize full, QSize target, TPictureRecycler *recycler)
{
    return TPictureReader(path).Read(path, full, target, recycler);
}

QSize ReadPictureSize(const QString &path)
{
    return TPictureReader(path).Size(path);
}

TImageFormat KindForName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return TImageFormat::Png;
    if (suffix == QLatin1String("bmp"))
        return TImageFormat::Bmp;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return TImageFormat::Tiff;
    return TImageFormat::Jpeg;
}
} // namespace

void TPictureRecycler::Put(QImage image)
{
    if (image.isNull() || !image.isDetached())
        return;
    const std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(image));
}

QImage TPictureRecycler::Take(QSize size, QImage::Format format)
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_images.begin(); it != m_images.end(); ++it)
        if (it->size() == size && it->format() == format) {
            QImage image = std::move(*it);
            m_images.erase(it);
            return image;
        }
    return QImage();
}

void TPictureRecycler::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_images.clear();
}

int TPluginImagePreviewLoader::ScaleFactor(int zoomDivisor, bool usePreview)
{
    return zoomDivisor > 1 && usePreview ? 2 : 1;
}

QSize TPluginImagePreviewLoader::TargetSize(QSize fullSize, int zoomDivisor, bool usePreview)
{
    if (!usePreview || zoomDivisor <= 1)
        return fullSize;
    return QSize(std::max(fullSize.width() * 2 / zoomDivisor, 1), std::max(fullSize.height() * 2 / zoomDivisor, 1));
}

void SavePreviewFile(const QImage &image, const QString &previewFileName)
{
    // A cache of the station's own: Qt's writer (chroma halved for JPEG, as the
    // reader decodes fastest), a temporary name renamed into place.
    const TImageFormat kind = KindForName(previewFileName);
    if (kind == TImageFormat::Tiff) {
        // a TIFF is written by the image library, as it is read
        try {
            ImageLibrary::SaveImage(ImageLibrary::TDecodedImage::FromImage(image, kind), previewFileName, 90);
        } catch (const std::exception &e) {
            LogError(Format("SavePreviewFile(%s): %s", previewFileName, ExceptionMessage(e)));
        }
        return;
    }
    QSaveFile file(previewFileName);
    QByteArray format = ImageLibrary::FormatName(kind).toLatin1().toLower();
    if (format.isEmpty())
        format = "jpeg";
    QImageWriter writer(&file, format);
    writer.setQuality(90);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit())
        LogError(Format("SavePreviewFile(%s): %s %s", previewFileName, writer.errorString(), file.errorString()));
}

QImage TPluginImagePreviewLoader::Execute(const QString &fileName, const QString &previewFileName,
                                          int rotation) const
{
    return Load(fileName, previewFileName, rotation, QSize()).Image;
}

TPreviewPicture TPluginImagePreviewLoader::Load(const QString &fileName, const QString &previewFileName, int rotation,
                                                QSize shownSize, TPictureRecycler *recycler) const
{
    const auto done = [shownSize](QImage image, QSize size) {
        TPreviewPicture picture{std::move(image), size, QImage()};
        if (shownSize.isValid() && !shownSize.isEmpty())
            picture.Shown = picture.Image.size() == shownSize
                                ? picture.Image
                                : picture.Image.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return picture;
    };
    QSize full;
    try {
        full = ReadPictureSize(fileName);
    } catch (const ImageLibrary::EImageTooLargeError &e) {
        // what the print refuses as too large, with the print's words
        ThrowPictureUnusable(fileName, 0, e);
    }
    const QSize target = TargetSize(full, ZoomDivisor, UsePreview);
    const bool quarter = ((rotation % 180) + 180) % 180 != 0;
    const bool previewThere = UsePreview && !previewFileName.isEmpty() && QFileInfo::exists(previewFileName);
    if (previewThere) {
        try {
            // The preview's size comes from its header: one that no longer fits is not decoded.
            TPictureReader preview(previewFileName);
            const QSize size = preview.Size(previewFileName);
            if ((quarter ? size.transposed() : size) == target)
                return done(preview.Read(previewFileName, size, shownSize, recycler), size);
        } catch (const std::exception &e) {
            LogError(Format("%s.Execute(%s,%s,%d): Error loading preview image: %s", ClassName(), fileName,
                            previewFileName, rotation, ExceptionMessage(e)));
        }
    }
    QImage image = ReadReduced(fileName, full, target, recycler);
    if (image.size() != target) {
        auto decoded = ImageLibrary::TDecodedImage::FromImage(image, TImageFormat::Png);
        decoded.Resize(target);
        image = decoded.ToScreenImage();
    }
    if (rotation % 360 != 0)
        image = image.transformed(QTransform().rotate(rotation));
    if (previewThere)
        SavePreviewFile(image, previewFileName);
    const QSize size = image.size();
    return done(std::move(image), size);
}

} // namespace pelvaro
