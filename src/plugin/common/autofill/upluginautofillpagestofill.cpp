/*
 * Walks the page sides from a start page and works out what an autofill run can put on each.
 * AutofillPagesToFill turns the walk into a work list, while AutofillRoom turns it into the
 * picture counts each side could take. Both ask the page iterator for sides in the same way and
 * split them by AutofillSideHoldsPictures: a side with pictures offers its free slots, another
 * side is open to a new layout. A full side is dropped from the work list but stays in the room
 * figures with no free slot.
 */
#include "plugin/common/autofill/upluginautofillpagestofill.h"

#include "plugin/common/autofill/upluginautofillpagelayoutfinder.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"

#include <algorithm>

namespace pelvaro {

namespace {

// The picture areas of a side (background pictures left out), in area order.
template <typename Accept>
QList<TPluginProjektPageLayoutImageArea *> SideSlots(const TPluginProjektPageLayout &page,
                                                     TPluginProjektPageLayoutSideType side, Accept accept)
{
    // The pointers are borrowed from the page's areas and must not be used once an area is
    // removed. They allow changes to the areas although the page itself is passed as const.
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
        // Next moves the walk and sets the side, so the index belongs to the side just returned.
        entry.PageIndex = walk.LayoutIndex();
        entry.Side = side;
        // A side without pictures skips this block and goes in with KeptSlots empty, which
        // KeepsLayout reads as laid out anew.
        if (AutofillSideHoldsPictures(*page, side)) {
            for (const auto *slot : AutofillFreeSlots(*page, side))
                entry.KeptSlots += AutofillSlotLetter(*slot);
            // A full side has to be left out here: with no letters it would look like a side to
            // lay out anew, and its pictures would lose their layout. A side with one filled area,
            // one free wide area and one free square area goes in as "Q*".
            if (entry.KeptSlots.isEmpty())
                continue;
        }
        sides.push_back(entry);
    }
    return sides;
}

TPluginAutofillRoom AutofillRoom(const TPluginProjektDefinition &definition,
                                 std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int startIndex,
                                 const std::function<bool(const TPluginProjektPageLayout &, int)> &layoutFits,
                                 const std::function<int(int pageIndex)> &currentSlots)
{
    using ST = TPluginProjektPageLayoutSideType;
    TPluginAutofillRoom room;
    room.Known = true;
    // The length of a pattern's text serves as its picture count. Lengths are gathered once each
    // and sorted, so patterns "QQ", "QH" and "QH*" give 2 and 3.
    const auto countsWith = [&](int pageIndex, bool text, bool noTextArea) {
        TPluginAutofillPageLayoutPatternFinder finder;
        finder.FilenameAsTextRequired = text;
        finder.NoTextAreaLayouts = noTextArea;
        // Without a layoutFits callback LayoutAllowed stays unset. The inner lambda refers to
        // layoutFits by reference, which holds because the finder ends with this call.
        if (layoutFits)
            finder.LayoutAllowed = [&layoutFits, pageIndex](const TPluginProjektPageLayout &layout) {
                return layoutFits(layout, pageIndex);
            };
        TPluginAutofillPageLayoutPatternList candidates;
        finder.BuildPatterns(definition.PageLayouts, definition.Width, definition.Height, candidates);
        QList<int> found;
        for (const auto &candidate : candidates)
            if (!found.contains(candidate->Text.size()))
                found << static_cast<int>(candidate->Text.size());
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto counts = [&](int pageIndex) { return countsWith(pageIndex, false, false); };
    // As the side builder relaxes the options for a page no layout would take.
    const auto filtered = [&](TPluginAutofillRoom::TSide &entry, int pageIndex) {
        // The index is a pair of bits: 1 requires file names as text, 2 asks for layouts without
        // text areas, 3 does both. Index 0 is not written, as Counts already has the result
        // without options.
        for (int options = 1; options < 4; ++options) {
            QList<int> found = countsWith(pageIndex, options & 1, options & 2);
            // Just the wish for no text areas is given up when nothing matches; the text
            // requirement stays, so the list can still be empty.
            if (found.isEmpty() && (options & 2))
                found = countsWith(pageIndex, options & 1, false);
            entry.Filtered[options] = found;
        }
    };
    const int perPage = definition.GetSidesPerPage();
    TPluginProjektPageLayoutIterator walk(definition, pages, std::max(startIndex, 0), -1);
    int counter = 0;
    ST side = ST::stSingle;
    while (const TPluginProjektPageLayout *page = walk.Next(counter, side, false, false)) {
        TPluginAutofillRoom::TSide entry;
        const int index = walk.LayoutIndex();
        // With two sides per page, index 3 gives 6 for the left side and 7 for the right; with one
        // side per page it gives 4.
        entry.Number = perPage * index + (perPage > 1 && side == ST::stLeft ? 0 : 1);
        const int own = SideSlots(*page, side, [](const auto &) { return true; }).size();
        entry.Counts = counts(index);
        filtered(entry, index);
        // Kept is set for a side with pictures, Own and Current for one without; the fields of the
        // other kind keep their defaults.
        if (AutofillSideHoldsPictures(*page, side)) {
            entry.Kept = AutofillFreeSlots(*page, side).size();
        } else {
            entry.Own = own;
            entry.Current = currentSlots ? currentSlots(index) : 0;
        }
        room.Sides.push_back(entry);
    }
    // The index just past the last existing page stands for a page the run would add.
    const int next = static_cast<int>(pages.size());
    room.Added.Counts = counts(next);
    filtered(room.Added, next);
    // An added page takes its own slot count from the last side walked, held at 0 or above in case
    // that side keeps its pictures and never had Own set.
    room.Added.Own = room.Sides.empty() ? 0 : std::max(room.Sides.back().Own, 0);
    room.Added.Current = currentSlots ? currentSlots(next) : 0;
    return room;
}

} // namespace pelvaro
