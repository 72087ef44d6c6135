// A demo page from a layout with layout-made and code-made buttons in every
// state, a framed panel and labels, checked pixel by pixel on the buffer.

#include "skindriver.h"
#include "skinfixture.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinexpression.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagecache.h"
#include "gui/skin/uskinimagemap.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>

namespace pelvaro::test {

namespace tst_skinpage_local {

class SkinPage : public SkinFixture
{
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        MakePage();
        m_code = new TSkinGuiButton();
        m_code->Name = QStringLiteral("btnCode");
        m_paintbox->AddControl(m_code, true);
        m_codeLabel = new TSkinGuiLabel();
        m_codeLabel->Name = QStringLiteral("lblCode");
        m_codeLabel->SetTransparent(true);
        m_paintbox->AddControl(m_codeLabel, true);
        auto *named = new QLineEdit(m_page);
        named->setObjectName(QStringLiteral("edtNamed"));
        auto *unnamed = new QLineEdit(m_page);
        unnamed->setObjectName(QStringLiteral("edtUnnamed"));
        unnamed->setGeometry(5, 5, 50, 20);
        auto *onlyIf = new QLineEdit(m_page);
        onlyIf->setObjectName(QStringLiteral("edtOnlyIf"));
        auto *exempt = new QLineEdit(m_page);
        exempt->setObjectName(QStringLiteral("btnProduktKategorieTab3"));
        exempt->setGeometry(7, 7, 10, 10);
        m_controller->SetOnCommand([this](TSkinControlCommandRepository *, const QString &command,
                                          const QStringList &parameters) {
            m_sent.append(command + u'(' + parameters.join(u',') + u')');
        });
        Apply(WriteLayout(QStringLiteral("layout_demo.xml"), DemoLayout()));
        m_driver = std::make_unique<TSkinDriver>(m_page);
    }
    void TearDown() override
    {
        m_driver.reset();
        SkinFixture::TearDown();
    }
    TSkinGuiButton *Button(const char *name) const
    {
        return dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(QString::fromLatin1(name)));
    }
    const QImage &Buffer() const { return m_paintbox->Buffer(); }

    TSkinGuiButton *m_code = nullptr;
    TSkinGuiLabel *m_codeLabel = nullptr;
    QStringList m_sent;
    std::unique_ptr<TSkinDriver> m_driver;
};

} // namespace tst_skinpage_local
using namespace tst_skinpage_local;

TEST_F(SkinPage, DrawsButtonsImagesAndPanelFrame)
{
    const QImage &b = Buffer();
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(PixelIs(b, 300, 100, kBackground));
    EXPECT_TRUE(PixelIs(b, 20, 20, kFace));          // btnNext
    EXPECT_TRUE(PixelIs(b, 11, 20, kBackground));    // its transparent stripe
    EXPECT_TRUE(PixelIs(b, 130, 20, kFace));         // the code-made button styled by the layout
    EXPECT_TRUE(PixelIs(b, 210, 20, kIcon));
    // panel: corners, tiled top edge, other edges, fill
    EXPECT_TRUE(PixelIs(b, 10, 150, kCorner));
    EXPECT_TRUE(PixelIs(b, 109, 150, kCorner));
    EXPECT_TRUE(PixelIs(b, 10, 209, kCorner));
    EXPECT_TRUE(PixelIs(b, 109, 209, kCorner));
    EXPECT_TRUE(PixelIs(b, 60, 152, kTopEdge));
    EXPECT_TRUE(PixelIs(b, 101, 152, kTopEdge));
    EXPECT_TRUE(PixelIs(b, 12, 180, kEdge));
    EXPECT_TRUE(PixelIs(b, 107, 180, kEdge));
    EXPECT_TRUE(PixelIs(b, 60, 180, kPanelFill));
    // a hidden-by-condition button is not drawn
    EXPECT_TRUE(PixelIs(b, 270, 20, kBackground));
    // the pointer frame colour is the layout's
    EXPECT_EQ(Button("btnPlain")->FrameWidth, 2);
    EXPECT_EQ(Button("btnPlain")->FrameColor, 0x0000FF);
}

TEST_F(SkinPage, HighlightAppearsAndDisappearsCompletely)
{
    const QImage before = Buffer().copy();
    m_driver->MoveTo(QPoint(20, 20));
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("normal+highlighted"));
    // the overlay is half-transparent white over the face and over the stripe
    const QColor overFace(0x7f, 0x7f, 0xff);
    const QColor overStripe((0x99 + 255) / 2, (0x66 + 255) / 2, (0x33 + 255) / 2);
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, overFace, 3));
    EXPECT_TRUE(PixelIs(Buffer(), 11, 20, overStripe, 3));
    EXPECT_EQ(m_paintbox->FullRedrawCount(), 1) << "hovering redraws only the button";

    m_driver->MoveTo(QPoint(300, 100));
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("normal"));
    // every pixel of the page is as it was: nothing of the overlay is left,
    // also not where the face is transparent
    EXPECT_EQ(Buffer(), before);
}

TEST_F(SkinPage, ButtonWithoutHighlightPictureGetsTheFrame)
{
    m_driver->MoveTo(QPoint(80, 20));
    EXPECT_TRUE(PixelIs(Buffer(), 61, 20, QColor(255, 0, 0), 40));  // left edge of the frame
    EXPECT_TRUE(PixelIs(Buffer(), 80, 20, kFace));                  // inside untouched
    m_driver->MoveAway();
    EXPECT_TRUE(PixelIs(Buffer(), 61, 20, kBackground)); // the face's transparent stripe again
    EXPECT_TRUE(PixelIs(Buffer(), 65, 20, kFace));
}

TEST_F(SkinPage, CommandStatesDrawCheckedCustomDisabledAndHidden)
{
    m_controller->SetCommandState(QStringLiteral("next"), {}, QString(), 1);
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("checked"));
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kChecked));

    m_controller->SetCommandState(QStringLiteral("Next"), {}, QStringLiteral("BUSY"), 4);
    m_controller->SetCommandState(QStringLiteral("Next"), {}, QString(), 0);
    m_controller->SetCommandState(QStringLiteral("Next"), {}, QStringLiteral("BUSY"), 4);
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("custom:BUSY"));
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kCustom));

    m_controller->SetCommandState(QStringLiteral("Next"), {}, QString(), 2);
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("disabled"));
    // custom face (the state stays) with the half-black overlay
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, QColor(127, 127, 0), 3));
    m_driver->MoveTo(QPoint(20, 20));
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, QColor(127, 127, 0), 3)) << "no highlight on a disabled button";

    m_controller->SetCommandState(QStringLiteral("Next"), {}, QString(), 3);
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("hidden"));
    for (int x = 10; x < 50; x += 3)
        EXPECT_TRUE(PixelIs(Buffer(), x, 20, kBackground));
}

TEST_F(SkinPage, DisabledButtonWithoutOverlayIsNotDrawnAndNotHit)
{
    Button("btnPlain")->SetEnabled(false);
    m_paintbox->Draw();
    EXPECT_TRUE(PixelIs(Buffer(), 80, 20, kBackground));
    EXPECT_EQ(m_paintbox->ControlAtPos(80, 20), nullptr);
    m_code->SetEnabled(false);
    EXPECT_TRUE(PixelIs(Buffer(), 130, 20, QColor(0, 0, 127), 3));
}

TEST_F(SkinPage, HiddenButtonRestoresWhatLiesBeneath)
{
    // a button over the panel: hiding it must bring back the panel's fill
    Button("btnPlain")->SetBounds(40, 170, 40, 20);
    EXPECT_TRUE(PixelIs(Buffer(), 60, 180, kFace));
    Button("btnPlain")->SetVisible(false);
    EXPECT_TRUE(PixelIs(Buffer(), 60, 180, kPanelFill));
    EXPECT_TRUE(PixelIs(Buffer(), 42, 180, kPanelFill));
    const QImage fresh = m_driver->RenderPage();
    EXPECT_EQ(Buffer(), fresh);
}

TEST_F(SkinPage, PressSendsCommandWithParametersOnceAndDropsBounces)
{
    const QPoint centre(30, 20);
    m_driver->MoveTo(centre);
    m_driver->PressAt(centre);
    m_driver->ReleaseAt(centre);
    EXPECT_EQ(m_sent, QStringList{QStringLiteral("Next(a,b)")});

    AdvanceClock(100);
    m_driver->PressAt(centre);
    EXPECT_EQ(m_sent.size(), 1) << "a press 100 ms after the last one is a bounce";

    AdvanceClock(101);
    m_driver->PressAt(centre);
    EXPECT_EQ(m_sent.size(), 2) << "101 ms after the last handled press counts";
}

TEST_F(SkinPage, PressFilterHoldsAcrossPaintBoxes)
{
    QWidget other;
    other.resize(100, 100);
    auto *pbx = new TSkinGuiPaintbox(&other);
    auto *b = new TSkinGuiButton();
    b->Name = QStringLiteral("btnOther");
    b->SetBounds(0, 0, 50, 50);
    b->SetBitmap(QImage(50, 50, QImage::Format_ARGB32_Premultiplied));
    b->SourceRect = QRect(0, 0, 50, 50);
    int clicks = 0;
    b->OnClick = [&clicks](TSkinGuiControl *) { ++clicks; };
    pbx->AddControl(b, true);
    pbx->ResizeBuffer();

    m_driver->PressAt(QPoint(30, 20));
    EXPECT_EQ(m_sent.size(), 1);
    AdvanceClock(50);
    pbx->HandleMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 10, 10);
    EXPECT_EQ(clicks, 0);
    AdvanceClock(60);
    pbx->HandleMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 10, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SkinPage, RightButtonAndDisabledControlsDoNotClick)
{
    int heard = 0;
    const int id = m_paintbox->AddClickListener([&heard](TSkinGuiControl *) { ++heard; });
    m_paintbox->HandleMouseDown(Qt::RightButton, Qt::RightButton, Qt::NoModifier, 30, 20);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_EQ(m_paintbox->HotControl(), Button("btnNext"));
    AdvanceClock(500);
    Button("btnNext")->SetEnabled(false);
    m_paintbox->HandleMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 30, 20);
    EXPECT_EQ(heard, 1) << "listeners hear of a press on a disabled control";
    EXPECT_TRUE(m_sent.isEmpty()) << "but it does not click";
    m_paintbox->RemoveClickListener(id);
}

TEST_F(SkinPage, DriverRefusesWhatACustomerCouldNotPress)
{
    EXPECT_TRUE(m_driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(m_sent.size(), 1);
    EXPECT_FALSE(m_driver->Press(QStringLiteral("btnExpert")));     // hidden by condition
    Button("btnPlain")->SetEnabled(false);
    EXPECT_FALSE(m_driver->Press(QStringLiteral("btnPlain")));      // disabled
    Button("btnNext")->SetBounds(10, 10, 0, 20);
    EXPECT_FALSE(m_driver->Press(QStringLiteral("btnNext")));       // no size
    m_code->SetBounds(200, 10, 20, 20);                               // beneath imgIcon
    EXPECT_EQ(m_driver->WhyNotPressable(QStringLiteral("btnCode")), QStringLiteral("btnCode is covered by imgIcon"));
    EXPECT_FALSE(m_driver->Press(QStringLiteral("btnMissing")));
    EXPECT_EQ(m_sent.size(), 1);
}

// A plug-in's paint box is another type than the station's; the driver reaches
// it through the paint box's invokable members. Here the station's own is reached
// that way: answers and presses are those of the direct reach.
TEST_F(SkinPage, DriverReachesAPaintBoxThroughItsInvokableMembers)
{
    TSkinDriver reach(m_page, true);
    EXPECT_EQ(reach.PaintBox(), nullptr);
    ASSERT_EQ(reach.PaintBoxWidget(), m_paintbox);
    m_codeLabel->SetCaption(QStringLiteral("Seite 1 von 3"));
    m_codeLabel->SetBounds(300, 250, 80, 20);
    m_controller->SetCommandState(QStringLiteral("Next"), {}, QStringLiteral("BUSY"), 4);
    Button("btnPlain")->SetEnabled(false);
    m_code->SetBounds(200, 10, 20, 20); // beneath imgIcon
    EXPECT_EQ(m_paintbox->ControlNames().size(), int(m_paintbox->ControlList().size()));
    for (const char *n : {"btnNext", "btnPlain", "btnCode", "btnExpert", "imgIcon", "pnlFrame", "lblCode", "edtNamed",
                          "btnMissing"}) {
        const QString name = QString::fromLatin1(n);
        EXPECT_EQ(reach.WhyNotPressable(name), m_driver->WhyNotPressable(name)) << n;
    }
    for (const char *n : {"btnNext", "btnPlain", "btnExpert"})
        EXPECT_EQ(reach.ButtonState(QString::fromLatin1(n)), m_driver->ButtonState(QString::fromLatin1(n))) << n;
    EXPECT_EQ(reach.LabelCaption(QStringLiteral("lblCode")), QStringLiteral("Seite 1 von 3"));

    m_controller->SetCommandState(QStringLiteral("Next"), {}, QString(), 0);
    EXPECT_TRUE(reach.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(m_sent, QStringList{QStringLiteral("Next(a,b)")});
    EXPECT_EQ(reach.ButtonState(QStringLiteral("btnNext")), QStringLiteral("custom:BUSY+highlighted"));
    EXPECT_EQ(m_driver->ButtonState(QStringLiteral("btnNext")), QStringLiteral("custom:BUSY+highlighted"));

    // A name the page lacks: empty answers, and the driver fails naming it.
    EXPECT_TRUE(m_paintbox->ControlKind(QStringLiteral("btnMissing")).isEmpty());
    EXPECT_TRUE(m_paintbox->ControlRect(QStringLiteral("btnMissing")).isNull());
    EXPECT_FALSE(m_paintbox->ControlVisible(QStringLiteral("btnMissing")));
    const ::testing::AssertionResult missing = reach.Press(QStringLiteral("btnMissing"));
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("btnMissing"), std::string::npos) << missing.message();
    EXPECT_NONFATAL_FAILURE(reach.LabelCaption(QStringLiteral("lblMissing")), "no skin label named lblMissing");
    EXPECT_NONFATAL_FAILURE(reach.ButtonState(QStringLiteral("lblCode")), "no skin button named lblCode");
    EXPECT_EQ(m_sent.size(), 1);
}

TEST_F(SkinPage, ConditionsShowAndHideControls)
{
    TSkinGuiControl *expert = m_paintbox->FindControl(QStringLiteral("btnExpert"));
    EXPECT_FALSE(expert->Visible);
    m_controller->Variables = QStringList{QStringLiteral("MODE=Expert")};
    m_controller->UpdateExpressions();
    EXPECT_TRUE(expert->Visible);
    EXPECT_TRUE(PixelIs(Buffer(), 270, 20, kFace));

    // a registered provider answers what the page does not supply
    m_controller->Variables.clear();
    m_controller->UpdateExpressions();
    EXPECT_FALSE(expert->Visible);
    QString mode = QStringLiteral("expert");
    const int id = SkinVariables::RegisterProvider([&mode](const QString &name) -> std::optional<QString> {
        if (name.compare(QLatin1String("mode"), Qt::CaseInsensitive) == 0)
            return mode;
        return std::nullopt;
    });
    SkinVariables::NotifyChanged();
    EXPECT_TRUE(expert->Visible);
    mode = QStringLiteral("simple");
    SkinVariables::NotifyChanged();
    EXPECT_FALSE(expert->Visible);
    EXPECT_TRUE(PixelIs(Buffer(), 270, 20, kBackground));
    SkinVariables::UnregisterProvider(id);
}

TEST_F(SkinPage, UnnamedPageWidgetsEndOffScreen)
{
    auto *named = m_page->findChild<QWidget *>(QStringLiteral("edtNamed"));
    auto *unnamed = m_page->findChild<QWidget *>(QStringLiteral("edtUnnamed"));
    auto *onlyIf = m_page->findChild<QWidget *>(QStringLiteral("edtOnlyIf"));
    auto *exempt = m_page->findChild<QWidget *>(QStringLiteral("btnProduktKategorieTab3"));
    EXPECT_EQ(named->geometry(), QRect(10, 250, 80, 20));
    EXPECT_EQ(unnamed->pos(), QPoint(-1000, -1000));
    EXPECT_EQ(onlyIf->pos(), QPoint(-1000, -1000)) << "an element skipped by its if protects nothing";
    EXPECT_EQ(exempt->pos(), QPoint(7, 7));
    EXPECT_EQ(m_paintbox->pos(), QPoint(0, 0));
}

TEST_F(SkinPage, HidingAndShowingThePageReleasesAndRestoresBitmaps)
{
    TSkinGuiButton *next = Button("btnNext");
    TSkinImageMap *map = m_controller->FindImageMap(QStringLiteral("TEST"));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(next->Bitmap.isNull());
    EXPECT_TRUE(map->HasBitmap());
    EXPECT_EQ(map->LoadCount, 1);

    m_controller->SwapOut();
    EXPECT_TRUE(next->Bitmap.isNull());
    EXPECT_TRUE(m_code->Bitmap.isNull());
    EXPECT_FALSE(map->HasBitmap());
    EXPECT_TRUE(m_paintbox->Buffer().isNull());
    EXPECT_FALSE(m_paintbox->CanPaint());
    next->SetChecked(true); // nothing draws while hidden
    next->SetChecked(false);

    m_controller->SwapIn();
    EXPECT_FALSE(next->Bitmap.isNull());
    EXPECT_EQ(map->LoadCount, 2);
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kFace));
    m_controller->SwapIn();
    EXPECT_EQ(map->LoadCount, 2) << "a map is decoded once while the page is shown";
}

TEST_F(SkinPage, ControlTheCodeTookAwayGetsNoBitmapAnyMore)
{
    m_controller->SwapOut();
    m_paintbox->RemoveControl(m_code); // the paint box held the only reference
    m_code = nullptr;
    m_controller->SwapIn(); // must not reach the freed button
    EXPECT_TRUE(PixelIs(Buffer(), 130, 20, kBackground));
}

TEST_F(SkinPage, LabelsDrawWithAndWithoutBackColor)
{
    const QImage &b = Buffer();
    // "Bestellung" without backcolor: no fill, the background shows between letters
    EXPECT_TRUE(PixelIs(b, 105, 55, kBackground));
    // "Mit Fläche" with backcolor black
    EXPECT_TRUE(PixelIs(b, 215, 55, QColor(0, 0, 0)));
    // the code-made label got the layout's font colour
    EXPECT_EQ(m_codeLabel->FontColor, 0xFFFFFF);
    // some white text pixels exist in the first label
    bool text = false;
    for (int y = 40; y < 60 && !text; ++y)
        for (int x = 10; x < 100 && !text; ++x)
            text = Near(Pixel(b, x, y), QColor(255, 255, 255), 60);
    EXPECT_TRUE(text);
}

TEST_F(SkinPage, DumpListsEveryControlSorted)
{
    const QStringList dump = m_driver->DumpPage();
    ASSERT_EQ(dump.size(), 9);
    EXPECT_EQ(dump.at(0), QStringLiteral("btnCode TSkinGuiButton (110,10 40x20) visible"));
    EXPECT_TRUE(dump.contains(QStringLiteral("btnExpert TSkinGuiButton (250,10 40x20) hidden")));
    EXPECT_TRUE(dump.contains(QStringLiteral("pnlFrame TSkinGuiStylePanel (10,150 100x60) visible")));
    EXPECT_EQ(dump.filter(QStringLiteral("\"Mit Fläche\"")).size(), 1);
    EXPECT_TRUE(std::is_sorted(dump.begin(), dump.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
}

TEST_F(SkinPage, ClearSkinRemovesCreatedControlsAndRestoresVisibility)
{
    auto *named = m_page->findChild<QWidget *>(QStringLiteral("edtNamed"));
    named->setVisible(false);
    m_controller->ClearSkin();
    ASSERT_EQ(m_paintbox->ControlList().size(), 2u); // the page's own two controls
    EXPECT_TRUE(m_controller->FindCommands(QString()).empty());
    EXPECT_EQ(named->geometry(), QRect(10, 250, 80, 20)) << "bounds stay as the layout set them";
    // a second application works on the same page
    Apply(QStringLiteral("layout_demo.xml"));
    EXPECT_EQ(m_paintbox->ControlList().size(), 9u);
}

TEST_F(SkinPage, UpdateBracketHoldsRedrawsUntilTheOutermostEnd)
{
    const QImage before = Buffer().copy();
    m_paintbox->BeginUpdate();
    m_paintbox->BeginUpdate();
    Button("btnPlain")->SetVisible(false);
    Button("btnNext")->SetChecked(true);
    EXPECT_EQ(Buffer(), before);
    m_paintbox->EndUpdate();
    EXPECT_EQ(Buffer(), before) << "an inner end changes nothing";
    const int full = m_paintbox->FullRedrawCount();
    m_paintbox->EndUpdate();
    EXPECT_EQ(m_paintbox->FullRedrawCount(), full) << "two small changes need no full redraw";
    EXPECT_TRUE(PixelIs(Buffer(), 80, 20, kBackground));
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kChecked));
    EXPECT_EQ(Buffer(), m_driver->RenderPage());

    // a queued full redraw turns the replay into one full redraw
    m_paintbox->BeginUpdate();
    Button("btnNext")->SetBounds(300, 200, 40, 20);
    Button("btnNext")->SetChecked(false);
    m_paintbox->EndUpdate();
    EXPECT_EQ(m_paintbox->FullRedrawCount(), full + 1);
    EXPECT_TRUE(PixelIs(Buffer(), 320, 210, kFace));
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kBackground));
}

TEST_F(SkinPage, ControlHiddenAndMovedInsideABracketLeavesNoTrace)
{
    // Each row changes a control inside one bracket; afterwards the buffer must
    // equal a fresh rendering, the old place included.
    struct Case
    {
        const char *what;
        bool showAgain;
    };
    const Case cases[] = {{"hidden, moved", false}, {"hidden, moved, shown", true}};
    for (const Case &c : cases) {
        TSkinGuiButton *plain = Button("btnPlain");
        plain->SetBounds(60, 10, 40, 20);
        plain->SetVisible(true);
        ASSERT_TRUE(PixelIs(Buffer(), 80, 20, kFace)) << c.what;
        m_paintbox->BeginUpdate();
        plain->SetVisible(false);
        plain->SetBounds(300, 200, 40, 20);
        if (c.showAgain)
            plain->SetVisible(true);
        m_paintbox->EndUpdate();
        EXPECT_TRUE(PixelIs(Buffer(), 80, 20, kBackground)) << c.what;
        EXPECT_EQ(Buffer(), m_driver->RenderPage()) << c.what;
    }
}

TEST_F(SkinPage, PressOnNothingAndLeavingWhileTheButtonIsHeld)
{
    m_driver->MoveTo(QPoint(20, 20));
    ASSERT_EQ(m_paintbox->HotControl(), Button("btnNext"));
    // a press where no control is still focuses the page and updates the hot control
    m_driver->PressAt(QPoint(380, 120), true);
    m_driver->ReleaseAt(QPoint(380, 120));
    EXPECT_EQ(m_paintbox->HotControl(), nullptr);
    EXPECT_EQ(m_page->window()->focusWidget(), m_page);
    EXPECT_TRUE(m_sent.isEmpty());
    // pressed on a button, the pointer leaves the page: the button stays hot
    // until the press ends
    m_driver->MoveTo(QPoint(20, 20));
    m_driver->PressAt(QPoint(20, 20), true);
    EXPECT_EQ(m_sent, QStringList{QStringLiteral("Next(a,b)")});
    m_driver->MoveAway();
    EXPECT_EQ(m_paintbox->HotControl(), Button("btnNext"));
    EXPECT_TRUE(Button("btnNext")->IsHighlighted());
    m_driver->ReleaseAt(QPoint(-5, -5));
    m_driver->MoveAway();
    EXPECT_EQ(m_paintbox->HotControl(), nullptr);
    EXPECT_FALSE(Button("btnNext")->IsHighlighted());
}

TEST_F(SkinPage, AFingerLeavesNoHighlightBehindAMouseKeepsIt)
{
    QPointingDevice finger(QStringLiteral("finger"), 77, QInputDevice::DeviceType::TouchScreen,
                           QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    const struct
    {
        const char *what;
        bool fromTouchScreen;
        bool stationIsTouch;
        bool highlightedAfter;
    } cases[] = {
        {"mouse", false, false, true},
        {"touch screen", true, false, false},
        {"touch station with a pointer device", false, true, false},
    };
    for (const auto &c : cases) {
        TSkinGuiPaintbox::SetTouchScreenSource([&c] { return c.stationIsTouch; });
        const QPoint at(20, 20);
        m_driver->MoveTo(at);
        m_driver->PressAt(at, true);
        ASSERT_TRUE(Button("btnNext")->IsHighlighted()) << c.what;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(m_paintbox->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
                            c.fromTouchScreen ? &finger : QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(m_paintbox, &release);
        EXPECT_EQ(Button("btnNext")->IsHighlighted(), c.highlightedAfter) << c.what;
        // The page changes under the place of the tap (the next page's button
        // there): a finger's tap leaves no highlight on it either.
        m_paintbox->RefreshHotControl();
        EXPECT_EQ(Button("btnNext")->IsHighlighted(), c.highlightedAfter) << c.what << ", after the page changed";
        m_driver->MoveAway();
    }
    TSkinGuiPaintbox::SetTouchScreenSource(nullptr);
}

TEST_F(SkinPage, ZOrderDecidesDrawingAndHitting)
{
    m_code->SetBounds(200, 10, 20, 20); // beneath imgIcon
    EXPECT_TRUE(PixelIs(Buffer(), 210, 20, kIcon));
    EXPECT_EQ(m_paintbox->ControlAtPos(210, 20)->Name, QStringLiteral("imgIcon"));
    m_code->BringToFront();
    EXPECT_TRUE(PixelIs(Buffer(), 210, 20, kFace));
    EXPECT_EQ(m_paintbox->ControlAtPos(210, 20), m_code);
    m_code->SendToBack();
    EXPECT_EQ(m_paintbox->ControlAtPos(210, 20)->Name, QStringLiteral("imgIcon"));
    // edges count as inside; no size or hidden means never hit
    EXPECT_EQ(m_paintbox->ControlAtPos(220, 30)->Name, QStringLiteral("imgIcon"));
    m_paintbox->FindControl(QStringLiteral("imgIcon"))->SetBounds(200, 10, 0, 20);
    EXPECT_EQ(m_paintbox->ControlAtPos(210, 20), m_code);
    m_code->SetVisible(false);
    EXPECT_EQ(m_paintbox->ControlAtPos(210, 20), nullptr);
}

TEST_F(SkinPage, HeldButtonKeepsTheHotControlAndRemovalClearsIt)
{
    m_driver->MoveTo(QPoint(20, 20));
    EXPECT_EQ(m_paintbox->HotControl(), Button("btnNext"));
    m_paintbox->HandleMouseMove(Qt::LeftButton, Qt::NoModifier, 300, 200);
    EXPECT_EQ(m_paintbox->HotControl(), Button("btnNext")) << "the pressed control keeps the mouse";
    m_paintbox->HandleMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
    EXPECT_EQ(m_paintbox->HotControl(), nullptr);
    m_driver->MoveTo(QPoint(80, 20));
    TSkinGuiControl *plain = Button("btnPlain");
    m_paintbox->RemoveControl(plain);
    EXPECT_EQ(m_paintbox->HotControl(), nullptr);
    EXPECT_TRUE(dynamic_cast<TSkinGuiButton *>(plain)->IsHighlighted()) << "removal sends no leave";
}

} // namespace pelvaro::test

namespace pelvaro::test {

// A partial redraw skips the frame pieces and background outside its rectangle;
// what it leaves must equal a full redraw of the page, wherever the rectangle
// cuts the panel's frame, over an opaque or a half-transparent background picture.
TEST_F(SkinPage, PartialRedrawsEqualAFullRedraw)
{
    QImage opaque(m_paintbox->size(), QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(10, 200, 30));
    QImage translucent(m_paintbox->size(), QImage::Format_ARGB32_Premultiplied);
    translucent.fill(QColor(200, 10, 30, 100));
    for (const QImage *background : std::initializer_list<const QImage *>{&opaque, &translucent, nullptr}) {
        m_paintbox->SetBackgroundBitmap(background ? *background : QImage());
        m_paintbox->Draw();
        // corner, edges at offsets that are no multiple of a piece, far corner
        for (const QPoint at : {QPoint(5, 145), QPoint(53, 141), QPoint(3, 171), QPoint(95, 195)}) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
            Button("btnNext")->SetBounds(at.x(), at.y(), 40, 20);
            m_paintbox->Draw();
            Button("btnNext")->SetHighlighted(true);
            EXPECT_EQ(Buffer(), m_driver->RenderPage());
            Button("btnNext")->SetHighlighted(false);
            EXPECT_EQ(Buffer(), m_driver->RenderPage());
        }
    }
    // the opaque picture is the page's background as it is
    m_paintbox->SetBackgroundBitmap(opaque);
    m_paintbox->Draw();
    EXPECT_TRUE(PixelIs(Buffer(), 0, m_paintbox->height() - 1, QColor(10, 200, 30)));
}

} // namespace pelvaro::test

namespace pelvaro::test {

// Showing a page again takes its maps from the shared pictures: hidden, the page
// gives its bitmaps back, but nothing is decoded again until the file changes or
// the budget for pictures no page holds is spent.
TEST_F(SkinPage, ShowingAPageAgainDecodesNothing)
{
    TSkinImageMap *map = m_controller->FindImageMap(QStringLiteral("TEST"));
    ASSERT_NE(map, nullptr);
    const int decoded = SkinImageCache::DecodeCount();
    m_controller->SwapOut();
    EXPECT_FALSE(map->HasBitmap());
    m_controller->SwapIn();
    EXPECT_TRUE(map->HasBitmap());
    EXPECT_EQ(SkinImageCache::DecodeCount(), decoded);
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, kFace));

    // a changed file is decoded again and shown as it is now
    m_controller->SwapOut();
    QImage changed(map->Size, QImage::Format_ARGB32);
    changed.fill(QColor(0, 255, 0));
    ASSERT_TRUE(changed.save(m_dir->file(QStringLiteral("skin/test.png")), "PNG"));
    m_controller->SwapIn();
    EXPECT_EQ(SkinImageCache::DecodeCount(), decoded + 1);
    EXPECT_TRUE(PixelIs(Buffer(), 20, 20, QColor(0, 255, 0)));

    // without a budget a picture no page holds is not kept
    SkinImageCache::SetBudget(0);
    m_controller->SwapOut();
    m_controller->SwapIn();
    EXPECT_EQ(SkinImageCache::DecodeCount(), decoded + 2);
    SkinImageCache::SetBudget(96LL * 1024 * 1024);
}

} // namespace pelvaro::test

namespace pelvaro::test {

// Pictures decoded ahead in worker threads are what the page then takes: each
// file is decoded once, whether the page asks before or after the worker
// finished, and a file that does not decode still raises when the page asks.
TEST(SkinImagePrefetch, PageTakesThePictureDecodedAheadOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(QColor(40 * i, 10, 200));
        files << dir.filePath(QStringLiteral("map%1.png").arg(i));
        ASSERT_TRUE(image.save(files.last(), "PNG"));
    }
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x89PNG\r\n\x1a\n not a picture");
    bad.close();

    const int before = SkinImageCache::DecodeCount();
    SkinImageCache::Prefetch(files + QStringList{damaged, dir.filePath(QStringLiteral("missing.png"))});
    SkinImageCache::Prefetch(files); // asked twice, decoded once
    for (int i = 0; i < 6; ++i) {
        const QImage image = SkinImageCache::DecodeFile(files[i]);
        ASSERT_EQ(image.size(), QSize(300, 200));
        EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(40 * i, 10, 200));
    }
    EXPECT_ANY_THROW(SkinImageCache::DecodeFile(damaged));
    EXPECT_EQ(SkinImageCache::DecodeCount(), before + 6);
}


// The top of a map decoded ahead serves every page asking for no more rows
// without a second decode; a page asking for more, or for the whole picture,
// gets it decoded; a file whose data does not decode still raises.
TEST(SkinImagePrefetch, TopDecodedAheadServesOnlyTheRowsItHas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(300, 400, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb(20, 30, 220));
    const QString file = dir.filePath(QStringLiteral("atlas.png"));
    ASSERT_TRUE(picture.save(file, "PNG"));
    const QString damaged = dir.filePath(QStringLiteral("damagedtop.png"));
    QImage(300, 400, QImage::Format_ARGB32).save(damaged, "PNG");
    QFile cut(damaged);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(60)); // the header stays, the picture data is gone
    cut.close();

    const int before = SkinImageCache::DecodeCount();
    SkinImageCache::PrefetchTop(file, 100);
    SkinImageCache::PrefetchTop(file, 100); // asked twice, decoded once
    SkinImageCache::PrefetchTop(damaged, 50);
    const QImage top = SkinImageCache::DecodeFileTop(file, 80);
    EXPECT_GE(top.height(), 80);
    EXPECT_LT(top.height(), 400);
    EXPECT_EQ(QColor(top.pixel(10, 70)), QColor(200, 30, 30));
    EXPECT_EQ(SkinImageCache::DecodeCount(), before + 1);

    const QImage lower = SkinImageCache::DecodeFileTop(file, 300);
    ASSERT_GE(lower.height(), 300);
    EXPECT_EQ(QColor(lower.pixel(10, 250)), QColor(20, 30, 220));
    const QImage whole = SkinImageCache::DecodeFile(file);
    ASSERT_EQ(whole.size(), QSize(300, 400));
    EXPECT_EQ(QColor(whole.pixel(10, 399)), QColor(20, 30, 220));
    EXPECT_ANY_THROW(SkinImageCache::DecodeFileTop(damaged, 50));
}

} // namespace pelvaro::test
