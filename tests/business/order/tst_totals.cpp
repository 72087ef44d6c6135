#include "business/catalogue_fixture.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "business/order/uauftragstatistikmodel.h"
#include "business/pricing/uauftragpreispruefer.h"

#include <gtest/gtest.h>

#include <limits>

namespace tst_totals {

using namespace pelvaro;

namespace {

TAuftragPositionBild *AddBild(TAuftrag &order, const char *nr, int anzahl, double preis, const char *text = "")
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(test::FixtureKatalog()->FindArtikel(nr));
    line->Anzahl = anzahl;
    line->Preis = preis;
    line->Text = text;
    return order.AddPosition(std::move(line));
}

void AddPlain(TAuftrag &order, const char *nr, const char *name, double preis, int anzahl = 1)
{
    auto line = std::make_unique<TAuftragPosition>();
    line->ArtikelNr = nr;
    line->Bezeichnung = name;
    line->Preis = preis;
    line->PreisBasis = preis;
    line->Anzahl = anzahl;
    order.AddPosition(std::move(line));
}

struct Row
{
    const char *kategorie;
    const char *artikelNo;
    const char *artikel;
    std::optional<int> anzahl;
    std::optional<double> preis;
    std::optional<bool> aktion;
    double gesamt;
};

void ExpectRows(const TAuftragStatistik &statistik, const std::vector<Row> &expected)
{
    const auto rows = statistik.Tabelle().Rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << expected[i].artikel);
        EXPECT_EQ(rows[i].Kategorie, QString::fromUtf8(expected[i].kategorie));
        EXPECT_EQ(rows[i].ArtikelNo, QString::fromUtf8(expected[i].artikelNo));
        EXPECT_EQ(rows[i].Artikel, QString::fromUtf8(expected[i].artikel));
        EXPECT_EQ(rows[i].Anzahl, expected[i].anzahl);
        EXPECT_EQ(rows[i].Preis.has_value(), expected[i].preis.has_value());
        if (rows[i].Preis && expected[i].preis) {
            EXPECT_DOUBLE_EQ(*rows[i].Preis, *expected[i].preis);
        }
        EXPECT_EQ(rows[i].PreisAktion, expected[i].aktion);
        EXPECT_DOUBLE_EQ(rows[i].PreisGesamt, expected[i].gesamt);
    }
}

// A complete order as the overview sees it.
void FillOrder(TAuftrag &order, const char *country)
{
    order.Kunde().Country = country;
    const TArtikel &matt = test::FixtureKatalog()->FindArtikel("110");
    AddBild(order, "150", 1, 12.5)->PreisAktion = true;
    AddBild(order, "110", 30, matt.PriceForQuantity(60));
    AddBild(order, "113", 3, 0.195);
    AddBild(order, "110", 25, matt.PriceForQuantity(60));
    AddBild(order, "111", 5, matt.PriceForQuantity(60), "Bild 10x15 matt"); // same text and price: merged
    AddBild(order, "110", 5, 0.29);                                         // same text, other price
    AddBild(order, "110", 7, 0.27)->ParentId = 12;                          // sub-line of a plug-in product
    AddPlain(order, "902", "Versand", 3.9, 2);
    AddPlain(order, "999", "Expresszuschlag", 2);
    AddPlain(order, "1003", "Sie haben gespart", -1.5);
    order.Gutschein().Code = "XMAS";
    order.Gutschein().Result = 2; // confirmed by a backup server only
    order.Gutschein().Betrag = 5;
}

} // namespace

TEST(Totals, FullTableForGermanAndAustrianCustomer)
{
    struct Case { const char *country; double baseFee; };
    const Case cases[] = {{"DE", 1.5 + 1}, {"AT", 1.5 + 3 + 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country);
        test::KatalogGuard guard(test::FixtureKatalog());
        TAuftrag order;
        FillOrder(order, c.country);
        TAuftragStatistik statistik(order, false, true, nullptr, test::FixtureKatalog());
        statistik.AddGesamtZeile();

        // Picture lines in order of entry, unrounded, then the closing rows.
        const double pictures = 12.5 * 1 + 0.25 * 30 + 0.195 * 3 + 0.25 * 25 + 0.25 * 5 + 0.29 * 5;
        const double total = pictures + c.baseFee + 3.9 - 5 + 2 - 1.5;
        ExpectRows(statistik, {
            {"1", "110", "Bild 10x15 matt", 60, 0.25, false, 60 * 0.25},
            {"1", "110", "Bild 10x15 matt", 5, 0.29, false, 5 * 0.29},
            {"1", "113", "Bild 9x13 matt", 3, 0.195, false, 3 * 0.195},
            {"1", "150", "Poster 50x75", 1, 12.5, true, 12.5},
            {"2", "", "Grundgebühr", {}, {}, {}, c.baseFee},
            {"2", "", "Versand", {}, {}, {}, 3.9},              // unit price, quantity not multiplied in
            {"3", "", "Gutschein (ohne Gewähr)", {}, {}, {}, -5},
            {"3", "", "Expresszuschlag", {}, {}, {}, 2},
            {"4", "", "Sie haben gespart", {}, {}, {}, -1.5},
            {"9", "", "Gesamt", 69, {}, {}, total},
        });
        EXPECT_DOUBLE_EQ(statistik.GesamtBetrag(), total);
        EXPECT_EQ(statistik.GesamtAnzahl(), 69);
        EXPECT_DOUBLE_EQ(order.GetGesamtbetrag(), total); // through the current catalogue
    }
}

TEST(Totals, ShortcutsAndCriteria)
{
    test::KatalogGuard guard(test::FixtureKatalog());
    TAuftrag order;
    FillOrder(order, "DE");
    EXPECT_EQ(order.GetBildAnzahl(), 69);
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "150", ""), 12.5);
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "113", ""), 3 * 0.195);
    // Base prices instead of line prices.
    EXPECT_DOUBLE_EQ(order.GetBildSumme(false, "110", ""), 0.29 * 30 + 0.29 * 25 + 0.29 * 5);
    // Group pattern: two characters beginning with "1".
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "", "1*"), order.GetBildSumme(true, "", ""));
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "", "11"), 12.5);
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "", "1"), 0);
    EXPECT_DOUBLE_EQ(order.GetBildSumme(true, "", "1**"), 0);

    TArtikelCriteria criteria("110", "");
    TAuftragStatistik onlyPictures(order, true, true, &criteria);
    ASSERT_EQ(onlyPictures.Tabelle().RowCount(), 2);
    EXPECT_EQ(onlyPictures.GesamtAnzahl(), 60);
}

TEST(Totals, BaseFeeWithoutPriceChargesNoSurcharges)
{
    auto katalog = std::make_shared<TArtikelKatalog>(*test::FixtureKatalog());
    TArtikelList list(katalog->GetArtikelList());
    for (int i = 0; i < list.Count(); ++i) {
        if (list.GetItem(i)->Number == "901")
            list.GetItem(i)->Price = 0;
    }
    katalog->SetArtikelList(std::move(list));
    TAuftrag order;
    order.Kunde().Country = "AT"; // would match the country rules
    TAuftragStatistik statistik(order, false, true, nullptr, katalog);
    EXPECT_EQ(statistik.Tabelle().RowCount(), 0);
    EXPECT_DOUBLE_EQ(statistik.GesamtBetrag(), 0);

    TAuftragStatistik withFee(order, false, true, nullptr, test::FixtureKatalog());
    ExpectRows(withFee, {{"2", "", "Grundgebühr", {}, {}, {}, 1.5 + 3}});
}

TEST(Totals, WholeDiscOrder)
{
    TAuftrag order;
    order.CdOnly = true;
    order.Volumes = 3;
    AddPlain(order, "902", "Versand", 3.9);
    order.Gutschein().Code = "CD";
    order.Gutschein().Result = 1;
    order.Gutschein().Betrag = 2;
    // Closing rows come even when only picture lines are asked for; no base fee.
    TAuftragStatistik statistik(order, true, true, nullptr, test::FixtureKatalog());
    ExpectRows(statistik, {
        {"2", "", "Daten-CD", 3, 4.99, {}, 3 * 4.99},
        {"2", "", "Versand", {}, {}, {}, 3.9},
        {"3", "", "Gutschein", {}, {}, {}, -2},
    });
    EXPECT_EQ(statistik.GesamtAnzahl(), 3);
    EXPECT_DOUBLE_EQ(statistik.GesamtBetrag(), 3 * 4.99 + 3.9 - 2);
}

TEST(Totals, EmptyOrder)
{
    TAuftrag order;
    TAuftragStatistik statistik(order, true, true, nullptr, test::FixtureKatalog());
    statistik.AddGesamtZeile();
    ExpectRows(statistik, {{"9", "", "Gesamt", 0, {}, {}, 0}});
}

// Rows merge by the text's content and the price's value, however the lines
// got their texts: shared with the article, copied, or their own.
TEST(Totals, RowsMergeByTextAndPriceValue)
{
    TAuftrag order;
    AddBild(order, "113", 1, 0.0);
    AddBild(order, "113", 2, -0.0);                         // the same price
    const QString name = test::FixtureKatalog()->FindArtikel("113").Name;
    AddBild(order, "113", 4, 0.0)->Bezeichnung = QString(name.constData(), name.size()); // a copy of the name
    AddBild(order, "113", 8, 0.0, "Eigener Text");
    AddBild(order, "110", 16, 0.0, "Eigener Text");          // another article, same text and price
    TAuftragStatistik statistik(order, true, true, nullptr, test::FixtureKatalog());
    const auto rows = statistik.Tabelle().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Anzahl, 7);
    EXPECT_EQ(rows[1].Artikel, QStringLiteral("Eigener Text"));
    EXPECT_EQ(rows[1].Anzahl, 24);
}

// A price that is no number equals no price, not even its own: each such line
// keeps a row of its own, and the lines with numbers still merge around them.
TEST(Totals, APriceThatIsNoNumberNeverMerges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TAuftrag order;
    AddBild(order, "113", 1, 0.5, "Text");
    AddBild(order, "113", 2, nan, "Text");
    AddBild(order, "113", 4, 0.5, "Text");
    AddBild(order, "113", 8, nan, "Text");
    TAuftragStatistik statistik(order, true, true, nullptr, test::FixtureKatalog());
    const auto rows = statistik.Tabelle().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Anzahl, 5);
    EXPECT_EQ(rows[1].Anzahl, 2);
    EXPECT_EQ(rows[2].Anzahl, 8);
}

TEST(Totals, TableModel)
{
    TAuftrag order;
    FillOrder(order, "DE");
    TAuftragStatistik statistik(order, false, true, nullptr, test::FixtureKatalog());
    statistik.AddGesamtZeile();
    TAuftragStatistikModel model;
    model.SetStatistik(statistik);
    ASSERT_EQ(model.rowCount(), 10);
    ASSERT_EQ(model.columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"KATEGORIE", "ARTIKELNO", "ARTIKEL", "ANZAHL", "PREIS", "PREISAKTION", "PREISGESAMT"}));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "Bild 10x15 matt");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "60");
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), "0,25");
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), "15,00");
    EXPECT_DOUBLE_EQ(model.data(model.index(2, 6), Qt::EditRole).toDouble(), 3 * 0.195); // unrounded
    EXPECT_FALSE(model.data(model.index(4, 3)).isValid()); // the base fee carries no quantity
    EXPECT_EQ(model.data(model.index(9, 2)).toString(), "Gesamt");
}

// A row shows its lines' number and text as they were when the totals were
// computed, whatever changes afterwards: the lines, the articles' names, the
// catalogue's articles. Lines that show an article's name get one row with
// it; a line made after the article was renamed shows the new name.
TEST(Totals, RowTextsAreTheLinesTextsWhenComputed)
{
    auto katalog = std::make_shared<TArtikelKatalog>();
    TArtikel *artikel[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto a = std::make_unique<TArtikel>();
        a->Number = QString::number(120 + i);
        a->Name = QStringLiteral("Format %1").arg(i);
        a->Price = 0.5;
        artikel[i] = katalog->AddArtikel(std::move(a));
    }
    TAuftrag order;
    const auto add = [&order](const TArtikel &a, int anzahl) {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(a);
        line->Anzahl = anzahl;
        return order.AddPosition(std::move(line));
    };
    TAuftragPositionBild *first = add(*artikel[0], 1);
    add(*artikel[1], 2);
    add(*artikel[0], 4);
    TAuftragPreisPruefer(katalog).Check(order); // each line's article found
    const auto expectRows = [](const TAuftragStatistik &statistik,
                               const std::vector<std::pair<const char *, const char *>> &want) {
        const auto rows = statistik.Tabelle().Rows();
        ASSERT_EQ(rows.size(), want.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].ArtikelNo, QString::fromUtf8(want[i].first)) << i;
            EXPECT_EQ(rows[i].Artikel, QString::fromUtf8(want[i].second)) << i;
        }
    };
    TAuftragStatistik before(order, true, true, nullptr, katalog);

    // The article renamed, an article added, the first line renumbered and renamed.
    artikel[0]->Name = QStringLiteral("Format neu");
    auto added = std::make_unique<TArtikel>();
    added->Number = QStringLiteral("130");
    added->Name = QStringLiteral("Format 0");
    katalog->AddArtikel(std::move(added));
    first->ArtikelNr = QStringLiteral("999");
    first->Bezeichnung = QStringLiteral("Anders");
    expectRows(before, {{"120", "Format 0"}, {"121", "Format 1"}});
    EXPECT_EQ(before.Tabelle().Row(0).Anzahl, 5);

    // Computed anew: the first line as it is now, the others unchanged; a new
    // line of the renamed article shows its new name in a row of its own.
    add(*artikel[0], 8);
    TAuftragPreisPruefer(katalog).Check(order);
    TAuftragStatistik after(order, true, true, nullptr, katalog);
    expectRows(after, {{"120", "Format 0"}, {"120", "Format neu"}, {"121", "Format 1"}, {"999", "Anders"}});

    // The catalogue's articles replaced: rows read afterwards keep their texts.
    TAuftragStatistik kept(order, true, true, nullptr, katalog);
    katalog->SetArtikelList(TArtikelList());
    expectRows(kept, {{"120", "Format 0"}, {"120", "Format neu"}, {"121", "Format 1"}, {"999", "Anders"}});
}

// Rows read in the table's order: by category, then by article number as
// texts (a shorter number before a longer one it begins, numbers of any
// length and characters), equal keys in order of entry.
TEST(Totals, RowsInOrderOfCategoryAndNumberText)
{
    const QString numbers[] = {QStringLiteral("120"), QStringLiteral("12"), QStringLiteral("2"),
                               QStringLiteral("1000"), QString(), QStringLiteral("1") + QChar(0),
                               QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("\u00fc"),
                               QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("0999"),
                               QStringLiteral("\U0001F600")};
    TAuftrag order;
    int i = 0;
    for (const QString &number : numbers) {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = number;
        line->Bezeichnung = QStringLiteral("Zeile %1").arg(i++);
        line->Anzahl = 1;
        line->Preis = 1;
        order.AddPosition(std::move(line));
    }
    TAuftragStatistik statistik(order, true, true, nullptr, test::FixtureKatalog());
    statistik.AddGesamtZeile();
    std::vector<std::pair<QString, QString>> want; // category, number in order of entry
    for (const QString &number : numbers)
        want.emplace_back(QStringLiteral("1"), number);
    want.emplace_back(QStringLiteral("9"), QString());
    std::vector<std::size_t> entry(want.size());
    for (std::size_t k = 0; k < entry.size(); ++k)
        entry[k] = k;
    std::stable_sort(entry.begin(), entry.end(), [&want](std::size_t a, std::size_t b) {
        if (const int c = want[a].first.compare(want[b].first); c != 0)
            return c < 0;
        return want[a].second.compare(want[b].second) < 0;
    });
    const auto rows = statistik.Tabelle().Rows();
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].Kategorie, want[entry[k]].first) << k;
        EXPECT_EQ(rows[k].ArtikelNo, want[entry[k]].second) << k;
        EXPECT_EQ(statistik.Tabelle().Row(int(k)).ArtikelNo, rows[k].ArtikelNo) << k;
        if (entry[k] < std::size(numbers)) {
            EXPECT_EQ(rows[k].Artikel, QStringLiteral("Zeile %1").arg(entry[k])) << k;
        }
    }
}

}  // namespace tst_totals
