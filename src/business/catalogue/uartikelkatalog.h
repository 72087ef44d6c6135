#pragma once

// One complete, self-contained state of the product catalogue: product lines,
// groups, articles, the system article numbers and the dealer the file names.
//
// The article master publishes its catalogue as std::shared_ptr<const TArtikelKatalog>.
// A published catalogue never changes; a reload or an edit builds a new one and
// swaps the pointer. A reader (the order sender's threads included) that holds a
// snapshot, or an article obtained from one, keeps all of it alive, so no reader
// ever sees freed records.

#include "uartikel.h"
#include "business/settings/uhaendler.h"

#include "system/uflatindex.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TArtikelKatalog;
using TArtikelKatalogPtr = std::shared_ptr<const TArtikelKatalog>;
// An article that keeps its catalogue alive for as long as it is held.
using TArtikelPtr = std::shared_ptr<const TArtikel>;

class TArtikelKatalog
{
public:
    // Looks a dealer up in the dealer directory while the file is read.
    using HaendlerLookup = std::function<std::optional<THaendler>(std::int32_t id)>;

    TArtikelKatalog();
    TArtikelKatalog(const TArtikelKatalog &other);
    TArtikelKatalog &operator=(const TArtikelKatalog &other);

    // Reads a catalogue from the document element of "artikelstamm.zip" into a new
    // object. Raises on any format error; nothing else is changed then. The dealer
    // record starts as previousDealer: a missing "dealer" element clears it, an id
    // the directory does not know leaves it as it was.
    static std::shared_ptr<TArtikelKatalog> LoadFromXml(const pugi::xml_node &root, const THaendler &previousDealer,
                                                        const HaendlerLookup &findDealer);
    // Writes the parts the station owns into the stored document: the default
    // article of each known product line, the groups and the articles. Everything
    // else under the root stays as it is.
    void SaveToXml(pugi::xml_node &root) const;

    // Lookups. FindArtikel gives the shared empty article when no article has the number.
    const TArtikel &FindArtikel(const QString &number) const;
    // The place of the article with the number in GetArtikelList (the one
    // FindArtikel gives), -1 when none; key is ArtikelKey(number).
    std::int32_t FindArtikelIndex(std::uint64_t key, const QString &number) const;
    const TArtikel &ArtikelAt(std::int32_t index) const { return *m_artikelPtr[static_cast<std::size_t>(index)]; }
    // The article at a place of FindArtikelIndex, the empty article for -1.
    const TArtikel &ArtikelOrLeer(std::int32_t index) const { return index < 0 ? LeererArtikel() : ArtikelAt(index); }
    // The group ids of the articles as small numbers: the number of each
    // article's group id (equal ids, equal numbers; 0 is the empty article's
    // group id), of an id (-1 when no article has it), and how many there are.
    std::int32_t GruppenNummer(std::int32_t artikelIndex) const
    {
        return artikelIndex < 0 ? 0 : m_gruppenNummer[static_cast<std::size_t>(artikelIndex)];
    }
    std::int32_t GruppenNummerVon(const QString &id) const;
    // The number and name of the article at a place as its index took them,
    // with the name's TextHash and the number's ArtikelKey: what a totals row
    // of the article's lines shows. The entry shares the texts' characters, so
    // a text with the same characters at the same address and of the same
    // length is this name (an article's name written afterwards gets
    // characters of its own).
    struct TZeilenText
    {
        QString Number;
        QString Name;
        std::uint64_t NameHash = 0;
        std::uint64_t Key = 0;
    };
    using TZeilenTexte = std::vector<TZeilenText>;
    const TZeilenText &ZeilenTextAt(std::int32_t index) const { return (*m_zeilenText)[static_cast<std::size_t>(index)]; }
    // All of them by place, to be kept: a table once handed out is never
    // changed (a change of the articles makes a new one).
    std::shared_ptr<const TZeilenTexte> ZeilenTexte() const { return m_zeilenText; }
    std::int32_t GruppenNummern() const { return static_cast<std::int32_t>(m_gruppenIds.size()); }
    // Tells this catalogue's articles and their places apart from any other
    // catalogue's, and from this one's before it was last changed: a new value
    // for every catalogue made and after every change of its articles, never
    // used again in the process.
    std::uint64_t Stand() const { return m_stand; }
    const TProduktLinie *FindProduktLinie(const QString &id) const;
    const TArtikelGruppe *FindGruppe(const QString &id) const;
    const TArtikel &GetDefaultArtikel() const;
    const TArtikel &GetCdArtikel() const { return FindArtikel(CdArtikelNr); }
    const TArtikel &GetVersandArtikel() const { return FindArtikel(VersandArtikelNr); }
    const TArtikel &GetGrundgebuehrArtikel() const { return FindArtikel(GrundgebuehrArtikelNr); }
    const TArtikel &GetDirektDruckArtikel() const { return FindArtikel(DirektDruckArtikelNr); }
    const TArtikel &GetDirektDruckDoppelArtikel() const { return FindArtikel(DirektDruckDoppelArtikelNr); }

    // The one not-found article of the program; never freed, never handed out to free.
    static const TArtikel &LeererArtikel();
    // An article of a published catalogue as a handle that keeps the catalogue alive.
    static TArtikelPtr Halten(const TArtikelKatalogPtr &katalog, const TArtikel &artikel);

    const TArtikelList &GetArtikelList() const { return m_artikel; }
    const std::vector<TProduktLinie> &ProduktLinien() const { return m_produktLinien; }
    const std::vector<TArtikelGruppe> &Gruppen() const { return m_gruppen; }

    // Editing a catalogue that is not yet published (the configuration works on a copy).
    void SetArtikelList(TArtikelList list);
    TArtikel *AddArtikel(std::unique_ptr<TArtikel> article);
    void AddProduktLinie(const TProduktLinie &line) { m_produktLinien.push_back(line); }
    TProduktLinie *ProduktLinieForEdit(const QString &id);
    void AddGruppe(const QString &id, const QString &name, bool specialEffects);
    void ClearGruppen() { m_gruppen.clear(); }
    // An article import replaced the articles and groups: records the load
    // refused are dropped with the list they belonged to.
    void ReplaceByImport(TArtikelList list, const std::vector<TArtikelGruppe> &gruppen);
    // Records the load refused, kept as the file holds them for writing back.
    int KeptArtikelCount() const { return int(m_keptArtikel.size()); }

    QString Version;
    QString CdArtikelNr;
    QString VersandArtikelNr;
    QString GrundgebuehrArtikelNr;
    QString DirektDruckArtikelNr = QStringLiteral("1000");
    QString DirektDruckDoppelArtikelNr = QStringLiteral("1001");
    THaendler Haendler;

    // The catalogue the order model reads: the article master's current one (after
    // its reload check). Tests and tools may install another source; nullptr
    // restores the article master.
    static TArtikelKatalogPtr Aktuell();
    static void SetAktuellQuelle(std::function<TArtikelKatalogPtr()> quelle);

private:
    void RebuildIndex();
    // The article at place i, the last so far, joins the places and group numbers.
    void IndexLast(int i);
    void NewStand();

    std::vector<TProduktLinie> m_produktLinien;
    std::vector<TArtikelGruppe> m_gruppen;
    TArtikelList m_artikel;
    // A refused article as the file holds it, written back on save after the
    // article it followed in the file (at the start when none, at the end when
    // that article is gone).
    struct TKeptArtikel
    {
        bool hasAnchor = false;
        QString after;
        QByteArray xml;
    };
    std::vector<TKeptArtikel> m_keptArtikel;
    QHash<QString, int> m_index; // first article of each number
    // The same for the numbers that pack into an integer (ArtikelKey): one
    // probe into a flat array mostly, as a fresh order looks up every line.
    TFlatIndex<std::uint64_t, TMixHash> m_keyIndex;
    // The articles by place, without the list's range checks.
    std::vector<const TArtikel *> m_artikelPtr;
    std::vector<std::int32_t> m_gruppenNummer; // by article place
    std::shared_ptr<TZeilenTexte> m_zeilenText; // by article place; copied before a change when held elsewhere
    QHash<QString, std::int32_t> m_gruppenIndex;
    std::vector<QString> m_gruppenIds;
    std::uint64_t m_stand = 0;
};

} // namespace pelvaro
