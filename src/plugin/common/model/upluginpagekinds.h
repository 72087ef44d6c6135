#pragma once

// Which template layouts a product's pages take by their kind: a calendar's
// cover takes cover layouts and its months month layouts, a card's sheets the
// layouts made for them. The framework's pages are all of one kind: every
// layout fits every page. Each product's design step names its kinds
// (TFraPluginKonfiguration::PageKinds); the canvas, the layout list and
// autofill ask them.

#include <QString>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginPageKinds
{
public:
    virtual ~TPluginPageKinds() = default;

    // Whether the page at that index takes the template layout by its kind: the
    // list offers the page shown only these, and a layout chosen for several
    // pages goes to those of them that take it.
    virtual bool PageTakesLayout(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout,
                                 int pageIndex) const;
    // What autofill chooses among for the page at that index: the layouts its
    // kind takes, in the style chosen where the product holds to it. The
    // framework's pages take them in any style.
    virtual bool PageTakesLayoutInStyle(const TPluginProjektDefinition &definition,
                                        const TPluginProjektPageLayout &layout, int pageIndex,
                                        const QString &styleId) const;
};

} // namespace pelvaro
