#include "upluginprojektpagelayoutinsertcontroller.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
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

std::unique_ptr<TPluginProjektPageLayout> NewInsertLayout(const TPluginProjektDefinition &definition)
{
    return definition.PageLayoutClass ? definition.PageLayoutClass->Create() : std::make_unique<TPluginProjektPageLayout>();
}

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
        // Every side is copied before any changes: a spread gives its left
        // side's content to its own right side.
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> copies;
        copies.reserve(walk.size());
        for (const TInsertWalkSide &s : walk) {
            auto copy = NewInsertLayout(definition);
            TPluginProjektPageLayoutClipboardCopyController(*copy).Execute(*s.Page, true);
            copies.push_back(std::move(copy));
        }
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
        // Every later side takes the side before it; the last one's content is dropped.
        for (std::size_t i = 1; i < walk.size(); ++i) {
            TPluginProjektPageLayoutClipboardPasteController paste(definition, walk[i - 1].Side, *copies[i - 1]);
            paste.Execute(*walk[i].Page, walk[i].Side, walk[i].Index, count);
        }
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i]->Assign(*work[i]);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
