#include "uartikelpassung.h"

#include "business/catalogue/uartikelkatalog.h"

#include <algorithm>

namespace pelvaro {

namespace {

// An article the customer can pick in that product line and surface (and
// print size, when one is given).
bool Offered(const TProduktLinie &linie, const TOberflaeche *oberflaeche, int width, int height)
{
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    if (!katalog)
        return false;
    const TArtikelList &list = katalog->GetArtikelList();
    for (int i = 0; i < list.Count(); ++i) {
        const TArtikel *a = list.GetItem(i);
        if (!a->Active || a->System || a->Oberflaeche != oberflaeche || a->ProduktLinie().Id != linie.Id)
            continue;
        if (width <= 0 || height <= 0
            || (std::min(a->Width, a->Height) == std::min(width, height)
                && std::max(a->Width, a->Height) == std::max(width, height)))
            return true;
    }
    return false;
}

} // namespace

QString TArtikelPassung::Konflikt(const TProduktLinie &linie, const TOberflaeche *oberflaeche,
                                  const TProduktLinie &andereLinie, const TOberflaeche *andereOberflaeche, int width,
                                  int height)
{
    const bool eineLinie = linie.IsEmpty() || andereLinie.IsEmpty() || linie.Id == andereLinie.Id;
    if (artikelpassung::HasSurface(oberflaeche) && artikelpassung::HasSurface(andereOberflaeche)
        && oberflaeche != andereOberflaeche) {
        const QString text = QStringLiteral("Bilder in %1 können nicht im selben Auftrag wie Bilder in %2 bestellt werden. ")
                                 .arg(oberflaeche->GetBezeichnung(), andereOberflaeche->GetBezeichnung());
        // The other surface helps only where this article's line has it and
        // the lines may stand together.
        // (A size below 0: the caller knows the other surface is offered.)
        if (width < 0 || (eineLinie && Offered(linie.IsEmpty() ? andereLinie : linie, andereOberflaeche, width, height)))
            return text + QStringLiteral("Bitte wählen Sie %1.").arg(andereOberflaeche->GetBezeichnung());
        return text + QStringLiteral("Bitte entfernen Sie zuerst die Bilder in %1 aus Ihrem Auftrag.")
                          .arg(andereOberflaeche->GetBezeichnung());
    }
    if (!eineLinie)
        return QStringLiteral("Der Artikel der Produktlinie ") + linie.Name +
               QStringLiteral(" kann nicht hinzugefügt werden, da im Auftrag bereits Artikel der Produktlinie ") +
               andereLinie.Name + QStringLiteral(" vorhanden sind.");
    return {};
}

} // namespace pelvaro
