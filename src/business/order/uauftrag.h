#pragma once

// The customer's order while it is put together and finished: its lines, the
// customer, the payment type, the voucher, the product line and the figures
// derived from the lines.

#include "uauftragpositioniterator.h"
#include "ugutschein.h"
#include "ukunde.h"
#include "business/catalogue/uproduktlinie.h"
#include "uzahlungsart.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pelvaro {

class TArtikelKatalog;
class TAuftragPosition;
class TAuftragPositionBild;
class TAuftragPositionCdFile;

class TAuftrag
{
public:
    TAuftrag();
    virtual ~TAuftrag();
    TAuftrag(const TAuftrag &) = delete;
    TAuftrag &operator=(const TAuftrag &) = delete;

    // Copies order id, archive id, export directory, customer, the CD-only flag
    // and the payment; the voucher with withVoucher, else the voucher is cleared.
    // Lines, product line, volumes and total KB stay as they are.
    void Assign(const TAuftrag &source, bool withVoucher);

    // Lines in order of entry; the order owns them.
    template <typename T>
    T *AddPosition(std::unique_ptr<T> line)
    {
        T *raw = line.get();
        InsertEintrag(PositionCount(), TAuftragEintragPtr(std::move(line)));
        return raw;
    }
    void InsertPosition(int index, std::unique_ptr<TAuftragEintrag> line);
    // Removes and frees a line (iterators that still refer to it keep it alive).
    void RemovePosition(const TAuftragEintrag *line);
    void ClearPositionen();
    int PositionCount() const { return static_cast<int>(m_positionen.size()); }
    TAuftragEintrag *GetPosition(int index) const { return m_positionen.at(static_cast<std::size_t>(index)).get(); }
    int IndexOfPosition(const TAuftragEintrag *line) const;

    // Counts the media the order's files need on a medium of the given size in
    // bytes, and the total KB of the picture files. Raises what the file layer
    // raises for a missing file.
    void CountVolumes(std::int64_t mediumSize);
    // The same with the medium size of the user settings.
    void CountVolumes();
    // Where CountVolumes() takes the medium size from; nullptr restores the default.
    static void SetMediumSizeSource(std::function<std::int64_t()> source);

    bool HasGutschein() const { return m_gutschein->HasCode(); }
    // The picture lines in order (the order keeps owning them).
    std::vector<TAuftragPositionBild *> GetBildPositionen() const;
    // The first TAuftragPosition (picture lines included) with the number; nullptr when none.
    TAuftragPosition *FindPositionByArtikelNr(const QString &number) const;
    IAuftragPositionIteratorPtr GetPositionIterator() const;
    IAuftragPositionIteratorPtr GetBildIterator() const;
    IAuftragPositionIteratorPtr GetCdFileIterator() const;
    int GetBildCount() const;
    int GetCdFileCount() const;

    // Takes ownership of the payment.
    void SetZahlungsArt(std::unique_ptr<TZahlungsArtInformation> payment);
    const TZahlungsArtInformation &ZahlungsArt() const { return *m_zahlungsArt; }

    // Amount of the picture lines matching the criteria, without fees.
    double GetBildSumme(bool usePrice, const QString &artikelNr, const QString &gruppenMuster) const;
    // Total with fees, voucher and extra lines.
    double GetGesamtbetrag() const;
    // Prints over the picture lines, or the volumes of a CD-only order.
    std::int32_t GetBildAnzahl() const;

    void SetProduktLinie(const TProduktLinie &line) { m_produktLinie.Assign(&line); }
    const TProduktLinie &ProduktLinie() const { return m_produktLinie; }

    // Change listeners: the pages that work on the order attach here and whoever
    // changes the order notifies them (the order model itself never does), in the
    // order they attached.
    int AttachChanged(std::function<void()> handler);
    void DetachChanged(int id);
    void NotifyChanged();

    TKunde &Kunde() { return m_kunde; }
    const TKunde &Kunde() const { return m_kunde; }
    TGutschein &Gutschein() { return *m_gutschein; }
    const TGutschein &Gutschein() const { return *m_gutschein; }
    const std::vector<TAuftragEintragPtr> &Positionen() const { return m_positionen; }
    // What pricing reads of each line, in the order of the lines (one entry
    // per line of Positionen(), kept current as lines are added, removed or
    // their fields written).
    const std::vector<TAuftragPreisFelder> &PreisFelder() const { return m_preis.Felder; }
    // The same lines as 16 bytes each (TAuftragPreisKern), what the walks of
    // the price check and the totals read and write; always in step with
    // PreisFelder.
    const std::vector<TAuftragPreisKern> &PreisKern() const { return m_preis.Kern; }
    // The entry's pricing fields read from the line itself, as the arrays
    // must hold them; the compact entry with its article open.
    static TAuftragPreisFelder ReadPreisFelder(const TAuftragEintrag &entry);
    static TAuftragPreisKern ReadPreisKern(const TAuftragEintrag &entry);
    // Each line's article is found once: the entries' ArtikelIndex refer to
    // the catalogue whose Stand this is (0: none yet). A line that took its
    // article from a catalogue knows its place there (TAuftragArtikelOrt):
    // an order whose places refer to that catalogue, or to none yet, takes it
    // as the line comes or its number or text change.
    std::uint64_t ArtikelStand() const { return m_preis.ArtikelStand; }
    // The place of the article with the number of the key (0: look the
    // number up) in the catalogue, as the price check finds it.
    static TAuftragArtikelOrt FindArtikelOrt(const TArtikelKatalog &katalog, std::uint64_t key, const QString &number);
    // For the price check's walk: finds the article of the entry at a place
    // (not a CD file) in the catalogue and keeps its place in the entry.
    // Before a walk that finds it for every entry (the catalogue is another),
    // ArtikelNeuFinden: the places refer to no one catalogue until the walk
    // is through. After a walk that found it for every entry whose
    // ArtikelIndex was open (or for every entry), ArtikelGefunden.
    std::int32_t FindArtikelIndex(std::size_t at, const TArtikelKatalog &katalog);
    void ArtikelNeuFinden();
    void ArtikelGefunden(const TArtikelKatalog &katalog);
    // Changes whenever an entry is added or removed: equal stamps of one
    // order mean the same entries in the same places. No stamp is given
    // twice, to this order or any other.
    std::uint64_t Aufbau() const { return m_aufbau; }
    // The price check's writes to the picture line at a place: its price or
    // promotion mark, in its compact entry alone (the line reads its fields
    // there while it belongs to the order, TPreisFeld).
    void SetPreisAt(std::size_t at, double preis) { m_preis.Kern[at].Preis = preis; }
    void SetPreisAktionAt(std::size_t at, bool aktion) { m_preis.Kern[at].Set(TAuftragPreisKern::Aktion, aktion); }

    bool CdOnly = false;
    std::int32_t Volumes = 0;
    QString AuftragId;
    std::int64_t TotalKB = 0;
    QString ArchivId;
    QString ExportMediumDirectory;

private:
    void InsertEintrag(int index, TAuftragEintragPtr entry);
    // The entries from index on learn their new places.
    void Renumber(std::size_t from);
    // The entries no longer belong to this order.
    void Release();
    // One entry leaves the order, keeping its fields' values.
    static void Loesen(TAuftragEintrag &entry);
    // A new Aufbau stamp.
    void NeuerAufbau();

    std::vector<TAuftragEintragPtr> m_positionen;
    TAuftragPreisArrays m_preis; // both parallel to m_positionen
    std::uint64_t m_aufbau = 0;
    TKunde m_kunde;
    std::unique_ptr<TZahlungsArtInformation> m_zahlungsArt;
    std::unique_ptr<TGutschein> m_gutschein;
    TProduktLinie m_produktLinie;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

} // namespace pelvaro
