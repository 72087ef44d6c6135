#pragma once

// One autofill run of the design step. ShowDialog gathers the images of the
// image browser's folder and asks the "Autofill Assistent"; Build chooses a
// layout and images for every page to fill and applies the layouts to copies
// of the project's pages; ImportImages puts the images into those copies (a
// background picture, the image turned to its area, an information text where
// asked). The project changes only when the design step takes the copies over.
//
// Plain entry point: Execute runs all three with the design step's page-count
// change in between (see TPluginAutofillRun).

#include "plugin/common/autofill/upluginautofillpagelayoutcreator.h"
#include "plugin/common/autofill/upluginautofillparameters.h"
#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TExplorerExifCache;
class TFrmPluginAutofillDlg;
class TFrmPluginStatus;
class TPluginExplorerSelectedFiles;
class TPluginKonfigurationWizardSeitenProvider;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
class TPluginProjektPageLayoutImageArea;
struct TPluginProjektDefinitionAutofillImageNumber;

using TPluginAutofillSourceFiles = std::vector<std::unique_ptr<TPluginAutofillSourceFile>>;

// What the image browser shows: its folder and its file names in its order,
// those the customer marked, and the drive's kind (for the log).
class TPluginAutofillImageSource
{
public:
    QString Folder;
    QStringList FileNames;
    QSet<QString> Marked;
    QString DriveType;
};

// Everything one run of the design step's autofill command needs.
class TPluginAutofillRun
{
public:
    const TPluginProjektDefinition *Definition = nullptr;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> *Pages = nullptr;
    int PageIndex = 0;
    TPluginProjektPageLayoutSideType Side = TPluginProjektPageLayoutSideType::stSingle;
    TPluginAutofillImageSource Source;
    TPluginExplorerSelectedFiles *UsedFiles = nullptr;
    const TPluginKonfigurationWizardSeitenProvider *Provider = nullptr;
    TFrmPluginStatus *Status = nullptr;
    QWidget *Parent = nullptr;
    // Called with the chosen page count when it differs from the project's
    // (pages of the double-sided count); the step changes the project's pages.
    std::function<void(int pageCount)> ChangePageCount;
    // Whether the page at that index may take that template layout: the
    // product's rule in the style chosen (TPluginPageKinds); empty: any.
    std::function<bool(const TPluginProjektPageLayout &layout, int pageIndex)> PageTakesLayoutInStyle;
};

class TFraPluginKonfigurationAutofillController
{
public:
    TFraPluginKonfigurationAutofillController();
    ~TFraPluginKonfigurationAutofillController();

    static QString ClassName() { return QStringLiteral("TFraPluginKonfigurationAutofillController"); }

    // The whole run; true when the copies in LayoutCopies were filled (the
    // caller takes them over). Validation messages end it silently (false).
    bool Execute(TPluginAutofillRun &run);

    bool ShowDialog(const TPluginProjektDefinition &definition,
                    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int pageIndex,
                    TPluginProjektPageLayoutSideType side, const TPluginAutofillImageSource &source,
                    const TPluginExplorerSelectedFiles *usedFiles, const TPluginKonfigurationWizardSeitenProvider &provider,
                    QWidget *parent = nullptr);
    int GetPageCount() const;
    void Build(const TPluginProjektDefinition &definition, const TPluginKonfigurationWizardSeitenProvider *provider,
               std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int pageIndex,
               TPluginProjektPageLayoutSideType side);
    void ImportImages(const TPluginProjektDefinition &definition, TPluginExplorerSelectedFiles *usedFiles,
                      TFrmPluginStatus *status);

    // Helpers of the run.
    static void AutoConfigureImageNumbers(const TPluginProjektDefinition &definition,
                                          std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers);
    enum TSourceKind { skAll, skMarked, skNotUsed };
    void CollectSourceFiles(const TPluginAutofillImageSource &source, TSourceKind kind,
                            const TPluginExplorerSelectedFiles *usedFiles, TPluginAutofillSourceFiles &list);
    void CopyLayouts(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages);
    static QString GetBackgroundId(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int pageIndex);
    // Returns the imported file's path.
    QString ImportImage(const QString &fileName, TPluginProjektPageLayout &page, int imageTextInfos, bool background,
                        bool rotate, const TPluginProjektDefinition &definition,
                        TPluginProjektPageLayoutImageArea &area);
    // Returns the imported file's path, empty when the picture was refused.
    QString ImportBackground(const QString &fileName, TPluginProjektPageLayoutSideType side,
                             TPluginProjektPageLayout &page, bool rotate, const TPluginProjektDefinition &definition);
    static QList<TPluginProjektPageLayoutImageArea *> GetSideImageAreas(const TPluginProjektPageLayout &page,
                                                                       TPluginProjektPageLayoutSideType side);
    // The importer reports an Adobe RGB picture: listed, the import goes on.
    void AdobeRgbDetected(const QString &fileName);
    static QString AdobeRgbMessage(const QStringList &fileNames);
    static QString GetImageInfoString(const QString &fileName, int imageTextInfos);

    // The settings the dialog gave (read after Start; tests set them directly).
    TPluginAutofillParameters Parameters;
    // Whether a page may take a template layout (a calendar's cover takes a
    // cover, its months month layouts; TPluginPageKinds::PageTakesLayoutInStyle);
    // empty: every layout fits every page.
    std::function<bool(const TPluginProjektPageLayout &layout, int pageIndex)> PageTakesLayoutInStyle;
    // The layout the page at that index gets for the one the matching chose:
    // that one when it fits, else a fitting one with the same slots, with as
    // many slots, or any fitting one (the chosen one when none fits).
    const TPluginProjektPageLayout *FittingLayout(const TPluginProjektDefinition &definition,
                                                  const TPluginProjektPageLayout &chosen, int pageIndex) const;
    // The source list the dialog's source radio chose (one of the three below).
    const TPluginAutofillSourceFiles *ChosenSourceFiles = nullptr;

    TPluginAutofillSourceFiles MarkedSourceFiles;
    TPluginAutofillSourceFiles AllSourceFiles;
    TPluginAutofillSourceFiles NotUsedSourceFiles;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> LayoutCopies;
    TPluginAutofillPageLayoutResults Results;
    QStringList AdobeRgbFiles;
    // Images the matching could not read; left out of the run.
    QStringList UnreadableFiles;

    // Copies a picture into the working folder and returns the copy's path;
    // sets adobeRgb for a picture taken in Adobe RGB. The design step puts its
    // image importer here; without one the file is copied (a JPEG) or written
    // as a JPEG of its first frame.
    std::function<QString(const QString &source, const QString &targetDir, const QString &prefix, bool &adobeRgb)> ImportFile;
    // The working folder of the product category, the import prefix, the temp
    // folder for rendered backgrounds; empty: the settings root's.
    QString ImageTargetDir;
    QString ImportPrefix;
    QString TempDir;
    // Shows the dialog; tests answer it. Default: modal, true for Start.
    std::function<bool(TFrmPluginAutofillDlg &)> ShowModal;

    // With a counter the free name is looked for from there on (see
    // PluginWorkingImages::NextFreePath).
    static QString DefaultImport(const QString &source, const QString &targetDir, const QString &prefix,
                                 int *counter = nullptr);

    // From the settings root when there is one: the catalogue's "alwaysWindowFilling"
    // and the system settings' megapixel limit.
    bool AlwaysWindowFilling = false;
    int MaxMegapixels = 40;

private:
    // The picture slots of that many sides laid out with the pages' own layouts
    // (the last one repeated, as the existing-layout strategy does).
    static int ExistingSlots(const QList<const TPluginProjektPageLayout *> &layouts, int sides);
    // The source files of the pictures on the copies before the run.
    QSet<QString> PlacedPictures() const;
    void FillResult(const TPluginAutofillPageLayoutResult &result, const TPluginProjektDefinition &definition,
                    TPluginExplorerSelectedFiles *usedFiles, TFrmPluginStatus *status);
    QString TargetDir(const TPluginProjektDefinition &definition) const;
    QString Prefix() const;

    std::unique_ptr<TFrmPluginAutofillDlg> m_dialog;
    // Where the run's next working name is looked for: the folder and prefix
    // and the counter below which every name was taken.
    QString m_freeNames;
    int m_freeNameCounter = 0;
    std::unique_ptr<TExplorerExifCache> m_exifCache;
};

} // namespace pelvaro
