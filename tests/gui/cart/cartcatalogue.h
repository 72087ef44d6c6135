#pragma once

// The test catalogue with a design product: "BUCH" (a photo book priced by its
// page count, ten pages included, two per step, a tier price from three) and its
// extra page "SEITE".

#include "business/catalogue_fixture.h"

namespace pelvaro::test {

inline TArtikelKatalogPtr CartKatalog()
{
    static const TArtikelKatalogPtr k = [] {
        auto copy = std::make_shared<TArtikelKatalog>(*FixtureKatalog());
        auto buch = std::make_unique<TArtikel>();
        buch->Number = "BUCH";
        buch->Name = "Fotobuch";
        buch->Price = 20;
        buch->Active = true;
        buch->System = true;
        buch->PreisPositionsIncluded = 10;
        buch->PreisPositionsInterval = 2;
        buch->AddStaffelPreis(TArtikelStaffelPreis{18, 3, {}, {}});
        copy->AddArtikel(std::move(buch));
        auto seite = std::make_unique<TArtikel>();
        seite->Number = "SEITE";
        seite->Name = "Zusatzseite";
        seite->Price = 1;
        seite->System = true;
        copy->AddArtikel(std::move(seite));
        return TArtikelKatalogPtr(copy);
    }();
    return k;
}

} // namespace pelvaro::test
