/*
 * Edits the picture lines selected in the page's strip through a panel of quantity field, article
 * browser and optional option chooser. ConnectToUiElements has to succeed first, since it finds
 * the controls and wires their events to the methods here. BeginEdit fills the panel from the
 * first selected tile and switches the editing state on, the step buttons and the browser then
 * change the panel, and SaveEdit passes page and order to the save controller. UpdateControls
 * derives what is visible from the editing flag and the strip's selection.
 */
#include "ufraauftragwarenkorbpositioneditingcontroller.h"

#include "uauftragwarenkorbpositionsavecontroller.h"
#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskinguicontrol.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufraauftragtask.h"
#include "gui/uguivalidator.h"
#include "system/uexception.h"

#include <QLineEdit>

#include <algorithm>

namespace pelvaro {

TFraAuftragWarenkorbPositionEditingController::TFraAuftragWarenkorbPositionEditingController(TFraAuftragTask *page)
    : m_page(page)
{
}

void TFraAuftragWarenkorbPositionEditingController::ConnectToUiElements()
{
    if (TSkinGuiPaintbox *box = m_page->PaintBox()) {
        m_btnEdit = box->FindControl(QStringLiteral("btnPositionAktuellEdit"));
        m_btnSave = box->FindControl(QStringLiteral("btnPositionAktuellSave"));
        m_lblPosition = box->FindControl(QStringLiteral("lblPositionAktuell"));
        m_lblArtikel = box->FindControl(QStringLiteral("lblPositionAktuellArtikel"));
        m_lblAnzahl = box->FindControl(QStringLiteral("lblPositionAktuellAnzahl"));
        m_btnMinus = box->FindControl(QStringLiteral("btnPositionAktuellAnzahlMinus"));
        m_btnPlus = box->FindControl(QStringLiteral("btnPositionAktuellAnzahlPlus"));
    }
    m_edtAnzahl = qobject_cast<QLineEdit *>(FindPageElement(m_page, QStringLiteral("edtPositionAktuellAnzahl")));
    m_browser = qobject_cast<TFraArtikelBrowser *>(FindPageElement(m_page, QStringLiteral("FraPositionAktuellArtikelBrowser")));
    m_optionen = qobject_cast<TFraArtikelAuspraegungAuswahl *>(
        FindPageElement(m_page, QStringLiteral("FraPositionAktuellArtikelAuspraegung")));
    m_strip = dynamic_cast<TImageListView *>(FindPageElement(m_page, QStringLiteral("sbPreview")));
    // The minus and plus buttons and the option chooser are missing from this test because a page
    // may do without them; later code checks them for null. Handlers are attached only after it,
    // so a failed connect attaches none.
    if (!m_btnEdit || !m_btnSave || !m_lblPosition || !m_lblArtikel || !m_lblAnzahl || !m_edtAnzahl || !m_browser
        || !m_strip)
        throw Exception(Format("%s.ConnectToUiElements failed cause one of the required controls was not available",
                               ClassName()));
    // The handlers capture this, so the controller has to live as long as the controls can still
    // fire them.
    m_btnEdit->OnClick = [this](TSkinGuiControl *) { BeginEdit(); };
    m_btnSave->OnClick = [this](TSkinGuiControl *) { SaveEdit(); };
    if (m_btnMinus)
        m_btnMinus->OnClick = [this](TSkinGuiControl *) { StepAnzahl(-1); };
    if (m_btnPlus)
        m_btnPlus->OnClick = [this](TSkinGuiControl *) { StepAnzahl(1); };
    m_browser->OnArtikelChanged = [this](TFraArtikelBrowser *) { ArtikelChanged(); };
}

void TFraAuftragWarenkorbPositionEditingController::UpdateControls()
{
    if (!m_strip)
        return;
    // The panel edits lines: a tile without one (a disc order's) offers no edit.
    const QList<TFraAuftragPosition *> chosen = SelectedStripTiles(m_strip);
    const bool selected =
        std::any_of(chosen.begin(), chosen.end(), [](const TFraAuftragPosition *tile) { return tile->Line(); });
    m_btnEdit->SetVisible(selected && !m_editing);
    for (TSkinGuiControl *c : {m_lblPosition, m_lblArtikel, m_lblAnzahl, m_btnSave})
        c->SetVisible(m_editing);
    m_edtAnzahl->setVisible(m_editing);
    for (TSkinGuiControl *c : {m_btnMinus, m_btnPlus})
        if (c)
            c->SetVisible(m_editing);
    m_browser->setVisible(m_editing);
    m_browser->SetReadOnly(m_systemEdit);
    if (m_optionen) {
        m_optionen->setVisible(m_editing && m_optionen->HasArtikel());
        m_optionen->setEnabled(!m_systemEdit);
    }
    // Called last, so the handler finds the visibility already settled.
    if (OnControlsUpdated)
        OnControlsUpdated();
}

void TFraAuftragWarenkorbPositionEditingController::SetEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    UpdateControls();
    m_page->update();
}

void TFraAuftragWarenkorbPositionEditingController::BeginEdit()
{
    const QList<TFraAuftragPosition *> selected = SelectedStripTiles(m_strip);
    TGuiValidator::Validate(!selected.isEmpty(), m_strip, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie die zu bearbeitenden Positionen aus."));
    // A system line can only be edited alone: with two or more tiles selected, a single system
    // line among them fails the check, even if the others are system lines too. Tiles without a
    // line pass.
    if (selected.size() > 1) {
        for (const TFraAuftragPosition *tile : selected) {
            const TAuftragPositionBild *line = tile->Line();
            TGuiValidator::Validate(!line || !line->SystemPosition, m_strip, TMsgDlgType::Warning,
                                    QStringLiteral("Systempositionen dürfen nicht gleichzeitig mit anderen Positionen "
                                                   "bearbeitet werden."));
        }
    }
    m_edtAnzahl->clear();
    m_browser->Clear();
    // With several tiles selected, the panel shows the values of the first one only.
    const TAuftragPositionBild *line = selected.first()->Line();
    if (!line)
        return;
    m_systemEdit = line->SystemPosition;
    // Kept so that SaveEdit can tell whether the selection still is this system line.
    m_systemId = m_systemEdit ? line->Id() : QString();
    m_edtAnzahl->setText(QString::number(line->Anzahl));
    m_browser->SelectArtikel(line->ArtikelNr);
    // Has to follow SelectArtikel: should that report a change while the panel is already open,
    // ArtikelChanged loads the options without codes, and this load then brings in the line's own.
    if (m_optionen) {
        const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
        const TArtikel &artikel = katalog->FindArtikel(line->ArtikelNr);
        if (!artikel.Auspraegungen().empty())
            m_optionen->Load(TArtikelKatalog::Halten(katalog, artikel), line->AuspraegungCodes);
        else
            m_optionen->Clear();
    }
    // With the panel already open, SetEditing(true) would return early and the read-only state for
    // the newly chosen line would not reach the controls.
    m_editing = false; // SetEditing below always updates
    SetEditing(true);
    if (m_edtAnzahl->isEnabled())
        m_edtAnzahl->setFocus();
}

void TFraAuftragWarenkorbPositionEditingController::StepAnzahl(int step)
{
    if (!m_editing || !m_edtAnzahl || !m_edtAnzahl->isEnabled())
        return;
    bool ok = false;
    const int now = m_edtAnzahl->text().toInt(&ok);
    // An empty or unreadable field starts at 1 whichever way.
    const int next = ok ? std::clamp(now + step, 1, 999) : 1;
    m_edtAnzahl->setText(QString::number(next));
}

void TFraAuftragWarenkorbPositionEditingController::ArtikelChanged()
{
    if (!m_editing || !m_optionen)
        return;
    const TArtikelPtr artikel = m_browser->GetArtikel();
    if (!artikel->Auspraegungen().empty())
        m_optionen->Load(artikel);
    else
        m_optionen->Clear();
    // The chooser's visibility depends on HasArtikel, which the load or clear above may have
    // changed.
    UpdateControls();
}

void TFraAuftragWarenkorbPositionEditingController::SaveEdit()
{
    // The selection can change while the panel is open, so a system edit is saved only if exactly
    // one tile is selected and its line has the remembered id.
    if (m_systemEdit) {
        const QList<TFraAuftragPosition *> selected = SelectedStripTiles(m_strip);
        const TFraAuftragPosition *tile = selected.size() == 1 ? selected.first() : nullptr;
        const TAuftragPositionBild *line = tile ? tile->Line() : nullptr;
        TGuiValidator::Validate(line && line->Id() == m_systemId, m_strip, TMsgDlgType::Warning,
                                QStringLiteral("Die Systemposition kann nicht auf andere Positionen übernommen werden."));
    }
    // The order must be set by now, as it is dereferenced here. If Save throws, the lines below
    // are skipped and the panel stays in editing state.
    TAuftragWarenkorbPositionSaveController().Save(m_page, *m_order);
    m_editing = false;
    if (OnSaved)
        OnSaved();
}

} // namespace pelvaro
