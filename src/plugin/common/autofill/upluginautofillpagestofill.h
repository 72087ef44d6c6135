#pragma once

// The page sides an autofill run fills, in the order it fills them: from the
// start page on, every editable side the page walk gives. A side holding the
// customer's pictures keeps its layout and those pictures exactly where they
// are; the run fills only its picture areas that are still empty, and passes
// it by when none is. Every other side is laid out anew.

#include "plugin/common/model/upluginprojekttypes.h"

#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
class TPluginProjektPageLayoutImageArea;

// Whether a page side holds a picture in one of its picture areas (a
// background picture does not count).
bool AutofillSideHoldsPictures(const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side);

// The picture areas of a side that hold no picture, in area order (background
// pictures left out).
QList<TPluginProjektPageLayoutImageArea *> AutofillFreeSlots(const TPluginProjektPageLayout &page,
                                                            TPluginProjektPageLayoutSideType side);

// The orientation letter of a picture slot: "Q" wider than high, "H" higher
// than wide, "*" square.
QChar AutofillSlotLetter(const TPluginProjektPageLayoutArea &area);

class TPluginAutofillPageToFill
{
public:
    int PageIndex = 0;
    TPluginProjektPageLayoutSideType Side = TPluginProjektPageLayoutSideType::stSingle;
    // The letters of the empty slots of a side that keeps its layout and the
    // customer's pictures, in area order; empty for a side laid out anew.
    QString KeptSlots;

    bool KeepsLayout() const { return !KeptSlots.isEmpty(); }
};

// The sides from the start page on, a side whose picture areas all hold the
// customer's pictures left out.
std::vector<TPluginAutofillPageToFill> AutofillPagesToFill(const TPluginProjektDefinition &definition,
                                                           std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                           int startIndex);

// What the sides from the start page on take (see TPluginAutofillRoom): a
// side laid out anew the counts of the template layouts it may take
// (layoutFits; empty: every layout taking part), its own layout's picture
// areas, and what the shown page's layout takes there (currentSlots, by page
// index); a side keeping the customer's pictures its empty slots (0 when
// full). Sides are numbered as the dialog counts pages.
TPluginAutofillRoom AutofillRoom(const TPluginProjektDefinition &definition,
                                 std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int startIndex,
                                 const std::function<bool(const TPluginProjektPageLayout &, int)> &layoutFits,
                                 const std::function<int(int pageIndex)> &currentSlots);

} // namespace pelvaro
