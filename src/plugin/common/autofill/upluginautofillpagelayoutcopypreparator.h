#pragma once

// The pages' own layouts for an autofill run that keeps them: each page side
// (or only the current one) copied without its pictures and texts and pasted
// into a single page of its own, so the matching sees one page per side.
//
// Keeping the customer's pictures, Layouts lists one layout per side the run
// fills (see AutofillPagesToFill): a side holding pictures gives a layout of
// its empty picture areas alone, the others their own layout (or, current page
// only, the current page's).

#include "plugin/common/model/upluginprojekttypes.h"

#include <QList>
#include <QString>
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

    // The layout of each side in the run's order (the last one stands for the sides after it).
    QList<const TPluginProjektPageLayout *> Layouts() const { return m_layouts; }

    bool KeepCustomerPictures = false;

    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PreparedLayouts;

private:
    const TPluginProjektPageLayout *PrepareOne(const TPluginProjektDefinition &definition,
                                               const TPluginProjektPageLayout &page, int pageIndex, int pageCount,
                                               TPluginProjektPageLayoutSideType side);
    // The empty picture areas of a side that keeps the customer's pictures.
    const TPluginProjektPageLayout *PrepareKept(const TPluginProjektDefinition &definition,
                                                const TPluginProjektPageLayout &page,
                                                TPluginProjektPageLayoutSideType side);

    std::unique_ptr<TPluginProjektPageLayout> m_clipboard;
    QList<const TPluginProjektPageLayout *> m_layouts;
};

} // namespace pelvaro
