#pragma once

// A single page put into a book of spreads: from the insertion point on,
// every editable side takes the content of the side before it. The insertion
// point gets the product's default layout (the first page's on page 0, else
// the one for any page); the content of the book's last editable side has no
// side left and is dropped. Sides carrying a double-page layout are left as
// they are and skipped.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginProjektPageLayoutInsertController
{
public:
    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutInsertController"); }

    // side: the side of the start page the new page takes (the right side of
    // a spread starts one side later). Errors: "%s.Execute".
    void Execute(const TPluginProjektDefinition &definition,
                 std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int startIndex,
                 TPluginProjektPageLayoutSideType side, int maxLayouts);
};

} // namespace pelvaro
