/*
 * Draws calendar areas in the layout editor and makes the editor's factory create them.
 * LoadFromModel fills the area's own Kalender copy, and Draw renders that copy into a separate
 * image, puts it on the page bitmap and adds the selection last. The factory works in two steps:
 * GetAreaClass picks the creating function by the model's dynamic type, then AfterCreate hands
 * over the Definition that Draw passes to the renderer.
 */
#include "upluginkalenderarea.h"

#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"

#include <QPainter>

namespace pelvaro {

TPluginKalenderArea::TPluginKalenderArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds,
                                         const TAreaRect &pageRect, QPoint margin, int rotationDegrees,
                                         int zoomDivisor)
    : TPluginLayoutArea(modelArea, bounds, pageRect, margin, rotationDegrees, zoomDivisor)
{
    // Needed here because a virtual call inside the base constructor cannot reach this class's
    // override. Without a model, Kalender keeps its defaults.
    if (modelArea)
        LoadFromModel(*modelArea);
}

void TPluginKalenderArea::LoadFromModel(TPluginProjektPageLayoutArea &modelArea)
{
    TPluginLayoutArea::LoadFromModel(modelArea);
    if (const auto *kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(&modelArea))
        Kalender.Assign(*kalender);
}

void TPluginKalenderArea::Draw(QImage &bitmap, bool selected, unsigned drawFlags)
{
    const int w = layoutgeometry::Width(Bounds);
    const int h = layoutgeometry::Height(Bounds);
    // An area without width or height draws nothing, not even its selection.
    if (w <= 0 || h <= 0)
        return;
    QImage work(w, h, QImage::Format_RGB32);
    work.fill(Qt::white);
    if (Kalender.JahrMonat.isValid()) {
        {
            // the page under the area shows through where the calendar draws nothing
            QPainter under(&work);
            under.setCompositionMode(QPainter::CompositionMode_Source);
            under.drawImage(QPoint(0, 0), bitmap, QRect(Bounds.Left, Bounds.Top, w, h));
        }
        TKalenderLayoutEditorKalenderRenderer renderer;
        // The divisor is at least 1: a ZoomDivisor of 0 goes in as 1, one of 4 as 4.
        renderer.Execute(Kalender, Definition, work, std::max(ZoomDivisor, 1));
    }
    {
        QPainter p(&bitmap);
        // An empty ClipRect means no clipping. The block ends this painter before DrawSelection
        // gets the same bitmap.
        if (!ClipRect.isEmpty())
            p.setClipRect(ClipRect);
        p.drawImage(Bounds.Left, Bounds.Top, work);
    }
    DrawSelection(bitmap, selected, drawFlags);
}

namespace {

std::unique_ptr<TPluginLayoutArea> MakeKalenderArea(TPluginProjektPageLayoutArea *model, const TAreaRect &bounds,
                                                    const TAreaRect &page, QPoint margin, int degrees, int zoom)
{
    return std::make_unique<TPluginKalenderArea>(model, bounds, page, margin, degrees, zoom);
}

} // namespace

TLayoutEditorAreaFactory::TAreaCreator
TKalenderLayoutEditorAreaFactory::GetAreaClass(const TPluginProjektPageLayoutArea &modelArea) const
{
    if (dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(&modelArea))
        return &MakeKalenderArea;
    return TLayoutEditorAreaFactory::GetAreaClass(modelArea);
}

void TKalenderLayoutEditorAreaFactory::AfterCreate(TPluginLayoutArea &area)
{
    TLayoutEditorAreaFactory::AfterCreate(area);
    // The Definition on the right is the factory's; the area gets null when that is not a calendar
    // definition.
    if (auto *kalender = dynamic_cast<TPluginKalenderArea *>(&area))
        kalender->Definition = dynamic_cast<const TKalenderProjektDefinition *>(Definition);
}

} // namespace pelvaro
