/*
 * Renders a page background into JPEG files in TempFolder, either from a picture or from a single
 * colour. Execute leaves its results in File1 and File2, which DeleteRenderedFiles later removes.
 * The picture variant copies the source, lets FillAreaWithImage compute a size and offset that
 * cover the page or spread, and then cuts one file per page from that same placement. The colour
 * variant paints one page and uses it for both sides. A cancelled or impossible insertion is
 * reported as EAbort, other failures as ordinary exceptions.
 */
#include "ufrapluginkonfigurationbackgroundrenderer.h"

#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/geometry/upluginimageareaautosizer.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace pelvaro {

namespace {

// Reading the settings may throw, for instance inside Instance(); the limiter is then asked for
// its value without settings, so rendering can go on.
int BackgroundMaxMegapixels()
{
    try {
        return TImageSizeMegaPixelLimiter::SettingMaxMegapixels(&TPluginApplicationSettings::Instance().GetSystemSettings());
    } catch (const std::exception &) {
        return TImageSizeMegaPixelLimiter::SettingMaxMegapixels(nullptr);
    }
}

QString InTemp(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

} // namespace

void TFraPluginKonfigurationBackgroundAbstractRenderer::Execute(bool, const TPluginProjektDefinition &)
{
}

void TFraPluginKonfigurationBackgroundAbstractRenderer::DeleteRenderedFiles()
{
    for (const QString &file : {File1, File2}) {
        // A double-sided colour background has the same path in both members. The first pass
        // deletes the file and the second finds it gone, which is why existence is checked each
        // time.
        if (!file.isEmpty() && QFile::exists(file))
            QFile::remove(file);
    }
}

void TFraPluginKonfigurationBackgroundFileRenderer::FillAreaWithImage(const QRect &area, const QString &file,
                                                                      QPoint &offset, QSize &imageSize) const
{
        // The result may be up to two pixels lower than the area but not narrower. offset and
        // imageSize are written only when the picture fits; on an exception the caller's values
        // stay untouched.
        PELVARO_TRY
        {
            TImageResolutionReader reader;
            reader.Read(file);
            TPluginImageAreaAutoSizer sizer;
            // The station's megapixel limit, as for every picture placed on a page.
            sizer.Limiter.MaxMegapixels = BackgroundMaxMegapixels();
            sizer.Execute(TAutoSizeMode::asmFillWindow, area, TImageSize(reader.Width(), reader.Height()), false);
            const QRect result = sizer.ResultRect;
            if (result.width() >= area.width() && result.height() >= area.height() - 2) {
                // Multiplied as long long because the product can exceed an int: 50000 by 50000 is
                // 2,500,000,000, above 2,147,483,647.
                if (static_cast<long long>(result.width()) * result.height() > kBigImagePixels) {
                    LogWarning(Format("Image big warning (%d,%d)", result.width(), result.height()));
                    // Without Interactive nobody is asked: the warning is logged and the work goes
                    // on.
                    if (Interactive
                        && MessageDlg(QStringLiteral("Dieser Vorgang kann abhängig von der Rechnerleistung mehr Zeit in "
                                                     "Anspruch nehmen. Wollen Sie diesen Vorgang fortsetzen?"),
                                      TMsgDlgType::Confirmation, mbYes | mbNo)
                               != mrYes)
                        throw EAbort(QStringLiteral("aborted"));
                }
                // Relative to the area, so that Execute can add it to the corner of any page. An
                // area at 0,0 and a result at -100,0 give an offset of -100,0.
                offset = result.topLeft() - area.topLeft();
                // Makes up for the tolerated two pixels: a result of 1200 by 798 for an area 800
                // high becomes 1200 by 800, so no strip stays uncovered at the bottom.
                imageSize = QSize(result.width(), std::max(area.height(), result.height()));
            } else {
                LogInfo(Format("AfterResize: Image too small %d,%d into %d,%d (faktor %s reached)", result.height(),
                               result.width(), area.width(), area.height(), QString::number(sizer.MaxEnlargement)));
                if (Interactive)
                    MessageDlg(QStringLiteral("Das ausgewählte Bild ist zu klein um als Hintergrund eingefügt zu "
                                              "werden.\r\nIn der Hilfe finden Sie weitere Informationen zu diesem Thema."),
                               TMsgDlgType::Warning, mbOK);
                // Thrown with or without the message, so a picture that is too small never reaches
                // the cutter.
                throw EAbort(QStringLiteral("Inserting aborted"));
            }
        }
        PELVARO_RETHROW("%s.FillAreaWithImage", ClassName());
}

void TFraPluginKonfigurationBackgroundFileRenderer::Execute(bool doubleSided, const TPluginProjektDefinition &definition)
{
    // All later steps read this copy, not SourceFile. QFile::copy does not overwrite, so a
    // leftover copy is removed first. The name is fixed, so runs at the same time need different
    // folders.
    const QString working = InTemp(TempFolder, QStringLiteral("bg_render.jpg"));
    const auto progress = [this](int percent) {
        if (OnProgress)
            OnProgress(percent);
    };
    PELVARO_TRY
    {
        QFile::remove(working);
        QFile source(SourceFile);
        if (!source.copy(working))
            throw Exception(Format("Error importing file: %s", source.errorString()));
        const int pageWidth = definition.Width;
        const int pageHeight = definition.Height;
        const QRect area(0, 0, doubleSided ? 2 * pageWidth : pageWidth, pageHeight);

        QPoint offset;
        QSize imageSize;
        FillAreaWithImage(area, working, offset, imageSize);

        // a spread's two pages are cut from one decoded and scaled picture
        TLayoutCutterCache cache;
        const auto cut = [&](const QRect &rect, const QString &dest) {
            TLayoutCutter cutter;
            cutter.Cache = &cache;
            cutter.SourceFilename = working;
            cutter.DestFilename = dest;
            cutter.Correction = Correction;
            // rect shifts with the page while offset stays. With pages 1000 wide and an offset of
            // -100, side 1 is placed at -100 and side 2 at -1100, which brings the right half of
            // the spread to where the left half was.
            cutter.Position = rect.topLeft() + offset;
            cutter.Size = imageSize;
            cutter.ImageArea = rect;
            cutter.TemplateWidth = pageWidth;
            cutter.TemplateHeight = pageHeight;
            cutter.ClipToTemplate = true;
            cutter.Execute();
            // Checks the file as written, not the cutter's word. An unreadable file has an invalid
            // size of -1 by -1 and so fails here too.
            QImageReader written(dest);
            const QSize size = written.size();
            if (size.width() < pageWidth || size.height() < pageHeight)
                throw Exception(Format("Background cutting failed: new Image w %d, h %d, layout %d,%d", size.width(),
                                       size.height(), pageWidth, pageHeight));
        };
        File1 = InTemp(TempFolder, QStringLiteral("bg_render1.jpg"));
        progress(15);
        LogDebug(QStringLiteral("Rendering side 1"));
        cut(area, File1);
        progress(75);
        if (doubleSided) {
            // Named before the cut, like File1, so that DeleteRenderedFiles can also remove a file
            // whose cut failed halfway.
            File2 = InTemp(TempFolder, QStringLiteral("bg_render2.jpg"));
            LogDebug(QStringLiteral("Rendering side 2"));
            cut(area.translated(-pageWidth, 0), File2);
            progress(100);
        }
        QFile::remove(working);
    }
    catch (const EAbort &)
    {
        // Both handlers drop the working copy. EAbort goes on unchanged, so a caller can still
        // tell a cancelled insertion from a failure; other exceptions get the class and method
        // name added.
        QFile::remove(working);
        throw;
    }
    catch (const std::exception &e)
    {
        QFile::remove(working);
        throw CreateFmt(QStringLiteral("%s.Execute"), e, ClassName());
    }
}

void TFraPluginKonfigurationBackgroundColorRenderer::Execute(bool doubleSided, const TPluginProjektDefinition &definition)
{
    // The picture is written under a .part name and renamed when complete, so File1's path does
    // not hold a half-written file. The format is passed explicitly because the .part ending does
    // not tell it.
    PELVARO_TRY
    {
        QImage bitmap(definition.Width, definition.Height, QImage::Format_RGB888);
        if (bitmap.isNull())
            throw Exception(Format("A page of %d x %d pixels cannot be allocated", definition.Width, definition.Height));
        bitmap.fill(SkinValues::ToQColor(Color));
        File1 = InTemp(TempFolder, QStringLiteral("bg_color.jpg"));
        const QString partial = File1 + QStringLiteral(".part");
        QImageWriter writer(partial, "jpg");
        if (!writer.write(bitmap)) {
            // At this point an earlier File1 is still in place; it is deleted only after the new
            // picture has been written, since QFile::rename does not replace an existing file.
            QFile::remove(partial);
            throw EInOutError(Format("%s cannot be written: %s", File1, writer.errorString()));
        }
        QFile::remove(File1);
        if (!QFile::rename(partial, File1)) {
            QFile::remove(partial);
            throw EInOutError(Format("%s cannot be written", File1));
        }
        File2 = doubleSided ? File1 : QString();
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

} // namespace pelvaro
