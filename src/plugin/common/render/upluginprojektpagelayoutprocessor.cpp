/*
 * Turns the enabled sides of a page layout into picture files. Execute prepares the folders and
 * the shared state, then calls ProcessSide for each side: the renderer paints all pieces over the
 * background into one page, while the cutter delivers the pieces as separate files. Both hand
 * working copies of the areas, moved to the side's origin, to CutLayoutArea, which collects the
 * finished cutters, and both take their names from BuildFileName. Definition and PageLayout are
 * set by Execute and dereferenced without a check further down, so ProcessSide depends on Execute
 * having run. Names of finished files gather in Files, which is emptied and its files deleted when
 * a side fails.
 */
#include "plugin/common/render/upluginprojektpagelayoutprocessor.h"

#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "plugin/common/render/upluginprojektpagelayoutbackgroundcomposer.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/ulogfile.h"
#include "system/uworkstop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pelvaro {

using ImageLibrary::TDecodedImage;
using ST = TPluginProjektPageLayoutSideType;

namespace {

// The suffix with its dot, ".jpg" for "a.b.jpg"; a name without a suffix gives an empty text and
// not a lone dot.
QString Extension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// Keeps a minus sign out of file names: 25 gives "P0025", -7 gives "N0007" and 0 gives "P0000".
// Values above 9999 make the field longer and are not cut.
QString SignedField(int value)
{
    return (value >= 0 ? QStringLiteral("P") : QStringLiteral("N")) + QStringLiteral("%1").arg(std::abs(value), 4, 10, QLatin1Char('0'));
}

// Only these areas count as spanning a spread in the page cutter; a turned picture is cut for each
// side separately.
bool IsUnrotatedImageArea(const TPluginProjektPageLayoutArea &area)
{
    return area.Rotation == 0 && dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area);
}

// The pixel loops below read scan lines as 32-bit QRgb values, and in this format the alpha can be
// replaced without touching the colour.
QImage ToArgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// An opaque white page (a background of the page's size is the page itself).
QImage NewPage(const QSize &size)
{
    QImage page = NewPixels(size, QImage::Format_RGB32);
    if (page.isNull())
        throw Exception(Format("No memory for a page of %dx%d", size.width(), size.height()));
    page.fill(Qt::white);
    return page;
}

// The print density set on the page itself, so writing it copies nothing.
void SetDensity(QImage &page, int dpi)
{
    // Without a known density the page keeps the one it was created with.
    if (dpi <= 0)
        return;
    // Qt counts dots per metre: 300 dpi / 0.0254 is 11811.02, rounded to 11811.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    page.setDotsPerMeterX(dpm);
    page.setDotsPerMeterY(dpm);
}

// The piece's alpha from the mask cutter's file: the part of the mask under
// the piece (its grey levels for a JPEG-rendered overlay).
void MaskPiece(QImage &piece, const TLayoutCutter &pieceCutter, const TLayoutCutter &maskCutter, bool greyAsAlpha)
{
    int px = pieceCutter.ImageLeft;
    int py = pieceCutter.ImageTop;
    const QRect maskRect(maskCutter.ImageLeft, maskCutter.ImageTop, maskCutter.NewImageWidth,
                         maskCutter.NewImageHeight);
    // For a turned piece the offset is needed in the mask's own upright frame, so the piece's
    // centre is turned back by the mask's angle. The corner then follows from the centre: a centre
    // at x = 150 with a width of 100 gives px = 100.
    if (pieceCutter.AreaRotation != 0) {
        const QPoint centre = TPluginLayoutAreaRotation::RotatePointAbout(
            QPoint(px + piece.width() / 2, py + piece.height() / 2), maskRect,
            -TPluginLayoutAreaRotation(maskRect, pieceCutter.AreaRotation).Angle());
        px = centre.x() - piece.width() / 2;
        py = centre.y() - piece.height() / 2;
    }
    QImage mask = maskCutter.Pixels;
    // A cutter that kept its pixels in memory needs no file; otherwise the mask is read from disk.
    if (mask.isNull()) {
        QImageReader reader(maskCutter.DestFilename);
        // Mask files carry endings such as ".msk" that name no picture format, so the reader has
        // to go by the content.
        reader.setDecideFormatFromContent(true);
        mask = reader.read();
        if (mask.isNull())
            throw Exception(Format("Mask %s cannot be read: %s", maskCutter.DestFilename, reader.errorString()));
    }
    mask = ToArgb(mask);
    if (greyAsAlpha) {
        for (int y = 0; y < mask.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb p = line[x];
                // The weights add up to 256, so white gives alpha 255 and black 0, while pure red
                // gives 61 * 255 / 256 = 60.
                line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), (61 * qRed(p) + 174 * qGreen(p) + 21 * qBlue(p)) / 256);
            }
        }
    }
    QImage alpha(piece.size(), QImage::Format_ARGB32);
    // Pixels on which no mask is drawn keep alpha 0 and make the piece transparent there.
    alpha.fill(Qt::transparent);
    {
        const QRect from(std::max(px - maskRect.x(), 0), std::max(py - maskRect.y(), 0),
                         px + piece.width() - maskRect.x() - std::max(px - maskRect.x(), 0),
                         py + piece.height() - maskRect.y() - std::max(py - maskRect.y(), 0));
        QPainter painter(&alpha);
        // Source mode takes the mask's pixels over as they are, alpha included, with no blending.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), mask, from);
    }
    for (int y = 0; y < piece.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
        const auto *a = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
        // Colour stays and alpha is replaced: 0xff123456 under a mask alpha of 0x80 becomes
        // 0x80123456. The piece must already be 32-bit with alpha, which ProcessSide ensures with
        // ToArgb.
        for (int x = 0; x < piece.width(); ++x)
            line[x] = (line[x] & 0x00ffffffu) | (a[x] & 0xff000000u);
    }
}

} // namespace

// ---- the base --------------------------------------------------------------

void TPluginProjektPageLayoutProcessor::Execute(const TPluginProjektDefinition &definition,
                                                TPluginProjektPageLayout &pageLayout, const QString &exportPrefix,
                                                int jobNumber)
{
    // Runs before the try block, so a folder that cannot be created leaves Files as it was. An
    // empty folder name means not set and is skipped.
    for (const QString &folder : {Context.CutDirectory, OutputDirectory})
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            throw EInOutError(Format("%s.Execute: cut folder %s cannot be created", ClassName(), folder));
    // Only the addresses are kept: both objects must outlive the calls that use them, and they are
    // not reset at the end.
    Definition = &definition;
    PageLayout = &pageLayout;
    ExportPrefix = exportPrefix;
    JobNumber = jobNumber;
    // The area processors reach the cache through Context. It is cleared on both ways out, so
    // nothing cached for this layout is carried into the next run.
    Context.CutterCache = &m_cutterCache;
    try {
        for (ST type : SidesToProcess(definition, pageLayout))
            if (OnlySides.isEmpty() || OnlySides.contains(type))
                ProcessSide(pageLayout, type, PageCounter);
    } catch (...) {
        m_cutterCache.Clear();
        // the pages made before the failure go with it: none of them is an order
        for (const QString &file : std::as_const(Files))
            QFile::remove(file);
        // Files is not emptied when Execute starts, so on an object used several times this also
        // covers the files of earlier runs.
        Files.clear();
        throw;
    }
    m_cutterCache.Clear();
}

QList<ST> TPluginProjektPageLayoutProcessor::SidesToProcess(const TPluginProjektDefinition &definition,
                                                             const TPluginProjektPageLayout &pageLayout)
{
    // A side counts only if both the definition and the layout have its type and the layout
    // enables it; the result follows the definition's order, which becomes the page order.
    const QList<ST> layoutTypes = GetSideTypes(pageLayout.GetSided());
    QList<ST> sides;
    for (ST type : GetSideTypes(definition.Sided)) {
        const TPluginProjektPageLayoutSide *side = layoutTypes.contains(type) ? pageLayout.GetSide(type) : nullptr;
        if (side && side->Enabled)
            sides << type;
    }
    return sides;
}

void TPluginProjektPageLayoutProcessor::CutLayoutArea(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                                                      const TPluginProjektPageLayoutBackground &sideBackground,
                                                      std::vector<std::unique_ptr<TLayoutCutter>> &cutters)
{
    try {
        bool accepted = false;
        const QString areaClass = area.ClassName();
        // The search goes on after a match, so one area can give several cutters. Their order is
        // kept, and the renderer depends on it: a mask has to come before the piece it belongs to.
        for (const TPluginProjektPageLayoutProcessorAreaMapping &mapping : ProcessorAreaMappings()) {
            if (mapping.AreaClass != areaClass || !mapping.Accept(area, Context))
                continue;
            // Set before the processor runs, so an area that was accepted but yielded no file is
            // not taken for an unmapped class.
            accepted = true;
            auto processor = mapping.Create(Context, *Definition, *PageLayout);
            auto cutter = std::make_unique<TLayoutCutter>();
            processor->Execute(area, spansSpread, sideBackground, *cutter);
            // Cutters that did not finish or have no file name are dropped here, so callers can
            // rely on both.
            if (cutter->Done && !cutter->DestFilename.isEmpty())
                cutters.push_back(std::move(cutter));
        }
        if (!accepted) {
            if (dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area)) {
                // an empty image area whose border the catalogue lacks: no border, not the order
                LogWarning(Format("%s.CutLayoutArea: image area %d has nothing to deliver (border '%s' unavailable)",
                                  ClassName(), area.ListIndex,
                                  dynamic_cast<const TPluginProjektPageLayoutImageArea &>(area).Border.Id));
                return;
            }
            throw Exception(Format("%s.CutLayoutArea: no mapping to ProcessorAreaClass found for class %s",
                                   ClassName(), areaClass));
        }
    } catch (const EAbort &) {
        // A stop passes through unwrapped, so callers can still tell it from an error by its type.
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.CutLayoutArea", e, ClassName());
    }
}

QString TPluginProjektPageLayoutProcessor::BuildFileName(const QString &layoutId, const QString &backgroundId,
                                                         int pageNr, int areaNr, int left, int top, int rotation,
                                                         bool correction, const QString &ext) const
{
    // Prefix "A", job 7, definition "D1", page 3, layout "L", background "B", area 2 at -5/12
    // turned by 90 gives "A_007_D1_03_L_B_2_N0005P0012P90.jpg", provided there is no project tag
    // and correction is true.
    QString name = QStringLiteral("%1_%2_%3_%4_%5_%6_%7_")
                       .arg(ExportPrefix)
                       .arg(JobNumber, 3, 10, QLatin1Char('0'))
                       .arg(Definition ? Definition->Id : QString())
                       .arg(pageNr, 2, 10, QLatin1Char('0'))
                       .arg(layoutId, backgroundId)
                       .arg(areaNr);
    name += SignedField(left) + SignedField(top);
    if (rotation != 0)
        name += (rotation > 0 ? QStringLiteral("P") : QStringLiteral("N")) + QString::number(std::abs(rotation));
    if (!ProjectTag.isEmpty())
        name += u'_' + ProjectTag;
    // The mark stands for a piece or page without correction; correction is the normal case and
    // leaves no trace in the name.
    if (!correction)
        name += QStringLiteral("_NC");
    name += ext;
    // Ids and tags come from projects and downloads: they never leave the cut folder.
    if (!TPluginProjektDefinition::IsPlainFolderName(name))
        throw Exception(Format("%s.BuildFileName: '%s' is not a plain file name", ClassName(), name));
    // OutputDirectory wins over the cut folder when it is set.
    return QDir(OutputDirectory.isEmpty() ? Context.CutDirectory : OutputDirectory).filePath(name);
}

bool TPluginProjektPageLayoutProcessor::AreaSpansSides(const TPluginProjektDefinition &definition,
                                                       const TPluginProjektPageLayout &pageLayout) const
{
    // Works from the definition passed in and not from the member, so it can be asked before
    // Execute has run.
    const QList<ST> sides = SidesToProcess(definition, pageLayout);
    for (const auto &area : pageLayout.Areas) {
        const TPluginLayoutAreaRotation rotation(QRect(area->Left, area->Top, area->Width, area->Height),
                                                 area->Rotation);
        int on = 0;
        for (ST type : sides) {
            // Both sides share one coordinate system in which the right one starts at PageWidth.
            // With pages 1000 wide, an area at 900 with a width of 200 meets both sides, so the
            // count reaches 2.
            const int x0 = type == ST::stRight ? pageLayout.PageWidth : 0;
            on += rotation.IntersectsRect(QRect(x0, 0, definition.Width, definition.Height)) ? 1 : 0;
        }
        if (on > 1)
            return true;
    }
    return false;
}

QRect TPluginProjektPageLayoutProcessor::SideRect(const TPluginProjektPageLayout &layout, ST type) const
{
    // The offset comes from the layout, but the size from the definition, so Definition must be
    // set.
    const int x0 = type == ST::stRight ? layout.PageWidth : 0;
    return QRect(x0, 0, Definition->Width, Definition->Height);
}

// ---- the page renderer -----------------------------------------------------

QImage TPluginProjektPageLayoutRenderer::PageBackground(const QString &fileName, int page) const
{
    try {
        // With a shared store the decoded picture is reused between pages, so the caller must not
        // write into its pixels.
        if (Context.Backgrounds)
            return Context.Backgrounds->Get(fileName);
        // The memory needed is checked before decoding, so an oversized picture is refused by name
        // and not in the middle of the read.
        ImageLibrary::CheckDecodeMemory(CheckPictureWhole(fileName), fileName);
        return ReadPicture(fileName);
    } catch (const std::exception &e) {
        // a lack of memory is no fault of the picture
        if (IsOutOfResources(e))
            throw;
        // Wraps the error with the page number; the function has no return after it and relies on
        // this call to throw.
        ThrowPictureUnusable(fileName, page, e);
    }
}

void TPluginProjektPageLayoutRenderer::ProcessSide(TPluginProjektPageLayout &pageLayout, ST sideType,
                                                   int &pageCounter)
{
    try {
        const TPluginProjektPageLayoutSide *side = pageLayout.GetSide(sideType);
        const QRect sideRect = SideRect(pageLayout, sideType);
        const int x0 = sideRect.x();
        // Counted before use, and also for a side that has no areas; names and messages for this
        // side all use the raised number.
        ++pageCounter;
        Context.PageNumber = pageCounter;
        std::vector<std::unique_ptr<TLayoutCutter>> cutters;
        const int count = static_cast<int>(pageLayout.Areas.size());
        for (int i = 0; i < count; ++i) {
            const TPluginProjektPageLayoutArea &area = *pageLayout.Areas[i];
            const TPluginLayoutAreaRotation rotation(QRect(area.Left, area.Top, area.Width, area.Height), area.Rotation);
            if (!rotation.IntersectsRect(sideRect))
                continue;
            // The layout's area is shared with the other side, so only a copy is moved: on a right
            // side starting at 1000, Left 1200 becomes 200.
            auto copy = area.Create();
            copy->Assign(area);
            copy->Left -= x0;
            Progress(i + 1, count);
            CheckWorkStop();
            // Passed as not spanning, because each page paints its own part and the painter clips
            // what lies outside the page.
            if (copy->HasContent())
                CutLayoutArea(*copy, false, side->Background, cutters);
        }

        // The side has the definition's size (turned for a portrait page); the
        // background is scaled into it, its half when it covers the spread.
        // The page is opaque from the start: opaque pieces are copied onto it
        // as they are read, and it is written without another conversion.
        const bool portrait = pageLayout.ViewOrientation == TViewOrientation::voPortrait;
        const QSize pageSize = portrait ? QSize(Definition->Height, Definition->Width)
                                        : QSize(Definition->Width, Definition->Height);
        QImage page;
        const QString backgroundFile = side->Background.FileName.isEmpty() ? QString() : side->GetBackgroundFilename();
        if (!backgroundFile.isEmpty()) {
            QImage background = PageBackground(backgroundFile, pageCounter);
            const double pageRatio = static_cast<double>(pageSize.width()) / pageSize.height();
            const double ratio = static_cast<double>(background.width()) / background.height();
            // A picture much wider than the page is taken for a spread even without the flag: for
            // a square page the limit is 1.5, so 2000x1000 with ratio 2 is halved.
            if (side->Background.DoubleSided || ratio > pageRatio * 1.5) {
                const int half = background.width() / 2;
                // The right half takes the remainder, so an odd width loses no column: 2001 splits
                // into 1000 and 1001.
                background = sideType == ST::stRight ? background.copy(half, 0, background.width() - half, background.height())
                                                     : background.copy(0, 0, half, background.height());
            }
            if (background.size() == pageSize && background.format() == QImage::Format_RGB32) {
                // the page itself: nothing to scale or blend, its pixels copied
                // (the decoded background is shared by the pages)
                page = NewPixels(pageSize, QImage::Format_RGB32);
                if (page.isNull())
                    throw Exception(Format("No memory for a page of %dx%d", pageSize.width(), pageSize.height()));
                // The two pictures may pad their lines differently; the smaller length keeps the
                // copy inside both.
                const qsizetype bytes = std::min(page.bytesPerLine(), background.bytesPerLine());
                for (int y = 0; y < pageSize.height(); ++y)
                    std::memcpy(page.scanLine(y), background.constScanLine(y), static_cast<size_t>(bytes));
            } else {
                page = NewPage(pageSize);
                QPainter painter(&page);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Stretches the background to the full page without keeping its proportions.
                painter.drawImage(QRect(QPoint(0, 0), pageSize), background);
            }
        } else {
            page = NewPage(pageSize);
        }

        // One uncorrected piece is enough to mark the whole page as uncorrected in its name.
        bool correction = true;
        const TLayoutCutter *pendingMask = nullptr;
        for (const auto &cutter : cutters) {
            CheckWorkStop();
            const QString ext = Extension(cutter->DestFilename).toLower();
            if (ext == QLatin1String(".msk") || ext == QLatin1String(".ovm")) {
                // A mask is not painted; it waits for the next piece. The pointer stays valid
                // because cutters owns the object and no longer grows.
                pendingMask = cutter.get();
                continue;
            }
            QImage piece;
            bool bitTransparency = false;
            if (!cutter->Pixels.isNull()) {
                // as its file would be read: a ".png" without alpha marks key-colour pixels
                piece = std::move(cutter->Pixels);
                bitTransparency = ext == QLatin1String(".png") && !piece.hasAlphaChannel();
            } else if (ext == QLatin1String(".png")) {
                QImageReader reader(cutter->DestFilename);
                reader.setDecideFormatFromContent(true);
                piece = reader.read();
                if (piece.isNull())
                    throw Exception(Format("Piece %s cannot be read: %s", cutter->DestFilename, reader.errorString()));
                bitTransparency = !piece.hasAlphaChannel();
            } else {
                piece = ReadPicture(cutter->DestFilename);
            }
            // A piece with key-colour transparency ignores the waiting mask.
            const bool masked = pendingMask && !bitTransparency;
            if (masked || cutter->AreaRotation != 0)
                piece = ToArgb(piece);
            if (masked)
                MaskPiece(piece, *cutter, *pendingMask, ext == QLatin1String(".ovj"));
            // Cleared even when the piece did not use it, so a mask never reaches a second piece.
            pendingMask = nullptr;
            const QRect target(cutter->ImageLeft, cutter->ImageTop, cutter->NewImageWidth, cutter->NewImageHeight);
            if (cutter->AreaRotation != 0) {
                const TPluginLayoutAreaRotation rotation(target, cutter->AreaRotation);
                rotation.Draw(piece, target, page, true, TLayoutEditorTextRenderer::GetTransparentColor(),
                              bitTransparency, true);
            } else {
                if (bitTransparency) {
                    // key-colour pixels drop out (premultiplied: all of the pixel is 0)
                    piece = piece.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    const QRgb key = TLayoutEditorTextRenderer::GetTransparentColor().rgb() & 0xffffff;
                    for (int y = 0; y < piece.height(); ++y) {
                        auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
                        for (int x = 0; x < piece.width(); ++x)
                            if ((line[x] & 0xffffff) == key)
                                line[x] = 0;
                    }
                } else if (piece.hasAlphaChannel() && !masked) {
                    piece = piece.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                }
                QPainter painter(&page);
                // Drawn at the piece's own pixel size; NewImageWidth and NewImageHeight have no
                // effect on this path.
                painter.drawImage(QPoint(cutter->ImageLeft, cutter->ImageTop), piece);
            }
            if (!cutter->Correction)
                correction = false;
        }
        // The page is written in the background's format, or in the default one if the side has no
        // background.
        const QString ext = backgroundFile.isEmpty() ? TPluginApplicationSettings::GetDefaultImageExtension()
                                                     : Extension(backgroundFile);
        // Area number and position are 0 because the file is the whole page and not a piece of it.
        const QString name = BuildFileName(side->LayoutId, side->Background.Id, pageCounter, 0, 0, 0, 0, correction, ext);
        SetDensity(page, Definition->Dpi);
        CheckWorkStop();
        SavePixels(page, name, Context.QualityFor(name), Definition->Dpi);
        // Added only after saving succeeded, so the list names written pages.
        Files << name;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("error in %s.ProcessSide", e, ClassName());
    }
}

// ---- the page cutter -------------------------------------------------------

void TPluginProjektPageLayoutCutter::ProcessSide(TPluginProjektPageLayout &pageLayout, ST sideType, int &pageCounter)
{
    try {
        const TPluginProjektPageLayoutSide *side = pageLayout.GetSide(sideType);
        const QRect sideRect = SideRect(pageLayout, sideType);
        const bool isDouble = pageLayout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
        // On a single-sided layout the opposite is the side itself with an empty rectangle, which
        // switches off the spread handling below.
        const ST oppositeType = isDouble ? pageLayout.GetOppositeSideType(sideType) : sideType;
        const QRect oppositeRect = isDouble ? SideRect(pageLayout, oppositeType) : QRect();
        const TPluginProjektPageLayoutSide *opposite = isDouble ? pageLayout.GetSide(oppositeType) : nullptr;
        const TPluginProjektPageLayoutSide *left = isDouble ? pageLayout.GetSide(ST::stLeft) : nullptr;
        const bool leftEnabled = isDouble && left && left->Enabled;
        const int x0 = sideRect.x();
        ++pageCounter;
        Context.PageNumber = pageCounter;
        // Remembered to see at the end whether this side delivered anything.
        const int before = static_cast<int>(Files.size());
        // The lab lays the pieces on the side's background: a broken one is
        // refused as the renderer refuses it (one the station lacks is the
        // lab's to have).
        if (!side->Background.FileName.isEmpty()) {
            const QString backgroundFile = side->GetBackgroundFilename();
            if (QFileInfo::exists(backgroundFile))
                CheckPrintPicture(backgroundFile, pageCounter);
        }
        const int count = static_cast<int>(pageLayout.Areas.size());
        for (int i = 0; i < count; ++i) {
            const TPluginProjektPageLayoutArea &area = *pageLayout.Areas[i];
            const QRect areaRect(area.Left, area.Top, area.Width, area.Height);
            const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area);
            QRect decide = areaRect;
            // For a picture without a border only its visible part decides. An area 1000 wide at 0
            // holding a picture 400 wide at its left edge does not reach a right page starting at
            // 500, although the area does.
            if (image && !image->FileName.isEmpty() && !image->Border.HasBorder())
                decide = QRect(area.Left + image->ImageLeft, area.Top + image->ImageTop, image->ImageSize.Width(),
                               image->ImageSize.Height())
                             .intersected(areaRect);
            const TPluginLayoutAreaRotation rotation(decide, area.Rotation, areaRect);
            // An empty rectangle means the picture lies wholly outside its area, so there is
            // nothing to cut.
            if (decide.isEmpty() || !rotation.IntersectsRect(sideRect))
                continue;
            const bool onOpposite = isDouble && rotation.IntersectsRect(oppositeRect);
            // Holds only while the left side is enabled; otherwise the right page has to deliver
            // its part itself.
            if (sideType != ST::stLeft && IsUnrotatedImageArea(area) && onOpposite && leftEnabled)
                continue; // delivered whole with the left page
            // Asked with the layout's area, because Compose stored that address and not the one of
            // a copy.
            if (Composer && Composer->IsConsumed(&area))
                continue;
            auto copy = area.Create();
            copy->Assign(area);
            copy->Left -= x0;
            Progress(i + 1, count);
            CheckWorkStop();
            if (!copy->HasContent())
                continue;
            // Has to come before cutting: it may double the copy's width and point it at the
            // joined picture.
            if (Composer)
                Composer->Compose(*copy, sideType, pageLayout, pageCounter);
            // Judged on the original area, not on the copy Compose may have widened, and only when
            // both sides are delivered.
            const bool spansSpread = IsUnrotatedImageArea(area) && isDouble && onOpposite && side->Enabled
                && opposite && opposite->Enabled;
            std::vector<std::unique_ptr<TLayoutCutter>> cutters;
            CutLayoutArea(*copy, spansSpread, side->Background, cutters);
            for (const auto &cutter : cutters)
                Files << RenameToFinal(*cutter, *side, i);
        }
        if (Files.size() == before) {
            // an empty side still counts as a page: one white pixel
            const QString name = BuildFileName(side->LayoutId, side->Background.Id, pageCounter, 0, -1, -1, 0, true,
                                               TPluginApplicationSettings::GetDefaultImageExtension());
            QImage pixel(1, 1, QImage::Format_RGB32);
            pixel.fill(Qt::white);
            SavePixels(pixel, name, Context.QualityFor(name), Definition->Dpi);
            Files << name;
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("error in %s.ProcessSide(APageNr = %d)", e, ClassName(), pageCounter);
    }
}

QString TPluginProjektPageLayoutCutter::RenameToFinal(const TLayoutCutter &cutter,
                                                      const TPluginProjektPageLayoutSide &side, int areaNr) const
{
    try {
        // Uses the PageCounter member, which Execute hands to ProcessSide by reference, so it
        // already holds the current page. The piece keeps the extension its cutter gave it.
        const QString name = BuildFileName(side.LayoutId, side.Background.Id, PageCounter, areaNr, cutter.ImageLeft,
                                           cutter.ImageTop, cutter.AreaRotation, cutter.Correction,
                                           Extension(cutter.DestFilename));
        // rename replaces a file of that name in one step
        if (std::rename(QFile::encodeName(cutter.DestFilename).constData(), QFile::encodeName(name).constData()) != 0)
            throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
        return name;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.RenameToFinal(FilenameFrom %s, PageNr %d, AreaNr %d)", e, ClassName(),
                        cutter.DestFilename, PageCounter, areaNr);
    }
}

} // namespace pelvaro
