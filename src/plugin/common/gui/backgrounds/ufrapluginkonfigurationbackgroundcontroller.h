#pragma once

// A background of the template chosen in the background list: put on the
// current page (mode 1) or on the current and all following pages (mode 2),
// as far as each page's own template layout offers it. The template's files
// are checked first; a customer's own background is replaced (in mode 1 after
// asking). Pages whose layouts lack the background are listed afterwards in
// "Hintergrund anpassen".
//
// Entry point for the design step: construct, then Execute (false: the
// customer kept his own background, or the template's files are incomplete).

#include "plugin/common/model/upluginprojekttypes.h"
#include "system/platform/uscreenresolution.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraLayoutEditor;
class TFrmPluginKonfigurationBackgroundIncompatibleDlg;
class TFrmPluginStatus;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutBackground;

class TFraPluginKonfigurationBackgroundController
{
public:
    TFraPluginKonfigurationBackgroundController(const TPluginProjektDefinition &definition,
                                                std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts,
                                                int pageIndex, TPluginProjektPageLayoutSideType side,
                                                TFraLayoutEditor *editor);
    static QString ClassName() { return QStringLiteral("TFraPluginKonfigurationBackgroundController"); }

    // mode 1: the current page; 2: it and all following pages.
    bool Execute(const TPluginProjektPageLayout &templateLayout, const TPluginProjektPageLayoutBackground &background,
                 int mode);

    const TPluginProjektDefinition &Definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &PageLayouts;
    int PageIndex;
    TPluginProjektPageLayoutSideType Side;
    TFraLayoutEditor *Editor;
    std::function<void(TFraLayoutEditor *, int)> OnPageDone;
    int LastMode = 0;

    // The pages left unchanged by the last run ("Seite n").
    QStringList IncompatiblePages;
    TScreenResolution Resolution;
    TFrmPluginStatus *Status = nullptr;
    // Shows the list of pages; tests read it. Default: modal.
    std::function<void(TFrmPluginKonfigurationBackgroundIncompatibleDlg &)> ShowModal;
};

} // namespace pelvaro
