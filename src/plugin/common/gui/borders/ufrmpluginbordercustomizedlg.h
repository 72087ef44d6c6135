#pragma once

// "Rahmen bearbeiten": the customer picks a border for an image area and sees
// it at once on the area as the page shows it (the page beneath, the image cut
// by the border's mask, the overlay on top), zoomed from "50%" to "300%" by
// the list or the wheel; a colour and, for borders that have one, a parameter;
// whether to insert or remove; and the target (the selected image, the
// current page, all pages from the current one, all pages).
// A kiosk dialog: framed, centred, finger-sized at every screen size.

#include "gui/skin/uskinvalues.h"
#include "gui/ukioskdialog.h"

#include <QImage>
#include <QRect>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QScrollArea;

namespace pelvaro {

class TColorComboBox;
class TFormShortcutHelper;
class TFraPluginBorderCustomizeAuswahlLst;
class TImageBorder;
class TImageBorderRepository;

class TFrmPluginBorderCustomizeDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginBorderCustomizeDlg(QWidget *parent = nullptr);
    ~TFrmPluginBorderCustomizeDlg() override;

    // Set before Initialize.
    QImage BackgroundAreaBitmap; // the page under the image area
    QImage ImageAreaBitmap;      // the image area drawn without border
    QRect ImageRect;             // the image inside ImageAreaBitmap
    int ZoomDivisor = 1;         // print pixels per preview pixel
    QString SetId;               // the product category's border set
    TImageBorderRepository *Borders = nullptr; // nullptr: the process-wide catalogue

    // Fills the list and draws the preview; raises when a bitmap is missing.
    void Initialize();

    QString GetBorderId() const;
    TColor GetColor() const;
    QString GetParameterValue() const;
    bool IsRemove() const;
    // 0 the selected image, 1 the current page, 2 all from the current page, 3 all pages.
    int GetTarget() const;

    void SelectBorder(const QString &id);
    void SetColor(TColor color);
    void SetParameterValue(const QString &id);

    // Handlers, also reached by tests as a user's presses.
    void FormActivate();
    void btnOkClick();
    void btnHelpClick();
    void FraBorderListlstBordersPositionClick();
    void ZoomStep(int delta); // the wheel: +1 down (smaller), -1 up (larger)
    void UpdatePreview();
    // The preview at zoom 100% (before the zoom list scales it).
    const QImage &PreviewImage() const { return m_preview; }

    TFraPluginBorderCustomizeAuswahlLst *FraBorderList = nullptr;
    QLabel *lblColor = nullptr;
    TColorComboBox *cbxColor = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbxZoom = nullptr;
    QLabel *lblBorderParameter = nullptr;
    QComboBox *cbxParameter = nullptr;
    QGroupBox *gbMode = nullptr;
    QRadioButton *rbActionInsert = nullptr;
    QRadioButton *rbActionRemove = nullptr;
    QGroupBox *cxGroupBox1 = nullptr;
    QRadioButton *rbTargetSelectedArea = nullptr;
    QRadioButton *rbTargetCurrent = nullptr;
    QRadioButton *rbTargetRemaining = nullptr;
    QRadioButton *rbTargetAll = nullptr;
    QScrollArea *sbPreview = nullptr;
    QLabel *imgPreview = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    bool ColorChosen = false;
    bool ParameterChosen = false;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TImageBorderRepository &Catalogue() const;
    void BorderChosen(const TImageBorder &border);
    void ShowScaled();
    void FitToScreen();

    QImage m_preview;
    bool m_activated = false;
    std::unique_ptr<TFormShortcutHelper> m_shortcuts;
};

} // namespace pelvaro
