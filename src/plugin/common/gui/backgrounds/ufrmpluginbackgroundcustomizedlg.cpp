/*
 * Lets the customer choose a page background (a picture, a plain colour or none) together with a
 * format and a range of pages. The radio buttons themselves hold the choice, and the Get methods
 * read it straight from the widgets, so OK has nothing to store. EditedFile takes precedence over
 * the name field: it is set when the image editor reports a save, and GetImageFile, GetCorrection
 * and UpdateControls follow it until btnSelectImageClick or FormShow clears it. AskImageFile and
 * OnImageEdit are replaceable callbacks for choosing and editing. Code that changes DoubleAllowed
 * or EditedFile directly needs UpdateControls or a new show before the widgets follow.
 */
#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"

#include "gui/files/ufrmfileopendialog.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ufrmhelp.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

namespace {

// Watched, not owned: the end of a run deletes every window the run left
// (the run guard), and the next use makes a fresh one.
QPointer<TFrmPluginBackgroundCustomizeDlg> &BackgroundDlgShared()
{
    static QPointer<TFrmPluginBackgroundCustomizeDlg> dialog;
    return dialog;
}

} // namespace

TFrmPluginBackgroundCustomizeDlg &TFrmPluginBackgroundCustomizeDlg::Shared()
{
    auto &dialog = BackgroundDlgShared();
    // The QPointer reads null before the first use and also after somebody else has deleted the
    // dialog, so both cases lead to a fresh one.
    if (!dialog)
        dialog = new TFrmPluginBackgroundCustomizeDlg();
    return *dialog;
}

void TFrmPluginBackgroundCustomizeDlg::ReleaseShared()
{
    // Deleting a null pointer does nothing, so this may run twice or without any dialog made. The
    // destruction resets the QPointer, and the next Shared starts anew.
    delete BackgroundDlgShared().data();
}

TFrmPluginBackgroundCustomizeDlg::TFrmPluginBackgroundCustomizeDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Hintergrund bearbeiten"))
{
    setObjectName(QStringLiteral("FrmPluginBackgroundCustomizeDlg"));
    const KioskLook::TScreenLook &look = Look();
    // Returns the same pointer type it was given, so a widget can be created, named and assigned
    // to its member in one expression.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    gbBackgroundEnable = named(new QGroupBox(this), "gbBackgroundEnable");
    auto *choices = new QGridLayout(gbBackgroundEnable);
    choices->setSpacing(look.gap);
    rbBackgroundDisable = named(new QRadioButton(QStringLiteral("kein Hintergrund"), gbBackgroundEnable), "rbBackgroundDisable");
    rbBackgroundEnable = named(new QRadioButton(QStringLiteral("Hintergrundbild einfügen"), gbBackgroundEnable), "rbBackgroundEnable");
    edtImageFilename = named(new QLineEdit(gbBackgroundEnable), "edtImageFilename");
    edtImageEditedHint = named(new QLineEdit(QStringLiteral("Benutzerdefiniertes Bild"), gbBackgroundEnable), "edtImageEditedHint");
    edtImageEditedHint->setReadOnly(true);
    edtImageEditedHint->hide();
    btnSelectImage = named(new QPushButton(QStringLiteral("auswählen"), gbBackgroundEnable), "btnSelectImage");
    btnImageEdit = named(new QPushButton(QStringLiteral("Bild bearbeiten (Ausschnitt, Drehen, Effekte uvm.)"), gbBackgroundEnable),
                         "btnImageEdit");
    rbBackgroundEnableColor = named(new QRadioButton(QStringLiteral("Hintergrundfarbe einfügen"), gbBackgroundEnable),
                                    "rbBackgroundEnableColor");
    cbxColor = named(new TColorComboBox(gbBackgroundEnable), "cbxColor");
    // The repository has to be told when this combo box goes away; the destructor does that with
    // the same pointer.
    TComboboxColorRepository::Instance().RegisterComboBox(cbxColor, false, true);
    cbxColor->SetSelected(clBlack);
    choices->addWidget(rbBackgroundDisable, 0, 0, 1, 3);
    choices->addWidget(rbBackgroundEnable, 1, 0, 1, 3);
    choices->addWidget(edtImageFilename, 2, 0, 1, 2);
    // Shares the cell of the name field. UpdateControls shows exactly one of the two, depending on
    // EditedFile.
    choices->addWidget(edtImageEditedHint, 2, 0, 1, 2);
    choices->addWidget(btnSelectImage, 2, 2);
    // Row 3 stays empty: the room a screen of few lines needs under the
    // picture's name for the keyboard (see FormShow).
    choices->addWidget(btnImageEdit, 4, 0, 1, 3);
    choices->addWidget(rbBackgroundEnableColor, 5, 0, 1, 2);
    choices->addWidget(cbxColor, 5, 2);
    choices->setColumnStretch(0, 1);
    // The other rows keep a stretch of 0, so height added by LeaveRoomForTheKeyboard goes into the
    // empty row below the picture's name.
    choices->setRowStretch(3, 1);
    // The choice on the left, format and target beside it: short enough for 768 lines.
    auto *row = new QHBoxLayout;
    row->setSpacing(look.gap);
    row->addWidget(gbBackgroundEnable, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(look.gap);
    cxGroupBox1 = named(new QGroupBox(QStringLiteral("Format"), this), "cxGroupBox1");
    auto *format = new QVBoxLayout(cxGroupBox1);
    rbFormatSidedSingle = named(new QRadioButton(QStringLiteral("Seite"), cxGroupBox1), "rbFormatSidedSingle");
    rbFormatSidedDouble = named(new QRadioButton(QStringLiteral("Doppelseite"), cxGroupBox1), "rbFormatSidedDouble");
    format->addWidget(rbFormatSidedSingle);
    format->addWidget(rbFormatSidedDouble);
    cxGroupBox2 = named(new QGroupBox(QStringLiteral("Ziel"), this), "cxGroupBox2");
    auto *target = new QVBoxLayout(cxGroupBox2);
    rbTargetCurrent = named(new QRadioButton(QStringLiteral("aktuelle Seite"), cxGroupBox2), "rbTargetCurrent");
    rbTargetRemaining = named(new QRadioButton(QStringLiteral("alle, ab aktueller Seite"), cxGroupBox2), "rbTargetRemaining");
    rbTargetAll = named(new QRadioButton(QStringLiteral("alle Seiten"), cxGroupBox2), "rbTargetAll");
    target->addWidget(rbTargetCurrent);
    target->addWidget(rbTargetRemaining);
    target->addWidget(rbTargetAll);
    right->addWidget(cxGroupBox1);
    right->addWidget(cxGroupBox2);
    right->addStretch();
    row->addLayout(right);
    Body()->addLayout(row);

    // Radio buttons exclude each other within one parent, so each group box is a group of its own.
    // One button per group is checked from the start, which gives GetAction an answer even before
    // the first press.
    rbBackgroundEnable->setChecked(true);
    rbFormatSidedSingle->setChecked(true);
    rbTargetCurrent->setChecked(true);

    btnOK = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    btnCancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    btnHilfe = AddButton(QStringLiteral("&Hilfe"), KioskLook::TColourRole::Neutral, QStringLiteral("btnHilfe"));
    EvenButtonWidths();
    TypeOnScreen({edtImageFilename});

    // Half the touch size for the round mark: a minTouch of 48 gives 24 px. The single arg call
    // replaces both places of %1.
    const QString indicator = QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px; }").arg(look.minTouch / 2);
    // Finds only what exists already, so radio buttons have to be created above this loop to get
    // the touch height.
    for (QRadioButton *r : findChildren<QRadioButton *>()) {
        r->setMinimumHeight(look.minTouch);
        r->setStyleSheet(indicator);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{btnSelectImage, btnImageEdit, cbxColor, edtImageFilename, edtImageEditedHint})
        w->setMinimumHeight(look.minTouch);
    // Enter on the keyboard finishes the picture's name; it presses neither
    // "auswählen" nor the editor's button.
    btnSelectImage->setAutoDefault(false);
    btnImageEdit->setAutoDefault(false);
    cbxColor->setMinimumWidth(look.minTouch * 2);
    for (QGroupBox *g : findChildren<QGroupBox *>())
        g->setFont(LookFont(KioskLook::TTextRole::Body));

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHilfe, &QPushButton::clicked, this, [this] { btnHilfeClick(); });
    connect(btnSelectImage, &QPushButton::clicked, this, [this] { btnSelectImageClick(); });
    connect(btnImageEdit, &QPushButton::clicked, this, [this] { btnImageEditClick(); });
    // The signal is clicked, not toggled: it comes from a user's press but not from setChecked.
    // Code that checks a button itself therefore calls UpdateControls afterwards.
    for (QRadioButton *r : {rbBackgroundDisable, rbBackgroundEnable})
        connect(r, &QRadioButton::clicked, this, [this] { UpdateControls(); });
    connect(rbBackgroundEnableColor, &QRadioButton::clicked, this, [this] {
        // Colour backgrounds are single pages.
        rbFormatSidedSingle->setChecked(true);
        UpdateControls();
    });

    // The default chooser, which can be replaced from outside. It returns false on cancel and also
    // when OK comes with an empty name, so a true result carries a file name.
    AskImageFile = [this](const QString &startFolder, QString &file) {
        TFrmFileOpenDialog dlg(this);
        dlg.Mode = TFrmFileOpenDialog::fmFile;
        dlg.Options = TFrmFileOpenDialog::foDesktop;
        dlg.Extensions = QStringList{".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp"};
        dlg.ApplyOptions();
        if (!startFolder.isEmpty())
            dlg.SetInitialDir(startFolder);
        dlg.setWindowTitle(QStringLiteral("Hintergrundbild auswählen"));
        if (dlg.Execute() != mrOk)
            return false;
        file = dlg.GetFileName();
        return !file.isEmpty();
    };
    m_shortcuts = std::make_unique<TFormShortcutHelper>(this);
    // The setChecked calls above triggered none of the handlers, so the enabled and visible states
    // are derived once here.
    UpdateControls();
}

TFrmPluginBackgroundCustomizeDlg::~TFrmPluginBackgroundCustomizeDlg()
{
    // cbxColor is still alive at this point: child widgets are deleted by the base class
    // destructor, which runs after this body.
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxColor);
}

QString TFrmPluginBackgroundCustomizeDlg::Temp() const
{
    // A set TempFolder wins, and the application settings are then not touched at all.
    if (!TempFolder.isEmpty())
        return TempFolder;
    return TPluginApplicationSettings::Instance().GetTempDirectory();
}

// The three buttons exclude each other, so the order of the tests has no effect on the result.
// With none checked, the exception also passes through GetColor, GetImageFile and GetCorrection,
// which all ask here first.
int TFrmPluginBackgroundCustomizeDlg::GetAction() const
{
    if (rbBackgroundEnable->isChecked())
        return baPicture;
    if (rbBackgroundEnableColor->isChecked())
        return baColor;
    if (rbBackgroundDisable->isChecked())
        return baNone;
    throw Exception(QStringLiteral("No action defined"));
}

// Unlike GetAction this does not throw: with neither of the other two checked the answer is the
// current page.
int TFrmPluginBackgroundCustomizeDlg::GetTarget() const
{
    if (rbTargetRemaining->isChecked())
        return btRemaining;
    if (rbTargetAll->isChecked())
        return btAll;
    return btCurrent;
}

// A value outside the enum falls through to the current page; 7, for instance, checks
// rbTargetCurrent.
void TFrmPluginBackgroundCustomizeDlg::SetTarget(int target)
{
    (target == btRemaining ? rbTargetRemaining : target == btAll ? rbTargetAll : rbTargetCurrent)->setChecked(true);
}

bool TFrmPluginBackgroundCustomizeDlg::IsDoubleSided() const
{
    return rbFormatSidedDouble->isChecked();
}

// Any value but 1 means a single page. DoubleAllowed is not consulted here, since setChecked works
// on a disabled button too: SetSided(1) without permission stays checked until FormShow moves it
// back to the single page.
void TFrmPluginBackgroundCustomizeDlg::SetSided(int sided)
{
    (sided == 1 ? rbFormatSidedDouble : rbFormatSidedSingle)->setChecked(true);
    UpdateControls();
}

TColor TFrmPluginBackgroundCustomizeDlg::GetColor() const
{
    // The combo box keeps its colour while another action is chosen, so the colour is there again
    // when the customer returns to it.
    return GetAction() == baColor ? cbxColor->Selected() : clNone;
}

QString TFrmPluginBackgroundCustomizeDlg::GetImageFile() const
{
    if (GetAction() != baPicture)
        return QString();
    // The name comes back as typed, neither trimmed nor tested; whether it is a file is checked by
    // ValidatePicture on OK.
    return EditedFile.isEmpty() ? edtImageFilename->text() : EditedFile;
}

// Also switches the action to picture. Because setChecked sends no clicked signal, the states are
// refreshed by hand.
void TFrmPluginBackgroundCustomizeDlg::SetImageFile(const QString &file)
{
    rbBackgroundEnable->setChecked(true);
    edtImageFilename->setText(file);
    UpdateControls();
}

// For a picture the answer is true as long as the chosen file is used untouched. After a saved
// edit btnImageEditClick has set EditedCorrection to false, so the result is false while
// EditedFile is in use. No background gives true, a colour gives false.
bool TFrmPluginBackgroundCustomizeDlg::GetCorrection() const
{
    switch (GetAction()) {
    case baColor: return false;
    case baPicture: return EditedFile.isEmpty() || EditedCorrection;
    default: return true;
    }
}

// The one place that derives enabled and visible states from the radio buttons, EditedFile and
// DoubleAllowed. It changes no choice, so it can be called at any time and any number of times.
void TFrmPluginBackgroundCustomizeDlg::UpdateControls()
{
    const bool picture = rbBackgroundEnable->isChecked();
    btnSelectImage->setEnabled(picture);
    btnImageEdit->setEnabled(picture);
    edtImageFilename->setEnabled(picture);
    edtImageFilename->setVisible(EditedFile.isEmpty());
    edtImageEditedHint->setVisible(!EditedFile.isEmpty());
    // Only disables the button; a check mark already on it stays and is dealt with in FormShow.
    rbFormatSidedDouble->setEnabled(DoubleAllowed);
    cbxColor->setEnabled(rbBackgroundEnableColor->isChecked());
    btnOK->setEnabled(picture || rbBackgroundEnableColor->isChecked() || rbBackgroundDisable->isChecked());
}

// Brings a dialog that is used again up to date: since the last showing DoubleAllowed may have
// changed and the edited copy may have been deleted. It runs at each show, before the base class
// handles the event.
void TFrmPluginBackgroundCustomizeDlg::FormShow()
{
    // The longest caption of the dialog shows whole in the button font.
    btnImageEdit->ensurePolished();
    // Measured only after polishing, because a font from a style sheet reaches the widget at that
    // moment. Padding and frame stand on both sides of the text, hence the factor 2.
    btnImageEdit->setMinimumWidth(btnImageEdit->fontMetrics().horizontalAdvance(btnImageEdit->text())
                                  + 2 * (KioskLook::ButtonPadding + FrameWidth));
    LeaveRoomForTheKeyboard();
    if (rbFormatSidedDouble->isChecked() && !DoubleAllowed)
        rbFormatSidedSingle->setChecked(true);
    // The copy lies in a temp folder and can vanish between two uses. The name in the field then
    // counts again, and the correction returns to its starting value.
    if (!EditedFile.isEmpty() && !QFileInfo::exists(EditedFile)) {
        EditedFile.clear();
        EditedCorrection = true;
    }
    UpdateControls();
}

void TFrmPluginBackgroundCustomizeDlg::LeaveRoomForTheKeyboard()
{
    // The on-screen keyboard for the picture's name stands between the name
    // and the dialog's buttons, which stay in sight with the title: where the
    // screen is low, the dialog grows by what that band lacks, up to the screen.
    if (!layout())
        return;
    // Carries out pending layout work now, because the positions read below would otherwise be
    // those from before it.
    layout()->activate();
    const QRect area = AreaFor(this);
    // The keyboard is sized by the whole screen; the dialog's area only stands in when no screen
    // is known.
    const int keys = TFrmVirtualKeyboard::WindowSizeFor(screen() ? screen()->geometry().size() : area.size()).height();
    const int fieldBottom = edtImageFilename->mapTo(this, QPoint(0, edtImageFilename->height())).y();
    const int buttonsTop = btnOK->mapTo(this, QPoint(0, 0)).y();
    // For example, with a keyboard of 300, a gap of 4 above and below it and 120 pixels between
    // field and buttons, 300 + 8 - 120 = 188 are missing. Zero or less means the band is high
    // enough and the dialog keeps its height.
    const int lacking = keys + 2 * KioskLook::SpaceXs - (buttonsTop - fieldBottom);
    if (lacking > 0)
        setMinimumHeight(std::min(area.height(), height() + lacking));
}

void TFrmPluginBackgroundCustomizeDlg::showEvent(QShowEvent *event)
{
    // Comes before the base handler, so that one already meets the new minimum height.
    FormShow();
    TKioskDialog::showEvent(event);
}

void TFrmPluginBackgroundCustomizeDlg::ValidatePicture()
{
    // Checks the same file GetImageFile would return, so an edited copy is tested instead of the
    // name in the field.
    const QString file = EditedFile.isEmpty() ? edtImageFilename->text() : EditedFile;
    TGuiValidator::Validate(!file.trimmed().isEmpty(), edtImageFilename, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie ein Hintergrundbild aus."));
    // isFile is false for a folder as well as for a missing path. An empty name would fail here
    // too, so it is tested first to get the more fitting message.
    TGuiValidator::Validate(QFileInfo(file).isFile(), edtImageFilename, TMsgDlgType::Warning,
                            QStringLiteral("Die angegebene Datei existiert nicht."));
}

void TFrmPluginBackgroundCustomizeDlg::btnOKClick()
{
    try {
        // Colour and none need no check. A failed validation leaves through EAbort before accept
        // is reached, which keeps the dialog open with its entries.
        if (rbBackgroundEnable->isChecked())
            ValidatePicture();
        accept();
    } catch (const EAbort &) {
        // stays open
    }
}

void TFrmPluginBackgroundCustomizeDlg::btnSelectImageClick()
{
    try {
        QString file;
        // Cancelling leaves the name, the edited copy and LastFolder untouched.
        if (!AskImageFile || !AskImageFile(LastFolder, file))
            return;
        // A new pick drops the earlier edit; otherwise GetImageFile would go on returning the old
        // copy.
        EditedFile.clear();
        EditedCorrection = true;
        // Remembered only after a successful pick, so the chooser opens there next time.
        LastFolder = QFileInfo(file).absolutePath();
        edtImageFilename->setText(file);
        UpdateControls();
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    }
}

void TFrmPluginBackgroundCustomizeDlg::btnImageEditClick()
{
    try {
        ValidatePicture();
        // Override cursors are stacked, so each set needs exactly one restore: the catch block
        // does it before rethrowing, the normal path does it before the editor opens.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString file;
        try {
            // A second edit goes on with the existing copy, so the changes made earlier are kept.
            if (!EditedFile.isEmpty() && QFileInfo::exists(EditedFile)) {
                file = EditedFile;
            } else {
                // The customer's picture stays as it is: the editor works on a copy.
                const QString source = edtImageFilename->text();
                // The suffix is what follows the last dot: "holiday.2.png" becomes "bg_custom.png"
                // in the temp folder.
                file = QDir(Temp()).filePath(QStringLiteral("bg_custom") + u'.' + QFileInfo(source).suffix());
                QDir().mkpath(Temp());
                // QFile::copy refuses to overwrite, so a copy from an earlier edit has to go
                // first.
                QFile::remove(file);
                if (!QFile::copy(source, file))
                    throw EInOutError(Format("%s cannot be copied to %s", source, file));
                // QFile::copy takes over the source's permissions. A picture from a read-only
                // medium would give a copy the editor could not save to.
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            }
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // Both flags start as false, so without a handler, or when the editor is left without
        // saving, the previous choice remains.
        bool saved = false;
        bool effect = false;
        if (OnImageEdit)
            OnImageEdit(file, QString(), saved, effect);
        if (saved) {
            EditedFile = file;
            EditedCorrection = false;
        }
        UpdateControls();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    }
}

void TFrmPluginBackgroundCustomizeDlg::btnHilfeClick()
{
    // Exceptions must not leave a slot and enter Qt's event loop, so a failing help is reported
    // here.
    try {
        TFrmHelp help(this);
        help.ShowHelpFile(TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcBackgroundCustom));
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    }
}

} // namespace pelvaro
