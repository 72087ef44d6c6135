/*
 * Turns a running side counter into a page and a side, skipping what the caller cannot use and
 * growing the list when asked. The counter belongs to the caller, while the iterator remembers
 * which pages it inserted, so that their remaining sides are offered too. The list is changed in
 * place, and an index taken before an insertion may name another page afterwards.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

TPluginProjektPageLayoutIterator::TPluginProjektPageLayoutIterator(const TPluginProjektDefinition &definition,
                                                                   TPluginProjektPageLayouts &layouts, int startIndex,
                                                                   int pageLimit)
    : m_definition(definition), m_startIndex(startIndex), m_pageLimit(pageLimit), m_layouts(layouts)
{
}

TPluginProjektPageLayout *TPluginProjektPageLayoutIterator::Next(int &sideCounter,
                                                                 TPluginProjektPageLayoutSideType &sideType,
                                                                 bool includeDisabledSides, bool append)
{
    const int sidesPerPage = m_definition.GetSidesPerPage();
    const bool isDouble = m_definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    for (;;) {
        // With two sides per page and start index 1, counters 0 and 1 give page 1 and counters 2
        // and 3 give page 2. A negative index ends the walk as well.
        const int index = sideCounter / sidesPerPage + m_startIndex;
        const int last = static_cast<int>(m_layouts.size()) - 1;
        if (index > last || index < 0)
            return nullptr;
        ++sideCounter;
        // The counter is already raised here, so on a double-sided product an odd value means the
        // left side and an even one the right.
        sideType = isDouble && sideCounter % 2 == 0 ? TPluginProjektPageLayoutSideType::stRight
                                                    : GetFirstSideType(m_definition.Sided);
        // With 3 pages and a limit of 4, reaching index 2 inserts there and the last page moves to
        // 3. At 4 pages the test 4 >= 5 fails and nothing more is added; a limit of -1 never
        // passes.
        if (index == last && append && m_pageLimit >= static_cast<int>(m_layouts.size()) + 1) {
            std::unique_ptr<TPluginProjektPageLayout> fresh = m_definition.PageLayoutClass
                ? m_definition.PageLayoutClass->Create()
                : std::make_unique<TPluginProjektPageLayout>();
            fresh->PageWidth = m_definition.Width;
            TPluginProjektPageLayout *raw = fresh.get();
            m_layouts.insert(m_layouts.begin() + index, std::move(fresh));
            m_inserted.insert(raw);
            m_layoutIndex = index;
            return raw;
        }
        TPluginProjektPageLayout *layout = m_layouts[static_cast<size_t>(index)].get();
        // An inserted page is returned before its sides are asked for, since the walk itself gave
        // it nothing but a width.
        if (m_inserted.count(layout)) {
            m_layoutIndex = index;
            return layout;
        }
        if (index == 0 && m_definition.DefaultLayout.FirstPageLocked)
            continue;
        bool enabled = false;
        try {
            enabled = layout->GetSide(sideType)->Enabled;
        } catch (const std::exception &) {
            // A page whose sides do not match the product (never filled) has
            // no such side: it is offered as a disabled one.
        }
        if (enabled || includeDisabledSides) {
            m_layoutIndex = index;
            return layout;
        }
    }
}

} // namespace pelvaro
