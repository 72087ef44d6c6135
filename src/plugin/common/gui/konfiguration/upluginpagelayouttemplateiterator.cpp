/*
 * Finds the template layouts that can replace the one on a page side and steps through them in
 * list order. CountAreas supplies the numbers that IsCompatible compares. FindCurrent fixes the
 * starting point, by layout id or else by compatibility, and FindNeighbour walks on from there.
 * Page and layouts are only read, and the pointers returned come from the caller's list.
 */
#include "upluginpagelayouttemplateiterator.h"

#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

void TPluginPageLayoutTemplateIterator::CountAreas(const TPluginProjektPageLayout &layout,
                                                   const TPluginProjektPageLayoutSideTypes &sides,
                                                   bool onlyWithContent, int &imageAreas, int &textAreas)
{
    // Both counters restart at zero, so IsCompatible can pass the same throwaway variable to two
    // calls.
    imageAreas = 0;
    textAreas = 0;
    for (const TPluginProjektPageLayoutArea *area : layout.GetAreasOfSides(sides)) {
        if (area->PageOfInterest != TPageOfInterest::poiAny)
            continue;
        if (onlyWithContent && !area->HasContent())
            continue;
        if (dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area))
            ++textAreas;
        else if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area);
                 image && !image->IsBackground())
            ++imageAreas;
    }
}

bool TPluginPageLayoutTemplateIterator::IsCompatible(const TPluginProjektPageLayout &candidate,
                                                     const TPluginProjektPageLayout &page,
                                                     TPluginProjektPageLayoutSideMode candidateSideMode,
                                                     TPluginProjektPageLayoutSideTypes sides,
                                                     TPluginProjektPageLayoutSideType activeSide)
{
    using ST = TPluginProjektPageLayoutSideType;
    const bool candidateDouble = candidateSideMode == TPluginProjektPageLayoutSideMode::smDouble;
    // For a double candidate, a set other than exactly stSingle is widened to both halves. The two
    // finders pass stSingle, which is counted as it stands.
    if (sides != TPluginProjektPageLayoutSideTypes{ST::stSingle} && candidateDouble)
        sides = {ST::stLeft, ST::stRight};
    int candidateImages = 0;
    int candidateTexts = 0;
    CountAreas(candidate, sides, false, candidateImages, candidateTexts);

    TPluginProjektPageLayoutSideTypes pageSides;
    if (candidateDouble) {
        // A spread's layout needs both sides of the page, editable.
        if (page.GetSided() != TPluginProjektPageLayoutSideMode::smDouble)
            return false;
        for (ST type : {ST::stLeft, ST::stRight}) {
            const TPluginProjektPageLayoutSide *side = page.GetSide(type);
            if (!side || !side->Enabled)
                return false;
        }
        pageSides = {ST::stLeft, ST::stRight};
    } else {
        pageSides = {activeSide};
    }
    // Picture areas count whether filled or not, text areas only when filled, hence two passes. A
    // page with two picture areas and three text areas, one of them filled, accepts a candidate
    // with two pictures and one text, but none with three pictures.
    int pageImages = 0;
    int pageTexts = 0;
    int unused = 0;
    CountAreas(page, pageSides, false, pageImages, unused);
    CountAreas(page, pageSides, true, unused, pageTexts);
    return pageImages == candidateImages && candidateTexts >= pageTexts;
}

TPluginProjektPageLayout *TPluginPageLayoutTemplateIterator::FindCurrent(
    const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType activeSide,
    const QList<TPluginProjektPageLayout *> &layouts)
{
    QString layoutId;
    for (const auto &side : page.Sides)
        if (side->SideType == activeSide)
            layoutId = side->LayoutId;
    // A side without a layout id must not match a layout whose id is empty too, so it goes
    // straight to the compatibility search.
    for (auto it = layouts.crbegin(); it != layouts.crend(); ++it)
        if (!layoutId.isEmpty() && (*it)->Id == layoutId)
            return *it;
    for (TPluginProjektPageLayout *layout : layouts)
        if (IsCompatible(*layout, page, layout->GetSided(), {TPluginProjektPageLayoutSideType::stSingle},
                         activeSide))
            return layout;
    return nullptr;
}

TPluginProjektPageLayout *TPluginPageLayoutTemplateIterator::FindNeighbour(
    const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType activeSide,
    QList<TPluginProjektPageLayout *> layouts, int direction)
{
    TPluginProjektPageLayout *current = FindCurrent(page, activeSide, layouts);
    if (!current)
        return nullptr;
    // The list is a copy, so the caller's order is untouched. FindCurrent must run before the
    // reversal because its result depends on the order. From A in A, B, C, going back searches C,
    // B, A from position 2 and wraps to C first.
    if (direction == 1)
        TListTools::Reverse(layouts);
    const int at = static_cast<int>(layouts.indexOf(current));
    const int n = static_cast<int>(layouts.size());
    // Steps 1 to n - 1 visit each other position once; a list of one layout gives nullptr.
    for (int step = 1; step < n; ++step) {
        TPluginProjektPageLayout *candidate = layouts[(at + step) % n];
        if (candidate != current
            && IsCompatible(*candidate, page, candidate->GetSided(), {TPluginProjektPageLayoutSideType::stSingle},
                            activeSide))
            return candidate;
    }
    return nullptr;
}

} // namespace pelvaro
