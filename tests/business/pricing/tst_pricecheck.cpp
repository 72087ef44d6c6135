// The price check: tier prices over the lines of an article, promotions that
// carry pieces across lines, the rounding of each promotion's discount and the
// voucher base with and without the voucher's system flag.
#include "business/pricing/pricing_fixture.h"

#include "business/catalogue/uartikelzuschlag.h"
#include "business/order/uauftragstatistik.h"
#include "business/pricing/uauftragpreispruefer.h"

#include <gtest/gtest.h>

namespace tst_pricecheck {

using namespace pelvaro;
using namespace pelvaro::test;
using R = TArtikelAktionsPreisReduzierung;

namespace {

TArtikelKatalogPtr Katalog()
{
    static const TArtikelKatalogPtr k = MakeKatalog({
        {"A", 0.30, {{1, 0.30}, {5, 0.25}}, {}},
        {"N", 0.50, {}, {}},                                        // no tiers
        {"P", 0.40, {}, {Aktion(2, R::aprProzent, 10)}},            // every 2nd piece 10 % off
        {"Q", 1.25, {}, {Aktion(1, R::aprProzent, 10)}},            // 0.125 off each piece
        {"S", 0.30, {{1, 0.30}, {5, 0.25}}, {Aktion(3, R::aprWert, 0.05)}},
        {"Z", 1.00, {}, {Aktion(1, R::aprWert, 0)}},                 // earns nothing, still flags
        {"T", 2.00, {}, {Aktion(2, R::aprBetrag, 2.50)}},           // special price above the price
        {"X", 1.00, {}, {Aktion(0, R::aprWert, 0.5), Aktion(2, R::aprWert, 0.1)}}, // interval 0 skipped
        {"901", 1.50, {}, {}, "", true},
    });
    return k;
}

TEST(PriceCheck, TierPriceOverAllLinesOfAnArticleBasePriceStays)
{
    TAuftrag order;
    auto *a1 = AddBild(order, "A", 3, 0.30);
    auto *a2 = AddBild(order, "A", 4, 0.30);
    auto *n = AddBild(order, "N", 2, 9.99);
    auto *unknown = AddBild(order, "UNBEKANNT", 2, 7.77);
    TAuftragPreisPruefer(Katalog()).Check(order);
    EXPECT_DOUBLE_EQ(a1->Preis, 0.25);
    EXPECT_DOUBLE_EQ(a2->Preis, 0.25);
    EXPECT_DOUBLE_EQ(a1->PreisBasis, 0.30);
    EXPECT_DOUBLE_EQ(n->Preis, 0.50);       // back to the article's price
    EXPECT_DOUBLE_EQ(unknown->Preis, 7.77); // not in the master: untouched
}

// A checker that priced the order before looks again only at the lines that
// changed since, however large the order: a count of lines, not a timer.
TEST(PriceCheck, RecheckLooksOnlyAtTheLinesThatChanged)
{
    // Four lines of one piece of A (below its tier of 5) among 600 others.
    TAuftrag order;
    std::vector<TAuftragPositionBild *> a;
    for (int i = 0; i < 600; ++i) {
        if (i % 150 == 0)
            a.push_back(AddBild(order, "A", 1, 0.30));
        AddBild(order, i % 2 ? "P" : "N", 1);
    }
    TAuftragPreisPruefer kept(Katalog());
    // Prices again and tells how many entries it looked at.
    const auto angesehen = [&] {
        kept.Recheck(order);
        return kept.ZuletztAngesehen();
    };
    EXPECT_EQ(angesehen(), 604u); // the first time: everything
    EXPECT_EQ(angesehen(), 0u);

    // One more piece reaches the tier: A's other lines get its price, which
    // the checker wrote itself and does not look at again.
    a[2]->Anzahl = 2;
    EXPECT_EQ(angesehen(), 1u);
    EXPECT_DOUBLE_EQ(a[0]->Preis, 0.25);
    EXPECT_EQ(angesehen(), 0u);
    a[2]->Anzahl = 1;
    EXPECT_EQ(angesehen(), 1u);
    EXPECT_DOUBLE_EQ(a[0]->Preis, 0.30);

    // A changed text changes no price, and is looked at once.
    a[3]->Text = QStringLiteral("Motiv");
    EXPECT_EQ(angesehen(), 1u);
    EXPECT_EQ(angesehen(), 0u);
    // Changed and changed back: nothing to look at.
    a[1]->Anzahl = 9;
    a[1]->Anzahl = 1;
    EXPECT_EQ(angesehen(), 0u);
    // A line added prices everything anew.
    AddBild(order, "A", 1);
    EXPECT_EQ(angesehen(), 605u);
}

TEST(PriceCheck, SystemLinesAndSubLines)
{
    TAuftrag order;
    auto *s1 = AddBild(order, "S", 2, 0.30);
    auto *sys = AddBild(order, "S", 4, 0.11, true); // keeps its price, no tier weight
    auto *sub = AddBild(order, "S", 9, 0.22, false, 5);
    sub->PreisAktion = false;
    TAuftragPreisPruefer check(Katalog());
    check.Check(order);
    EXPECT_DOUBLE_EQ(s1->Preis, 0.30); // 2 pieces: the system line's 4 do not count
    EXPECT_DOUBLE_EQ(sys->Preis, 0.11);
    EXPECT_DOUBLE_EQ(sub->Preis, 0.22);
    // The promotion counts 2 + 4 pieces: two discounted pieces of 0.05.
    EXPECT_TRUE(s1->PreisAktion);
    EXPECT_TRUE(sys->PreisAktion);
    EXPECT_FALSE(sub->PreisAktion);
    ASSERT_EQ(check.AktionSumme().Count(), 1);
    EXPECT_EQ(check.AktionSumme().Item(0).Anzahl, 2);
    EXPECT_DOUBLE_EQ(check.AktionSumme().Rabatt, 0.10);
    EXPECT_DOUBLE_EQ(check.AktionSumme().Item(0).Preis, 0.11); // the last line that earned
}

TEST(PriceCheck, PromotionsTable)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char *, int>> lines;
        double rabatt;
        int sums;
        int pieces; // of the first sum
        bool flagged;
    };
    const Case cases[] = {
        {"percent over one line", {{"P", 5}}, 0.08, 1, 2, true},
        {"carried piece completes the pair", {{"P", 5}, {"P", 1}}, 0.12, 1, 3, true},
        {"carry across three lines", {{"P", 1}, {"P", 1}, {"P", 1}}, 0.04, 1, 1, true},
        {"below the interval", {{"P", 1}}, 0.0, 0, 0, false},
        {"0.125 rounds to 0.12", {{"Q", 1}}, 0.12, 1, 1, true},
        {"0.375 rounds to 0.38", {{"Q", 3}}, 0.38, 1, 3, true},
        {"a value of 0 flags without a sum", {{"Z", 4}}, 0.0, 0, 0, true},
        {"special price above the price is negative", {{"T", 2}}, -0.50, 1, 1, true},
        {"interval 0 is skipped", {{"X", 4}}, 0.20, 1, 2, true},
        {"each article on its own", {{"P", 1}, {"Q", 1}, {"P", 1}}, 0.04 + 0.12, 2, 1, true},
    };
    for (const Case &c : cases) {
        TAuftrag order;
        std::vector<TAuftragPositionBild *> lines;
        for (const auto &[number, anzahl] : c.lines)
            lines.push_back(AddBild(order, number, anzahl, 0));
        TAuftragPreisPruefer check(Katalog());
        check.Check(order);
        EXPECT_NEAR(check.AktionSumme().Rabatt, c.rabatt, 1e-12) << c.name;
        EXPECT_EQ(check.AktionSumme().HasRabatt(), c.rabatt != 0.0) << c.name;
        ASSERT_EQ(check.AktionSumme().Count(), c.sums) << c.name;
        if (c.sums > 0) {
            EXPECT_EQ(check.AktionSumme().Item(0).Anzahl, c.pieces) << c.name;
        }
        for (const TAuftragPositionBild *line : lines)
            EXPECT_EQ(line->PreisAktion, c.flagged) << c.name;
    }
}

TEST(PriceCheck, EachPromotionRoundedOnItsOwn)
{
    // Two articles each earning 0.125: the total is 0.12 + 0.12, not 0.25.
    const auto k = MakeKatalog({{"Q1", 1.25, {}, {Aktion(1, R::aprProzent, 10)}},
                                {"Q2", 1.25, {}, {Aktion(1, R::aprProzent, 10)}}});
    TAuftrag order;
    AddBild(order, "Q1", 1);
    AddBild(order, "Q2", 1);
    TAuftragPreisPruefer check(k);
    check.Check(order);
    EXPECT_NEAR(check.AktionSumme().Rabatt, 0.24, 1e-12);
}

TEST(PriceCheck, FlagsClearedWhenThePromotionNoLongerEarns)
{
    TAuftrag order;
    auto *line = AddBild(order, "P", 2);
    TAuftragPreisPruefer check(Katalog());
    check.Check(order);
    EXPECT_TRUE(line->PreisAktion);
    line->Anzahl = 1;
    check.Check(order);
    EXPECT_FALSE(line->PreisAktion);
    EXPECT_EQ(check.AktionSumme().Count(), 0);
    EXPECT_FALSE(check.AktionSumme().HasRabatt());
}

// Pictures 10 x 1.00 of "N2"/"A2", base fee 1.50, free text -2.00, savings -1.00;
// the voucher stood at 3.00 before the check.
struct VoucherCase
{
    const char *name;
    bool system;
    QString article;
    QString group;
    double base;
};

TEST(PriceCheck, VoucherBase)
{
    const auto k = MakeKatalog({{"B1", 1.00, {}, {}, "10"},
                                {"B2", 1.00, {}, {}, "11"},
                                {"901", 1.50, {}, {}, "", true}});
    const VoucherCase cases[] = {
        {"system: fees and extra lines count", true, "", "", 10 - 1.5},
        {"not system: only reductions count", false, "", "", 10 - 3},
        {"restricted to an article", false, "B2", "", 4 - 3},
        {"restricted to a group pattern", true, "", "1*", 10 - 1.5},
        {"group that no line has", false, "", "20", -3},
    };
    for (const VoucherCase &c : cases) {
        TAuftrag order;
        AddBild(order, "B1", 6, 1.00);
        AddBild(order, "B2", 4, 1.00);
        AddPlain(order, "999", -2.0);
        AddPlain(order, "1003", -1.0);
        TGutschein &g = order.Gutschein();
        g.Code = "X";
        g.Value = 100;
        g.Betrag = 3;
        g.System = c.system;
        g.Article = c.article;
        g.ArticleGroup = c.group;
        TAuftragPreisPruefer(k).Check(order);
        EXPECT_NEAR(g.Gesamtbetrag, c.base, 1e-9) << c.name;
    }
}

TEST(PriceCheck, WithoutVoucherCodeTheVoucherStaysAsItWas)
{
    TAuftrag order;
    AddBild(order, "A", 3);
    order.Gutschein().Gesamtbetrag = 42;
    order.Gutschein().Betrag = 7;
    TAuftragPreisPruefer(Katalog()).Check(order);
    EXPECT_DOUBLE_EQ(order.Gutschein().Gesamtbetrag, 42);
    EXPECT_DOUBLE_EQ(order.Gutschein().Betrag, 7);
}

TEST(PriceCheck, OneCatalogueSnapshotPerCheckAndHeldPromotionArticles)
{
    TAuftrag order;
    AddBild(order, "P", 4);
    TAuftragAktionSumme kept;
    {
        auto k = MakeKatalog({{"P", 0.40, {}, {Aktion(2, R::aprProzent, 10)}}});
        TAuftragPreisPruefer check(k);
        check.Check(order);
        kept.Assign(check.AktionSumme());
    } // the catalogue is released here but for what the sum holds
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept.Item(0).Artikel->Name, "Artikel P");
    EXPECT_TRUE(kept.GetText().endsWith("für den Artikel Artikel P"));
}


// Each line's article is found once and kept in the order's pricing array for
// the catalogue it was found in. Whatever changed since (another catalogue, one
// freed and another made, the same catalogue given an article, the line's
// number), the next check and the totals price by the catalogue and the
// numbers as they are now.
TEST(PriceCheck, ArticlesFoundOnceNeverOutliveTheirCatalogueOrNumber)
{
    using D = TArtikelZuschlagDependency;
    using C = TArtikelZuschlagComparator;
    // The same numbers at other places with other prices and groups, and a
    // base fee whose rules judge articles and groups.
    const auto katalog = [](bool reversed) {
        std::shared_ptr<TArtikelKatalog> k =
            reversed ? MakeKatalog({{"LONGNR", 2.5, {}, {}, "20"}, {"B", 0.9, {}, {}, "11"}, {"A", 0.7, {}, {}, "11"}})
                     : MakeKatalog({{"A", 0.3, {}, {}, "10"}, {"B", 0.4, {}, {}, "10"}, {"LONGNR", 1.5, {}, {}, "10"}});
        auto fee = std::make_unique<TArtikel>();
        fee->Number = QStringLiteral("901");
        fee->Name = QStringLiteral("Grundgebühr");
        fee->Price = 1;
        fee->AddZuschlag(TArtikelZuschlag{0.25, "a", "C", D::Article, C::Equal});
        fee->AddZuschlag(TArtikelZuschlag{0.5, "g", "11", D::Group, C::Equal});
        k->AddArtikel(std::move(fee));
        return k;
    };
    const auto feeRow = [](const TAuftrag &order, const TArtikelKatalogPtr &k) {
        const TAuftragStatistik totals(order, false, true, nullptr, k);
        for (int i = 0; i < totals.Tabelle().RowCount(); ++i)
            if (totals.Tabelle().Row(i).Kategorie == "2")
                return totals.Tabelle().Row(i).PreisGesamt;
        return -1.0;
    };

    TAuftrag order;
    auto *a = AddBild(order, "A", 1);
    auto *b = AddBild(order, "B", 1);
    auto *lang = AddBild(order, "LONGNR", 1);
    auto *c = AddBild(order, "C", 1, 7.0);
    {
        const TArtikelKatalogPtr first = katalog(false);
        TAuftragPreisPruefer(first).Check(order);
        EXPECT_EQ(a->Preis, 0.3);
        EXPECT_EQ(lang->Preis, 1.5);
        EXPECT_EQ(feeRow(order, first), 1.25); // the line of number C
    } // freed: the next catalogue may well take its memory
    const TArtikelKatalogPtr second = katalog(true);
    TAuftragPreisPruefer(second).Check(order);
    EXPECT_EQ(a->Preis, 0.7);
    EXPECT_EQ(b->Preis, 0.9);
    EXPECT_EQ(lang->Preis, 2.5);
    EXPECT_EQ(c->Preis, 7.0); // not in the catalogue: left alone
    EXPECT_EQ(feeRow(order, second), 1.75); // and group "11" of A and B

    // The catalogue the lines were found in gains the article of line C.
    const std::shared_ptr<TArtikelKatalog> grows = katalog(false);
    TAuftragPreisPruefer(grows).Check(order);
    EXPECT_EQ(c->Preis, 7.0);
    EXPECT_EQ(feeRow(order, grows), 1.25);
    auto added = std::make_unique<TArtikel>();
    added->Number = QStringLiteral("C");
    added->Price = 0.2;
    added->SetGruppe(*grows->FindGruppe(QStringLiteral("11")));
    grows->AddArtikel(std::move(added));
    EXPECT_EQ(feeRow(order, grows), 1.75); // C of group "11", before any check
    TAuftragPreisPruefer(grows).Check(order);
    EXPECT_EQ(c->Preis, 0.2);

    // Numbers changed after a check: the totals see them at once, the next
    // check prices by them; a long number is a text of its own.
    TAuftragPreisPruefer(second).Check(order);
    EXPECT_EQ(feeRow(order, second), 1.75);
    a->ArtikelNr = QStringLiteral("LONGNR");
    b->ArtikelNr = QStringLiteral("LONGNR");
    EXPECT_EQ(feeRow(order, second), 1.25); // no line of group "11" left
    lang->ArtikelNr = QStringLiteral("LONGNS");
    lang->Preis = 9.0;
    TAuftragPreisPruefer(second).Check(order);
    EXPECT_EQ(a->Preis, 2.5);
    EXPECT_EQ(lang->Preis, 9.0); // unknown now: left alone
    lang->ArtikelNr = QStringLiteral("LONGNR");
    TAuftragPreisPruefer(second).Check(order);
    EXPECT_EQ(lang->Preis, 2.5);
}

} // namespace

}  // namespace tst_pricecheck
