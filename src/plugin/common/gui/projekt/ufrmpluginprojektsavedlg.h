#pragma once

// "Projekt speichern": the name a project is saved under, typed with the
// on-screen keyboard, and (when the caller allows it) whether to save it as a
// new project. A combination part's name is shown without its category suffix
// and gets it back when the dialog answers.

#include "gui/ukioskdialog.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelvaro {

class TFrmVirtualKeyboard;
class TPluginProduktKategorie;

class TFrmPluginProjektSaveDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginProjektSaveDlg(QWidget *parent = nullptr);
    ~TFrmPluginProjektSaveDlg() override;

    void SetProjektName(const QString &name);
    // The entered name, with the category suffix of the preset name when it had one.
    QString GetProjektName() const;
    bool GetSaveAsNew() const;
    void UpdateControls();

    std::vector<const TPluginProduktKategorie *> Categories;
    bool SaveAsNewAllowed = false;

    QLabel *lblHinweis = nullptr;
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QCheckBox *chkSaveAsNew = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    TFrmVirtualKeyboard *Keyboard() const { return m_keyboard.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void btnSaveClick();

    const TPluginProduktKategorie *m_kategorie = nullptr;
    std::unique_ptr<TFrmVirtualKeyboard> m_keyboard;
    bool m_activated = false;
};

} // namespace pelvaro
