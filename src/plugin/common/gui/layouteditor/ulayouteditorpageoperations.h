#pragma once

// The page-level operations the layout editor controller hands on to the
// project code: a template layout applied to a page, the page clipboard
// (copy with its image check, paste) and the customer's own templates (save,
// load into the clipboard). The controller reaches them through this table,
// so the design step, autofill and tests share one set.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QImage>
#include <functional>
#include <memory>
#include <set>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektUserTemplate;

using TLayoutEditorSideSet = std::set<TPluginProjektPageLayoutSideType>;

// Copies a page side into the clipboard page it was made for and remembers
// the images it names, so that a paste after an image changed leaves that
// area empty.
class ILayoutEditorClipboardCopy
{
public:
    virtual ~ILayoutEditorClipboardCopy() = default;
    virtual void Execute(const TPluginProjektPageLayout &source, bool keepContent) = 0;
    virtual void CheckImageFiles() = 0;
};

struct TLayoutEditorPageOperations
{
    // Apply modes.
    static constexpr int amReplace = 0;
    static constexpr int amKeepBackgroundImages = 1;
    static constexpr int amKeepContent = 2;

    // The template applied to the target for the sides in the set.
    std::function<void(const TPluginProjektPageLayout &templateLayout, const TPluginProjektDefinition &definition,
                       int mode, TPluginProjektPageLayout &target, const TLayoutEditorSideSet &sides,
                       int disabledSide)>
        Apply;
    std::function<std::unique_ptr<ILayoutEditorClipboardCopy>(TPluginProjektPageLayout &clipboardPage)>
        CreateClipboardCopy;
    // The clipboard page (copied from clipboardSide) pasted onto the target's side.
    std::function<void(const TPluginProjektDefinition &definition, TPluginProjektPageLayoutSideType clipboardSide,
                       TPluginProjektPageLayout &clipboardPage, TPluginProjektPageLayout &target,
                       TPluginProjektPageLayoutSideType targetSide, int index, int count)>
        Paste;
    // Writes the page's side as a new user template with its preview; the template made.
    std::function<std::unique_ptr<TPluginProjektUserTemplate>(TPluginProjektPageLayout &page,
                                                              TPluginProjektPageLayoutSideType side,
                                                              const TPluginProjektDefinition &definition,
                                                              const QImage &preview)>
        ExportUserTemplate;
    // Loads the user template's page into the clipboard page.
    std::function<void(TPluginProjektPageLayout &clipboardPage, const TPluginProjektDefinition &definition,
                       const TPluginProjektUserTemplate &userTemplate)>
        ImportUserTemplate;

    // The side a layout position cannot edit: 1 (left) for the first layout,
    // 2 (right) for the last, else 0.
    static int GetDisabledSide(int index, int count);

    // The station's own operations; a controller starts with a copy.
    static TLayoutEditorPageOperations &Default();
};

} // namespace pelvaro
