#pragma once

// The "Erweitert" part of the "Autofill Assistent": how layouts are chosen
// (automatic, a fixed number of images per page with an optional maximum, the
// current page's layout, the pages' own layouts) and what happens with each
// image (turned to its area, an information text, also as background).

#include "plugin/common/autofill/upluginautofillfillfigures.h"
#include "plugin/common/model/upluginprojektdefinition.h"

#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;

namespace pelvaro {

class TFraPluginAutofillFillParametersExtended : public QWidget
{
    Q_OBJECT
public:
    explicit TFraPluginAutofillFillParametersExtended(QWidget *parent = nullptr);

    void Initialize();
    void UpdateControls();
    // Both count boxes get every number (only those that can carry a text when asked).
    void FillImageCounts(bool textCapableOnly);

    TAutoFillArrangement Arrangement() const;
    int FixedImageCount() const;
    int ImagePerPageLimit() const;
    // The most images a page of the run may take: the largest image number
    // (a template may list its numbers in any order; 0 without numbers).
    int LastImageNumber() const
    {
        int largest = 0;
        for (const auto &number : ImageNumbers)
            largest = std::max(largest, number.Value);
        return largest;
    }
    int ImageTextInfos() const;
    bool ImageRotate() const;
    bool ImageAsBackground() const;
    bool HasFilenameAsText(int value) const;
    bool AnyFilenameAsText() const;

    std::vector<TPluginProjektDefinitionAutofillImageNumber> ImageNumbers;
    bool CurrentLayoutAllowed = true;
    // Whether a page from the start page on has a picture area its own layout leaves empty.
    bool ExistingLayoutAllowed = true;
    std::function<void()> OnChange;

    QRadioButton *rbLayoutRandom = nullptr;
    QRadioButton *rbLayoutFixed = nullptr;
    QComboBox *cbxImagePerPageCount = nullptr;
    QCheckBox *chkImagePerPageLimit = nullptr;
    QComboBox *cbxImagePerPageLimit = nullptr;
    QRadioButton *rbLayoutCurrent = nullptr;
    QRadioButton *rbLayoutExisting = nullptr;
    QCheckBox *chkImageRotate = nullptr;
    QCheckBox *chkImageInfoAsText = nullptr;
    QListWidget *chkImageInfoAsTextList = nullptr;
    QCheckBox *chkImagesAsBackground = nullptr;

    void rbLayoutClick();
    void chkImagePerPageLimitClick();
    void chkImageInfoAsTextClick();

private:
    void Fire();
    static int ChosenNumber(const QComboBox *box);
};

} // namespace pelvaro
