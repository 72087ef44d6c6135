// The unit price of a design product's main line after a quantity change:
// tier price plus extra pages charged per unit at the extra-pages article's
// tier for the number of products.
#include "business/pricing/pricing_fixture.h"

#include "business/pricing/uauftragpositionstaffelpreisberechner.h"
#include "system/text/unumbers.h"

#include <gtest/gtest.h>

namespace tst_pluginlineprice {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

struct Case
{
    const char *name;
    QString mainArticle;
    int anzahl;
    int pageCount;     // sent by the plug-in, 0 none
    int subLines;
    QString subArticle;
    double preis;
};

TEST(PluginLinePrice, Table)
{
    const auto k = MakeKatalog({
        {"BUCH", 20.0, {{1, 20.0}, {3, 18.0}}, {}, "20", true, 24, 4},
        {"BUCH0", 20.0, {}, {}, "20", true, 24, 0},   // 0 pages per unit: each page a unit
        {"BUCH1", 20.0, {}, {}, "20", true, 24, 1},
        {"SEITE", 1.00, {{1, 1.00}, {3, 0.80}}, {}, "20", true},
        {"KAL", 3.125, {}, {}, "20", true},
    });
    const Case cases[] = {
        {"no sub-lines", "BUCH", 3, 30, 0, "", 18.0},
        {"sub-lines of its own article", "BUCH", 1, 30, 5, "BUCH", 20.0},
        {"30 pages, 24 included, 4 per unit, quantity 3", "BUCH", 3, 30, 29, "SEITE", 18.0 + 1.60},
        {"without page count 29 sub-lines make 30 pages", "BUCH", 3, 0, 29, "SEITE", 18.0 + 1.60},
        {"page count at the included pages", "BUCH", 1, 24, 23, "SEITE", 20.0},
        {"page count below the included pages", "BUCH", 1, 10, 9, "SEITE", 20.0},
        {"31 pages: 7 extra make 2 units", "BUCH", 1, 31, 30, "SEITE", 22.0},
        {"32 pages: 8 extra make 2 units", "BUCH", 1, 32, 31, "SEITE", 22.0},
        {"33 pages: 9 extra make 3 units", "BUCH", 1, 33, 32, "SEITE", 23.0},
        {"0 pages per unit: each page", "BUCH0", 1, 30, 29, "SEITE", 26.0},
        {"1 page per unit: each page", "BUCH1", 1, 30, 29, "SEITE", 26.0},
        {"unknown extra-pages article adds nothing", "BUCH", 1, 30, 29, "FEHLT", 20.0},
        {"rounded to cents as the plug-in hands it over", "KAL", 1, 0, 0, "", 3.13},
    };
    for (const Case &c : cases) {
        TAuftrag order;
        AddBild(order, "A", 1, 0.3); // an unrelated line
        TAuftragPositionBild *main = AddBild(order, c.mainArticle, c.anzahl, 99, true, 0, 7);
        main->ArtikelSeitePositionCnt = c.pageCount;
        for (int i = 0; i < c.subLines; ++i)
            AddBild(order, c.subArticle, c.anzahl, 0, true, 7, 100 + i);
        AddBild(order, "SEITE", 1, 0, true, 8, 200); // a sub-line of another product
        TAuftragPositionStaffelPreisBerechner calc(k);
        calc.Berechne(*main, order);
        EXPECT_NEAR(calc.Preis, c.preis, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(main->Preis, 99) << c.name; // changes nothing
    }
}

TEST(PluginLinePrice, MainLineWithoutPositionIdHasNoSubLines)
{
    const auto k = MakeKatalog({{"BUCH", 20.0, {}, {}, "20", true, 24, 4}, {"SEITE", 1.0, {}, {}}});
    TAuftrag order;
    TAuftragPositionBild *main = AddBild(order, "BUCH", 1, 0, true, 0, 0);
    main->ArtikelSeitePositionCnt = 40;
    AddBild(order, "SEITE", 1, 0, true, 0, 0); // parent 0 equals position 0, but is no sub-line
    TAuftragPositionStaffelPreisBerechner calc(k);
    calc.Berechne(*main, order);
    EXPECT_DOUBLE_EQ(calc.Preis, 20.0);
}

TEST(PluginLinePrice, SameRoundingAsTheHandOver)
{
    // The plug-in shows its price as "0.00" and hands that text back as the
    // line's price; a quantity change must arrive at the same figure.
    for (double raw : {3.125, 3.135, 2.675, 0.005, 12.344999, 19.995}) {
        const auto k = MakeKatalog({{"K", raw, {}, {}, "20", true}});
        TAuftrag order;
        TAuftragPositionBild *main = AddBild(order, "K", 2, 0, true, 0, 1);
        TAuftragPositionStaffelPreisBerechner calc(k);
        calc.Berechne(*main, order);
        const double handedOver = Numbers::StrToFloat(Numbers::FormatFloat("0.00", raw));
        EXPECT_DOUBLE_EQ(calc.Preis, handedOver) << raw;
    }
}

TEST(PluginLinePrice, Units)
{
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(0, 3), 0);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(1, 3), 1);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(3, 3), 1);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(4, 3), 2);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(6, 0), 6);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(6, 1), 6);
    EXPECT_EQ(TAuftragPositionStaffelPreisBerechner::Einheiten(-2, 4), 0);
}

} // namespace

}  // namespace tst_pluginlineprice
