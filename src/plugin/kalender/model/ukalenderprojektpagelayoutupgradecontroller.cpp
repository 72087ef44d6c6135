/*
 * Adapts one page of a loaded calendar after the framework's own steps have run. The page's single
 * side carries the layout id that ties the steps together: old ids are replaced first, then the
 * template found under the new id supplies calendar areas if the page has none. The last step
 * concerns the whole project, not the page, and adds a holiday set when the definition is flagged
 * as having none.
 */
#include "ukalenderprojektpagelayoutupgradecontroller.h"

#include "ukalenderapplicationsettings.h"
#include "ukalenderpluginsettings.h"
#include "ukalenderprojektdefinition.h"
#include "ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

// The kind of page at that position of a calendar of count pages: the first
// page, the last page or any other (a single page counts as the first).
TPageOfInterest KindOfPage(int index, int count)
{
    if (index == 0)
        return TPageOfInterest::poiFirst;
    if (index == count - 1)
        return TPageOfInterest::poiLast;
    return TPageOfInterest::poiAny;
}

bool HasKalenderArea(const TPluginProjektPageLayout &layout)
{
    for (const auto &area : layout.Areas)
        if (dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get()))
            return true;
    return false;
}

} // namespace

void TKalenderProjektPageLayoutUpgradeController::Execute(TPluginProjektPageLayout &layout,
                                                          const TPluginProjektDefinition &definition)
{
    // Renaming has to come before restoring, because restoring looks up the template by the side's
    // layout id: a page saved with "A4H01" is looked up as "A10".
    PELVARO_TRY
    {
        TPluginProjektPageLayoutUpgradeController::Execute(layout, definition);
        auto &own = const_cast<TPluginProjektDefinition &>(definition);
        RenameOldLayouts(layout, own);
        RestoreKalenderAreas(layout, definition);
        if (auto *kalender = dynamic_cast<TKalenderProjektDefinition *>(&own))
            AddDefaultHolidaySet(*kalender);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TKalenderProjektPageLayoutUpgradeController::RenameOldLayouts(TPluginProjektPageLayout &layout,
                                                                   TPluginProjektDefinition &definition)
{
    static const char *const kRenames[][2] = {
        {"A4H01", "A10"}, {"A4H02", "E10"}, {"A4H03", "A20"}, {"A4Q01", "A10"}, {"A4Q02", "E10"}};
    TPluginProjektPageLayoutSide *side = layout.GetSide(TPluginProjektPageLayoutSideType::stSingle);
    if (!side)
        return;
    // Running on after a match does no harm, as no new id appears among the old ones and so
    // nothing is renamed twice.
    for (const auto &rename : kRenames) {
        if (side->LayoutId.compare(QLatin1String(rename[0]), Qt::CaseInsensitive) != 0)
            continue;
        // The side and the page carry the same id and must change together. The project is marked
        // only when something was renamed.
        side->LayoutId = QString::fromLatin1(rename[1]);
        layout.Id = side->LayoutId;
        definition.UpgradedOnLoad = true;
    }
}

void TKalenderProjektPageLayoutUpgradeController::RestoreKalenderAreas(TPluginProjektPageLayout &layout,
                                                                       const TPluginProjektDefinition &definition)
{
    const TPluginProjektPageLayoutSide *side = layout.GetSide(TPluginProjektPageLayoutSideType::stSingle);
    // One remaining calendar area is enough to leave the page alone; missing ones are not topped
    // up.
    if (!side || HasKalenderArea(layout))
        return;
    const TPluginProjektPageLayout *templ = definition.FindPageLayout(side->LayoutId);
    if (!templ || !HasKalenderArea(*templ))
        return;
    TColor color = clWhite;
    if (const TPluginProjektPageLayoutBackground *background = templ->FindBackground(side->Background.Id))
        color = background->TextBgColor;
    // The page number counts from 0: of 13 pages, 0 is the first, 12 the last, and 1 to 11 are
    // any.
    const TPageOfInterest kind = KindOfPage(layout.PageNumber, 13);
    const bool kindInTemplate = templ->HasPageOfInterest(kind);
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> copies;
    for (const auto &area : templ->Areas) {
        const auto *source = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get());
        if (!source)
            continue;
        // Areas meant for any page stand in only when the template has nothing for this kind of
        // page.
        if (source->PageOfInterest != kind && !(source->PageOfInterest == TPageOfInterest::poiAny && !kindInTemplate))
            continue;
        auto copy = std::make_unique<TKalenderProjektPageLayoutKalenderArea>();
        copy->Assign(*source);
        copy->Color = color;
        copy->OwnerSide = TPluginProjektPageLayoutSideType::stSingle;
        copies.push_back(std::move(copy));
    }
    // The copies are added only once all are made, so a failure while copying leaves the page
    // unchanged.
    for (auto &copy : copies)
        layout.AddArea(std::move(copy), false);
}

void TKalenderProjektPageLayoutUpgradeController::AddDefaultHolidaySet(TKalenderProjektDefinition &definition)
{
    if (!definition.NoHolidaySets)
        return;
    const TKalenderFeiertagSet *set = TKalenderApplicationSettings::HolidaySettings().GetFeiertagsetDefault(
        TKalenderApplicationSettings::HolidayCountry(), true);
    if (set)
        definition.AddHolidaySet(set);
}

} // namespace pelvaro
