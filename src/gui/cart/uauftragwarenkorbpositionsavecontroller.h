#pragma once

// Applies the editing panel's quantity, article and options to every selected
// tile's line. A design product (a system line) changes its quantity only, its
// sub-lines follow, and its unit price is computed anew.

#include <cstdint>
#include <functional>

class QString;
class QWidget;

namespace pelvaro {

class TArtikel;
class TAuftrag;
class TFraArtikelAuspraegungAuswahl;
class TFraAuftragPosition;
class TFraAuftragTask;

class TAuftragWarenkorbPositionSaveController
{
public:
    // Validates the panel (each failure a warning with a silent abort) and applies it.
    void Save(TFraAuftragTask *page, TAuftrag &order);
    // The grid's codes (when it is shown) replace the line's; true when they differed.
    bool SaveOptions(TFraAuftragPosition *tile, TFraArtikelAuspraegungAuswahl *grid);
    static void UpdateChildAnzahl(TAuftrag &order, std::int32_t parentId, std::int32_t anzahl);

    // The image-size question (the size checker dialog by default): 0 go on, 1 skip, 2 stop.
    using TSizeCheck = std::function<std::uint8_t(int width, int height, const QString &file, const TArtikel &article)>;
    static void SetSizeCheck(TSizeCheck check);
    // Told the progress of a save of more than three tiles (tests watch it).
    static void SetProgressObserver(std::function<void(int percent)> observer);
};

// A child of the page by name, ignoring case.
QWidget *FindPageElement(QWidget *page, const QString &name);

} // namespace pelvaro
