// Why a voucher does not apply: below its minimum (with what it is valid for)
// or crediting nothing.
#include "business/pricing/pricing_fixture.h"

#include "business/pricing/uauftraggutscheinerroranalyzer.h"

#include <gtest/gtest.h>

namespace tst_vouchererrors {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

TArtikelKatalogPtr Katalog()
{
    // Built on the first call and then shared by the tests, so no test may change it. The last
    // value of each entry is the article group: the pattern 1* takes in 10 and 11, but not 20.
    static const TArtikelKatalogPtr k = MakeKatalog({{"110", 0.29, {}, {}, "10"},
                                                     {"111", 0.35, {}, {}, "11"},
                                                     {"150", 12.5, {}, {}, "20"}});
    return k;
}

// Changes the voucher inside the order and returns a reference to it, valid only while the order
// lives. A second call overwrites these four fields and leaves System, Article and ArticleGroup as
// they were.
TGutschein &Voucher(TAuftrag &order, double minValue, double total, double betrag)
{
    TGutschein &g = order.Gutschein();
    g.Code = "ABC123";
    g.MinValue = minValue;
    g.Gesamtbetrag = total;
    g.Betrag = betrag;
    return g;
}

TEST(VoucherErrors, NoCodeNoLines)
{
    TAuftrag order;
    // A minimum alone is no error: without a code the order has no voucher that could fail.
    order.Gutschein().MinValue = 100;
    TAuftragGutscheinErrorAnalyzer a(Katalog());
    a.Analyze(order);
    EXPECT_FALSE(a.HasErrors());
}

TEST(VoucherErrors, CreditsNothing)
{
    TAuftrag order;
    Voucher(order, 10, 10.0005, 0); // within 0.001 of the minimum counts as reached
    TAuftragGutscheinErrorAnalyzer a(Katalog());
    a.Analyze(order);
    ASSERT_TRUE(a.HasErrors());
    EXPECT_EQ(a.Kind, 2);
    EXPECT_EQ(a.Lines, QStringList{"Der ausgewählte Gutschein wird nicht genützt. Bitte wählen Sie entsprechende "
                                   "Artikel oder entfernen Sie den Gutschein aus Ihrem Auftrag."});

    // The same analyzer runs again on the changed order, so Analyze must drop the result of the
    // previous run. The voucher now credits 5, and nothing is left to report.
    Voucher(order, 10, 50, 5);
    a.Analyze(order);
    EXPECT_FALSE(a.HasErrors());
}

TEST(VoucherErrors, BelowTheMinimum)
{
    struct Case
    {
        const char *name;
        bool system;
        QString article;
        QString group;
        QStringList lines;
    };
    // The current sum carries a thousands separator, whereas the minimum in the texts below is
    // expected as 2000,00 without one.
    const QString tail = "Derzeit beträgt sie 1.234,50.";
    // Empty strings in the lists are blank lines of the message and count in the comparison. In
    // the group case articles 110 and 111 are named, while 150 from group 20 must not appear.
    const Case cases[] = {
        {"plain", false, "", "",
         {"Die Bestellsumme (ohne Datenaufbereitung, Porto oder Spesen) muss für diesen Gutschein mindestens EUR "
          "2000,00 betragen.",
          tail}},
        {"system", true, "", "",
         {"Die Bestellsumme (inkl. Datenaufbereitung, Porto oder Spesen) muss für diesen Gutschein mindestens EUR "
          "2000,00 betragen.",
          tail}},
        {"article", false, "111", "",
         {"Der Gutschein gilt auf den Artikel Artikel 111.", "",
          "Die Bestellsumme für diesen Artikel (ohne Datenaufbereitung, Porto oder Spesen) muss für diesen Gutschein "
          "mindestens EUR 2000,00 betragen.",
          tail}},
        {"group pattern", false, "", "1*",
         {"Der Gutschein gilt auf die Bestellung folgender Artikel:", "", "  Artikel 110", "  Artikel 111", "",
          "Die Bestellsumme für diese Artikel (ohne Datenaufbereitung, Porto oder Spesen) muss für diesen Gutschein "
          "mindestens EUR 2000,00 betragen.",
          tail}},
    };
    for (const Case &c : cases) {
        TAuftrag order;
        // The voucher credits 0 as well, so both reasons would fit. Kind 0 shows that the missed
        // minimum takes precedence over kind 2, crediting nothing.
        TGutschein &g = Voucher(order, 2000, 1234.5, 0);
        g.System = c.system;
        g.Article = c.article;
        g.ArticleGroup = c.group;
        TAuftragGutscheinErrorAnalyzer a(Katalog());
        a.Analyze(order);
        EXPECT_EQ(a.Kind, 0) << c.name;
        EXPECT_EQ(a.Lines, c.lines) << c.name;
    }
}

} // namespace

}  // namespace tst_vouchererrors
