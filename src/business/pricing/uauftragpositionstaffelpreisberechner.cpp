/*
 * Recomputes a main line's unit price from the catalogue: the article's tier price for the
 * quantity, plus a charge for extra pages if a sub-line carries a different article. The sub-lines
 * are picked from the order's pricing array by their parent id, and the result is left in Preis.
 */
#include "uauftragpositionstaffelpreisberechner.h"

#include "business/catalogue/uartikelkey.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "system/text/unumbers.h"

#include <algorithm>

namespace pelvaro {

TAuftragPositionStaffelPreisBerechner::TAuftragPositionStaffelPreisBerechner(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

std::int64_t TAuftragPositionStaffelPreisBerechner::Einheiten(std::int64_t extraSeiten, std::int32_t seitenProEinheit)
{
    if (extraSeiten <= 0)
        return 0;
    if (seitenProEinheit <= 1)
        return extraSeiten;
    // Rounds up in whole numbers: 5 extra pages at 2 per unit give (5 + 2 - 1) / 2 = 3 units.
    return (extraSeiten + seitenProEinheit - 1) / seitenProEinheit;
}

void TAuftragPositionStaffelPreisBerechner::Berechne(const TAuftragPositionBild &haupt, const TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    const TArtikel &artikel = katalog->FindArtikel(haupt.ArtikelNr);
    double preis = artikel.PriceForQuantity(haupt.Anzahl);

    const TArtikel *extra = nullptr;
    std::int64_t subLines = 0;
    // With id 0 the parent test below would match picture entries whose ParentId is 0, so the
    // search is skipped.
    if (haupt.PositionId != 0) {
        // The sub-lines are found in the order's pricing array; only theirs are read.
        const std::uint64_t hauptKey = ArtikelKey(haupt.ArtikelNr);
        for (const TAuftragPreisFelder &entry : order.PreisFelder()) {
            if (entry.Art != TAuftragEintrag::Art::Bild || entry.ParentId != haupt.PositionId || entry.Line == &haupt)
                continue;
            ++subLines;
            const auto *line = static_cast<const TAuftragPositionBild *>(entry.Line);
            // Two keys of 0 do not prove the same article, so the numbers decide then. If several
            // sub-lines differ from the main article, the last one sets the extra-pages article.
            if (entry.Key != hauptKey || (entry.Key == 0 && line->ArtikelNr != haupt.ArtikelNr))
                extra = &katalog->FindArtikel(line->ArtikelNr);
        }
    }
    if (extra) {
        // Without a stored page count, the main line and its sub-lines count as one page each.
        // With 26 pages, 20 included and 4 per unit, 6 extra pages make 2 units; at 1.50 each they
        // add 3.00.
        const std::int64_t seiten = haupt.ArtikelSeitePositionCnt != 0 ? haupt.ArtikelSeitePositionCnt : subLines + 1;
        const std::int64_t extraSeiten = std::max<std::int64_t>(seiten - artikel.PreisPositionsIncluded, 0);
        const std::int64_t einheiten = Einheiten(extraSeiten, artikel.PreisPositionsInterval);
        preis += static_cast<double>(einheiten) * extra->PriceForQuantity(haupt.Anzahl);
    }
    Preis = Numbers::RoundHalfAwayFromZero(preis, 2);
}

} // namespace pelvaro
