/*
 * Builds the picture of a page or spread at one z-th of its size and draws the layout editor's
 * guides on bitmaps handed in. TFraLayoutEditorBackgroundCreator::Execute loads each side's
 * background through LoadScaled, which keeps strongly reduced pictures as files beside the
 * originals, and leaves an opaque PageBitmap and, where a side has an overlay, an OverlayBitmap
 * with transparent pixels. The painters hold their own data and draw straight into the caller's
 * bitmap, so a later call covers an earlier one. Rectangles have exclusive right and bottom edges
 * throughout, which explains the many "- 1" terms.
 */
#include "plugin/common/gui/layouteditor/ufralayouteditorpainters.h"

#include "gui/skin/uskinvalues.h"
#include "gui/skin/uskinexpression.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

namespace pelvaro {

using Numbers::RoundHalfEven;
using namespace layoutgeometry;

namespace {
// A rectangle as the frame of Windows' Rectangle draws it (right and bottom exclusive).
void FrameRect(QPainter &p, int l, int t, int r, int b)
{
    // With a thin pen drawRect touches one column and one row more than the size it is given,
    // hence the 1 taken off: l = 0 and r = 10 pass width 9 and mark columns 0 to 9.
    p.drawRect(l, t, r - l - 1, b - t - 1);
}
} // namespace

QImage ReadScreenPicture(const QString &path, QSize scaledSize)
{
    // through the image library's one read of a customer's picture for a
    // screen: weighed from its header (what the print refuses as too large is
    // refused here too, what it admits is shown), refused where its data is
    // cut short or damaged
    QImage image = ImageLibrary::ReadScreenPicture(path, scaledSize.isValid() ? scaledSize : QSize());
    // The reader's result may differ from the size asked for, so it is brought to exactly that
    // size here, without regard to proportions. An invalid or empty size leaves the picture as it
    // was read.
    if (scaledSize.isValid() && !scaledSize.isEmpty() && image.size() != scaledSize)
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// --- background ------------------------------------------------------------------

QImage TFraLayoutEditorBackgroundCreator::LoadScaled(const QString &fileName, int w, int h, bool portrait)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // The extra 1 removes the dot, so "page.jpg" at 400 by 300 gets the cache name
    // "page.400x300.jpg". A name without a suffix just has the size appended.
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    const QString cache = base + QStringLiteral(".%1x%2").arg(w).arg(h) + (suffix.isEmpty() ? QString() : "." + suffix);
    if (QFileInfo::exists(cache)) {
        try {
            // The cached picture was turned and scaled before it was written, so it goes back as
            // read. If reading throws, the error is logged and the original is used below.
            return ReadScreenPicture(cache);
        } catch (const std::exception &e) {
            LogError(Format("TFraLayoutEditorBackgroundCreator: cache %s unreadable, %s", cache, ExceptionMessage(e)));
        }
    }
    QImage picture = ReadScreenPicture(fileName);
    // Turning comes before the size is taken, so that width and height are compared with w and h
    // on the same axes: a 3000 by 2000 picture counts as 2000 by 3000 from here on.
    if (portrait)
        picture = picture.transformed(QTransform().rotate(90));
    const QSize unscaled = picture.size();
    if (picture.size() != QSize(w, h) && w > 0 && h > 0) {
        picture = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Only a strong reduction of a large picture is worth a file. 4000 by 3000 down to 1000 by
        // 750 qualifies, as 1000 is below 1200 and 12 million pixels exceed the limit; 1200 by
        // 1000 has too few pixels at any reduction.
        const bool reduced = w < unscaled.width() * 0.3 || h < unscaled.height() * 0.3;
        if (reduced && qint64(unscaled.width()) * unscaled.height() > 1500000) {
            const QString kind = suffix.toLower();
            if (kind == QLatin1String("tif") || kind == QLatin1String("tiff")) {
                // a TIFF is written by the image library, as it is read
                try {
                    ImageLibrary::SaveImage(ImageLibrary::TDecodedImage::FromImage(picture, TImageFormat::Tiff), cache,
                                            90);
                } catch (const std::exception &e) {
                    LogError(Format("TFraLayoutEditorBackgroundCreator: cache %s not written: %s", cache,
                                    ExceptionMessage(e)));
                }
                return picture;
            }
            // QSaveFile puts the data under the cache name only on commit, which is reached only
            // after a successful write. A failed write therefore leaves no partial file for the
            // next call to find, and the scaled picture is still returned.
            QSaveFile out(cache);
            QImageWriter writer(&out, QFileInfo(fileName).suffix().toLatin1());
            if (!out.open(QIODevice::WriteOnly) || !writer.write(picture) || !out.commit())
                LogError(Format("TFraLayoutEditorBackgroundCreator: cache %s not written", cache));
        }
    }
    return picture;
}

void TFraLayoutEditorBackgroundCreator::Execute(const TPluginProjektPageLayout &layout, int z, int pageWidth,
                                                int pageHeight)
{
    // The old page image is taken out so that its memory can be used again if size and format
    // still match. Both members stay null until the work is done, so an exception while loading
    // leaves no outdated picture behind.
    QImage page = std::move(PageBitmap);
    PageBitmap = QImage();
    OverlayBitmap = QImage();
    if (z <= 0)
        z = 1;
    const bool spread = layout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
    const bool portrait = layout.ViewOrientation == TViewOrientation::voPortrait;
    const int w = static_cast<int>(RoundHalfEven(static_cast<double>(pageWidth) / z));
    const int h = static_cast<int>(RoundHalfEven(static_cast<double>(pageHeight) / z));
    std::vector<TPluginProjektPageLayoutSide *> sides;
    if (spread) {
        sides.push_back(layout.GetSide(TPluginProjektPageLayoutSideType::stLeft));
        sides.push_back(layout.GetSide(TPluginProjektPageLayoutSideType::stRight));
    } else {
        sides.push_back(layout.GetSide(TPluginProjektPageLayoutSideType::stSingle));
    }
    if (page.size() != QSize(w * static_cast<int>(sides.size()), h) || page.format() != QImage::Format_RGB32)
        page = QImage(w * static_cast<int>(sides.size()), h, QImage::Format_RGB32);
    page.fill(Qt::white);
    // A side without a background keeps w here, which makes the overlay ratio below 1, so its
    // overlay is shown whole.
    std::vector<int> scaledWidths(sides.size(), w);
    {
        QPainter p(&page);
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const auto *side = sides[i];
            if (!side || side->Background.FileName.isEmpty())
                continue;
            const int factor = side->Background.DoubleSided ? 2 : 1;
            // A double-sided background is scaled to the full spread and each page takes its outer
            // w columns. With pageWidth 2101 and z 2, w is 1050 and sw is 2101: the left page
            // shows columns 0 to 1049, the right one starts at 1051.
            const int sw = static_cast<int>(RoundHalfEven(static_cast<double>(pageWidth) * factor / z));
            const QImage scaled = LoadScaled(side->GetBackgroundFilename(), sw, h, portrait);
            scaledWidths[i] = scaled.width();
            if (i == 0)
                p.drawImage(QPoint(0, 0), scaled, QRect(0, 0, w, h));
            else
                p.drawImage(QPoint(w, 0), scaled, QRect(scaled.width() - w, 0, w, h));
        }
    }
    bool anyOverlay = false;
    for (const auto *side : sides)
        anyOverlay = anyOverlay || (side && side->Background.HasOverlay());
    if (anyOverlay) {
        QImage overlay(page.size(), QImage::Format_ARGB32);
        overlay.fill(0);
        QPainter p(&overlay);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const auto *side = sides[i];
            if (!side || !side->Background.HasOverlay())
                continue;
            // RGB32 drops the picture's own alpha, so transparency depends on the colour key
            // alone.
            QImage picture = ReadScreenPicture(side->GetOverlayFilename()).convertToFormat(QImage::Format_RGB32);
            if (portrait)
                picture = picture.transformed(QTransform().rotate(90));
            // The overlay is cut in the same proportion as the background. If the background is
            // 2100 wide for a page of 1050, the ratio is 0.5, and an overlay 3000 wide gives a
            // strip of 1500, taken from column 1500 on the right page.
            const double ratio = scaledWidths[i] > 0 ? static_cast<double>(w) / scaledWidths[i] : 1.0;
            const int stripWidth = static_cast<int>(RoundHalfEven(ratio * picture.width()));
            // The right page shows the right part: all of a single-width picture,
            // the right half of a double-width one.
            const int sx = i == 0 ? 0 : std::max(picture.width() - stripWidth, 0);
            p.drawImage(QRect(static_cast<int>(i) * w, 0, w, h), picture, QRect(sx, 0, stripWidth, picture.height()));
        }
        // Painting has to be finished before the pixels are rewritten through scanLine.
        p.end();
        // Pixels with a zero channel are the transparent key of overlay pictures.
        for (int y = 0; y < overlay.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            for (int x = 0; x < overlay.width(); ++x) {
                const QRgb c = line[x];
                // One zero channel is enough: (200, 0, 50) becomes transparent, while (1, 1, 1)
                // stays and is made opaque. Pixels no side painted are 0 already and remain so.
                line[x] = (qRed(c) && qGreen(c) && qBlue(c)) ? (c | 0xFF000000u) : 0u;
            }
        }
        OverlayBitmap = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    PageBitmap = std::move(page);
}

// --- painters ----------------------------------------------------------------------

void TFralayoutEditorRasterPainter::Paint(QImage &bitmap, unsigned, int step) const
{
    // A step of zero or less would never carry the loops below to their end.
    if (step <= 0)
        return;
    QPainter p(&bitmap);
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
    const TAreaRect &r = m_pageRect;
    for (int x = r.Left; x <= r.Right - 1; x += step)
        p.drawLine(x, r.Top, x, r.Bottom - 1);
    for (int y = r.Top; y <= r.Bottom - 1; y += step)
        p.drawLine(r.Left, y, r.Right - 1, y);
}

void TFraLayoutEditorOverlayPainter::Paint(QImage &bitmap, unsigned, const TAreaRect &pageRect) const
{
    if (m_overlay.isNull())
        return;
    QPainter p(&bitmap);
    // The overlay is drawn pixel for pixel, so it must already have the scale of pageRect.
    p.drawImage(pageRect.Left, pageRect.Top, m_overlay);
}

void TFraLayoutEditorOverlayElementPainter::Paint(QImage &bitmap, unsigned, const TAreaRect &pageRect,
                                                  const QStringList &skinVariables) const
{
    try {
        const int z = m_zoom > 0 ? m_zoom : 1;
        QPainter p(&bitmap);
        for (const auto &e : m_elements) {
            // An element with an empty condition is always drawn. A condition that throws ends the
            // whole pass, with the elements before it already on the bitmap.
            if (!e.RenderIf.isEmpty() && !TSkinExpression::Compile(e.RenderIf).Evaluate(&skinVariables))
                continue;
            p.setPen(QPen(SkinValues::RgbToQColor(e.Color), 0));
            const int x0 = pageRect.Left + e.Left / z;
            const int y0 = pageRect.Top + e.Top / z;
            // Integer division may give 0, as for a thickness of 3 at zoom 4, so at least one
            // pixel row or column is kept.
            const int n = std::max(e.Thick / z, 1);
            if (e.IsHorizontal()) {
                // Unlike the thickness, a length may round to 0, as 2 at zoom 4 does, and then
                // nothing is drawn; without the check in the loop the end point would lie before
                // the start.
                const int len = static_cast<int>(RoundHalfEven(static_cast<double>(e.Width) / z));
                for (int i = 0; i < n; ++i)
                    if (len > 0)
                        p.drawLine(x0, y0 + i, x0 + len - 1, y0 + i);
            } else {
                const int len = static_cast<int>(RoundHalfEven(static_cast<double>(e.Height) / z));
                for (int i = 0; i < n; ++i)
                    if (len > 0)
                        p.drawLine(x0 + i, y0, x0 + i, y0 + len - 1);
            }
        }
    } catch (const std::exception &e) {
        throw ApplicationException(QStringLiteral("TFraLayoutEditorOverlayElementPainter.Execute"), e);
    }
}

TFraLayoutEditorDoubleSidedPainter::TFraLayoutEditorDoubleSidedPainter(const TPluginProjektPageLayout *layout,
                                                                       const TAreaRect &pageRect)
    : m_layout(layout), m_pageRect(pageRect)
{
    // Paint uses the layout and its left and right sides without checking the layout again, so it
    // relies on this refusal. Only the pointer is kept: the layout must outlive the painter.
    if (!layout || layout->GetSided() != TPluginProjektPageLayoutSideMode::smDouble)
        throw ApplicationException(
            QStringLiteral("TFraLayoutEditorDoubleSidedPainter.Create: PageLayout has to be Double Sided"));
}

void TFraLayoutEditorDoubleSidedPainter::Paint(QImage &bitmap, unsigned flags,
                                               TPluginProjektPageLayoutSideType activeSide) const
{
    const int l = m_pageRect.Left, t = m_pageRect.Top, r = m_pageRect.Right, b = m_pageRect.Bottom;
    const int half = (r - l) / 2;
    // Bit 2 of the flags leaves out the hatching and the frame of the active side; the white cover
    // of disabled sides and the fold line are drawn either way.
    const bool clean = flags & 2;
    QPainter p(&bitmap);
    const auto *left = m_layout->GetSide(TPluginProjektPageLayoutSideType::stLeft);
    const auto *right = m_layout->GetSide(TPluginProjektPageLayoutSideType::stRight);
    // Each half reaches one pixel beyond the page. With l = 10 and r = 210 the left one covers
    // columns 9 to 110 and the right one 110 to 210, so they share the middle column.
    const TAreaRect sideRects[2] = {{l - 1, t - 1, l + half + 1, b + 1}, {r - half, t - 1, r + 1, b + 1}};
    const bool disabled[2] = {left && !left->Enabled, right && !right->Enabled};
    for (int i = 0; i < 2; ++i) {
        if (!disabled[i])
            continue;
        const TAreaRect &s = sideRects[i];
        // The hatch brush paints only its lines, so the white fill is needed to hide the page
        // beneath.
        p.fillRect(QRect(s.Left, s.Top, Width(s), Height(s)), Qt::white);
        if (!clean)
            p.fillRect(QRect(s.Left, s.Top, Width(s), Height(s)), QBrush(QColor(0xC0, 0xC0, 0xC0), Qt::DiagCrossPattern));
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        FrameRect(p, s.Left, s.Top, s.Right, s.Bottom);
    }
    // The fold follows the middle of the bitmap, not of m_pageRect, so the two agree only while
    // the page is centred. It is drawn after the fills, which would otherwise cover it.
    const int fold = static_cast<int>(RoundHalfEven(bitmap.width() / 2.0));
    p.setPen(QPen(Qt::black, 0, Qt::DotLine));
    p.drawLine(fold, 0, fold, bitmap.height() - 1);
    if (!clean) {
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        // The outer edges lie one pixel further out than the frame of a disabled side, so both
        // stay visible. Any other side type gets no frame.
        if (activeSide == TPluginProjektPageLayoutSideType::stLeft)
            FrameRect(p, l - 2, t - 2, l + half + 1, b + 2);
        else if (activeSide == TPluginProjektPageLayoutSideType::stRight)
            FrameRect(p, r - half, t - 2, r + 2, b + 2);
    }
}

} // namespace pelvaro
