#pragma once

// "Hintergrund bearbeiten": the customer's own background for the page or the
// spread: one of his pictures (chosen, and edited as a copy in the station's
// image editor), a plain colour, or none; for the current page, all pages
// from it, or all pages. One dialog serves the whole run of the plug-in, so
// the choices stay between uses (Shared; the run's end deletes it with every
// window the run left, or ReleaseShared).
// A kiosk dialog: framed, centred, finger-sized at every screen size.

#include "gui/skin/uskinvalues.h"
#include "gui/ukioskdialog.h"

#include <QSize>
#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace pelvaro {

class TColorComboBox;
class TFormShortcutHelper;

class TFrmPluginBackgroundCustomizeDlg : public TKioskDialog
{
    Q_OBJECT
public:
    // Actions and targets.
    enum { baPicture = 0, baColor = 1, baNone = 2 };
    enum { btCurrent = 0, btRemaining = 1, btAll = 2 };

    explicit TFrmPluginBackgroundCustomizeDlg(QWidget *parent = nullptr);
    ~TFrmPluginBackgroundCustomizeDlg() override;

    // The run's dialog, made on first use; ReleaseShared frees it (run's end).
    static TFrmPluginBackgroundCustomizeDlg &Shared();
    static void ReleaseShared();

    // Raises "No action defined" when no choice is checked.
    int GetAction() const;
    int GetTarget() const;
    void SetTarget(int target);
    bool IsDoubleSided() const;
    // 0 "Seite", 1 "Doppelseite".
    void SetSided(int sided);
    // The colour of action 1, else clNone.
    TColor GetColor() const;
    // Empty unless action 0: the edited copy when there is one, else the field.
    QString GetImageFile() const;
    void SetImageFile(const QString &file);
    bool GetCorrection() const;

    // Handlers, reached by tests as a user's presses.
    void FormShow();
    // Makes the dialog tall enough for the keyboard between the picture's name and its buttons.
    void LeaveRoomForTheKeyboard();
    void btnOKClick();
    void btnSelectImageClick();
    void btnImageEditClick();
    void btnHilfeClick();
    void UpdateControls();

    bool DoubleAllowed = false;
    QString EditedFile;
    bool EditedCorrection = true;
    QString LastFolder;
    QSize ThumbnailSize;
    // The station's image editor: file, article text, out saved, out effect applied.
    std::function<void(const QString &, const QString &, bool &, bool &)> OnImageEdit;
    // The picture chooser (default: the station's file chooser on the drives);
    // false when cancelled.
    std::function<bool(const QString &startFolder, QString &file)> AskImageFile;
    // Where "bg_custom" copies go (empty: the plug-in's temp folder).
    QString TempFolder;

    QGroupBox *gbBackgroundEnable = nullptr;
    QRadioButton *rbBackgroundDisable = nullptr;
    QRadioButton *rbBackgroundEnable = nullptr;
    QLineEdit *edtImageFilename = nullptr;
    QLineEdit *edtImageEditedHint = nullptr;
    QPushButton *btnSelectImage = nullptr;
    QPushButton *btnImageEdit = nullptr;
    QRadioButton *rbBackgroundEnableColor = nullptr;
    TColorComboBox *cbxColor = nullptr;
    QGroupBox *cxGroupBox1 = nullptr;
    QRadioButton *rbFormatSidedSingle = nullptr;
    QRadioButton *rbFormatSidedDouble = nullptr;
    QGroupBox *cxGroupBox2 = nullptr;
    QRadioButton *rbTargetCurrent = nullptr;
    QRadioButton *rbTargetRemaining = nullptr;
    QRadioButton *rbTargetAll = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHilfe = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ValidatePicture();
    QString Temp() const;

    std::unique_ptr<TFormShortcutHelper> m_shortcuts;
};

} // namespace pelvaro
