#pragma once

// The unit price of a design product's main line when its quantity changes in
// the cart (the plug-in that priced it is no longer running): the tier price of
// the product's article for the quantity, plus the pages beyond those the
// article includes, charged per unit of pages at the tier price of the
// extra-pages article (the article of the product's sub-lines).
//
// Extra pages become units as the plug-ins count them: with 0 or 1 pages per
// unit each extra page is a unit, above 1 the pages are divided and rounded up.
// The result is rounded to cents the way the plug-in rounds the price it hands
// over, so a quantity change never shows another price for the same quantity.

#include "business/catalogue/uartikelkatalog.h"

namespace pelvaro {

class TAuftrag;
class TAuftragPositionBild;

class TAuftragPositionStaffelPreisBerechner
{
public:
    // katalog: the catalogue to price with; nullptr takes the current one.
    explicit TAuftragPositionStaffelPreisBerechner(TArtikelKatalogPtr katalog = nullptr);

    // Computes Preis for the main line; changes nothing.
    void Berechne(const TAuftragPositionBild &hauptPosition, const TAuftrag &order);

    double Preis = 0;

    // Extra pages as charged units (the plug-ins' rule).
    static std::int64_t Einheiten(std::int64_t extraSeiten, std::int32_t seitenProEinheit);

private:
    TArtikelKatalogPtr m_katalog;
};

} // namespace pelvaro
