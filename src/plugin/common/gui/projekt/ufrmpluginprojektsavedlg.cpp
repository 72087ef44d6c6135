/*
 * Asks for a project name in a kiosk dialog with the on-screen keyboard below it. The caller fills
 * Categories and SaveAsNewAllowed, then calls SetProjektName, which splits off the category and
 * remembers it. Once exec returns Accepted, GetProjektName puts the category suffix back. Each
 * showing applies the settings and the screen's scale, places the keyboard and moves the dialog up
 * if the two would meet.
 */
#include "ufrmpluginprojektsavedlg.h"

#include "gui/ufrmvirtualkeyboard.h"
#include "gui/uguivalidator.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "system/uexception.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pelvaro {

TFrmPluginProjektSaveDlg::TFrmPluginProjektSaveDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Projekt speichern"))
{
    setObjectName(QStringLiteral("FrmPluginProjektSaveDlg"));
    lblHinweis = new QLabel(QStringLiteral("Geben Sie einen Namen ein unter dem das Projekt gespeichert wird."), this);
    lblHinweis->setObjectName(QStringLiteral("lblHinweis"));
    lblHinweis->setWordWrap(true);
    Body()->addWidget(lblHinweis);
    auto *row = new QHBoxLayout;
    lblName = new QLabel(QStringLiteral("Name:"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMinimumWidth(480);
    // Limits the text in the field only; the suffix added by GetProjektName comes on top.
    edtName->setMaxLength(200);
    lblName->setBuddy(edtName);
    row->addWidget(lblName);
    row->addWidget(edtName, 1);
    Body()->addLayout(row);
    chkSaveAsNew = new QCheckBox(QStringLiteral("als neues Projekt speichern"), this);
    chkSaveAsNew->setObjectName(QStringLiteral("chkSaveAsNew"));
    chkSaveAsNew->setMinimumHeight(MinButtonHeight);
    Body()->addWidget(chkSaveAsNew);
    btnSave = AddButton(QStringLiteral("&Speichern"), KioskLook::TColourRole::Primary, QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    connect(btnSave, &QPushButton::clicked, this, &TFrmPluginProjektSaveDlg::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
    edtName->setFocus();
}

// Defined here because destroying m_keyboard needs the complete keyboard class, which the header
// only declares.
TFrmPluginProjektSaveDlg::~TFrmPluginProjektSaveDlg() = default;

void TFrmPluginProjektSaveDlg::SetProjektName(const QString &name)
{
    // Categories must be filled before this call. m_kategorie does not own its category, which has
    // to live until GetProjektName has been called.
    TPluginProjektSaveNameExtender names(Categories);
    m_kategorie = names.FindKategorie(name);
    edtName->setText(names.RemoveExtension(name));
}

QString TFrmPluginProjektSaveDlg::GetProjektName() const
{
    const QString name = edtName->text().trimmed();
    if (!m_kategorie)
        return name;
    return TPluginProjektSaveNameExtender(Categories).ExtendName(name, *m_kategorie);
}

bool TFrmPluginProjektSaveDlg::GetSaveAsNew() const { return chkSaveAsNew->isChecked(); }

void TFrmPluginProjektSaveDlg::UpdateControls() { chkSaveAsNew->setVisible(SaveAsNewAllowed); }

void TFrmPluginProjektSaveDlg::btnSaveClick()
{
    // A name of blanks counts as empty. The failed check arrives as EAbort, so accept() is
    // skipped.
    try {
        TGuiValidator::Validate(!edtName->text().trimmed().isEmpty(), edtName, TMsgDlgType::Warning,
                                QStringLiteral("Bitte geben Sie einen Namen ein."));
        accept();
    } catch (const EAbort &) {
        // The message was shown; the dialog stays open.
    }
}

void TFrmPluginProjektSaveDlg::showEvent(QShowEvent *event)
{
    UpdateControls();
    // A field a finger taps, on this screen's scale (after the style sheet's own).
    edtName->setMinimumHeight(Look().minTouch);
    chkSaveAsNew->setMinimumHeight(Look().minTouch);
    // After visibility and heights are settled, so that the frame measured further down is the
    // final one.
    adjustSize();
    TKioskDialog::showEvent(event);
    // The keyboard sits at the bottom of the screen, the dialog above it.
    if (!m_keyboard)
        m_keyboard = std::make_unique<TFrmVirtualKeyboard>(nullptr);
    m_keyboard->show();
    const QRect area = AreaFor(this);
    const QSize keys = m_keyboard->frameGeometry().size();
    const int margin = Look().gap;
    // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 1079, keys 400 high
    // and a gap of 10, the keyboard starts at 670. A dialog reaching row 660 is moved up, but not
    // above the area's top.
    const int keysTop = area.bottom() + 1 - keys.height() - margin;
    m_keyboard->move(area.left() + (area.width() - keys.width()) / 2, keysTop);
    if (frameGeometry().bottom() >= keysTop - margin)
        move(x(), std::max(area.top(), keysTop - margin - frameGeometry().height()));
    // Only the first showing sets the focus: on the save button when a name is proposed, so that
    // Enter accepts it.
    if (!m_activated) {
        m_activated = true;
        if (!edtName->text().isEmpty())
            btnSave->setFocus();
        else
            edtName->setFocus();
    }
}

void TFrmPluginProjektSaveDlg::hideEvent(QHideEvent *event)
{
    // The keyboard is a window without a parent, so it would stay on the screen when the dialog
    // goes.
    if (m_keyboard)
        m_keyboard->hide();
    TKioskDialog::hideEvent(event);
}

} // namespace pelvaro
