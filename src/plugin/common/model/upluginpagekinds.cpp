/*
 * Gives the default answers on page kinds: every layout fits every page, whatever the style.
 */
#include "upluginpagekinds.h"

namespace pelvaro {

bool TPluginPageKinds::PageTakesLayout(const TPluginProjektDefinition &, const TPluginProjektPageLayout &, int) const
{
    return true;
}

bool TPluginPageKinds::PageTakesLayoutInStyle(const TPluginProjektDefinition &definition,
                                              const TPluginProjektPageLayout &layout, int pageIndex,
                                              const QString &) const
{
    // A virtual call, so a subclass overriding only PageTakesLayout changes this answer as well.
    return PageTakesLayout(definition, layout, pageIndex);
}

} // namespace pelvaro
