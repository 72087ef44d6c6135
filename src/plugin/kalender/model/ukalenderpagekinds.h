#pragma once

// The calendar's pages by their kind: page 0, the cover, takes cover layouts,
// every further page, a month, takes month layouts. Autofill keeps to the style
// chosen where the template has layouts of the page's kind in that style.

#include "plugin/common/model/upluginpagekinds.h"

namespace pelvaro {

class TKalenderPageKinds : public TPluginPageKinds
{
public:
    bool PageTakesLayout(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout,
                         int pageIndex) const override;
    bool PageTakesLayoutInStyle(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout,
                                int pageIndex, const QString &styleId) const override;

    // A layout that shows a month (a day grid or a month title); the others are covers.
    static bool IsMonthLayout(const TPluginProjektPageLayout &layout);
};

} // namespace pelvaro
