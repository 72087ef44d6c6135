/*
 * Decides which layouts a calendar page may take, by comparing the layout's kind with the page
 * index and then, in PageTakesLayoutInStyle, by the chosen style.
 */
#include "ukalenderpagekinds.h"

#include "ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

bool TKalenderPageKinds::IsMonthLayout(const TPluginProjektPageLayout &layout)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // One matching area is enough. A layout with only a year title, or with no calendar area,
    // counts as a cover.
    for (const auto &area : layout.Areas)
        if (auto *kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get());
            kalender && (kalender->Rowcols > 0 || (kalender->Title.Present && kalender->Title.Content != TContent::tcYear)))
            return true;
    return false;
}

bool TKalenderPageKinds::PageTakesLayout(const TPluginProjektDefinition &, const TPluginProjektPageLayout &layout,
                                         int pageIndex) const
{
    // Both sides must agree: on page 0 a cover layout gives false == false and fits, a month
    // layout gives true == false and does not.
    return IsMonthLayout(layout) == (pageIndex > 0);
}

bool TKalenderPageKinds::PageTakesLayoutInStyle(const TPluginProjektDefinition &definition,
                                                const TPluginProjektPageLayout &layout, int pageIndex,
                                                const QString &styleId) const
{
    if (!PageTakesLayout(definition, layout, pageIndex))
        return false;
    // the chosen style when the template has layouts of this kind in it
    if (styleId.isEmpty() || layout.StyleId == styleId)
        return true;
    // The layout is of another style here. It is refused if the chosen style has a layout of this
    // kind, and taken otherwise, so the page is not left without one.
    for (const auto &other : definition.PageLayouts)
        if (other->StyleId == styleId && IsMonthLayout(*other) == (pageIndex > 0))
            return false;
    return true;
}

} // namespace pelvaro
