#pragma once

// The search behind "next layout" and "previous layout": which template layouts
// fit the page shown (the same number of picture areas, at least as many text
// areas as the page has filled ones) and which one follows the page's own
// layout in the list, wrapping round at the end.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QList>
#include <algorithm>
#include <set>

namespace pelvaro {

class TPluginProjektPageLayout;

using TPluginProjektPageLayoutSideTypes = std::set<TPluginProjektPageLayoutSideType>;

class TListTools
{
public:
    TListTools() = delete;
    // Reverses the list in place; the objects stay owned as before.
    template <class T>
    static void Reverse(QList<T> &list)
    {
        std::reverse(list.begin(), list.end());
    }
};

class TPluginPageLayoutTemplateIterator
{
public:
    TPluginPageLayoutTemplateIterator() = delete;

    // Counts the areas owned by the sides, leaving out areas meant only for the
    // first or last page and, when asked, areas without content. Background
    // picture areas count as neither.
    static void CountAreas(const TPluginProjektPageLayout &layout, const TPluginProjektPageLayoutSideTypes &sides,
                           bool onlyWithContent, int &imageAreas, int &textAreas);
    // Whether the candidate template layout may replace the layout of page on
    // the active side.
    static bool IsCompatible(const TPluginProjektPageLayout &candidate, const TPluginProjektPageLayout &page,
                             TPluginProjektPageLayoutSideMode candidateSideMode,
                             TPluginProjektPageLayoutSideTypes sides, TPluginProjektPageLayoutSideType activeSide);
    // The layout the page has on that side (the last one of the id), else the
    // first compatible one; nullptr when none.
    static TPluginProjektPageLayout *FindCurrent(const TPluginProjektPageLayout &page,
                                                 TPluginProjektPageLayoutSideType activeSide,
                                                 const QList<TPluginProjektPageLayout *> &layouts);
    // direction 0: the next compatible layout after the current one, 1: the
    // one before it; nullptr when none.
    static TPluginProjektPageLayout *FindNeighbour(const TPluginProjektPageLayout &page,
                                                   TPluginProjektPageLayoutSideType activeSide,
                                                   QList<TPluginProjektPageLayout *> layouts, int direction);
};

} // namespace pelvaro
