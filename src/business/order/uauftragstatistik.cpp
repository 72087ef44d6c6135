#include "uauftragstatistik.h"

#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uartikelzuschlagpruefer.h"
#include "uauftrag.h"
#include "uauftragpositionbild.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <QHash>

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
        const std::size_t h = std::hash<const void *>()(k.text) ^ (std::hash<double>()(k.preis) * 0x9E3779B97F4A7C15ull);
        return h ^ std::size_t(k.size);
    }
};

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

std::size_t TAuftragStatistikTabelle::Append(TAuftragStatistikZeile row)
{
    m_rows.push_back(std::move(row));
    m_sorted = false;
    return m_rows.size() - 1;
}

void TAuftragStatistikTabelle::Sort() const
{
    if (m_sorted && m_order.size() == m_rows.size())
        return;
    m_order.resize(m_rows.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::stable_sort(m_order.begin(), m_order.end(), [this](std::size_t a, std::size_t b) {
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
        // Rows of equal text and unit price are merged in one walk of the lines.
        // Lines mostly share their text with their article (the same string
        // data): such a text is known by its address without hashing it again;
        // only a text not seen yet is looked up by its content.
        QHash<QPair<QString, double>, std::size_t> merged;
        std::unordered_map<TTextPreisKey, std::size_t, TTextPreisKeyHash> seen;
        for (const auto &entry : m_auftrag.Positionen()) {
            const auto *line = dynamic_cast<const TAuftragPositionBild *>(entry.get());
            if (!line || line->HasParent())
                continue;
            if (!m_criteria.ArtikelNr.isEmpty() && line->ArtikelNr != m_criteria.ArtikelNr)
                continue;
            if (!m_criteria.GruppenMuster.isEmpty()
                && !m_criteria.MatchesGruppe(katalog.FindArtikel(line->ArtikelNr).Gruppe().Id))
                continue;
            const double preis = m_usePrice ? line->Preis : line->PreisBasis;
            const QString text = line->Text.isEmpty() ? line->Bezeichnung : line->Text;

            // -0 and 0 are one price; a price that is no number never merges.
            const bool comparable = preis == preis;
            const TTextPreisKey fast{text.constData(), text.size(), preis == 0 ? 0.0 : preis};
            std::size_t at = 0;
            const auto known = comparable ? seen.find(fast) : seen.end();
            if (known != seen.end()) {
                at = known->second;
            } else {
                const auto key = qMakePair(text, preis);
                auto it = merged.find(key);
                if (it == merged.end()) {
                    TAuftragStatistikZeile row;
                    row.Kategorie = QStringLiteral("1");
                    row.ArtikelNo = line->ArtikelNr;
                    row.Artikel = text;
                    row.Preis = preis;
                    row.Anzahl = 0;
                    row.PreisAktion = false;
                    it = merged.insert(key, m_tabelle.Append(std::move(row)));
                }
                at = it.value();
                if (comparable)
                    seen.emplace(fast, at);
            }
            TAuftragStatistikZeile &row = m_tabelle.RowInEntryOrder(at);
            row.Anzahl = *row.Anzahl + line->Anzahl;
            row.PreisGesamt = *row.Anzahl * *row.Preis;
            row.PreisAktion = *row.PreisAktion || line->PreisAktion;

            m_gesamtAnzahl += line->Anzahl;
            m_gesamtBetrag += *row.Preis * line->Anzahl;
        }
        if (m_onlyBildPositionen)
            return;

        const TArtikel &grundgebuehr = katalog.GetGrundgebuehrArtikel();
        if (grundgebuehr.Price > 0)
            AddZeile(QStringLiteral("2"), grundgebuehr.Name, GetZuschlagSumme(grundgebuehr) + grundgebuehr.Price);
    }

    const TArtikel &versand = katalog.GetVersandArtikel();
    if (!versand.IsEmpty()) {
        if (const TAuftragPosition *line = m_auftrag.FindPositionByArtikelNr(versand.Number))
            AddZeile(QStringLiteral("2"), line->Bezeichnung, line->Preis);
    }
    if (m_auftrag.HasGutschein()) {
        const TGutschein &gutschein = m_auftrag.Gutschein();
        QString text = QStringLiteral("Gutschein");
        if (gutschein.Result != 1)
            text += QStringLiteral(" (ohne Gewähr)");
        AddZeile(QStringLiteral("3"), text, -gutschein.Betrag);
    }
    if (const TAuftragPosition *line = m_auftrag.FindPositionByArtikelNr(TArtikelRepository::GetFreitextArtikelNr()))
        AddZeile(QStringLiteral("3"), line->Bezeichnung, line->Preis);
    if (const TAuftragPosition *line = m_auftrag.FindPositionByArtikelNr(TArtikelRepository::GetErsparnisArtikelNr()))
        AddZeile(QStringLiteral("4"), line->Bezeichnung, line->Preis);
}

} // namespace pelvaro
