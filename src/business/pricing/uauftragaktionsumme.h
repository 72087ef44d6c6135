#pragma once

// What the promotions of the articles take off an order: the total discount and
// one intermediate sum for each promotion that earned a discount on one article.
// The price check fills it; the overview keeps a copy for its savings line and
// for the hint that lists the promotions.

#include "business/catalogue/uartikelaktionspreis.h"
#include "business/catalogue/uartikelkatalog.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

// One promotion applied to one article of the order. The article is held as a
// TArtikelPtr, so the sum stays valid when the article master is reloaded.
class TAuftragAktionZwischensumme
{
public:
    TAuftragAktionZwischensumme() = default;
    TAuftragAktionZwischensumme(TArtikelPtr artikel, const TArtikelAktionsPreis &aktion)
        : Artikel(std::move(artikel))
        , Aktion(aktion)
    {
    }

    std::int32_t Anzahl = 0; // discounted pieces
    TArtikelPtr Artikel;
    TArtikelAktionsPreis Aktion;
    double Preis = 0; // unit price of the last line that earned a discount
};

class TAuftragAktionSumme
{
public:
    TAuftragAktionSumme() = default;
    TAuftragAktionSumme(const TAuftragAktionSumme &other) { Assign(other); }
    TAuftragAktionSumme &operator=(const TAuftragAktionSumme &other)
    {
        Assign(other);
        return *this;
    }

    double Rabatt = 0; // sum of the intermediate discounts, each rounded to cents

    // Copies the total and the intermediate sums (articles stay shared).
    void Assign(const TAuftragAktionSumme &source);
    bool HasRabatt() const { return Rabatt != 0.0; }
    // One line per intermediate sum, separated by CR LF, e.g.
    // "3x 10% auf EUR 0,29  für den Artikel Bild 10x15".
    // Raises "Unsupported ReduzierungsTyp %s" for a kind it cannot describe.
    QString GetText() const;

    void Clear()
    {
        Rabatt = 0;
        m_zwischensummen.clear();
    }
    void Add(std::unique_ptr<TAuftragAktionZwischensumme> sum) { m_zwischensummen.push_back(std::move(*sum)); }
    void Add(TAuftragAktionZwischensumme sum) { m_zwischensummen.push_back(std::move(sum)); }
    int Count() const { return static_cast<int>(m_zwischensummen.size()); }
    // Valid until the sum is cleared or added to.
    const TAuftragAktionZwischensumme &Item(int index) const { return m_zwischensummen.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TAuftragAktionZwischensumme> m_zwischensummen;
};

} // namespace pelvaro
