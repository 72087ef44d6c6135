#pragma once

// Reads an article file of the lab (groups and articles, any root element) into
// new article and group lists and hands them over, keeping what the dealer set
// himself: for an article number found exactly once in the file and once in the
// current list, the selling price, barcode, active flag and the tiers' prices
// and barcodes stay. The manual import of the configuration's article page and
// the online update (the "artikelstamm.xml" of the downloaded master) use it.
//
// Amounts use the decimal comma and no grouping ("12,50"); "12.50" is refused,
// never read as 1250. Any error raises and leaves the given lists untouched: they
// are replaced only at the very end. A file without "groups" or "articles" under
// its root, or without any article, is refused the same way.

#include "uartikel.h"
#include "uartikelgruppe.h"

#include <QString>
#include <functional>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TArtikelKatalog;
class TProduktLinie;

class TArtikelImporter
{
public:
    using TGruppenList = std::vector<TArtikelGruppe>;
    // The product line with an id among those of the current article master; nullptr when none.
    using ProduktLinieLookup = std::function<const TProduktLinie *(const QString &id)>;

    // Reads the file, keeps the dealer's values of the current articles, then
    // replaces both lists. Product lines are looked up with findLine (the article
    // master's current ones when empty).
    static void Import(const QString &fileName, TArtikelList &artikel, TGruppenList &gruppen,
                       const ProduktLinieLookup &findLine = {});
    // The same on a catalogue that is not yet published (the configuration's edit
    // copy): its own product lines are looked up; its list and groups are replaced
    // and records its load refused are no longer written back (the import replaced them).
    static void Import(const QString &fileName, TArtikelKatalog &katalog);

    static TGruppenList ReadGruppen(const pugi::xml_node &root);
    static TArtikelList ReadArtikel(const pugi::xml_node &root, const TGruppenList &gruppen,
                                    const ProduktLinieLookup &findLine);
    // The last group with that id; nullptr when none.
    static const TArtikelGruppe *FindGruppe(const TGruppenList &gruppen, const QString &id);
    static void MergeDealerValues(const TArtikelList &current, TArtikelList &imported);
    static void KeepDealerValues(TArtikel &imported, const TArtikel &current);
};

} // namespace pelvaro
