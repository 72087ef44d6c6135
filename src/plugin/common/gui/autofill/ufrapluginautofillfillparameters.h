#pragma once

// The "Befüllung" part of the "Autofill Assistent": how many pages the run
// fills from the start page, the average number of images per page (suggested
// and as the customer sets it), how full the pages get and how many pages the
// images need. The figures are TPluginAutofillFillFigures'.

#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QStackedLayout;

namespace pelvaro {

class TFraPluginAutofillFillParametersExtended;
class TFraPluginKonfigurationSeitenAnzahlAuswahlController;
class TPluginKonfigurationWizardSeitenProvider;

class TFraPluginAutofillFillParameters : public QWidget
{
    Q_OBJECT
public:
    explicit TFraPluginAutofillFillParameters(QWidget *parent = nullptr);
    ~TFraPluginAutofillFillParameters() override;

    void Initialize();
    void Update();
    void Recalculate();
    void TrackbarChange();
    // A new image count recalculates once the frame is initialised.
    void SetImageCount(int count);
    int ImageCount() const { return m_imageCount; }

    int PagesCount() const;
    int PagesToFill() const { return PagesCount() - StartPage + 1; }
    int AdjustedRemainingPages() const;
    int AdjustedImageCount() const;
    bool PagesListShown() const;
    const TPluginAutofillFillFigures &Figures() const { return m_figures; }

    const TPluginKonfigurationWizardSeitenProvider *Provider = nullptr;
    int DefaultPageCount = 0;
    int StartPage = 1;
    TFraPluginAutofillFillParametersExtended *Extended = nullptr;
    bool Initialized = false;
    // The plug-in's preset: layouts with text areas are not used.
    bool NoTextAreaPreset = false;
    // What the pages from the start page on take (see TPluginAutofillRoom).
    TPluginAutofillRoom Room;
    // Called whenever the figures shown changed (the promise among them).
    std::function<void()> OnFiguresShown;

    QComboBox *cbxPages = nullptr;
    QLineEdit *edtPages = nullptr;
    QCheckBox *chkLayoutNoTextArea = nullptr;
    QLabel *lblPagesRemaining = nullptr;
    QSlider *tbImagesPerPage = nullptr;
    QLabel *lblImagesPerPageCalc = nullptr;
    QLabel *lblImagesPerPage = nullptr;
    QProgressBar *pbPageFilling = nullptr;
    QLabel *lblPagesFilled = nullptr;
    QLabel *lblPagesFilledOverload = nullptr;
    QLabel *lblPagesRemainingTemplate = nullptr;
    QLabel *lblImagesPerPageCalcTemplate = nullptr;
    QLabel *lblImagesPerPageTemplate = nullptr;
    QLabel *lblPagesFilledTemplate = nullptr;
    QLabel *lblPagesFilledOverloadTemplate = nullptr;

private:
    void ReadInputs();

    std::unique_ptr<TFraPluginKonfigurationSeitenAnzahlAuswahlController> m_pages;
    TPluginAutofillFillFigures m_figures;
    int m_imageCount = 0;
    bool m_settingPosition = false;
    QStackedLayout *m_pagesPlace = nullptr; // the pages list or the typed count
};

// "%g" as the dialog shows it: the shortest form, with a decimal comma.
QString AutofillNumberText(double value);

} // namespace pelvaro
