/*
 * Swaps the background areas of one side or of a spread for new ones of page size. Apply removes
 * the old areas first and then lets NewArea add one or two, leaving them in Area1 and Area2 for
 * the caller. The layout owns these areas, so the pointers hold just until the areas are removed,
 * for instance by the next Apply.
 */
#include "plugin/common/backgrounds/upluginprojektpagelayoutbackgroundcustomizer.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

using ST = TPluginProjektPageLayoutSideType;

TPluginProjektPageLayoutImageArea *TPluginProjektPageLayoutBackgroundCustomizer::NewArea(TPluginProjektPageLayout &layout,
                                                                                        ST side, bool doubleSided) const
{
    auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
    area->AreaType = TImageAreaType::iatBackground;
    // The right side begins one page width in: with a width of 2100 its area starts at 2100.
    area->Left = side == ST::stRight ? Definition.Width : 0;
    area->Top = 0;
    area->Width = Definition.Width;
    area->Height = Definition.Height;
    area->BackgroundSideMode = doubleSided ? TPluginProjektPageLayoutSideMode::smDouble
                                           : TPluginProjektPageLayoutSideMode::smSingle;
    return static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(area), true));
}

void TPluginProjektPageLayoutBackgroundCustomizer::Apply(TPluginProjektPageLayout &layout, int action, ST side,
                                                         bool doubleSided)
{
    // Cleared before the removal, since the areas of an earlier call may be among those removed.
    Area1 = nullptr;
    Area2 = nullptr;
    // Collected first and removed afterwards, because changing layout.Areas inside the loop over
    // it would upset the iteration.
    QList<TPluginProjektPageLayoutArea *> remove;
    for (const auto &area : layout.Areas) {
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || !image->IsBackground())
            continue;
        if (doubleSided ? (area->OwnerSide == ST::stLeft || area->OwnerSide == ST::stRight) : area->OwnerSide == side)
            remove << area.get();
    }
    for (auto *area : remove)
        layout.RemoveArea(area);
    if (action == baNone)
        return;
    if (doubleSided) {
        Area1 = NewArea(layout, ST::stLeft, true);
        Area2 = NewArea(layout, ST::stRight, true);
    } else {
        Area1 = NewArea(layout, side, false);
    }
}

} // namespace pelvaro
