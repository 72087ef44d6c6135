// Product prices: extra pages, promotions, their texts and the cent rounding.

#include "pluginenginesupport.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelaktionspreis.h"
#include "business/catalogue/uartikelstaffelpreis.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/position/upluginpositionexport.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_pluginproduktpreisberechnung {

using namespace pelvaro;
using namespace pelvaro::test;

// Adds nothing of its own. It exists to be handed to CreateInstance as the settings type, and the
// friend declaration lets TApplicationSettings reach its private and protected members.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

// Builds an article in memory. Left at their defaults, both page figures are 0. The tests on extra
// pages pass the number of included pages and the interval, the count of pages that make up one
// priced unit.
TArtikel Article(const QString &number, double price, int included = 0, int interval = 0)
{
    TArtikel a;
    a.Number = number;
    a.Price = price;
    a.PreisPositionsIncluded = included;
    a.PreisPositionsInterval = interval;
    return a;
}

// Appends blank layouts to whatever the project already has, so layouts is a number to add and not
// a target. The page count depends on the side mode: in the combination test 2 layouts on the
// untouched mode make 2 pages, while 15 double-sided ones make 28, two per layout less two.
void AddPages(TPluginKonfigurationWizardProjectData &project, int layouts, bool doubleSided = false)
{
    if (doubleSided)
        project.Definition().Sided = TPluginProjektPageLayoutSideMode::smDouble;
    for (int i = 0; i < layouts; ++i)
        project.PageLayouts.push_back(std::make_unique<TPluginProjektPageLayout>());
}

// Googletest builds a new fixture for each test, so the station and the settings instance are set
// up again before every test body runs.
struct PriceTest : ::testing::Test
{
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<TestRoot>();
    }
    PluginTestStation station;
};

TEST_F(PriceTest, ExtraPagesPerInterval)
{
    // The main article costs 10.00 with 24 pages included, and a started interval is charged in
    // full at 0.50. 30 pages at interval 4 are 6 extra, so two units and 11.00; 25 pages at
    // interval 3 are one extra, so one unit and 10.50. Interval 0 is priced like interval 1, six
    // units and 13.00. Fewer pages than included give no refund, and without a page article the
    // extra pages cost nothing.
    struct Case
    {
        int pages;
        int interval;
        bool pageArticle;
        double expected;
    } cases[] = {
        {30, 4, true, 11.00}, {20, 4, true, 10.00}, {30, 1, true, 13.00},
        {30, 0, true, 13.00}, {30, 4, false, 10.00}, {25, 3, true, 10.50},
    };
    TPluginProduktKategorie category;
    category.Id = QStringLiteral("KAL");
    TPluginProdukt product;
    product.Category = QStringLiteral("KAL");
    const TArtikel page = Article(QStringLiteral("12"), 0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages * 10 + c.interval);
        TPluginKonfigurationWizardData data;
        // The side mode is left alone here, so the number of layouts is also the number of pages.
        AddPages(*data.AddProject(&category), c.pages);
        const TArtikel main = Article(QStringLiteral("100"), 10.0, 24, c.interval);
        TPluginProduktPreisBerechnung calc;
        // With a wizard attached, the pages are counted from its project for the product's
        // category. The product's own PagesPreFilled is not set in this test.
        calc.Seitenanalyzer = &data;
        calc.Execute(product, main, 1, c.pageArticle ? &page : nullptr);
        EXPECT_DOUBLE_EQ(calc.Preis, c.expected);
    }
}

TEST_F(PriceTest, ACombinationIsPricedByThePagesOfItsLargestPart)
{
    // The categories are declared before the wizard data because that keeps plain pointers to
    // them; they have to live at least as long.
    TPluginProduktKategorie cover, inner, book;
    cover.Id = QStringLiteral("U");
    inner.Id = QStringLiteral("I");
    book.Id = QStringLiteral("B");
    // This list makes B a combination. B gets no project of its own, so its pages have to come
    // from the projects of U and I.
    book.Contains = QStringList{QStringLiteral("U"), QStringLiteral("I")};
    TPluginKonfigurationWizardData data;
    data.Categories = {&cover, &inner, &book};
    data.ChosenKategorie = &book;
    AddPages(*data.AddProject(&cover), 2);        // 2 pages
    AddPages(*data.AddProject(&inner), 15, true); // 28 pages
    TPluginProdukt product;
    product.Category = QStringLiteral("B");
    TPluginProduktPreisBerechnung calc;
    calc.Seitenanalyzer = &data;
    // The book's 28 inner pages; its cover is no page of the book.
    EXPECT_EQ(calc.GetPages(product), 28);
    const TArtikel main = Article(QStringLiteral("100"), 10.0, 24, 4);
    const TArtikel page = Article(QStringLiteral("12"), 0.5);
    // 28 pages are 4 beyond the included 24, exactly one unit of 4: 10.00 + 0.50.
    calc.Execute(product, main, 1, &page);
    EXPECT_DOUBLE_EQ(calc.Preis, 10.50);
    // A book of exactly the included pages costs the article's price.
    data.Projects.back()->PageLayouts.resize(13); // 24 pages
    EXPECT_EQ(calc.GetPages(product), 24);
    calc.Execute(product, main, 1, &page);
    EXPECT_DOUBLE_EQ(calc.Preis, 10.00);

    // A category without a project and no combination cannot be priced.
    product.Category = QStringLiteral("NONE");
    try {
        calc.Execute(product, main, 1, &page);
        // FAIL() leaves the test function at once, so if nothing is thrown the checks below do not
        // run either.
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPluginProduktPreisBerechnung.Execute"));
    }
    // The category step's list: the product's pre-filled pages.
    TPluginProduktPreisBerechnung list;
    product.PagesPreFilled = 28;
    EXPECT_EQ(list.GetPages(product), 28);
}

// Each article looks up its tier by the ordered quantity, not by the number of extra pages. With 2
// extra pages at interval 1, 9 pieces stay below both tiers: 10.00 + 2 x 0.50 = 11.00. At 10
// pieces both tiers apply: 8.00 + 2 x 0.25 = 8.50. The result is the price of one piece, not of
// the whole line.
TEST_F(PriceTest, TiersOfEachArticleDecideItsOwnPrice)
{
    TArtikel main = Article(QStringLiteral("100"), 10.0, 24, 1);
    main.AddStaffelPreis(TArtikelStaffelPreis{8.0, 10, {}, {}});
    TArtikel page = Article(QStringLiteral("12"), 0.5);
    page.AddStaffelPreis(TArtikelStaffelPreis{0.25, 10, {}, {}});
    TPluginProdukt product;
    product.PagesPreFilled = 26; // 2 extra pages
    TPluginProduktPreisBerechnung calc;
    calc.Execute(product, main, 9, &page);
    EXPECT_DOUBLE_EQ(calc.Preis, 11.0);
    calc.Execute(product, main, 10, &page);
    EXPECT_DOUBLE_EQ(calc.Preis, 8.5);
}

TEST_F(PriceTest, PromotionDiscounts)
{
    // The discount is the sum for the whole line, and whole division of quantity by interval gives
    // the pieces that earn it. 7 pieces at interval 3 are two, each 50 % off 4.00, so 4.00. For
    // aprBetrag the value is the new price, so one piece saves 4.00 - 3.00; for aprWert it is the
    // amount taken off, so two pieces save 2 x 0.50.
    struct Case
    {
        TArtikelAktionsPreisReduzierung kind;
        int interval;
        double value;
        int quantity;
        double price;
        double discount;
    } cases[] = {
        {TArtikelAktionsPreisReduzierung::aprProzent, 3, 50, 7, 4.0, 4.0},
        {TArtikelAktionsPreisReduzierung::aprProzent, 3, 50, 2, 4.0, 0.0},
        {TArtikelAktionsPreisReduzierung::aprBetrag, 5, 3.0, 5, 4.0, 1.0},
        {TArtikelAktionsPreisReduzierung::aprWert, 2, 0.5, 5, 4.0, 1.0},
        {TArtikelAktionsPreisReduzierung::aprProzent, 0, 50, 7, 4.0, 0.0}, // interval 0: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval * 100 + c.quantity);
        TArtikel a = Article(QStringLiteral("100"), c.price);
        // The promotion takes value, interval and kind in that order, unlike the table above,
        // which starts with the kind.
        a.AddAktionsPreis(TArtikelAktionsPreis{c.value, c.interval, c.kind});
        EXPECT_DOUBLE_EQ(TPluginProduktPreisBerechnung::GetAktionsRabatt(a, c.quantity, c.price), c.discount);
    }
    // Promotions add up.
    TArtikel both = Article(QStringLiteral("100"), 4.0);
    both.AddAktionsPreis(TArtikelAktionsPreis{50, 3, TArtikelAktionsPreisReduzierung::aprProzent});
    both.AddAktionsPreis(TArtikelAktionsPreis{1, 1, TArtikelAktionsPreisReduzierung::aprWert});
    // Each promotion is worked out on the full unit price: two third pieces at half price save
    // 4.00, and 1.00 off each of the 7 pieces saves 7.00.
    EXPECT_DOUBLE_EQ(TPluginProduktPreisBerechnung::GetAktionsRabatt(both, 7, 4.0), 4.0 + 7.0);
}

TEST_F(PriceTest, PromotionTexts)
{
    // The interval picks the opening words: 3 names the third piece, 1 drops the number, and 0
    // drops the opening altogether. Amounts are written the German way, with a point for thousands
    // and a comma before the cents, while the percentage has no decimals.
    struct Case
    {
        TArtikelAktionsPreisReduzierung kind;
        int interval;
        double value;
        const char *text;
    } cases[] = {
        {TArtikelAktionsPreisReduzierung::aprProzent, 3, 50, "Jedes 3. Stück: 50% Nachlass"},
        {TArtikelAktionsPreisReduzierung::aprWert, 1, 1234.5, "Jedes Stück: EUR 1.234,50 Abzug vom Stückpreis"},
        {TArtikelAktionsPreisReduzierung::aprBetrag, 0, 3, "EUR 3,00 statt Stückpreis"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPluginProduktPreisBerechnung::GetDescription(TArtikelAktionsPreis{c.value, c.interval, c.kind}),
                  QString::fromUtf8(c.text));
}

// 3.125 is exact in binary and so a true tie. It goes up to 3.13, where rounding halves to even
// would give 3.12. The text and the number handed to the order line must round alike, or the
// customer would see one price and the XML carry another.
TEST_F(PriceTest, TheShownPriceIsWhatTheOrderLineCarries)
{
    EXPECT_EQ(TPluginProduktPreisBerechnung::FormatPreis(3.125), QStringLiteral("3,13"));
    const double handed = TPluginProduktPreisBerechnung::RoundPreis(3.125);
    EXPECT_DOUBLE_EQ(handed, 3.13);
    TPluginAuftragPositionList lines;
    lines.push_back(std::make_unique<TPluginAuftragPosition>());
    lines[0]->SetArtikel(QStringLiteral("100 Kalender"));
    lines[0]->SetPreis(handed);
    EXPECT_TRUE(PluginPositionExport::ToXml(lines).contains(QStringLiteral("<preis>3,13</preis>")));
}

}  // namespace tst_pluginproduktpreisberechnung
