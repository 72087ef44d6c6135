/*
 * Draws a border's overlay or mask into a bitmap from the pictures in the border's folder.
 * TLayoutEditorBorderRenderer first looks for separate corner and edge pictures, which
 * TImageBorderMaskCreator joins into a frame; without them it lets
 * TImageBorderResolutionFileFinder choose one finished overlay picture.
 * TLayoutEditorBorderMaskRenderer uses the same finder for mask pictures. Each way ends by
 * stretching the picture over the whole bitmap, or by filling in a neutral result when no file
 * fits. Errors are wrapped at each level with the name of the step.
 */
#include "plugin/common/borders/uimageborderrenderer.h"

#include "gui/skin/uskinvalues.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/image/uimagesize.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace pelvaro {

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A parameter value becomes part of a file name only when it is a plain name.
bool UsableValue(const QString &value)
{
    return !value.isEmpty() && TPluginProjektDefinition::IsPlainFolderName(value);
}

QImage LoadPicture(const QString &path)
{
    QImageReader reader(path);
    // The content decides the format, so a picture with the wrong file extension can still be
    // read.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(Format("Border picture %s could not be read: %s", path, reader.errorString()));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Draws the picture stretched over the whole target, its pixels (alpha
// included) replacing the target's.
void StretchOver(const QImage &picture, QImage &target)
{
    const QImage scaled = picture.size() == target.size()
        ? picture
        : picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&target);
    // Source mode copies the alpha as well. Normal blending would let the target's old pixels show
    // through the transparent parts of the border.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, scaled.convertToFormat(QImage::Format_ARGB32));
}

enum class Aspect { Portrait, Square, Landscape };

// Ratios from 0.95 to 1.05 count as square: 1000 by 1050 is about 0.952 and so square, 900 by 1000
// is 0.9 and so portrait. A height of 0 is treated as square.
Aspect AspectOf(int w, int h)
{
    const double r = h > 0 ? static_cast<double>(w) / h : 1.0;
    if (r < 0.95)
        return Aspect::Portrait;
    if (r <= 1.05)
        return Aspect::Square;
    return Aspect::Landscape;
}

// Works directly on 32-bit pixels, so the element must be in ARGB32, as LoadPicture delivers it.
void Recolor(QImage &element, TImageBorderColorMode mode, const QColor &color)
{
    const QRgb rgb = color.rgb() & 0xffffff;
    for (int y = 0; y < element.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(element.scanLine(y));
        for (int x = 0; x < element.width(); ++x) {
            const QRgb p = line[x];
            switch (mode) {
            case TImageBorderColorMode::cmTransparent:
                // The alpha stays and the colour is replaced, so soft edges keep their
                // transparency.
                line[x] = (p & 0xff000000u) | rgb;
                break;
            case TImageBorderColorMode::cmMultiply: {
                // Fully transparent pixels stay as they are; every other pixel becomes opaque
                // below.
                if (qAlpha(p) == 0)
                    break;
                // The weights add up to 256, so white keeps the full 255. A grey of 128 gives
                // intensity 128, and a red of 200 in the chosen colour then becomes 200 * 128 /
                // 255 = 100.
                const int intensity = (61 * qRed(p) + 174 * qGreen(p) + 21 * qBlue(p)) / 256;
                line[x] = qRgba(color.red() * intensity / 255, color.green() * intensity / 255,
                                color.blue() * intensity / 255, 255);
                break;
            }
            }
        }
    }
}

} // namespace

// Splits the name without its extension at the underscores. Three or more parts give the parameter
// value and then the size, two parts give just the size, and parts after the third are ignored.
// "mask_gold_S.png" thus has the value "gold" and the size text "S". A value that itself contains
// an underscore would shift the size.
TImageBorderResolutionFileParameter TImageBorderResolutionFileParameter::FromFilename(const QString &filename)
{
    try {
        TImageBorderResolutionFileParameter p;
        p.Filename = filename;
        const int dot = filename.lastIndexOf(u'.');
        const QStringList parts = (dot > 0 ? filename.left(dot) : filename).split(u'_');
        QString size;
        if (parts.size() >= 3) {
            p.ParameterValue = parts.at(1);
            size = parts.at(2);
        } else if (parts.size() == 2) {
            size = parts.at(1);
        }
        const TImageSize s = TImageSize::CreateFromString(size);
        p.Width = s.Width();
        p.Height = s.Height();
        return p;
    } catch (const std::exception &e) {
        throw CreateFmt("TImageBorderResolutionFileParameter.FromFilename", e);
    }
}

void TImageBorderResolutionFileFinder::Execute(int width, int height, const QString &folder,
                                               const QString &parameterValue)
{
    // Goes into the error text to show how far the search had come: 1 while reading names, 2 while
    // sorting, 3 when taking the result.
    int step = 0;
    try {
        const QString prefix = FileType == TImageBorderResolutionFileType::rftMask ? QStringLiteral("mask")
                                                                                  : QStringLiteral("overlay");
        LogDebug(QStringLiteral("Finding resolution file %1 for area %2,%3").arg(prefix).arg(width).arg(height));
        Candidates.clear();
        ResultFilename.clear();
        step = 1;
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &name : files) {
            // The prefix is compared with regard to case, the parameter value below without.
            if (!name.startsWith(prefix))
                continue;
            TImageBorderResolutionFileParameter p = TImageBorderResolutionFileParameter::FromFilename(name);
            // Files without a value are kept for any parameter, as a fallback when no file carries
            // the wanted one.
            if (p.ParameterValue.isEmpty() || p.ParameterValue.compare(parameterValue, Qt::CaseInsensitive) == 0)
                Candidates.push_back(std::move(p));
        }
        step = 2;
        const Aspect target = AspectOf(width, height);
        const auto d = [width, height](const TImageBorderResolutionFileParameter &c) {
            // The mean of both scale factors, less one; 0 or more means large enough on average.
            // For an area of 1000 by 800, a file of 1200 by 1000 gives (1.2 + 1.25) / 2 - 1 =
            // 0.225. The max calls prevent a division by zero.
            return (static_cast<double>(c.Width) / std::max(width, 1) + static_cast<double>(c.Height) / std::max(height, 1))
                / 2.0 - 1.0;
        };
        // A matching parameter value counts first, then the same aspect class as the area, then
        // being large enough. Among files large enough the closest wins: 0.225 goes before 1.0, so
        // less is scaled away. Files equal in everything keep their order by name, because the
        // sort is stable.
        std::stable_sort(Candidates.begin(), Candidates.end(),
                         [&](const TImageBorderResolutionFileParameter &a, const TImageBorderResolutionFileParameter &b) {
                             const bool pa = !a.ParameterValue.isEmpty();
                             const bool pb = !b.ParameterValue.isEmpty();
                             if (pa != pb)
                                 return pa;
                             const bool sa = AspectOf(a.Width, a.Height) == target;
                             const bool sb = AspectOf(b.Width, b.Height) == target;
                             if (sa != sb)
                                 return sa;
                             const double da = d(a);
                             const double db = d(b);
                             if ((da >= 0) != (db >= 0))
                                 return da >= 0;
                             return da < db;
                         });
        step = 3;
        // With no candidate ResultFilename stays empty, which the renderers read as no picture for
        // this border.
        if (!Candidates.empty()) {
            ResultFilename = WithSeparator(folder) + Candidates.front().Filename;
            LogDebug(QStringLiteral("Using resolutionfile %1").arg(ResultFilename));
        }
    } catch (const std::exception &e) {
        throw CreateFmt("TImageBorderResolutionFileFinder.Execute (DebugFortschritt %d)", e, step);
    }
}

// The upper left corner stands for the whole set. If it exists but another piece does not, Execute
// raises an error instead of falling back to a finished picture.
bool TImageBorderMaskCreator::HasElements(const QString &folder, const QString &parameterValue)
{
    if (UsableValue(parameterValue)
        && QFileInfo::exists(PathIgnoringCase(folder, QStringLiteral("lo_%1.png").arg(parameterValue))))
        return true;
    return QFileInfo::exists(PathIgnoringCase(folder, QStringLiteral("lo.png")));
}

void TImageBorderMaskCreator::Execute(int width, int height, const QString &folder, const QString &parameterValue,
                                      bool colorize, TImageBorderColorMode colorMode, const QColor &color)
{
    // Negative sizes become 0, which makes Result a null image.
    Result = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    Result.fill(Qt::transparent);
    // The suffix is settled once by the "lo" picture, with the same test as in HasElements, and
    // then applies to all eight pieces. Plain pieces and pieces of a variant are therefore not
    // mixed.
    QString suffix;
    if (UsableValue(parameterValue)
        && QFileInfo::exists(PathIgnoringCase(folder, QStringLiteral("lo_%1.png").arg(parameterValue))))
        suffix = u'_' + parameterValue;
    const auto element = [&](const char *name) {
        QImage image = LoadPicture(PathIgnoringCase(folder, QString::fromLatin1(name) + suffix + QStringLiteral(".png")));
        if (colorize)
            Recolor(image, colorMode, color);
        return image;
    };
    // Loaded before the size is tested, so a missing piece raises an error even when there is
    // nothing to draw.
    const QImage lo = element("lo"), ro = element("ro"), lu = element("lu"), ru = element("ru");
    const QImage o = element("o"), u = element("u"), l = element("l"), r = element("r");
    // A QPainter cannot draw on a null image.
    if (Result.isNull())
        return;
    const int W = Result.width();
    const int H = Result.height();
    QPainter painter(&Result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, lo);
    painter.drawImage(W - ro.width(), 0, ro);
    painter.drawImage(0, H - lu.height(), lu);
    painter.drawImage(W - ru.width(), H - ru.height(), ru);
    // Edges tiled between the corners, the last tile cut where the far corner begins.
    const auto tileAcross = [&painter](const QImage &tile, int from, int to, int y) {
        // A tile without width would not move x forward, and the loop would not end.
        if (tile.width() <= 0)
            return;
        // From 40 to 240 with a tile 90 wide, tiles start at 40, 130 and 220, and the last is cut
        // to 20. When the corners already meet, from is not below to and nothing is drawn.
        for (int x = from; x < to; x += tile.width())
            painter.drawImage(QPoint(x, y), tile, QRect(0, 0, std::min(tile.width(), to - x), tile.height()));
    };
    const auto tileDown = [&painter](const QImage &tile, int from, int to, int x) {
        if (tile.height() <= 0)
            return;
        for (int y = from; y < to; y += tile.height())
            painter.drawImage(QPoint(x, y), tile, QRect(0, 0, tile.width(), std::min(tile.height(), to - y)));
    };
    // Each edge runs between the sizes of its own two corners, so corners may differ in size. The
    // lower and right edges are set back by their own thickness to end flush with the frame.
    tileAcross(o, lo.width(), W - ro.width(), 0);
    tileAcross(u, lu.width(), W - ru.width(), H - u.height());
    tileDown(l, lo.height(), H - lu.height(), 0);
    tileDown(r, ro.height(), H - ru.height(), W - r.width());
}

void TLayoutEditorBorderRenderer::Execute(const TPluginProjektPageLayoutAreaBorder &areaBorder,
                                          const TImageBorder &imageBorder, QImage &bitmap, int width,
                                          int height) const
{
    try {
        if (bitmap.format() != QImage::Format_ARGB32)
            bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
        const QString folder = imageBorder.GetPath();
        // Separate pieces take precedence over finished overlay pictures, as they fit any size
        // without distorting the corners.
        if (TImageBorderMaskCreator::HasElements(folder, areaBorder.Parameter)) {
            try {
                TImageBorderMaskCreator creator;
                // The given size counts only when both values are positive, otherwise the bitmap's
                // own size is used. The frame is built at that size and then stretched: at 2000 by
                // 1000 for a bitmap of 500 by 250, corners and edges appear at a quarter of their
                // size.
                const int w = width > 0 && height > 0 ? width : bitmap.width();
                const int h = width > 0 && height > 0 ? height : bitmap.height();
                creator.Execute(w, h, folder, areaBorder.Parameter, imageBorder.ColorSupport, imageBorder.ColorMode,
                                SkinValues::ToQColor(areaBorder.Color));
                StretchOver(creator.Result, bitmap);
            } catch (const std::exception &e) {
                throw CreateFmt("TLayoutEditorBorderRenderer.BuildFromElements", e);
            }
            return;
        }
        try {
            TImageBorderResolutionFileFinder finder(TImageBorderResolutionFileType::rftOverlay);
            finder.Execute(bitmap.width(), bitmap.height(), folder, areaBorder.Parameter);
            // No overlay file means a fully transparent bitmap, not an error. The Pictures
            // callback, when set, supplies the picture in place of reading the file here.
            if (finder.ResultFilename.isEmpty())
                bitmap.fill(Qt::transparent);
            else
                StretchOver(Pictures ? Pictures(finder.ResultFilename) : LoadPicture(finder.ResultFilename), bitmap);
        } catch (const std::exception &e) {
            throw CreateFmt("TLayoutEditorBorderRenderer.BuildFromImage", e);
        }
    } catch (const std::exception &e) {
        throw CreateFmt("TLayoutEditorBorderRenderer.Execute", e);
    }
}

void TLayoutEditorBorderMaskRenderer::Execute(const TPluginProjektPageLayoutAreaBorder &areaBorder,
                                              const TImageBorder &imageBorder, QImage &bitmap) const
{
    try {
        // The loop below treats each line as 32-bit pixels, which other formats would not match.
        if (bitmap.format() != QImage::Format_ARGB32)
            bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
        TImageBorderResolutionFileFinder finder(TImageBorderResolutionFileType::rftMask);
        finder.Execute(bitmap.width(), bitmap.height(), imageBorder.GetPath(), areaBorder.Parameter);
        // Without a mask file nothing is to be cut: the alpha of each pixel is set to opaque and
        // its colour left alone.
        if (finder.ResultFilename.isEmpty()) {
            for (int y = 0; y < bitmap.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
                for (int x = 0; x < bitmap.width(); ++x)
                    line[x] |= 0xff000000u;
            }
            return;
        }
        StretchOver(LoadPicture(finder.ResultFilename), bitmap);
    } catch (const std::exception &e) {
        throw CreateFmt("TLayoutEditorBorderMaskRenderer.Execute", e);
    }
}

} // namespace pelvaro
