/*
 * Draws one calendar area at scale 1, saves it as a PNG and hands that file to the cutter as both
 * source and destination. Register adds a mapping whose Create builds the processor that does this
 * work. The bitmap must be filled with the key colour before drawing, because the renderer leaves
 * untouched pixels as they are, and it must be saved before the cutter runs on its name.
 */
#include "ukalenderprojektpagelayoutprocessorkalender.h"

#include "ukalenderlayouteditorkalenderrenderer.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QFileInfo>
#include <QImage>

namespace pelvaro {

// Gaps are filled: with numbers 1 and 3 present, the result is number 2. The name is not reserved,
// so a second call returns the same one until a file is saved under it.
QString TKalenderProjektPageLayoutProcessorKalender::NextFileName() const
{
    for (int n = 1;; ++n) {
        const QString file = Context.CutFile(QStringLiteral("plugin_kalender%1.png").arg(n));
        if (!QFileInfo::exists(file))
            return file;
    }
}

// An area of another class makes the reference cast throw, while a definition of another class
// becomes a null pointer, with which the renderer finds no holidays. Sizes are checked before a
// name is sought, so a width of 0 raises without touching the folder.
void TKalenderProjektPageLayoutProcessorKalender::Execute(const TPluginProjektPageLayoutArea &area, bool,
                                                          const TPluginProjektPageLayoutBackground &,
                                                          TLayoutCutter &cutter)
{
    PELVARO_TRY
    {
        const auto &kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea &>(area);
        if (area.Width <= 0 || area.Height <= 0)
            throw Exception(Format("Area Width and / or Height <= 0 (w %d, h %d)", area.Width, area.Height));
        // within the image limits before any pixel is made
        const QString file = NextFileName();
        ImageLibrary::CheckDimensions(area.Width, area.Height, file);
        QImage bitmap(area.Width, area.Height, QImage::Format_RGB888);
        if (bitmap.isNull())
            throw Exception(Format("No memory for a calendar of %dx%d", area.Width, area.Height));
        bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.PrintMode = true;
        renderer.RenderToBitmap(kalender, dynamic_cast<const TKalenderProjektDefinition *>(&Definition), bitmap, 1);
        SavePngFile(bitmap, file, Definition.Dpi);
        cutter.SourceFilename = file;
        cutter.DestFilename = file;
        cutter.Position = QPoint(area.Left, area.Top);
        cutter.Size = QSize(area.Width, area.Height);
        cutter.ImageArea = QRect(area.Left, area.Top, area.Width, area.Height);
        cutter.Correction = true;
        SetCommon(area, cutter);
        cutter.Execute();
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

// Can be called repeatedly: once the area class is mapped, it returns without adding a second
// entry.
void TKalenderProjektPageLayoutProcessorKalender::Register()
{
    const QString areaClass = TKalenderProjektPageLayoutKalenderArea().ClassName();
    for (const auto &m : ProcessorAreaMappings())
        if (m.AreaClass == areaClass)
            return;
    TPluginProjektPageLayoutProcessorAreaMapping mapping;
    mapping.AreaClass = areaClass;
    mapping.ProcessorClass = QStringLiteral("TKalenderProjektPageLayoutProcessorKalender");
    // Sets no condition beyond the area class.
    mapping.Accept = [](const TPluginProjektPageLayoutArea &, const TPluginProjektRenderContext &) { return true; };
    mapping.Create = [](const TPluginProjektRenderContext &context, const TPluginProjektDefinition &definition,
                        const TPluginProjektPageLayout &layout) -> std::unique_ptr<TPluginProjektPageLayoutProcessorArea> {
        return std::make_unique<TKalenderProjektPageLayoutProcessorKalender>(context, definition, layout);
    };
    RegisterProcessorArea(std::move(mapping));
}

} // namespace pelvaro
