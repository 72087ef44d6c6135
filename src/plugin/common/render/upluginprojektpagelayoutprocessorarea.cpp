#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"

#include "plugin/common/borders/uimageborderrenderer.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagedensity.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QReadWriteLock>
#include <QTransform>

#include <algorithm>
#include <new>

namespace pelvaro {

using ImageLibrary::TDecodedImage;

namespace {

const TPluginProjektPageLayoutImageArea *AsImageArea(const TPluginProjektPageLayoutArea &area)
{
    return dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area);
}

QRect AreaRect(const TPluginProjektPageLayoutArea &area)
{
    return QRect(area.Left, area.Top, area.Width, area.Height);
}

// The last part of a path written with either separator.
QString LastPart(const QString &path)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// Held shared by every picture cut, alone by one made again for lack of the
// image library's memory.
QReadWriteLock g_cuts;

bool BorderUsable(const TPluginProjektPageLayoutImageArea &area, const TPluginProjektRenderContext &context,
                  const TImageBorder *&border)
{
    border = nullptr;
    if (!area.Border.HasBorder())
        return false;
    TImageBorderRepository &repo = context.BorderRepository();
    if (!repo.IsBorderAvailable(area.Border.Id, QString()))
        return false;
    border = repo.GetBorder(area.Border.Id, true);
    return border != nullptr;
}

// Whether the cut itself reads the whole picture, refusing what
// CheckPictureWhole refuses: a JPEG, PNG or TIFF the library's method scales
// as it decodes (unturned), where libjpeg, libpng or libtiff stops at its first
// doubt and the library's own read is only taken once the data is found whole. The picture
// is then decoded once, not once for the check and again for the cut.
bool CutReadsWhole(const TPluginProjektPageLayoutImageArea &image, TImageResizeProcessor method)
{
    if (method != TImageResizeProcessor::ImageMagick || image.ImageRotation != 0)
        return false;
    try {
        const TImageFormat format = ImageLibrary::SniffFileFormat(image.FileName);
        return format == TImageFormat::Jpeg || format == TImageFormat::Png || format == TImageFormat::Tiff;
    } catch (const std::exception &) {
        return false; // the check says what is wrong
    }
}

} // namespace

namespace {
QString DamagedText(const QString &fileName, int page)
{
    if (page > 0)
        return Format("Das Bild \"%s\" auf Seite %d kann nicht gedruckt werden: Es fehlt oder ist beschädigt.",
                      QFileInfo(fileName).fileName(), page);
    return Format("Das Bild \"%s\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt.",
                  QFileInfo(fileName).fileName());
}

QString TooLargeText(const QString &fileName, int page)
{
    if (page > 0)
        return Format("Das Bild \"%s\" auf Seite %d kann nicht gedruckt werden: Es ist zu groß.",
                      QFileInfo(fileName).fileName(), page);
    return Format("Das Bild \"%s\" kann nicht gedruckt werden: Es ist zu groß.", QFileInfo(fileName).fileName());
}

bool IsTooLarge(const std::exception &e)
{
    const auto *chain = dynamic_cast<const ApplicationException *>(&e);
    return dynamic_cast<const ImageLibrary::EImageTooLargeError *>(&e) != nullptr ||
           (chain && chain->HasExceptionClass(QStringLiteral("EImageTooLargeError")));
}
} // namespace

[[noreturn]] void ThrowPictureUnusable(const QString &fileName, int page, const QString &reason)
{
    LogError(Format("Picture %s on page %d cannot be printed: %s", fileName, page, reason));
    throw Exception(DamagedText(fileName, page));
}

[[noreturn]] void ThrowPictureUnusable(const QString &fileName, int page, const std::exception &e)
{
    if (!IsTooLarge(e))
        ThrowPictureUnusable(fileName, page, QString::fromUtf8(e.what()));
    LogError(Format("Picture %s on page %d cannot be printed: %s", fileName, page, QString::fromUtf8(e.what())));
    throw Exception(TooLargeText(fileName, page));
}

QString PictureUnusableText(const QString &fileName, int page, const std::exception &e)
{
    const QString what = QString::fromUtf8(e.what());
    // already the customer's words (a reader that raised them itself)
    if (what == TooLargeText(fileName, page) || what == DamagedText(fileName, page))
        return what;
    return IsTooLarge(e) ? TooLargeText(fileName, page) : DamagedText(fileName, page);
}

bool IsOutOfResources(const std::exception &e)
{
    const QString resources = QStringLiteral("EImageLibraryResourceError");
    if (dynamic_cast<const std::bad_alloc *>(&e) || ExceptionClassName(e) == resources)
        return true;
    const auto *chain = dynamic_cast<const ApplicationException *>(&e);
    return chain && chain->HasExceptionClass(resources);
}

QSize CheckPrintPicture(const QString &fileName, int page)
{
    if (!QFileInfo(fileName).isFile())
        ThrowPictureUnusable(fileName, page, QStringLiteral("it is missing or no regular file"));
    try {
        // read whole, then decoded whole: its decode must fit the pages' memory
        const QSize size = CheckPictureWhole(fileName);
        ImageLibrary::CheckDecodeMemory(size, fileName);
        return size;
    } catch (const std::exception &e) {
        if (IsOutOfResources(e))
            throw;
        ThrowPictureUnusable(fileName, page, e);
    }
}

QImage TBackgroundPixelCache::Get(const QString &fileName, QImage::Format format)
{
    const QFileInfo info(fileName);
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const auto matches = [&](const Entry &e) {
        return e.fileName == fileName && e.size == size && e.modified == modified && e.format == format;
    };
    QMutexLocker lock(&m_mutex);
    while (true) {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), matches);
        if (it == m_entries.end())
            break;
        if (!it->reading) {
            Entry entry = std::move(*it);
            m_entries.erase(it);
            m_entries.push_back(std::move(entry));
            ++m_hits;
            return m_entries.back().pixels;
        }
        // another side reads it: taken from there (or read here when that read failed)
        m_read.wait(&m_mutex);
    }
    m_entries.push_back(Entry{fileName, size, modified, format, QImage(), true});
    const auto finish = [&](const QImage &pixels) {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry &e) { return e.reading && matches(e); });
        if (pixels.isNull()) {
            m_entries.erase(it);
        } else {
            it->pixels = pixels;
            it->reading = false;
            // an older picture of that name and the least recent ones beyond the kept number go
            constexpr std::size_t kKept = 4;
            std::erase_if(m_entries, [&](const Entry &e) {
                return !e.reading && e.fileName == fileName && (e.size != size || e.modified != modified);
            });
            std::size_t kept = std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.reading; });
            for (auto old = m_entries.begin(); kept > kKept && old != m_entries.end();)
                if (!old->reading) {
                    old = m_entries.erase(old);
                    --kept;
                } else {
                    ++old;
                }
        }
        m_read.wakeAll();
    };
    // read outside the lock: the other sides go on meanwhile
    lock.unlock();
    QImage pixels;
    try {
        ImageLibrary::CheckDecodeMemory(CheckPictureWhole(fileName), fileName);
        pixels = ReadPicture(fileName);
        if (format != QImage::Format_Invalid && !pixels.isNull())
            pixels = pixels.convertToFormat(format);
    } catch (...) {
        lock.relock();
        finish(QImage());
        throw;
    }
    lock.relock();
    finish(pixels);
    return pixels;
}

int TBackgroundPixelCache::Hits() const
{
    QMutexLocker lock(&m_mutex);
    return m_hits;
}

TImageBorderRepository &TPluginProjektRenderContext::BorderRepository() const
{
    return Borders ? *Borders : TImageBorderRepository::Instance();
}

QString TPluginProjektRenderContext::CutFile(const QString &name) const
{
    return QDir(CutDirectory).filePath(name);
}

QString TPluginProjektRenderContext::FirstFreeName(const QString &prefix, const QStringList &extensions) const
{
    for (int n = 0;; ++n) {
        bool free = true;
        for (const QString &ext : extensions)
            free = free && !QFileInfo::exists(CutFile(prefix + QString::number(n) + ext));
        if (free)
            return prefix + QString::number(n);
    }
}

void TPluginProjektPageLayoutProcessorArea::Execute(const TPluginProjektPageLayoutArea &, bool,
                                                    const TPluginProjektPageLayoutBackground &, TLayoutCutter &)
{
    throw Exception(Format("%s.Execute: not implemented", ClassName()));
}

void TPluginProjektPageLayoutProcessorArea::SetCommon(const TPluginProjektPageLayoutArea &area,
                                                      TLayoutCutter &cutter) const
{
    cutter.AreaRotation = area.Rotation;
    cutter.TemplateWidth = Definition.Width;
    cutter.TemplateHeight = Definition.Height;
    cutter.ClipToTemplate = area.Rotation == 0;
    cutter.IsNormalizePortrait = PageLayout.ViewOrientation == TViewOrientation::voPortrait;
    cutter.JpegQuality = Context.QualityFor(cutter.DestFilename);
    cutter.ResizeProcessor = Context.ResizeProcessor;
    cutter.Dpi = Definition.Dpi;
    cutter.Cache = Context.CutterCache;
}

// ---- image -----------------------------------------------------------------

bool TPluginProjekPageLayoutProcessorImage::Accept(const TPluginProjektPageLayoutArea &area,
                                                   const TPluginProjektRenderContext &)
{
    const auto *image = AsImageArea(area);
    return image && !image->FileName.isEmpty();
}

void TPluginProjekPageLayoutProcessorImage::Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                                                    const TPluginProjektPageLayoutBackground &, TLayoutCutter &cutter)
{
    const auto &image = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(area);
    const QString name = LastPart(image.FileName);
    if (!TPluginProjektDefinition::IsPlainFolderName(name))
        throw Exception(Format("%s.Execute: image name '%s' is not a plain file name", ClassName(), image.FileName));
    // A picture gone or broken since it was placed stops the print files: a
    // blank area would go out as if the page were complete.
    if (!QFileInfo(image.FileName).isFile())
        ThrowPictureUnusable(image.FileName, Context.PageNumber, QStringLiteral("it is missing or no regular file"));
    // Every picture is read whole before anything is made of it: one cut
    // short since it was placed would print grey below what is left of it.
    // Where the cut reads it whole itself, its own decode is the check.
    const bool landscapeBackground = image.IsBackground() && PageLayout.ViewOrientation == TViewOrientation::voLandscape;
    if (landscapeBackground || !CutReadsWhole(image, Context.ResizeProcessor))
        CheckPrintPicture(image.FileName, Context.PageNumber);
    // Two areas of a side may show one image: each gets a name of its own. A
    // picture made in the cut folder itself (a joined spread) is its own piece.
    QString dest = Context.CutFile(name);
    const bool inCutFolder = QFileInfo(dest).absoluteFilePath() == QFileInfo(image.FileName).absoluteFilePath();
    if (!inCutFolder && QFileInfo::exists(dest)) {
        const QFileInfo info(name);
        const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - ext.size());
        for (int n = 1; QFileInfo::exists(dest); ++n)
            dest = Context.CutFile(base + u'_' + QString::number(n) + ext);
    }
    cutter.SourceFilename = image.FileName;
    cutter.DestFilename = dest;
    cutter.ImageRotation = image.ImageRotation;
    cutter.Correction = image.Correction;
    cutter.KeepInMemory = Context.PiecesInMemory;
    cutter.Position = QPoint(area.Left + image.ImageLeft, area.Top + image.ImageTop);
    cutter.Size = QSize(image.ImageSize.Width(), image.ImageSize.Height());
    cutter.ImageArea = AreaRect(area);
    SetCommon(area, cutter);
    if (spansSpread)
        cutter.TemplateWidth *= 2;
    if (landscapeBackground) {
        if (inCutFolder) {
            cutter.SetImageData(0, 0, image.ImageSize.Width(), image.ImageSize.Height());
            return;
        }
        if (Context.PiecesInMemory && Context.Backgrounds) {
            // composed from memory: the picture as its copy would be read,
            // decoded once for the pages of the render that show it
            try {
                cutter.Pixels = Context.Backgrounds->Get(image.FileName);
            } catch (const std::exception &e) {
                if (IsOutOfResources(e))
                    throw;
                ThrowPictureUnusable(image.FileName, Context.PageNumber, e);
            }
            cutter.SetImageData(0, 0, image.ImageSize.Width(), image.ImageSize.Height());
            return;
        }
        QFile source(image.FileName);
        if (!source.open(QIODevice::ReadOnly))
            throw EInOutError(Format("%s.Execute: %s cannot be read: %s", ClassName(), image.FileName,
                                     source.errorString()));
        QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            throw EInOutError(Format("%s.Execute: %s cannot be read: %s", ClassName(), image.FileName,
                                     source.errorString()));
        // The print resolution goes into the headers; the pixels are not re-encoded.
        if (Definition.Dpi > 0 && !ImageLibrary::SetFileDensity(bytes, Definition.Dpi))
            LogWarning(Format("%s.Execute: background %s keeps its own density (none can be set in its kind)",
                              ClassName(), image.FileName));
        TFileTools::WriteFileAtomic(dest, bytes);
        cutter.SetImageData(0, 0, image.ImageSize.Width(), image.ImageSize.Height());
        return;
    }
    // What the layout asks of an intact picture and cannot be made is the
    // layout's fault, not the picture's: refused before the picture is cut.
    if (image.ImageRotation % 90 != 0)
        throw Exception(Format("%s.Execute: picture %s on page %d is turned by %d degrees, not in quarter turns",
                               ClassName(), image.FileName, Context.PageNumber, image.ImageRotation));
    ImageLibrary::CheckDimensions(cutter.Size.width(), cutter.Size.height(), image.FileName);
    try {
        try {
            // Cuts run side by side; one that finds the image library's
            // process-wide memory taken by the others is made again alone,
            // once those in flight are done.
            const QReadLocker together(&g_cuts);
            cutter.Execute();
        } catch (const std::exception &e) {
            if (!IsOutOfResources(e))
                throw;
            LogWarning(Format("%s.Execute: %s cut again alone: %s", ClassName(), image.FileName,
                              QString::fromUtf8(e.what())));
            const QWriteLocker alone(&g_cuts);
            cutter.Execute();
        }
    } catch (const std::exception &e) {
        // A cut that could not get its memory is no fault of the picture: the
        // render fails with that reason, not with the picture's.
        if (!cutter.SourceFailed || IsOutOfResources(e) || dynamic_cast<const EAbort *>(&e))
            throw;
        cutter.Done = false;
        ThrowPictureUnusable(image.FileName, Context.PageNumber, e);
    }
}

// ---- text ------------------------------------------------------------------

void TPluginProjektPageLayoutProcessorText::Execute(const TPluginProjektPageLayoutArea &area, bool,
                                                    const TPluginProjektPageLayoutBackground &, TLayoutCutter &cutter)
{
    const auto &text = dynamic_cast<const TPluginProjektPageLayoutTextArea &>(area);
    if (area.Width <= 0 || area.Height <= 0) {
        LogWarning(Format("%s.Execute: Area Width and / or Height <= 0 (w %d, h %d)", ClassName(), area.Width,
                          area.Height));
        return;
    }
    // The print file has to stay within the image limits: refused before its
    // pixels are made, not after the text has been drawn into them.
    const QString file = Context.CutFile(Context.FirstFreeName(QStringLiteral("plugin_text"), {".png"}) + ".png");
    ImageLibrary::CheckDimensions(area.Width, area.Height, file);
    QImage bitmap(area.Width, area.Height, QImage::Format_RGB32);
    if (bitmap.isNull())
        throw Exception(Format("%s.Execute: no memory for a text of %dx%d", ClassName(), area.Width, area.Height));
    TLayoutEditorTextRenderer renderer;
    renderer.BackgroundColor = TLayoutEditorTextRenderer::GetTransparentColor();
    renderer.VerticalAlignment = static_cast<int>(text.AlignmentVertical);
    bitmap.fill(renderer.BackgroundColor);
    renderer.Execute(text.Text, bitmap);
    // Composed from memory, the text is cut from its pixels (drawn at print
    // size, nothing to scale); a portrait page's piece is turned by the
    // cutter from its file.
    const bool inMemory = Context.PiecesInMemory && PageLayout.ViewOrientation != TViewOrientation::voPortrait;
    if (inMemory) {
        cutter.SourcePixels = std::move(bitmap);
        cutter.KeepInMemory = true;
    } else {
        SavePngFile(bitmap, file, Definition.Dpi);
    }
    cutter.SourceFilename = file;
    cutter.DestFilename = file;
    cutter.Position = QPoint(area.Left, area.Top);
    cutter.Size = QSize(area.Width, area.Height);
    cutter.ImageArea = AreaRect(area);
    cutter.Correction = true;
    SetCommon(area, cutter);
    try {
        cutter.Execute();
    } catch (...) {
        // the text's file is this piece's alone: a cut that failed or was
        // stopped leaves nothing of it in the cut folder
        if (!inMemory)
            QFile::remove(file);
        throw;
    }
}

// ---- borders ---------------------------------------------------------------

bool TPluginProjektPageLayoutProcessorBorderImageMask::Accept(const TPluginProjektPageLayoutArea &area,
                                                              const TPluginProjektRenderContext &context)
{
    const auto *image = AsImageArea(area);
    const TImageBorder *border = nullptr;
    return image && !image->FileName.isEmpty() && BorderUsable(*image, context, border) && border->DrawsImageMask();
}

bool TPluginProjektPageLayoutProcessorBorderMask::Accept(const TPluginProjektPageLayoutArea &area,
                                                         const TPluginProjektRenderContext &context)
{
    const auto *image = AsImageArea(area);
    const TImageBorder *border = nullptr;
    return image && BorderUsable(*image, context, border) && border->DrawsOverlay() && border->RenderAsImage;
}

bool TPluginProjektPageLayoutProcessorBorder::Accept(const TPluginProjektPageLayoutArea &area,
                                                     const TPluginProjektRenderContext &context)
{
    const auto *image = AsImageArea(area);
    const TImageBorder *border = nullptr;
    return image && BorderUsable(*image, context, border) && border->DrawsOverlay();
}

void TPluginProjektPageLayoutProcessorBorderBase::Execute(const TPluginProjektPageLayoutArea &area, bool,
                                                          const TPluginProjektPageLayoutBackground &,
                                                          TLayoutCutter &cutter)
{
    try {
        if (area.Width <= 0 || area.Height <= 0) {
            LogWarning(Format("%s.Execute: Area Width and / or Height <= 0 (w %d, h %d)", ClassName(), area.Width,
                              area.Height));
            return;
        }
        const auto &image = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(area);
        QImage bitmap = NewPixels(QSize(area.Width, area.Height), QImage::Format_ARGB32);
        if (bitmap.isNull())
            throw Exception(Format("No memory for a border of %dx%d", area.Width, area.Height));
        bitmap.fill(Qt::transparent);
        const TImageBorder *border = Context.BorderRepository().GetBorder(image.Border.Id, false);
        const Kind kind = PieceKind();
        if (kind == Kind::ImageMask) {
            TLayoutEditorBorderMaskRenderer().Execute(image.Border, *border, bitmap);
        } else {
            TLayoutEditorBorderRenderer renderer;
            if (Context.Backgrounds) // the frame's picture decoded once for the pages of the render
                renderer.Pictures = [this](const QString &path) {
                    return Context.Backgrounds->Get(path, QImage::Format_ARGB32);
                };
            renderer.Execute(image.Border, *border, bitmap);
            if (kind == Kind::OverlayMask) {
                for (int y = 0; y < bitmap.height(); ++y) {
                    auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
                    for (int x = 0; x < bitmap.width(); ++x) {
                        const int a = qAlpha(line[x]);
                        line[x] = qRgba(a, a, a, 255);
                    }
                }
            }
        }
        const bool jpeg = kind == Kind::Overlay && border->RenderAsImage;
        QString file;
        if (kind == Kind::ImageMask)
            file = Context.FirstFreeName(QStringLiteral("plugin_border"), {".msk"}) + ".msk";
        else if (kind == Kind::OverlayMask)
            file = Context.FirstFreeName(QStringLiteral("plugin_border"), {".ovm"}) + ".ovm";
        else if (jpeg) // free for the JPEG name and the ".ovj" it is delivered as
            file = Context.FirstFreeName(QStringLiteral("plugin_border"), {".jpg", ".ovj"}) + ".ovj";
        else
            file = Context.FirstFreeName(QStringLiteral("plugin_border"), {".png"}) + ".png";
        file = Context.CutFile(file);
        cutter.IsNormalizePortrait = PageLayout.ViewOrientation == TViewOrientation::voPortrait;
        if (cutter.IsNormalizePortrait)
            bitmap = bitmap.transformed(QTransform().rotate(270));
        if (Context.PiecesInMemory && !jpeg) {
            // composed from memory: the piece is drawn (or masks) as its file would be read
            cutter.Pixels = std::move(bitmap);
        } else if (jpeg) {
            const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
            ImageLibrary::SaveImage(TDecodedImage::FromImage(opaque, TImageFormat::Jpeg), file,
                                    Context.QualityFor(QStringLiteral("x.jpg")), Definition.Dpi);
        } else {
            SavePngFile(bitmap, file, Definition.Dpi);
        }
        cutter.SourceFilename = file;
        cutter.DestFilename = file;
        cutter.Correction = true;
        cutter.Position = QPoint(area.Left, area.Top);
        cutter.Size = QSize(area.Width, area.Height);
        cutter.ImageArea = AreaRect(area);
        SetCommon(area, cutter);
        cutter.SetImageData(area.Left, area.Top, area.Width, area.Height);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

// ---- registry ----------------------------------------------------------------

namespace {

template <class P>
TPluginProjektPageLayoutProcessorAreaMapping Entry(const QString &areaClass, const QString &processorClass,
                                                   std::function<bool(const TPluginProjektPageLayoutArea &,
                                                                      const TPluginProjektRenderContext &)>
                                                       accept)
{
    TPluginProjektPageLayoutProcessorAreaMapping m;
    m.AreaClass = areaClass;
    m.ProcessorClass = processorClass;
    m.Accept = accept ? accept : [](const TPluginProjektPageLayoutArea &, const TPluginProjektRenderContext &) {
        return true;
    };
    m.Create = [](const TPluginProjektRenderContext &c, const TPluginProjektDefinition &d,
                  const TPluginProjektPageLayout &l) { return std::make_unique<P>(c, d, l); };
    return m;
}

std::vector<TPluginProjektPageLayoutProcessorAreaMapping> FrameworkMappings()
{
    const QString image = QStringLiteral("TPluginProjektPageLayoutImageArea");
    const QString text = QStringLiteral("TPluginProjektPageLayoutTextArea");
    return {
        Entry<TPluginProjektPageLayoutProcessorBorderImageMask>(image, "TPluginProjektPageLayoutProcessorBorderImageMask",
                                                               &TPluginProjektPageLayoutProcessorBorderImageMask::Accept),
        Entry<TPluginProjekPageLayoutProcessorImage>(image, "TPluginProjekPageLayoutProcessorImage",
                                                     &TPluginProjekPageLayoutProcessorImage::Accept),
        Entry<TPluginProjektPageLayoutProcessorText>(text, "TPluginProjektPageLayoutProcessorText", nullptr),
        Entry<TPluginProjektPageLayoutProcessorBorderMask>(image, "TPluginProjektPageLayoutProcessorBorderMask",
                                                          &TPluginProjektPageLayoutProcessorBorderMask::Accept),
        Entry<TPluginProjektPageLayoutProcessorBorder>(image, "TPluginProjektPageLayoutProcessorBorder",
                                                      &TPluginProjektPageLayoutProcessorBorder::Accept),
    };
}

std::vector<TPluginProjektPageLayoutProcessorAreaMapping> &Registry()
{
    static std::vector<TPluginProjektPageLayoutProcessorAreaMapping> registry = FrameworkMappings();
    return registry;
}

} // namespace

const std::vector<TPluginProjektPageLayoutProcessorAreaMapping> &ProcessorAreaMappings()
{
    return Registry();
}

void RegisterProcessorArea(TPluginProjektPageLayoutProcessorAreaMapping mapping)
{
    Registry().push_back(std::move(mapping));
}

void ResetProcessorAreaMappings()
{
    Registry() = FrameworkMappings();
}

} // namespace pelvaro
