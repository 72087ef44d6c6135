/*
 * Carries the values of the page's editing controls over to the order lines behind the selected
 * strip tiles. Save finds the controls by object name and runs its checks before it touches a
 * line, so a failed check leaves the order as it was. It then works tile by tile, changing lines
 * in place: quantity first, then article, then options through SaveOptions, and a tile is
 * refreshed when its line changed. Stopping at the size question ends the loop, and lines already
 * handled keep their new values. The two static hooks are shared by all instances and guarded by
 * one mutex.
 */
#include "uauftragwarenkorbpositionsavecontroller.h"

#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/pricing/uauftragpositionstaffelpreisberechner.h"
#include "gui/imaging/uimagesizecheckerdlg.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "system/image/uimageresolutionreader.h"
#include "system/ucursorsetter.h"

#include <QLineEdit>
#include <QMutex>
#include <cmath>
#include <memory>
#include <vector>

namespace pelvaro {

namespace {
// Guards the two hooks below; Save holds it just long enough to copy them, not while calling them.
QMutex g_hookMutex;
TAuftragWarenkorbPositionSaveController::TSizeCheck g_sizeCheck;
std::function<void(int)> g_progress;
} // namespace

QWidget *FindPageElement(QWidget *page, const QString &name)
{
    // findChildren searches the whole tree below the page, not just direct children, and the first
    // match wins; Qt's own lookup by name would be case-sensitive.
    for (QWidget *w : page->findChildren<QWidget *>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void TAuftragWarenkorbPositionSaveController::SetSizeCheck(TSizeCheck check)
{
    QMutexLocker lock(&g_hookMutex);
    g_sizeCheck = std::move(check);
}

void TAuftragWarenkorbPositionSaveController::SetProgressObserver(std::function<void(int)> observer)
{
    QMutexLocker lock(&g_hookMutex);
    g_progress = std::move(observer);
}

void TAuftragWarenkorbPositionSaveController::UpdateChildAnzahl(TAuftrag &order, std::int32_t parentId, std::int32_t anzahl)
{
    // Compares ParentId alone, so a parentId of 0 would hit each line whose ParentId is 0; Save
    // therefore leaves out parents whose PositionId is 0.
    for (TAuftragPositionBild *line : order.GetBildPositionen())
        if (line->ParentId == parentId)
            line->Anzahl = anzahl;
}

bool TAuftragWarenkorbPositionSaveController::SaveOptions(TFraAuftragPosition *tile, TFraArtikelAuspraegungAuswahl *grid)
{
    TAuftragPositionBild *line = tile->Line();
    if (!line)
        return false;
    // A missing or hidden grid, or one without an article, gives empty codes, and these clear
    // whatever the line had. isVisibleTo asks about the grid within its parent, so a hidden page
    // further up does not count as a hidden grid.
    const QString codes = grid && grid->isVisibleTo(grid->parentWidget()) && grid->HasArtikel() ? grid->GetCodes() : QString();
    if (codes == line->AuspraegungCodes)
        return false;
    line->AuspraegungCodes = codes;
    return true;
}

void TAuftragWarenkorbPositionSaveController::Save(TFraAuftragTask *page, TAuftrag &order)
{
    auto *strip = dynamic_cast<TImageListView *>(FindPageElement(page, QStringLiteral("sbPreview")));
    auto *edtAnzahl = qobject_cast<QLineEdit *>(FindPageElement(page, QStringLiteral("EdtPositionAktuellAnzahl")));
    auto *browser = qobject_cast<TFraArtikelBrowser *>(FindPageElement(page, QStringLiteral("FraPositionAktuellArtikelBrowser")));
    auto *grid = qobject_cast<TFraArtikelAuspraegungAuswahl *>(
        FindPageElement(page, QStringLiteral("FraPositionAktuellArtikelAuspraegung")));
    // The grid is optional and may be null from here on; a control of an unexpected type also ends
    // up null through the casts.
    if (!strip || !edtAnzahl || !browser)
        throw Exception(QStringLiteral("TAuftragWarenkorbPositionSaveController.Save: controls missing"));

    // Held weakly: the size question runs its own event loop, and the strip
    // frees a tile at once when it lets it go.
    std::vector<TTilePointer> selected;
    for (TFraAuftragPosition *tile : SelectedStripTiles(strip))
        selected.push_back(tile->Pointer());
    TGuiValidator::Validate(!selected.empty(), strip, TMsgDlgType::Warning,
                            QStringLiteral("Es wurden keine Position ausgewählt"));
    TGuiValidator::ValidateNotEmpty(edtAnzahl, QStringLiteral("Es wurde keine Anzahl eingegeben."));
    if (!browser->IsReadOnly())
        browser->ValidateArtikel(QStringLiteral("Es wurde kein Artikel ausgewählt."));
    if (grid && grid->HasArtikel())
        grid->ValidateSelection();
    // toInt gives 0 for text that is no number or does not fit an int, so "abc" and "0" both end
    // in the warning below.
    const int anzahl = edtAnzahl->text().toInt();
    TGuiValidator::Validate(anzahl > 0, edtAnzahl, TMsgDlgType::Warning, QStringLiteral("Bitte geben Sie einen Wert größer 0 ein."));

    const ICursorSetterPtr cursor = TCursorSetter::Create();
    TAuftragPositionStaffelPreisBerechner berechner;
    const TArtikelPtr artikel = browser->GetArtikel();
    std::unique_ptr<TFrmStatus> status;
    std::function<void(int)> progress;
    TSizeCheck sizeCheck;
    {
        // Copied out so the lock is not held while the size question runs its event loop; a hook
        // replaced meanwhile takes effect at the next Save.
        QMutexLocker lock(&g_hookMutex);
        progress = g_progress;
        sizeCheck = g_sizeCheck;
    }
    const int n = static_cast<int>(selected.size());
    // The window belongs to the unique_ptr, so it goes away on each way out of Save, an exception
    // or the stop answer included.
    if (n > 3) {
        status = std::make_unique<TFrmStatus>(page->window());
        status->SetTitle(QStringLiteral("Positionen aktualsieren"));
        status->show();
    }
    for (int i = 0; i < n; ++i) {
        TFraAuftragPosition *tile = selected[std::size_t(i)];
        // A tile freed during an earlier question reads as null here; it is passed over but still
        // counts in the progress.
        TAuftragPositionBild *line = tile ? tile->Line() : nullptr;
        if (line) {
            bool changed = false;
            if (line->Anzahl != anzahl) {
                line->Anzahl = anzahl;
                if (line->PositionId != 0)
                    UpdateChildAnzahl(order, line->PositionId, anzahl);
                // Computed after the new quantity is in the line, since the calculator is handed
                // the line itself; price and base price get the same result.
                if (line->SystemPosition) {
                    berechner.Berechne(*line, order);
                    line->Preis = berechner.Preis;
                    line->PreisBasis = berechner.Preis;
                }
                changed = true;
            }
            bool skip = false;
            // A system line keeps its article, and an empty article in the browser changes
            // nothing. The size question comes up just for a line whose article number or name
            // would change.
            if (!line->SystemPosition && !artikel->IsEmpty()
                && (artikel->Number != line->ArtikelNr || artikel->Name != line->Bezeichnung)) {
                TImageResolutionReader reader;
                reader.Read(line->GetFileName());
                const std::uint8_t answer =
                    sizeCheck ? sizeCheck(reader.Width(), reader.Height(), line->GetFileName(), *artikel)
                              : TImageSizeCheckerDlg::Check(reader.Width(), reader.Height(), line->GetFileName(),
                                                            TImageSizeCheckerDlg::ChangeFormat, *artikel);
                if (answer == TImageSizeCheckerDlg::Abort)
                    break;
                // The line may have left the order while the question was open.
                const bool gone = !selected[std::size_t(i)].get() || tile->Line() != line;
                // The weak pointer is tested before tile is used, because the raw pointer may
                // dangle after the question. A line that has gone is treated like a skipped one.
                if (gone || answer == TImageSizeCheckerDlg::Skip) {
                    skip = true;
                } else {
                    line->SetArtikel(*artikel);
                    // Set again after SetArtikel, so the panel's quantity stands whatever that
                    // call left in the line.
                    line->Anzahl = anzahl;
                    changed = true;
                }
            }
            // After a skip neither the options nor the tile are touched: the codes belong to the
            // article that was turned down, and the tile may no longer exist.
            if (!skip) {
                if (!line->SystemPosition && SaveOptions(tile, grid))
                    changed = true;
                if (changed)
                    tile->Refresh();
            }
        }
        if (status || progress) {
            // The factor 100.0 keeps the division out of integers: with seven tiles the first two
            // steps give 14 and 29.
            const int percent = static_cast<int>(std::lround((i + 1) * 100.0 / n));
            if (status)
                status->SetProgress(percent);
            // The observer may be set for a small save too, so the bound is tested again here;
            // with three tiles or fewer it hears nothing.
            if (progress && n > 3)
                progress(percent);
        }
    }
}

} // namespace pelvaro
