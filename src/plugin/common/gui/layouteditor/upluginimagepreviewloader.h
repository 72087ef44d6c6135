#pragma once

// Loads an image for the canvas at twice the screen scale, from its ".preview"
// file when that still fits, else from the image itself (a reduced JPEG read,
// then Lanczos to the exact size), refreshing the preview file when one was there.
// A caller that knows the size the picture is shown at may have a fitting JPEG
// preview read at the smallest scale that still covers it (Load).

#include <QImage>
#include <QString>

#include <mutex>
#include <vector>

namespace pelvaro {

// A picture loaded for the screen.
struct TPreviewPicture
{
    QImage Image; // at Size, or read at a reduced JPEG scale that still covers the shown size
    QSize Size;   // the size Execute gives: the base of the sizes on the screen
    QImage Shown; // Image scaled smoothly to the shown size (empty when none was given)
    bool Reduced() const { return !Image.isNull() && Image.size() != Size; }
};

// Pictures no longer shown whose memory the next reads of the same size and
// format decode into: new memory costs more to touch the first time than to
// fill. Safe on any thread.
class TPictureRecycler
{
public:
    // Kept when nothing else shares the picture.
    void Put(QImage image);
    // One of that size and format, else a null image.
    QImage Take(QSize size, QImage::Format format);
    void Clear();

private:
    std::mutex m_mutex;
    std::vector<QImage> m_images;
};

class TPluginImagePreviewLoader
{
public:
    explicit TPluginImagePreviewLoader(int zoomDivisor) : ZoomDivisor(zoomDivisor) {}

    QString ClassName() const { return QStringLiteral("TPluginImagePreviewLoader"); }
    // 2 when previews are used and the page is reduced, else 1: the loaded
    // size divided by it is the size on the screen.
    static int ScaleFactor(int zoomDivisor, bool usePreview);
    // The size an image of fullSize is loaded at.
    static QSize TargetSize(QSize fullSize, int zoomDivisor, bool usePreview);
    // Raises when the image cannot be read; a preview that cannot be read or
    // written is logged only. The customer's file is only ever read.
    QImage Execute(const QString &fileName, const QString &previewFileName, int rotation) const;
    // Execute for a picture shown at shownSize (an invalid size: none known).
    // Reads files only, so it may run on any thread.
    // A JPEG is decoded into a picture of the recycler's when one fits.
    TPreviewPicture Load(const QString &fileName, const QString &previewFileName, int rotation,
                         QSize shownSize, TPictureRecycler *recycler = nullptr) const;

    int ZoomDivisor;
    bool UsePreview = true;
};

// Writes a picture as a preview file (temporary name, renamed); failures are logged.
void SavePreviewFile(const QImage &image, const QString &previewFileName);

} // namespace pelvaro
