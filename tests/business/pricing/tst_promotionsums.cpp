// The promotion sums: the hint text of the overview and copies that outlive
// their source.
#include "business/pricing/pricing_fixture.h"

#include "business/pricing/uauftragaktionsumme.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tst_promotionsums {

using namespace pelvaro;
using namespace pelvaro::test;
using R = TArtikelAktionsPreisReduzierung;

namespace {

// Builds one detached line whose promotion differs between calls only in kind and value; the
// caller hands it on through Add, which takes over the returned pointer.
std::unique_ptr<TAuftragAktionZwischensumme> Sum(const TArtikelPtr &artikel, R kind, double value, int anzahl, double preis)
{
    auto s = std::make_unique<TAuftragAktionZwischensumme>(artikel, Aktion(3, kind, value));
    s->Anzahl = anzahl;
    s->Preis = preis;
    return s;
}

TEST(PromotionSums, TextPerKind)
{
    // The default locale is process-wide, so it is kept here and put back after the loop;
    // otherwise later tests in the same program would run in English.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English)); // the texts never follow the process locale
    const auto k = MakeKatalog({{"110", 0.29, {}, {}}});
    const TArtikelPtr artikel = TArtikelKatalog::Halten(k, k->FindArtikel("110"));
    struct Case
    {
        R kind;
        double value;
        int anzahl;
        double preis;
        const char *text;
    };
    // The strings are exact, including the two blanks before "für" in the percent texts. A rate of
    // 12.5 must come out as 13%, so halves are not rounded to the even 12, and 1234.5 must show as
    // 1.234,50.
    const Case cases[] = {
        {R::aprProzent, 10, 3, 0.29, "3x 10% auf EUR 0,29  für den Artikel Artikel 110"},
        {R::aprProzent, 12.5, 1, 1234.5, "1x 13% auf EUR 1.234,50  für den Artikel Artikel 110"},
        {R::aprWert, 1.5, 2, 12, "2x EUR 1,50 Abzug von EUR 12,00 für den Artikel Artikel 110"},
        {R::aprBetrag, 9.99, 4, 12, "4x EUR 9,99 statt EUR 12,00 für den Artikel Artikel 110"},
    };
    for (const Case &c : cases) {
        TAuftragAktionSumme summe;
        summe.Add(Sum(artikel, c.kind, c.value, c.anzahl, c.preis));
        EXPECT_EQ(summe.GetText(), c.text);
    }
    QLocale::setDefault(saved);

    TAuftragAktionSumme bad;
    // Kind 7 has no text of its own. Add has to accept it, because only GetText stands inside the
    // EXPECT_THROW.
    bad.Add(Sum(artikel, static_cast<R>(7), 1, 1, 1));
    EXPECT_THROW(bad.GetText(), Exception);
}

TEST(PromotionSums, EmptyAndTwoLines)
{
    TAuftragAktionSumme empty;
    EXPECT_EQ(empty.GetText(), "");
    EXPECT_FALSE(empty.HasRabatt());

    const auto k = MakeKatalog({{"1", 1, {}, {}}, {"2", 2, {}, {}}});
    TAuftragAktionSumme two;
    two.Add(Sum(TArtikelKatalog::Halten(k, k->FindArtikel("1")), R::aprWert, 1, 1, 1));
    two.Add(Sum(TArtikelKatalog::Halten(k, k->FindArtikel("2")), R::aprWert, 1, 1, 2));
    // Negative zero compares equal to zero, so it must not count as a discount even when lines are
    // present.
    two.Rabatt = -0.0;
    EXPECT_FALSE(two.HasRabatt());
    const QString text = two.GetText();
    EXPECT_EQ(text.count("\r\n"), 1);
    EXPECT_FALSE(text.startsWith("\r\n"));
    EXPECT_FALSE(text.endsWith("\r\n"));
}

TEST(PromotionSums, AssignReplacesAndCopiesOutliveTheSource)
{
    TAuftragAktionSumme target;
    {
        const auto k = MakeKatalog({{"1", 1, {}, {}}});
        const TArtikelPtr a = TArtikelKatalog::Halten(k, k->FindArtikel("1"));
        // Five lines go in first so that Assign can be told from appending: three must remain at
        // the end, not eight.
        for (int i = 0; i < 5; ++i)
            target.Add(Sum(a, R::aprWert, 1, i, 1));
    }
    {
        // The source and the local handles to its article and catalogue end with this block, so
        // the checks below read only what target itself keeps alive.
        auto source = std::make_unique<TAuftragAktionSumme>();
        const auto k = MakeKatalog({{"7", 1, {}, {}}});
        const TArtikelPtr a = TArtikelKatalog::Halten(k, k->FindArtikel("7"));
        // The counts are 10, 11 and 12, which is why Item(2) must report 12 if the order is kept.
        for (int i = 0; i < 3; ++i)
            source->Add(Sum(a, R::aprWert, 1, 10 + i, 1));
        source->Rabatt = 3;
        target.Assign(*source);
    }
    ASSERT_EQ(target.Count(), 3);
    EXPECT_DOUBLE_EQ(target.Rabatt, 3);
    EXPECT_EQ(target.Item(2).Anzahl, 12);
    EXPECT_EQ(target.Item(0).Artikel->Number, "7");
}

} // namespace

}  // namespace tst_promotionsums
