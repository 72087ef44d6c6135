// Unit prices of design products with extra pages, promotion discounts and
// texts, and the overview's total as the cart bills the product's line.

#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelaktionspreis.h"
#include "plugin/common/gui/pricemaster.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_productprices {

using namespace pelvaro;

namespace {

using test::Article;
using test::Master;

// The calculators in this file get no wizard data, so the pre-filled pages set here are the page
// count that Execute prices.
TPluginProdukt Product(int preFilled)
{
    TPluginProdukt p;
    p.Category = QStringLiteral("KAL");
    p.PagesPreFilled = preFilled;
    return p;
}

} // namespace

TEST(ProductPrice, ExtraPagesArePricedPerUnitBeyondTheIncludedPages)
{
    struct Case
    {
        const char *what;
        const char *article;
        bool pageArticle;
        int pages;
        int quantity;
        double price;
    };
    // The expected prices follow from 24 included pages. 30 pages leave 6 over, which is two units
    // at interval 4 and six at interval 1, each at 0.50. At 10 pieces both articles change tier,
    // the main one to 9.00 and the page one to 0.40, so the price is 9.80 a piece.
    const Case cases[] = {
        {"30 pages, interval 4: two units", "300", true, 30, 1, 11.00},
        {"20 pages: none", "300", true, 20, 1, 10.00},
        {"interval 1: every page", "301", true, 30, 1, 13.00},
        {"no extra-page article: pages play no part", "300", false, 30, 1, 10.00},
        {"each article's own tiers", "300", true, 30, 10, 9.00 + 2 * 0.40},
        {"one page over: one unit", "300", true, 25, 1, 10.50},
    };
    for (const Case &c : cases) {
        TPluginProduktPreisBerechnung calc;
        // Taking the address needs an lvalue, so Article must go on returning a reference;
        // returned by value, this would not compile. A null page article switches the charge for
        // extra pages off.
        calc.Execute(Product(c.pages), Article(c.article), c.quantity, c.pageArticle ? &Article("310") : nullptr);
        EXPECT_DOUBLE_EQ(calc.Preis, c.price) << c.what;
    }
}

TEST(ProductPrice, PromotionDiscountAndTexts)
{
    struct Case
    {
        const char *article;
        int quantity;
        double unitPrice;
        double discount;
    };
    // Article 321 carries two promotions that add up. For 5 pieces at 4.00 the fifth saves 1.00
    // and two second pieces save 0.25 each, 1.50 in all.
    const Case cases[] = {
        {"320", 7, 4.00, 4.00},       // every 3rd at 50 %: two pieces
        {"320", 2, 4.00, 0.00},       // no third piece
        {"321", 5, 4.00, 1.00 + 0.50}, // special price 3,00 for the 5th; 0,25 off two 2nd pieces
        {"300", 100, 10.00, 0.00},    // no promotions
    };
    // The discount comes back as a sum of doubles, so it is compared with a small tolerance.
    for (const Case &c : cases)
        EXPECT_NEAR(TPluginProduktPreisBerechnung::GetAktionsRabatt(Article(c.article), c.quantity, c.unitPrice),
                    c.discount, 1e-9)
            << c.article << " x " << c.quantity;

    struct Text
    {
        int interval;
        TArtikelAktionsPreisReduzierung kind;
        double value;
        const char *text;
    };
    using R = TArtikelAktionsPreisReduzierung;
    const Text texts[] = {
        {3, R::aprProzent, 50, "Jedes 3. Stück: 50% Nachlass"},
        {1, R::aprWert, 0.25, "Jedes Stück: EUR 0,25 Abzug vom Stückpreis"},
        {0, R::aprBetrag, 1234.5, "EUR 1.234,50 statt Stückpreis"},
    };
    for (const Text &t : texts) {
        TArtikelAktionsPreis aktion;
        aktion.Interval = t.interval;
        aktion.Kind = t.kind;
        aktion.Value = t.value;
        EXPECT_EQ(TPluginProduktPreisBerechnung::GetDescription(aktion), QString::fromUtf8(t.text));
    }
    // A kind outside the known ones must raise an exception instead of yielding an empty or wrong
    // text.
    TArtikelAktionsPreis odd;
    odd.Kind = static_cast<R>(7);
    EXPECT_THROW(TPluginProduktPreisBerechnung::GetDescription(odd), Exception);
}

TEST(ProductPrice, TheTotalIsWhatTheCartBillsForTheShownUnitPrice)
{
    // The unit price is shown and handed on in cents; the cart rounds each
    // promotion to cents, halves to even. The total must be that amount.
    struct Case
    {
        const char *what;
        const char *article;
        double preis;
        int quantity;
        double shown;
        double total;
    };
    // The first two cases tell billing the shown price from billing the raw one: 3.13 x 100 is
    // 313.00, while 3.125 x 100 would be 312.50. With the promotion 302.67 remains. 7 pieces at
    // 4.00 are 28.00 less two halves of 4.00, so 24.00.
    const Case cases[] = {
        {"3,125 x 100 without promotion", "331", 3.125, 100, 3.13, 313.00},
        {"3,125 x 100, every 3rd 10 % off", "330", 3.125, 100, 3.13, 313.00 - 10.33}, // 33 x 0,313 = 10,329
        {"4,00 x 7, every 3rd half price", "320", 4.00, 7, 4.00, 24.00},
        {"no quantity", "320", 4.00, 0, 4.00, 0.00},
    };
    for (const Case &c : cases) {
        // The order matters: round to the shown price first, then bill with it. Passing c.preis on
        // to BilledTotal would bring back the half cent the customer never saw.
        const double shown = TPluginProduktPreisBerechnung::ShownUnitPrice(c.preis);
        EXPECT_DOUBLE_EQ(shown, c.shown) << c.what;
        EXPECT_NEAR(TPluginProduktPreisBerechnung::BilledTotal(Article(c.article), c.quantity, shown, Master()), c.total,
                    1e-9)
            << c.what;
    }
    // The price is already in whole cents here, so formatting has nothing left to round and cannot
    // disagree with the billed figure.
    EXPECT_EQ(Numbers::FormatFloat(QStringLiteral("0.00"), TPluginProduktPreisBerechnung::ShownUnitPrice(3.125)),
              QStringLiteral("3,13"));
}

}  // namespace tst_productprices
