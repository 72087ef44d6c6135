// The wizard's first step: a button per offered category, the products of the
// pressed one, the choice of a category or a product, help per category, and
// the tabs of "registerProducts".

#include "plugin/common/gui/ufrapluginpreislisteproduktlist.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "../engine/pluginenginesupport.h"
#include "pricemaster.h"
#include "wizardskin.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace tst_categorystep {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// Runs the wizard's category step against a skin layout generated as XML and a small product list.
// Button and CategoryLayout write the layout, Category and Product the data, and the fixture's
// Make puts them together into an activated step. The tests then press skin buttons through the
// driver and read back visibility, button states and the choices that OnSelect has recorded.
// Settings, article repository and help hook are shared between tests, so SetUp and TearDown have
// to set and clear them in pairs.
QString Button(const QString &name, int x, int y)
{
    return QStringLiteral("<control name=\"%1\" image=\"@test[0,0]\"><position X=\"%2\" Y=\"%3\" width=\"40\" height=\"20\"/></control>")
        .arg(name)
        .arg(x)
        .arg(y);
}

// The buttons, the product list and the preview are there in both forms. With tabs, KAL and FBU
// belong to T1 and KRT to T2, and T1 is shown first, so a category can be out of sight for two
// reasons: its tab is not the current one, or it is not offered.
QString CategoryLayout(bool tabs)
{
    QString elements = Button(QStringLiteral("btnProduktKategorieKAL"), 10, 10)
                       + Button(QStringLiteral("btnProduktKategorieFBU"), 60, 10)
                       + Button(QStringLiteral("btnProduktKategorieKRT"), 110, 10)
                       + Button(QStringLiteral("btnProduktKategorieHelp"), 10, 250)
                       + Button(QStringLiteral("btnProduktKategorieAuswahl"), 60, 250)
                       + QStringLiteral("<control name=\"FraProduktList\"><position X=\"10\" Y=\"40\" width=\"300\" height=\"150\"/>"
                                        "<properties><property name=\"column.bezeichnung.width\" value=\"180\"/></properties></control>"
                                        "<control name=\"imgProduktPreview\"><position X=\"320\" Y=\"40\" width=\"60\" height=\"60\"/></control>");
    if (tabs)
        elements += QStringLiteral("<button name=\"btnTab1\" image=\"@test[0,0]\"><position X=\"200\" Y=\"250\" width=\"40\" height=\"20\"/></button>"
                                   "<button name=\"btnTab2\" image=\"@test[0,0]\"><position X=\"250\" Y=\"250\" width=\"40\" height=\"20\"/></button>"
                                   "<tabControl name=\"registerProducts\" initialState=\"T1\"><states>"
                                   "<state id=\"T1\" button=\"btnTab1\"><controls><control name=\"btnProduktKategorieKAL\"/>"
                                   "<control name=\"btnProduktKategorieFBU\"/></controls></state>"
                                   "<state id=\"T2\" button=\"btnTab2\"><controls><control name=\"btnProduktKategorieKRT\"/></controls></state>"
                                   "</states></tabControl>");
    return QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
                          "<ressources><map name=\"test\" file=\"test.png\"/></ressources><elements>")
           + elements + QStringLiteral("</elements></skin>");
}

// The title equals the id, since the tests tell categories apart by id or address only.
TPluginProduktKategorie Category(const char *id)
{
    TPluginProduktKategorie c;
    c.Id = QString::fromLatin1(id);
    c.Title = c.Id;
    return c;
}

TPluginProdukt Product(const char *category, const char *article)
{
    TPluginProdukt p;
    p.Category = QString::fromLatin1(category);
    p.ArtikelNr = QString::fromLatin1(article);
    return p;
}

struct CategoryStep : ::testing::Test
{
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        // The step offers a category only if the master has one of its articles, so the repository
        // must be filled before Make runs.
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        // Only pointers to the fixture's categories are stored, which is why tests can compare a
        // selection by address.
        for (const auto *c : {&kal, &fbu, &krt})
            data.Categories.push_back(c);
    }
    // The step goes first, while the catalogue it was built with is still set. The empty catalogue
    // and the cleared hook keep one test's state out of the next.
    void TearDown() override
    {
        step.reset();
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
        // The hook of the help test refers to that test's local list, which is gone by now.
        TFrmHelp::SetShowHook(nullptr);
    }
    // Call it once per test, after any change to data that the step should find when it starts. A
    // test that needs its own layout name passes it as configured.
    void Make(bool tabs, const QString &configured = QString())
    {
        // Written first, because the step looks for its layout file from its constructor on.
        skin.WriteLayout(QStringLiteral("layout_produktkategorie.xml"), CategoryLayout(tabs));
        window.resize(400, 300);
        step = std::make_unique<TFraPluginProduktKategorieAuswahl>(&window, configured);
        step->resize(400, 300);
        step->ProduktKategorieList = {&kal, &fbu, &krt};
        // The step receives addresses of the vector's elements. They stay valid because products
        // is const and so never grows.
        for (const auto &p : products)
            step->ProduktList.push_back(&p);
        step->WizardData = &data;
        // Records each choice as "category/article" with "-" for a part that is not set: "KAL/300"
        // is a category with a product, "KRT/-" a category alone.
        step->OnSelect = [this](TFraPluginProduktKategorieAuswahl *s) {
            chosen << (s->ChosenKategorie() ? s->ChosenKategorie()->Id : QStringLiteral("-")) + u'/'
                          + (s->ChosenProdukt() ? s->ChosenProdukt()->ArtikelNr : QStringLiteral("-"));
        };
        // Initialize comes after the lists, the wizard data and the callback are set, and Activate
        // after the window is shown, because the tests ask for real visibility.
        step->Initialize();
        window.show();
        step->Activate();
        driver = std::make_unique<TSkinDriver>(step.get());
    }
    // The result of Find is used without a check, so the name must be one that CategoryLayout
    // writes.
    bool Visible(const char *name) { return driver->Find(QString::fromLatin1(name))->Visible; }

    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    test::PluginTestStation station;
    test::WizardSkin skin;
    TPluginProduktKategorie kal = Category("KAL");
    TPluginProduktKategorie fbu = Category("FBU");
    TPluginProduktKategorie krt = Category("KRT");
    // KAL has two products, so a test can move the selection to another row. 424242 is not in the
    // master, which leaves FBU without anything to offer.
    const std::vector<TPluginProdukt> products{Product("KAL", "300"), Product("KAL", "340"), Product("FBU", "424242"),
                                               Product("KRT", "330")};
    TPluginKonfigurationWizardData data;
    QWidget window;
    // Owned here although window is its Qt parent. It is destroyed before window, both by TearDown
    // and by the order of the fields, and so is not deleted a second time by the parent.
    std::unique_ptr<TFraPluginProduktKategorieAuswahl> step;
    std::unique_ptr<TSkinDriver> driver;
    QStringList chosen;
};

TEST_F(CategoryStep, OnlyCategoriesWithProductsInTheMasterAreOffered)
{
    Make(false);
    EXPECT_EQ(step->SkinFile, QStringLiteral("layout_produktkategorie.xml"));
    EXPECT_TRUE(Visible("btnProduktKategorieKAL"));
    EXPECT_FALSE(Visible("btnProduktKategorieFBU")) << "its only product names a missing article";
    EXPECT_TRUE(Visible("btnProduktKategorieKRT"));
    EXPECT_FALSE(step->FraProduktList->isVisible());
    // Help and "Auswahl" both need a category; with none pressed and no earlier choice in the
    // wizard data they stay disabled.
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorieHelp")), QStringLiteral("disabled"));
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorieAuswahl")), QStringLiteral("disabled"));
}

TEST_F(CategoryStep, AConfiguredLayoutIsTakenOnlyWhenItExists)
{
    skin.WriteLayout(QStringLiteral("eigene.xml"), CategoryLayout(false));
    struct Case
    {
        const char *configured;
        const char *used;
    };
    // A name that does not exist, one that leads out of the layout folder and an empty one all
    // fall back to the standard layout. Only the chosen name is compared, so the standard file
    // need not be written here.
    for (const Case &c : {Case{"eigene.xml", "eigene.xml"}, Case{"fehlt.xml", "layout_produktkategorie.xml"},
                          Case{"../eigene.xml", "layout_produktkategorie.xml"}, Case{"", "layout_produktkategorie.xml"}}) {
        // Neither Initialize nor Activate is called: the constructor alone settles which layout is
        // used.
        TFraPluginProduktKategorieAuswahl probe(nullptr, QString::fromLatin1(c.configured));
        EXPECT_EQ(probe.SkinFile, QString::fromLatin1(c.used)) << c.configured;
    }
}

TEST_F(CategoryStep, PressingACategoryShowsItsProductsAndASecondPressChoosesIt)
{
    Make(false);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieKAL")));
    EXPECT_EQ(step->SelectedKategorie(), &kal);
    EXPECT_TRUE(step->FraProduktList->isVisible());
    EXPECT_TRUE(step->imgProduktPreview->isVisible());
    // Row 0 is article 300, the first KAL product in the list; column 1 holds its name as the
    // master gives it.
    EXPECT_EQ(step->FraProduktList->cdsProdukte->index(0, 1).data().toString(), QStringLiteral("Kalender A4"));
    // The skin's product column width gives way where the list is narrower,
    // so the prices stay in sight: both columns within the list's width.
    const QTableView *grid = step->FraProduktList->grdProdukte;
    EXPECT_LE(grid->columnWidth(1) + grid->columnWidth(2), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorieHelp")), QStringLiteral("normal"));
    // The first press only selects; OnSelect has not been called yet.
    EXPECT_TRUE(chosen.isEmpty());

    // The second press chooses the category with the product row shown chosen
    // (the first one until another is tapped).
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieKAL")));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("KAL/300")});
    // A tapped row is the product "Auswahl" designs.
    step->FraProduktList->SelectProdukt(1);
    // Row 1 was selected just before. Rows count from 0, so this is the second KAL product, 340.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieAuswahl")));
    EXPECT_EQ(chosen.last(), QStringLiteral("KAL/340"));

    // A double-clicked product is chosen with its own category.
    step->FraProduktList->SelectProdukt(1);
    step->ProductDblClick();
    EXPECT_EQ(chosen.last(), QStringLiteral("KAL/340"));
}

TEST_F(CategoryStep, WithoutASelectionTheEarlierChoiceCanBeTakenAgain)
{
    // Set before Make, so the step already finds the earlier choice when it is initialised.
    data.ChosenKategorie = &krt;
    Make(false);
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorieAuswahl")), QStringLiteral("normal"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieAuswahl")));
    // Only a category was chosen earlier, so the product part stays "-".
    EXPECT_EQ(chosen, QStringList{QStringLiteral("KRT/-")});
}

TEST_F(CategoryStep, HelpShowsTheCategorysPage)
{
    Make(false);
    QStringList shown;
    // Takes the place of showing the help window: it notes the page and returns at once, so the
    // test does not wait for a user.
    TFrmHelp::SetShowHook([&](TFrmHelp &h) {
        shown << h.CurrentPath();
        return int(mrOk);
    });
    // The file name is "produktkategorie" followed by the category's id, which gives
    // "produktkategorieKAL.htm" for KAL.
    const QString page = TPluginApplicationSettings::Instance().GetHelpDirectory() + QStringLiteral("produktkategorieKAL.htm");
    QDir().mkpath(TPluginApplicationSettings::Instance().GetHelpDirectory());
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body>Kalender</body></html>");
    // Closed before the button is pressed, so the page is completely on disk when help looks for
    // it.
    f.close();
    // The help button is enabled only once a category is selected, so this press has to come
    // first.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieKAL")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieHelp")));
    EXPECT_EQ(shown, QStringList{page});
}

TEST_F(CategoryStep, TabsHideUnofferedCategoriesAndATabChangeClearsTheSelection)
{
    Make(true);
    EXPECT_TRUE(Visible("btnProduktKategorieKAL"));
    EXPECT_FALSE(Visible("btnProduktKategorieFBU")) << "hidden although its tab is shown";
    EXPECT_FALSE(Visible("btnProduktKategorieKRT")) << "on the other tab";

    ASSERT_TRUE(driver->Press(QStringLiteral("btnProduktKategorieKAL")));
    ASSERT_TRUE(step->FraProduktList->isVisible());
    ASSERT_TRUE(driver->Press(QStringLiteral("btnTab2")));
    // The selected category belongs to the tab that was left, so selection, list and preview all
    // go with it.
    EXPECT_EQ(step->SelectedKategorie(), nullptr);
    EXPECT_FALSE(step->FraProduktList->isVisible());
    EXPECT_FALSE(step->imgProduktPreview->isVisible());
    ASSERT_TRUE(driver->Press(QStringLiteral("btnTab1")));
    // Going back to T1 shows that tab's controls again, but must not bring back a category that is
    // not offered.
    EXPECT_FALSE(Visible("btnProduktKategorieFBU"));

    // Choosing a category in code turns to its tab.
    step->SelectKategorie(&krt);
    EXPECT_TRUE(Visible("btnProduktKategorieKRT"));
    EXPECT_FALSE(Visible("btnProduktKategorieKAL"));
    // A tab pressed by the user clears the selection, while the turn made by SelectKategorie must
    // leave the new one in place.
    EXPECT_EQ(step->SelectedKategorie(), &krt);
    EXPECT_TRUE(step->FraProduktList->isVisible());
}

}  // namespace tst_categorystep
