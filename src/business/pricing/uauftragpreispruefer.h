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

#include <memory>
#include <vector>

namespace pelvaro {

class TAuftrag;
struct TAuftragPreisFelder;
struct TAuftragPreisKern;
struct TAuftragSonderpreisGruppe;
struct TAuftragGruppenOrte;
struct TAuftragPreisStand;

class TAuftragPreisPruefer
{
public:
    // katalog: the catalogue to price with; nullptr takes the current one at each Check.
    explicit TAuftragPreisPruefer(TArtikelKatalogPtr katalog = nullptr);
    ~TAuftragPreisPruefer();
    TAuftragPreisPruefer(const TAuftragPreisPruefer &) = delete;
    TAuftragPreisPruefer &operator=(const TAuftragPreisPruefer &) = delete;

    // Runs the three steps on the order. Adds or removes no line. Errors of the
    // catalogue or the totals pass unchanged; steps done so far stay.
    void Check(TAuftrag &order);
    // The same result as Check, for a checker that priced the order before:
    // only the articles whose lines changed since its last Check or Recheck
    // (quantity, system flag, price or mark) are priced again; the others keep
    // what it gave them, which a full check gives again. Lines added, removed,
    // moved or given another article, another order or another catalogue
    // price everything anew. The voucher base is always computed anew.
    void Recheck(TAuftrag &order);
    // How many entries the last Recheck looked at closer: those whose compact
    // entry (TAuftragPreisKern) changed since; all of them when it priced
    // everything anew.
    std::size_t ZuletztAngesehen() const { return m_angesehen; }
    // The places of the lines whose promotion mark the last Check or Recheck
    // changed, so a view refreshes those alone.
    const std::vector<std::uint32_t> &MarkenGeaendert() const { return m_markenGeaendert; }
    // Step 3 alone: the voucher base from the lines as they stand now. The
    // overview runs it again after it changed the savings line.
    void UpdateGutscheinBasis(TAuftrag &order);

    // The promotions of the last Check; cleared and filled by each Check.
    const TAuftragAktionSumme &AktionSumme() const { return m_aktionSumme; }

private:
    TArtikelKatalogPtr Katalog() const;
    // The groups of lines of one article, each with its article, and the lines
    // that take part with the number of their group.
    void RunCheck(TAuftrag &order, const TArtikelKatalogPtr &katalog, bool keepStand);
    // The tier prices and the promotions in one walk of the lines; keep: the
    // groups keep their lines and sums (for Recheck).
    void SetPreise(TAuftrag &order, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                   const TAuftragGruppenOrte &orte, const TArtikelKatalogPtr &katalog, bool keep);
    void PriceAktionen(TAuftrag &order, TAuftragSonderpreisGruppe &gruppe, const TArtikelKatalogPtr &katalog);
    // Sets the mark of the line at a place and notes the place.
    void SetAktion(TAuftrag &order, std::uint32_t place, bool aktion);
    // keep: the groups keep their sums for the next Recheck (else they are moved out).
    void CollectAktionSumme(std::vector<TAuftragSonderpreisGruppe> &gruppen, bool keep);
    void SetGutscheinBasis(TAuftrag &order, const TArtikelKatalogPtr &katalog);

    TArtikelKatalogPtr m_katalog;
    TAuftragAktionSumme m_aktionSumme;
    std::unique_ptr<TAuftragPreisStand> m_stand; // what the last check saw, kept by Recheck
    std::size_t m_angesehen = 0;
    std::vector<std::uint32_t> m_markenGeaendert;
};

} // namespace pelvaro
