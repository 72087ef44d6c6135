#include "uauftragstatistik.h"

#include "business/catalogue/uartikelrepository.h"
#include "uartikelzuschlagpruefer.h"
#include "uauftrag.h"
#include "uauftragpositionbild.h"
#include "business/catalogue/uartikelkey.h"
#include "business/catalogue/uartikeltabelle.h"
#include "system/uflatindex.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <QHash>
#include <QSet>

namespace pelvaro {

namespace {

// A line's text by the address of its characters, with its unit price.
struct TTextPreisKey
{
    const QChar *text;
    qsizetype size;
    double preis;
    bool operator==(const TTextPreisKey &o) const { return text == o.text && size == o.size && preis == o.preis; }
};

struct TTextPreisKeyHash
{
    std::size_t operator()(const TTextPreisKey &k) const noexcept
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &k.preis, sizeof bits);
        return MixBits(reinterpret_cast<std::uintptr_t>(k.text) ^ (bits * 0x9E3779B97F4A7C15ull) ^ std::uint64_t(k.size));
    }
};

// A line's text by its content, with its unit price (-0 given as 0) and the
// hash of both, worked out once. The text is the line's own, which outlives
// the walk.
struct TTextInhaltKey
{
    const QString *text = nullptr;
    double preis = 0;
    std::size_t hash = 0;
    bool operator==(const TTextInhaltKey &o) const { return hash == o.hash && preis == o.preis && *text == *o.text; }
};

struct TTextInhaltKeyHash
{
    std::size_t operator()(const TTextInhaltKey &k) const noexcept { return k.hash; }
};

// The first line of one article number in a walk of the lines: numbers that
// pack into an integer compare as integers, the others as texts.
class TErsteZeile
{
public:
    TErsteZeile(const QString &number, bool active)
        : m_number(number)
        , m_key(ArtikelKey(number))
        , m_active(active)
    {
    }
    void See(const TAuftragPreisFelder &line)
    {
        if (!m_active || m_found || line.Key != m_key)
            return;
        const auto *position = static_cast<const TAuftragPosition *>(line.Line);
        if (m_key != 0 || position->ArtikelNr == m_number)
            m_found = position;
    }
    const TAuftragPosition *Found() const { return m_found; }
    std::uint64_t Key() const { return m_key; }

private:
    QString m_number;
    std::uint64_t m_key;
    bool m_active;
    const TAuftragPosition *m_found = nullptr;
};

// How far ahead the walk asks for lines whose texts it will read.
constexpr std::size_t kStatistikVoraus = 8;

} // namespace

QString TAuftragStatistikTabelle::FeldName(int feld)
{
    switch (feld) {
    case KATEGORIE: return QStringLiteral("KATEGORIE");
    case ARTIKELNO: return QStringLiteral("ARTIKELNO");
    case ARTIKEL: return QStringLiteral("ARTIKEL");
    case ANZAHL: return QStringLiteral("ANZAHL");
    case PREIS: return QStringLiteral("PREIS");
    case PREISAKTION: return QStringLiteral("PREISAKTION");
    case PREISGESAMT: return QStringLiteral("PREISGESAMT");
    default: return QString();
    }
}

int TAuftragStatistikTabelle::FeldBreite(int feld)
{
    switch (feld) {
    case KATEGORIE: return 5;
    case ARTIKELNO: return 10;
    case ARTIKEL: return 50;
    default: return 0;
    }
}

std::size_t TAuftragStatistikTabelle::AppendNew()
{
    m_rows.emplace_back();
    m_sorted = false;
    return m_rows.size() - 1;
}

std::size_t TAuftragStatistikTabelle::Append(TAuftragStatistikZeile row)
{
    m_rows.push_back(std::move(row));
    m_sorted = false;
    return m_rows.size() - 1;
}

void TAuftragStatistikTabelle::TextsLater(std::size_t row, std::int32_t place, bool withNumber)
{
    m_spaeter.push_back(TSpaeterText{static_cast<std::uint32_t>(row), place, withNumber});
}

void TAuftragStatistikTabelle::WriteTexts() const
{
    if (m_spaeter.empty())
        return;
    for (const TSpaeterText &t : m_spaeter) {
        const TArtikelKatalog::TZeilenText &text = (*m_texte)[static_cast<std::size_t>(t.Place)];
        TAuftragStatistikZeile &row = m_rows[t.Row];
        if (t.WithNumber)
            row.ArtikelNo = text.Number;
        row.Artikel = text.Name;
    }
    m_spaeter.clear();
}

void TAuftragStatistikTabelle::Sort() const
{
    WriteTexts();
    if (m_sorted && m_order.size() == m_rows.size())
        return;
    m_order.resize(m_rows.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    // A category of one character and a number of up to three, none of them
    // 0, pack into one integer whose order is the texts' order (by UTF-16
    // units, a shorter text before a longer one it begins); other rows
    // compare their texts.
    std::vector<std::uint64_t> keys(m_rows.size());
    const auto sortKey = [](const TAuftragStatistikZeile &row) -> std::uint64_t {
        const qsizetype n = row.ArtikelNo.size();
        if (row.Kategorie.size() != 1 || n > 3 || row.Kategorie.front().unicode() == 0)
            return 0;
        std::uint64_t key = std::uint64_t(row.Kategorie.front().unicode()) << 48;
        const QChar *units = row.ArtikelNo.constData();
        for (qsizetype i = 0; i < n; ++i) {
            if (units[i].unicode() == 0)
                return 0;
            key |= std::uint64_t(units[i].unicode()) << (32 - 16 * i);
        }
        return key;
    };
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        keys[i] = sortKey(m_rows[i]);
    std::stable_sort(m_order.begin(), m_order.end(), [this, &keys](std::size_t a, std::size_t b) {
        if (keys[a] != 0 && keys[b] != 0)
            return keys[a] < keys[b];
        const TAuftragStatistikZeile &ra = m_rows[a];
        const TAuftragStatistikZeile &rb = m_rows[b];
        if (const int c = ra.Kategorie.compare(rb.Kategorie); c != 0)
            return c < 0;
        return ra.ArtikelNo.compare(rb.ArtikelNo) < 0;
    });
    m_sorted = true;
}

const TAuftragStatistikZeile &TAuftragStatistikTabelle::Row(int index) const
{
    Sort();
    return m_rows.at(m_order.at(static_cast<std::size_t>(index)));
}

std::vector<TAuftragStatistikZeile> TAuftragStatistikTabelle::Rows() const
{
    Sort();
    std::vector<TAuftragStatistikZeile> result;
    result.reserve(m_rows.size());
    for (const std::size_t i : m_order)
        result.push_back(m_rows[i]);
    return result;
}

TAuftragStatistik::TAuftragStatistik(const TAuftrag &order, bool onlyBildPositionen, bool usePrice,
                                     const TArtikelCriteria *criteria, TArtikelKatalogPtr katalog)
    : m_auftrag(order)
    , m_onlyBildPositionen(onlyBildPositionen)
    , m_usePrice(usePrice)
    , m_criteria(criteria ? *criteria : TArtikelCriteria())
    , m_katalog(katalog ? std::move(katalog) : TArtikelKatalog::Aktuell())
{
    Berechne();
}

TAuftragStatistik::~TAuftragStatistik() = default;

void TAuftragStatistik::AddGesamtZeile()
{
    TAuftragStatistikZeile row;
    row.Kategorie = QStringLiteral("9");
    row.Artikel = QStringLiteral("Gesamt");
    row.Anzahl = m_gesamtAnzahl;
    row.PreisGesamt = m_gesamtBetrag;
    m_tabelle.Append(std::move(row));
}

double TAuftragStatistik::GetZuschlagSumme(const TArtikel &article) const
{
    TArtikelZuschlagPruefer pruefer(m_katalog);
    pruefer.Evaluate(article, m_auftrag);
    return pruefer.Result();
}

void TAuftragStatistik::AddZeile(const QString &kategorie, const QString &artikel, double betrag)
{
    TAuftragStatistikZeile row;
    row.Kategorie = kategorie;
    row.Artikel = artikel;
    row.PreisGesamt = betrag;
    m_tabelle.Append(std::move(row));
    m_gesamtBetrag += betrag;
}

void TAuftragStatistik::Berechne()
{
    m_gesamtBetrag = 0;
    m_gesamtAnzahl = 0;
    const TArtikelKatalog &katalog = *m_katalog;
    const bool bilder = !m_auftrag.CdOnly;
    // Only the picture rows: no fee, delivery, voucher, free text or savings row.
    const bool sonstige = m_auftrag.CdOnly || !m_onlyBildPositionen;

    // One walk of the lines finds the picture rows, the lines of delivery, free
    // text and savings, and the article numbers the base fee's surcharges judge.
    const TArtikel &versand = katalog.GetVersandArtikel();
    const TArtikel &grundgebuehr = katalog.GetGrundgebuehrArtikel();
    TErsteZeile versandZeile(versand.Number, sonstige && !versand.IsEmpty());
    TErsteZeile freitextZeile(TArtikelRepository::GetFreitextArtikelNr(), sonstige);
    TErsteZeile ersparnisZeile(TArtikelRepository::GetErsparnisArtikelNr(), sonstige);
    // Only a line of one of their numbers' keys can be one of them.
    const std::uint64_t sonstigeKeys[] = {versandZeile.Key(), freitextZeile.Key(), ersparnisZeile.Key()};
    const bool zuschlaege = bilder && !m_onlyBildPositionen && grundgebuehr.Price > 0 && !grundgebuehr.Zuschlaege().empty();
    // The articles and numbers of all lines, for the surcharges.
    TArtikelZuschlagPruefer::TArtikelSubjekte subjekte;
    std::uint64_t lastFremd = 0; // a number the catalogue does not hold, taken last

    // Each line's article as the price check found it, when it found it in this
    // catalogue; else looked up where it is needed.
    const bool gefunden = m_auftrag.ArtikelStand() == katalog.Stand();
    const auto findArtikel = [&katalog](const TAuftragPreisFelder &entry) {
        return katalog.FindArtikelIndex(entry.Key, static_cast<const TAuftragPosition *>(entry.Line)->ArtikelNr);
    };
    // By article: where the row of its last line's text and price is, and
    // whether its number was taken for the surcharges.
    struct TArtikelOrt
    {
        const QChar *Text = nullptr;
        std::int32_t Laenge = -1;
        std::uint32_t Zeile = 0;
        double Preis = 0;
        bool Genommen = false;
    };
    TArtikelTabelle<TArtikelOrt> orte(static_cast<std::size_t>(katalog.GetArtikelList().Count()));
    // By article whose further lines go straight to their row: a line of it
    // showed the article's name as the catalogue's row texts hold it, its
    // number is taken and none of delivery, free text or savings; a further
    // line showing that name (TAuftragPreisKern::Name) at that price goes to
    // that row. The row and the bits of its price, so the walk over such
    // lines reads one entry of 16 bytes a line. An entry stays right for the
    // rest of the walk even where the article's later lines went elsewhere:
    // rows are never removed, and the surcharges keep what they took.
    struct TGerade
    {
        std::uint32_t Zeile = 0;
        std::uint32_t PreisBits[2] = {0, 0};
        std::uint64_t Bits() const
        {
            std::uint64_t bits;
            std::memcpy(&bits, PreisBits, sizeof bits);
            return bits;
        }
    };
    static_assert(sizeof(TGerade) == 12);
    TArtikelTabelle<TGerade> gerade(static_cast<std::size_t>(katalog.GetArtikelList().Count()));
    const auto preisBits = [](double preis) {
        std::uint64_t bits;
        std::memcpy(&bits, &preis, sizeof bits);
        return bits;
    };
    // By group number, whether the criteria's group pattern accepts it (-1: not asked yet).
    std::vector<signed char> gruppeTrifft;
    if (!m_criteria.GruppenMuster.isEmpty())
        gruppeTrifft.assign(static_cast<std::size_t>(katalog.GruppenNummern()), -1);

    // Rows of equal text and unit price are merged. Lines mostly share their
    // text with their article (the same string data): such a text is known by
    // its address without hashing it again, first by the line's article, then
    // among all; only a text not seen yet is looked up by its content.
    const std::vector<TAuftragPreisFelder> &felder = m_auftrag.PreisFelder();
    const std::size_t erwartet = std::min<std::size_t>(felder.size(), 256); // rows, as far as that goes
    TFlatIndex<TTextInhaltKey, TTextInhaltKeyHash> merged(erwartet);
    TFlatIndex<TTextPreisKey, TTextPreisKeyHash> seen(16); // grows with lines of no known article
    TTextPreisKey last{nullptr, -1, 0};
    std::size_t lastAt = 0;
    // The criteria's number as a key, so most lines compare without their text.
    const bool nachNummer = !m_criteria.ArtikelNr.isEmpty();
    const std::uint64_t criteriaKey = nachNummer ? ArtikelKey(m_criteria.ArtikelNr) : 0;
    // The picture rows' sums while the lines are walked, by row (a few bytes
    // each, so the walk does not go through the rows' texts), and the totals
    // in locals.
    struct TZeilenSumme
    {
        double Preis = 0; // the row's unit price
        std::int32_t Anzahl = 0;
        bool PreisAktion = false;
        bool Offen = false; // lines joined the row after its first: its sums go to it at the end
        bool Neu = false;   // made for the line being walked
    };
    std::vector<TZeilenSumme> summen;
    summen.reserve(erwartet);
    if (zuschlaege)
        subjekte.Artikel.reserve(erwartet);
    m_tabelle.Reserve(erwartet + 8);
    m_tabelle.SetZeilenTexte(katalog.ZeilenTexte());
    std::int32_t gesamtAnzahl = 0;
    double gesamtBetrag = 0;
    // Lines whose text is not known by its address yet are read themselves (their
    // text); where such lines come one after the other (a text of their own
    // each), the walk asks for the lines a few entries ahead.
    bool textLesen = false;
    std::ptrdiff_t textVon = 0; // where a line's number and texts lie in it
    std::ptrdiff_t textBis = 0;
    bool zeileGelesen = false; // the last line given to zeileSuchen was read itself
    // The row of a line whose text and price neither the last line nor its
    // article's last line had: found by the text's address among all lines
    // so far, else by its content, else made (the row takes the line's sums
    // then, and its sum is marked new). Kept out of the walk's own code.
    const auto zeileSuchen = [&](const TAuftragPreisFelder &entry, const TAuftragPreisKern &kern, std::int32_t artikel,
                                 TArtikelOrt *ort, double preis) __attribute__((noinline)) {
        const auto *line = static_cast<const TAuftragPositionBild *>(entry.Line);
        const bool comparable = preis == preis;
        const TTextPreisKey fast{entry.TextDaten, entry.TextLaenge, preis == 0 ? 0.0 : preis};
        std::size_t at = 0;
        // Lines of an article the catalogue holds have their article's last
        // text and price by address already; the others, all texts by address.
        const bool nachAdresse = comparable && artikel < 0;
        const std::uint32_t known = nachAdresse ? seen.Find(fast) : seen.None;
        if (known != seen.None) {
            at = known;
        } else {
            // A line that shows its article's name (the same characters) with
            // its article's number (the same key) takes both texts, and the
            // name's hash, from the catalogue without reading the line.
            const TArtikelKatalog::TZeilenText *katalogText = nullptr;
            if (artikel >= 0) {
                const TArtikelKatalog::TZeilenText &t = katalog.ZeilenTextAt(artikel);
                if (t.Name.constData() == entry.TextDaten && t.Name.size() == entry.TextLaenge)
                    katalogText = &t;
            }
            const bool nummerImKatalog = katalogText && entry.Key != 0 && entry.Key == katalogText->Key;
            if (!nummerImKatalog && textBis == 0) {
                const char *base = reinterpret_cast<const char *>(static_cast<const TAuftragEintrag *>(line));
                const auto lage = [base](const QString &t) { return reinterpret_cast<const char *>(&t) - base; };
                textVon = std::min({lage(line->ArtikelNr), lage(line->Bezeichnung), lage(line->Text)});
                textBis = std::max({lage(line->ArtikelNr), lage(line->Bezeichnung), lage(line->Text)})
                          + std::ptrdiff_t(sizeof(QString)) - 1;
            }
            zeileGelesen = !nummerImKatalog;
            // A price that is no number equals none: its line gets a row of its own.
            const QString &text = katalogText ? katalogText->Name
                                              : (line->Text.isEmpty() ? line->Bezeichnung : line->Text);
            TTextInhaltKey inhalt;
            std::uint32_t found = merged.None;
            if (comparable) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &fast.preis, sizeof bits);
                const std::uint64_t textHash = katalogText ? katalogText->NameHash : TextHash(text);
                inhalt = TTextInhaltKey{&text, fast.preis, MixBits(textHash ^ (bits * 0x9E3779B97F4A7C15ull))};
                // The row it would make is the next one: one probe finds or takes it.
                const auto [row, added] = merged.Insert(inhalt, static_cast<std::uint32_t>(m_tabelle.RowCount()));
                if (!added)
                    found = row;
            }
            if (found == merged.None) {
                // Rows of pictures are added in this walk alone: the row's
                // place is its sum's.
                at = m_tabelle.AppendNew();
                TAuftragStatistikZeile &row = m_tabelle.RowInEntryOrder(at);
                row.Kategorie = QStringLiteral("1");
                row.Preis = preis;
                row.Anzahl = kern.Anzahl;
                row.PreisGesamt = kern.Anzahl * preis;
                row.PreisAktion = kern.Has(TAuftragPreisKern::Aktion);
                if (katalogText) {
                    if (!nummerImKatalog)
                        row.ArtikelNo = line->ArtikelNr;
                    m_tabelle.TextsLater(at, artikel, nummerImKatalog);
                } else {
                    row.ArtikelNo = line->ArtikelNr;
                    row.Artikel = text;
                }
                summen.push_back(TZeilenSumme{preis, kern.Anzahl, kern.Has(TAuftragPreisKern::Aktion), false, true});
            } else {
                at = found;
            }
            if (nachAdresse)
                seen.Insert(fast, static_cast<std::uint32_t>(at));
        }
        if (comparable) {
            if (artikel >= 0) {
                if (!ort)
                    ort = &orte.Set(static_cast<std::size_t>(artikel), TArtikelOrt{});
                ort->Text = fast.text;
                ort->Laenge = fast.size;
                ort->Preis = fast.preis;
                ort->Zeile = static_cast<std::uint32_t>(at);
                const TArtikelKatalog::TZeilenText &t = katalog.ZeilenTextAt(artikel);
                const bool geradeZuIhr = t.Name.constData() == fast.text && t.Name.size() == fast.size
                                         && (ort->Genommen || !zuschlaege)
                                         && !(sonstige && (t.Key == sonstigeKeys[0] || t.Key == sonstigeKeys[1]
                                                           || t.Key == sonstigeKeys[2]));
                if (geradeZuIhr) {
                    TGerade g;
                    g.Zeile = static_cast<std::uint32_t>(at);
                    const std::uint64_t bits = preisBits(fast.preis);
                    std::memcpy(g.PreisBits, &bits, sizeof bits);
                    gerade.Set(static_cast<std::size_t>(artikel), g);
                    // The sums of the rows that lines reach straight go to them at the end.
                    summen[at].Offen = true;
                }
            }
        }
        return at;
    };
    // A further line of row `at`: its quantity and promotion mark join the row's
    // sums, which go to the row at the end.
    const auto zaehlen = [&](std::size_t at, std::int32_t anzahl, bool aktion) __attribute__((always_inline)) -> TZeilenSumme & {
        TZeilenSumme &summe = summen[at];
        summe.Anzahl += anzahl;
        summe.PreisAktion |= aktion;
        summe.Offen = true;
        return summe;
    };
    // One line in full: its article and number for the surcharges, the lines
    // of delivery, free text and savings, the criteria, its row and the row's
    // sums. The row's place, or -1 for a line that is no picture row's.
    const auto zeileAllgemein = [&](const TAuftragPreisFelder &entry, const TAuftragPreisKern &kern) __attribute__((noinline)) {
        if (entry.Art == TAuftragEintrag::Art::CdFile)
            return std::int64_t(-1);
        const std::uint64_t key = entry.Key;
        std::int32_t artikel = gefunden ? kern.ArtikelIndex() : TAuftragPreisKern::ArtikelOffen;
        TArtikelOrt *ort = nullptr;
        if (zuschlaege) {
            // The line's article or number for the surcharges, once for each.
            if (artikel == TAuftragPreisKern::ArtikelOffen)
                artikel = findArtikel(entry);
            if (artikel >= 0) {
                ort = orte.Find(static_cast<std::size_t>(artikel));
                if (!ort)
                    ort = &orte.Set(static_cast<std::size_t>(artikel), TArtikelOrt{});
                if (!ort->Genommen) {
                    ort->Genommen = true;
                    subjekte.Artikel.push_back(artikel);
                }
            } else if (key == 0 || key != lastFremd) {
                subjekte.Fremde.insert(static_cast<const TAuftragPosition *>(entry.Line)->ArtikelNr);
                lastFremd = key;
            }
        }
        if (sonstige && (key == sonstigeKeys[0] || key == sonstigeKeys[1] || key == sonstigeKeys[2])) {
            versandZeile.See(entry);
            freitextZeile.See(entry);
            ersparnisZeile.See(entry);
        }
        if (!bilder || entry.Art != TAuftragEintrag::Art::Bild || entry.ParentId != 0)
            return std::int64_t(-1);
        const auto *line = static_cast<const TAuftragPositionBild *>(entry.Line);
        if (nachNummer && (key != criteriaKey || (key == 0 && line->ArtikelNr != m_criteria.ArtikelNr)))
            return std::int64_t(-1);
        if (!gruppeTrifft.empty()) {
            if (artikel == TAuftragPreisKern::ArtikelOffen)
                artikel = findArtikel(entry);
            signed char &trifft = gruppeTrifft[static_cast<std::size_t>(katalog.GruppenNummer(artikel))];
            if (trifft < 0)
                trifft = m_criteria.MatchesGruppe(katalog.ArtikelOrLeer(artikel).Gruppe().Id) ? 1 : 0;
            if (!trifft)
                return std::int64_t(-1);
        }
        const double preis = m_usePrice ? kern.Preis : line->PreisBasis;

        // -0 and 0 are one price; a price that is no number never merges.
        const bool comparable = preis == preis;
        const TTextPreisKey fast{entry.TextDaten, entry.TextLaenge, preis == 0 ? 0.0 : preis};
        if (artikel >= 0 && !ort)
            ort = orte.Find(static_cast<std::size_t>(artikel));
        std::size_t at;
        if (comparable && fast == last) {
            at = lastAt;
            textLesen = false;
        } else if (comparable && ort && ort->Text == fast.text && ort->Laenge == fast.size && ort->Preis == fast.preis) {
            at = ort->Zeile;
            textLesen = false;
        } else {
            zeileGelesen = false;
            at = zeileSuchen(entry, kern, artikel, ort, preis);
            textLesen = zeileGelesen; // its texts were not known by their address
            if (comparable) {
                last = fast;
                lastAt = at;
            }
            if (at + 1 == summen.size() && summen.back().Neu) {
                // A row's first line: the row took its sums from it.
                summen.back().Neu = false;
                return static_cast<std::int64_t>(at);
            }
        }
        zaehlen(at, kern.Anzahl, kern.Has(TAuftragPreisKern::Aktion));
        return static_cast<std::int64_t>(at);
    };
    // Most lines are picture lines of an article the check found, with their
    // article's last text and price, whose number the surcharges have taken:
    // they go straight to their row.
    const bool schnell = gefunden && bilder && m_usePrice && !nachNummer && gruppeTrifft.empty();
    const TAuftragPreisFelder *const felderDaten = felder.data();
    const TAuftragPreisKern *const kernDaten = m_auftrag.PreisKern().data();
    const std::size_t felderZahl = felder.size();
    // A line goes straight to its row when it shows its article's name and
    // its article's row has that text and its price already; the walk takes
    // runs of such lines in a loop of its own over the compact array, whose
    // sums stay in registers. The row of such a line, or nullptr; preis: the
    // line's price (-0 as 0), equal to its row's.
    const auto geradeZurZeile = [&](const TAuftragPreisKern &entry, double &preis) __attribute__((always_inline)) -> const TGerade * {
        constexpr std::int32_t flags = TAuftragPreisKern::Preiszeile | TAuftragPreisKern::Name;
        if (entry.Ort < 0 || (entry.Ort & flags) != flags)
            return nullptr;
        const TGerade *g = gerade.Find(static_cast<std::size_t>(entry.ArtikelIndex()));
        preis = entry.Preis == 0 ? 0.0 : entry.Preis;
        if (g && g->Bits() == preisBits(preis))
            return g;
        return nullptr;
    };
    // Such a run from line i on, up to the first line that is not one; a
    // function of its own that calls none, so its sums stay in registers.
    const auto lauf = [&](std::size_t i) __attribute__((noinline)) {
        std::int32_t laufAnzahl = gesamtAnzahl;
        double laufBetrag = gesamtBetrag;
        TZeilenSumme *const s = summen.data();
        for (; i < felderZahl; ++i) {
            const TAuftragPreisKern &entry = kernDaten[i];
            double preis;
            const TGerade *g = geradeZurZeile(entry, preis);
            if (!g)
                break;
            TZeilenSumme &summe = s[g->Zeile];
            summe.Anzahl += entry.Anzahl;
            summe.PreisAktion |= entry.Has(TAuftragPreisKern::Aktion);
            laufAnzahl += entry.Anzahl;
            laufBetrag += preis * entry.Anzahl;
        }
        gesamtAnzahl = laufAnzahl;
        gesamtBetrag = laufBetrag;
        return i;
    };
    for (std::size_t i = 0; i < felderZahl; ++i) {
        if (schnell && !textLesen) {
            i = lauf(i);
            if (i == felderZahl)
                break;
        }
        const TAuftragPreisKern &kern = kernDaten[i];
        if (textLesen && i + kStatistikVoraus < felderZahl) {
            const char *ahead = reinterpret_cast<const char *>(felderDaten[i + kStatistikVoraus].Line);
            for (std::ptrdiff_t at = textVon; at < textBis; at += 64)
                __builtin_prefetch(ahead + at);
            __builtin_prefetch(ahead + textBis);
        }
        if (schnell) {
            double preis;
            if (const TGerade *g = geradeZurZeile(kern, preis)) {
                zaehlen(g->Zeile, kern.Anzahl, kern.Has(TAuftragPreisKern::Aktion));
                textLesen = false;
                gesamtAnzahl += kern.Anzahl;
                gesamtBetrag += preis * kern.Anzahl;
                continue;
            }
        }
        const std::int64_t at = zeileAllgemein(felderDaten[i], kern);
        if (at < 0)
            continue;
        gesamtAnzahl += kern.Anzahl;
        gesamtBetrag += summen[static_cast<std::size_t>(at)].Preis * kern.Anzahl;
    }
    // The rows that merged lines take their sums; each row's amount is its
    // quantity at its unit price.
    for (std::size_t i = 0; i < summen.size(); ++i) {
        if (!summen[i].Offen)
            continue;
        TAuftragStatistikZeile &row = m_tabelle.RowInEntryOrder(i);
        row.Anzahl = summen[i].Anzahl;
        row.PreisGesamt = summen[i].Anzahl * summen[i].Preis;
        row.PreisAktion = summen[i].PreisAktion;
    }
    m_gesamtAnzahl = gesamtAnzahl;
    m_gesamtBetrag = gesamtBetrag;

    if (m_auftrag.CdOnly) {
        const TArtikel &cd = katalog.GetCdArtikel();
        m_gesamtBetrag = m_auftrag.Volumes * cd.Price;
        m_gesamtAnzahl = m_auftrag.Volumes;
        TAuftragStatistikZeile row;
        row.Kategorie = QStringLiteral("2");
        row.Artikel = cd.Name;
        row.Preis = cd.Price;
        row.Anzahl = m_auftrag.Volumes;
        row.PreisGesamt = m_auftrag.Volumes * cd.Price;
        m_tabelle.Append(std::move(row));
    } else {
        if (m_onlyBildPositionen)
            return;
        if (grundgebuehr.Price > 0) {
            TArtikelZuschlagPruefer pruefer(m_katalog);
            if (zuschlaege)
                pruefer.Evaluate(grundgebuehr, m_auftrag, subjekte);
            else
                pruefer.Evaluate(grundgebuehr, m_auftrag);
            AddZeile(QStringLiteral("2"), grundgebuehr.Name, pruefer.Result() + grundgebuehr.Price);
        }
    }

    if (const TAuftragPosition *line = versandZeile.Found())
        AddZeile(QStringLiteral("2"), line->Bezeichnung, line->Preis);
    if (m_auftrag.HasGutschein()) {
        const TGutschein &gutschein = m_auftrag.Gutschein();
        QString text = QStringLiteral("Gutschein");
        if (gutschein.Result != 1)
            text += QStringLiteral(" (ohne Gewähr)");
        AddZeile(QStringLiteral("3"), text, -gutschein.Betrag);
    }
    if (const TAuftragPosition *line = freitextZeile.Found())
        AddZeile(QStringLiteral("3"), line->Bezeichnung, line->Preis);
    if (const TAuftragPosition *line = ersparnisZeile.Found())
        AddZeile(QStringLiteral("4"), line->Bezeichnung, line->Preis);
}

} // namespace pelvaro
