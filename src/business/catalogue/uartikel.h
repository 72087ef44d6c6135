#pragma once

// An article of the catalogue with its tier prices, promotions, surcharge rules
// and options. Its product line and group are its own copies, never references
// into the catalogue's lists; its surface is one of the shared instances.

#include "uartikelaktionspreis.h"
#include "uartikelauspraegung.h"
#include "uartikelgruppe.h"
#include "uartikelstaffelpreis.h"
#include "uartikelzuschlag.h"
#include "uoberflaeche.h"
#include "uproduktlinie.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TArtikelKatalog;

class TArtikel
{
public:
    TArtikel() = default;
    TArtikel(const TArtikel &other) { Assign(&other); }
    TArtikel &operator=(const TArtikel &other)
    {
        Assign(&other);
        return *this;
    }
    virtual ~TArtikel() = default;

    QString Number; // the key; empty = the not-found article
    QString Name;
    double Price = 0; // base unit price
    bool Active = false;
    const TOberflaeche *Oberflaeche = TOberflaeche::Keine();
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    QString Barcode;
    bool System = false; // never offered in the pickers; its picture lines are system lines
    bool AllowResize = false;
    bool PluginTitle = false;
    bool AllowUploadOptimize = true;
    bool Default = false;
    QString Dsc;
    // Promotions refused on loading, as the file holds them; saved back unchanged.
    QList<QByteArray> KeptAktionen;
    // What the station does not know on an article it accepted (attributes as
    // name and value, elements as the file holds them); saved back unchanged.
    QList<QPair<QByteArray, QByteArray>> KeptAttributes;
    QList<QByteArray> KeptElements;
    std::int32_t PreisPositionsInterval = 0; // pages per charged unit of design products
    std::int32_t PreisPositionsIncluded = 0; // pages included in the base price

    // Deep copy of every field; the surface is shared.
    void Assign(const TArtikel *source);

    bool IsEmpty() const { return Number.isEmpty(); }
    bool HasSize() const { return Width >= 1 && Height >= 1; }
    bool HasStaffelPreise() const { return !m_staffelPreise.empty(); }
    bool HasAktionsPreise() const { return !m_aktionsPreise.empty(); }

    // The tier with the largest minimum not above the quantity; nullptr when none.
    const TArtikelStaffelPreis *FindStaffelPreis(std::int32_t quantity) const;
    // That tier's price, else the base price.
    double PriceForQuantity(std::int32_t quantity) const;

    // Keeps the tiers sorted by minimum (equal minimums in the order they came).
    void AddStaffelPreis(const TArtikelStaffelPreis &tier);
    void AddAktionsPreis(const TArtikelAktionsPreis &promotion);
    // Keeps the rules sorted by group key.
    void AddZuschlag(const TArtikelZuschlag &rule);
    void AddAuspraegung(const TArtikelAuspraegung &option);
    void ClearStaffelPreise() { m_staffelPreise.clear(); }
    void ClearAktionsPreise() { m_aktionsPreise.clear(); }
    void ClearZuschlaege() { m_zuschlaege.clear(); }
    void ClearAuspraegungen() { m_auspraegungen.clear(); }

    const std::vector<TArtikelStaffelPreis> &StaffelPreise() const { return m_staffelPreise; }
    const std::vector<TArtikelAktionsPreis> &AktionsPreise() const { return m_aktionsPreise; }
    const std::vector<TArtikelZuschlag> &Zuschlaege() const { return m_zuschlaege; }
    const std::vector<TArtikelAuspraegung> &Auspraegungen() const { return m_auspraegungen; }

    const TProduktLinie &ProduktLinie() const { return m_produktLinie; }
    const TArtikelGruppe &Gruppe() const { return m_gruppe; }
    // The catalogue whose list holds the article (it lives as long as the
    // article); nullptr for an article of no catalogue. A copy belongs to none.
    const TArtikelKatalog *Katalog() const { return m_katalog; }
    void SetProduktLinie(const TProduktLinie &line) { m_produktLinie.Assign(&line); }
    void SetGruppe(const TArtikelGruppe &group) { m_gruppe.Assign(&group); }

    // The first option whose type equals the text ignoring case; nullptr when none,
    // or "Auspraegung %s not found" with raiseIfMissing.
    const TArtikelAuspraegung *FindAuspraegung(const QString &type, bool raiseIfMissing) const;
    // Display texts of the option values named by the blank-separated codes,
    // joined by ", " (codes in order, options in order for each code).
    QString GetAuspraegungText(const QString &codes) const;

private:
    friend class TArtikelKatalog;
    TProduktLinie m_produktLinie;
    TArtikelGruppe m_gruppe;
    std::vector<TArtikelStaffelPreis> m_staffelPreise;
    std::vector<TArtikelAktionsPreis> m_aktionsPreise;
    std::vector<TArtikelZuschlag> m_zuschlaege;
    std::vector<TArtikelAuspraegung> m_auspraegungen;
    const TArtikelKatalog *m_katalog = nullptr; // set by the catalogue, never copied
};

// Owning list of articles with a typed accessor.
class TArtikelList
{
public:
    TArtikelList() = default;
    TArtikelList(const TArtikelList &other);
    TArtikelList &operator=(const TArtikelList &other);
    TArtikelList(TArtikelList &&) = default;
    TArtikelList &operator=(TArtikelList &&) = default;

    int Count() const { return static_cast<int>(m_items.size()); }
    const TArtikel *GetItem(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    TArtikel *GetItem(int index) { return m_items.at(static_cast<std::size_t>(index)).get(); }
    TArtikel *Add(std::unique_ptr<TArtikel> article);
    void Delete(int index);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TArtikel>> m_items;
};

} // namespace pelvaro
