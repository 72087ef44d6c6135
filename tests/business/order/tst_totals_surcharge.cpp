/*
 * Checks how surcharge rules add up to one amount: within a group key the highest matching value
 * counts, and the amounts of the groups are summed. Article and group rules are held against the
 * lines of the order, country rules against the customer's country. Rule and AddLine build the
 * input, and Evaluate runs a new checker over it and returns the sum. The first test uses the
 * rules that the shared catalogue keeps on its base fee article; the others attach their own rules
 * or ask the checker directly.
 */
#include "business/catalogue_fixture.h"

#include "business/order/uartikelzuschlagpruefer.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"

#include <gtest/gtest.h>

namespace tst_totals_surcharge {

using namespace pelvaro;

namespace {

TArtikelZuschlag Rule(TArtikelZuschlagDependency dependency, const char *criteria, double value, const char *group,
                      TArtikelZuschlagComparator comparator = TArtikelZuschlagComparator::Equal)
{
    TArtikelZuschlag rule;
    rule.Dependency = dependency;
    rule.Criteria = criteria;
    rule.Value = value;
    rule.Group = group;
    rule.Comparator = comparator;
    return rule;
}

void AddLine(TAuftrag &order, const char *nr)
{
    // The line must be filled before AddPosition, because the move hands it over to the order.
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(test::FixtureKatalog()->FindArtikel(nr));
    line->Anzahl = 1;
    order.AddPosition(std::move(line));
}

double Evaluate(const TArtikel &article, const TAuftrag &order)
{
    // A new checker for each call keeps the result of one case out of the next.
    TArtikelZuschlagPruefer pruefer(test::FixtureKatalog());
    pruefer.Evaluate(article, order);
    return pruefer.Result();
}

constexpr auto Art = TArtikelZuschlagDependency::Article;
constexpr auto Grp = TArtikelZuschlagDependency::Group;
constexpr auto Land = TArtikelZuschlagDependency::Country;
constexpr auto Ne = TArtikelZuschlagComparator::NotEqual;

} // namespace

TEST(Surcharge, BaseFeeRulesForGermanAndAustrianCustomers)
{
    const TArtikel &fee = test::FixtureKatalog()->GetGrundgebuehrArtikel();
    struct Case { const char *country; std::vector<const char *> lines; double result; };
    // The amounts are sums over groups: AT with article 150 gets 3 from the country group plus 1
    // from "poster", which makes 4; CH gets 2.5 plus 1.
    const Case cases[] = {
        {"DE", {}, 0},
        {"DE", {"110"}, 0},
        {"DE", {"110", "150"}, 1},    // group 11 (1) beats article 150 (0.75) within "poster"
        {"AT", {}, 3},                // not DE (2.5) and AT (3): the higher one
        {"AT", {"150"}, 4},
        {"CH", {"150"}, 3.5},         // only "not DE" of the country group
    };
    for (const auto &c : cases) {
        TAuftrag order;
        order.Kunde().Country = c.country;
        for (const char *nr : c.lines)
            AddLine(order, nr);
        EXPECT_DOUBLE_EQ(Evaluate(fee, order), c.result) << c.country << " " << c.lines.size();
    }
}

TEST(Surcharge, GroupsAndBatches)
{
    TAuftrag order;
    order.Kunde().Country = "DE";
    AddLine(order, "110");
    struct Case { const char *name; std::vector<TArtikelZuschlag> rules; double result; };
    // With two groups of two, A and B each give their higher value of 2, so 4. A rule with an
    // empty key competes with A instead of adding to it: 3 and 2 give 3, not 5. The last case uses
    // 1, 2, 4 and 8, so a sum of 3 tells exactly which rules matched.
    const Case cases[] = {
        {"no rules", {}, 0},
        {"two groups of two", {Rule(Art, "110", 1, "A"), Rule(Art, "110", 2, "A"), Rule(Land, "DE", 1, "B"), Rule(Land, "DE", 2, "B")}, 4},
        {"no match adds nothing", {Rule(Art, "999", 5, "A"), Rule(Land, "AT", 5, "A")}, 0},
        {"highest matching wins, even negative", {Rule(Art, "110", -1, "A"), Rule(Art, "111", 5, "A")}, -1},
        {"empty key joins the first group", {Rule(Art, "110", 3, ""), Rule(Art, "110", 2, "A")}, 3},
        {"all keys empty form one batch", {Rule(Art, "110", 3, ""), Rule(Land, "DE", 7, "")}, 7},
        {"group subject", {Rule(Grp, "10", 1.25, "A")}, 1.25},
        {"notequal applies when one line differs", {Rule(Art, "150", 2, "A", Ne)}, 2},
        {"notequal needs a line that differs", {Rule(Art, "110", 2, "A", Ne)}, 0},
        {"notequal group needs a line of another group", {Rule(Grp, "10", 2, "A", Ne)}, 0},
        {"article and group rules of one article see the same lines",
         {Rule(Art, "110", 1, "A"), Rule(Grp, "10", 2, "B"), Rule(Grp, "11", 4, "C"), Rule(Art, "111", 8, "D")}, 3},
    };
    for (const auto &c : cases) {
        TArtikel article;
        for (const auto &rule : c.rules)
            article.AddZuschlag(rule);
        EXPECT_DOUBLE_EQ(Evaluate(article, order), c.result) << c.name;
    }
}

TEST(Surcharge, OrderWithoutLinesOnlyCountryRulesApply)
{
    TAuftrag order;
    order.Kunde().Country = "AT";
    TArtikel article;
    // NotEqual on an article or group looks for a line that differs, and an empty order has none,
    // so 1 and 2 drop out and the country rule leaves 4.
    article.AddZuschlag(Rule(Art, "110", 1, "A", Ne));
    article.AddZuschlag(Rule(Grp, "10", 2, "B", Ne));
    article.AddZuschlag(Rule(Land, "DE", 4, "C", Ne));
    EXPECT_DOUBLE_EQ(Evaluate(article, order), 4);

    // The third argument selects the comparison: 0 is case-sensitive equality, 1 is inequality,
    // and 7 gives false even for differing texts.
    EXPECT_TRUE(TArtikelZuschlagPruefer::Compare("AT", "AT", 0));
    EXPECT_FALSE(TArtikelZuschlagPruefer::Compare("AT", "at", 0));
    EXPECT_TRUE(TArtikelZuschlagPruefer::Compare("DE", "AT", 1));
    EXPECT_FALSE(TArtikelZuschlagPruefer::Compare("DE", "AT", 7));
}

TEST(Surcharge, NotEqualNeedsOneLineThatDiffersAmongMany)
{
    TAuftrag order;
    order.Kunde().Country = "DE";
    for (int i = 0; i < 3; ++i)
        AddLine(order, "110");
    TArtikel article;
    article.AddZuschlag(Rule(Art, "110", 2, "A", Ne));
    EXPECT_DOUBLE_EQ(Evaluate(article, order), 0);
    AddLine(order, "150");
    EXPECT_DOUBLE_EQ(Evaluate(article, order), 2);
    // the same answer outside a whole evaluation
    TArtikelZuschlagPruefer pruefer(test::FixtureKatalog());
    // Matches judges one rule by itself and needs no Evaluate before it.
    EXPECT_TRUE(pruefer.Matches(Rule(Art, "110", 2, "A", Ne), order));
    EXPECT_TRUE(pruefer.Matches(Rule(Art, "150", 2, "A"), order));
    EXPECT_FALSE(pruefer.Matches(Rule(Art, "151", 2, "A"), order));
}

}  // namespace tst_totals_surcharge
