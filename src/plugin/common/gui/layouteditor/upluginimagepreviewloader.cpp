#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"

#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

namespace pelvaro {

namespace {
// The picture read at the smallest size its decoder makes that still covers
// the target (an invalid target: in full), through the image library's one
// read of a customer's picture for a screen, so the final Lanczos step works
// on few pixels and a picture that scales exactly needs none. Weighed from its
// header first; one whose whole decode would pass the pictures' memory, or
// whose data is cut short or damaged, is refused.
QImage ReadReduced(const QString &path, QSize target, TPictureRecycler *recycler = nullptr)
{
    const auto pixelsFor = [recycler](const QSize &size, QImage::Format format) {
        return recycler ? recycler->Take(size, format) : QImage();
    };
    return ImageLibrary::ReadScreenPicture(path, target.isValid() ? target : QSize(), nullptr, pixelsFor);
}

// The size from the header, weighed (a picture that cannot be weighed is refused).
QSize ReadPictureSize(const QString &path)
{
    return ImageLibrary::WeighDecode(path);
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
    // what the print refuses (too large, cut short, damaged) with the print's words
    const auto refuse = [&fileName](const std::exception &e) {
        if (ImageLibrary::IsOutOfPictureResources(e))
            throw;
        ThrowPictureUnusable(fileName, 0, e);
    };
    QSize full;
    try {
        full = ReadPictureSize(fileName);
    } catch (const EImageLibraryError &e) {
        refuse(e);
    } catch (const EInOutError &e) {
        refuse(e);
    }
    const QSize target = TargetSize(full, ZoomDivisor, UsePreview);
    const bool quarter = ((rotation % 180) + 180) % 180 != 0;
    const bool previewThere = UsePreview && !previewFileName.isEmpty() && QFileInfo::exists(previewFileName);
    if (previewThere) {
        try {
            // The preview's size comes from its header: one that no longer fits is not decoded.
            const QSize size = ReadPictureSize(previewFileName);
            if ((quarter ? size.transposed() : size) == target)
                return done(ReadReduced(previewFileName, shownSize, recycler), size);
        } catch (const std::exception &e) {
            LogError(Format("%s.Execute(%s,%s,%d): Error loading preview image: %s", ClassName(), fileName,
                            previewFileName, rotation, ExceptionMessage(e)));
        }
    }
    QImage image;
    try {
        image = ReadReduced(fileName, target, recycler);
    } catch (const EImageLibraryError &e) {
        refuse(e);
    }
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
