// Page counts of the design step: which counts a category's products allow,
// pages and spreads, the page-count combo, the parts of a combination, whether
// the designed pages fit a product, and the dialog that asks for a count.

#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/ufrmpluginkonfigurationpageinsertdlg.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/gui/upluginproduktkombinationnavigator.h"
#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue_fixture.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/uexception.h"
#include "../engine/pluginenginesupport.h"
#include "wizardskin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tst_pagecounts {

using namespace pelvaro;

namespace {

// Checks how page counts travel from catalogue products to the customer's choice and on to the
// price. The helpers build the input: products with their counts, categories with their parts, and
// an article master held in a shared repository. A provider reduces the products to a list of
// counts, and the combo controller offers that list. Going the other way, the analyzer counts the
// pages of the projects built by the PageAnalysis fixture, weighs them against a product and hands
// its data to the price calculation. A Master has to be alive before a provider is built, and
// projects have to exist before an analyzer is initialized.
TPluginProdukt Product(const char *category, const char *article, int pages, int preFilled = 0,
                       std::vector<std::pair<const char *, int>> parts = {}, bool filling = true)
{
    TPluginProdukt p;
    p.Category = QString::fromLatin1(category);
    p.ArtikelNr = QString::fromLatin1(article);
    p.Pages = pages;
    p.PagesPreFilled = preFilled;
    p.PageFilling = filling;
    // Each pair gives one part of a combination its own count, so {"FBU_I", 24} means 24 pages for
    // the inner part, whatever the product's overall Pages says.
    for (const auto &[id, count] : parts) {
        TPluginProduktSeitenAnzahl c;
        c.ContainingCategory = QString::fromLatin1(id);
        c.Pages = count;
        p.PageCounts.push_back(c);
    }
    return p;
}

// The order of contains matters: the navigator test takes the neighbours of a part from it. It
// stays empty for categories used on their own.
TPluginProduktKategorie Category(const char *id, QStringList contains = {})
{
    TPluginProduktKategorie c;
    c.Id = QString::fromLatin1(id);
    c.Contains = std::move(contains);
    return c;
}

// The article master of the catalogue tests (articles 110, 111, 113, 150 ...).
class Master
{
public:
    // The repository is a singleton, so the fixture catalogue is visible to all code run while
    // this object lives. Declare it first in a test, so that it is destroyed last.
    Master() { TArtikelRepository::Instance().SetKatalog(*test::FixtureKatalog()); }
    // Puts an empty catalogue back, so that later tests in the same process do not find the
    // fixture articles.
    ~Master() { TArtikelRepository::Instance().SetKatalog(TArtikelKatalog()); }
};

// Keeps the provider's order. Comparing the result with a literal list therefore checks sorting
// and the removal of duplicates as well as the values.
QList<int> Counts(const TPluginKonfigurationWizardSeitenProvider &p)
{
    QList<int> out;
    for (const auto &c : p.Counts())
        out << c.Count;
    return out;
}

} // namespace

// Runs one product list through several category and part pairs. A count is kept if the product
// belongs to the chosen category and its article is in the master. For a category without parts
// the pre-filled count is added too, even for an unknown article.
TEST(PageCountProvider, BuildTakesTheCountsOfTheCategorysProducts)
{
    Master master;
    const std::vector<TPluginProdukt> products{
        Product("KAL", "110", 36),
        Product("KAL", "111", 24),
        Product("KAL", "113", 36, 12),      // the same count once; its pre-filled count too
        Product("KAL", "424242", 60, 6),    // not in the master: only its pre-filled count
        Product("OTHER", "110", 30),        // another category
        Product("FBU", "110", 0, 0, {{"FBU_I", 24}, {"FBU_U", 2}}),
        Product("FBU", "111", 0, 0, {{"FBU_I", 36}, {"FBU_U", 2}}),
        Product("FBU", "424242", 0, 0, {{"FBU_I", 48}}),
        Product("FBU", "113", 0, 4, {{"FBU_U", 0}}), // no count for the part; pre-filled is the combination's
    };
    // Build takes pointers. They stay valid because products is const and never reallocates while
    // the list is in use.
    std::vector<const TPluginProdukt *> list;
    for (const auto &p : products)
        list.push_back(&p);
    struct Case
    {
        // The category the customer picked, which selects the products by their Category.
        TPluginProduktKategorie chosen;
        // The category whose pages are being counted: the chosen one itself, or one of its parts,
        // which selects the entry in a product's PageCounts.
        TPluginProduktKategorie part;
        QList<int> counts;
    };
    // For KAL, 36 occurs twice but is listed once, 12 and 6 come from pre-filled pages, and 60
    // drops out with its unknown article. For FBU_I, 48 drops out for the same reason, and the
    // pre-filled 4 of article 113 is not credited to any part.
    const Case cases[] = {
        {Category("KAL"), Category("KAL"), {6, 12, 24, 36}},
        {Category("FBU", {"FBU_U", "FBU_I"}), Category("FBU_I"), {24, 36}},
        {Category("FBU", {"FBU_U", "FBU_I"}), Category("FBU_U"), {2}},
        {Category("NONE"), Category("NONE"), {}},
    };
    for (const Case &c : cases) {
        TPluginKonfigurationWizardSeitenProvider provider;
        provider.Build(c.chosen, c.part, list, 2, QString());
        EXPECT_EQ(Counts(provider), c.counts) << c.chosen.Id.toStdString() << "/" << c.part.Id.toStdString();
        // Discrete means there is a fixed list to choose from, so it has to be false for the
        // category without products.
        EXPECT_EQ(provider.Discrete(), !c.counts.isEmpty()) << c.chosen.Id.toStdString();
    }

    // No product fills its pages: the counts are only the range's limits.
    const TPluginProdukt loose = Product("KAL", "110", 24, 0, {}, false);
    // The single product has PageFilling off. Its count of 24 must neither make the provider
    // discrete nor be returned as a next count, although 24 is above the 1 asked for.
    TPluginKonfigurationWizardSeitenProvider provider;
    provider.Build(Category("KAL"), Category("KAL"), {&loose}, 1, QString());
    EXPECT_FALSE(provider.Discrete());
    int next = 0;
    EXPECT_FALSE(provider.GetNextPageCount(1, next));
}

// Covers the conversion between pages and layouts, with two pages per layout and with one, then
// the behaviour of a provider that was never built.
TEST(PageCountProvider, PagesSpreadsAndTheNextCount)
{
    Master master;
    const std::vector<TPluginProdukt> products{Product("KAL", "110", 48), Product("KAL", "111", 24),
                                               Product("KAL", "113", 36)};
    std::vector<const TPluginProdukt *> list{&products[0], &products[1], &products[2]};
    TPluginKonfigurationWizardSeitenProvider spreads;
    spreads.Build(Category("KAL"), Category("KAL"), list, 2, QString());
    // With two pages per layout, the first and the last spread carry one page each, so 24 pages
    // need 24 / 2 + 1 = 13 spreads and 48 pages need 25.
    EXPECT_EQ(spreads.GetLayoutsMin(), 13);
    EXPECT_EQ(spreads.GetLayoutsMax(), 25);
    // An odd count rounds down before the extra spread is added: 25 / 2 = 12, plus 1 gives 13.
    // Back again, 13 spreads hold (13 - 1) * 2 = 24 pages, so the round trip does not preserve 25.
    EXPECT_EQ(spreads.PagesToLayouts(25), 13);
    EXPECT_EQ(spreads.LayoutsToPages(13), 24);
    EXPECT_EQ(spreads.GetPagesText(), QStringLiteral("24,36,48"));
    struct Case
    {
        int pages;
        bool found;
        int next;
    };
    // The next count is the smallest one above the argument: 36 leads to 48, and 1 leads to 24.
    // Nothing follows the largest count, and the output value is then left unchecked.
    for (const Case &c : {Case{36, true, 48}, Case{1, true, 24}, Case{48, false, 0}}) {
        int next = 0;
        EXPECT_EQ(spreads.GetNextPageCount(c.pages, next), c.found) << c.pages;
        if (c.found) {
            EXPECT_EQ(next, c.next);
        }
    }
    TPluginKonfigurationWizardSeitenProvider single;
    single.Build(Category("KAL"), Category("KAL"), list, 1, QString());
    EXPECT_EQ(single.GetLayoutsMin(), 24);
    // With one page per layout the two numbers are the same, without the extra spread.
    EXPECT_EQ(single.LayoutsToPages(13), 13);

    TPluginKonfigurationWizardSeitenProvider none;
    EXPECT_EQ(none.GetPagesText(), QString());
    EXPECT_FALSE(none.IsValidPageCount(24));
    // Without counts there is no maximum to convert, so the call must throw. The expected text
    // names GetPagesMax because the layout limit is derived from the page limit. FAIL returns from
    // the test, so reaching it also skips the checks below.
    try {
        none.GetLayoutsMax();
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e),
                  QStringLiteral("TPluginKonfigurationWizardSeitenProvider.GetPagesMax: no seitenanzahl defined"));
    }
    EXPECT_THROW(none.GetPagesMin(), Exception);
}

TEST(PageCountCombo, ItemsAndWhoHearsTheChange)
{
    Master master;
    test::WizardSkin skin;
    const std::vector<TPluginProdukt> products{Product("KAL", "110", 24), Product("KAL", "111", 36),
                                               Product("KAL", "113", 48)};
    std::vector<const TPluginProdukt *> list{&products[0], &products[1], &products[2]};
    TPluginKonfigurationWizardSeitenProvider provider;
    provider.Build(Category("KAL"), Category("KAL"), list, 2, QString());

    QComboBox combo;
    combo.resize(120, 40);
    TFraPluginKonfigurationSeitenAnzahlAuswahlController controller;
    int changes = 0;
    // Counts the notifications. The handler is attached before Initialize so that a notification
    // sent while the items are being filled would be noticed.
    controller.OnChange = [&] { ++changes; };
    // The combo is never shown and no skin is passed, a combination the next test expects
    // IsVisible to deny. The check is switched off so that the choice can be tested without a
    // window.
    controller.VisibilityCheck = false;
    controller.Initialize(&combo, provider, nullptr);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("24 Seiten"));
    EXPECT_EQ(changes, 0) << "filling is no change";
    EXPECT_EQ(controller.GetPageCount(), 0) << "nor a choice";

    struct Step
    {
        const char *what;
        std::function<void()> act;
        int pageCount;
        int changes;
    };
    // The steps build on each other, and the last column is a running total. SetPageCount never
    // notifies, and a count that is not offered clears the choice. SelectPageCount notifies only
    // when the choice really changes, and a count that is not offered leaves 48 in place. Index 0
    // is 24 because the items are in ascending order.
    const Step steps[] = {
        {"set 36", [&] { controller.SetPageCount(36); }, 36, 0},
        {"set 30 (not offered)", [&] { controller.SetPageCount(30); }, 0, 0},
        {"select 48", [&] { controller.SelectPageCount(48); }, 48, 1},
        {"select 48 again", [&] { controller.SelectPageCount(48); }, 48, 1},
        {"select 30 (not offered)", [&] { controller.SelectPageCount(30); }, 48, 1},
        {"the customer picks 24", [&] { combo.setCurrentIndex(0); }, 24, 2},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(controller.GetPageCount(), s.pageCount) << s.what;
        EXPECT_EQ(changes, s.changes) << s.what;
    }

    TPluginKonfigurationWizardSeitenProvider sheets;
    sheets.Build(Category("KAL"), Category("KAL"), list, 2, QStringLiteral("Blatt"));
    // Refilling swaps the word after the number but keeps the numbers, and like the first filling
    // it must not notify: the total stays at 2.
    controller.FillItems(sheets);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("48 Blatt"));
    EXPECT_EQ(changes, 2);
}

// Visibility is decided from the hidden flag, the size and the skin's tabs together. A combo
// without a size still counts if a tab of the skin lists it, because a tab that is not active may
// be the reason it takes no space.
TEST(PageCountCombo, ACountsAsShownWhenSizedOrOnATabOfTheSkin)
{
    test::WizardSkin skin;
    const QString layout = skin.WriteLayout(
        QStringLiteral("design.xml"),
        QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
                       "<ressources><map name=\"test\" file=\"test.png\"/></ressources><elements>"
                       "<button name=\"btnTab\" image=\"@test[0,0]\"><position X=\"0\" Y=\"0\" width=\"40\" height=\"20\"/></button>"
                       "<control name=\"cbxSeitenanzahl\"><position X=\"10\" Y=\"40\" width=\"120\" height=\"30\"/></control>"
                       "<tabControl name=\"tabPages\" initialState=\"S\"><states><state id=\"S\" button=\"btnTab\">"
                       "<controls><control name=\"cbxSeitenanzahl\"/></controls></state></states></tabControl>"
                       "</elements></skin>"));
    QWidget page;
    page.resize(400, 300);
    auto *paintbox = new TSkinGuiPaintbox(&page);
    paintbox->setObjectName(QStringLiteral("pbxSkinGui"));
    auto *combo = new QComboBox(&page);
    // The name ties the widget to the control of the same name in the layout, where it is also
    // listed on the tab. The other combo's name does not occur there.
    combo->setObjectName(QStringLiteral("cbxSeitenanzahl"));
    auto *loose = new QComboBox(&page);
    loose->setObjectName(QStringLiteral("cbxLoose"));
    TSkinController controller;
    controller.ApplySkin(&page, layout);
    TPluginKonfigurationWizardSeitenProvider provider;
    struct Case
    {
        const char *what;
        QComboBox *combo;
        QSize size;
        bool hidden;
        TSkinController *skin;
        bool visible;
    };
    const Case cases[] = {
        {"sized", combo, {120, 30}, false, &controller, true},
        {"hidden", combo, {120, 30}, true, &controller, false},
        {"no size, on a tab", combo, {0, 0}, false, &controller, true},
        {"no size, on no tab", loose, {0, 0}, false, &controller, false},
        {"without skin", combo, {120, 30}, false, nullptr, false},
    };
    // The page itself is never shown, so Qt's isVisible would be false for every case. What
    // differs is the explicit hidden flag set here. The combos are shared between cases, so size
    // and flag are set anew each time.
    for (const Case &c : cases) {
        c.combo->resize(c.size);
        c.combo->setVisible(!c.hidden);
        TFraPluginKonfigurationSeitenAnzahlAuswahlController counts;
        counts.Initialize(c.combo, provider, c.skin);
        EXPECT_EQ(counts.IsVisible(), c.visible) << c.what;
    }
    controller.ClearSkin();
}

// Neighbours follow the order of the parts in the category, and identifiers are compared with
// case, so "fbu_i" finds none. Whether it is a combination depends on the category alone: an
// unknown current part still gives true, while a category with a single part gives false.
TEST(CombinationNavigator, NeighbouringParts)
{
    const TPluginProduktKategorie book = Category("FBU", {"FBU_U", "FBU_I", "FBU_R"});
    struct Case
    {
        const char *current;
        const char *previous;
        const char *next;
    };
    const Case cases[] = {
        {"FBU_U", "", "FBU_I"}, {"FBU_I", "FBU_U", "FBU_R"}, {"FBU_R", "FBU_I", ""}, {"KAL", "", ""}, {"fbu_i", "", ""}};
    TPluginProduktKombinationNavigator navigator;
    for (const Case &c : cases) {
        navigator.Initialize(&book, QString::fromLatin1(c.current));
        // Both outputs start with a marker, so the test notices if a missing neighbour leaves the
        // old text standing instead of clearing it.
        QString previous = QStringLiteral("stale");
        QString next = QStringLiteral("stale");
        navigator.GetPrevious(previous);
        navigator.GetNext(next);
        EXPECT_EQ(previous, QString::fromLatin1(c.previous)) << c.current;
        EXPECT_EQ(next, QString::fromLatin1(c.next)) << c.current;
        // An empty expected string has a zero first character, which stands for no neighbour.
        EXPECT_EQ(navigator.HasPrevious(), *c.previous != 0) << c.current;
        EXPECT_EQ(navigator.HasNext(), *c.next != 0) << c.current;
        EXPECT_TRUE(navigator.IsCombination());
    }
    const TPluginProduktKategorie single = Category("KAL", {"KAL_X"});
    navigator.Initialize(&single, QStringLiteral("KAL_X"));
    EXPECT_FALSE(navigator.IsCombination());
}

// The settings type handed to CreateInstance in the fixture. The friend line opens its non-public
// members to TApplicationSettings.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

struct PageAnalysis : ::testing::Test
{
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<TestRoot>();
        // Set explicitly so that undesigned cover pages are not counted as designed.
        cover.IgnoreEmptyPages = false;
    }

    // A project of the category with layouts whose sides are all enabled,
    // each side designed (an image area with a file) when listed.
    TPluginKonfigurationWizardProjectData *Project(const TPluginProduktKategorie &category, bool doubleSided,
                                                   int layouts, QList<int> designedSides = {})
    {
        // The project stays in data, and callers only borrow the returned pointer. It refers to
        // the given category rather than a copy, so a test can change a flag on the category later
        // and have the analyzer see it.
        auto *project = data.AddProject(&category);
        project->Definition().Sided =
            doubleSided ? TPluginProjektPageLayoutSideMode::smDouble : TPluginProjektPageLayoutSideMode::smSingle;
        project->Definition().Width = 1000;
        // Numbers the sides across all layouts, not per layout. In double-sided projects layout i
        // has the sides 2i and 2i + 1, and in single-sided ones just side i. So {1} with two
        // single layouts designs the second one.
        int side = 0;
        for (int i = 0; i < layouts; ++i) {
            auto layout = std::make_unique<TPluginProjektPageLayout>();
            layout->Id = QStringLiteral("p%1").arg(i);
            layout->SetSided(project->Definition().Sided);
            for (const auto &s : layout->Sides)
                s->Enabled = true;
            const QList<TPluginProjektPageLayoutSideType> sides =
                doubleSided ? QList{TPluginProjektPageLayoutSideType::stLeft, TPluginProjektPageLayoutSideType::stRight}
                            : QList{TPluginProjektPageLayoutSideType::stSingle};
            for (TPluginProjektPageLayoutSideType type : sides) {
                if (designedSides.contains(side)) {
                    auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
                    area->FileName = QStringLiteral("bild.jpg");
                    // The definition is 1000 wide, so an area at 1200 starts on the right-hand
                    // page and one at 100 on the left. OwnerSide has to agree with the position.
                    area->Left = type == TPluginProjektPageLayoutSideType::stRight ? 1200 : 100;
                    area->Width = 300;
                    area->OwnerSide = type;
                    layout->AddArea(std::move(area), false);
                }
                ++side;
            }
            project->PageLayouts.push_back(std::move(layout));
        }
        return project;
    }

    test::PluginTestStation station;
    // The categories are declared before data, so they are destroyed after the projects that point
    // to them.
    TPluginProduktKategorie cover = Category("FBU_U");
    TPluginProduktKategorie inner = Category("FBU_I");
    TPluginKonfigurationWizardData data;
};

TEST_F(PageAnalysis, PagesAndDesignedPagesOfEachProject)
{
    // 13 empty spreads whose outer sides are disabled: 24 pages, none designed.
    auto *book = Project(inner, true, 13);
    // The outer sides drop out: 13 * 2 - 2 = 24 pages. The price test leaves them enabled and
    // still expects 30 pages from 16 spreads, so the count does not depend on these flags alone.
    book->PageLayouts.front()->GetSide(TPluginProjektPageLayoutSideType::stLeft)->Enabled = false;
    book->PageLayouts.back()->GetSide(TPluginProjektPageLayoutSideType::stRight)->Enabled = false;
    Project(cover, false, 2, {1});
    TPluginKonfigurationWizardSeitenanalyzer analyzer;
    analyzer.Initialize(&data);
    EXPECT_EQ(analyzer.GetPageInformation(QStringLiteral("FBU_I"))->Pages, 24);
    EXPECT_EQ(analyzer.GetPageInformation(QStringLiteral("FBU_I"))->DesignedPages, 0);
    EXPECT_EQ(analyzer.GetPageInformation(QStringLiteral("FBU_U"))->Pages, 2);
    EXPECT_EQ(analyzer.GetPageInformation(QStringLiteral("FBU_U"))->DesignedPages, 1);
    // The maximum is taken over the projects, here 24 for the inner part against 2 for the cover.
    EXPECT_EQ(analyzer.GetMaxPages(), 24);
    try {
        analyzer.GetPageInformation(QStringLiteral("fbu_i"));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TPluginKonfigurationWizardSeitenanalyzer.GetPageInformation: "
                                                      "no pageInformation for productCategory fbu_i"));
    }

    // Categories that ignore empty pages count every page as designed.
    inner.IgnoreEmptyPages = true;
    // The counts were taken by Initialize, so they have to be loaded again for the changed flag to
    // show.
    analyzer.LoadProjektSeitenanzahl();
    EXPECT_EQ(analyzer.GetPageInformation(QStringLiteral("FBU_I"))->DesignedPages, 24);
}

// The result 1 stands for a product with too few pages for a part, and 2 for one that is large
// enough but leaves pages undesigned. Only with 2 are the projects that fall short listed.
TEST_F(PageAnalysis, ExecuteTellsWhetherTheProductFits)
{
    TPluginKonfigurationWizardSeitenanalyzer early;
    try {
        early.Execute(Product("FBU", "110", 24));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TPluginKonfigurationWizardSeitenanalyzer.Execute: not initialized"));
    }

    Project(cover, false, 2, {0, 1});     // 2 pages, both designed
    Project(inner, false, 26, {0, 1, 2}); // 26 pages, 3 designed
    TPluginKonfigurationWizardSeitenanalyzer analyzer;
    analyzer.Initialize(&data);
    struct Case
    {
        const char *what;
        TPluginProdukt product;
        int result;
        int shortProjects;
    };
    // In the second case the cover is complete with 2 of 2, but the inner part has 3 designed
    // pages for 26, so one project is short. In the last case the inner part is short too, yet the
    // small cover decides: the result is 1 and the list left by the case before must be empty
    // again.
    const Case cases[] = {
        {"the inner part holds fewer pages", Product("FBU", "110", 0, 0, {{"FBU_U", 1}, {"FBU_I", 24}}), 1, 0},
        {"pages left undesigned", Product("FBU", "110", 0, 0, {{"FBU_U", 2}, {"FBU_I", 26}}), 2, 1},
        {"more pages than designed, not filling", Product("FBU", "110", 0, 0, {{"FBU_U", 2}, {"FBU_I", 30}}, false), 2, 1},
        {"a cover too small, the inner part short", Product("FBU", "110", 0, 0, {{"FBU_U", 1}, {"FBU_I", 30}}), 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(analyzer.Execute(c.product), c.result) << c.what;
        EXPECT_EQ(int(analyzer.ShortProjects().size()), c.shortProjects) << c.what;
    }
    EXPECT_FALSE(analyzer.HasEmptyProjekt());

    // A product asking for pages of a part nobody designed: that part is empty.
    data.Projects.front()->PageLayouts.clear();
    Project(cover, false, 0);
    TPluginKonfigurationWizardSeitenanalyzer fresh;
    fresh.Initialize(&data);
    EXPECT_EQ(fresh.Execute(Product("FBU", "110", 0, 0, {{"FBU_U", 2}, {"FBU_I", 26}})), 2);
    EXPECT_TRUE(fresh.HasEmptyProjekt());
}

// The pages to charge come from the project whose category matches the product, once the
// analyzer's data is attached. Until then the product's pre-filled pages are used.
TEST_F(PageAnalysis, PricesCountThePagesOfTheProductsProject)
{
    Project(inner, true, 16); // 30 pages
    TPluginKonfigurationWizardSeitenanalyzer analyzer;
    analyzer.Initialize(&data);
    TPluginProduktPreisBerechnung calc;
    TPluginProdukt product = Product("FBU_I", "110", 0, 12);
    EXPECT_EQ(calc.GetPages(product), 12) << "without analysis: the pre-filled pages";
    // The analyzer is declared before the calculation and so outlives it.
    calc.Seitenanalyzer = analyzer.Data();
    EXPECT_EQ(calc.GetPages(product), 30);

    TArtikel article;
    article.Price = 10;
    article.PreisPositionsIncluded = 24;
    TArtikel page;
    page.Price = 0.5;
    calc.Execute(product, article, 1, &page);
    // The article's price covers 24 pages, and the project has 30, so six extra pages at 0.5 are
    // added: 10 + 6 * 0.5 = 13.
    EXPECT_DOUBLE_EQ(calc.Preis, 13.0);
    // No project has this category, so there is no page information to price and Execute must
    // throw rather than fall back to the pre-filled pages.
    product.Category = QStringLiteral("FBU_X");
    try {
        calc.Execute(product, article, 1, &page);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TPluginProduktPreisBerechnung.Execute"));
    }
}

TEST(PageInsertDialog, AsksForACountOfUpToThreeDigits)
{
    QStringList messages;
    // Collects message texts instead of opening a box that would wait for a click. The handler is
    // global and refers to the local list, so it has to be removed before the list goes.
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        messages << text;
        return int(mrOk);
    });
    TFrmPluginKonfigurationPageInsertDlg dialog;
    EXPECT_EQ(dialog.Title(), QStringLiteral("Seiten einfügen"));
    EXPECT_EQ(dialog.GetCount(), 1);
    dialog.SetCount(12);
    EXPECT_EQ(dialog.edtAnzahl->text(), QStringLiteral("12"));
    // The validator takes position and text by reference, so both have to be variables. Four
    // digits only need to be not acceptable, since a validator may call them intermediate, while a
    // letter must be refused outright.
    int pos = 0;
    QString text = QStringLiteral("1234");
    EXPECT_NE(dialog.edtAnzahl->validator()->validate(text, pos), QValidator::Acceptable);
    text = QStringLiteral("x");
    EXPECT_EQ(dialog.edtAnzahl->validator()->validate(text, pos), QValidator::Invalid);

    // Clearing from code bypasses the validator, so the button's own check is what has to catch
    // the empty field: it reports the message and does not accept the dialog.
    dialog.edtAnzahl->clear();
    dialog.cxButton1->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Bitte geben Sie eine Anzahl ein.")});
    EXPECT_EQ(dialog.result(), 0) << "still open";

    dialog.SetCount(3);
    dialog.cxButton1->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.GetCount(), 3);
    SetMessageDlgHandler(nullptr);
}

}  // namespace tst_pagecounts
