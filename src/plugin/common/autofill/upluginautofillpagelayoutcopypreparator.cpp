/*
 * Builds single-page layouts from the sides of existing pages. PreparedLayouts owns them, while
 * the list behind Layouts() points to them in the run's order and may name one layout several
 * times. Prepare chooses the sides and hands each to PrepareOne, which copies a side's own layout
 * through a clipboard page, or to PrepareKept, which takes over only its free slots. Each Prepare
 * clears both lists first, so pointers from an earlier call are no longer valid after it.
 */
#include "plugin/common/autofill/upluginautofillpagelayoutcopypreparator.h"

#include "plugin/common/autofill/upluginautofillpagestofill.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "system/uexception.h"

namespace pelvaro {

// Constructor and destructor are defined here because the header only declares the page layout
// class, and destroying the unique_ptr members needs its full definition.
TPluginAutofillPageLayoutCopyPreparator::TPluginAutofillPageLayoutCopyPreparator() = default;
TPluginAutofillPageLayoutCopyPreparator::~TPluginAutofillPageLayoutCopyPreparator() = default;

const TPluginProjektPageLayout *TPluginAutofillPageLayoutCopyPreparator::PrepareOne(const TPluginProjektDefinition &definition,
                                                          const TPluginProjektPageLayout &page, int pageIndex,
                                                          int pageCount, TPluginProjektPageLayoutSideType side)
{
    // Looked up before anything is built: a layout id the template lacks throws here, and no
    // half-made layout enters the list.
    const QString layoutId = page.GetSide(side)->LayoutId;
    const TPluginProjektPageLayout *templateLayout = definition.FindPageLayout(layoutId);
    if (!templateLayout)
        throw Exception(Format("PageLayout %s not found in template %s", layoutId, definition.Id));
    m_clipboard = page.Create();
    TPluginProjektPageLayoutClipboardCopyController copy(*m_clipboard);
    copy.ShiftPressed = nullptr; // the layout is wanted, never the pictures
    copy.Execute(page, false);

    std::unique_ptr<TPluginProjektPageLayout> prepared =
        definition.PageLayoutClass ? definition.PageLayoutClass->Create() : std::make_unique<TPluginProjektPageLayout>();
    prepared->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    prepared->PageWidth = definition.Width;
    prepared->Id = layoutId;
    prepared->GetSide(TPluginProjektPageLayoutSideType::stSingle)->LayoutId = layoutId;
    // The side the layout comes from goes to the controller, the side it lands on to Execute. Page
    // index and count are those of the original page, not of the new single page.
    TPluginProjektPageLayoutClipboardPasteController paste(definition, side, *m_clipboard);
    paste.KeepSideMode = true;
    paste.CopyImages = false; // pasted again by the run, which copies them then
    paste.Execute(*prepared, TPluginProjektPageLayoutSideType::stSingle, pageIndex, pageCount);
    // Its pictures and backgrounds resolve in the template's folder.
    prepared->Directory = templateLayout->Directory;
    // The autofill id and its flags are taken from the template's layout, not from the page.
    prepared->AutofillId = templateLayout->AutofillId;
    prepared->AutofillFilenameAsText = templateLayout->AutofillFilenameAsText;
    prepared->AutofillImageAsBackground = templateLayout->AutofillImageAsBackground;
    // The pointer returned stays good while the vector grows, as only the unique_ptrs move, not
    // the layouts they own.
    PreparedLayouts.push_back(std::move(prepared));
    return PreparedLayouts.back().get();
}

// Unlike PrepareOne, this neither searches the template for the layout id, so an unknown id does
// not throw here, nor sets an autofill id on the result.
const TPluginProjektPageLayout *TPluginAutofillPageLayoutCopyPreparator::PrepareKept(
    const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side)
{
    std::unique_ptr<TPluginProjektPageLayout> kept =
        definition.PageLayoutClass ? definition.PageLayoutClass->Create() : std::make_unique<TPluginProjektPageLayout>();
    kept->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    kept->PageWidth = definition.Width;
    kept->Id = page.GetSide(side)->LayoutId;
    kept->GetSide(TPluginProjektPageLayoutSideType::stSingle)->LayoutId = kept->Id;
    // With no free slot the layout has no areas but is still returned, so the caller's list keeps
    // one entry for that side.
    for (const TPluginProjektPageLayoutImageArea *slot : AutofillFreeSlots(page, side)) {
        std::unique_ptr<TPluginProjektPageLayoutArea> area = slot->Create();
        // Each slot is copied, so the page keeps its own. The copy is moved to the single side,
        // whichever side the slot came from, because the new page has only that one.
        area->Assign(*slot);
        area->OwnerSide = TPluginProjektPageLayoutSideType::stSingle;
        kept->AddArea(std::move(area), false);
    }
    PreparedLayouts.push_back(std::move(kept));
    return PreparedLayouts.back().get();
}

// Three ways lead to the list: the current side alone, the sides to fill when the customer's
// pictures are kept, or else each side the iterator yields from pageIndex on, whose side and
// layout index it updates at every step.
void TPluginAutofillPageLayoutCopyPreparator::Prepare(const TPluginProjektDefinition &definition,
                                                      std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                      int pageIndex, TPluginProjektPageLayoutSideType side,
                                                      bool currentOnly)
{
    PELVARO_TRY
    {
        PreparedLayouts.clear();
        m_layouts.clear();
        const int count = static_cast<int>(pages.size());
        const TPluginProjektPageLayout *current = nullptr;
        if (currentOnly) {
            // Prepared before the pages are walked, so that all sides laid out anew can share it.
            // An index outside the pages throws through at().
            current = PrepareOne(definition, *pages.at(static_cast<size_t>(pageIndex)), pageIndex, count, side);
            if (!KeepCustomerPictures) {
                m_layouts << current;
                return;
            }
        }
        if (KeepCustomerPictures) {
            // With the current page's layout wanted and the second of three sides holding
            // pictures, the list reads current, kept, current, while PreparedLayouts owns just two
            // layouts.
            for (const TPluginAutofillPageToFill &entry : AutofillPagesToFill(definition, pages, pageIndex)) {
                const TPluginProjektPageLayout &page = *pages[static_cast<size_t>(entry.PageIndex)];
                if (entry.KeepsLayout())
                    m_layouts << PrepareKept(definition, page, entry.Side);
                else
                    m_layouts << (current ? current : PrepareOne(definition, page, entry.PageIndex, count, entry.Side));
            }
            return;
        }
        TPluginProjektPageLayoutIterator iterator(definition, pages, pageIndex, -1);
        int counter = 0;
        TPluginProjektPageLayoutSideType pageSide = side;
        while (TPluginProjektPageLayout *page = iterator.Next(counter, pageSide, false, false))
            m_layouts << PrepareOne(definition, *page, iterator.LayoutIndex(), count, pageSide);
    }
    // A failure partway leaves the layouts made so far in both lists; the next Prepare clears
    // them.
    PELVARO_RETHROW("%s.Prepare", ClassName())
}

} // namespace pelvaro
