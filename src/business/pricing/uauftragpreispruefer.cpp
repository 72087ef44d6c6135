#include "uauftragpreispruefer.h"

#include "business/catalogue/uartikelkey.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "system/text/unumbers.h"
#include "system/uflatindex.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

namespace pelvaro {

// The lines of one article that are priced together.
struct TAuftragSonderpreisGruppe
{
    QString ArtikelNr;
    const TArtikel *Artikel = nullptr;
    std::int64_t Anzahl = 0; // quantity of the group's lines without system lines
    bool HasSystemPositionen = false;
    bool HasNonSystemPositionen = false;
    bool SetsPreis = false; // the tier price below goes to the lines that are no system lines
    double Preis = 0;
    bool HasAktionen = false;
    // The places of its lines in the order, in order; only for groups with
    // promotions, or for all when the check keeps its state.
    std::vector<std::uint32_t> Positionen;
    // The promotions that earned a discount, and each discount rounded to cents.
    std::vector<TAuftragAktionZwischensumme> Summen;
    std::vector<double> Rabatte;

    // The quantity that chooses the tier. A sum beyond 32 bits only chooses the highest tier.
    std::int32_t GetAnzahl() const { return static_cast<std::int32_t>(std::min<std::int64_t>(Anzahl, INT32_MAX)); }
};

// A line that takes part in the price check: its place in the order and the
// number of its group.
struct TAuftragPreisZeile
{
    std::uint32_t Index;
    std::uint32_t Gruppe;
    bool SystemPosition;
};

// What the last check saw and left, for Recheck: every entry of the order in
// order with what decides its price, and the groups with their lines.
struct TAuftragPreisStand
{
    static constexpr std::uint32_t KeineGruppe = UINT32_MAX;
    struct Zeile
    {
        const TAuftragEintrag *Entry = nullptr;
        std::uint64_t Key = 0;
        QString ArtikelNr; // only for a number that gives no key
        std::int32_t ParentId = 0;
        std::int32_t Anzahl = 0;
        bool SystemPosition = false;
        bool PreisAktion = false;
        double Preis = 0;
        std::uint32_t Gruppe = KeineGruppe; // none: not a picture line, or a sub-line

        void Take(const TAuftragPreisFelder &line)
        {
            Anzahl = line.Anzahl;
            SystemPosition = line.SystemPosition;
            PreisAktion = line.PreisAktion;
            Preis = line.Preis;
        }
        // Changed since: the price and mark compare bit for bit, as the check left them.
        bool Changed(const TAuftragPreisFelder &line) const
        {
            return line.Anzahl != Anzahl || line.SystemPosition != SystemPosition || line.PreisAktion != PreisAktion
                || std::memcmp(&line.Preis, &Preis, sizeof Preis) != 0;
        }
    };
    const TAuftrag *Order = nullptr;
    TArtikelKatalogPtr Katalog;
    std::vector<Zeile> Zeilen;
    std::vector<TAuftragSonderpreisGruppe> Gruppen;
};

namespace {

inline TAuftragPositionBild &PrueferBild(const TAuftragPreisFelder &felder)
{
    return *static_cast<TAuftragPositionBild *>(felder.Line);
}

inline bool PrueferGleich(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sets the line's price where it differs (bit for bit): a price that stays
// leaves the line untouched.
inline void PrueferSetPreis(const TAuftragPreisFelder &felder, double preis)
{
    if (!PrueferGleich(felder.Preis, preis))
        PrueferBild(felder).Preis = preis;
}

void PrueferSetAktion(const std::vector<TAuftragPreisFelder> &felder, const std::vector<std::uint32_t> &positionen,
                      bool aktion)
{
    for (const std::uint32_t i : positionen)
        if (felder[i].PreisAktion != aktion)
            PrueferBild(felder[i]).PreisAktion = aktion;
}

// Groups in the order of the first line of each article, collected in one walk
// of the order's pricing array; sub-lines of design products never take part.
// Each group's article is found once by the caller, not once per line.
void CollectGruppen(const TAuftrag &order, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                    std::vector<TAuftragPreisZeile> &zeilen)
{
    TFlatIndex<std::uint64_t, TMixHash> byKey(256); // numbers that pack into an integer
    QHash<QString, std::uint32_t> byText;            // the others
    std::uint64_t lastKey = 0;                       // lines of one article often follow each other
    std::uint32_t lastAt = 0;
    const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
    zeilen.reserve(felder.size());
    // Each group's quantity and kinds of lines while the lines are walked, a
    // few bytes a group; given to the groups at the end.
    struct TGruppenSumme
    {
        std::int64_t Anzahl = 0;
        bool HasSystemPositionen = false;
        bool HasNonSystemPositionen = false;
    };
    std::vector<TGruppenSumme> summen;
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const TAuftragPreisFelder &line = felder[i];
        if (line.Art != TAuftragEintrag::Art::Bild || line.ParentId != 0)
            continue;
        const std::uint64_t key = line.Key;
        auto at = static_cast<std::uint32_t>(gruppen.size());
        if (key != 0) {
            if (key != lastKey) {
                lastAt = byKey.Insert(key, at).first;
                lastKey = key;
            }
            at = lastAt;
        } else {
            const QString &number = PrueferBild(line).ArtikelNr;
            const auto it = byText.constFind(number);
            if (it == byText.constEnd())
                byText.insert(number, at);
            else
                at = it.value();
        }
        if (at == gruppen.size()) {
            gruppen.emplace_back();
            gruppen.back().ArtikelNr = PrueferBild(line).ArtikelNr;
            summen.emplace_back();
        }
        TGruppenSumme &summe = summen[at];
        if (line.SystemPosition) {
            summe.HasSystemPositionen = true;
        } else {
            summe.Anzahl += line.Anzahl;
            summe.HasNonSystemPositionen = true;
        }
        zeilen.push_back(TAuftragPreisZeile{static_cast<std::uint32_t>(i), at, line.SystemPosition});
    }
    for (std::size_t g = 0; g < gruppen.size(); ++g) {
        gruppen[g].Anzahl = summen[g].Anzahl;
        gruppen[g].HasSystemPositionen = summen[g].HasSystemPositionen;
        gruppen[g].HasNonSystemPositionen = summen[g].HasNonSystemPositionen;
    }
}

// The discount of one promotion over the lines of one article. Pieces carry
// from line to line; the intermediate sum counts the discounted pieces.
double CalculateAktion(const TAuftragSonderpreisGruppe &gruppe, const std::vector<TAuftragPreisFelder> &felder,
                       const TArtikelAktionsPreis &aktion, TAuftragAktionZwischensumme &summe, bool &hit)
{
    const std::int64_t n = aktion.Interval;
    std::int64_t carried = 0;
    double discount = 0;
    for (const std::uint32_t i : gruppe.Positionen) {
        const TAuftragPreisFelder &line = felder[i];
        carried += line.Anzahl;
        const std::int64_t k = carried / n;
        if (k <= 0)
            continue;
        double perPiece = 0;
        switch (aktion.Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent: perPiece = line.Preis * aktion.Value / 100.0; break;
        case TArtikelAktionsPreisReduzierung::aprWert: perPiece = aktion.Value; break;
        case TArtikelAktionsPreisReduzierung::aprBetrag: perPiece = line.Preis - aktion.Value; break;
        default: perPiece = 0; break;
        }
        summe.Anzahl = static_cast<std::int32_t>(std::min<std::int64_t>(summe.Anzahl + k, INT32_MAX));
        summe.Preis = line.Preis;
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

TAuftragPreisPruefer::~TAuftragPreisPruefer() = default;

void TAuftragPreisPruefer::Check(TAuftrag &order)
{
    RunCheck(order, Katalog(), false);
}

void TAuftragPreisPruefer::RunCheck(TAuftrag &order, const TArtikelKatalogPtr &katalog, bool keepStand)
{
    m_stand.reset();
    std::vector<TAuftragSonderpreisGruppe> gruppen;
    gruppen.reserve(std::min<std::size_t>(order.PreisFelder().size(), 256));
    std::vector<TAuftragPreisZeile> zeilen;
    CollectGruppen(order, gruppen, zeilen);
    for (TAuftragSonderpreisGruppe &gruppe : gruppen)
        gruppe.Artikel = &katalog->FindArtikel(gruppe.ArtikelNr);
    SetStaffelPreise(order, gruppen, zeilen, keepStand);
    SetAktionen(order, gruppen, katalog, keepStand);
    if (keepStand) {
        auto stand = std::make_unique<TAuftragPreisStand>();
        stand->Order = &order;
        stand->Katalog = katalog;
        const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
        stand->Zeilen.resize(felder.size());
        std::size_t next = 0; // the lines that take part come in the order of the entries
        for (std::size_t i = 0; i < felder.size(); ++i) {
            TAuftragPreisStand::Zeile &zeile = stand->Zeilen[i];
            const TAuftragPreisFelder &line = felder[i];
            zeile.Entry = line.Line;
            if (line.Art != TAuftragEintrag::Art::Bild)
                continue;
            zeile.Key = line.Key;
            if (line.Key == 0)
                zeile.ArtikelNr = PrueferBild(line).ArtikelNr;
            zeile.ParentId = line.ParentId;
            zeile.Take(line);
            if (next < zeilen.size() && zeilen[next].Index == i)
                zeile.Gruppe = zeilen[next++].Gruppe;
        }
        stand->Gruppen = std::move(gruppen);
        m_stand = std::move(stand);
    }
    SetGutscheinBasis(order, katalog);
}

void TAuftragPreisPruefer::Recheck(TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = Katalog();
    TAuftragPreisStand *stand = m_stand.get();
    const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
    bool full = !stand || stand->Order != &order || stand->Katalog != katalog || stand->Zeilen.size() != felder.size();
    std::vector<char> dirty;
    if (!full) {
        dirty.assign(stand->Gruppen.size(), 0);
        for (std::size_t i = 0; i < felder.size() && !full; ++i) {
            const TAuftragPreisStand::Zeile &zeile = stand->Zeilen[i];
            const TAuftragPreisFelder &line = felder[i];
            if (line.Line != zeile.Entry) {
                full = true; // lines added, removed or moved
                break;
            }
            if (line.Art != TAuftragEintrag::Art::Bild)
                continue;
            if (line.ParentId != zeile.ParentId || line.Key != zeile.Key
                || (line.Key == 0 && PrueferBild(line).ArtikelNr != zeile.ArtikelNr))
                full = true; // a line went to another article's group
            else if (zeile.Gruppe != TAuftragPreisStand::KeineGruppe && zeile.Changed(line))
                dirty[zeile.Gruppe] = 1;
        }
    }
    if (full) {
        RunCheck(order, katalog, true);
        return;
    }
    try {
        bool any = false;
        for (std::size_t g = 0; g < stand->Gruppen.size(); ++g) {
            if (!dirty[g])
                continue;
            any = true;
            TAuftragSonderpreisGruppe &gruppe = stand->Gruppen[g];
            gruppe.Anzahl = 0;
            gruppe.HasSystemPositionen = false;
            gruppe.HasNonSystemPositionen = false;
            for (const std::uint32_t i : gruppe.Positionen) {
                const TAuftragPreisFelder &line = felder[i];
                if (line.SystemPosition) {
                    gruppe.HasSystemPositionen = true;
                } else {
                    gruppe.Anzahl += line.Anzahl;
                    gruppe.HasNonSystemPositionen = true;
                }
            }
            gruppe.SetsPreis = !gruppe.Artikel->IsEmpty() && gruppe.HasNonSystemPositionen;
            if (gruppe.SetsPreis) {
                gruppe.Preis = gruppe.Artikel->PriceForQuantity(gruppe.GetAnzahl());
                for (const std::uint32_t i : gruppe.Positionen)
                    if (!felder[i].SystemPosition)
                        PrueferSetPreis(felder[i], gruppe.Preis);
            }
            if (gruppe.HasAktionen)
                PriceAktionen(gruppe, felder, katalog);
        }
        if (any) {
            CollectAktionSumme(stand->Gruppen, true);
            for (std::size_t i = 0; i < felder.size(); ++i) {
                TAuftragPreisStand::Zeile &zeile = stand->Zeilen[i];
                if (zeile.Gruppe != TAuftragPreisStand::KeineGruppe && dirty[zeile.Gruppe])
                    zeile.Take(felder[i]);
            }
        }
    } catch (...) {
        m_stand.reset();
        throw;
    }
    SetGutscheinBasis(order, katalog);
}

void TAuftragPreisPruefer::UpdateGutscheinBasis(TAuftrag &order)
{
    SetGutscheinBasis(order, Katalog());
}

void TAuftragPreisPruefer::SetStaffelPreise(const TAuftrag &order, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                                            const std::vector<TAuftragPreisZeile> &zeilen, bool allLines)
{
    // Per group: its tier price, and whether it keeps its lines (promotions
    // count pieces from line to line; every group keeps them for Recheck).
    struct TGruppenPreis
    {
        double Preis;
        bool SetsPreis;
        bool KeepsLines;
    };
    std::vector<TGruppenPreis> preise(gruppen.size());
    bool keepsAny = false;
    for (std::size_t g = 0; g < gruppen.size(); ++g) {
        TAuftragSonderpreisGruppe &gruppe = gruppen[g];
        gruppe.HasAktionen = !gruppe.Artikel->IsEmpty() && gruppe.Artikel->HasAktionsPreise();
        if (!gruppe.Artikel->IsEmpty() && gruppe.HasNonSystemPositionen) {
            gruppe.SetsPreis = true;
            gruppe.Preis = gruppe.Artikel->PriceForQuantity(gruppe.GetAnzahl());
        }
        preise[g] = {gruppe.Preis, gruppe.SetsPreis, gruppe.HasAktionen || allLines};
        keepsAny = keepsAny || preise[g].KeepsLines;
    }
    // One walk: system lines keep the price they were given; the lines go to
    // the groups that keep them.
    const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
    for (const TAuftragPreisZeile &zeile : zeilen) {
        const TGruppenPreis &preis = preise[zeile.Gruppe];
        if (preis.SetsPreis && !zeile.SystemPosition)
            PrueferSetPreis(felder[zeile.Index], preis.Preis);
        if (keepsAny && preis.KeepsLines)
            gruppen[zeile.Gruppe].Positionen.push_back(zeile.Index);
    }
}

void TAuftragPreisPruefer::SetAktionen(const TAuftrag &order, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                                       const TArtikelKatalogPtr &katalog, bool keep)
{
    const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
    for (TAuftragSonderpreisGruppe &gruppe : gruppen)
        if (gruppe.HasAktionen)
            PriceAktionen(gruppe, felder, katalog);
    CollectAktionSumme(gruppen, keep);
}

void TAuftragPreisPruefer::PriceAktionen(TAuftragSonderpreisGruppe &gruppe, const std::vector<TAuftragPreisFelder> &felder,
                                         const TArtikelKatalogPtr &katalog)
{
    const TArtikel &artikel = *gruppe.Artikel;
    gruppe.Summen.clear();
    gruppe.Rabatte.clear();
    bool hit = false;
    const TArtikelPtr held = TArtikelKatalog::Halten(katalog, artikel);
    for (const TArtikelAktionsPreis &aktion : artikel.AktionsPreise()) {
        // Every interval-th piece: an interval below 1 names no piece at all.
        if (aktion.Interval < 1)
            continue;
        TAuftragAktionZwischensumme summe(held, aktion);
        const double discount = CalculateAktion(gruppe, felder, aktion, summe, hit);
        if (discount != 0.0) {
            gruppe.Summen.push_back(std::move(summe));
            gruppe.Rabatte.push_back(Numbers::RoundHalfEven(discount, 2));
        }
    }
    PrueferSetAktion(felder, gruppe.Positionen, hit);
}

void TAuftragPreisPruefer::CollectAktionSumme(std::vector<TAuftragSonderpreisGruppe> &gruppen, bool keep)
{
    // Groups in the order of their first line, each promotion in the article's order.
    m_aktionSumme.Clear();
    double total = 0;
    for (TAuftragSonderpreisGruppe &gruppe : gruppen)
        for (std::size_t i = 0; i < gruppe.Summen.size(); ++i) {
            m_aktionSumme.Add(keep ? std::make_unique<TAuftragAktionZwischensumme>(gruppe.Summen[i])
                                   : std::make_unique<TAuftragAktionZwischensumme>(std::move(gruppe.Summen[i])));
            total += gruppe.Rabatte[i];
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
