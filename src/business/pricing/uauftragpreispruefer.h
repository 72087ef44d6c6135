#pragma once

// Re-prices an order after every change of its lines:
//  1. every ordinary picture line gets the tier price of its article, chosen by
//     the article's total quantity over the order (system lines and the
//     sub-lines of design products keep their prices);
//  2. promotions count the pieces of an article across its lines in order,
//     flag the lines that take part and collect the discounts in AktionSumme;
//  3. when the order carries a voucher, the base the voucher is credited on is
//     computed anew and the voucher recomputes its amount.
// One Check reads one snapshot of the catalogue, so a reload of the article
// master in between never mixes two price lists.

#include "uauftragaktionsumme.h"

#include "business/catalogue/uartikelkatalog.h"

#include <vector>

namespace pelvaro {

class TAuftrag;
struct TAuftragSonderpreisGruppe;
struct TAuftragPreisZeile;

class TAuftragPreisPruefer
{
public:
    // katalog: the catalogue to price with; nullptr takes the current one at each Check.
    explicit TAuftragPreisPruefer(TArtikelKatalogPtr katalog = nullptr);

    // Runs the three steps on the order. Adds or removes no line. Errors of the
    // catalogue or the totals pass unchanged; steps done so far stay.
    void Check(TAuftrag &order);
    // Step 3 alone: the voucher base from the lines as they stand now. The
    // overview runs it again after it changed the savings line.
    void UpdateGutscheinBasis(TAuftrag &order);

    // The promotions of the last Check; cleared and filled by each Check.
    const TAuftragAktionSumme &AktionSumme() const { return m_aktionSumme; }

private:
    TArtikelKatalogPtr Katalog() const;
    // The groups of lines of one article, each with its article, and the lines
    // that take part with the number of their group.
    void SetStaffelPreise(std::vector<TAuftragSonderpreisGruppe> &gruppen, const std::vector<TAuftragPreisZeile> &zeilen);
    void SetAktionen(std::vector<TAuftragSonderpreisGruppe> &gruppen, const std::vector<TAuftragPreisZeile> &zeilen,
                     const TArtikelKatalogPtr &katalog);
    void SetGutscheinBasis(TAuftrag &order, const TArtikelKatalogPtr &katalog);

    TArtikelKatalogPtr m_katalog;
    TAuftragAktionSumme m_aktionSumme;
};

} // namespace pelvaro
