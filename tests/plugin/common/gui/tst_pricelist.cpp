// The list of a category's products with prices, promotion and tier rows, and
// the preview picture of the chosen product.

#include "plugin/common/gui/ufrapluginpreislisteproduktlist.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/skin/ukiosklook.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "../engine/pluginenginesupport.h"
#include "pricemaster.h"

#include <QDir>
#include <QTableView>
#include <gtest/gtest.h>

namespace tst_pricelist {

using namespace pelvaro;

// Builds a catalogue product from the fields these tests need. The defaults leave the page
// article, the pre-filled pages and the preview empty, so an optional argument is given just where
// a case depends on it.
TPluginProdukt Product(const char *category, const char *article, const char *pageArticle = "", int preFilled = 0,
                       const char *previewId = "")
{
    TPluginProdukt p;
    p.Category = QString::fromLatin1(category);
    p.ArtikelNr = QString::fromLatin1(article);
    p.ArtikelNrPage = QString::fromLatin1(pageArticle);
    p.PagesPreFilled = preFilled;
    p.PreviewId = QString::fromLatin1(previewId);
    return p;
}

// The repository is shared by the whole process, so the fixture fills it with the test master
// before each test and empties it afterwards. The list itself is constructed before SetUp runs, so
// it exists earlier than the catalogue does; the tests call Fill only once both are there.
struct PriceList : ::testing::Test
{
    void SetUp() override
    {
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        // Connected before the first Fill, so the report of that rebuild is counted too.
        list.OnChange = [this] { ++changes; };
        list.resize(600, 400);
    }
    // An empty catalogue goes back in, or a later test in the same process would find the master's
    // articles.
    void TearDown() override { TArtikelRepository::Instance().SetKatalog(TArtikelKatalog()); }
    // Reads the cells through the model's display role from top to bottom, so the tests compare
    // the text a view gets, decimal comma included. A model without rows gives an empty list.
    QStringList Column(int column) const
    {
        QStringList out;
        for (int r = 0; r < list.cdsProdukte->rowCount(); ++r)
            out << list.cdsProdukte->index(r, column).data().toString();
        return out;
    }
    TFraPluginPreislisteProduktList list;
    int changes = 0;
};

// Two of the four products survive. Article 340 gives one product row, two promotion rows and
// three tier rows (rows 0 to 5), and article 300 gives a product row and one tier row (rows 6 and
// 7).
TEST_F(PriceList, RowsOfEachProductWithPromotionsAndTiers)
{
    const std::vector<TPluginProdukt> products{
        Product("KAL", "424242"),          // missing from the master: no rows
        Product("KAL", "340"),             // two promotions, three tiers
        Product("FBU", "300"),             // another category
        Product("KAL", "300", "310", 30),  // the list price counts the pre-filled pages
    };
    // The pointers lead into the const vector above, which no longer moves its elements. The
    // selection checks further down compare these very addresses.
    std::vector<const TPluginProdukt *> pointers;
    for (const auto &p : products)
        pointers.push_back(&p);
    list.Fill(pointers, QStringLiteral("KAL"));
    EXPECT_EQ(changes, 1) << "once, after the rebuild";
    EXPECT_EQ(Column(TPluginPreislisteModel::ColumnBezeichnung),
              (QStringList{QStringLiteral("Fotobuch A4"), QStringLiteral("Aktion - Jedes 3. Stück: 10% Nachlass"),
                           QStringLiteral("Aktion - Jedes Stück: EUR 1,00 Abzug vom Stückpreis"),
                           QStringLiteral("ab 5 Stk."), QStringLiteral("ab 10 Stk."), QStringLiteral("ab 20 Stk."),
                           QStringLiteral("Kalender A4"), QStringLiteral("ab 10 Stk.")}));
    // The last two prices are those of article 300 with 30 pre-filled pages. 24 pages are included
    // and the other 6 count as two groups of four, so one piece costs 10,00 + 2 x 0,50 = 11,00,
    // and from 10 pieces 9,00 + 2 x 0,40 = 9,80. A promotion row has no price of its own.
    EXPECT_EQ(Column(TPluginPreislisteModel::ColumnPreis),
              (QStringList{QStringLiteral("25,00"), QString(), QString(), QStringLiteral("24,00"),
                           QStringLiteral("23,00"), QStringLiteral("22,00"), QStringLiteral("11,00"),
                           QStringLiteral("9,80")}))
        << "a tier row shows the price at that quantity: the article's tier price, and for a product with "
           "pages its pages at the page article's price at that quantity";
    // The id counts the products shown, not their place in the input: products[3] gets 1 because
    // the missing article and the other category take no number.
    EXPECT_EQ(Column(TPluginPreislisteModel::ColumnId),
              (QStringList{"0", "0", "0", "0", "0", "0", "1", "1"}));
    // One shade per product, the station's two list shades, the text readable on both.
    const QColor first = list.cdsProdukte->index(2, 1).data(Qt::BackgroundRole).value<QColor>();
    // Row 2 is a promotion row of the first product, row 6 the product row of the second.
    // Comparing row 2 with row 0 shows that the shade belongs to the product and does not
    // alternate by row.
    const QColor second = list.cdsProdukte->index(6, 1).data(Qt::BackgroundRole).value<QColor>();
    EXPECT_EQ(first, list.cdsProdukte->index(0, 1).data(Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(first, KioskLook::Colour(KioskLook::TColourRole::Surface));
    EXPECT_EQ(second, KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt));
    for (const QColor &shade : {first, second})
        EXPECT_GE(ContrastRatio(list.cdsProdukte->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), shade), 4.5);
    EXPECT_EQ(list.cdsProdukte->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Preis / Stk."));

    // The same object has to come back, not an equal copy.
    ASSERT_EQ(list.GetSelectedProdukt(), &products[1]) << "the first product row is focused";
    EXPECT_EQ(list.GetSelectedPageArtikel(), nullptr);
    // Row 3 is "ab 5 Stk." of article 340. A tier row stands for its product, so the selection
    // still resolves to that product and its article.
    list.grdProdukte->setCurrentIndex(list.cdsProdukte->index(3, 1)); // a tier row
    EXPECT_EQ(list.GetSelectedProdukt(), &products[1]);
    EXPECT_EQ(list.GetSelectedArtikel()->Number, QStringLiteral("340"));
    // The hint repeats the promotion rows without their "Aktion - " prefix, one to a line, after a
    // heading and an empty line.
    EXPECT_EQ(list.GetAktionHint(), QStringLiteral("Für diesen Artikel gilt ein Aktionspreis:\r\n"
                                                   "\r\nJedes 3. Stück: 10% Nachlass"
                                                   "\r\nJedes Stück: EUR 1,00 Abzug vom Stückpreis"));
    list.grdProdukte->setCurrentIndex(list.cdsProdukte->index(6, 1));
    // One report from Fill and one for each of the two moves of the current row. The move to row 3
    // counts although the product stayed the same.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.GetSelectedPageArtikel()->Number, QStringLiteral("310"));
    // Article 300 brought no promotion rows, so its hint is empty.
    EXPECT_EQ(list.GetAktionHint(), QString());
}

TEST_F(PriceList, ProductsOfOneArticleShowTheirOwnNamesAndThePriceOfTheirPages)
{
    // A book in three sizes, one article: 24 pages included, extra pages
    // counted in fours at 0,50.
    std::vector<TPluginProdukt> books;
    for (int pages : {24, 36, 48}) {
        // The pre-filled pages stay 0 here, so the page price has to come from the PageCounts
        // entries.
        TPluginProdukt book = Product("FBU", "300", "310");
        book.Name = QStringLiteral("Fotobuch A4, %1 Seiten").arg(pages);
        // The cover's single page must not count towards the price. With it the smallest book
        // would have 25 pages, one group of four beyond the included 24, and would cost 10,50
        // where 10,00 is expected.
        TPluginProduktSeitenAnzahl cover, inner;
        cover.ContainingCategory = QStringLiteral("umschlag");
        cover.Pages = 1;
        inner.ContainingCategory = QStringLiteral("inhalt");
        inner.Pages = pages;
        book.PageCounts = {cover, inner};
        books.push_back(book);
    }
    // The addresses are taken after the loop, because push_back may move the earlier elements
    // while the vector grows.
    list.Fill({&books[0], &books[1], &books[2]}, QStringLiteral("FBU"));
    // A product's own name takes the place of the article's name. The test above leaves Name empty
    // and gets "Kalender A4" for the same article 300.
    EXPECT_EQ(Column(TPluginPreislisteModel::ColumnBezeichnung),
              (QStringList{QStringLiteral("Fotobuch A4, 24 Seiten"), QStringLiteral("ab 10 Stk."),
                           QStringLiteral("Fotobuch A4, 36 Seiten"), QStringLiteral("ab 10 Stk."),
                           QStringLiteral("Fotobuch A4, 48 Seiten"), QStringLiteral("ab 10 Stk.")}));
    const QStringList prices = Column(TPluginPreislisteModel::ColumnPreis);
    // Even rows are the books, odd rows their tiers. 36 pages are 12 beyond the included 24, three
    // groups of four: 10,00 + 3 x 0,50 = 11,50. 48 pages make six groups: 13,00.
    EXPECT_EQ((QStringList{prices[0], prices[2], prices[4]}),
              (QStringList{QStringLiteral("10,00"), QStringLiteral("11,50"), QStringLiteral("13,00")}));
    // From 10 pieces: 9,00 a book and 0,40 for each four pages more.
    EXPECT_EQ((QStringList{prices[1], prices[3], prices[5]}),
              (QStringList{QStringLiteral("9,00"), QStringLiteral("10,20"), QStringLiteral("11,40")}));
}

TEST_F(PriceList, AFilterThatRefusesEverythingLeavesNothingChosen)
{
    const TPluginProdukt a = Product("KAL", "300");
    const TPluginProdukt b = Product("KAL", "340");
    QList<bool> addedSeen;
    // The answer goes back through the reference parameter accept, and the flag for an added row
    // is recorded in the order of the calls.
    list.OnFilter = [&](const TPluginProdukt &, bool added, bool &accept) {
        addedSeen << added;
        accept = false;
    };
    list.Fill({&a, &b}, QStringLiteral("KAL"));
    EXPECT_EQ(list.cdsProdukte->rowCount(), 0);
    EXPECT_FALSE(list.HasSelection());
    EXPECT_EQ(list.GetSelectedProdukt(), nullptr);
    EXPECT_EQ(list.GetSelectedArtikel(), nullptr);
    // Both calls see false: a refused product does not count as added, so the second one still
    // finds an empty list.
    EXPECT_EQ(addedSeen, (QList<bool>{false, false}));
    // Listeners hear of the rebuild even when it leaves no row.
    EXPECT_EQ(changes, 1);

    // The filter learns whether a product row was already added.
    addedSeen.clear();
    list.OnFilter = [&](const TPluginProdukt &, bool added, bool &accept) {
        addedSeen << added;
        accept = true;
    };
    list.Fill({&a, &b}, QStringLiteral("KAL"));
    // The second Fill starts from false again, and the accepted first product turns the flag to
    // true for the next.
    EXPECT_EQ(addedSeen, (QList<bool>{false, true}));
}

TEST_F(PriceList, ThePreviewShowsThePictureOfTheProduct)
{
    test::PluginTestStation station;
    station.putDemo();
    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    // The settings root has to exist before Instance() is asked for the help directory in the next
    // line.
    TApplicationSettings::CreateInstance<Root>();
    // The directory comes back with its trailing slash, so the folder name is appended directly.
    const QString images = TPluginApplicationSettings::Instance().GetHelpDirectory() + QStringLiteral("images/");
    QDir().mkpath(images);
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(images + QStringLiteral("300.jpg"));
    red.save(images + QStringLiteral("cover.jpg"));

    QLabel picture;
    picture.resize(40, 30);
    picture.show();
    TFraPluginPreislistePreviewController preview;
    // The controller draws into this label, so it has to be set before the first Show.
    preview.SetImage(&picture);
    const TPluginProdukt byArticle = Product("KAL", "300");
    const TPluginProdukt byPreview = Product("KAL", "300", "", 0, "cover");
    const TPluginProdukt missing = Product("KAL", "340");
    // Article 300 has a picture of its own in the folder. A refused preview id must therefore
    // leave the label empty and not fall back to the article's picture.
    const TPluginProdukt escaping = Product("KAL", "300", "", 0, "../../skin/x");
    preview.Show(&byArticle);
    EXPECT_EQ(preview.LastFile(), images + QStringLiteral("300.jpg"));
    EXPECT_FALSE(picture.pixmap().isNull());
    // The cache key identifies the pixmap's content. A picture read from disk a second time would
    // carry a new key, so an equal key proves that the second Show kept the first one.
    const qint64 shown = picture.pixmap().cacheKey();
    preview.Show(&byArticle);
    EXPECT_EQ(picture.pixmap().cacheKey(), shown) << "not loaded again";
    // The product has both an article number and a preview id with existing pictures; the preview
    // id wins.
    preview.Show(&byPreview);
    EXPECT_EQ(preview.LastFile(), images + QStringLiteral("cover.jpg"));
    struct Case
    {
        const TPluginProdukt *product;
        const char *what;
    };
    for (const Case &c : {Case{&missing, "no picture"}, Case{&escaping, "outside the help folder"}, Case{nullptr, "none"}}) {
        // Puts a picture back before each case. Otherwise the label would still be empty from the
        // case before, and the check would pass without anything being cleared.
        preview.Show(&byArticle);
        preview.Show(c.product);
        EXPECT_TRUE(picture.pixmap().isNull()) << c.what;
    }
}

}  // namespace tst_pricelist
