#pragma once

// One border operation of the design step. ShowDialog renders the selected
// image area and the page beneath it on the (hidden) buffer canvas and asks
// "Rahmen bearbeiten"; Execute writes the chosen border, or its removal, into
// the image areas of the target pages (never into background areas) and loads
// each changed page on the canvas. Callers may fill BorderId, ParameterValue,
// Color, Remove and Target themselves and call Execute without the dialog.
//
// Entry points for the design step: construct, ShowDialog (false: cancelled;
// EAbort: refused with a message), then Execute. The step records its page
// undo step (kind 4) before and keeps it only when LastTarget is below 2.

#include "gui/skin/uskinvalues.h"
#include "plugin/common/model/upluginprojekttypes.h"
#include "system/platform/uscreenresolution.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TFraLayoutEditor;
class TFrmPluginBorderCustomizeDlg;
class TFrmPluginStatus;
class TImageBorderRepository;
class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutImageArea;

class TFraPluginKonfigurationBorderController
{
public:
    // Targets.
    enum { btSelectedArea = 0, btCurrentPage = 1, btRemaining = 2, btAll = 3 };

    TFraPluginKonfigurationBorderController(const TPluginProduktKategorie *category,
                                            const TPluginProjektDefinition &definition,
                                            std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts,
                                            int pageIndex, TPluginProjektPageLayoutSideType side,
                                            TPluginProjektPageLayoutImageArea *imageArea, TFraLayoutEditor *editor);
    ~TFraPluginKonfigurationBorderController();

    static QString ClassName() { return QStringLiteral("TFraPluginKonfigurationBorderController"); }

    // True when the dialog was confirmed; its choices are in the fields.
    bool ShowDialog(QWidget *parent = nullptr);
    void Execute();

    const TPluginProduktKategorie *Category;
    const TPluginProjektDefinition &Definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &PageLayouts;
    int PageIndex;
    TPluginProjektPageLayoutSideType Side;
    TFraLayoutEditor *Editor;
    TPluginProjektPageLayoutImageArea *ImageArea;

    QString BorderId;
    QString ParameterValue;
    TColor Color = 0;
    bool Remove = false;
    int Target = btSelectedArea;
    std::function<void(TFraLayoutEditor *, int)> OnPageDone;
    bool Done = false;
    int LastTarget = -1;

    // The screen the canvas draws for (the settings root's, else 1920 x 1080).
    TScreenResolution Resolution;
    // The catalogue (nullptr: the process-wide one).
    TImageBorderRepository *Borders = nullptr;
    // The status window of long runs (nullptr: one of its own).
    TFrmPluginStatus *Status = nullptr;
    // Shows the dialog; tests answer it. Default: modal, true for OK.
    std::function<bool(TFrmPluginBorderCustomizeDlg &)> ShowModal;

private:
    void PreparePreview(TFrmPluginBorderCustomizeDlg &dialog);
    bool ApplyToPage(TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side);
};

} // namespace pelvaro
