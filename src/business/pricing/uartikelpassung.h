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
    // of the other line and surface: the customer's message, empty when they go together.
    static QString Konflikt(const QString &name, const TProduktLinie &linie, const TOberflaeche *oberflaeche,
                            const TProduktLinie &andereLinie, const TOberflaeche *andereOberflaeche);
    static QString Konflikt(const TArtikel &neu, const TArtikel &vorhanden);
};

namespace artikelpassung {

inline bool HasSurface(const TOberflaeche *oberflaeche)
{
    return oberflaeche && oberflaeche != TOberflaeche::Keine();
}

} // namespace artikelpassung

inline QString TArtikelPassung::Konflikt(const QString &name, const TProduktLinie &linie,
                                         const TOberflaeche *oberflaeche, const TProduktLinie &andereLinie,
                                         const TOberflaeche *andereOberflaeche)
{
    if (!linie.IsEmpty() && !andereLinie.IsEmpty() && linie.Id != andereLinie.Id)
        return QStringLiteral("Der Artikel der Produktlinie ") + linie.Name +
               QStringLiteral(" kann nicht hinzugefügt werden, da im Auftrag bereits Artikel der Produktlinie ") +
               andereLinie.Name + QStringLiteral(" vorhanden sind.");
    if (artikelpassung::HasSurface(oberflaeche) && artikelpassung::HasSurface(andereOberflaeche) &&
        oberflaeche != andereOberflaeche)
        return QStringLiteral("Der Artikel %1 (%2) kann nicht hinzugefügt werden, da im Auftrag bereits Artikel in %3 "
                              "vorhanden sind.")
            .arg(name, oberflaeche->GetBezeichnung(), andereOberflaeche->GetBezeichnung());
    return {};
}

inline QString TArtikelPassung::Konflikt(const TArtikel &neu, const TArtikel &vorhanden)
{
    return Konflikt(neu.Name, neu.ProduktLinie(), neu.Oberflaeche, vorhanden.ProduktLinie(), vorhanden.Oberflaeche);
}

} // namespace pelvaro
