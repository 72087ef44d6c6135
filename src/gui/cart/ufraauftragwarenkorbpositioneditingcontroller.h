#pragma once

// The editing panel below a strip: the customer selects tiles, presses edit,
// changes quantity, article or options and presses save; the change goes to
// every selected line. A system line (a design product, an index print) is
// edited alone and only in its quantity.
//
// A page may place the buttons "btnPositionAktuellAnzahlMinus" and
// "btnPositionAktuellAnzahlPlus" beside the quantity: a tap takes one off or
// adds one (1 to 999), so the quantity changes without a keyboard.

#include <QString>
#include <functional>

class QLineEdit;

namespace pelvaro {

class TAuftrag;
class TFraArtikelAuspraegungAuswahl;
class TFraArtikelBrowser;
class TFraAuftragTask;
class TImageListView;
class TSkinGuiControl;

class TFraAuftragWarenkorbPositionEditingController
{
public:
    explicit TFraAuftragWarenkorbPositionEditingController(TFraAuftragTask *page);
    QString ClassName() const { return QStringLiteral("TFraAuftragWarenkorbPositionEditingController"); }

    void ConnectToUiElements();
    void SetAuftrag(TAuftrag *order) { m_order = order; }

    void UpdateControls();
    void BeginEdit();
    void SaveEdit();
    void ArtikelChanged();
    void SetEditing(bool editing);
    void CancelEdit() { SetEditing(false); }
    // The quantity one step down or up, within 1 and 999.
    void StepAnzahl(int step);

    bool Editing() const { return m_editing; }
    bool SystemEdit() const { return m_systemEdit; }

    std::function<void()> OnSaved;
    // After the panel's controls were shown or hidden (the page may fit its strip).
    std::function<void()> OnControlsUpdated;

private:
    TFraAuftragTask *m_page;
    TAuftrag *m_order = nullptr;
    bool m_editing = false;
    bool m_systemEdit = false;
    QString m_systemId;
    TSkinGuiControl *m_btnEdit = nullptr;
    TSkinGuiControl *m_btnSave = nullptr;
    TSkinGuiControl *m_lblPosition = nullptr;
    TSkinGuiControl *m_lblArtikel = nullptr;
    TSkinGuiControl *m_lblAnzahl = nullptr;
    TSkinGuiControl *m_btnMinus = nullptr;
    TSkinGuiControl *m_btnPlus = nullptr;
    QLineEdit *m_edtAnzahl = nullptr;
    TFraArtikelBrowser *m_browser = nullptr;
    TFraArtikelAuspraegungAuswahl *m_optionen = nullptr;
    TImageListView *m_strip = nullptr;
};

} // namespace pelvaro
