/*
 * Copies the calendar areas of one page layout onto other layouts. Execute first notes one source
 * area per kind, as told by GetAreaKind, then assigns it to the areas of that kind on the target
 * pages. Of two source areas of a kind the later one counts; a kind the source lacks leaves the
 * targets' areas of that kind as they are.
 */
#include "ukalendercustomizepagelayoutapplier.h"

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "system/uexception.h"

namespace pelvaro {

TKalenderCustomizePageLayoutApplier::TAreaKind
TKalenderCustomizePageLayoutApplier::GetAreaKind(const TKalenderProjektPageLayoutKalenderArea &area)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // Tested first because Content counts only with a title present: an untitled area is a grid
    // even if its Content says tcYear.
    if (!area.Title.Present)
        return TAreaKind::akGrid;
    return area.Title.Content == TContent::tcYear ? TAreaKind::akYear : TAreaKind::akMonth;
}

void TKalenderCustomizePageLayoutApplier::Execute(const TPluginProjektPageLayout &source,
                                                  const std::vector<TPluginProjektPageLayout *> &pages)
{
    PELVARO_TRY
    {
        const TKalenderProjektPageLayoutKalenderArea *remembered[3] = {nullptr, nullptr, nullptr};
        for (const auto &area : source.Areas)
            if (const auto *kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get()))
                remembered[static_cast<int>(GetAreaKind(*kalender))] = kalender;
        for (TPluginProjektPageLayout *page : pages) {
            // The source may be in the list itself. Without the skip, the first of its two month
            // titles, say, would become a copy of the second.
            if (!page || page == &source)
                continue;
            for (const TKalenderProjektPageLayoutKalenderArea *from : remembered) {
                if (!from)
                    continue;
                for (const auto &area : page->Areas) {
                    auto *to = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get());
                    if (!to || GetAreaKind(*to) != GetAreaKind(*from))
                        continue;
                    // Taken before Assign and put back after it, so the target keeps its own
                    // values whatever Assign copies.
                    const TColor color = to->Color;
                    const int index = to->ListIndex;
                    to->Assign(*from);
                    to->Color = color;
                    to->ListIndex = index;
                }
            }
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
