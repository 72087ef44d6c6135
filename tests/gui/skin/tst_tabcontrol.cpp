/*
 * Exercises the skin tab control on a hand-built page: states that swap their controls, and a
 * toolbar that slides out to the left and back on hover, click, pin and group events. The fixture
 * builds the page and reads the layout text; Apply then loads, connects and initializes two tab
 * controls that share one toolbar group. Time and pointer are simulated, so a test moves the clock
 * with timers.Advance and sets the pointer position through the cursor member. Two tests work
 * without the fixture and cover only attribute parsing and load errors.
 */
#include "support/testsupport.h"
#include "gui/skin/uinputdevicetools.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "system/uexception.h"
#include "system/platform/uscreenresolution.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QMouseEvent>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tst_tabcontrol {

using namespace pelvaro;


// A page with two tab states and a sliding toolbar ("tabMain"), and a second
// tab control of the same toolbar group ("tabSide") with its own toolbar.
const char *kLayout = R"(<layout>
  <elements>
    <button name="btnTabA"><position X="10" Y="10" width="80" height="30"/></button>
    <button name="btnTabB"><position X="100" Y="10" width="80" height="30"/></button>
    <button name="btnPin"><position X="190" Y="10" width="30" height="30"/></button>
    <panel name="pnlTools"><position X="20" Y="50" width="200" height="300"/></panel>
    <label name="lblA"><position X="30" Y="60" width="100" height="20"/></label>
    <label name="lblB"><position X="30" Y="90" width="100" height="20"/></label>
    <panel name="pnlSide"><position X="-300" Y="50" origin="topright" width="250" height="100"/></panel>
    <tabControl name="tabMain" initialState="a" toolbarGroup="Left">
      <states>
        <state id="A" button="btnTabA">
          <controls><control name="lblA"/><control name="edtSearch" closeOnClick="false"/><control name="pnlTools" closeOnClick="true"/></controls>
        </state>
        <state id="B" button="btnTabB"><controls><control name="lblB"/></controls></state>
      </states>
      <transition>
        <timer>
          <activation enabled="true" stateChange="false">700</activation>
          <deactivation mouseCaptureArea="elementeRect">1000</deactivation>
        </timer>
        <elements><element name="pnlTools"/><element name="lblA"/><element name="lblB"/><element name="edtSearch"/></elements>
        <stickyButton>btnPin</stickyButton>
        <delta buttonX="200" buttonY="0" elementX="5" elementY="0"/>
      </transition>
    </tabControl>
    <button name="btnSide"><position X="10" Y="400" width="80" height="30"/></button>
    <tabControl name="tabSide" initialState="S" toolbarGroup="left">
      <states><state id="S" button="btnSide"/></states>
      <transition>
        <timer><activation>300</activation><deactivation>500</deactivation></timer>
        <elements><element name="pnlSide"/></elements>
      </transition>
    </tabControl>
  </elements>
</layout>)";

// Button events and the pointer position are independent here: MouseEnter starts a hover without
// changing cursor, and changing cursor sends no event. A test that lets the pointer leave
// therefore has to call MouseLeave and also keep cursor outside the toolbar.
class TabControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        // The lambda looks up m_page when it is called, so it can be installed before the page
        // exists, but nothing may ask for the pointer position until the page has been created.
        TInputDeviceTools::SetCursorPosProvider([this] { return m_page->mapToGlobal(cursor); });
        m_page = std::make_unique<QWidget>();
        m_page->setObjectName(QStringLiteral("fraDemo"));
        m_page->resize(800, 600);
        // The paint box and the line edit below are children of the page, which deletes them; the
        // members are plain pointers that die with m_page.
        m_paintbox = new TSkinGuiPaintbox(m_page.get());
        m_paintbox->setObjectName(QStringLiteral("pbxSkinGui"));
        m_paintbox->setGeometry(0, 0, 800, 600);
        // This is a real Qt widget among skin controls, so the tests check it through x() and
        // isVisibleTo() where they use Left and Visible for the others.
        edtSearch = new QLineEdit(m_page.get());
        edtSearch->setObjectName(QStringLiteral("edtSearch"));
        edtSearch->setGeometry(30, 120, 100, 20);
        btnTabA = addButton("btnTabA", {10, 10, 80, 30});
        btnTabB = addButton("btnTabB", {100, 10, 80, 30});
        btnPin = addButton("btnPin", {190, 10, 30, 30});
        btnSide = addButton("btnSide", {10, 400, 80, 30});
        pnlTools = add(new TSkinGuiStylePanel, "pnlTools", {20, 50, 200, 300});
        lblA = add(new TSkinGuiLabel, "lblA", {30, 60, 100, 20});
        lblB = add(new TSkinGuiLabel, "lblB", {30, 90, 100, 20});
        // The left edge of 500 matches the layout, which gives X="-300" from the top right corner:
        // 800 - 300 = 500.
        pnlSide = add(new TSkinGuiStylePanel, "pnlSide", {500, 50, 250, 100});
        m_page->show();
        m_paintbox->ResizeBuffer();
        m_layout = TSkinLayoutReader::ReadText(QByteArray(kLayout), QStringLiteral("tabs.xml"));
    }
    // The tab controls go before the page because they were built with pointers to it and to the
    // paint box. Both providers are reset because the cursor lambda captures this fixture, which
    // is gone after the test.
    void TearDown() override
    {
        m_tabs.clear();
        m_page.reset();
        TInputDeviceTools::SetCursorPosProvider(nullptr);
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
    }

    TSkinGuiButton *addButton(const char *name, QRect r) { return add(new TSkinGuiButton, name, r); }
    template <typename T>
    T *add(T *control, const char *name, QRect r)
    {
        control->Name = QString::fromLatin1(name);
        control->SetBounds(r.x(), r.y(), r.width(), r.height());
        m_paintbox->AddControl(control, true);
        return control;
    }

    // Finds a tabControl element by its exact name. The node still belongs to m_layout, and an
    // unknown name gives nullptr, which Apply would dereference.
    const TSkinNode *tabNode(const QString &name) const
    {
        for (const auto &child : m_layout->Child(QStringLiteral("elements"))->Children)
            if (child->Name == QLatin1String("tabControl") && child->Attribute(QStringLiteral("name")) == name)
                return child.get();
        return nullptr;
    }

    // Creates, loads and connects the tab controls as the skin controller does.
    void Apply()
    {
        // The order of names fixes the order in m_tabs: index 0 becomes main and index 1 becomes
        // side.
        for (const char *name : {"tabMain", "tabSide"}) {
            auto tab = std::make_unique<TSkinTabControl>(m_page.get(), m_paintbox);
            tab->LoadFromXml(*tabNode(QString::fromLatin1(name)));
            // The list is rebuilt from m_tabs at each change, so a callback sees the tab controls
            // present at that moment and not just those that existed when it was installed.
            tab->OnToolbarChange = [this](TSkinTabControl *sender, bool opened) {
                std::vector<TSkinTabControl *> all;
                for (auto &t : m_tabs)
                    all.push_back(t.get());
                TSkinTabControl::ToolbarGroupChanged(all, sender, opened);
            };
            m_tabs.push_back(std::move(tab));
        }
        // A second loop is needed because opening or closing a toolbar can notify the whole group.
        // By now both tab controls are loaded and stored in m_tabs.
        for (auto &tab : m_tabs) {
            tab->ConnectControls(m_page.get(), m_paintbox);
            tab->InitializeState();
            if (tab->ToolbarMode == TSkinTabControl::ToolbarModeSticky)
                tab->OpenToolbar();
            else
                tab->CloseToolbar();
        }
        main = m_tabs[0].get();
        side = m_tabs[1].get();
    }

    // Declared first, so the simulated clock exists before SetUp creates a control and is
    // destroyed after the tab controls and the page.
    TSimulatedTimers timers;
    QPoint cursor{700, 550}; // in page coordinates, away from everything
    std::unique_ptr<QWidget> m_page;
    TSkinGuiPaintbox *m_paintbox = nullptr;
    std::unique_ptr<TSkinNode> m_layout;
    std::vector<std::unique_ptr<TSkinTabControl>> m_tabs;
    TSkinTabControl *main = nullptr;
    TSkinTabControl *side = nullptr;
    QLineEdit *edtSearch = nullptr;
    TSkinGuiButton *btnTabA = nullptr, *btnTabB = nullptr, *btnPin = nullptr, *btnSide = nullptr;
    TSkinGuiStylePanel *pnlTools = nullptr, *pnlSide = nullptr;
    TSkinGuiLabel *lblA = nullptr, *lblB = nullptr;
};

TEST_F(TabControlTest, LoadsStatesTransitionAndMeasures)
{
    Apply();
    EXPECT_EQ(main->Name, "tabMain");
    ASSERT_EQ(main->States.size(), 2u);
    EXPECT_EQ(main->States[0]->Controls.size(), 3u);
    // Controls keep their layout order, so index 2 is pnlTools, the one with closeOnClick="true".
    // One such control is enough to make state A listen to clicks; state B has only lblB, without
    // the attribute.
    EXPECT_TRUE(main->States[0]->Controls[2]->CloseOnClick);
    EXPECT_TRUE(main->States[0]->ListensToClicks());
    EXPECT_FALSE(main->States[1]->ListensToClicks());
    // State ids are matched without regard to case, which also lets initialState="a" select the
    // state with the id "A".
    EXPECT_EQ(main->GetState("b"), main->States[1].get());
    const auto &t = *main->Transition;
    EXPECT_TRUE(t.Loaded);
    EXPECT_EQ(t.ActivationDelay, 700);
    EXPECT_EQ(t.DeactivationDelay, 1000);
    // The rightmost element decides: pnlTools ends at 20 + 200 = 220, while both labels end at 30
    // + 100 = 130. A further 100 is added, giving 320.
    EXPECT_EQ(t.SwapOutX, 220 + 100); // right edge of pnlTools' layout position
    EXPECT_EQ(t.ButtonX, 200);
    EXPECT_EQ(t.ElementX, 5);
    // "topright" resolved against the 800-pixel page: 500 + 250 = 750.
    EXPECT_EQ(side->Transition->SwapOutX, 850);
    EXPECT_EQ(side->Transition->ActivationDelay, 300);
    EXPECT_EQ(side->Transition->DeactivationDelay, 500);
    // An unknown id raises an exception, so callers need not test the result for null.
    EXPECT_THROW(main->GetState("C"), Exception);

    // Loading the same element again gives an equal tab control.
    TSkinTabControl again(m_page.get(), m_paintbox);
    again.LoadFromXml(*tabNode("tabMain"));
    // Apply has already moved main's toolbar, so the runtime flag is copied over and the
    // comparison depends on the loaded data alone.
    again.Transition->Opened = main->Transition->Opened;
    EXPECT_TRUE(again.Equals(*main));
    // One changed flag on a nested control must be enough to break equality, which shows that the
    // comparison reaches down through the states to their controls.
    again.States[1]->Controls[0]->CloseOnClick = true;
    EXPECT_FALSE(again.Equals(*main));
}

TEST(TabControlLoad, AttributeTable)
{
    struct Case
    {
        const char *state;
        std::uint8_t listening;
    };
    // The values are 0 for clicks and hovering, 1 for neither and 2 for hovering only. Case does
    // not matter, and a missing attribute gives 0 on a fresh state.
    const Case cases[] = {
        {R"(<state id="x"/>)", 0},
        {R"(<state id="x" buttonEventListening="TRUE"/>)", 0},
        {R"(<state id="x" buttonEventListening="false"/>)", 1},
        {R"(<state id="x" buttonEventListening="MouseOver"/>)", 2},
        {R"(<state id="x" buttonEventListening="sometimes"/>)", 2}, // keeps what it had
    };
    // One state object is shared by all rows on purpose: the last row expects the 2 left by the
    // "MouseOver" row before it, so the order of the table matters.
    TSkinTabControlState state;
    for (const auto &c : cases) {
        auto node = TSkinLayoutReader::ReadText(QByteArray(c.state));
        state.LoadFromXml(*node);
        EXPECT_EQ(state.ButtonEventListening, c.listening) << c.state;
    }
    // Saving writes the flag as "True" with a capital letter, and loading must accept that
    // spelling for the round trip to end in an equal control.
    TSkinTabControlStateControl control;
    control.Name = "lblX";
    control.CloseOnClick = true;
    TSkinNode saved;
    control.SaveToXml(saved);
    EXPECT_EQ(saved.Attribute("closeOnClick"), "True");
    TSkinTabControlStateControl back;
    back.LoadFromXml(saved);
    EXPECT_TRUE(back.Equals(control));
}

TEST(TabControlLoad, ErrorsNameTheirCause)
{
    struct Case
    {
        const char *xml;
        const char *text;
    };
    // The rows fail for different reasons: an unknown capture area, an element with no position to
    // measure, a tab control without states, and a delay that is not a number. A missing
    // transition alone is no error, as the t2 layout further down loads without one.
    const Case cases[] = {
        {R"(<e><tabControl name="t1"><states/><transition><timer><deactivation mouseCaptureArea="window"/></timer>
            <elements><element name="p"/></elements></transition></tabControl>
            <panel name="p"><position X="0" Y="0" width="10" height="10"/></panel></e>)",
         "Unsupported value for mousecapturearea window"},
        {R"(<e><tabControl name="t1"><states/><transition><elements><element name="nowhere"/></elements>
            </transition></tabControl></e>)",
         "SwapOutX could not be determined"},
        {R"(<e><tabControl name="t1"/></e>)", "TSkinTabControl.Load tabControl t1"},
        {R"(<e><tabControl name="t1"><states/><transition><timer><activation>soon</activation></timer>
            </transition></tabControl></e>)",
         "TSkinTabControlTransition.Load"},
    };
    QWidget page;
    page.resize(800, 600);
    for (const auto &c : cases) {
        auto root = TSkinLayoutReader::ReadText(QByteArray(c.xml));
        // No paint box is passed, since these cases fail while loading and never reach
        // ConnectControls.
        TSkinTabControl tab(&page, nullptr);
        try {
            tab.LoadFromXml(*root->Child("tabControl"));
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (const ApplicationException &e) {
            // The cause may sit anywhere in the exception chain, so the whole chain is searched.
            // The outermost message must still begin with the tab control's name, which tells the
            // reader which element of a layout is at fault.
            EXPECT_TRUE(pelvaro::test::ChainText(e).contains(QString::fromLatin1(c.text))) << pelvaro::test::ChainText(e).toStdString();
            EXPECT_TRUE(QString(ExceptionMessage(e)).startsWith("TSkinTabControl.Load tabControl t1"));
        }
    }
}

TEST_F(TabControlTest, ActivatingAStateSwapsButtonsAndControlsInOneBracket)
{
    Apply();
    // The initial state is active; its controls show, the other state's do not.
    EXPECT_EQ(main->ActiveState, main->States[0].get());
    EXPECT_TRUE(lblA->Visible);
    EXPECT_FALSE(lblB->Visible);
    EXPECT_TRUE(edtSearch->isVisibleTo(m_page.get()));
    // The toolbar starts closed, so no state button looks pressed.
    EXPECT_FALSE(btnTabA->IsChecked());

    std::vector<QString> seen;
    main->OnStateActivating = [&](TSkinTabControl *, const QString &id) {
        // UpdateCount above 0 means the paint box is inside an update bracket; the comparison is
        // formatted as 1. Hiding A and showing B thus fall into the same bracket.
        seen.push_back(QStringLiteral("activating %1 in bracket %2").arg(id).arg(m_paintbox->UpdateCount() > 0));
        EXPECT_FALSE(lblA->Visible); // A is already deactivated
    };
    main->OnStateActivated = [&](TSkinTabControl *, const QString &id) { seen.push_back("activated " + id); };
    main->GetState("B")->Activate();
    EXPECT_EQ(seen, (std::vector<QString>{"activating B in bracket 1", "activated B"}));
    EXPECT_EQ(main->ActiveState, main->States[1].get());
    EXPECT_FALSE(lblA->Visible);
    EXPECT_FALSE(edtSearch->isVisibleTo(m_page.get()));
    EXPECT_TRUE(lblB->Visible);
    // The bracket has to be closed again, or the count would stay above 0 after the switch.
    EXPECT_EQ(m_paintbox->UpdateCount(), 0);
}

TEST_F(TabControlTest, AVetoKeepsTheActiveStateWithoutAnError)
{
    Apply();
    main->OnStateChanging = [](TSkinTabControl *, const QString &id, bool &allow) { allow = id != "B"; };
    // A refused change leaves Click through EAbort, so the caller has to expect an exception
    // although nothing went wrong. The checks below show that A was never deactivated and that the
    // update bracket was closed despite the exception.
    EXPECT_THROW(btnTabB->Click(), EAbort);
    EXPECT_EQ(main->ActiveState, main->States[0].get());
    EXPECT_TRUE(main->States[0]->Active);
    EXPECT_FALSE(main->States[1]->Active);
    EXPECT_TRUE(lblA->Visible);
    EXPECT_FALSE(lblB->Visible);
    EXPECT_EQ(m_paintbox->UpdateCount(), 0);
}

TEST_F(TabControlTest, HoveringOpensAfterTheDelayAndLeavingClosesAfterTheDelay)
{
    Apply();
    // A closed toolbar is shifted by SwapOutX plus the delta elementX, 320 + 5 = 325, so pnlTools
    // goes from 20 to -305. Buttons move by buttonX alone, which puts btnTabA at 10 - 200 = -190.
    const int swap = 320 + 5;
    ASSERT_FALSE(main->IsToolbarOpen());
    EXPECT_EQ(pnlTools->Left, 20 - swap);
    EXPECT_EQ(edtSearch->x(), 30 - swap);
    EXPECT_EQ(btnTabA->Left, 10 - 200);

    // Leaving the button after 600 ms does not open it.
    btnTabA->MouseEnter();
    // 600 ms is short of the 700 ms delay. The long wait after MouseLeave shows that the pending
    // opening was cancelled and not merely postponed.
    timers.Advance(600);
    btnTabA->MouseLeave();
    timers.Advance(2000);
    EXPECT_FALSE(main->IsToolbarOpen());

    // Resting 700 ms does.
    btnTabA->MouseEnter();
    timers.Advance(699);
    EXPECT_FALSE(main->IsToolbarOpen());
    timers.Advance(1);
    ASSERT_TRUE(main->IsToolbarOpen());
    EXPECT_EQ(pnlTools->Left, 20);
    EXPECT_EQ(edtSearch->x(), 30);
    EXPECT_EQ(btnTabA->Left, 10);
    EXPECT_TRUE(btnTabA->IsChecked()); // the active state's button is pressed while open
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // While the pointer is on the button or over the toolbar it stays open.
    timers.Advance(3000);
    EXPECT_TRUE(main->IsToolbarOpen());
    btnTabA->MouseLeave();
    // pnlTools covers 20 + 200 = 220 across and 50 + 300 = 350 down, so this point lies exactly on
    // its far edges and the area test has to include them.
    cursor = QPoint(220, 350); // the toolbar's bottom-right corner counts as inside
    timers.Advance(3000);
    EXPECT_TRUE(main->IsToolbarOpen());

    // Leaving it closes it at the next check.
    cursor = QPoint(700, 550);
    // The pointer is checked every 1000 ms from the moment of opening. The two waits of 3000 ms
    // are whole multiples of that, so the next check is exactly 1000 ms away: 999 ms is too early
    // and one more triggers it.
    timers.Advance(999);
    EXPECT_TRUE(main->IsToolbarOpen());
    timers.Advance(1);
    EXPECT_FALSE(main->IsToolbarOpen());
    EXPECT_EQ(pnlTools->Left, 20 - swap);
    EXPECT_FALSE(btnTabA->IsChecked());
    // The shift is relative, so a second close that was not ignored would move pnlTools by another
    // 325.
    main->CloseToolbar(); // a second close moves nothing
    EXPECT_EQ(pnlTools->Left, 20 - swap);
}

TEST_F(TabControlTest, FocusInTheToolbarKeepsItOpen)
{
    Apply();
    // A widget only reports hasFocus() while its window is active, so the page is activated first.
    QApplication::setActiveWindow(m_page.get());
    main->OpenToolbar();
    edtSearch->setFocus();
    ASSERT_TRUE(edtSearch->hasFocus());
    // The cursor member still points outside the toolbar, so across these five checks the focus
    // alone keeps it open. Once the focus is cleared, the next check closes it.
    timers.Advance(5000);
    EXPECT_TRUE(main->IsToolbarOpen());
    edtSearch->clearFocus();
    timers.Advance(1000);
    EXPECT_FALSE(main->IsToolbarOpen());
}

TEST_F(TabControlTest, StickyButtonPinsTheToolbar)
{
    Apply();
    main->OpenToolbar();
    btnPin->Click();
    EXPECT_TRUE(main->IsSticky());
    timers.Advance(10000);
    EXPECT_TRUE(main->IsToolbarOpen());
    // A close request from a control pressed while pinned is ignored.
    main->States[0]->ContainerClick(pnlTools);
    EXPECT_TRUE(main->IsToolbarOpen());
    btnPin->Click();
    EXPECT_FALSE(main->IsSticky());
    timers.Advance(1000);
    EXPECT_FALSE(main->IsToolbarOpen());

    // A click on another tab's button opens the toolbar on that tab, unpinned.
    btnTabB->Click();
    EXPECT_TRUE(main->IsToolbarOpen());
    EXPECT_FALSE(main->IsSticky());
    EXPECT_EQ(main->ActiveState, main->States[1].get());
    // A click on the active tab's button pins it; a second one unpins and closes.
    btnTabB->Click();
    EXPECT_TRUE(main->IsSticky());
    EXPECT_TRUE(btnPin->IsChecked());
    timers.Advance(5000);
    EXPECT_TRUE(main->IsToolbarOpen());
    btnTabB->Click();
    EXPECT_FALSE(main->IsSticky());
    EXPECT_FALSE(main->IsToolbarOpen());
    // From closed, a click on the active tab opens and pins at once.
    btnTabB->Click();
    EXPECT_TRUE(main->IsToolbarOpen());
    EXPECT_TRUE(main->IsSticky());
}

TEST_F(TabControlTest, CloseOnClickControlClosesAnUnpinnedToolbar)
{
    Apply();
    main->OpenToolbar();
    main->States[0]->ContainerClick(lblA); // not a close-on-click control
    EXPECT_TRUE(main->IsToolbarOpen());
    // A real press on the panel reaches the state through the paint box.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 200), QPointF(m_paintbox->mapToGlobal(QPoint(100, 200))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_paintbox, &press);
    EXPECT_FALSE(main->IsToolbarOpen());
}

TEST_F(TabControlTest, StateButtonRectCaptureIgnoresThePointerOverTheElements)
{
    Apply();
    // With this flag only the state buttons count as the area that keeps the toolbar open. The
    // same pointer position would hold it open under the "elementeRect" setting of the layout.
    main->Transition->CaptureStateButtonsOnly = true;
    main->OpenToolbar();
    cursor = QPoint(100, 200); // over pnlTools
    timers.Advance(1000);
    EXPECT_FALSE(main->IsToolbarOpen());
}

TEST_F(TabControlTest, DisabledActivationNeverOpensOnHover)
{
    Apply();
    main->Transition->ActivationEnabled = false;
    btnTabA->MouseEnter();
    // Far longer than the 700 ms delay, so an opening that was merely late would show up as well.
    timers.Advance(5000);
    EXPECT_FALSE(main->IsToolbarOpen());
}

TEST_F(TabControlTest, ASecondTabControlSteersTheFirstThroughTheGroup)
{
    Apply();
    main->OpenToolbar();
    btnPin->Click(); // pinned
    ASSERT_TRUE(main->IsToolbarOpen());
    ASSERT_FALSE(side->IsToolbarOpen());

    // Hovering the side control's button opens its toolbar, which closes the
    // pinned main toolbar of the same group (the group ignores case).
    btnSide->MouseEnter();
    timers.Advance(300);
    EXPECT_TRUE(side->IsToolbarOpen());
    EXPECT_FALSE(main->IsToolbarOpen());
    EXPECT_EQ(pnlSide->Left, 500);
    EXPECT_EQ(pnlTools->Left, 20 - 325);

    // When the side toolbar closes, the pinned main toolbar comes back.
    btnSide->MouseLeave();
    // The side toolbar has its own closing delay of 500 ms. It has no delta element, so pnlSide is
    // shifted by SwapOutX alone: 500 - 850 = -350.
    timers.Advance(500);
    EXPECT_FALSE(side->IsToolbarOpen());
    EXPECT_EQ(pnlSide->Left, 500 - 850);
    // Being pushed out by the group does not unpin main. That remembered pin is what brings it
    // back.
    EXPECT_TRUE(main->IsToolbarOpen());
    EXPECT_EQ(pnlTools->Left, 20);

    // An unpinned main toolbar stays closed.
    btnPin->Click();
    btnSide->MouseEnter();
    timers.Advance(300);
    btnSide->MouseLeave();
    timers.Advance(500);
    EXPECT_FALSE(side->IsToolbarOpen());
    EXPECT_FALSE(main->IsToolbarOpen());
}

TEST_F(TabControlTest, ActivatingOnHoverSwitchesTheStateBeforeOpening)
{
    Apply();
    // Without this flag, hovering opens the toolbar but leaves the active state as it was. With
    // it, B becomes active first, so the toolbar opens with B's button pressed and lblB showing.
    main->Transition->ActivateStateOnHover = true;
    btnTabB->MouseEnter();
    timers.Advance(700);
    EXPECT_TRUE(main->IsToolbarOpen());
    EXPECT_EQ(main->ActiveState, main->States[1].get());
    EXPECT_TRUE(btnTabB->IsChecked());
    EXPECT_FALSE(btnTabA->IsChecked());
    EXPECT_TRUE(lblB->Visible);
}

TEST_F(TabControlTest, AMissingStateControlFailsToConnect)
{
    auto root = TSkinLayoutReader::ReadText(QByteArray(R"(<e><tabControl name="t2"><states>
        <state id="A" button="btnTabA"><controls><control name="lblMissing"/></controls></state>
        </states></tabControl></e>)"));
    TSkinTabControl tab(m_page.get(), m_paintbox);
    // Loading succeeds although lblMissing does not exist, because names are only resolved to
    // controls in ConnectControls.
    tab.LoadFromXml(*root->Child("tabControl"));
    try {
        tab.ConnectControls(m_page.get(), m_paintbox);
        FAIL() << "no error";
    } catch (const ApplicationException &e) {
        EXPECT_EQ(ExceptionMessage(e), "TSkinTabControl.ConnectControls(tabControl t2)");
        EXPECT_TRUE(pelvaro::test::ChainText(e).contains("Control lblMissing not found")) << pelvaro::test::ChainText(e).toStdString();
    }
}

TEST_F(TabControlTest, TabControlsOutlivingThePaintBoxLetGoQuietly)
{
    Apply();
    main->OpenToolbar();
    // The page (and its paint box) goes first; the tab controls still hold
    // their buttons and must not reach the dead paint box when they go.
    m_page.reset();
    m_tabs.clear();
    SUCCEED();
}

TEST_F(TabControlTest, ButtonEventListeningDecidesWhatTheButtonDrives)
{
    struct Case
    {
        const char *listening;
        bool clickSelects;
        bool hoverOpens;
    };
    // Clicking and hovering are decided separately: "true" takes both, "mouseover" leaves the
    // clicks to the page and "false" leaves both.
    const Case cases[] = {{"true", true, true}, {"mouseover", false, true}, {"false", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listening);
        const QString xml = QStringLiteral(R"(<e><tabControl name="t3" initialState="A"><states>
            <state id="A" button="btnTabA"/><state id="B" button="btnTabB" buttonEventListening="%1"/></states>
            <transition><elements><element name="pnlTools"/></elements></transition></tabControl>
            <panel name="pnlTools"><position X="20" Y="50" width="200" height="300"/></panel></e>)")
                                .arg(QLatin1String(c.listening));
        auto root = TSkinLayoutReader::ReadText(xml.toUtf8());
        // Apply is not called in this test, so this tab control is the only one acting on the
        // button. The layout has no timer element, and the 700 ms wait below relies on the default
        // delay.
        auto tab = std::make_unique<TSkinTabControl>(m_page.get(), m_paintbox);
        tab->LoadFromXml(*root->Child("tabControl"));
        tab->ConnectControls(m_page.get(), m_paintbox);
        tab->InitializeState();
        tab->CloseToolbar();

        btnTabB->MouseEnter();
        timers.Advance(700);
        EXPECT_EQ(tab->IsToolbarOpen(), c.hoverOpens);
        btnTabB->MouseLeave();
        // A hover may have opened the toolbar, so it is closed to give the click the same starting
        // point in every case.
        tab->CloseToolbar();
        btnTabB->Click();
        EXPECT_EQ(tab->ActiveState == tab->GetState("B"), c.clickSelects);

        // The page's own handlers on B's button survive the tab control
        // wherever the state left the button's events alone.
        int pageClicks = 0;
        int pageEnters = 0;
        // A page handler is installed only where the state did not claim the event; otherwise it
        // would overwrite the state's own handler and the test would prove nothing.
        if (!c.clickSelects)
            btnTabB->OnClick = [&pageClicks](TSkinGuiControl *) { ++pageClicks; };
        if (!c.hoverOpens)
            btnTabB->OnMouseEnter = [&pageEnters](TSkinGuiControl *) { ++pageEnters; };
        tab.reset();
        btnTabB->Click();
        btnTabB->MouseEnter();
        btnTabB->MouseLeave();
        // Where the state had claimed the event no page handler was installed, so the count stays
        // 0. Otherwise the handler has to survive tab.reset() and run exactly once.
        EXPECT_EQ(pageClicks, c.clickSelects ? 0 : 1);
        EXPECT_EQ(pageEnters, c.hoverOpens ? 0 : 1);
        EXPECT_EQ(static_cast<bool>(btnTabB->OnClick), !c.clickSelects) << "what the state set goes with it";
        // The handlers hold references to counters local to this pass of the loop, so they must be
        // gone before the pass ends.
        btnTabB->OnClick = nullptr;
        btnTabB->OnMouseEnter = nullptr;
    }
}

}  // namespace tst_tabcontrol
