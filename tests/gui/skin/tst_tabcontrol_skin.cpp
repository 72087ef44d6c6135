// Tab controls and the tile list view as a layout file sets them up through the
// skin controller, driven by pointer moves and presses on the paint box.

#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/skin/uskintabcontrolfactory.h"
#include "system/utimerservice.h"
#include "skindriver.h"
#include "skinfixture.h"

#include <QLineEdit>

namespace tst_tabcontrol_skin {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// The delta of 0 keeps the buttons in place while a toolbar is closed, so the pointer can still
// reach them. tabMain has no timer element and runs on the default delays. The two group names
// differ only in case. The list is given columns="2" on its own element and columns="3" on its
// position, and the position wins.
const char *kTabLayout = R"(<skin>
  <fontcolor>clWhite</fontcolor>
  <backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="Test" file="test.png"/></ressources>
  <elements>
    <button name="btnTabA" image="@test[0,0]"><position X="10" Y="10" width="40" height="20"/></button>
    <button name="btnTabB" image="@test[0,0]"><position X="60" Y="10" width="40" height="20"/></button>
    <button name="btnPin" image="@test[0,0]"><position X="110" Y="10" width="40" height="20"/></button>
    <image name="imgToolsA" image="@test[0,60]"><position X="10" Y="40" width="20" height="20"/></image>
    <image name="imgToolsB" image="@test[0,60]"><position X="40" Y="40" width="20" height="20"/></image>
    <control name="edtSearch"><position X="10" Y="70" width="80" height="20"/></control>
    <button name="btnSide" image="@test[0,0]"><position X="10" Y="250" width="40" height="20"/></button>
    <image name="imgSide" image="@test[0,60]"><position X="300" Y="200" width="20" height="20"/></image>
    <warenkorb name="lstImages" columns="2">
      <position X="200" Y="40" width="180" height="100" columns="3"/>
      <spacing><offsetY>12</offsetY></spacing>
    </warenkorb>
    <tabControl name="tabMain" initialState="A" toolbarGroup="left">
      <states>
        <state id="A" button="btnTabA"><controls><control name="imgToolsA" closeOnClick="true"/><control name="edtSearch"/></controls></state>
        <state id="B" button="btnTabB"><controls><control name="imgToolsB"/></controls></state>
      </states>
      <transition>
        <elements><element name="imgToolsA"/><element name="imgToolsB"/><element name="edtSearch"/></elements>
        <stickyButton>btnPin</stickyButton>
        <delta buttonX="0" elementX="0"/>
      </transition>
    </tabControl>
    <tabControl name="tabSide" initialState="S" toolbarGroup="LEFT">
      <states><state id="S" button="btnSide"/></states>
      <transition>
        <timer><activation>300</activation><deactivation>500</deactivation></timer>
        <elements><element name="imgSide"/></elements>
      </transition>
    </tabControl>
  </elements>
</skin>)";

// Here the controller creates and connects the tab controls from a layout file, and the tests act
// through pointer moves and presses on the page, so hit testing is part of what is checked.
class SkinTabControl : public test::SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        MakePage();
        // The line edit and the list view have to exist under these object names before Apply
        // runs, because the layout refers to them by name and gives them their positions.
        edtSearch = new QLineEdit(m_page);
        edtSearch->setObjectName(QStringLiteral("edtSearch"));
        list = new TImageListView(m_page);
        list->setObjectName(QStringLiteral("lstImages"));
        m_parent->show();
        Apply(WriteLayout(QStringLiteral("tabs.xml"), QString::fromLatin1(kTabLayout)));
        driver = std::make_unique<TSkinDriver>(m_page);
    }
    void TearDown() override
    {
        // The driver was built on the page, so it is released before the base fixture tears down.
        driver.reset();
        SkinFixture::TearDown();
    }
    // Unwraps the tab control from the controller's own type. The name must belong to a tabControl
    // of the loaded layout, because the result is dereferenced even after a failed expectation.
    TSkinTabControl &tab(const char *name)
    {
        auto *t = dynamic_cast<TSkinControllerTabControl *>(m_controller->GetTabControl(name, false));
        EXPECT_NE(t, nullptr);
        return t->TabControl();
    }
    // Works for skin controls only; edtSearch is a Qt widget and is read through x() instead.
    int left(const char *name) { return driver->Find(QString::fromLatin1(name))->Left; }

    TSimulatedTimers timers;
    QLineEdit *edtSearch = nullptr;
    TImageListView *list = nullptr;
    std::unique_ptr<TSkinDriver> driver;
};

TEST_F(SkinTabControl, LayoutBuildsClosedToolbarsWithTheInitialStates)
{
    TSkinTabControl &main = tab("tabMain");
    EXPECT_EQ(main.ActiveState, main.GetState("A"));
    EXPECT_FALSE(main.IsToolbarOpen());
    // edtSearch reaches furthest right, 10 + 80 = 90, against 60 for imgToolsB, so the shift is
    // 190. With elementX at 0 nothing is added, and imgToolsA goes from 10 to -180.
    const int swap = 90 + 100; // right edge of edtSearch's position, plus 100
    EXPECT_EQ(main.Transition->SwapOutX, swap);
    EXPECT_EQ(left("imgToolsA"), 10 - swap);
    EXPECT_EQ(edtSearch->x(), 10 - swap);
    EXPECT_FALSE(driver->Find("imgToolsB")->Visible);
    EXPECT_EQ(driver->ButtonState("btnTabA"), "normal"); // a closed toolbar shows no pressed tab
    EXPECT_FALSE(tab("tabSide").IsToolbarOpen());

    // The list view took the position's columns and the spacing.
    EXPECT_EQ(list->Tag(), 3);
    EXPECT_EQ(list->Positioning().OffsetY, 12);
    EXPECT_EQ(list->geometry(), QRect(200, 40, 180, 100));
}

TEST_F(SkinTabControl, PointerRestingOnATabOpensAndLeavingCloses)
{
    TSkinTabControl &main = tab("tabMain");
    driver->MoveTo(QPoint(20, 15)); // on btnTabA
    timers.Advance(699);
    EXPECT_FALSE(main.IsToolbarOpen());
    timers.Advance(1);
    ASSERT_TRUE(main.IsToolbarOpen());
    EXPECT_EQ(left("imgToolsA"), 10);
    // Checked because the toolbar is open on state A, highlighted because the pointer still rests
    // on the button.
    EXPECT_EQ(driver->ButtonState("btnTabA"), "checked+highlighted");

    driver->MoveTo(QPoint(50, 80)); // over the toolbar (edtSearch's area)
    timers.Advance(3000);
    EXPECT_TRUE(main.IsToolbarOpen());
    // This point lies outside the tab buttons and every element of the toolbar, so the next check
    // finds no reason to keep it open.
    driver->MoveTo(QPoint(390, 290));
    timers.Advance(1000);
    EXPECT_FALSE(main.IsToolbarOpen());
    EXPECT_EQ(left("imgToolsA"), 10 - 190);
}

TEST_F(SkinTabControl, PressesSwitchPinAndCloseOnClick)
{
    TSkinTabControl &main = tab("tabMain");
    // A press on tab B opens the toolbar on B.
    ASSERT_TRUE(driver->Press("btnTabB"));
    EXPECT_TRUE(main.IsToolbarOpen());
    EXPECT_EQ(main.ActiveState, main.GetState("B"));
    EXPECT_TRUE(driver->Find("imgToolsB")->Visible);
    EXPECT_FALSE(driver->Find("imgToolsA")->Visible);
    // The line edit belongs to state A only, so it is hidden together with imgToolsA although it
    // is a Qt widget and not a skin control.
    EXPECT_FALSE(edtSearch->isVisible());

    // Back to A; a press on the close-on-click picture closes the toolbar.
    ASSERT_TRUE(driver->Press("btnTabA"));
    ASSERT_TRUE(driver->Press("btnTabA")); // the active tab: pinned
    EXPECT_TRUE(main.IsSticky());
    EXPECT_EQ(driver->ButtonState("btnPin"), "checked");
    // The picture is marked closeOnClick="true", yet the pin takes precedence. The same press
    // closes the toolbar further down, once btnPin has released it.
    ASSERT_TRUE(driver->Press("imgToolsA"));
    EXPECT_TRUE(main.IsToolbarOpen()); // pinned: stays
    ASSERT_TRUE(driver->Press("btnPin"));
    EXPECT_FALSE(main.IsSticky());
    ASSERT_TRUE(driver->Press("imgToolsA"));
    EXPECT_FALSE(main.IsToolbarOpen());
}

TEST_F(SkinTabControl, TheSideToolbarSteersTheMainOneAndHidingClosesUnpinned)
{
    TSkinTabControl &main = tab("tabMain");
    TSkinTabControl &side = tab("tabSide");
    // A is already the active state and the toolbar is closed, so a single press is enough to open
    // and pin it.
    ASSERT_TRUE(driver->Press("btnTabA")); // opens and pins the main toolbar
    ASSERT_TRUE(main.IsSticky());

    driver->MoveTo(QPoint(20, 255)); // on btnSide
    timers.Advance(300);
    EXPECT_TRUE(side.IsToolbarOpen());
    EXPECT_FALSE(main.IsToolbarOpen()); // one place per group

    driver->MoveTo(QPoint(390, 290));
    // 500 ms is the closing delay tabSide sets for itself; main's pin outlasted being pushed out,
    // so it returns without another press.
    timers.Advance(500);
    EXPECT_FALSE(side.IsToolbarOpen());
    EXPECT_TRUE(main.IsToolbarOpen()); // the pinned one is back

    // Hiding the page closes only unpinned toolbars.
    side.OpenToolbar();
    EXPECT_FALSE(main.IsToolbarOpen());
    // main has stayed pinned since the first press, as nothing here presses btnPin or its active
    // tab again. That is why it is still open after SwapOut, while side was never pinned.
    main.OpenToolbar();
    m_controller->SwapOut();
    EXPECT_TRUE(main.IsToolbarOpen());
    EXPECT_FALSE(side.IsToolbarOpen());
}

}  // namespace tst_tabcontrol_skin
