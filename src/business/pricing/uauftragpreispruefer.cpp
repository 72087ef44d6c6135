#include "uauftragpreispruefer.h"

#include "business/catalogue/uartikelkey.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "system/text/unumbers.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace pelvaro {

// The lines of one article that are priced together, in order.
struct TAuftragSonderpreisGruppe
{
    QString ArtikelNr;
    std::vector<TAuftragPositionBild *> Positionen;
    bool HasSystemPositionen = false;

    // The quantity of the group's lines (without system lines when asked).
    std::int32_t GetAnzahl(bool ohneSystemPositionen) const
    {
        std::int64_t sum = 0;
        for (const TAuftragPositionBild *line : Positionen)
            if (!ohneSystemPositionen || !line->SystemPosition)
                sum += line->Anzahl;
        // A quantity sum beyond 32 bits only chooses the highest tier.
        return static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
    }
    bool HasNonSystemPositionen() const
    {
        if (!HasSystemPositionen)
            return !Positionen.empty();
        return std::any_of(Positionen.begin(), Positionen.end(),
                           [](const TAuftragPositionBild *line) { return !line->SystemPosition; });
    }
    void SetPreis(double preis, bool ohneSystemPositionen)
    {
        for (TAuftragPositionBild *line : Positionen)
            if (!ohneSystemPositionen || !line->SystemPosition)
                line->Preis = preis;
    }
    void SetAktion(bool aktion)
    {
        for (TAuftragPositionBild *line : Positionen)
            line->PreisAktion = aktion;
    }
};

namespace {

// Groups in the order of the first line of each article, collected in one walk;
// sub-lines of design products never take part. Each group's article is found
// once by the caller, not once per line.
std::vector<TAuftragSonderpreisGruppe> CollectGruppen(const TAuftrag &order)
{
    std::vector<TAuftragSonderpreisGruppe> gruppen;
    std::unordered_map<std::uint64_t, std::size_t> byKey; // numbers that pack into an integer
    QHash<QString, std::size_t> byText;                   // the others
    for (const TAuftragEintragPtr &entry : order.Positionen()) {
        auto *line = dynamic_cast<TAuftragPositionBild *>(entry.get());
        if (!line || line->ParentId != 0)
            continue;
        const std::uint64_t key = ArtikelKey(line->ArtikelNr);
        std::size_t at = gruppen.size();
        if (key != 0) {
            at = byKey.try_emplace(key, at).first->second;
        } else {
            const auto it = byText.constFind(line->ArtikelNr);
            if (it == byText.constEnd())
                byText.insert(line->ArtikelNr, at);
            else
                at = it.value();
        }
        if (at == gruppen.size())
            gruppen.push_back(TAuftragSonderpreisGruppe{line->ArtikelNr, {}});
        TAuftragSonderpreisGruppe &gruppe = gruppen[at];
        gruppe.Positionen.push_back(line);
        gruppe.HasSystemPositionen = gruppe.HasSystemPositionen || line->SystemPosition;
    }
    return gruppen;
}

// The discount of one promotion over the lines of one article. Pieces carry
// from line to line; the intermediate sum counts the discounted pieces.
double CalculateAktion(const TAuftragSonderpreisGruppe &gruppe, const TArtikelAktionsPreis &aktion,
                       TAuftragAktionZwischensumme &summe, bool &hit)
{
    const std::int64_t n = aktion.Interval;
    std::int64_t carried = 0;
    double discount = 0;
    for (const TAuftragPositionBild *line : gruppe.Positionen) {
        carried += line->Anzahl;
        const std::int64_t k = carried / n;
        if (k <= 0)
            continue;
        double perPiece = 0;
        switch (aktion.Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent: perPiece = line->Preis * aktion.Value / 100.0; break;
        case TArtikelAktionsPreisReduzierung::aprWert: perPiece = aktion.Value; break;
        case TArtikelAktionsPreisReduzierung::aprBetrag: perPiece = line->Preis - aktion.Value; break;
        default: perPiece = 0; break;
        }
        summe.Anzahl = static_cast<std::int32_t>(std::min<std::int64_t>(summe.Anzahl + k, INT32_MAX));
        summe.Preis = line->Preis;
        discount += static_cast<double>(k) * perPiece;
        carried -= k * n;
        hit = true;
    }
    return discount;
}

} // namespace

TAuftragPreisPruefer::TAuftragPreisPruefer(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

TArtikelKatalogPtr TAuftragPreisPruefer::Katalog() const
{
    return m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
}

void TAuftragPreisPruefer::Check(TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = Katalog();
    std::vector<TAuftragSonderpreisGruppe> gruppen = CollectGruppen(order);
    std::vector<const TArtikel *> artikel;
    artikel.reserve(gruppen.size());
    for (const TAuftragSonderpreisGruppe &gruppe : gruppen)
        artikel.push_back(&katalog->FindArtikel(gruppe.ArtikelNr));
    SetStaffelPreise(gruppen, artikel);
    SetAktionen(gruppen, artikel, katalog);
    SetGutscheinBasis(order, katalog);
}

void TAuftragPreisPruefer::UpdateGutscheinBasis(TAuftrag &order)
{
    SetGutscheinBasis(order, Katalog());
}

void TAuftragPreisPruefer::SetStaffelPreise(std::vector<TAuftragSonderpreisGruppe> &gruppen,
                                            const std::vector<const TArtikel *> &artikel)
{
    // System lines keep the price they were given.
    for (std::size_t i = 0; i < gruppen.size(); ++i) {
        TAuftragSonderpreisGruppe &gruppe = gruppen[i];
        if (artikel[i]->IsEmpty() || !gruppe.HasNonSystemPositionen())
            continue;
        gruppe.SetPreis(artikel[i]->PriceForQuantity(gruppe.GetAnzahl(true)), true);
    }
}

void TAuftragPreisPruefer::SetAktionen(std::vector<TAuftragSonderpreisGruppe> &gruppen,
                                       const std::vector<const TArtikel *> &artikelListe,
                                       const TArtikelKatalogPtr &katalog)
{
    m_aktionSumme.Clear();
    double total = 0;
    for (std::size_t i = 0; i < gruppen.size(); ++i) {
        TAuftragSonderpreisGruppe &gruppe = gruppen[i];
        const TArtikel &artikel = *artikelListe[i];
        if (artikel.IsEmpty() || !artikel.HasAktionsPreise())
            continue;
        gruppe.SetAktion(false);
        bool hit = false;
        const TArtikelPtr held = TArtikelKatalog::Halten(katalog, artikel);
        for (const TArtikelAktionsPreis &aktion : artikel.AktionsPreise()) {
            // Every interval-th piece: an interval below 1 names no piece at all.
            if (aktion.Interval < 1)
                continue;
            auto summe = std::make_unique<TAuftragAktionZwischensumme>(held, aktion);
            const double discount = CalculateAktion(gruppe, aktion, *summe, hit);
            if (discount != 0.0) {
                m_aktionSumme.Add(std::move(summe));
                total += Numbers::RoundHalfEven(discount, 2);
            }
        }
        if (hit)
            gruppe.SetAktion(true);
    }
    m_aktionSumme.Rabatt = total;
}

void TAuftragPreisPruefer::SetGutscheinBasis(TAuftrag &order, const TArtikelKatalogPtr &katalog)
{
    if (!order.HasGutschein())
        return;
    TGutschein &gutschein = order.Gutschein();

    // Pictures at current prices, and the whole order without the voucher.
    const double bilder = TAuftragStatistik(order, true, true, nullptr, katalog).GesamtBetrag();
    const double ohneGutschein = TAuftragStatistik(order, false, true, nullptr, katalog).GesamtBetrag() + gutschein.Betrag;
    const double sonstiges = ohneGutschein - bilder; // fees, delivery, free text, savings

    double reduktion = 0;
    if (const TAuftragPosition *line = order.FindPositionByArtikelNr(TArtikelRepository::GetFreitextArtikelNr()))
        if (line->Preis < 0)
            reduktion = line->Preis;
    if (const TAuftragPosition *line = order.FindPositionByArtikelNr(TArtikelRepository::GetErsparnisArtikelNr()))
        if (line->Preis < 0)
            reduktion += line->Preis;

    double passend = bilder;
    if (!gutschein.Article.isEmpty() || !gutschein.ArticleGroup.isEmpty()) {
        const TArtikelCriteria criteria(gutschein.Article, gutschein.ArticleGroup);
        passend = TAuftragStatistik(order, true, true, &criteria, katalog).GesamtBetrag();
    }
    gutschein.SetGesamtbetrag(gutschein.System ? passend + sonstiges : passend + reduktion);
}

} // namespace pelvaro
