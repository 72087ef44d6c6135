#pragma once

// Whether an article can join an order: an order holds articles of one product
// line, and its prints are made in one surface (the overview sets that surface
// on every print), so an article that supports another surface than one the
// order already holds can never be sent with it. Articles without a product
// line or without a surface of their own go with any.

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/catalogue/uproduktlinie.h"

#include <QString>

namespace pelvaro {

class TArtikelPassung
{
public:
    // Why an article of that product line and surface cannot stand beside one
    // of the other line and surface: the customer's message, empty when they go
    // together. Where both have a surface and they differ the message names the
    // surfaces (what the customer chose), else the product lines.
    static QString Konflikt(const TProduktLinie &linie, const TOberflaeche *oberflaeche,
                            const TProduktLinie &andereLinie, const TOberflaeche *andereOberflaeche);
    static QString Konflikt(const TArtikel &neu, const TArtikel &vorhanden);
};

namespace artikelpassung {

inline bool HasSurface(const TOberflaeche *oberflaeche)
{
    return oberflaeche && oberflaeche != TOberflaeche::Keine();
}

} // namespace artikelpassung

inline QString TArtikelPassung::Konflikt(const TProduktLinie &linie, const TOberflaeche *oberflaeche,
                                         const TProduktLinie &andereLinie, const TOberflaeche *andereOberflaeche)
{
    if (artikelpassung::HasSurface(oberflaeche) && artikelpassung::HasSurface(andereOberflaeche) &&
        oberflaeche != andereOberflaeche)
        return QStringLiteral("Bilder in %1 können nicht im selben Auftrag wie Bilder in %2 bestellt werden. Bitte "
                              "wählen Sie %2.")
            .arg(oberflaeche->GetBezeichnung(), andereOberflaeche->GetBezeichnung());
    if (!linie.IsEmpty() && !andereLinie.IsEmpty() && linie.Id != andereLinie.Id)
        return QStringLiteral("Der Artikel der Produktlinie ") + linie.Name +
               QStringLiteral(" kann nicht hinzugefügt werden, da im Auftrag bereits Artikel der Produktlinie ") +
               andereLinie.Name + QStringLiteral(" vorhanden sind.");
    return {};
}

inline QString TArtikelPassung::Konflikt(const TArtikel &neu, const TArtikel &vorhanden)
{
    return Konflikt(neu.ProduktLinie(), neu.Oberflaeche, vorhanden.ProduktLinie(), vorhanden.Oberflaeche);
}

} // namespace pelvaro
