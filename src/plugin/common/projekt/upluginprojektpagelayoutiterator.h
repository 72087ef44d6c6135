#pragma once

// Walks the editable sides of a project's pages from a start page: a
// double-sided product gives each page's left side, then its right side; a
// single-sided one each page once. A locked first page is passed by, and a
// disabled side (the left side of the first spread, the right side of the last)
// only when asked. When asked to append, and the page limit leaves room, the
// walk inserts a fresh page before the last page each time it reaches it, so
// the back cover stays last.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <memory>
#include <set>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

using TPluginProjektPageLayouts = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

class TPluginProjektPageLayoutIterator
{
public:
    // pageLimit: the largest number of pages the list may grow to; -1 for none
    // (nothing is appended then).
    TPluginProjektPageLayoutIterator(const TPluginProjektDefinition &definition, TPluginProjektPageLayouts &layouts,
                                     int startIndex, int pageLimit);

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutIterator"); }

    // The next page and its side, nullptr when the list is exhausted. The
    // caller keeps sideCounter, starting at 0.
    TPluginProjektPageLayout *Next(int &sideCounter, TPluginProjektPageLayoutSideType &sideType,
                                   bool includeDisabledSides, bool append);

    // The index of the page Next returned last (-1 before).
    int LayoutIndex() const { return m_layoutIndex; }
    int LayoutCount() const { return static_cast<int>(m_layouts.size()); }
    bool IsInserted(const TPluginProjektPageLayout *layout) const { return m_inserted.count(layout) != 0; }
    const std::set<const TPluginProjektPageLayout *> &Inserted() const { return m_inserted; }

private:
    const TPluginProjektDefinition &m_definition;
    int m_startIndex;
    int m_pageLimit;
    TPluginProjektPageLayouts &m_layouts;
    std::set<const TPluginProjektPageLayout *> m_inserted;
    int m_layoutIndex = -1;
};

} // namespace pelvaro
