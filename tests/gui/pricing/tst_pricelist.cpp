// The price list: rows per article, promotion and tier, shades per article,
// what a list of numbers limits, the details mark and the comma text of the
// plug-ins' call.
#include "business/catalogue_fixture.h"
#include "business/pricing/pricing_fixture.h"
#include "support/testsupport.h"

#include "gui/pricing/ufrmpreisliste.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/ufrmhelp.h"
#include "gui/utouchscrolling.h"

#include <QFile>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace tst_pricelist {

using namespace pelvaro;
using namespace pelvaro::test;
using R = TArtikelAktionsPreisReduzierung;

namespace {

// Puts a catalogue of four articles in force for each test and writes a details page for 110
// alone. Members go in reverse order, so the scratch directory and then the guard are destroyed
// while m_katalog still holds the catalogue.
class PriceList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only 110 has tiers and a promotion, so it fills four rows (article, promotion, two
        // tiers) and the other three articles one each: 7 in all.
        m_katalog = MakeKatalog({
            {"110", 0.29, {{20, 0.27}, {50, 0.25}}, {Aktion(3, R::aprProzent, 10)}, "10"},
            {"111", 0.35, {}, {}, "10"},
            {"150", -1, {}, {}, "20"},             // negative price: no price shown
            {"901", 1.5, {}, {}, "10", true},      // system article
        });
        const_cast<TArtikel &>(m_katalog->FindArtikel("111")).Active = false; // inactive
        m_guard = std::make_unique<KatalogGuard>(m_katalog);
        // Naming the file touches no disk, but open() does not create directories, so sub must
        // exist before it. The QFile closes and flushes at the end of SetUp, ahead of the test
        // body.
        QFile f(m_dir.file("sub/110.html"));
        QDir().mkpath(m_dir.file("sub"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>Details</html>");
    }
    // A hook may hold references to a test's locals, which are gone by now; left in place, it
    // could be called with them dangling by a later test.
    void TearDown() override { TFrmHelp::SetShowHook(nullptr); }

    std::shared_ptr<TArtikelKatalog> m_katalog;
    std::unique_ptr<KatalogGuard> m_guard;
    ScratchDir m_dir;
};

TEST_F(PriceList, RowsShadesAndGroups)
{
    TFrmPreisliste dlg(nullptr, m_dir.path());
    dlg.LoadArtikel();
    const auto &z = dlg.Zeilen();
    // Inactive and system articles are listed.
    ASSERT_EQ(z.size(), 7u);
    const QStringList texts = [&] {
        QStringList t;
        for (const auto &row : z)
            t << row.Gruppe + "|" + row.ArtikelNr + "|" + row.Bezeichnung;
        return t;
    }();
    // Groups come first: 901 precedes 150, though the catalogue names it later. Below its article
    // comes the promotion, then the tiers by rising quantity, all with an empty article number.
    EXPECT_EQ(texts, (QStringList{"10|110|Artikel 110", "10||AKTION - jedes 3. Stück: 10% Nachlass ", "10||ab 20 Stk.",
                                  "10||ab 50 Stk.", "10|111|Artikel 111", "10|901|Artikel 901", "20|150|Artikel 150"}));
    // Two tiers and a promotion: four rows of one shade, the next article the other.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(z[i].Schattierung, TFrmPreisliste::kHell) << i;
    // 111 is dark and 901 light again. 150 would be dark if the alternation ran on, but a new
    // group starts with the light shade.
    EXPECT_EQ(z[4].Schattierung, TFrmPreisliste::kDunkel);
    EXPECT_EQ(z[5].Schattierung, TFrmPreisliste::kHell);
    EXPECT_EQ(z[6].Schattierung, TFrmPreisliste::kHell); // first article of its group
    EXPECT_FALSE(z[1].Preis.has_value());
    EXPECT_DOUBLE_EQ(*z[3].Preis, 0.25);
    EXPECT_FALSE(z[6].Preis.has_value()); // negative price
    EXPECT_EQ(z[0].ArtikelInfo, "i");
    EXPECT_EQ(z[4].ArtikelInfo, "");

    // The tree: group rows named after the group, all expanded.
    ASSERT_EQ(dlg.grdArtikel->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.grdArtikel->topLevelItem(0)->text(0), "Bilder");
    EXPECT_EQ(dlg.grdArtikel->topLevelItem(1)->text(0), "Bücher");
    EXPECT_EQ(dlg.grdArtikel->topLevelItem(0)->childCount(), 6);
    EXPECT_TRUE(dlg.grdArtikel->topLevelItem(0)->isExpanded());
    EXPECT_EQ(dlg.grdArtikel->topLevelItem(0)->child(0)->text(2), "0,29");
    // The rows of one article share a shade, the next article takes the other.
    const QTreeWidgetItem *bilder = dlg.grdArtikel->topLevelItem(0);
    EXPECT_EQ(bilder->child(1)->background(1).color(), bilder->child(0)->background(1).color());
    EXPECT_EQ(bilder->child(3)->background(1).color(), TFrmPreisliste::ShadeColour(TFrmPreisliste::kHell));
    EXPECT_EQ(bilder->child(4)->background(1).color(), TFrmPreisliste::ShadeColour(TFrmPreisliste::kDunkel));
    EXPECT_NE(TFrmPreisliste::ShadeColour(TFrmPreisliste::kHell), TFrmPreisliste::ShadeColour(TFrmPreisliste::kDunkel));
    // The low byte is red: 2280703 is 0x22CCFF, so red is FF, green CC and blue 22.
    EXPECT_EQ(TFrmPreisliste::WindowsColor(2280703), QColor(0xFF, 0xCC, 0x22));
}

// Every text of the list stands out from its row (contrast at least 4.5:1),
// headings included; nothing is shortened; rows and buttons are a finger's
// target; the list follows a dragging finger.
TEST_F(PriceList, ReadableAndTouchSized)
{
    TFrmPreisliste dlg(nullptr, m_dir.path());
    dlg.LoadArtikel();
    // Widths, heights and visualItemRect are only meaningful once the window is shown and its
    // pending layout events have run.
    dlg.show();
    QCoreApplication::processEvents();
    const int touch = dlg.Look().minTouch;
    QTreeWidget *grid = dlg.grdArtikel;
    int rows = 0;
    for (QTreeWidgetItemIterator it(grid); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (item->text(c).isEmpty())
                continue;
            EXPECT_GE(ContrastRatio(item->foreground(c).color(), item->background(c).color()), 4.5)
                << item->text(c).toStdString();
            // Column 1 and the group name in column 0 are exempt: their text may be wider than the
            // column.
            if (c != 1 && !(item->parent() == nullptr && c == 0)) {
                EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(item->text(c)))
                    << item->text(c).toStdString();
            }
        }
        EXPECT_GE(grid->visualItemRect(item).height(), touch) << item->text(0).toStdString();
        ++rows;
    }
    // Seven list rows and two group rows, as the iterator visits both; the count also shows that
    // the checks above ran at all.
    EXPECT_EQ(rows, 9);
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(grid->header()->sectionSize(c),
                  grid->header()->fontMetrics().horizontalAdvance(grid->headerItem()->text(c)))
            << grid->headerItem()->text(c).toStdString();
    for (QPushButton *b : {dlg.btnDetails, dlg.btnClose}) {
        EXPECT_GE(b->height(), touch);
        EXPECT_FALSE(b->text().contains(u'&'));
    }
    EXPECT_TRUE(HasTouchScrolling(grid));
    EXPECT_EQ(dlg.Title(), "Preisliste");
}

TEST_F(PriceList, ListsLimitTheRows)
{
    TFrmPreisliste dlg(nullptr, m_dir.path());
    // A number given twice yields one row and an unknown one none. Each load replaces the rows
    // before; an empty list shows nothing, whereas LoadArtikel() without a list shows every
    // article.
    dlg.LoadArtikel(QStringList{"111", "UNBEKANNT", "111"});
    ASSERT_EQ(dlg.Zeilen().size(), 1u);
    EXPECT_EQ(dlg.Zeilen()[0].ArtikelNr, "111");
    dlg.LoadArtikel(QStringList{});
    EXPECT_TRUE(dlg.Zeilen().empty());
    EXPECT_EQ(dlg.grdArtikel->topLevelItemCount(), 0);
    // Read as 150 and 110: the quotes go, and the blanks and last comma add no entry. That makes 1
    // + 4 rows, with 150 last because the order follows the groups.
    dlg.LoadArtikelCommaText("\"150\",110  ,");
    ASSERT_EQ(dlg.Zeilen().size(), 5u);
    EXPECT_EQ(dlg.Zeilen().back().ArtikelNr, "150");
    dlg.LoadArtikelCommaText("");
    EXPECT_TRUE(dlg.Zeilen().empty());
}

TEST_F(PriceList, CommaText)
{
    // Blanks part entries just as commas do unless quoted, and empty entries are dropped.
    EXPECT_EQ(TFrmPreisliste::SplitCommaText("1,2 3"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(TFrmPreisliste::SplitCommaText("\"a b\",c"), (QStringList{"a b", "c"}));
    EXPECT_EQ(TFrmPreisliste::SplitCommaText(" , "), QStringList{});
}

TEST_F(PriceList, PromotionTexts)
{
    EXPECT_EQ(TFrmPreisliste::AktionText(Aktion(1, R::aprWert, 1.5)), "für jedes Stück: EUR 1,50 Abzug vom Stückpreis");
    EXPECT_EQ(TFrmPreisliste::AktionText(Aktion(4, R::aprBetrag, 1234.5)), "jedes 4. Stück: EUR 1.234,50 statt Stückpreis");
    // 12.5 is rounded up to 13, not to the even 12, and the text ends in a blank.
    EXPECT_EQ(TFrmPreisliste::AktionText(Aktion(2, R::aprProzent, 12.5)), "jedes 2. Stück: 13% Nachlass ");
    try {
        TFrmPreisliste::AktionText(Aktion(0, R::aprProzent, 10));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Unsupported value 0 for AAktion.Intervall");
    }
    // A catalogue built in code can hold one; the loading stops with the error.
    const auto k = MakeKatalog({{"X", 1, {}, {Aktion(0, R::aprWert, 1)}}});
    KatalogGuard guard(k);
    TFrmPreisliste dlg(nullptr, m_dir.path());
    EXPECT_THROW(dlg.LoadArtikel(), Exception);
}

TEST_F(PriceList, InfoShowsTheDetailsPageOnlyOnArticleRows)
{
    QStringList shown;
    // Stands in for showing the help window and notes the page it would show. The calls that must
    // show nothing come first, so the list can be checked for emptiness before the one that
    // counts.
    TFrmHelp::SetShowHook([&](TFrmHelp &help) {
        shown << help.CurrentPath();
        return 1;
    });
    TFrmPreisliste dlg(nullptr, m_dir.path());
    dlg.LoadArtikel();
    QTreeWidgetItem *group = dlg.grdArtikel->topLevelItem(0);
    dlg.grdArtikel->setCurrentItem(group->child(1)); // promotion row
    dlg.btnDetailsClick();
    dlg.grdArtikel->setCurrentItem(group->child(4)); // article without details
    dlg.btnDetailsClick();
    dlg.grdArtikel->setCurrentItem(group);
    dlg.btnDetailsClick();
    EXPECT_TRUE(shown.isEmpty());
    dlg.grdArtikel->setCurrentItem(group->child(0));
    dlg.btnDetailsClick();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith("sub/110.html")) << shown[0].toStdString();
}

} // namespace

}  // namespace tst_pricelist
