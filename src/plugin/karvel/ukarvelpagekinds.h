#pragma once

// The greeting card's pages by their kind: each sheet takes only the layouts
// made for it. A layout belongs to the sheet whose name its own name begins
// with ("Außenseite mit Bild"), else the first page's default layout to the
// first sheet and the further pages' default to the others. A layout neither
// tells goes on any sheet, and a sheet none is made for takes them all.
// Autofill chooses among the same layouts, in any style.

#include "plugin/common/model/upluginpagekinds.h"

namespace pelvaro {

class TKarvelPageKinds : public TPluginPageKinds
{
public:
    bool PageTakesLayout(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout,
                         int pageIndex) const override;

    // The pages a template layout is made for under the definition: kAnyPage,
    // kFurtherPages or one sheet's page index.
    static constexpr int kAnyPage = -1;
    static constexpr int kFurtherPages = -2;
    static int SheetOf(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout);

private:
    static bool MadeFor(int sheet, int pageIndex);
};

} // namespace pelvaro
