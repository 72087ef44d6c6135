// The skin's tab control "tabLayout": its states fill the lists they show, and
// the own-templates style swaps the buttons of "layout" and "layoutUser".

#include "choicestep.h"

#include "plugin/common/plugincommonsupport.h"

#include "../../../../gui/skin/skinfixture.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/skin/uskintabcontrolfactory.h"
#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "gui/skin/skindriver.h"

#include <QDir>

namespace pelvaro::test {

namespace tst_layoutauswahltabs_local {

// The two layout buttons share one rectangle at 10,10, so only one of them can usefully be visible
// at a time; the tests check which. The state ids are the names handed to ActivateState, and each
// state's button attribute must match a button declared above it.
const char *kChoiceTabsLayout = R"(<skin>
  <fontcolor>clWhite</fontcolor>
  <backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="Test" file="test.png"/></ressources>
  <elements>
    <button name="btnTabLayout" image="@test[0,0]"><position X="10" Y="10" width="40" height="20"/></button>
    <button name="btnTabLayoutUser" image="@test[0,0]"><position X="10" Y="10" width="40" height="20"/></button>
    <button name="btnTabBackground" image="@test[0,0]"><position X="60" Y="10" width="40" height="20"/></button>
    <button name="btnTabBorder" image="@test[0,0]"><position X="110" Y="10" width="40" height="20"/></button>
    <tabControl name="tabLayout" initialState="layout">
      <states>
        <state id="layout" button="btnTabLayout"/>
        <state id="layoutUser" button="btnTabLayoutUser"/>
        <state id="background" button="btnTabBackground"/>
        <state id="border" button="btnTabBorder"/>
      </states>
    </tabControl>
  </elements>
</skin>)";

// Binds a fresh ChoiceStep to a real skin page for each test. Tests change the state or the style
// through the step, then read the tile counts and the button visibility that follow.
class ChoiceTabs : public SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        MakePage();
        m_parent->show();
        Apply(WriteLayout(QStringLiteral("layout_konfiguration.xml"), QString::fromLatin1(kChoiceTabsLayout)));
        step = std::make_unique<ChoiceStep>();
        step->controller.SetSkinController(m_controller.get());
        // The layout is applied and the controller handed over before this call, because the tab
        // control it binds comes from the applied skin.
        step->controller.RebindTabControl();
        driver = std::make_unique<TSkinDriver>(m_page);
    }
    void TearDown() override
    {
        // The driver and the step go before the base fixture is torn down: the driver was built on
        // m_page, and the step's controller was given a raw pointer to m_controller.
        driver.reset();
        step.reset();
        SkinFixture::TearDown();
    }
    // Looks the button up anew at each call, so it reports the present state. The name must exist
    // in the layout, as the result of Find is used unchecked.
    bool ButtonVisible(const char *name) { return driver->Find(QString::fromLatin1(name))->IsVisible(); }

    std::unique_ptr<ChoiceStep> step;
    std::unique_ptr<TSkinDriver> driver;
};

} // namespace tst_layoutauswahltabs_local
using namespace tst_layoutauswahltabs_local;

TEST_F(ChoiceTabs, StatesFillTheListsTheyShow)
{
    ASSERT_NE(step->controller.TabControl(), nullptr);
    // Background: the backgrounds of the template layout of the side shown.
    step->controller.TabControl()->ActivateState("background");
    ASSERT_EQ(step->backgrounds->TileCount(), 1);
    EXPECT_EQ(step->backgrounds->ShownLayout()->Id, "A");

    // Border: the catalogue's borders of the category's set.
    ScratchDir dir;
    TImageBorderRepository catalogue(dir.path());
    for (const char *id : {"gold", "silber"}) {
        auto border = std::make_unique<TImageBorder>();
        border->Id = id;
        // Gold goes to the set "fotobuch" and silber to "kalender". With the category's BorderSet
        // at "fotobuch", one of the two borders is left for the list.
        border->Sets = QStringList{QString::fromLatin1(id) == "gold" ? "fotobuch" : "kalender"};
        border->BaseDirectory = dir.path() + "/";
        // Saving an image does not create folders, so the border's own folder has to exist first.
        QDir().mkpath(dir.file(id));
        ChoicesPicture(20, 20, Qt::black, Qt::white).save(dir.file(QString::fromLatin1(id) + "/rahmen.png"));
        catalogue.AddBorder(std::move(border));
    }
    TPluginProduktKategorie category;
    category.BorderSet = "fotobuch";
    // Catalogue and category are both set before the border state is activated, since activating
    // it is what fills the list.
    step->controller.SetBorderRepository(&catalogue);
    step->controller.SetProductCategory(&category);
    step->controller.TabControl()->ActivateState("border");
    ASSERT_EQ(step->borders->TileCount(), 1);
    // Filling the list selects nothing by itself.
    EXPECT_EQ(step->borders->GetSelectedBorder(), nullptr);

    // Own templates: the list reads its folder when its state comes, and shows
    // those made from this product's template.
    TemplateKeys keys;
    // Each pair is a folder name and the product template it was made from. Only "fb-a4" matches
    // the product here, so the first folder is listed and the second is left out.
    for (const auto &[name, project] : std::vector<std::pair<QString, QString>>{{"20260101100000", "fb-a4"},
                                                                                 {"20260101100001", "kal-a3"}}) {
        QDir().mkpath(dir.file("vorlagen.usr/" + name));
        TPluginProjektUserTemplate t;
        t.ProjectTemplate = project;
        t.SaveToDirectory(dir.file("vorlagen.usr/" + name));
    }
    step->userTemplates->SetUserTemplateDirectory(dir.file("vorlagen.usr"));
    // Setting the folder alone leaves the list empty, although two templates already lie in it.
    EXPECT_EQ(step->userTemplates->TileCount(), 0);
    step->controller.TabControl()->ActivateState("layoutUser");
    ASSERT_EQ(step->userTemplates->TileCount(), 1);
    EXPECT_TRUE(step->userTemplates->ContainsTemplate("20260101100000"));
    // The buttons follow the style, not the state (a template style is chosen).
    EXPECT_TRUE(ButtonVisible("btnTabLayout"));
    EXPECT_FALSE(ButtonVisible("btnTabLayoutUser"));
}

// Only the style selection drives the change here: after the first line no state is activated by
// hand, yet both the active state and the visible button must follow.
TEST_F(ChoiceTabs, TheOwnTemplatesStyleSwapsTheLayoutTab)
{
    step->controller.TabControl()->ActivateState("layout");
    step->styles.SelectStyle("UT");
    EXPECT_EQ(step->controller.TabControl()->GetActiveStateName(), "layoutUser");
    EXPECT_TRUE(ButtonVisible("btnTabLayoutUser"));
    EXPECT_FALSE(ButtonVisible("btnTabLayout"));
    // Going back to an ordinary style must undo both halves of the swap, and refill the layout
    // list with that style's single layout, already selected.
    step->styles.SelectStyle("S2");
    EXPECT_EQ(step->controller.TabControl()->GetActiveStateName(), "layout");
    EXPECT_TRUE(ButtonVisible("btnTabLayout"));
    EXPECT_FALSE(ButtonVisible("btnTabLayoutUser"));
    ASSERT_EQ(step->layouts->TileCount(), 1);
    EXPECT_EQ(step->layouts->GetSelectedLayout()->Id, "C");
}

} // namespace pelvaro::test
