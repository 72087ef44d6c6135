/*
 * Builds small catalogues and orders for pricing tests without any stored data. MakeKatalog turns
 * recipes into a catalogue with three fixed groups, and AddBild and AddPlain put lines on an
 * order. The lines carry only a number, so a test may name an article that the catalogue lacks.
 */
#pragma once

// Catalogues and orders built in code for the pricing tests.

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace pelvaro::test {

// Tests fill this by position, so a new field belongs at the end. With 24 included and 4 per unit,
// 31 pages leave 7 extra, which are charged as 2 units.
struct ArtikelRecipe
{
    QString number;
    double price = 0;
    std::vector<std::pair<int, double>> tiers; // minimum, price
    std::vector<TArtikelAktionsPreis> promotions;
    QString group = QStringLiteral("10");
    bool system = false;
    int included = 0;
    int perUnit = 0;
};

inline TArtikelAktionsPreis Aktion(int interval, TArtikelAktionsPreisReduzierung kind, double value)
{
    TArtikelAktionsPreis p;
    p.Interval = interval;
    p.Kind = kind;
    p.Value = value;
    return p;
}

inline std::shared_ptr<TArtikelKatalog> MakeKatalog(std::initializer_list<ArtikelRecipe> recipes)
{
    auto katalog = std::make_shared<TArtikelKatalog>();
    katalog->GrundgebuehrArtikelNr = "901";
    katalog->VersandArtikelNr = "902";
    // The groups must exist before the articles look them up below. A recipe naming another group
    // gives an article without one.
    katalog->AddGruppe("10", "Bilder", true);
    katalog->AddGruppe("11", "Poster", true);
    katalog->AddGruppe("20", "Bücher", true);
    for (const ArtikelRecipe &recipe : recipes) {
        auto a = std::make_unique<TArtikel>();
        a->Number = recipe.number;
        a->Name = "Artikel " + recipe.number;
        a->Price = recipe.price;
        a->Active = true;
        a->System = recipe.system;
        a->PreisPositionsIncluded = recipe.included;
        a->PreisPositionsInterval = recipe.perUnit;
        if (const TArtikelGruppe *g = katalog->FindGruppe(recipe.group))
            a->SetGruppe(*g);
        // The recipe puts the minimum first, but TArtikelStaffelPreis takes the price first.
        for (const auto &[minimum, price] : recipe.tiers)
            a->AddStaffelPreis(TArtikelStaffelPreis{price, minimum, {}, {}});
        for (const TArtikelAktionsPreis &p : recipe.promotions)
            a->AddAktionsPreis(p);
        katalog->AddArtikel(std::move(a));
    }
    return katalog;
}

// A sub-line names the positionId of its main line as parentId; 0 means none. The order owns the
// line, so the returned pointer is valid only as long as the order keeps it.
inline TAuftragPositionBild *AddBild(TAuftrag &order, const QString &number, int anzahl, double preis = 0,
                                     bool system = false, int parentId = 0, int positionId = 0)
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->ArtikelNr = number;
    line->Bezeichnung = "Artikel " + number;
    line->Anzahl = anzahl;
    line->Preis = preis;
    line->PreisBasis = preis;
    line->SystemPosition = system;
    line->ParentId = parentId;
    line->PositionId = positionId;
    return order.AddPosition(std::move(line));
}

inline TAuftragPosition *AddPlain(TAuftrag &order, const QString &number, double preis)
{
    auto line = std::make_unique<TAuftragPosition>();
    line->ArtikelNr = number;
    line->Bezeichnung = "Zeile " + number;
    line->Anzahl = 1;
    line->Preis = preis;
    return order.AddPosition(std::move(line));
}

} // namespace pelvaro::test
