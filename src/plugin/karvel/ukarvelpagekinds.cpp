/*
 * Decides which layouts a page may take: SheetOf sorts a layout to a sheet, MadeFor compares that
 * with a page, and PageTakesLayout joins the two.
 */
#include "ukarvelpagekinds.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

int TKarvelPageKinds::SheetOf(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout)
{
    int sheet = kAnyPage;
    qsizetype matched = 0;
    const QString name = layout.Name.trimmed();
    for (int i = 0; i < definition.Sheets.size(); ++i) {
        const QString sheetName = definition.Sheets[i].trimmed();
        // The longest match wins: with sheets "Innen" and "Innenseite", a layout "Innenseite blau"
        // goes to the second. An empty sheet name never matches.
        if (sheetName.size() > matched && name.startsWith(sheetName, Qt::CaseInsensitive)) {
            sheet = i;
            matched = sheetName.size();
        }
    }
    if (sheet != kAnyPage || layout.Id.isEmpty())
        return sheet;
    const TPluginProjektDefinitionDefaultLayout &defaults = definition.DefaultLayout;
    // A layout that is the default of both kinds tells nothing and falls through to kAnyPage.
    if (layout.Id == defaults.FirstPageId && layout.Id != defaults.AnyPageId)
        return 0;
    if (layout.Id == defaults.AnyPageId && layout.Id != defaults.FirstPageId)
        return kFurtherPages;
    return kAnyPage;
}

bool TKarvelPageKinds::MadeFor(int sheet, int pageIndex)
{
    // Page 0 is the first sheet, so kFurtherPages begins at 1.
    return sheet == kAnyPage || (sheet == kFurtherPages && pageIndex > 0) || sheet == pageIndex;
}

bool TKarvelPageKinds::PageTakesLayout(const TPluginProjektDefinition &definition,
                                       const TPluginProjektPageLayout &layout, int pageIndex) const
{
    if (MadeFor(SheetOf(definition, layout), pageIndex))
        return true;
    // a sheet no layout is made for takes every layout rather than none
    for (const auto &other : definition.PageLayouts)
        if (other && MadeFor(SheetOf(definition, *other), pageIndex))
            return false;
    return true;
}

} // namespace pelvaro
