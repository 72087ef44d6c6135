#pragma once

// One custom-background operation of the design step: "Hintergrund bearbeiten"
// (or a picture of the image browser given directly), the page-sized pictures
// rendered from the choice, and the background areas of the target pages
// replaced by them (or removed for "kein Hintergrund"), each page loaded on the
// canvas and its pictures imported into the project's working folder.
//
// Entry points for the design step: construct, the presets (SetTarget,
// SetSided, ImageFile, ShowDialog, LastFolder, ThumbnailSize, OnImageEdit,
// OnPageDone), then Execute (false: the customer cancelled). The step records
// its page undo step (kind 1) before and keeps it only when LastTarget is 0.
//
// An Adobe RGB picture is converted to sRGB with the station's "srgb.icm"
// when the Adobe RGB test passed; otherwise it is used as it is and named in
// a warning afterwards (AdobeRgbFiles lists both kinds).

#include "gui/skin/uskinvalues.h"
#include "plugin/common/model/upluginprojekttypes.h"
#include "system/platform/uscreenresolution.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraLayoutEditor;
class TFraPluginKonfigurationBackgroundAbstractRenderer;
class TFrmPluginBackgroundCustomizeDlg;
class TFrmPluginStatus;
class TPluginExplorerSelectedFiles;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutImageArea;

class TFraPluginKonfigurationBackgroundCustomController
{
public:
    TFraPluginKonfigurationBackgroundCustomController(const TPluginProjektDefinition &definition,
                                                      std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts,
                                                      int pageIndex, TPluginProjektPageLayoutSideType side,
                                                      TFraLayoutEditor *editor, TPluginExplorerSelectedFiles *selectedFiles);
    ~TFraPluginKonfigurationBackgroundCustomController();

    static QString ClassName() { return QStringLiteral("TFraPluginKonfigurationBackgroundCustomController"); }

    void SetTarget(int target);
    void SetSided(int sided);
    // True when a background was applied.
    bool Execute();

    const TPluginProjektDefinition &Definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &PageLayouts;
    int PageIndex;
    TPluginProjektPageLayoutSideType Side;
    TFraLayoutEditor *Editor;
    TPluginExplorerSelectedFiles *SelectedFiles;

    int Target = 0;
    bool TargetSet = false;
    int Sided = 0;
    bool SidedSet = false;
    QString ImageFile;
    bool ShowDialog = true;
    QString LastFolder;
    QSize ThumbnailSize;
    std::function<void(const QString &, const QString &, bool &, bool &)> OnImageEdit;
    std::function<void(TFraLayoutEditor *, int)> OnPageDone;
    int LastTarget = -1;

    // Pictures found in Adobe RGB during the run (converted or not).
    QStringList AdobeRgbFiles;

    // The dialog (nullptr: the run's shared one).
    TFrmPluginBackgroundCustomizeDlg *Dialog = nullptr;
    // Shows the dialog; tests answer it. Default: modal, true for OK.
    std::function<bool(TFrmPluginBackgroundCustomizeDlg &)> ShowModal;
    // Copies a rendered picture into the working folder; its path. Default:
    // the next free working name of the import prefix.
    std::function<QString(const QString &file, const QString &targetDir, const QString &prefix)> ImportFile;
    // Folders and prefix (empty: the settings root's).
    QString TempDir;
    QString ImageTargetDir;
    QString ImportPrefix;
    // Whether Adobe RGB pictures may be converted, and the profile (empty:
    // the dealer's settings and the program folder's "srgb.icm").
    int AdobeRgbActive = -1; // -1 the settings', 0 no, 1 yes
    QString ProfileFile;
    TScreenResolution Resolution;
    TFrmPluginStatus *Status = nullptr;

private:
    bool DialogStep(bool show, TFrmPluginBackgroundCustomizeDlg &dialog);
    QString PrepareSource(const QString &file);
    // Returns the preview file of the imported picture, for the next page.
    // Returns the preview file of the imported picture, for the next page.
    QString ImportInto(const QString &rendered, TPluginProjektPageLayout &page, TPluginProjektPageLayoutImageArea *area,
                       bool correction, const QString &previous);
    QString Temp() const;

    QString m_source; // the customer's picture behind the rendered files
    QString m_converted;       // the sRGB copy made for this run
    QStringList m_unconverted; // Adobe RGB pictures used as they are
};

} // namespace pelvaro
