// The parts of a layout that meet other units: the thumbnail list view, overlay
// viewports for ordinary widgets and the tab controls' factory.

#include "skindriver.h"
#include "skinfixture.h"

#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrolfactory.h"

#include "system/uexception.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

namespace pelvaro::test {

// Of the three column counts given, the one on the position without a resolution must reach the
// view, and the swap at the end checks that the picture is held only while the page is shown.
TEST_F(SkinFixture, WarenkorbConfiguresTheListView)
{
    // The picture has to be in the skin folder before the layout is applied, because the
    // position's image attribute names it.
    QImage bg(30, 30, QImage::Format_RGB32);
    bg.fill(QColor(1, 2, 3));
    bg.save(m_dir->file(QStringLiteral("skin/cart.png")));
    MakePage();
    auto *view = new TImageListView(m_page);
    view->setObjectName(QStringLiteral("lstImages"));
    const QString file = WriteLayout(QStringLiteral("cart.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
        <warenkorb name="lstImages" columns="5">
          <position resolution="1280x1024" X="0" Y="0" width="10" height="10" columns="9"/>
          <position X="20" Y="30" X2="-20" origin2="bottomright" Y2="-10" image="cart.png" columns="3"/>
          <spacing><offsetY>12</offsetY></spacing>
        </warenkorb>
      </elements></skin>)"));
    Apply(file);
    // The far corner counts back from the page's bottom right. With a page of 400x300 the right
    // edge is 400 - 20 = 380 and the bottom 300 - 10 = 290, so the size is 380 - 20 = 360 by 290 -
    // 30 = 260.
    EXPECT_EQ(view->geometry(), QRect(20, 30, 360, 260));
    // Tag carries the column count. The element offers 5 and the 1280x1024 position 9, but the
    // position without a resolution is the one used here.
    EXPECT_EQ(view->Tag(), 3) << "the chosen position's columns win";
    EXPECT_EQ(view->Positioning().OffsetY, 12);
    EXPECT_EQ(view->BackgroundBitmap().size(), QSize(30, 30));
    m_controller->SwapOut();
    EXPECT_TRUE(view->BackgroundBitmap().isNull());
}

// The view exists under the right name, so the missing columns attribute is what makes the load
// fail.
TEST_F(SkinFixture, WarenkorbWithoutColumnsFails)
{
    MakePage();
    auto *view = new TImageListView(m_page);
    view->setObjectName(QStringLiteral("lstCart"));
    const QString file = WriteLayout(QStringLiteral("cart.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
        <warenkorb name="lstCart"><position X="0" Y="0" width="10" height="10"/></warenkorb>
      </elements></skin>)"));
    try {
        m_controller->ApplySkin(m_page, file);
        FAIL();
    } catch (const ApplicationException &e) {
        // front() and back() on an empty list are undefined, so the test stops here if there are
        // no inner messages.
        ASSERT_FALSE(e.InnerMessages().empty());
        // The list runs from the outer context to the cause: first the element being loaded, last
        // the reason it failed.
        EXPECT_EQ(e.InnerMessages().front().message,
                  QStringLiteral("TSkinController.LoadElements(Element type warenkorb, name lstCart)"));
        EXPECT_EQ(e.InnerMessages().back().message, QStringLiteral("Skin fraDemo: warenkorb lstCart has no columns"));
    }
}

// The viewport is a real widget that stands in for a painted panel, so it has to copy the panel's
// bounds and visibility and hand on presses meant for painted controls it covers.
TEST_F(SkinFixture, OverlayViewportFollowsItsPanelAndPassesPressesOn)
{
    MakePage();
    auto *edit = new QLineEdit(m_page);
    edit->setObjectName(QStringLiteral("edtSearch"));
    const QString file = WriteLayout(QStringLiteral("overlay.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>$00336699</backgroundcolor>
      <ressources><map name="test" file="test.png"/></ressources><elements>
        <panel name="pnlSearch" overlay="true"><position X="100" Y="100" width="200" height="100"/>
          <style backgroundColor="$00FFFFFF" bordertype="line"><color>clRed</color><width>1</width></style></panel>
        <commandButton name="btnGo" command="Go" image="@test[120,0]"><position X="120" Y="120" width="40" height="20"/></commandButton>
        <control name="edtSearch"><position X="180" Y="150" width="100" height="24"/></control>
      </elements></skin>)"));
    QStringList sent;
    m_controller->SetOnCommand([&sent](TSkinControlCommandRepository *, const QString &c, const QStringList &) {
        sent.append(c);
    });
    Apply(file);
    // The viewport is found by its object name, which is "viewport_" followed by the panel's name.
    auto *viewport = m_page->findChild<TSkinGuiOverlayViewport *>(QStringLiteral("viewport_pnlSearch"));
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->geometry(), QRect(100, 100, 200, 100));
    EXPECT_EQ(m_paintbox->ViewportList().size(), 1u);
    // the viewport lies above the paint box, so widgets can be put on it
    EXPECT_GT(m_page->children().indexOf(viewport), m_page->children().indexOf(m_paintbox));

    // a press on the viewport's bare background reaches the button beneath it
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press is in viewport coordinates. With the viewport at 100,100 the point 30,30 is
    // 130,130 on the page, inside btnGo, which covers 120 to 160 across and 120 to 140 down.
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(sent, QStringList{QStringLiteral("Go")});

    TSkinGuiControl *panel = m_paintbox->FindControl(QStringLiteral("pnlSearch"));
    // From here the panel is changed from code, without applying the layout again, and the widget
    // must follow each change at once.
    panel->SetBounds(50, 60, 210, 110);
    EXPECT_EQ(viewport->geometry(), QRect(50, 60, 210, 110));
    panel->SetVisible(false);
    EXPECT_FALSE(viewport->isVisibleTo(m_page));
    panel->SetVisible(true);
    EXPECT_TRUE(viewport->isVisibleTo(m_page));

    m_controller->ClearSkin();
    EXPECT_EQ(m_page->findChild<TSkinGuiOverlayViewport *>(), nullptr);
    EXPECT_TRUE(m_paintbox->ViewportList().empty());
}

namespace {

// What the tab controls give the controller, recorded.
struct FakeTab : ISkinTabControl
{
    // The log belongs to the test and is shared by its tabs, so the order of their calls can be
    // read from one list.
    FakeTab(QString name, QString group, bool sticky, QStringList *log)
        : m_name(std::move(name)), m_group(std::move(group)), m_sticky(sticky), m_log(log)
    {
    }
    QString Name() const override { return m_name; }
    QString ToolbarGroup() const override { return m_group; }
    bool IsToolbarSticky() const override { return m_sticky; }
    void Initialize() override { m_log->append(m_name + QStringLiteral(".init")); }
    void CloseToolbar() override { m_log->append(m_name + QStringLiteral(".close")); }
    // Plays the part of a user opening the toolbar. The controller listens through
    // OnToolbarOpening; with no handler set nothing happens.
    void Open()
    {
        if (OnToolbarOpening)
            OnToolbarOpening(this);
    }
    QString m_name, m_group;
    bool m_sticky;
    QStringList *m_log;
};

} // namespace

TEST_F(SkinFixture, TabControlsComeFromTheirFactory)
{
    QStringList log;
    std::vector<FakeTab *> made;
    // The factory is static and so applies to every controller. It has to be set before the layout
    // is applied, since that is when the tabs are made.
    TSkinController::SetTabControlFactory(
        [&](TSkinController &, QWidget *page, ISkinControlContainer *container, const TSkinNode &element) {
            EXPECT_EQ(page->objectName(), QStringLiteral("fraDemo"));
            EXPECT_NE(container, nullptr);
            auto tab = std::make_unique<FakeTab>(element.Attribute(QStringLiteral("name")),
                                                 element.Attribute(QStringLiteral("toolbarGroup")),
                                                 element.Attribute(QStringLiteral("initialToolbarMode")) == QLatin1String("sticky"),
                                                 &log);
            // Ownership leaves with the returned pointer; the raw one is kept so the test can
            // drive the tab and compare its address later.
            made.push_back(tab.get());
            return std::unique_ptr<ISkinTabControl>(std::move(tab));
        });
    MakePage();
    Apply(WriteLayout(QStringLiteral("tabs.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
        <tabControl name="tabA" toolbarGroup="left"/>
        <tabControl name="tabB" toolbarGroup="LEFT" initialToolbarMode="sticky"/>
        <tabControl name="tabC" toolbarGroup="right"/>
      </elements></skin>)")));
    EXPECT_EQ(log, (QStringList{QStringLiteral("tabA.init"), QStringLiteral("tabB.init"), QStringLiteral("tabC.init")}));
    log.clear();
    // tabB is closed although it is sticky: stickiness does not protect it from a neighbour in its
    // group. tabA, which is opening, and tabC, in the other group, are left alone.
    made[0]->Open();
    EXPECT_EQ(log, QStringList{QStringLiteral("tabB.close")}) << "the same group, ignoring case";
    log.clear();
    m_controller->SwapOut();
    EXPECT_EQ(log, (QStringList{QStringLiteral("tabA.close"), QStringLiteral("tabC.close")})) << "sticky stays open";
    // Names are looked up ignoring case. The second argument decides what an unknown name does:
    // true returns null, false throws.
    EXPECT_EQ(m_controller->GetTabControl(QStringLiteral("TABC"), false), made[2]);
    EXPECT_EQ(m_controller->GetTabControl(QStringLiteral("none"), true), nullptr);
    EXPECT_THROW(m_controller->GetTabControl(QStringLiteral("none"), false), Exception);
    m_controller->ClearSkin();
    // The lambda refers to log and made, which end with this test, so the usual factory must be
    // back before the function returns.
    TSkinController::SetTabControlFactory(CreateSkinTabControl);
}

// Both elements mean the same widget, as names are matched ignoring case. What the second leaves
// out, here visible, stays as the first set it.
TEST_F(SkinFixture, TwoElementsForOneControlBackUpOnceAndTheLastWins)
{
    MakePage();
    auto *edit = new QLineEdit(m_page);
    edit->setObjectName(QStringLiteral("edtName"));
    edit->hide();
    Apply(WriteLayout(QStringLiteral("twice.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
        <control name="edtName" visible="true"><position X="1" Y="1" width="10" height="10"/></control>
        <control name="EDTNAME" font="Courier New" size="12" borderVisible="false"><position X="5" Y="6" width="70" height="20"/></control>
      </elements></skin>)")));
    EXPECT_EQ(edit->geometry(), QRect(5, 6, 70, 20));
    EXPECT_TRUE(edit->isVisibleTo(m_page));
    // Size 12 becomes 16 pixels, which is 12 points at 96 dots per inch: 12 * 96 / 72 = 16.
    EXPECT_EQ(edit->font().pixelSize(), 16);
    // This shows the state was saved once. A second backup, taken after the first element had
    // shown the widget, would have recorded it as visible and left it on the page.
    m_controller->ClearSkin();
    EXPECT_FALSE(edit->isVisibleTo(m_page)) << "hidden again as before the layout";
}

} // namespace pelvaro::test
