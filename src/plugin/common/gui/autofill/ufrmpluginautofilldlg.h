#pragma once

// "Autofill Assistent": which images of the browser's folder an autofill run
// uses and in which order, how many pages from which page on, how many images a
// page holds on average, how layouts are chosen and what happens with each
// image. The figures follow every change; Start checks the choices and closes.
// A kiosk dialog: framed, centred, finger-sized at every screen size.

#include "gui/ukioskdialog.h"
#include "plugin/common/autofill/upluginautofillfillfigures.h"
#include "plugin/common/autofill/upluginautofillparameters.h"
#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "plugin/common/model/upluginprojektdefinition.h"

#include <QStringList>
#include <vector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListView;
class QRadioButton;
class QStandardItemModel;

namespace pelvaro {

class TFormShortcutHelper;
class TThumbnailLoader;
class TFraPluginAutofillFillParameters;
class TFraPluginAutofillFillParametersExtended;
class TPluginKonfigurationWizardSeitenProvider;

using TPluginAutofillSourceList = std::vector<TPluginAutofillSourceFile *>;

class TFrmPluginAutofillDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginAutofillDlg(QWidget *parent = nullptr);
    ~TFrmPluginAutofillDlg() override;

    // Before showing.
    void SetSourceFiles(TPluginAutofillSourceList all, TPluginAutofillSourceList marked, TPluginAutofillSourceList unused);
    void SetSourceFolder(const QString &folder);
    void SetImageNumbers(const std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers);
    const std::vector<TPluginProjektDefinitionAutofillImageNumber> &ImageNumbers() const;
    void SetCurrentLayoutAllowed(bool allowed);
    void SetExistingLayoutAllowed(bool allowed);
    // What the pages from the start page on take: the figures promise no more.
    void SetRoom(const TPluginAutofillRoom &room);
    void SetProvider(const TPluginKonfigurationWizardSeitenProvider *provider);
    void SetDefaultPageCount(int pages);
    void SetStartPage(int page);
    int StartPage() const;
    void SetSortOrder(int sortOrder);

    // After Start.
    const TPluginAutofillSourceList &SourceFiles() const;
    // 0 all, 1 marked, 2 not yet used.
    int SourceKind() const;
    int SortOrder() const;
    TAutoFillArrangement Arrangement() const;
    int FixedImageCount() const;
    int ImagePerPageLimit() const;
    int PagesCount() const;
    int AdjustedRemainingPages() const;
    int AdjustedImageCount() const;
    bool ImageAsBackground() const;
    bool ImageRotate() const;
    int ImageTextInfos() const;
    bool IsSkipTextLayoutAreas() const;
    TPluginAutofillParameters Parameters() const;

    // Runs what the form does each time it is activated (the first show).
    void FormActivate();
    void UpdateSource();
    // Start: the checks in their order; closes with OK when all pass.
    void Start();
    void ToggleExtended();
    // The names the preview list shows, in its order.
    QStringList PreviewNames() const;

    TFraPluginAutofillFillParameters *FillFrame() const { return m_fill; }
    TFraPluginAutofillFillParametersExtended *ExtendedFrame() const { return m_extended; }

    QRadioButton *rbSourceAllFiles = nullptr;
    QRadioButton *rbSourceUnusedFiles = nullptr;
    QRadioButton *rbSourceSelectedFiles = nullptr;
    QRadioButton *rbSourceSortName = nullptr;
    QRadioButton *rbSourceSortDateTime = nullptr;
    QRadioButton *rbSourceSortExifCaptureDate = nullptr;
    QLabel *lblSourceFiles = nullptr;
    QListView *lstFiles = nullptr;
    QGroupBox *gbSourcePreview = nullptr;
    QGroupBox *gbFillingExtended = nullptr;
    // The promise of "Befüllung" under the options while they take its place.
    QLabel *lblPagesFilledExtended = nullptr;
    QLabel *lblPagesFilledOverloadExtended = nullptr;
    QPushButton *btnParametersExtendedToggle = nullptr;
    QPushButton *btnLayoutStarten = nullptr;
    QPushButton *btnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RebuildPreview();
    // The preview's cell (see the constructor).
    QSize PreviewCell() const;
    void FitToScreen();
    // The promise shown under the options too, while "Befüllung" is hidden.
    void MirrorPromise();
    // The columns laid out for a narrow screen where they would not fit it.
    void FitColumns();

    TPluginAutofillSourceList m_all;
    TPluginAutofillSourceList m_marked;
    TPluginAutofillSourceList m_unused;
    QStringList m_shownNames;
    QString m_folder;
    TFraPluginAutofillFillParameters *m_fill = nullptr;
    TFraPluginAutofillFillParametersExtended *m_extended = nullptr;
    QGridLayout *m_sortRow = nullptr;
    QStandardItemModel *m_previewModel = nullptr;
    QSize m_previewCell; // a picture and its name's line
    TThumbnailLoader *m_thumbnails = nullptr;
    std::unique_ptr<TFormShortcutHelper> m_shortcuts;
    bool m_activated = false;
};

} // namespace pelvaro
