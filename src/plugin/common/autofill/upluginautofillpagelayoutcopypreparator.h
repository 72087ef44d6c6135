#pragma once

// The pages' own layouts for an autofill run that keeps them: each page side
// (or only the current one) copied without its pictures and texts and pasted
// into a single page of its own, so the matching sees one page per side. The
// sides the run passes by (KeepPage) give none.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginAutofillPageLayoutCopyPreparator
{
public:
    TPluginAutofillPageLayoutCopyPreparator();
    ~TPluginAutofillPageLayoutCopyPreparator();

    static QString ClassName() { return QStringLiteral("TPluginAutofillPageLayoutCopyPreparator"); }

    void Prepare(const TPluginProjektDefinition &definition,
                 std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int pageIndex,
                 TPluginProjektPageLayoutSideType side, bool currentOnly);

    QList<const TPluginProjektPageLayout *> Layouts() const;

    // Page sides the run passes by (all pages from the index only); empty: none.
    std::function<bool(const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side)> KeepPage;

    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PreparedLayouts;

private:
    void PrepareOne(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &page, int pageIndex,
                    int pageCount, TPluginProjektPageLayoutSideType side);

    std::unique_ptr<TPluginProjektPageLayout> m_clipboard;
};

} // namespace pelvaro
