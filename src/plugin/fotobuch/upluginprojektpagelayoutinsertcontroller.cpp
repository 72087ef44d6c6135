#include "upluginprojektpagelayoutinsertcontroller.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

struct TInsertWalkSide
{
    TPluginProjektPageLayout *Page = nullptr;
    TPluginProjektPageLayoutSideType Side = TPluginProjektPageLayoutSideType::stSingle;
    int Index = -1;
};

} // namespace

void TPluginProjektPageLayoutInsertController::Execute(const TPluginProjektDefinition &definition,
                                                       std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                       int startIndex, TPluginProjektPageLayoutSideType side,
                                                       int maxLayouts)
{
    PELVARO_TRY
    {
        // The book changes only when every side has its new content: the walk
        // runs on copies of the pages, which go back into them at the end.
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> work;
        work.reserve(pages.size());
        for (const auto &page : pages) {
            auto copy = page->Create();
            copy->Assign(*page);
            work.push_back(std::move(copy));
        }
        TPluginProjektPageLayoutIterator iterator(definition, work, startIndex, maxLayouts);
        int counter = side == GetFirstSideType(definition.Sided) ? 0 : 1;
        std::vector<TInsertWalkSide> walk;
        TPluginProjektPageLayoutSideType type = TPluginProjektPageLayoutSideType::stSingle;
        while (TPluginProjektPageLayout *page = iterator.Next(counter, type, false, false)) {
            const TPluginProjektPageLayoutSide *pageSide = page->GetSide(type);
            const TPluginProjektPageLayout *templateLayout =
                pageSide ? definition.FindPageLayout(pageSide->LayoutId) : nullptr;
            if (templateLayout && templateLayout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble)
                continue;
            walk.push_back({page, type, iterator.LayoutIndex()});
        }
        if (walk.empty())
            return;
        const int count = static_cast<int>(work.size());
        // The insertion point: a fresh page of the product's default layout.
        const TInsertWalkSide &first = walk.front();
        const QString id = first.Index == 0 ? definition.DefaultLayout.FirstPageId : definition.DefaultLayout.AnyPageId;
        const TPluginProjektPageLayout *fresh = definition.FindPageLayout(id);
        if (id.isEmpty() && !definition.PageLayouts.empty())
            fresh = definition.PageLayouts.front().get();
        if (!fresh)
            throw Exception(Format("Page layout %s not found", id));
        TPluginProjektPageLayoutApplyController apply;
        apply.Execute(*fresh, definition, TPluginProjektApplyMode::amReplace, *first.Page, {first.Side},
                      TPluginProjektPageLayoutApplyController::GetDisabledSide(first.Index, count));
        // Every later side takes the side before it, as the book had it (the
        // pages themselves are still untouched: they are the copies pasted
        // from); the last side's content is dropped.
        for (std::size_t i = 1; i < walk.size(); ++i) {
            const TInsertWalkSide &from = walk[i - 1];
            TPluginProjektPageLayoutClipboardPasteController paste(definition, from.Side,
                                                                   *pages[std::size_t(from.Index)]);
            paste.Execute(*walk[i].Page, walk[i].Side, walk[i].Index, count);
        }
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i]->Assign(*work[i]);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
