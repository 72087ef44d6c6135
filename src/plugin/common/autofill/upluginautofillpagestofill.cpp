#include "plugin/common/autofill/upluginautofillpagestofill.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"

namespace pelvaro {

namespace {

// The picture areas of a side (background pictures left out), in area order.
template <typename Accept>
QList<TPluginProjektPageLayoutImageArea *> SideSlots(const TPluginProjektPageLayout &page,
                                                     TPluginProjektPageLayoutSideType side, Accept accept)
{
    QList<TPluginProjektPageLayoutImageArea *> found;
    for (const auto &area : page.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            image && !image->IsBackground() && image->OwnerSide == side && accept(*image))
            found << image;
    return found;
}

} // namespace

bool AutofillSideHoldsPictures(const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side)
{
    return !SideSlots(page, side, [](const auto &image) { return !image.FileName.isEmpty(); }).isEmpty();
}

QList<TPluginProjektPageLayoutImageArea *> AutofillFreeSlots(const TPluginProjektPageLayout &page,
                                                            TPluginProjektPageLayoutSideType side)
{
    return SideSlots(page, side, [](const auto &image) { return image.FileName.isEmpty(); });
}

QChar AutofillSlotLetter(const TPluginProjektPageLayoutArea &area)
{
    if (area.Height < area.Width)
        return QLatin1Char('Q');
    if (area.Width < area.Height)
        return QLatin1Char('H');
    return QLatin1Char('*');
}

std::vector<TPluginAutofillPageToFill> AutofillPagesToFill(const TPluginProjektDefinition &definition,
                                                           std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                           int startIndex)
{
    std::vector<TPluginAutofillPageToFill> sides;
    TPluginProjektPageLayoutIterator walk(definition, pages, startIndex, -1);
    int counter = 0;
    TPluginProjektPageLayoutSideType side = TPluginProjektPageLayoutSideType::stSingle;
    while (const TPluginProjektPageLayout *page = walk.Next(counter, side, false, false)) {
        TPluginAutofillPageToFill entry;
        entry.PageIndex = walk.LayoutIndex();
        entry.Side = side;
        if (AutofillSideHoldsPictures(*page, side)) {
            for (const auto *slot : AutofillFreeSlots(*page, side))
                entry.KeptSlots += AutofillSlotLetter(*slot);
            if (entry.KeptSlots.isEmpty())
                continue;
        }
        sides.push_back(entry);
    }
    return sides;
}

} // namespace pelvaro
