#include "uauftragpreispruefer.h"

#include "business/catalogue/uartikelkey.h"
#include "business/catalogue/uartikeltabelle.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "system/text/unumbers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelvaro {

// The lines of one article that are priced together.
struct TAuftragSonderpreisGruppe
{
    // Each member by its own initialiser (a group is made for each article of
    // a check; the whole object is not cleared first).
    TAuftragSonderpreisGruppe() {}

    const TArtikel *Artikel = nullptr; // never the empty article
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

// The groups of one check by the places of their articles in the catalogue:
// a line's group is its article's. Lines of no article the catalogue holds,
// sub-lines and entries that are no picture lines belong to none.
struct TAuftragGruppenOrte
{
    static constexpr std::uint32_t Keine = UINT32_MAX;
    explicit TAuftragGruppenOrte(std::size_t places) : ByArtikel(places) {}
    // For a line whose article was found in this check.
    std::uint32_t GruppeVon(const TAuftragPreisKern &line) const
    {
        if (!line.IstPreiszeile())
            return Keine;
        const std::uint32_t *gruppe = ByArtikel.Find(static_cast<std::size_t>(line.ArtikelIndex()));
        return gruppe ? *gruppe : Keine;
    }
    TArtikelTabelle<std::uint32_t> ByArtikel;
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

        void Take(const TAuftragPreisKern &line)
        {
            Anzahl = line.Anzahl;
            SystemPosition = line.Has(TAuftragPreisKern::System);
            PreisAktion = line.Has(TAuftragPreisKern::Aktion);
            Preis = line.Preis;
        }
        // Changed since: the price and mark compare bit for bit, as the check left them.
        bool Changed(const TAuftragPreisKern &line) const
        {
            return line.Anzahl != Anzahl || line.Has(TAuftragPreisKern::System) != SystemPosition
                || line.Has(TAuftragPreisKern::Aktion) != PreisAktion
                || std::memcmp(&line.Preis, &Preis, sizeof Preis) != 0;
        }
    };
    const TAuftrag *Order = nullptr;
    TArtikelKatalogPtr Katalog;
    std::uint64_t Aufbau = 0; // the order's stamp: its entries in their places
    std::vector<Zeile> Zeilen;
    // Each entry's compact entry as the check left it: an entry whose 16
    // bytes are unchanged kept its quantity, flags, price and article.
    std::vector<TAuftragPreisKern> Kern;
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

// Sets the price of the line at a place where it differs (bit for bit): a
// price that stays leaves the arrays untouched.
inline void PrueferSetPreis(TAuftrag &order, std::uint32_t place, double preis)
{
    if (!PrueferGleich(order.PreisKern()[place].Preis, preis))
        order.SetPreisAt(place, preis);
}

// Groups in the order of the first line of each article, collected in one walk
// of the order's pricing array; sub-lines of design products never take part.
// Each line's article is found once and kept in the array (found again where
// its number changed or the catalogue is another), and the groups are looked
// up by the article's place: lines of an article the catalogue does not hold
// are priced by nobody, so they join no group.
void CollectGruppen(TAuftrag &order, const TArtikelKatalog &katalog, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                    TAuftragGruppenOrte &orte)
{
    const std::vector<TAuftragPreisKern> &kern = order.PreisKern();
    const bool alle = order.ArtikelStand() != katalog.Stand();
    if (alle)
        order.ArtikelNeuFinden();
    TArtikelTabelle<std::uint32_t> &byArtikel = orte.ByArtikel;
    // Each group's quantity and kinds of lines while the lines are walked, a
    // few bytes a group; given to the groups at the end.
    struct TGruppenSumme
    {
        std::int64_t Anzahl = 0;
        bool HasSystemPositionen = false;
        bool HasNonSystemPositionen = false;
    };
    std::vector<TGruppenSumme> summen;
    summen.reserve(gruppen.capacity());
    const TAuftragPreisKern *const daten = kern.data();
    const std::size_t zahl = kern.size();
    constexpr std::int32_t offen = std::int32_t(std::uint32_t(TAuftragPreisKern::ArtikelOffen)
                                                << TAuftragPreisKern::FlagBits);
    constexpr std::int32_t ortOhneFlags = ~TAuftragPreisKern::Flags;
    // A line in full: its article found where it is open (or all are), its
    // group made where it is the first of its article.
    const auto zeile = [&](std::size_t i) __attribute__((noinline)) {
        std::int32_t ort = daten[i].Ort;
        if (ort & TAuftragPreisKern::CdFile)
            return;
        if (alle || (ort & ortOhneFlags) == offen) {
            order.FindArtikelIndex(i, katalog);
            ort = daten[i].Ort;
        }
        if (ort < 0 || !(ort & TAuftragPreisKern::Preiszeile))
            return;
        const std::int32_t artikel = ort >> TAuftragPreisKern::FlagBits;
        std::uint32_t at;
        if (const std::uint32_t *known = byArtikel.Find(static_cast<std::size_t>(artikel))) {
            at = *known;
        } else {
            at = static_cast<std::uint32_t>(gruppen.size());
            byArtikel.Set(static_cast<std::size_t>(artikel), at);
            gruppen.emplace_back();
            gruppen.back().Artikel = &katalog.ArtikelAt(artikel);
            summen.emplace_back();
        }
        TGruppenSumme &summe = summen[at];
        if (ort & TAuftragPreisKern::System) {
            summe.HasSystemPositionen = true;
        } else {
            summe.Anzahl += daten[i].Anzahl;
            summe.HasNonSystemPositionen = true;
        }
    };
    // Most lines are of an article found before whose group this walk has
    // made: runs of them are summed in a loop that calls nothing, so what it
    // reads stays in registers. It stops at the first line that needs more.
    const auto lauf = [&](std::size_t i) __attribute__((noinline)) {
        TGruppenSumme *const s = summen.data();
        for (; i < zahl; ++i) {
            const std::int32_t ort = daten[i].Ort;
            if (ort & TAuftragPreisKern::CdFile)
                continue;
            if (ort < 0) {
                if ((ort & ortOhneFlags) == offen)
                    break;
                continue; // an article the catalogue does not hold: no group
            }
            if (!(ort & TAuftragPreisKern::Preiszeile))
                continue;
            const std::uint32_t *known = byArtikel.Find(static_cast<std::size_t>(ort >> TAuftragPreisKern::FlagBits));
            if (!known)
                break;
            TGruppenSumme &summe = s[*known];
            if (ort & TAuftragPreisKern::System) {
                summe.HasSystemPositionen = true;
            } else {
                summe.Anzahl += daten[i].Anzahl;
                summe.HasNonSystemPositionen = true;
            }
        }
        return i;
    };
    for (std::size_t i = 0; i < zahl; ++i) {
        if (!alle) {
            i = lauf(i);
            if (i == zahl)
                break;
        }
        zeile(i);
    }
    order.ArtikelGefunden(katalog);
    for (std::size_t g = 0; g < gruppen.size(); ++g) {
        gruppen[g].Anzahl = summen[g].Anzahl;
        gruppen[g].HasSystemPositionen = summen[g].HasSystemPositionen;
        gruppen[g].HasNonSystemPositionen = summen[g].HasNonSystemPositionen;
    }
}

// One promotion over the lines of one article, line by line in their order:
// pieces carry from line to line, every interval-th piece earns the discount.
struct TAktionLauf
{
    // The promotion's interval, value and kind are copied in: the walk reads
    // them for every line without going to the article.
    explicit TAktionLauf(const TArtikelAktionsPreis *aktion)
        : Aktion(aktion)
        , Interval(aktion->Interval)
        , Value(aktion->Value)
        , Kind(aktion->Kind)
    {
    }

    const TArtikelAktionsPreis *Aktion;
    std::int64_t Interval;
    double Value;
    TArtikelAktionsPreisReduzierung Kind;
    std::int64_t Carried = 0;
    double Discount = 0;   // unrounded
    std::int32_t Anzahl = 0; // discounted pieces
    double Preis = 0;      // the current price of the last line that earned a discount

    // The next line of the group; true when it earned a discount.
    bool Add(const TAuftragPreisKern &line)
    {
        const std::int64_t n = Interval;
        Carried += line.Anzahl;
        // A count below the interval (or none) earns nothing; counts that
        // fit 32 bits divide as such, which costs a fraction of a 64-bit division.
        if (Carried < n)
            return false;
        const std::int64_t k = Carried <= INT32_MAX ? std::int64_t(std::uint32_t(Carried) / std::uint32_t(n))
                                                    : Carried / n;
        double perPiece = 0;
        switch (Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent: perPiece = line.Preis * Value / 100.0; break;
        case TArtikelAktionsPreisReduzierung::aprWert: perPiece = Value; break;
        case TArtikelAktionsPreisReduzierung::aprBetrag: perPiece = line.Preis - Value; break;
        default: perPiece = 0; break;
        }
        Anzahl = static_cast<std::int32_t>(std::min<std::int64_t>(Anzahl + k, INT32_MAX));
        Preis = line.Preis;
        Discount += static_cast<double>(k) * perPiece;
        Carried -= k * n;
        return true;
    }
};

// A promotion's result joins its group: an intermediate sum and its discount
// rounded to cents, when the discount is not 0.
void AddAktionSumme(TAuftragSonderpreisGruppe &gruppe, const TArtikelPtr &held, const TAktionLauf &lauf)
{
    if (lauf.Discount == 0.0)
        return;
    TAuftragAktionZwischensumme summe(held, *lauf.Aktion);
    summe.Anzahl = lauf.Anzahl;
    summe.Preis = lauf.Preis;
    gruppe.Summen.push_back(std::move(summe));
    gruppe.Rabatte.push_back(Numbers::RoundHalfEven(lauf.Discount, 2));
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
    m_markenGeaendert.clear();
    std::vector<TAuftragSonderpreisGruppe> gruppen;
    gruppen.reserve(std::min<std::size_t>(order.PreisFelder().size(), 256));
    TAuftragGruppenOrte orte(static_cast<std::size_t>(katalog->GetArtikelList().Count()));
    CollectGruppen(order, *katalog, gruppen, orte);
    SetPreise(order, gruppen, orte, katalog, keepStand);
    if (keepStand) {
        auto stand = std::make_unique<TAuftragPreisStand>();
        stand->Order = &order;
        stand->Katalog = katalog;
        const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
        stand->Zeilen.resize(felder.size());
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
            zeile.Take(order.PreisKern()[i]);
            if (const std::uint32_t gruppe = orte.GruppeVon(order.PreisKern()[i]); gruppe != orte.Keine)
                zeile.Gruppe = gruppe;
        }
        stand->Gruppen = std::move(gruppen);
        stand->Aufbau = order.Aufbau();
        stand->Kern = order.PreisKern();
        m_stand = std::move(stand);
    }
    SetGutscheinBasis(order, katalog);
}

void TAuftragPreisPruefer::Recheck(TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = Katalog();
    TAuftragPreisStand *stand = m_stand.get();
    m_markenGeaendert.clear();
    const std::vector<TAuftragPreisFelder> &felder = order.PreisFelder();
    const std::vector<TAuftragPreisKern> &kern = order.PreisKern();
    // Lines added, removed or moved change the order's stamp.
    bool full = !stand || stand->Order != &order || stand->Katalog != katalog || stand->Aufbau != order.Aufbau()
                || stand->Zeilen.size() != felder.size() || stand->Kern.size() != kern.size();
    std::vector<char> dirty;
    std::vector<std::uint32_t> gesehen; // entries whose compact entry changed
    if (!full) {
        dirty.assign(stand->Gruppen.size(), 0);
        // Only an entry whose compact entry changed can have changed what
        // prices it: its quantity, system flag, mark and price are in it, and
        // a changed article number leaves its article open.
        // Blocks of entries are compared whole first; only a block that
        // differs is gone through entry by entry.
        const TAuftragPreisKern *const jetzt = kern.data();
        const TAuftragPreisKern *const vorher = stand->Kern.data();
        const std::size_t zahl = kern.size();
        constexpr std::size_t kBlock = 64;
        for (std::size_t i = 0; i < zahl && !full; ++i) {
            if (i % kBlock == 0) {
                const std::size_t n = std::min(kBlock, zahl - i);
                if (std::memcmp(jetzt + i, vorher + i, n * sizeof(TAuftragPreisKern)) == 0) {
                    i += n - 1;
                    continue;
                }
            }
            if (std::memcmp(&jetzt[i], &vorher[i], sizeof(TAuftragPreisKern)) == 0)
                continue;
            gesehen.push_back(static_cast<std::uint32_t>(i));
            const TAuftragPreisStand::Zeile &zeile = stand->Zeilen[i];
            const TAuftragPreisFelder &line = felder[i];
            if (line.Line != zeile.Entry) {
                full = true;
                break;
            }
            if (line.Art != TAuftragEintrag::Art::Bild)
                continue;
            if (line.ParentId != zeile.ParentId || line.Key != zeile.Key
                || (line.Key == 0 && PrueferBild(line).ArtikelNr != zeile.ArtikelNr))
                full = true; // a line went to another article's group
            else if (zeile.Gruppe != TAuftragPreisStand::KeineGruppe && zeile.Changed(jetzt[i]))
                dirty[zeile.Gruppe] = 1;
        }
    }
    if (full) {
        m_angesehen = felder.size();
        RunCheck(order, katalog, true);
        return;
    }
    m_angesehen = gesehen.size();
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
                const TAuftragPreisKern &line = kern[i];
                if (line.Has(TAuftragPreisKern::System)) {
                    gruppe.HasSystemPositionen = true;
                } else {
                    gruppe.Anzahl += line.Anzahl;
                    gruppe.HasNonSystemPositionen = true;
                }
            }
            gruppe.SetsPreis = gruppe.HasNonSystemPositionen;
            if (gruppe.SetsPreis) {
                gruppe.Preis = gruppe.Artikel->PriceForQuantity(gruppe.GetAnzahl());
                for (const std::uint32_t i : gruppe.Positionen)
                    if (!kern[i].Has(TAuftragPreisKern::System))
                        PrueferSetPreis(order, i, gruppe.Preis);
            }
            if (gruppe.HasAktionen)
                PriceAktionen(order, gruppe, katalog);
        }
        if (any) {
            CollectAktionSumme(stand->Gruppen, true);
            for (std::size_t g = 0; g < stand->Gruppen.size(); ++g)
                if (dirty[g])
                    for (const std::uint32_t i : stand->Gruppen[g].Positionen) {
                        stand->Zeilen[i].Take(kern[i]);
                        stand->Kern[i] = kern[i];
                    }
        }
        for (const std::uint32_t i : gesehen)
            stand->Kern[i] = kern[i];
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

// In the walks, for every line whose mark changes: a call of its own costs
// more than the two writes.
__attribute__((always_inline)) inline void TAuftragPreisPruefer::SetAktion(TAuftrag &order, std::uint32_t place,
                                                                          bool aktion)
{
    order.SetPreisAktionAt(place, aktion);
    m_markenGeaendert.push_back(place);
}

void TAuftragPreisPruefer::SetPreise(TAuftrag &order, std::vector<TAuftragSonderpreisGruppe> &gruppen,
                                     const TAuftragGruppenOrte &orte, const TArtikelKatalogPtr &katalog,
                                     bool keep)
{
    // Per group: its tier price, and the range of its promotions in laeufe.
    struct TGruppenPreis
    {
        double Preis;
        bool SetsPreis;
        bool Aktionen;
        bool Hit;
        std::uint32_t Von;
        std::uint32_t Bis;
    };
    std::vector<TGruppenPreis> preise(gruppen.size());
    std::vector<TAktionLauf> laeufe;
    laeufe.reserve(gruppen.size());
    bool aktionen = false;
    for (std::size_t g = 0; g < gruppen.size(); ++g) {
        TAuftragSonderpreisGruppe &gruppe = gruppen[g];
        const TArtikel &artikel = *gruppe.Artikel;
        gruppe.HasAktionen = artikel.HasAktionsPreise();
        if (gruppe.HasNonSystemPositionen) {
            gruppe.SetsPreis = true;
            gruppe.Preis = artikel.PriceForQuantity(gruppe.GetAnzahl());
        }
        TGruppenPreis &preis = preise[g];
        preis = {gruppe.Preis, gruppe.SetsPreis, gruppe.HasAktionen, false, static_cast<std::uint32_t>(laeufe.size()), 0};
        if (gruppe.HasAktionen)
            for (const TArtikelAktionsPreis &aktion : artikel.AktionsPreise())
                // Every interval-th piece: an interval below 1 names no piece at all.
                if (aktion.Interval >= 1)
                    laeufe.push_back(TAktionLauf{&aktion});
        preis.Bis = static_cast<std::uint32_t>(laeufe.size());
        aktionen = aktionen || gruppe.HasAktionen;
    }
    // One walk: the tier prices (system lines keep the price they were given),
    // then the promotions count the line's pieces at its current price.
    // Once a promotion of an article earned, all its lines are marked: its
    // lines from there on are marked as they come, the lines before wait for
    // the end of the walk. Recheck prices groups again from the lines each keeps.
    // The walk reads and writes each line's 16 bytes of the compact array
    // alone, written only where its price or mark changes, and the line
    // itself not at all (it reads its price and mark there).
    std::vector<std::uint32_t> offen; // lines of articles with promotions that earned nothing yet
    const TAuftragPreisKern *const daten = order.PreisKern().data();
    const std::size_t zahl = order.PreisKern().size();
    for (std::size_t i = 0; i < zahl; ++i) {
        const TAuftragPreisKern &line = daten[i];
        const std::uint32_t gruppe = orte.GruppeVon(line);
        if (gruppe == orte.Keine)
            continue;
        TGruppenPreis &preis = preise[gruppe];
        if (preis.SetsPreis && !line.Has(TAuftragPreisKern::System) && !PrueferGleich(line.Preis, preis.Preis))
            order.SetPreisAt(i, preis.Preis);
        if (keep)
            gruppen[gruppe].Positionen.push_back(static_cast<std::uint32_t>(i));
        if (!preis.Aktionen)
            continue;
        for (std::uint32_t l = preis.Von; l < preis.Bis; ++l)
            preis.Hit = laeufe[l].Add(line) || preis.Hit;
        if (!preis.Hit)
            offen.push_back(static_cast<std::uint32_t>(i));
        else if (!line.Has(TAuftragPreisKern::Aktion))
            SetAktion(order, static_cast<std::uint32_t>(i), true);
    }
    if (!keep)
        m_aktionSumme.Clear();
    double rabatt = 0;
    if (aktionen) {
        // The discounts, groups in the order of their first line, each
        // promotion in the article's order; a checker that keeps its groups
        // for Recheck keeps them there too. Then the marks of the lines that
        // waited.
        for (std::size_t g = 0; g < gruppen.size(); ++g) {
            const TGruppenPreis &preis = preise[g];
            if (!preis.Aktionen)
                continue;
            TAuftragSonderpreisGruppe &gruppe = gruppen[g];
            TArtikelPtr held;
            for (std::uint32_t l = preis.Von; l < preis.Bis; ++l) {
                const TAktionLauf &lauf = laeufe[l];
                if (lauf.Discount == 0.0)
                    continue;
                if (!held)
                    held = TArtikelKatalog::Halten(katalog, *gruppe.Artikel);
                if (keep) {
                    AddAktionSumme(gruppe, held, lauf);
                    continue;
                }
                TAuftragAktionZwischensumme summe(held, *lauf.Aktion);
                summe.Anzahl = lauf.Anzahl;
                summe.Preis = lauf.Preis;
                m_aktionSumme.Add(std::move(summe));
                rabatt += Numbers::RoundHalfEven(lauf.Discount, 2);
            }
        }
        for (const std::uint32_t i : offen) {
            const bool hit = preise[orte.GruppeVon(daten[i])].Hit;
            if (daten[i].Has(TAuftragPreisKern::Aktion) != hit)
                SetAktion(order, i, hit);
        }
    }
    if (keep)
        CollectAktionSumme(gruppen, true);
    else
        m_aktionSumme.Rabatt = rabatt;
}

void TAuftragPreisPruefer::PriceAktionen(TAuftrag &order, TAuftragSonderpreisGruppe &gruppe,
                                         const TArtikelKatalogPtr &katalog)
{
    const std::vector<TAuftragPreisKern> &kern = order.PreisKern();
    const TArtikel &artikel = *gruppe.Artikel;
    gruppe.Summen.clear();
    gruppe.Rabatte.clear();
    bool hit = false;
    const TArtikelPtr held = TArtikelKatalog::Halten(katalog, artikel);
    for (const TArtikelAktionsPreis &aktion : artikel.AktionsPreise()) {
        // Every interval-th piece: an interval below 1 names no piece at all.
        if (aktion.Interval < 1)
            continue;
        TAktionLauf lauf{&aktion};
        for (const std::uint32_t i : gruppe.Positionen)
            hit = lauf.Add(kern[i]) || hit;
        AddAktionSumme(gruppe, held, lauf);
    }
    for (const std::uint32_t i : gruppe.Positionen)
        if (kern[i].Has(TAuftragPreisKern::Aktion) != hit)
            SetAktion(order, i, hit);
}

void TAuftragPreisPruefer::CollectAktionSumme(std::vector<TAuftragSonderpreisGruppe> &gruppen, bool keep)
{
    // Groups in the order of their first line, each promotion in the article's order.
    m_aktionSumme.Clear();
    double total = 0;
    for (TAuftragSonderpreisGruppe &gruppe : gruppen)
        for (std::size_t i = 0; i < gruppe.Summen.size(); ++i) {
            m_aktionSumme.Add(keep ? gruppe.Summen[i] : std::move(gruppe.Summen[i]));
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
