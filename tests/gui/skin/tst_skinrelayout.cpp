// What the plug-in screens need beyond applying a layout once: laying a page out
// again when its container or the screen resolution changes, switching and
// asking tab controls, keys for skin controls, redrawing one aspect of a
// control, conditions asked by control and sorting the tiles of a list view.

#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinexpression.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinposition.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/skin/uskintabcontrolfactory.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "skinfixture.h"
#include "tst_imagelistview_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace tst_skinrelayout {

using namespace pelvaro;

// Two resolutions: the default positions (1024x768) and those of 1280x1024.
const char *kRelayoutLayout = R"(<skin>
  <fontcolor>0</fontcolor><backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="test" file="test.png"/></ressources>
  <elements>
    <button name="btnA" image="@test[0,0]">
      <position resolution="1280x1024" X="100" Y="200" width="40" height="20"/>
      <position X="10" Y="20" width="40" height="20"/>
    </button>
    <control name="edtName">
      <position resolution="1280x1024" X="300" Y="40" width="80" height="20"/>
      <position X="30" Y="40" width="80" height="20"/>
    </control>
    <button name="btnTab" image="@test[0,0]"><position X="10" Y="250" width="40" height="20"/></button>
    <image name="imgTool" image="@test[0,60]">
      <position resolution="1280x1024" X="50" Y="100" width="20" height="20"/>
      <position X="5" Y="100" width="20" height="20"/>
    </image>
    <tabControl name="tabTools" initialState="A">
      <states><state id="A" button="btnTab"><controls><control name="imgTool"/></controls></state></states>
      <transition>
        <elements><element name="imgTool"/></elements>
        <delta resolution="1280x1024" elementX="7"/>
        <delta elementX="0"/>
      </transition>
    </tabControl>
  </elements>
</skin>)";

// The screen resolution the tests pretend to have. The provider installed in SetUp reads it on
// each call, so assigning a new text is enough to change the screen, even after a layout has been
// applied.
QString g_resolution = QStringLiteral("1024x768");

// Applies the two-resolution layout to a page, so that a test can then change the parent's size or
// g_resolution and call AdjustSize. The fixture supplies the parent, page, paint box and
// controller.
class SkinRelayout : public test::SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // The variable is global and keeps what the previous test left in it, so each test starts
        // again from the default resolution.
        g_resolution = QStringLiteral("1024x768");
        SkinEnvironment::SetScreenResolutionProvider(
            [] { return TScreenResolution(g_resolution); });
    }
    // Makes a page and applies the layout at the current g_resolution, so a test has to set that
    // before the call if it wants another starting point.
    void ApplyRelayoutLayout()
    {
        MakePage();
        // The layout mentions edtName as a plain control, which is a widget of the page found by
        // its object name. It therefore has to exist and be named before Apply. The page is its
        // parent and deletes it.
        edtName = new QLineEdit(m_page);
        edtName->setObjectName(QStringLiteral("edtName"));
        Apply(WriteLayout(QStringLiteral("relayout.xml"), QString::fromLatin1(kRelayoutLayout)));
    }
    // The callers use the result without a null check, so the name must be one the layout defines.
    TSkinGuiControl *control(const char *name) { return m_paintbox->FindControl(QString::fromLatin1(name)); }
    QLineEdit *edtName = nullptr;
};

TEST_F(SkinRelayout, AdjustSizeFollowsContainerAndResolution)
{
    // Each step starts from the page as applied at 1024x768 in a 400x300 parent,
    // with btnA moved away by hand: a step that places the elements brings it back.
    struct Case
    {
        const char *what;
        QSize parent;
        const char *resolution;
        QSize page;
        QPoint btnA;
        QPoint edtName;
        int toolLeft; // the closed toolbar's image
    };
    // The closed toolbar stands this far left of its position: 5 + 20 + 100 = 125, which puts
    // imgTool at 5 - 125 = -120.
    const int swapAt1024 = 25 + 100;     // right edge of imgTool's position, plus 100
    // The same sum from the 1280x1024 position: 50 + 20 + 100 + 7 = 177, which gives 50 - 177 =
    // -127.
    const int swapAt1280 = 70 + 100 + 7; // with the resolution's elementX
    // A btnA of 0, 0 means that the elements were left alone, as that is where the test puts it by
    // hand. Only the last case, with a new size and a new resolution, sends it to 100, 200. A new
    // resolution alone is not noticed, because an unchanged parent size ends the adjustment early.
    const Case cases[] = {
        {"same size: nothing", {400, 300}, "1024x768", {400, 300}, {0, 0}, {30, 40}, 5 - swapAt1024},
        {"same size, other resolution: nothing", {400, 300}, "1280x1024", {400, 300}, {0, 0}, {30, 40},
         5 - swapAt1024},
        {"resized: the page only", {500, 350}, "1024x768", {500, 350}, {0, 0}, {30, 40}, 5 - swapAt1024},
        {"resized at another resolution: elements too", {500, 350}, "1280x1024", {500, 350}, {100, 200},
         {300, 40}, 50 - swapAt1280},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left 1280x1024 here, and the layout must first be applied at
        // 1024x768.
        g_resolution = QStringLiteral("1024x768");
        ApplyRelayoutLayout();
        // Confirms the closed position before anything changes, so that a wrong start is not taken
        // for a wrong adjustment.
        ASSERT_EQ(control("imgTool")->Left, 5 - swapAt1024);
        control("btnA")->SetBounds(0, 0, 40, 20);
        m_parent->resize(c.parent);
        // The parent's size and the resolution are both changed before AdjustSize, which looks at
        // the two together.
        g_resolution = QString::fromLatin1(c.resolution);
        m_controller->AdjustSize(QStringLiteral("relayout.xml"));
        EXPECT_EQ(m_page->size(), c.page);
        EXPECT_EQ(control("btnA")->GetBoundsRect().topLeft(), c.btnA);
        EXPECT_EQ(edtName->pos(), c.edtName);
        EXPECT_EQ(control("imgTool")->Left, c.toolLeft);
        // The skin is cleared while its controller still exists. The next case then applies the
        // layout with a new controller that remembers no size or resolution.
        m_controller->ClearSkin();
        m_controller = std::make_unique<TSkinController>();
    }
}

TEST_F(SkinRelayout, TheSameContainerSizeTwiceDoesNothingTheSecondTime)
{
    ApplyRelayoutLayout();
    // Size and resolution both change here, so the first call places everything anew.
    m_parent->resize(600, 400);
    g_resolution = QStringLiteral("1280x1024");
    m_controller->AdjustSize(QStringLiteral("relayout.xml"));
    ASSERT_EQ(control("btnA")->Left, 100);
    EXPECT_EQ(m_controller->AppliedResolution(), QStringLiteral("1280x1024"));
    // A mark for the second call: had that one placed the elements again, btnA would be back at
    // 100.
    control("btnA")->SetLeft(1);
    m_controller->AdjustSize(QStringLiteral("relayout.xml"));
    EXPECT_EQ(control("btnA")->Left, 1);
    // The offset of 177 is taken off once, giving -127. Taking it off again would give -304.
    EXPECT_EQ(control("imgTool")->Left, 50 - (70 + 100 + 7)) << "a closed toolbar is not moved twice";
}

TEST_F(SkinRelayout, ABrokenLayoutIsReportedAsAdjustSizeAndKeepsThePage)
{
    ApplyRelayoutLayout();
    // Replaces the file that was just applied with markup that breaks off. AdjustSize reads the
    // layout again by name and so meets the broken text.
    WriteLayout(QStringLiteral("relayout.xml"), QStringLiteral("<skin><elements>"));
    m_parent->resize(500, 400);
    try {
        m_controller->AdjustSize(QStringLiteral("relayout.xml"));
        FAIL() << "no error";
    } catch (const ApplicationException &e) {
        // The outermost message must name the method the caller used, with the parse error kept
        // inside it.
        EXPECT_TRUE(ExceptionMessage(e).startsWith(QStringLiteral("TSkinController.AdjustSize"))) << ExceptionMessage(e).toStdString();
    }
    // The parent is now 500 x 400, but the page keeps its old size and btnA its old place: the
    // failure comes before anything has been changed.
    EXPECT_EQ(m_page->size(), QSize(400, 300));
    EXPECT_EQ(control("btnA")->Left, 10);
}

TEST_F(SkinRelayout, TheBackgroundIsRenderedAgainOnlyForANewResolution)
{
    // The two pictures differ in size and colour, so both the page size and a pixel tell which one
    // is in use.
    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(QColor(200, 0, 0));
    small.save(m_dir->file(QStringLiteral("skin/bgsmall.png")));
    QImage big(320, 240, QImage::Format_RGB32);
    big.fill(QColor(0, 200, 0));
    big.save(m_dir->file(QStringLiteral("skin/bgbig.png")));
    MakePage();
    // The variant for 1280x1024 comes first and the one without a resolution last, since the
    // latter would otherwise be taken on every screen.
    Apply(WriteLayout(QStringLiteral("bg.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>
      <backgrounds><background resolution="1280x1024">bgbig.png</background><background>bgsmall.png</background></backgrounds>
      <elements/></skin>)")));
    // The page takes the size of the picture, not the 400 x 300 of its parent.
    ASSERT_EQ(m_page->size(), QSize(300, 200));
    // The cache key identifies the image content. An equal key later means the bitmap was kept, a
    // different one that it was rendered again.
    const qint64 first = m_paintbox->BackgroundBitmap().cacheKey();

    m_parent->resize(500, 400);
    m_controller->AdjustSize(QStringLiteral("bg.xml"));
    EXPECT_EQ(m_page->size(), QSize(300, 200)) << "sized from the picture";
    EXPECT_EQ(m_paintbox->BackgroundBitmap().cacheKey(), first);

    // The parent has to change once more, as AdjustSize does nothing for a size it has already
    // handled, whatever the resolution.
    m_parent->resize(600, 500);
    g_resolution = QStringLiteral("1280x1024");
    m_controller->AdjustSize(QStringLiteral("bg.xml"));
    EXPECT_EQ(m_page->size(), QSize(320, 240));
    EXPECT_NE(m_paintbox->BackgroundBitmap().cacheKey(), first);
    // The buffer is brought up to date before a pixel is read from it. The point 160, 120 is the
    // middle of the larger picture, and the tolerance of 8 leaves room for small colour
    // differences.
    m_controller->SwapIn();
    EXPECT_TRUE(test::PixelIs(m_paintbox->Buffer(), 160, 120, QColor(0, 200, 0), 8));
}

// ---------------------------------------------------------------- tab controls

const char *kTabsLayout = R"(<skin>
  <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>
  <ressources><map name="test" file="test.png"/></ressources>
  <elements>
    <button name="btnTabA" image="@test[0,0]"><position X="10" Y="10" width="40" height="20"/></button>
    <button name="btnTabB" image="@test[0,0]"><position X="60" Y="10" width="40" height="20"/></button>
    <image name="imgA" image="@test[0,60]"><position X="10" Y="40" width="20" height="20"/></image>
    <image name="imgB" image="@test[0,60]"><position X="40" Y="40" width="20" height="20"/></image>
    <control name="edtSearch"><position X="10" Y="70" width="80" height="20"/></control>
    <button name="btnSide" image="@test[0,0]"><position X="10" Y="250" width="40" height="20"/></button>
    <image name="imgSide" image="@test[0,60]"><position X="300" Y="200" width="20" height="20"/></image>
    <tabControl name="tabMain" initialState="A">
      <states>
        <state id="A" button="btnTabA"><controls><control name="imgA"/><control name="edtSearch"/></controls></state>
        <state id="B" button="btnTabB"><controls><control name="imgB"/></controls></state>
      </states>
    </tabControl>
    <tabControl name="tabSide" initialState="S">
      <states><state id="S" button="btnSide"><controls><control name="imgSide"/><control name="imgB"/></controls></state></states>
      <transition><elements><element name="imgSide"/></elements><delta elementX="0"/></transition>
    </tabControl>
  </elements>
</skin>)";

// Applies a layout with two tab controls. tabMain switches between states A and B, while tabSide
// has a transition and so acts as a toolbar. imgB is listed in both on purpose, to settle which of
// them is found for it.
class SkinTabs : public test::SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        MakePage();
        // As a widget named in the layout, edtSearch has to exist before Apply so that state A can
        // show and hide it.
        edtSearch = new QLineEdit(m_page);
        edtSearch->setObjectName(QStringLiteral("edtSearch"));
        Apply(WriteLayout(QStringLiteral("tabs.xml"), QString::fromLatin1(kTabsLayout)));
    }
    // With false, an unknown name raises an error, so the tests can use the result directly.
    ISkinTabControl *tab(const char *name) { return m_controller->GetTabControl(QString::fromLatin1(name), false); }
    QLineEdit *edtSearch = nullptr;
};

TEST_F(SkinTabs, GetTabControlByNameOrMissing)
{
    // The lookup ignores case, but Name gives the spelling of the layout.
    EXPECT_EQ(m_controller->GetTabControl(QStringLiteral("TABMAIN"), false)->Name(), QStringLiteral("tabMain"));
    // The second argument allows a missing tab control: true gives null, false raises the error
    // checked below.
    EXPECT_EQ(m_controller->GetTabControl(QStringLiteral("tabNone"), true), nullptr);
    try {
        m_controller->GetTabControl(QStringLiteral("tabNone"), false);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TabControl tabNone not defined in skin fraDemo"));
    }
}

TEST_F(SkinTabs, ActivateStateSwitchesAndNamesTheActiveState)
{
    ISkinTabControl *main = tab("tabMain");
    EXPECT_EQ(main->GetActiveStateName(), QStringLiteral("A"));
    // State ids are found without regard to case as well, and the active name is again the one
    // from the layout.
    main->ActivateState(QStringLiteral("b"));
    EXPECT_EQ(main->GetActiveStateName(), QStringLiteral("B"));
    EXPECT_TRUE(m_paintbox->FindControl(QStringLiteral("imgB"))->Visible);
    EXPECT_FALSE(m_paintbox->FindControl(QStringLiteral("imgA"))->Visible);
    // Asked relative to the page, because isVisible would also be false if just the window were
    // not shown, and would then prove nothing about the switch.
    EXPECT_FALSE(edtSearch->isVisibleTo(m_page));

    try {
        main->ActivateState(QStringLiteral("C"));
        FAIL() << "no error";
    } catch (const ApplicationException &e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith(QStringLiteral("TSkinTabControl.ActivateState"))) << ExceptionMessage(e).toStdString();
        // Calling back on an empty list is undefined, so the test stops here if there is no inner
        // message.
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages().back().message, QStringLiteral("State C does not exist in tabControl tabMain"));
    }
    // The failed switch leaves the state that was active before it.
    EXPECT_EQ(main->GetActiveStateName(), QStringLiteral("B"));
}

TEST_F(SkinTabs, TheStateAndTabControlOfAControl)
{
    // FindStateOfControl is called on the object behind the interface, which is reached through
    // the concrete controller class.
    auto &main = dynamic_cast<TSkinControllerTabControl *>(tab("tabMain"))->TabControl();
    struct Case
    {
        const char *control;
        const char *state;      // in tabMain, "" for none
        const char *tabControl; // the first holding it, "" for none
    };
    const Case cases[] = {
        {"imgA", "A", "tabMain"},
        {"EDTSEARCH", "A", "tabMain"},
        {"imgB", "B", "tabMain"}, // tabSide lists it too: the first tab control wins
        {"imgSide", "", "tabSide"},
        {"btnTabA", "", ""}, // a state's button is none of its controls
        {"imgNowhere", "", ""},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.control);
        // The result is null when none of this tab control's states lists the name, which is why
        // the next line checks it before reading Id.
        TSkinTabControlState *state = main.FindStateOfControl(name);
        EXPECT_EQ(state ? state->Id : QString(), QString::fromLatin1(c.state)) << c.control;
        // Reset for each case, so that a miss cannot pass with the tab control found by the case
        // before.
        ISkinTabControl *found = nullptr;
        // The expected answer is derived from the text: its first character is zero only for the
        // empty string, which stands for no tab control.
        EXPECT_EQ(m_controller->FindTabControlOfControl(name, found), *c.tabControl != 0) << c.control;
        EXPECT_EQ(found ? found->Name() : QString(), QString::fromLatin1(c.tabControl)) << c.control;
    }
    // By the control itself, skin control or widget.
    ISkinTabControl *found = nullptr;
    EXPECT_TRUE(m_controller->FindTabControlOfControl(m_paintbox->FindControl(QStringLiteral("imgSide")), found));
    EXPECT_EQ(found, tab("tabSide"));
    // The cast picks the overload for widgets. A widget is looked up in the same lists of controls
    // as a skin control.
    EXPECT_TRUE(m_controller->FindTabControlOfControl(static_cast<QWidget *>(edtSearch), found));
    EXPECT_EQ(found, tab("tabMain"));
    // Both calls must give the very same state object, not merely one with the same id.
    EXPECT_EQ(main.FindStateOfControl(static_cast<QWidget *>(edtSearch)), main.GetState(QStringLiteral("A")));
}

TEST_F(SkinTabs, ReloadingAToolbarWithoutItsTransitionRaises)
{
    auto &side = dynamic_cast<TSkinControllerTabControl *>(tab("tabSide"))->TabControl();
    auto &main = dynamic_cast<TSkinControllerTabControl *>(tab("tabMain"))->TabControl();
    // A tabControl element without any children, as if the layout file had lost its transition
    // between two readings.
    TSkinNode element;
    element.Name = QStringLiteral("tabControl");
    main.ReloadResolutionDependencies(element); // no toolbar: nothing to read
    try {
        side.ReloadResolutionDependencies(element);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e),
                  QStringLiteral("TSkinTabControl.ReloadResolutionDependencies: transition not contained anymore"));
    }
}

// ---------------------------------------------------------------- keys and aspects

// A control that takes the keys it is given and draws its aspects in colours.
class KeyControl : public TSkinGuiControl, public ISkinGuiKeyboardControl
{
public:
    // The name is set here because the paint box finds its controls by it. A handles value of 0
    // makes the control accept whatever it is offered.
    KeyControl(const QString &name, int handles) : m_handles(handles) { Name = name; }
    // The key is noted before the control decides, so Offered also holds refused keys. handled is
    // written in both cases, and a refusal sets it to false so that the next control is asked.
    void HandleShortCut(int shortCut, bool &handled) override
    {
        Offered.append(shortCut);
        handled = m_handles == 0 || shortCut == m_handles;
    }
    // A null aspect means the whole control. Otherwise the pointer must lead to a QColor, because
    // the cast cannot check it, and only the 10 x 10 corner at the top left is painted in that
    // colour.
    void Draw(QPainter &target, void *aspect) override
    {
        const QColor colour = aspect ? *static_cast<QColor *>(aspect) : QColor(0, 0, 200);
        if (aspect)
            target.fillRect(Left, Top, 10, 10, colour); // the aspect: its corner only
        else
            target.fillRect(GetBoundsRect(), colour);
    }
    // The keys offered so far, in order. Tests clear it between cases, as the controls live as
    // long as the fixture.
    QList<int> Offered;

private:
    int m_handles; // 0: every key
};

// Sets up a shown and active window with four key controls and an ordinary input field, so that
// both the order of the controls and the keyboard focus can be tested.
class SkinKeys : public test::SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        MakePage();
        // A plain widget accepts no focus by default, and setFocus on the page would then have no
        // effect.
        m_page->setFocusPolicy(Qt::StrongFocus);
        edit = new QLineEdit(m_page);
        edit->setGeometry(300, 250, 80, 20);
        Apply(WriteLayout(QStringLiteral("keys.xml"),
                          QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
                                         "<elements/></skin>")));
        // The order here is the order in which keys are offered, and the tests use it as an index.
        // keyDisabled and keyHidden would take any key and come before keyAll, so a key offered to
        // them by mistake would show at once.
        const struct
        {
            const char *name;
            int handles;
            QRect bounds;
        } made[] = {
            {"keyDelete", Qt::Key_Delete, {10, 10, 40, 40}},
            {"keyDisabled", 0, {60, 10, 40, 40}},
            {"keyHidden", 0, {110, 10, 40, 40}},
            {"keyAll", 0, {160, 10, 40, 40}},
        };
        for (const auto &m : made) {
            auto *c = new KeyControl(QString::fromLatin1(m.name), m.handles);
            c->SetBoundsRect(m.bounds);
            m_paintbox->AddControl(c, true);
            controls.append(c);
        }
        // Index 1 is keyDisabled and index 2 keyHidden, following the table above.
        controls[1]->SetEnabled(false);
        controls[2]->SetVisible(false);
        // Focus only takes effect in a shown, active window, and activation arrives as an event,
        // so the queue is run before a test asks for the focus.
        m_parent->show();
        m_parent->activateWindow();
        QApplication::processEvents();
    }
    QList<KeyControl *> controls;
    QLineEdit *edit = nullptr;
};

TEST_F(SkinKeys, KeysGoToDrawableEnabledKeyControlsInOrderUntilHandled)
{
    m_page->setFocus();
    QApplication::processEvents();
    // Stops if the window system did not give the page the focus, since keys are withheld without
    // it and the cases would fail for that reason alone.
    ASSERT_EQ(QApplication::focusWidget(), m_page);
    struct Case
    {
        int key;
        bool handled;
        QList<int> offered; // count per control, in list order
    };
    // Delete is taken by the first control, so nobody after it is asked. Left is refused there,
    // skips the disabled and the hidden control and ends at the last. Ctrl+Delete is a different
    // number from Delete, because toCombined adds the modifier bits to the key, so the first
    // control refuses it too.
    const Case cases[] = {
        {Qt::Key_Delete, true, {1, 0, 0, 0}},
        {Qt::Key_Left, true, {1, 0, 0, 1}},
        {(Qt::ControlModifier | Qt::Key_Delete).toCombined(), true, {1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        for (KeyControl *k : controls)
            k->Offered.clear();
        // Has to start as false: a key that is already handled is offered to nobody.
        bool handled = false;
        m_paintbox->HandleShortCut(c.key, handled);
        EXPECT_EQ(handled, c.handled) << c.key;
        for (int i = 0; i < controls.size(); ++i)
            EXPECT_EQ(controls[i]->Offered.size(), c.offered[i]) << c.key << " control " << i;
    }
}

TEST_F(SkinKeys, KeysStayWithAFocusedFieldOrAnotherWindow)
{
    // The field is a child of the page, yet while it has the focus it keeps the key, so the cursor
    // still moves in its text.
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    bool handled = false;
    m_paintbox->HandleShortCut(Qt::Key_Left, handled);
    EXPECT_FALSE(handled);
    for (KeyControl *k : controls)
        EXPECT_TRUE(k->Offered.isEmpty());

    // Already handled by someone else: nobody is asked.
    m_page->setFocus();
    // The focus is back on the page, so the only thing left to hold the key back is the handled
    // flag.
    QApplication::processEvents();
    handled = true;
    m_paintbox->HandleShortCut(Qt::Key_Left, handled);
    for (KeyControl *k : controls)
        EXPECT_TRUE(k->Offered.isEmpty());
}

TEST_F(SkinKeys, InvalidateAspectRedrawsOnlyTheAspectUnderTheControlsAbove)
{
    // A label-sized control above keyDelete's corner.
    auto *above = new KeyControl(QStringLiteral("above"), 0);
    // Covers 12 to 15 in both directions, which lies inside the corner from 10 to 19 that
    // keyDelete paints for an aspect. It is added last and so drawn on top.
    above->SetBounds(12, 12, 4, 4);
    m_paintbox->AddControl(above, true);
    // Draws everything once, so that the counters read next already include the work for the new
    // control.
    m_paintbox->Draw();
    const int full = m_paintbox->FullRedrawCount();
    const int partial = m_paintbox->PartialRedrawCount();
    // A yellow that no control uses for itself, so it can only come from the aspect.
    QColor aspect(250, 250, 0);
    // The buffer is checked right after this call without running the event queue, so the redraw
    // has to happen inside it. That also lets the aspect be a local variable.
    controls[0]->InvalidateAspect(&aspect);
    const QImage &b = m_paintbox->Buffer();
    // The point 11, 11 is in the corner but outside the control above, 13, 13 is inside that
    // control, and 40, 40 is in keyDelete but beyond its corner.
    EXPECT_TRUE(test::PixelIs(b, 11, 11, aspect)) << "the aspect";
    EXPECT_TRUE(test::PixelIs(b, 13, 13, QColor(0, 0, 200))) << "the control above stays on top";
    EXPECT_TRUE(test::PixelIs(b, 40, 40, QColor(0, 0, 200))) << "the rest of the control is left as it was";
    EXPECT_EQ(m_paintbox->FullRedrawCount(), full);
    EXPECT_EQ(m_paintbox->PartialRedrawCount(), partial + 1);
    // Without an aspect the control fills its full bounds, and the yellow corner disappears.
    controls[0]->Invalidate();
    EXPECT_TRUE(test::PixelIs(m_paintbox->Buffer(), 11, 11, QColor(0, 0, 200))) << "a plain redraw draws it whole";
}

// ---------------------------------------------------------------- conditions and sorting

TEST_F(SkinRelayout, ConditionsAskedByControlFallBackToTheDefault)
{
    MakePage();
    // Set before Apply, so that the condition on btnIf already finds a value for MODE when the
    // layout is evaluated.
    m_controller->Variables = QStringList{QStringLiteral("MODE=a")};
    Apply(WriteLayout(QStringLiteral("if.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>
      <ressources><map name="test" file="test.png"/></ressources>
      <elements>
        <button name="btnIf" image="@test[0,0]" visible="{MODE}=a"><position X="0" Y="0" width="40" height="20"/></button>
        <button name="btnPlain" image="@test[0,0]"><position X="50" Y="0" width="40" height="20"/></button>
      </elements></skin>)")));
    const TSkinGuiControl *withIf = m_paintbox->FindControl(QStringLiteral("btnIf"));
    const TSkinGuiControl *plain = m_paintbox->FindControl(QStringLiteral("btnPlain"));
    TSkinControlExpressionEvaluator &ev = m_controller->Evaluator();
    const auto visible = TSkinControlExpressionProperty::epVisible;
    EXPECT_NE(ev.FindExpression(withIf, visible), nullptr);
    EXPECT_EQ(ev.FindExpression(plain, visible), nullptr);
    // The default is the opposite of the expected answer, which shows that the condition was
    // evaluated and the default ignored.
    EXPECT_TRUE(ev.Evaluate(withIf, visible, false));
    // btnPlain has no condition, so the result is simply the default passed in: false here, true
    // in the next line.
    EXPECT_FALSE(ev.Evaluate(plain, visible, false));
    EXPECT_TRUE(ev.Evaluate(plain, visible, true));
    m_controller->Variables = QStringList{QStringLiteral("MODE=b")};
    // Evaluates the conditions again with the new variables and applies the result to the
    // controls, as the check of Visible below shows.
    m_controller->UpdateExpressions();
    EXPECT_FALSE(ev.Evaluate(withIf, visible, true));
    EXPECT_FALSE(withIf->Visible);
}

TEST(ImageListViewSort, SortPositionsOrdersTilesByTheComparison)
{
    struct Case
    {
        const char *what;
        bool byName;
        QStringList expected;
    };
    // Without a comparison the tiles must keep the order in which they were added: C, A, B.
    const Case cases[] = {
        {"by name", true, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {"without a comparison", false, {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const Case &c : cases) {
        TImageListView view;
        view.resize(400, 120);
        // Without wrapping the tiles stay in one row, so comparing x positions is enough to check
        // their order.
        view.SetWrapLines(false);
        for (const char *name : {"C", "A", "B"}) {
            auto *tile = new test::TestTile(60, 40, 0);
            tile->setObjectName(QString::fromLatin1(name));
            view.AddPosition(tile);
        }
        // The tiles are placed in their original order first, so the rising x positions checked
        // below must come from the sort.
        view.ArrangePositions();
        // As with QString::compare, a negative result puts a before b, zero ranks them equal and a
        // positive result puts a after b.
        if (c.byName)
            view.OnSortCompare = [](QWidget *a, QWidget *b) { return a->objectName().compare(b->objectName()); };
        view.SortPositions();
        QStringList order;
        for (int i = 0; i < view.PositionCount(); ++i)
            order << view.Position(i)->objectName();
        EXPECT_EQ(order, c.expected) << c.what;
        // The tiles stand in their new order, left to right.
        for (int i = 1; i < view.PositionCount(); ++i)
            EXPECT_LT(view.Position(i - 1)->x(), view.Position(i)->x()) << c.what;
        // The index lookup must follow the new order too.
        EXPECT_EQ(view.IndexOfPosition(view.Position(0)), 0);
    }
}

}  // namespace tst_skinrelayout
