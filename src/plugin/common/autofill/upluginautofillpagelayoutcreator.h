#pragma once

// Puts the layouts an autofill run chose onto the pages it fills, page side by
// page side as the page walk gives them: the template layout applied (keeping
// the pages' background pictures) with the background the run started from
// where the layout offers it, or (the current page's own layout) the page
// pasted again. Mappings beyond the last page are dropped. A page side holding
// the customer's pictures keeps its layout and those pictures: its mapping's
// images go into its empty picture areas, and a side without one is passed by
// (the mapping goes to the next side). A mapping without a layout and images
// leaves its side as it is.

#include "plugin/common/autofill/upluginautofillpagestofill.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginAutofillPageLayoutSideFilenames;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutIterator;

// One filled page side: the page (a copy of the project's), the side and the
// images for its slots (the background image first where one is used). A side
// that keeps its layout and the customer's pictures takes the images into its
// empty picture areas only.
class TPluginAutofillPageLayoutResult
{
public:
    TPluginProjektPageLayout *Page = nullptr;
    TPluginProjektPageLayoutSideType Side = TPluginProjektPageLayoutSideType::stSingle;
    QStringList FileNames;
    bool KeepsLayout = false;
};

using TPluginAutofillPageLayoutResults = std::vector<std::unique_ptr<TPluginAutofillPageLayoutResult>>;

class TPluginAutofillPageLayoutCreator
{
public:
    virtual ~TPluginAutofillPageLayoutCreator() = default;
    virtual QString ClassName() const { return QStringLiteral("TPluginAutofillPageLayoutCreator"); }

    // Errors: "%s.Execute".
    void Execute(const TPluginProjektDefinition &definition,
                 const std::vector<std::unique_ptr<TPluginAutofillPageLayoutSideFilenames>> &mappings,
                 TPluginAutofillPageLayoutResults &results, TPluginProjektPageLayoutIterator &iterator);

    QString BackgroundId;
    // Sides holding the customer's pictures keep their layouts and pictures
    // (see above); otherwise every side is laid out anew.
    bool KeepCustomerPictures = false;
    // The layout the page at that index takes for the chosen one; empty: the chosen one.
    std::function<const TPluginProjektPageLayout *(const TPluginProjektPageLayout &chosen, int pageIndex)> FitLayout;

protected:
    virtual void InitLayout(TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side,
                            const TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition,
                            TPluginProjektPageLayoutIterator &iterator);
};

class TPluginAutofillPageLayoutCopyCreator : public TPluginAutofillPageLayoutCreator
{
public:
    QString ClassName() const override { return QStringLiteral("TPluginAutofillPageLayoutCopyCreator"); }

    // Where pasted pictures go (see the paste controller); empty: the settings root's.
    QString ImageTargetDir;
    QString ImportPrefix;

protected:
    void InitLayout(TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side,
                    const TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition,
                    TPluginProjektPageLayoutIterator &iterator) override;
};

} // namespace pelvaro
