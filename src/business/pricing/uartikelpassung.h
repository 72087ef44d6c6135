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
    // surfaces (what the customer chose), else the product lines. The message
    // ends with what the customer can do that the station takes: choose the
    // other surface where the current catalogue offers an article of that
    // product line in it, else remove the pictures already in the order.
    // width, height: the new article's print size, when known (the other
    // surface helps only in an article of that size then); below 0: the
    // caller offers the other surface itself (a plug-in's positions).
    static QString Konflikt(const TProduktLinie &linie, const TOberflaeche *oberflaeche,
                            const TProduktLinie &andereLinie, const TOberflaeche *andereOberflaeche, int width = 0,
                            int height = 0);
    // Two articles a customer chose among formats that each come in every
    // surface (the bulk order's positions): the other surface is named as the
    // way out.
    static QString Konflikt(const TArtikel &neu, const TArtikel &vorhanden);
};

namespace artikelpassung {

inline bool HasSurface(const TOberflaeche *oberflaeche)
{
    return oberflaeche && oberflaeche != TOberflaeche::Keine();
}

} // namespace artikelpassung

inline QString TArtikelPassung::Konflikt(const TArtikel &neu, const TArtikel &vorhanden)
{
    return Konflikt(neu.ProduktLinie(), neu.Oberflaeche, vorhanden.ProduktLinie(), vorhanden.Oberflaeche, -1, -1);
}

} // namespace pelvaro
