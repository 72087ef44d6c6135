/*
 * Checks the catalogue records in memory, without archive or repository: tier prices, option
 * texts, conversions from text and number, copying, and the order of surcharges. The read-only
 * tests take articles from the fixture catalogue and keep references into it, so that catalogue
 * has to outlive the call that returns it. Tests that change something work on an article of their
 * own or on a copy made with Assign. Lookups that take a flag give null for a miss when it is
 * false and raise when it is true.
 */
#include "business/catalogue_fixture.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_catalogue_records {

using namespace pelvaro;
using pelvaro::test::FixtureKatalog;

TEST(CatalogueRecords, TierPriceForQuantity)
{
    const TArtikel &article = FixtureKatalog()->FindArtikel("110");
    ASSERT_EQ(article.StaffelPreise().size(), 3u);
    // The file lists the tiers out of order; they are found by minimum.
    struct Case { int quantity; double price; const char *tierNumber; };
    // The tier with the highest minimum not above the quantity applies. The minimums are 20, 50
    // and 100, so 49 pieces cost 0.27 and 50 cost 0.25. Below 20 there is no tier and the base
    // price holds. A null tierNumber stands for no tier, an empty one for a tier without a number
    // of its own.
    const Case cases[] = {
        {0, 0.29, nullptr}, {1, 0.29, nullptr}, {19, 0.29, nullptr}, {20, 0.27, ""},   {49, 0.27, ""},
        {50, 0.25, ""},     {99, 0.25, ""},     {100, 0.19, "110-100"}, {5000, 0.19, "110-100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quantity);
        EXPECT_DOUBLE_EQ(article.PriceForQuantity(c.quantity), c.price);
        const TArtikelStaffelPreis *tier = article.FindStaffelPreis(c.quantity);
        if (c.tierNumber) {
            ASSERT_NE(tier, nullptr);
            EXPECT_EQ(tier->Number, QString::fromUtf8(c.tierNumber));
        } else {
            EXPECT_EQ(tier, nullptr);
        }
    }
    const TArtikel &noTiers = FixtureKatalog()->FindArtikel("111");
    // Without tiers the base price holds for large quantities too.
    EXPECT_DOUBLE_EQ(noTiers.PriceForQuantity(1000), 0.35);
}

TEST(CatalogueRecords, OptionText)
{
    const TArtikel &article = FixtureKatalog()->FindArtikel("110");
    struct Case { const char *codes; const char *text; };
    // Each code is looked up in the options of the article, here auto in korrektur and weiss in
    // rand, and the texts keep the order of the codes. An unknown code is skipped and leaves no
    // stray comma.
    const Case cases[] = {
        {"auto", "Automatische Korrektur"},
        {"auto weiss", "Automatische Korrektur, Weißer Rand"},
        {"weiss auto", "Weißer Rand, Automatische Korrektur"},
        {"NONE  weiss", "Ohne Korrektur, Weißer Rand"}, // keys ignore case, blanks collapse
        {"unknown", ""},
        {"unknown weiss", "Weißer Rand"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(article.GetAuspraegungText(QString::fromUtf8(c.codes)), QString::fromUtf8(c.text)) << c.codes;

    // The option element may be written "Options"; the title defaults to the type.
    ASSERT_EQ(article.Auspraegungen().size(), 2u);
    // The type is found regardless of case, and the title that stands in for a missing one keeps
    // the spelling of the stored type.
    EXPECT_EQ(article.FindAuspraegung("RAND", false)->Title, "rand");
    EXPECT_EQ(article.FindAuspraegung("korrektur", false)->Default, "auto");
    EXPECT_EQ(article.FindAuspraegung("farbe", false), nullptr);
    try {
        article.FindAuspraegung("farbe", true);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Auspraegung farbe not found");
    }
}

TEST(CatalogueRecords, OptionValueLookup)
{
    TArtikelAuspraegung option;
    // Both keys are equal when case is ignored, yet the second call does not overwrite the first
    // entry.
    option.AddValue("a", "Erster");
    option.AddValue("A", "Zweiter");
    EXPECT_EQ(option.FindValue("a")->Text, "Zweiter"); // the last match wins
    EXPECT_EQ(option.FindValue("b"), nullptr);
    // The earlier entry is hidden from the search by key but is still found by its text, again
    // regardless of case.
    EXPECT_EQ(option.FindValueByText("erster", false)->Key, "a");
    EXPECT_EQ(option.FindValueByText("Dritter", false), nullptr);
    try {
        option.FindValueByText("Dritter", true);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "AuspraegungValueBezeichnung Dritter not found");
    }
}

TEST(CatalogueRecords, SurfaceConversions)
{
    EXPECT_EQ(TOberflaeche::FromString("Matt"), TOberflaeche::Matt());
    EXPECT_EQ(TOberflaeche::FromString("MATT"), TOberflaeche::Matt());
    // The text of a surface converts back to the same surface. This holds for Keine as well, whose
    // text is empty.
    EXPECT_EQ(TOberflaeche::FromString(TOberflaeche::Glanz()->GetBezeichnung()), TOberflaeche::Glanz());
    EXPECT_EQ(TOberflaeche::FromString(""), TOberflaeche::Keine());
    // -1 stands for no surface and 1 for Glanz; 2 lies past the end and raises.
    EXPECT_EQ(TOberflaeche::FromInteger(-1), TOberflaeche::Keine());
    EXPECT_EQ(TOberflaeche::FromInteger(1)->GetBezeichnung(), "Glanz");
    EXPECT_EQ(TOberflaeche::Keine()->GetBezeichnung(), "");
    try {
        TOberflaeche::FromString("Seide");
        FAIL();
    } catch (const Exception &e) {
        // The message shows the text in lower case, because the input is folded before it is
        // compared.
        EXPECT_EQ(e.Message(), "seide is no valid value for the TOberflaeche Enum");
    }
    try {
        TOberflaeche::FromInteger(2);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "2 is no valid value for the TOberflaeche enum");
    }
}

TEST(CatalogueRecords, EnumerationTexts)
{
    // The texts differ from the enumerator names: total stands for aprBetrag and value for
    // aprWert. Reading ignores case, writing gives lower case.
    EXPECT_EQ(TArtikelAktionsPreis::TypeFromText("TOTAL"), TArtikelAktionsPreisReduzierung::aprBetrag);
    EXPECT_EQ(TArtikelAktionsPreis::TypeToText(TArtikelAktionsPreisReduzierung::aprWert), "value");
    EXPECT_EQ(TArtikelZuschlag::DependencyFromText("Country"), TArtikelZuschlagDependency::Country);
    EXPECT_EQ(TArtikelZuschlag::ComparatorFromText("NotEqual"), TArtikelZuschlagComparator::NotEqual);
    struct Case { std::function<void()> call; const char *message; };
    // An unknown text raises instead of falling back to a default, and the message repeats it.
    const Case cases[] = {
        {[] { TArtikelAktionsPreis::TypeFromText("half"); }, "half is not valid AktionsPreisReduzierung"},
        {[] { TArtikelZuschlag::DependencyFromText("city"); }, "Unsupported value city for addon.dependency"},
        {[] { TArtikelZuschlag::ComparatorFromText("less"); }, "Unsupported value less for addon.comparator"},
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(CatalogueRecords, AssignMakesDeepCopies)
{
    const TArtikel &source = FixtureKatalog()->FindArtikel("110");
    TArtikel copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.Dsc, "10X15M");
    EXPECT_TRUE(copy.AllowResize);
    EXPECT_TRUE(copy.Default);
    // Surfaces are compared directly, so the copy refers to the same surface value, while the
    // lists below are its own.
    EXPECT_EQ(copy.Oberflaeche, TOberflaeche::Matt());
    EXPECT_EQ(copy.ProduktLinie().Name, "Sofortbilder");
    EXPECT_EQ(copy.Gruppe().Name, "Bilder");
    EXPECT_EQ(copy.StaffelPreise().size(), 3u);
    EXPECT_EQ(copy.AktionsPreise().size(), 1u);
    EXPECT_EQ(copy.Auspraegungen().size(), 2u);
    // Changing the copy leaves the source alone.
    copy.AddStaffelPreis(TArtikelStaffelPreis{0.1, 1000, {}, {}});
    copy.SetGruppe(TArtikelGruppe{"99", "Andere", true});
    EXPECT_EQ(source.StaffelPreise().size(), 3u);
    EXPECT_EQ(source.Gruppe().Id, "10");
    // The added tier starts at 1000, so the copy now charges 0.1 there. The source still ends with
    // its tier from 100 at 0.19.
    EXPECT_DOUBLE_EQ(copy.PriceForQuantity(1000), 0.1);
    EXPECT_DOUBLE_EQ(source.PriceForQuantity(1000), 0.19);

    // Defaults of new records.
    EXPECT_TRUE(TArtikelGruppe().SpecialEffects);
    EXPECT_TRUE(TArtikel().AllowUploadOptimize);
    EXPECT_TRUE(TArtikel().IsEmpty());
}

TEST(CatalogueRecords, AssignCopiesEveryField)
{
    // Every field away from its default, so a field that Assign forgets shows.
    TArtikel source;
    source.Number = "777";
    source.Name = "Fotobuch A4";
    source.Price = 24.95;
    source.Active = true;
    source.Oberflaeche = TOberflaeche::Glanz();
    source.Width = 30;
    source.Height = 21;
    source.Barcode = "4000000000777";
    source.System = true;
    source.AllowResize = true;
    source.PluginTitle = true;
    // This flag is true in a new article, so only false can show that it was copied. The same goes
    // for SpecialEffects in the group below.
    source.AllowUploadOptimize = false;
    source.Default = true;
    source.Dsc = "FB A4";
    source.PreisPositionsInterval = 2;
    source.PreisPositionsIncluded = 24;
    source.SetProduktLinie(TProduktLinie{"P", "Laborbilder", "150", true});
    source.SetGruppe(TArtikelGruppe{"11", "Poster", false});
    // The values are given by position: price, minimum, number, barcode. A new field in the middle
    // of the record would shift them.
    source.AddStaffelPreis(TArtikelStaffelPreis{19.95, 10, "777-10", "4000000000780"});
    source.AddAktionsPreis(TArtikelAktionsPreis{5, 3, TArtikelAktionsPreisReduzierung::aprWert});
    source.AddZuschlag(TArtikelZuschlag{1.5, "land", "AT", TArtikelZuschlagDependency::Country,
                                        TArtikelZuschlagComparator::NotEqual});
    TArtikelAuspraegung option;
    option.Type = "bindung";
    option.Title = "Bindung";
    option.Default = "hard";
    option.AddValue("hard", "Hardcover");
    source.AddAuspraegung(option);

    TArtikel copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.Number, "777");
    EXPECT_EQ(copy.Name, "Fotobuch A4");
    EXPECT_DOUBLE_EQ(copy.Price, 24.95);
    EXPECT_TRUE(copy.Active);
    EXPECT_EQ(copy.Oberflaeche, TOberflaeche::Glanz());
    EXPECT_EQ(copy.Width, 30);
    EXPECT_EQ(copy.Height, 21);
    EXPECT_EQ(copy.Barcode, "4000000000777");
    EXPECT_TRUE(copy.System);
    EXPECT_TRUE(copy.AllowResize);
    EXPECT_TRUE(copy.PluginTitle);
    EXPECT_FALSE(copy.AllowUploadOptimize);
    EXPECT_TRUE(copy.Default);
    EXPECT_EQ(copy.Dsc, "FB A4");
    EXPECT_EQ(copy.PreisPositionsInterval, 2);
    EXPECT_EQ(copy.PreisPositionsIncluded, 24);
    EXPECT_EQ(copy.ProduktLinie().Id, "P");
    EXPECT_EQ(copy.ProduktLinie().Name, "Laborbilder");
    EXPECT_EQ(copy.ProduktLinie().DefaultArtikel, "150");
    EXPECT_TRUE(copy.ProduktLinie().Exklusiv);
    EXPECT_EQ(copy.Gruppe().Id, "11");
    EXPECT_EQ(copy.Gruppe().Name, "Poster");
    EXPECT_FALSE(copy.Gruppe().SpecialEffects);
    // The size is asserted before the first element is read, so a list that was not copied ends
    // the test instead of being indexed while empty. The lists below are handled alike.
    ASSERT_EQ(copy.StaffelPreise().size(), 1u);
    EXPECT_EQ(copy.StaffelPreise()[0].Number, "777-10");
    EXPECT_EQ(copy.StaffelPreise()[0].Barcode, "4000000000780");
    EXPECT_EQ(copy.StaffelPreise()[0].Minimum, 10);
    ASSERT_EQ(copy.AktionsPreise().size(), 1u);
    EXPECT_EQ(copy.AktionsPreise()[0].Interval, 3);
    EXPECT_EQ(copy.AktionsPreise()[0].Kind, TArtikelAktionsPreisReduzierung::aprWert);
    ASSERT_EQ(copy.Zuschlaege().size(), 1u);
    EXPECT_EQ(copy.Zuschlaege()[0].Criteria, "AT");
    EXPECT_EQ(copy.Zuschlaege()[0].Comparator, TArtikelZuschlagComparator::NotEqual);
    ASSERT_EQ(copy.Auspraegungen().size(), 1u);
    EXPECT_EQ(copy.Auspraegungen()[0].Default, "hard");
    // Looks the text up through the copied option, so its values must have come along with its
    // type and default.
    EXPECT_EQ(copy.GetAuspraegungText("hard"), "Hardcover");

    // The lists are the copy's own.
    copy.ClearZuschlaege();
    copy.ClearAuspraegungen();
    copy.ClearAktionsPreise();
    // Clearing the lists of the copy must leave the source at one entry each, which shared lists
    // would not.
    EXPECT_EQ(source.Zuschlaege().size(), 1u);
    EXPECT_EQ(source.Auspraegungen().size(), 1u);
    EXPECT_EQ(source.AktionsPreise().size(), 1u);
}

TEST(CatalogueRecords, SurchargeRulesKeptSortedByGroup)
{
    TArtikel article;
    // Added as b, empty, a, b. No sort is called afterwards, so AddZuschlag itself must put each
    // rule in its place.
    for (const char *group : {"b", "", "a", "b"})
        article.AddZuschlag(TArtikelZuschlag{1, group, {}, {}, {}});
    QStringList order;
    for (const auto &rule : article.Zuschlaege())
        order << rule.Group;
    // The empty group comes first, and the two rules of group b are both kept and stand side by
    // side.
    EXPECT_EQ(order, QStringList({"", "a", "b", "b"}));
}

}  // namespace tst_catalogue_records
