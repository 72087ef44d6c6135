#pragma once

// Print articles for the pricing and cart benchmarks: groups "10", "11", ...
// named "Gruppe <n>", articles numbered from 100, 15 x 10, each with its tier
// prices below the base price, every fifth with a 10 % promotion.

#include "business/catalogue/uartikelkatalog.h"

#include <QString>
#include <functional>
#include <memory>

namespace pelvaro::bench {

struct PrintArticles
{
    int count = 0;
    int groups = 1;
    int tiers = 0;
    // Base prices run 0.29, 0.30, ... and start again after this many articles.
    int priceCycle = 1;
    std::function<QString(int)> name;
};

inline void AddPrintArticles(TArtikelKatalog &katalog, const PrintArticles &p)
{
    for (int g = 0; g < p.groups; ++g)
        katalog.AddGruppe(QString::number(10 + g), QStringLiteral("Gruppe %1").arg(g), true);
    for (int i = 0; i < p.count; ++i) {
        auto a = std::make_unique<TArtikel>();
        a->Number = QString::number(100 + i);
        a->Name = p.name(i);
        a->Price = 0.29 + 0.01 * (i % p.priceCycle);
        a->Width = 15;
        a->Height = 10;
        a->SetGruppe(*katalog.FindGruppe(QString::number(10 + i % p.groups)));
        for (int t = 0; t < p.tiers; ++t)
            a->AddStaffelPreis(TArtikelStaffelPreis{a->Price - 0.02 * (t + 1), 25 * (t + 1), {}, {}});
        if (i % 5 == 0) {
            TArtikelAktionsPreis promotion;
            promotion.Interval = 3 + i % 7;
            promotion.Kind = TArtikelAktionsPreisReduzierung::aprProzent;
            promotion.Value = 10;
            a->AddAktionsPreis(promotion);
        }
        katalog.AddArtikel(std::move(a));
    }
}

} // namespace pelvaro::bench
