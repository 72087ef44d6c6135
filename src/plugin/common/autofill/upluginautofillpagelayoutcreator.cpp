/*
 * Walks the page iterator once per mapping and either applies the mapping's layout to the page
 * side reached or leaves that side's own layout in place, recording a result for each side that
 * gets a layout or images. Execute holds the walk and its skip rules, while the virtual InitLayout
 * is the one step that changes a page, so the copy variant replaces just that step with a paste.
 * Both InitLayout versions read the current index and count from the iterator that Execute
 * advances, so they have to run before the next advance. Results point to the pages the iterator
 * hands out and do not own them.
 */
#include "plugin/common/autofill/upluginautofillpagelayoutcreator.h"

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "system/uexception.h"

#include <optional>

namespace pelvaro {

namespace {

// With a side given, only pictures owned by that side count; without one, a picture on any side
// does. A background area with an empty file name is an unfilled slot and does not count.
bool CreatorHasBackgroundPicture(const TPluginProjektPageLayout &layout, std::optional<TPluginProjektPageLayoutSideType> side)
{
    for (const auto &area : layout.Areas)
        if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
            image && image->IsBackground() && !image->FileName.isEmpty() && (!side || image->OwnerSide == *side))
            return true;
    return false;
}

} // namespace

void TPluginAutofillPageLayoutCreator::Execute(
    const TPluginProjektDefinition &definition,
    const std::vector<std::unique_ptr<TPluginAutofillPageLayoutSideFilenames>> &mappings,
    TPluginAutofillPageLayoutResults &results, TPluginProjektPageLayoutIterator &iterator)
{
    PELVARO_TRY
    {
        int counter = 0;
        for (const auto &mapping : mappings) {
            TPluginProjektPageLayoutSideType side = TPluginProjektPageLayoutSideType::stSingle;
            TPluginProjektPageLayout *page = iterator.Next(counter, side, false, false);
            // Captures side by reference because Next rewrites it; a copy would go on testing the
            // side known when the lambda was made. A side without pictures is not full, so it
            // stays available for a layout.
            const auto full = [this, &side](const TPluginProjektPageLayout &p) {
                return KeepCustomerPictures && AutofillSideHoldsPictures(p, side) && AutofillFreeSlots(p, side).isEmpty();
            };
            while (page && full(*page))
                page = iterator.Next(counter, side, false, false);
            if (!page)
                break;
            auto result = std::make_unique<TPluginAutofillPageLayoutResult>();
            result->Page = page;
            result->Side = side;
            result->FileNames = mapping->FileNames;
            // Full sides were walked over above, so a side that gets here has at least one free
            // picture area. InitLayout is not called for it. Without images no result is recorded,
            // yet the side is used up, because the next mapping starts with another Next.
            if (KeepCustomerPictures && AutofillSideHoldsPictures(*page, side)) {
                result->KeepsLayout = true;
                if (!mapping->FileNames.isEmpty())
                    results.push_back(std::move(result));
                continue;
            }
            if (!mapping->Layout) {
                if (!mapping->FileNames.isEmpty())
                    throw ApplicationException(Format("Images without a layout for page %d", iterator.LayoutIndex()));
                continue;
            }
            // Only the local pointer changes, so the mapping keeps the layout it was given. The
            // pointer FitLayout returns is dereferenced below, so a callback that is set has to
            // return a layout.
            const TPluginProjektPageLayout *layout = mapping->Layout;
            if (FitLayout)
                layout = FitLayout(*layout, iterator.LayoutIndex());
            InitLayout(*page, side, *layout, definition, iterator);
            // Recorded after InitLayout returns: a layout that fails to apply leaves no result,
            // while the results of earlier mappings stay in the list.
            results.push_back(std::move(result));
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TPluginAutofillPageLayoutCreator::InitLayout(TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side,
                                                  const TPluginProjektPageLayout &layout,
                                                  const TPluginProjektDefinition &definition,
                                                  TPluginProjektPageLayoutIterator &iterator)
{
    const int disabledSide =
        TPluginProjektPageLayoutApplyController::GetDisabledSide(iterator.LayoutIndex(), iterator.LayoutCount());
    // A page's own layout brought back by the preparator carries the page's
    // background picture: the page keeps its own instead of getting two.
    std::unique_ptr<TPluginProjektPageLayout> stripped;
    const TPluginProjektPageLayout *source = &layout;
    // The page is tested on the side being filled, the layout on all its sides, since its areas
    // may belong to another side than the target. The areas are removed from a copy because the
    // layout is the caller's and const.
    if (CreatorHasBackgroundPicture(page, side) && CreatorHasBackgroundPicture(layout, std::nullopt)) {
        stripped = layout.Create();
        stripped->Assign(layout);
        for (TPluginProjektPageLayoutArea *area : stripped->GetAreasOfSides({TPluginProjektPageLayoutSideType::stSingle,
                                                                            TPluginProjektPageLayoutSideType::stLeft,
                                                                            TPluginProjektPageLayoutSideType::stRight}))
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area); image && image->IsBackground())
                stripped->RemoveArea(area);
        source = stripped.get();
    }
    TPluginProjektPageLayoutApplyController apply;
    apply.Execute(*source, definition, TPluginProjektApplyMode::amKeepBackgroundImages, page, {side}, disabledSide);
    // Runs after the apply step, so the chosen background replaces whatever that step put on the
    // side. When the layout has no background with this id, the side stays as the apply step left
    // it.
    if (const TPluginProjektPageLayoutBackground *background = layout.FindBackground(BackgroundId)) {
        page.GetSide(side)->SetBackground(background);
        page.EqualizeBgColors();
    }
}

// Pastes from the first side of the layout onto the given side of the page. The directory and
// prefix are handed over before the paste runs, and BackgroundId plays no part here.
void TPluginAutofillPageLayoutCopyCreator::InitLayout(TPluginProjektPageLayout &page,
                                                      TPluginProjektPageLayoutSideType side,
                                                      const TPluginProjektPageLayout &layout,
                                                      const TPluginProjektDefinition &definition,
                                                      TPluginProjektPageLayoutIterator &iterator)
{
    PELVARO_TRY
    {
        TPluginProjektPageLayoutClipboardPasteController paste(definition, GetFirstSideType(layout.GetSided()), layout);
        paste.ImageTargetDir = ImageTargetDir;
        paste.ImportPrefix = ImportPrefix;
        paste.Execute(page, side, iterator.LayoutIndex(), iterator.LayoutCount());
    }
    PELVARO_RETHROW("%s.InitLayout", ClassName())
}

} // namespace pelvaro
