// Conditions, commands, values, control base and the drawing of single controls.

#include "support/testsupport.h"
#include "skinfixture.h"

#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontrolutils.h"
#include "gui/skin/uskinexpression.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinvalues.h"
#include "system/uexception.h"

#include <QDir>
#include <QPainter>
#include <QTimer>

namespace pelvaro::test {


// Both the placeholder name and the compared value ignore case: the second row looks up {mode} in
// a list that holds MODE=Expert and matches EXPERT. Without a variable list a placeholder compares
// as unequal to "expert" and raises no error. The row "=" has two empty sides, which count as
// equal.
TEST(SkinExpression, Evaluates)
{
    const QStringList expert{QStringLiteral("MODE=Expert")};
    struct
    {
        const char *condition;
        const QStringList *variables;
        bool expected;
    } cases[] = {
        {"{MODE}=expert", &expert, true},
        {"{mode}=EXPERT", &expert, true},
        {"{MODE}=expert", nullptr, false},
        {"{MODE}!=expert", nullptr, true},
        {"{MODE}!=expert", &expert, false},
        {"a = b", nullptr, false},
        {"a=a", nullptr, true},
        {"=", nullptr, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSkinExpression::Compile(QString::fromUtf8(c.condition)).Evaluate(c.variables), c.expected)
            << c.condition;
    // Compile splits at the comparator and does not trim, so the blanks stay part of both
    // operands.
    const TSkinExpression spaced = TSkinExpression::Compile(QStringLiteral("a = b"));
    EXPECT_EQ(spaced.Left, QStringLiteral("a "));
    EXPECT_EQ(spaced.Right, QStringLiteral(" b"));
}

TEST(SkinExpression, RejectsOtherComparators)
{
    // Each pair holds a condition and the comparator the error must quote. "a<=b" and "a==b"
    // contain a valid "=", yet the whole run of comparator characters is reported. "ab" has none,
    // so the quoted text is empty.
    for (const auto &c : {std::pair{"a<=b", "<="}, std::pair{"a==b", "=="}, std::pair{"ab", ""}, std::pair{"a>b", ">"}}) {
        try {
            TSkinExpression::Compile(QString::fromUtf8(c.first));
            // ADD_FAILURE lets the loop go on, so one accepted condition does not hide the others.
            ADD_FAILURE() << c.first;
        } catch (const ApplicationException &e) {
            // The error has two levels: the outer message names the method that failed and the
            // first inner message carries the cause. Both texts are compared exactly.
            EXPECT_EQ(e.Message(), QStringLiteral("TSkinExpression.FromString"));
            EXPECT_EQ(e.InnerMessages().at(0).message,
                      QStringLiteral("Unsupported comparator '%1'").arg(QString::fromUtf8(c.second)));
        }
    }
    // A default-constructed expression has no comparator yet. Evaluate must raise instead of
    // giving a result; the null list is not the reason, since compiled expressions accept it
    // above.
    TSkinExpression never;
    EXPECT_THROW(never.Evaluate(nullptr), Exception);
}

// A text that reads as a boolean word or an integer, hexadecimal and negative ones included, is a
// fixed value. What is left counts as a condition, even "yes" and the empty text, which have no
// comparator.
TEST(SkinExpression, BooleansAreNoConditions)
{
    for (const char *t : {"1", "0", "TRUE", "false", "$10", "-3"})
        EXPECT_FALSE(TSkinControlExpressionEvaluator::IsExpression(QString::fromUtf8(t))) << t;
    for (const char *t : {"{A}=b", "yes", ""})
        EXPECT_TRUE(TSkinControlExpressionEvaluator::IsExpression(QString::fromUtf8(t))) << t;
}

// A TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RGB
// notation: $00FF0000 is blue and $0000FFFF is yellow. Plain decimal numbers follow the same
// order, so 255 is red.
TEST(SkinValues, ColoursAndIntegers)
{
    struct
    {
        const char *text;
        TColor color;
        QColor qt;
    } cases[] = {
        {"clRed", 0x0000FF, QColor(255, 0, 0)},
        {"CLWHITE", 0xFFFFFF, QColor(255, 255, 255)},
        {"$00FF0000", 0xFF0000, QColor(0, 0, 255)},
        {"$0000FFFF", 0x00FFFF, QColor(255, 255, 0)},
        {"255", 0x0000FF, QColor(255, 0, 0)},
        {"clBtnFace", static_cast<TColor>(0xFF00000F), QColor(240, 240, 240)},
        {"-16777201", static_cast<TColor>(0xFF00000F), QColor(240, 240, 240)},
        {"$1FFFFFFF", clNone, QColor(0, 0, 0, 0)},
        {"clNone", clNone, QColor(0, 0, 0, 0)},
    };
    // Each text is checked twice, as the raw number and as the converted colour. -16777201 is
    // 0xFF00000F as a signed 32-bit number, the value of clBtnFace, so name and number must end in
    // the same grey. $1FFFFFFF is likewise the number behind clNone.
    for (const auto &c : cases) {
        const TColor v = SkinValues::StrToColor(QString::fromUtf8(c.text));
        EXPECT_EQ(v, c.color) << c.text;
        EXPECT_EQ(SkinValues::ToQColor(v), c.qt) << c.text;
    }
    // The plain bytes: the top byte is not looked at.
    EXPECT_EQ(SkinValues::RgbToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    // ToQColor resolves a value such as 0xFF00000F to a system colour, but RgbToQColor reads just
    // the three low bytes, so this one gives red 5.
    EXPECT_EQ(SkinValues::RgbToQColor(0xFF000005), QColor(5, 0, 0));
    // The low bytes of clNone are all FF, which gives opaque white here, whereas ToQColor makes it
    // fully transparent.
    EXPECT_EQ(SkinValues::RgbToQColor(clNone), QColor(255, 255, 255));
    // An unknown name and an empty text raise; there is no fallback colour.
    EXPECT_THROW(SkinValues::StrToColor(QStringLiteral("clNothing")), EConvertError);
    EXPECT_THROW(SkinValues::StrToColor(QString()), EConvertError);
    EXPECT_EQ(SkinValues::StrToInt(QStringLiteral("$FF")), 255);
    EXPECT_EQ(SkinValues::StrToInt(QStringLiteral("-12")), -12);
    // Trailing characters make the whole text invalid; the leading 12 is not used.
    EXPECT_THROW(SkinValues::StrToInt(QStringLiteral("12px")), EConvertError);
    // Numbers other than 1 can mean true as well. Words other than the boolean ones raise, as
    // "yes" does below.
    EXPECT_TRUE(SkinValues::StrToBool(QStringLiteral("2")));
    EXPECT_FALSE(SkinValues::StrToBool(QStringLiteral("False")));
    EXPECT_THROW(SkinValues::StrToBool(QStringLiteral("yes")), EConvertError);
}

// StrToCoordinate takes the symmetric range from -32767 to 32767, so even -32768 is refused.
// StrToInt32 takes the full int range. Numbers outside must raise, because a silently wrapped one
// would put a control in a wrong but plausible place.
TEST(SkinValues, LayoutNumbersFailInsteadOfWrapping)
{
    struct Case
    {
        const char *text;
        bool coordinate; // else any int
        bool ok;
        int value;
    };
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int before the minus is applied. In rows that must fail, the value is not looked at.
    const Case cases[] = {
        {"32767", true, true, 32767},
        {"-32767", true, true, -32767},
        {"$FFFFFFFF", true, true, -1}, // 32-bit hexadecimal stays as it was
        {"32768", true, false, 0},
        {"-32768", true, false, 0},
        {"4294967297", true, false, 0},   // would wrap to 1
        {"99999999999", true, false, 0},
        {"2147483647", false, true, 2147483647},
        {"-2147483648", false, true, -2147483647 - 1},
        {"2147483648", false, false, 0},
        {"4294967297", false, false, 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The call is wrapped so that it runs inside whichever branch expects its result or its
        // exception.
        const auto read = [&] { return c.coordinate ? SkinValues::StrToCoordinate(text) : SkinValues::StrToInt32(text); };
        if (c.ok) {
            EXPECT_EQ(read(), c.value) << c.text;
        } else {
            try {
                read();
                ADD_FAILURE() << c.text << " accepted";
            } catch (const EConvertError &e) {
                // The wording is checked too, because a malformed text raises the same exception
                // type.
                EXPECT_TRUE(e.Message().contains(QStringLiteral("is out of range"))) << e.Message().toStdString();
            }
        }
    }
}

// Parse has three outcomes. It returns false when the text lacks the form @name[x,y], it raises
// when the form is there but the coordinates cannot be read, and it returns true otherwise.
TEST(SkinImageMapPath, Parses)
{
    TSkinImageMapPath p;
    EXPECT_TRUE(p.Parse(QStringLiteral("@buttons[0,120]")));
    EXPECT_EQ(p.MapName, QStringLiteral("buttons"));
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 120);
    // The three refused texts lack the brackets, the closing bracket and the leading @ in turn.
    EXPECT_FALSE(p.Parse(QStringLiteral("@buttons")));
    EXPECT_FALSE(p.Parse(QStringLiteral("@buttons[0,120")));
    EXPECT_FALSE(p.Parse(QStringLiteral("buttons[0,1]")));
    // An empty map name passes Parse but not IsValid, so a true result from Parse does not by
    // itself mean a usable path.
    EXPECT_TRUE(p.Parse(QStringLiteral("@[1,2]")));
    EXPECT_FALSE(p.IsValid());
    // Here the brackets are complete, so a letter in place of a number and a missing second
    // coordinate are errors and not merely another kind of text.
    EXPECT_THROW(p.Parse(QStringLiteral("@buttons[a,1]")), ApplicationException);
    EXPECT_THROW(p.Parse(QStringLiteral("@buttons[1]")), ApplicationException);
}

namespace {

// A button with images in one map and a recorder for commands.
struct CommandBench
{
    // The handler captures this, so a bench must stay where it was built; a copy would still
    // record into the first one. Each command is stored as name(parameters), with the parameters
    // joined by commas.
    CommandBench()
    {
        for (int i = 0; i < 3; ++i) {
            auto *b = new TSkinGuiButton();
            b->Name = QStringLiteral("b%1").arg(i);
            buttons.emplace_back(b);
        }
        repo.OnCommand = [this](TSkinControlCommandRepository *, const QString &c, const QStringList &p) {
            sent.append(c + u'(' + p.join(u',') + u')');
        };
    }
    // Members are destroyed in reverse order, so the references in buttons are dropped while the
    // repository still exists.
    TSkinControlCommandRepository repo;
    std::vector<TSkinRef<TSkinGuiButton>> buttons;
    QStringList sent;
};

} // namespace

// Both buttons share one command whose name is matched without regard to case. A parameter list
// given to SetCommandState picks out the registrations with the same parameters, and an empty list
// addresses all of that name.
TEST(SkinCommands, ParametersAndStates)
{
    CommandBench t;
    TSkinGuiButton *x = t.buttons[0].get();
    TSkinGuiButton *y = t.buttons[1].get();
    // Register drops the empty parameter, so x is stored with the single parameter "x".
    t.repo.Register(x, QStringLiteral("Print"), {QString(), QStringLiteral("x")});
    t.repo.Register(y, QStringLiteral("print"), {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(t.repo.Commands()[0]->Parameters, QStringList{QStringLiteral("x")});

    t.repo.SetCommandState(QStringLiteral("PRINT"), {QStringLiteral("x")}, QString(), csChecked);
    EXPECT_TRUE(x->IsChecked());
    EXPECT_FALSE(y->IsChecked());
    // SetCommandState does not drop empty parameters as Register does. The list has two entries,
    // matches neither button, and nothing changes.
    t.repo.SetCommandState(QStringLiteral("print"), {QString(), QStringLiteral("x")}, QString(), csDisabled);
    EXPECT_TRUE(x->IsEnabled()) << "[\"\", x] does not match [x]";
    // Hiding replaces the earlier state instead of adding to it: x was checked and loses that
    // here.
    t.repo.SetCommandState(QStringLiteral("print"), {}, QString(), csHidden);
    EXPECT_FALSE(x->Visible);
    EXPECT_FALSE(y->Visible);
    EXPECT_FALSE(x->IsChecked());
    t.repo.SetCommandState(QStringLiteral("print"), {}, QString(), csNormal);
    EXPECT_TRUE(x->Visible && x->IsEnabled() && !x->IsChecked());
    // The buttons are disabled first so that the custom state set next has something it could
    // wrongly overwrite.
    t.repo.SetCommandState(QStringLiteral("print"), {}, QString(), csDisabled);
    t.repo.SetCommandState(QStringLiteral("print"), {}, QStringLiteral("busy"), csCustom);
    EXPECT_EQ(x->GetCustomState(), QStringLiteral("busy"));
    EXPECT_FALSE(x->IsEnabled()) << "a custom state leaves the rest alone";
    // csCustom with an empty text clears the custom state. The disabled state outlives this as
    // well, as the query below shows.
    t.repo.SetCommandState(QStringLiteral("print"), {}, QString(), csCustom);
    EXPECT_TRUE(x->GetCustomState().isEmpty());
    EXPECT_EQ(t.repo.GetCommandState(QStringLiteral("print"), {QStringLiteral("a"), QStringLiteral("b")}), csDisabled);
    // FindCommands accepts the beginning of a command name in any case. "x" occurs only as a
    // parameter, and parameters are not searched.
    EXPECT_EQ(t.repo.FindCommands(QStringLiteral("PR")).size(), 2u);
    EXPECT_EQ(t.repo.FindCommands(QStringLiteral("x")).size(), 0u);
}

// A button can have several commands registered, but a click sends the one registered first. The
// command goes to OnCommand here and, once that handler is removed, to the dispatcher.
TEST(SkinCommands, ClickSendsOnlyTheFirstCommandOfAButton)
{
    CommandBench t;
    TSkinGuiButton *x = t.buttons[0].get();
    t.repo.Register(x, QStringLiteral("First"), {QStringLiteral("1")});
    t.repo.Register(x, QStringLiteral("Second"), {});
    x->Click();
    EXPECT_EQ(t.sent, QStringList{QStringLiteral("First(1)")});
    // A disabled button swallows the click, so the count stays at the one command sent before.
    x->SetEnabled(false);
    x->Click();
    EXPECT_EQ(t.sent.size(), 1);
    t.repo.OnCommand = nullptr;
    x->SetEnabled(true);
    x->Click(); // no handler: nothing
    // This dispatcher joins name and parameters without brackets, so First with parameter 1
    // arrives as First1, which cannot be confused with the bench's First(1).
    struct Dispatcher : ISkinCommandDispatcher
    {
        QStringList got;
        void DispatchSkinCommand(const QString &c, const QStringList &p) override { got.append(c + p.join(u',')); }
    } dispatcher;
    t.repo.SetDispatcher(&dispatcher);
    x->Click();
    EXPECT_EQ(dispatcher.got, QStringList{QStringLiteral("First1")});
}

TEST(SkinControl, ReferencesKeepAControlAlive)
{
    QWidget page;
    page.resize(50, 50);
    auto *pbx = new TSkinGuiPaintbox(&page);
    auto *c = new TSkinGuiControl();
    // AddControl called with false takes a reference of its own, which brings the count to 2: one
    // for the creator and one for the box.
    pbx->AddControl(c, false);
    EXPECT_EQ(c->RefCount(), 2);
    c->Release(); // the creator lets go; the paint box still holds it
    // The control has no name yet, so an empty search text finds it.
    EXPECT_EQ(pbx->FindControl(QString()), c);
    EXPECT_EQ(c->RefCount(), 1);
    // The name is assigned after the control was added and is found at once, so the search goes by
    // the current Name. Case is ignored.
    c->Name = QStringLiteral("btnNext");
    EXPECT_EQ(pbx->FindControl(QStringLiteral("BTNNEXT")), c);
}

// Without a container, visibility and bounds are still stored for later use. Operations that
// depend on the container raise instead of doing nothing.
TEST(SkinControl, WithoutContainerOnlyRecords)
{
    TSkinRef<TSkinGuiControl> c(new TSkinGuiControl());
    c->SetVisible(false);
    c->SetBounds(1, 2, 3, 4);
    EXPECT_FALSE(c->Visible);
    EXPECT_EQ(c->GetBoundsRect(), QRect(1, 2, 3, 4));
    // GetRight is left plus width, 1 + 3 = 4. QRect::right() would give 3 for the same rectangle,
    // because Qt counts the last column inside, so the two must not be mixed.
    EXPECT_EQ(c->GetRight(), 4);
    try {
        c->BringToFront();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSkinGuiControl.BringToFront: Owner is not a valid gui control container"));
    }
    try {
        // The message starts with the name of the argument that was refused.
        GetSkinControlContainer(c.get());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("AControl")));
    }
}

// InClick guards against re-entry: the nested Click returns without calling the handler, so depth
// stays 1. The flag must also be reset when the handler raises, or the control would ignore later
// clicks.
TEST(SkinControl, ClickClearsInClickAlsoWhenTheHandlerRaises)
{
    TSkinRef<TSkinGuiControl> c(new TSkinGuiControl());
    int depth = 0;
    c->OnClick = [&](TSkinGuiControl *self) {
        ++depth;
        self->Click(); // re-entry is ignored
        throw Exception(QStringLiteral("boom"));
    };
    EXPECT_THROW(c->Click(), Exception);
    EXPECT_EQ(depth, 1);
    EXPECT_FALSE(c->InClick);
}

namespace {

// The fill is needed because a new QImage holds undefined pixels, and a tested pixel that nothing
// draws on must have a known colour.
QImage Canvas(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

} // namespace

TEST(SkinDrawing, ButtonLayersFollowCheckedCustomHighlightAndDisabled)
{
    // A 10x10 button; the map holds opaque faces and overlays that cover only
    // part of the button, so each layer shows where it is drawn:
    // highlight overlays cover the top half, the disabled overlay the left half.
    const QColor normal(0, 0, 255), checked(0, 200, 0), custom(255, 255, 0), highlight(255, 255, 255),
        customHighlight(255, 0, 255), disabled(128, 128, 128), frame(255, 0, 0);
    // The map is a row of 10x10 tiles, one for each state image, starting with the normal face at
    // x = 0. The transparent fill matters: the uncovered halves of the overlay tiles must let the
    // base face show through.
    QImage map(70, 10, QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::transparent);
    {
        QPainter p(&map);
        p.fillRect(0, 0, 10, 10, normal);
        p.fillRect(10, 0, 10, 10, checked);
        p.fillRect(20, 0, 10, 10, custom);
        p.fillRect(30, 0, 10, 5, highlight);
        p.fillRect(40, 0, 10, 5, customHighlight);
        p.fillRect(50, 0, 5, 10, disabled);
    }
    using S = TSkinGuiButtonStateTyp;
    struct Case
    {
        const char *what;
        // Whether the button gets a highlight image decides about the frame as well: with such an
        // image the overlay shows the highlight, without one the frame does.
        bool withHighlightImage;
        bool checkedState;
        const char *customState;
        bool highlighted;
        bool enabled;
        bool showFrame;
        QColor bottomRight; // base layer only
        QColor topRight;    // base or highlight layer
        QColor bottomLeft;  // base or disabled layer
        QColor leftEdge;    // the frame when it is drawn
    };
    // The rows fix the order of precedence. The checked face wins over the custom face, and the
    // normal face is used when the custom state has no image. The frame needs an enabled,
    // highlighted and checked button, ShowHighlightFrame, and no highlight image.
    const Case cases[] = {
        {"normal", true, false, "", false, true, true, normal, normal, normal, normal},
        {"checked under the pointer, no highlight image: checked face and frame", false, true, "", true, true, true,
         checked, checked, checked, frame},
        {"checked under the pointer with a highlight image: no frame", true, true, "", true, true, true, checked,
         highlight, checked, checked},
        {"custom state found ignoring case, both custom layers", true, false, "A", true, true, true, custom,
         customHighlight, custom, custom},
        {"custom state not under the pointer", true, false, "A", false, true, true, custom, custom, custom, custom},
        {"checked wins over the custom face", true, true, "A", false, true, true, checked, checked, checked, checked},
        {"custom state without images of its own", true, false, "B", true, true, true, normal, highlight, normal,
         normal},
        {"disabled: no highlight, the disabled overlay", false, false, "", true, false, true, normal, normal, disabled,
         disabled},
        {"frame switched off", false, false, "", true, true, false, normal, normal, normal, normal},
    };
    for (const Case &c : cases) {
        // A new button for each row keeps state images and states from carrying over to the next
        // one.
        TSkinRef<TSkinGuiButton> button(new TSkinGuiButton());
        button->SetBounds(0, 0, 10, 10);
        button->SetBitmap(map);
        button->SourceRect = QRect(0, 0, 10, 10);
        button->FrameWidth = 2;
        // In TColor order 0x0000FF is red, the colour called frame above.
        button->FrameColor = 0x0000FF;
        button->ShowHighlightFrame = c.showFrame;
        button->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsChecked, QRect(10, 0, 10, 10)));
        // The two custom images are registered under "a" and "A" on purpose; the state "A" must
        // find both.
        button->AddStateImage(TSkinGuiButtonStateImage::CreateCustom(QStringLiteral("a"), S::bsCustom, QRect(20, 0, 10, 10)));
        button->AddStateImage(
            TSkinGuiButtonStateImage::CreateCustom(QStringLiteral("A"), S::bsCustomHighlighted, QRect(40, 0, 10, 10)));
        button->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsDisabled, QRect(50, 0, 10, 10)));
        if (c.withHighlightImage)
            button->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsHighlighted, QRect(30, 0, 10, 10)));
        button->SetChecked(c.checkedState);
        button->SetCustomState(QString::fromLatin1(c.customState));
        button->SetHighlighted(c.highlighted);
        button->SetEnabled(c.enabled);
        ASSERT_TRUE(button->CanDraw()) << c.what;
        QImage target = Canvas(10, 10, Qt::black);
        {
            QPainter p(&target);
            button->Draw(p, nullptr);
        }
        // The sample points separate the layers. (6, 6) lies outside both overlays, (6, 3) in the
        // highlighted top half and (3, 6) in the disabled left half. All three are clear of the 2
        // pixel frame, which only (0, 6) touches.
        EXPECT_TRUE(PixelIs(target, 6, 6, c.bottomRight, 3)) << c.what;
        EXPECT_TRUE(PixelIs(target, 6, 3, c.topRight, 3)) << c.what;
        EXPECT_TRUE(PixelIs(target, 3, 6, c.bottomLeft, 3)) << c.what;
        EXPECT_TRUE(PixelIs(target, 0, 6, c.leftEdge, 3)) << c.what;
    }

    // Without a disabled image a disabled button is not drawn at all.
    TSkinRef<TSkinGuiButton> plain(new TSkinGuiButton());
    plain->SetBounds(0, 0, 10, 10);
    // The bitmap is set, so the missing disabled image is what keeps the button from being drawn.
    plain->SetBitmap(map);
    plain->SetEnabled(false);
    EXPECT_FALSE(plain->CanDraw());

    // The custom state compares case-sensitively: other capitals redraw.
    TSkinGuiPaintbox box;
    plain->AddReference();
    box.AddControl(plain.get(), true);
    int redraws = 0;
    // The counter is attached after the control has joined the box, so it counts just the
    // SetCustomState calls. Setting "A" twice gives one redraw, and "a" counts as a new state even
    // though the image lookup ignores case.
    plain->OnRedraw = [&redraws](TSkinGuiControl *, bool, void *) { ++redraws; };
    plain->SetCustomState(QStringLiteral("A"));
    plain->SetCustomState(QStringLiteral("A"));
    EXPECT_EQ(redraws, 1);
    plain->SetCustomState(QStringLiteral("a"));
    EXPECT_EQ(redraws, 2);
}

// The panel is 40 wide and both corners take 16, which leaves x = 16 to 23 for the top edge. The
// 10 wide tile is therefore cut to 8 pixels: x = 23 is still green and x = 24 already belongs to
// the red corner.
TEST(SkinDrawing, PanelTilesEdgesAndShortensTheLastTile)
{
    // parts: corners 16 wide (red), top edge 10 wide (green)
    QImage map(100, 20, QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::transparent);
    {
        QPainter p(&map);
        p.fillRect(0, 0, 16, 4, Qt::red);
        p.fillRect(16, 0, 10, 4, Qt::green);
    }
    TSkinRef<TSkinGuiStylePanel> panel(new TSkinGuiStylePanel());
    panel->SetBounds(0, 0, 40, 20);
    panel->Color = clNone;
    panel->SetBitmap(map);
    panel->ImgTopLeft = panel->ImgTopRight = panel->ImgBottomLeft = panel->ImgBottomRight = QRect(0, 0, 16, 4);
    panel->ImgTop = panel->ImgBottom = QRect(16, 0, 10, 4);
    panel->ImgLeft = panel->ImgRight = QRect(16, 0, 4, 4);
    QImage target = Canvas(40, 20, Qt::black);
    {
        QPainter p(&target);
        panel->Draw(p, nullptr);
    }
    EXPECT_TRUE(PixelIs(target, 15, 1, QColor(255, 0, 0)));
    EXPECT_TRUE(PixelIs(target, 16, 1, QColor(0, 255, 0)));
    EXPECT_TRUE(PixelIs(target, 23, 1, QColor(0, 255, 0)));
    EXPECT_TRUE(PixelIs(target, 24, 1, QColor(255, 0, 0))) << "the tile stops at the top-right corner";

    // A tile without width would not move the drawing position forward, so the loop along the edge
    // could not end. The panel must raise instead.
    panel->ImgTop = QRect(16, 0, 0, 4);
    QImage again = Canvas(40, 20, Qt::black);
    QPainter p(&again);
    try {
        panel->Draw(p, nullptr);
        FAIL();
    } catch (const Exception &e) {
        // The text is looked for in the whole chain of messages, so the test does not depend on
        // how many levels Draw adds around it.
        EXPECT_TRUE(pelvaro::test::ChainText(e).contains(QStringLiteral("TSkinGuiStylePanel.DrawLine: delta must not be 0")));
    }
}

// A panel without a bitmap draws a filled area with a border line. With a width of 2 the line
// covers x = 0 and 1, and the centre keeps the fill colour.
TEST(SkinDrawing, LinePanelAndLabels)
{
    TSkinRef<TSkinGuiStylePanel> panel(new TSkinGuiStylePanel());
    panel->SetBounds(0, 0, 20, 20);
    panel->Color = 0x00FF00;
    panel->BorderLine.Color = 0x0000FF;
    panel->BorderLine.Width = 2;
    QImage target = Canvas(20, 20, Qt::white);
    {
        QPainter p(&target);
        panel->Draw(p, nullptr);
    }
    EXPECT_TRUE(PixelIs(target, 0, 10, QColor(255, 0, 0)));
    EXPECT_TRUE(PixelIs(target, 1, 10, QColor(255, 0, 0)));
    EXPECT_TRUE(PixelIs(target, 10, 10, QColor(0, 255, 0)));

    // a label made in code without a colour fills black; one without fill does not
    TSkinRef<TSkinGuiLabel> label(new TSkinGuiLabel());
    label->SetBounds(0, 0, 20, 20);
    QImage l1 = Canvas(20, 20, Qt::white);
    {
        QPainter p(&l1);
        label->Draw(p, nullptr);
    }
    EXPECT_TRUE(PixelIs(l1, 10, 10, QColor(0, 0, 0)));
    // With the parent's colour the label leaves the background alone, so the white canvas shows
    // through.
    label->SetParentColor(true);
    QImage l2 = Canvas(20, 20, Qt::white);
    {
        QPainter p(&l2);
        label->Draw(p, nullptr);
    }
    EXPECT_TRUE(PixelIs(l2, 10, 10, QColor(255, 255, 255)));
}

TEST(SkinDrawing, DisabledLabelIsEmbossed)
{
    TSkinRef<TSkinGuiLabel> label(new TSkinGuiLabel());
    label->SetBounds(0, 0, 60, 30);
    // The transparent label leaves the canvas black, so grey and white pixels can come only from
    // the text.
    label->SetTransparent(true);
    label->FontSize = 16;
    label->FontColor = 0x0000FF;
    label->SetCaption(QStringLiteral("WWW"));
    label->SetEnabled(false);
    QImage img = Canvas(60, 30, QColor(0, 0, 0));
    {
        QPainter p(&img);
        label->Draw(p, nullptr);
    }
    // The whole image is searched because the exact place of the letters depends on the installed
    // font. Grey and white are the two tones of the embossed text. The red check asks for much red
    // with little green, which no grey mixture can meet.
    bool grey = false, white = false, red = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = Pixel(img, x, y);
            grey |= Near(c, QColor(160, 160, 160), 8);
            white |= Near(c, QColor(255, 255, 255), 8);
            red |= c.red() > 100 && c.green() < 50;
        }
    EXPECT_TRUE(grey);
    EXPECT_TRUE(white);
    EXPECT_FALSE(red) << "the font colour does not show on a disabled label";
}

TEST(SkinDrawing, PngKeepsItsRealAlpha)
{
    ScratchDir dir;
    // This format stores colours without multiplying them by alpha, so the half red pixel goes
    // into the file with its full 255 red.
    QImage src(3, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(0, 0, 0, 0));       // fully transparent black
    src.setPixel(1, 0, qRgba(40, 40, 40, 255));  // a dark opaque pixel
    src.setPixel(2, 0, qRgba(255, 0, 0, 128));   // half red
    src.save(dir.file(QStringLiteral("a.PNG")), "PNG");
    TGraphicTools::TransparencyMode mode = TGraphicTools::tmNone;
    const QImage img =
        TGraphicTools::LoadPngToBitmap32(dir.file(QStringLiteral("a.PNG")), mode).convertToFormat(QImage::Format_ARGB32);
    // The mode is returned through the argument. A single alpha between 0 and 255, here 128, is
    // enough for tmPartial.
    EXPECT_EQ(mode, TGraphicTools::tmPartial);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 255) << "dark pixels stay opaque";
    EXPECT_NEAR(qAlpha(img.pixel(2, 0)), 128, 1);
    EXPECT_NEAR(qRed(img.pixel(2, 0)), 255, 2) << "colour is not blended over white";

    // palette PNG with a transparent index (bit transparency)
    QImage pal(2, 1, QImage::Format_Indexed8);
    pal.setColorTable({qRgba(0, 0, 0, 0), qRgba(10, 10, 10, 255)});
    // For an indexed image setPixel takes a position in the colour table, not a colour: 0 is the
    // transparent entry and 1 the dark opaque one.
    pal.setPixel(0, 0, 0);
    pal.setPixel(1, 0, 1);
    pal.save(dir.file(QStringLiteral("p.png")), "PNG");
    const QImage p = TGraphicTools::LoadPngToBitmap32(dir.file(QStringLiteral("p.png")), mode);
    // The alpha values are only 0 and 255 here, which is reported as tmBit and not as tmPartial.
    EXPECT_EQ(mode, TGraphicTools::tmBit);
    EXPECT_EQ(qAlpha(p.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(p.pixel(1, 0)), 255) << "a dark opaque pixel is not made see-through";

    // LoadPng (the skin maps) converts in place and gives the same picture.
    for (const char *name : {"a.PNG", "p.png"}) {
        const QString file = dir.file(QLatin1String(name));
        const QImage loaded = TGraphicTools::LoadPng(file);
        EXPECT_EQ(loaded.format(), QImage::Format_ARGB32_Premultiplied) << name;
        EXPECT_EQ(loaded, TGraphicTools::LoadPngToBitmap32(file, mode)) << name;
    }

    // other formats are opaque; unreadable files raise
    QImage rgb(2, 2, QImage::Format_ARGB32);
    rgb.fill(qRgba(1, 2, 3, 10));
    rgb.save(dir.file(QStringLiteral("x.bmp")), "BMP");
    // The source pixel had alpha 10, yet the loaded bitmap must be fully opaque.
    EXPECT_EQ(qAlpha(TGraphicTools::LoadBitmap32(dir.file(QStringLiteral("x.bmp"))).pixel(0, 0)), 255);
    // The name ends in .png but the content is no image, so the decoding itself has to fail.
    dir.write(QStringLiteral("bad.png"), "not a png");
    EXPECT_THROW(TGraphicTools::LoadPng(dir.file(QStringLiteral("bad.png"))), Exception);
}

TEST(SkinControlUtils, FacadeAndBackups)
{
    QWidget page;
    page.setObjectName(QStringLiteral("fraPage"));
    auto *pbx = new TSkinGuiPaintbox(&page);
    auto *edit = new QWidget(&page);
    edit->setObjectName(QStringLiteral("edtName"));
    auto *timer = new QTimer(&page);
    timer->setObjectName(QStringLiteral("tmrX"));
    TSkinGuiControlFacade f;
    // An unknown name is accepted and leaves the facade unassigned. The error comes with the first
    // access and quotes the name that was asked for.
    f.ForName(QStringLiteral("nothing"), &page, pbx);
    EXPECT_FALSE(f.IsAssigned());
    try {
        f.GetLeft();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSkinGuiControlFacade.ForceAnyControl: nothing does not exist"));
    }
    try {
        // A timer is a QObject without geometry or visibility, so the facade refuses it at once
        // and names its class.
        f.ForInstance(timer);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSkinGuiControlFacade.ForInstance: Control QTimer is not supported by facade"));
    }
    // The same facade is pointed at another control, this time a plain Qt widget found by its
    // object name.
    f.ForName(QStringLiteral("edtName"), &page, pbx);
    f.SetBounds(1, 2, 30, 40);
    EXPECT_EQ(edit->geometry(), QRect(1, 2, 30, 40));

    TSkinControlOrigDataRepository backups;
    // The widget is hidden before the backup and shown afterwards, so the restore has a visible
    // effect.
    edit->setVisible(false);
    backups.BackupControl(edit);
    // A second backup of the same control raises; otherwise it could replace the stored state with
    // a later one.
    EXPECT_THROW(backups.BackupControl(edit), Exception);
    edit->setVisible(true);
    edit->move(5, 5);
    backups.RestoreAll();
    // The page is never shown, so isVisible() would be false in any case. isVisibleTo asks whether
    // the widget itself is hidden inside the page.
    EXPECT_FALSE(edit->isVisibleTo(&page));
    // The move made after the backup stays: RestoreAll brings back the visibility but not the
    // position.
    EXPECT_EQ(edit->pos(), QPoint(5, 5));
}

// Each channel is divided by the step and rounded, and two colours are similar when all three
// results agree. With step 128, 0x30 gives 0.375 and so 0, while 0xFF gives 1.99 and so 2. 0xC0
// and 0x80 differ by just 64 but round to 2 and 1. Step 1 demands equal colours.
TEST(SkinDrawing, SimilarColours)
{
    struct Case { QRgb a; QRgb b; int step; bool similar; };
    const Case cases[] = {
        {0x000000, 0x303030, 128, true},
        {0x000000, 0xFFFFFF, 128, false},
        {0x000000, 0x404040, 128, true},  // 0.5 rounds to 0 (halves to even)
        {0xC0C0C0, 0xFFFFFF, 128, true},  // 1.5 rounds to 2
        {0xC0C0C0, 0x808080, 128, false},
        {0x000000, 0x000040, 128, true},
        {0x000000, 0x0000C0, 128, false}, // blue alone decides
        {0x102030, 0x102030, 1, true},
        {0x102030, 0x102031, 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TGraphicTools::IsSimilarColor(QColor(c.a), QColor(c.b), c.step), c.similar) << std::hex << c.a << " " << c.b;
    EXPECT_TRUE(TGraphicTools::IsSimilarColor(QColor(0, 0, 0, 0), QColor(0, 0, 0, 255), 128)) << "alpha plays no part";
}

TEST(SkinDrawing, AlphaHelpers)
{
    // The alpha of 200 differs from each alpha set below, so a pixel that was touched can be told
    // from one that was not.
    const QRgb base = qRgba(10, 20, 30, 200);
    // The width and height of rect count as distances to the last pixel, which is included.
    // QRect(1, 1, 2, 1) covers x = 1 to 3 and y = 1 to 2, six pixels, and a size of 0 by 0 still
    // means one pixel.
    struct Case { const char *name; QRect rect; int alpha; int outside; int changed; QRgb expectedInside; };
    const Case cases[] = {
        {"one pixel", QRect(0, 0, 0, 0), 50, 0, 1, qRgba(10, 20, 30, 50)},
        {"edges count", QRect(1, 1, 2, 1), 0, 0, 6, qRgba(10, 20, 30, 0)},
        {"clamped high", QRect(0, 0, 0, 0), 300, 0, 1, qRgba(10, 20, 30, 255)},
        {"clamped low", QRect(0, 0, 0, 0), -5, 0, 1, qRgba(10, 20, 30, 0)},
        {"outside", QRect(0, 0, 0, 0), 7, 1, 19, qRgba(10, 20, 30, 7)},
        {"beyond the bitmap", QRect(3, 2, 10, 10), 1, 0, 4, qRgba(10, 20, 30, 1)},
    };
    // A non-zero outside argument turns the selection round: of the 20 pixels all but one change.
    // A rectangle reaching past the 5x4 image is clipped, so one starting at (3, 2) leaves x = 3
    // to 4 and y = 2 to 3, four pixels.
    for (const auto &c : cases) {
        QImage img(5, 4, QImage::Format_ARGB32);
        img.fill(base);
        TGraphicTools::SetAlpha(img, c.rect, c.alpha, c.outside);
        int changed = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != base) {
                    ++changed;
                    EXPECT_EQ(img.pixel(x, y), c.expectedInside) << c.name;
                }
        EXPECT_EQ(changed, c.changed) << c.name;
    }

    // ResetAlpha takes the mask's alpha inside the rectangle only
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(base);
    QImage mask(3, 2, QImage::Format_ARGB32);
    mask.fill(qRgba(255, 255, 255, 9));
    mask.setPixel(1, 0, qRgba(0, 0, 0, 77));
    // The rectangle again includes its last pixel and covers x = 1 and 2 in the first row. They
    // take alpha 77 and 9 from the mask, while the black and white of the mask have no influence
    // on the colour.
    TGraphicTools::ResetAlpha(img, QRect(1, 0, 1, 0), mask);
    EXPECT_EQ(img.pixel(0, 0), base);
    EXPECT_EQ(img.pixel(1, 0), qRgba(10, 20, 30, 77));
    EXPECT_EQ(img.pixel(2, 0), qRgba(10, 20, 30, 9));
    EXPECT_EQ(img.pixel(2, 1), base);
    try {
        // The mask has to match the image size exactly, even though the rectangle would fit into
        // both.
        TGraphicTools::ResetAlpha(img, QRect(0, 0, 1, 1), QImage(4, 2, QImage::Format_ARGB32));
        ADD_FAILURE() << "no error for a mask of another size";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TGraphicTools.ResetAlpha: Width 3 or Height 2 different to Alphamask (4,2)"));
    }
}

TEST(SkinDrawing, MakeColorOpaqueAndSaveWithAlpha)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(qRgb(255, 255, 255));
    source.setPixel(0, 0, qRgb(0, 255, 0));
    source.setPixel(2, 1, qRgb(0, 255, 0));
    // The target is deliberately smaller than the source and has to grow to its size, while pixels
    // that do not match keep what they held.
    QImage target(2, 2, QImage::Format_ARGB32);
    target.fill(qRgba(1, 2, 3, 4));
    // The search colour has alpha 10 and the source pixels are opaque, so the match goes by red,
    // green and blue alone. Matching pixels become opaque black in the target.
    TGraphicTools::MakeColorOpaque(target, source, QColor(0, 255, 0, 10));
    // This ends the test on a wrong size, because the checks below read pixel (2, 1), which a 2x2
    // image does not have.
    ASSERT_EQ(target.size(), source.size());
    EXPECT_EQ(target.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(target.pixel(2, 1), 0xFF000000u);
    EXPECT_EQ(target.pixel(1, 0), qRgba(1, 2, 3, 4)) << "other pixels stay";
    EXPECT_THROW(TGraphicTools::MakeColorOpaque(target, QImage(), Qt::green), Exception);

    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("mask.png"));
    // A file with that name already exists, so saving must replace it.
    dir.write(QStringLiteral("mask.png"), "old");
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(200, 100, 50, 0));
    img.setPixel(1, 0, qRgba(200, 100, 50, 128));
    TGraphicTools::SaveToPngWithAlpha(img, file);
    const QImage back = QImage(file).convertToFormat(QImage::Format_ARGB32);
    // Only the alpha is compared for the invisible pixel; its colour is left open.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(back.pixel(1, 0), qRgba(200, 100, 50, 128));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mask.png")}) << "no temporary left";
    EXPECT_THROW(TGraphicTools::SaveToPngWithAlpha(img, dir.file(QStringLiteral("no/such/folder.png"))), EInOutError);
}

} // namespace pelvaro::test
