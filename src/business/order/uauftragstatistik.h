#pragma once

// The order totals: picture lines merged by text and unit price, the CD line of a
// whole-disc order, the base fee with its surcharges, delivery, voucher, free
// text, savings and, on request, the total line. Computed once, at construction.

#include "business/catalogue/uartikelcriteria.h"
#include "business/catalogue/uartikelkatalog.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelvaro {

class TAuftrag;

// One row of the totals table. Fields a row does not carry are empty.
struct TAuftragStatistikZeile
{
    // Each field by its own initialiser: rows are made in long walks, and the
    // whole row is not cleared first.
    TAuftragStatistikZeile() {}

    QString Kategorie;                 // "1" pictures, "2" fees, "3" voucher and free text, "4" savings, "9" total
    QString ArtikelNo;                 // picture rows only
    QString Artikel;                   // text of the row
    std::optional<std::int32_t> Anzahl; // picture rows, the CD row and the total row
    std::optional<double> Preis;       // unit price: picture rows and the CD row
    std::optional<bool> PreisAktion;   // picture rows
    double PreisGesamt = 0;            // amount of the row
};

// The in-memory table: rows kept in order of entry, read in index order
// (KATEGORIE, then ARTIKELNO, rows with equal keys in order of entry).
class TAuftragStatistikTabelle
{
public:
    enum Feld { KATEGORIE, ARTIKELNO, ARTIKEL, ANZAHL, PREIS, PREISAKTION, PREISGESAMT, FeldAnzahl };
    static QString FeldName(int feld);
    // Width of the text fields as the grids and reports lay them out; 0 for the others.
    static int FeldBreite(int feld);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The row at a position of the index order.
    const TAuftragStatistikZeile &Row(int index) const;
    // All rows in index order.
    std::vector<TAuftragStatistikZeile> Rows() const;

    std::size_t Append(TAuftragStatistikZeile row);
    // A new empty row at the end, to be filled in place; its place in order of entry.
    std::size_t AppendNew();
    void Reserve(std::size_t rows)
    {
        m_rows.reserve(rows);
        m_spaeter.reserve(rows);
    }
    TAuftragStatistikZeile &RowInEntryOrder(std::size_t index) { return m_rows[index]; }

    // A row whose texts are an article's number and name from a catalogue's
    // row texts (TArtikelKatalog::ZeilenTexte): they are written into the row
    // when rows are first read (Row, Rows), so totals whose rows nobody reads
    // (amounts and counts alone) copy no text. The row's ARTIKELNO is taken
    // only with withNumber, else the row carries its own.
    void SetZeilenTexte(std::shared_ptr<const TArtikelKatalog::TZeilenTexte> texte) { m_texte = std::move(texte); }
    void TextsLater(std::size_t row, std::int32_t place, bool withNumber);

private:
    void Sort() const;
    void WriteTexts() const;

    mutable std::vector<TAuftragStatistikZeile> m_rows;
    mutable std::vector<std::size_t> m_order;
    mutable bool m_sorted = true;
    struct TSpaeterText
    {
        std::uint32_t Row;
        std::int32_t Place;
        bool WithNumber;
    };
    mutable std::vector<TSpaeterText> m_spaeter;
    std::shared_ptr<const TArtikelKatalog::TZeilenTexte> m_texte;
};

class TAuftragStatistik
{
public:
    // Computes at once. criteria may be nullptr; it is copied. The catalogue is the
    // article master's current one unless one is given.
    TAuftragStatistik(const TAuftrag &order, bool onlyBildPositionen, bool usePrice, const TArtikelCriteria *criteria,
                      TArtikelKatalogPtr katalog = nullptr);
    virtual ~TAuftragStatistik();

    // Appends the total row: "9", "Gesamt", total count, total amount.
    void AddGesamtZeile();

    double GesamtBetrag() const { return m_gesamtBetrag; }
    std::int32_t GesamtAnzahl() const { return m_gesamtAnzahl; }
    const TAuftragStatistikTabelle &Tabelle() const { return m_tabelle; }

    // The surcharge total of an article over the order.
    double GetZuschlagSumme(const TArtikel &article) const;

private:
    void Berechne();
    void AddZeile(const QString &kategorie, const QString &artikel, double betrag);

    TAuftragStatistikTabelle m_tabelle;
    double m_gesamtBetrag = 0;
    std::int32_t m_gesamtAnzahl = 0;
    const TAuftrag &m_auftrag;
    bool m_onlyBildPositionen;
    bool m_usePrice;
    TArtikelCriteria m_criteria;
    TArtikelKatalogPtr m_katalog;
};

} // namespace pelvaro
