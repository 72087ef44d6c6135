// Broken layouts: each fails with its own message and says where, and the
// problems that only log let the layout apply.

#include "support/testsupport.h"
#include "skinfixture.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskincontrolutils.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinlayout.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <functional>

namespace pelvaro::test {

namespace tst_skinlayout_local {


const char *kHead = R"(<skin><fontcolor>clBlack</fontcolor><backgroundcolor>clWhite</backgroundcolor>
  <ressources><map name="test" file="test.png"/></ressources>)";

// The members are bare pointers and own nothing, so the texts must live as long as the registered
// cases. String literals do; a text put together at run time needs static storage, as in DeepBody.
struct BrokenCase
{
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters and digits.
    const char *name;
    const char *body;     // after the head, up to </skin>
    const char *messages; // "|"-separated texts that must all appear in the chain
};

// Joins the page and controller of the fixture with one BrokenCase per run, so each broken layout
// starts from a fresh fixture.
class BrokenLayouts : public SkinFixture, public ::testing::WithParamInterface<BrokenCase>
{
};


} // namespace tst_skinlayout_local
using namespace tst_skinlayout_local;

// Puts head, body and closing tag together, applies the result and looks for each expected text in
// the whole chain of messages. The outer texts tell which element was being loaded, the inner ones
// what was wrong with it.
TEST_P(BrokenLayouts, FailWithTheirMessage)
{
    const BrokenCase &c = GetParam();
    MakePage();
    // A plain object under a timer's name. The TimerNotATimer case needs it to get past the search
    // by name and fail on the type instead.
    auto *timer = new QObject(m_page);
    timer->setObjectName(QStringLiteral("tmrNoTimer"));
    const QString file = WriteLayout(QStringLiteral("broken.xml"), QString::fromUtf8(kHead) + QString::fromUtf8(c.body)
                                                                       + QStringLiteral("</skin>"));
    try {
        m_controller->ApplySkin(m_page, file);
        // FAIL returns from the test at once, so a layout that applies without an error does not
        // get as far as the cleanup check below.
        FAIL() << c.name << ": applied";
    } catch (const Exception &e) {
        const QString chain = pelvaro::test::ChainText(e);
        // Each text is looked for on its own, so their order in the chain is not checked. A text
        // cannot contain the separator itself.
        for (const QString &m : QString::fromUtf8(c.messages).split(u'|'))
            EXPECT_TRUE(chain.contains(m)) << c.name << ": '" << m.toStdString() << "' not in: " << chain.toStdString();
    }
    m_controller->ClearSkin(); // frees whatever was created before the failure
    EXPECT_TRUE(m_paintbox->ControlList().empty()) << c.name;
}

// 20,000 nested elements: a load error, not a stack overflow.
const char *DeepBody()
{
    // Built once, on the first call, and kept until the program ends. The pointer handed out is
    // stored in a BrokenCase and read much later, when the test runs, so a local string would be
    // gone by then.
    static const std::string body = [] {
        std::string b;
        for (int i = 0; i < 20000; ++i)
            b += "<g>";
        for (int i = 0; i < 20000; ++i)
            b += "</g>";
        return b;
    }();
    return body.c_str();
}

// The huge numbers are chosen to look harmless after being cut to 32 bits: 4294967297 would become
// 1, 4294967296 would become 0 and 4294967304 would become 8. Each must be refused as out of range
// rather than used in its shortened form. 99999999999 shows the limits themselves, -32767 to
// 32767. In the panel cases the number after Debugfortschritt is part of the expected text, so
// renumbering those steps in the loader means changing it here too. The lambda at the end supplies
// the name of each case.
INSTANTIATE_TEST_SUITE_P(
    Messages, BrokenLayouts,
    ::testing::Values(
        BrokenCase{"NotWellFormed", "<elements><button></elements>", "is not well-formed XML|line 2"},
        BrokenCase{"TooDeep", DeepBody(), "is not well-formed XML|nested deeper than 256"},
        BrokenCase{"BadColour", "<color>clNoSuchColour</color>",
                   "TSkinController.ApplyBackgroundColor|'clNoSuchColour' is not a valid colour value"},
        BrokenCase{"MissingPosition", R"(<elements><button name="btnA" image="@test[0,0]"/></elements>)",
                   "TSkinController.LoadElements(Element type button, name btnA)|TSkinController.LoadButton(btnA)|"
                   "No resolution node position found in button|broken.xml, line 2"},
        BrokenCase{"BadOrigin",
                   R"(<elements><image name="img"><position X="1" Y="1" origin="left" width="1" height="1"/></image></elements>)",
                   "Element type image, name img|Unsupported origin left"},
        BrokenCase{"NoSize", R"(<elements><image name="img"><position X="1" Y="1" height="1"/></image></elements>)",
                   "ToPoint2: Unsupported RelationHoriz prUndefined"},
        BrokenCase{"HugePosition",
                   R"(<elements><image name="img"><position X="99999999999" Y="1" width="1" height="1"/></image></elements>)",
                   "Element type image, name img|TSkinPosition.Load|'99999999999' is out of range (-32767..32767)"},
        BrokenCase{"WrappingSize",
                   R"(<elements><button name="b"><position X="1" Y="1" width="1" height="4294967297"/></button></elements>)",
                   "name b|'4294967297' is out of range"},
        BrokenCase{"HugeMapOffset",
                   R"(<elements><image name="img" image="@test[4294967296,0]"><position X="1" Y="1" width="1" height="1"/></image></elements>)",
                   "TSkinImageMapPath.Parse|'4294967296' is out of range"},
        BrokenCase{"HugePanelPart",
                   R"(<elements><panel name="pnl"><position X="0" Y="0" width="50" height="50"/>
                      <style bordertype="image"><topLeft width="4294967304" height="8" image="@test[0,40]"/></style></panel></elements>)",
                   "LoadStylePanel(pnl)|'4294967304' is out of range"},
        BrokenCase{"BadResolution",
                   R"(<elements><label text="a" forecolor="clRed"><position resolution="big" X="1" Y="1" width="1" height="1"/></label></elements>)",
                   "Value big is not a valid resolution string [Width]x[Height]"},
        BrokenCase{"BadCondition", R"(<elements><label pos="L7" if="{A}==b" forecolor="clRed"/></elements>)",
                   "TSkinController.EvaluateExpression: error evaluating L7 {A}==b|Unsupported comparator '=='"},
        BrokenCase{"BadVisible",
                   R"(<elements><button name="b" visible="{A}~b"><position X="1" Y="1" width="1" height="1"/></button></elements>)",
                   "Unsupported comparator ''"},
        BrokenCase{"LabelWithoutForecolor",
                   R"(<elements><label text="a"><position X="1" Y="1" width="1" height="1"/></label></elements>)",
                   "Element type label|'' is not a valid colour value"},
        BrokenCase{"PanelWithoutStyle", "<elements><panel name=\"pnl\"><position X=\"0\" Y=\"0\" width=\"5\" height=\"5\"/></panel></elements>",
                   "TSkinController.LoadStylePanel(pnl)@Debugfortschritt 3|Panel pnl has no style"},
        BrokenCase{"PanelMissingPart",
                   R"(<elements><panel name="pnl"><position X="0" Y="0" width="50" height="50"/>
                      <style bordertype="image"><topLeft width="8" height="8" image="@test[0,40]"/></style></panel></elements>)",
                   "@Debugfortschritt 5|border part top is missing"},
        BrokenCase{"PanelZeroEdge",
                   R"(<elements><panel name="pnl"><position X="0" Y="0" width="50" height="50"/><style>
                      <topLeft width="8" height="8" image="@test[0,40]"/><top width="0" height="8" image="@test[8,40]"/>
                      <topRight width="8" height="8" image="@test[16,40]"/><left width="8" height="8" image="@test[24,40]"/>
                      <right width="8" height="8" image="@test[32,40]"/><bottomLeft width="8" height="8" image="@test[40,40]"/>
                      <bottom width="8" height="8" image="@test[48,40]"/><bottomRight width="8" height="8" image="@test[56,40]"/>
                      </style></panel></elements>)",
                   "Debugfortschritt 5|border part top must have a width and a height above 0 (0x8)"},
        BrokenCase{"PanelLineWithoutColor",
                   R"(<elements><panel name="pnl"><position X="0" Y="0" width="50" height="50"/><style bordertype="line"><width>2</width></style></panel></elements>)",
                   "Debugfortschritt 12|line border without color"},
        BrokenCase{"TimerNotATimer",
                   R"(<elements><timer name="tmrNoTimer" interval="10"/></elements>)",
                   "Element type timer, name tmrNoTimer|component tmrNoTimer is not a timer"},
        BrokenCase{"ImagePathNotANumber",
                   R"(<elements><image name="img" image="@test[a,0]"><position X="1" Y="1" width="1" height="1"/></image></elements>)",
                   "TSkinImageMapPath.Parse|'a' is not a valid integer value"},
        BrokenCase{"BackgroundsWithoutBackground", "<backgrounds/><elements/>",
                   "No resolution node background found in backgrounds"},
        BrokenCase{"BackgroundWithoutElements", "<background>test.png</background>",
                   "the element elements is missing although a background is given"}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

// Each layout has one of the two colours and lacks the other, so each message is tied to its own
// element.
TEST_F(SkinFixture, MissingFontcolorAndBackgroundcolorFail)
{
    MakePage();
    const struct
    {
        const char *xml;
        const char *message;
    } cases[] = {
        {"<skin><backgroundcolor>0</backgroundcolor></skin>", "the element fontcolor is missing"},
        {"<skin><fontcolor>0</fontcolor></skin>", "the element backgroundcolor is missing"},
    };
    for (const auto &c : cases) {
        try {
            // Both rounds use the same page and controller, so a failed load must leave them fit
            // for the next attempt.
            m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("x.xml"), QString::fromUtf8(c.xml)));
            // Unlike FAIL this goes on, so the second layout is tried even if the first is wrongly
            // accepted.
            ADD_FAILURE() << c.xml;
        } catch (const Exception &e) {
            EXPECT_TRUE(pelvaro::test::ChainText(e).contains(QString::fromUtf8(c.message))) << pelvaro::test::ChainText(e).toStdString();
        }
    }
}

// Tells three things apart: no name at all, which is accepted quietly, a name inside the skin
// folder with no file behind it, and a name that leads out of the folder.
TEST_F(SkinFixture, MissingLayoutFileAndNamesOutsideTheSkinFolder)
{
    MakePage();
    m_controller->ApplySkin(m_page, QString()); // nothing at all
    try {
        m_controller->ApplySkin(m_page, QStringLiteral("layout_none.xml"));
        FAIL();
    } catch (const Exception &e) {
        // The message gives the full path, not the name passed in, so the reader can see where the
        // file was looked for.
        EXPECT_EQ(e.Message(), QStringLiteral("Skin ") + m_dir->file(QStringLiteral("skin/layout_none.xml"))
                                   + QStringLiteral(" does not exist"));
    }
    // The file really exists next to the skin folder. The refusals below therefore come from where
    // the name leads, not from a missing file.
    m_dir->write(QStringLiteral("outside.xml"), "<skin/>");
    // Backslashes and drive letters are tried as well. On Linux both are ordinary characters in a
    // file name, so they are refused only if the check handles them itself.
    for (const char *name : {"../outside.xml", "/etc/passwd", "..\\outside.xml", "C:\\outside.xml"}) {
        try {
            m_controller->ApplySkin(m_page, QString::fromLatin1(name));
            ADD_FAILURE() << name;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("leaves the skin folder"))) << e.Message().toStdString();
        }
    }
    const QString skin = m_dir->file(QStringLiteral("skin"));
    // Backslashes in a layout count as folder separators, and the result is a cleaned absolute
    // path with forward slashes.
    EXPECT_EQ(SkinFilePath(skin, QStringLiteral("maps\\a.png")), QDir::cleanPath(skin) + QStringLiteral("/maps/a.png"));
    // Stepping up is allowed while the result stays inside: maps/../a.png is just a.png in the
    // skin folder. With one more step up, as in the next line, the path ends beside the folder and
    // comes back empty.
    EXPECT_EQ(SkinFilePath(skin, QStringLiteral("maps/../a.png")), QDir::cleanPath(skin) + QStringLiteral("/a.png"));
    EXPECT_TRUE(SkinFilePath(skin, QStringLiteral("maps/../../a.png")).isEmpty());
    // a link inside the folder that leads out of it
    QFile::link(m_dir->file(QStringLiteral("outside.xml")), m_dir->file(QStringLiteral("skin/link.xml")));
    // By its text the name is inside the folder, so comparing cleaned paths would accept it. The
    // empty result shows that the link's target is what counts.
    EXPECT_TRUE(SkinFilePath(skin, QStringLiteral("link.xml")).isEmpty());
}

// Every fault here concerns a single picture or control. The layout as a whole must still apply,
// with the faulty part left without its picture and the other elements loaded.
TEST_F(SkinFixture, LoggedProblemsLetTheLayoutApply)
{
    MakePage();
    const QString file = WriteLayout(QStringLiteral("soft.xml"), QStringLiteral(R"(<skin>
      <fontcolor>clBlack</fontcolor><backgroundcolor>clWhite</backgroundcolor>
      <ressources><map name="test" file="test.png"/><map name="gone" file="gone.png"/><map name="evil" file="../../x.png"/></ressources>
      <elements>
        <control name="nothingHere"><position X="0" Y="0" width="1" height="1"/></control>
        <button name="b1" image="@gone[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <button name="b2" image="@test[190,0]"><position X="0" Y="0" width="11" height="10"/></button>
        <button name="b3" image="@nomap[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <button name="b4" image="@test[0,0]" overlayHighlighted="@gone[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <image name="i1" image="test.png"><position X="0" Y="0" width="10" height="10"/></image>
        <image name="i2" file="test.png"><position X="0" Y="0" width="10" height="10"/></image>
        <image name="i3" file="../outside.png"><position X="0" Y="0" width="10" height="10"/></image>
        <button name="b5" image="test.png" overlayChecked="@test[120,0]"><position X="0" Y="0" width="12" height="10"/>
          <states><state id="x" image="@test[0,0]"/></states></button>
        <unknownKind name="protected"/>
      </elements></skin>)"));
    // The controls and their source rectangles are ready after this call, but the bitmaps are
    // checked after SwapIn further down.
    m_controller->ApplySkin(m_page, file);
    // A map that cannot be used is still registered and carries its error. Elements that refer to
    // it can so be told the reason, unlike those naming a map that was not declared.
    EXPECT_TRUE(m_controller->FindImageMap(QStringLiteral("gone"))->HasError());
    EXPECT_TRUE(m_controller->FindImageMap(QStringLiteral("evil"))->HasError());
    auto *b2 = dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(QStringLiteral("b2")));
    // The map is 200 wide and the part would end at 190 + 11 = 201, one pixel too far. The
    // rectangle is dropped whole, not trimmed to fit.
    EXPECT_TRUE(b2->SourceRect.isNull()) << "a part outside the map is not used";
    auto *b4 = dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(QStringLiteral("b4")));
    EXPECT_FALSE(b4->HasStateImage(TSkinGuiButtonStateTyp::bsHighlighted)) << "a state from another map is dropped";
    // Losing a state does not cost the button its normal picture.
    EXPECT_EQ(b4->SourceRect, QRect(0, 0, 10, 10));
    auto *b5 = dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(QStringLiteral("b5")));
    // Without an offset in the attribute the part starts at 0,0 and takes its size from the
    // position, 12x10.
    EXPECT_EQ(b5->SourceRect, QRect(0, 0, 12, 10)) << "a plain file is a map of its own";
    EXPECT_TRUE(b5->StateImages().empty()) << "its overlays and states are ignored";
    auto *i1 = dynamic_cast<TSkinGuiImage *>(m_paintbox->FindControl(QStringLiteral("i1")));
    auto *i2 = dynamic_cast<TSkinGuiImage *>(m_paintbox->FindControl(QStringLiteral("i2")));
    EXPECT_TRUE(i1->SourceRect.isNull()) << "a plain file in image is not loaded";
    // For an image element the plain file belongs in the file attribute. i1 and i2 name the same
    // picture and differ only in the attribute used.
    EXPECT_EQ(i2->SourceRect, QRect(0, 0, 10, 10));
    // Swapping in loads the pictures, so the difference between i1 and i2 now shows in their
    // bitmaps too.
    m_controller->SwapIn();
    EXPECT_TRUE(i1->Bitmap.isNull());
    EXPECT_FALSE(i2->Bitmap.isNull());
}

// The same kinds of fault as in the test before, now judged by what a person reading the log would
// learn: the element, the picture it asked for and the reason it was turned down.
TEST_F(SkinFixture, LoggedProblemsNameTheirCauseInTheLog)
{
    // The log goes to a directory of its own, so lines from other tests cannot satisfy the checks.
    // The directory is declared before the guard because locals are destroyed in reverse order:
    // the guard goes first, while the directory still exists.
    ScratchDir home;
    EnvGuard env("XDG_DATA_HOME", home.path());
    // TLogFile is one instance for the whole process, so its debug setting is remembered here and
    // put back in the last line.
    const bool debug = TLogFile::Instance().DebugEnabled();
    TLogFile::Instance().SetDebugEnabled(true);
    MakePage();
    // No element of the layout names this widget. It is there for the last expected line, which
    // reports controls the layout forgot.
    auto *left = new QLineEdit(m_page);
    left->setObjectName(QStringLiteral("edtLeft"));
    // The maps test and other share one file on purpose: the busy state of b4 is turned down for
    // naming another map, even though the pixels would be the same. Two parts overshoot the width
    // of 200, b2 with 190 + 11 = 201 and the checked state of b4 with 195 + 10 = 205.
    m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("logged.xml"), QStringLiteral(R"(<skin>
      <fontcolor>clBlack</fontcolor><backgroundcolor>clWhite</backgroundcolor>
      <ressources><map name="test" file="test.png"/><map name="other" file="test.png"/><map name="gone" file="gone.png"/></ressources>
      <elements>
        <control name="nothingHere"><position X="0" Y="0" width="1" height="1"/></control>
        <button name="b1" image="@gone[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <button name="b2" image="@test[190,0]"><position X="0" Y="0" width="11" height="10"/></button>
        <button name="b3" image="@nomap[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <button name="b4" image="@test[0,0]" overlayHighlighted="@gone[0,0]" overlayChecked="@test[195,0]"><position X="0" Y="0" width="10" height="10"/>
          <states><state id="busy" image="@Other[0,0]"/></states></button>
        <button name="b5" image="missing.png"><position X="0" Y="0" width="10" height="10"/></button>
        <button name="b6" image="@[1,2]"><position X="0" Y="0" width="10" height="10"/></button>
        <image name="i1" image="test.png"><position X="0" Y="0" width="10" height="10"/></image>
        <image name="i2" file="missing.png"><position X="0" Y="0" width="10" height="10"/></image>
      </elements></skin>)")));
    // The log is read back from disk, so its lines must have been written out by the time
    // ApplySkin returns.
    QFile file(TLogFile::Instance().GetFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    // Complete texts, so a change of wording in the loader has to be repeated here. Map names
    // appear as the element wrote them, which is why Other keeps its capital although the map is
    // declared as other. A button's state is named after a dot, by its kind or, for an entry under
    // states, by its id.
    const char *expected[] = {
        "Skin fraDemo: Error imeFileNotExists in declaration of ressource gone.",
        "Skin fraDemo: Referenced control nothingHere not found",
        "Skin fraDemo: Image @gone[0,0] for element b1 of type control not loaded: Error loading image from map "
        "(imeFileNotExists)",
        "Skin fraDemo: Image @test[190,0] for element b2 of type control not loaded: Image rect right 201, bottom 10 "
        "violating imagemap extents width 200, height 100",
        "Skin fraDemo: Image @nomap[0,0] for element b3 of type control not loaded: ImageMap nomap does not exist",
        "Skin fraDemo: Image @gone[0,0] for element b4.bsHighlighted of type control not loaded: ImageMap has to be "
        "test but was gone",
        "Skin fraDemo: Image @test[195,0] for element b4.bsChecked of type control not loaded: Image rect right 205, "
        "bottom 10 violating imagemap extents width 200, height 100",
        "Skin fraDemo: Image @Other[0,0] for element b4.busy of type control not loaded: ImageMap has to be test but "
        "was Other",
        "Skin fraDemo: Image missing.png for Control b5 not found",
        "Skin fraDemo: Image @[1,2] for element b6 of type control not loaded: ImagePath @[1,2] could not be parsed",
        "Skin fraDemo: Image test.png for element i1 of type image not loaded: File does not exist",
        "Skin fraDemo: Image missing.png for element i2 not found",
        "Skin fraDemo: Control edtLeft is not referenced",
    };
    // Each line is looked for anywhere in the file, so neither the order nor whatever the log puts
    // in front of a line matters.
    for (const char *line : expected)
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // Later tests in the same process would otherwise run with debug logging switched on.
    TLogFile::Instance().SetDebugEnabled(debug);
}

// Reading a header and decoding the pixels are separate steps, and a file can pass the first and
// fail the second. Such a map must end with an error like a missing file and spoil nothing but the
// elements that use it.
TEST_F(SkinFixture, APictureThatReadsItsHeaderButDoesNotDecodeIsLikeAMissingOne)
{
    // A noisy picture does not compress away; cut in half, its header still gives the size.
    QImage noisy(64, 64, QImage::Format_RGB32);
    // A fixed seed gives the same noise on each run, so the cut falls at the same kind of place
    // every time.
    quint32 seed = 12345;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is well defined and the
            // same on every platform.
            seed = seed * 1103515245u + 12345u;
            // Shifting by 8 leaves the upper 24 bits, which fill red, green and blue exactly and
            // cannot touch the opaque alpha byte.
            noisy.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    // The picture is encoded in memory first, because the bytes are needed to write just a part of
    // them to disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noisy.save(&buffer, "PNG"));
    QFile cut(m_dir->file(QStringLiteral("skin/cut.png")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The size stands at the very start of a PNG file, so the first half keeps it, while much of
    // the pixel data is lost.
    cut.write(png.left(png.size() / 2));
    cut.close();

    ScratchDir home;
    EnvGuard env("XDG_DATA_HOME", home.path());
    MakePage();
    // The broken file is used both through a map and directly, and each use has an intact
    // neighbour that must come out normally.
    const QString file = WriteLayout(QStringLiteral("cut.xml"), QStringLiteral(R"(<skin>
      <fontcolor>clBlack</fontcolor><backgroundcolor>clWhite</backgroundcolor>
      <ressources><map name="test" file="test.png"/><map name="cut" file="cut.png"/></ressources>
      <elements>
        <button name="b1" image="@cut[0,0]"><position X="0" Y="0" width="10" height="10"/></button>
        <image name="i1" file="cut.png"><position X="20" Y="0" width="10" height="10"/></image>
        <image name="i2" file="test.png"><position X="40" Y="0" width="10" height="10"/></image>
        <button name="b2" image="@test[0,0]"><position X="100" Y="100" width="40" height="20"/></button>
      </elements></skin>)"));
    ASSERT_NO_THROW(Apply(file));
    // The first check guards the fixture: without a readable size the test would cover a missing
    // header instead. The error in the next line then has to come from the decoding.
    EXPECT_EQ(m_controller->FindImageMap(QStringLiteral("cut"))->Size, QSize(64, 64)) << "fixture: header reads";
    EXPECT_EQ(m_controller->FindImageMap(QStringLiteral("cut"))->Error, TSkinImageMapError::imeNotReadable);
    auto *i1 = dynamic_cast<TSkinGuiImage *>(m_paintbox->FindControl(QStringLiteral("i1")));
    auto *i2 = dynamic_cast<TSkinGuiImage *>(m_paintbox->FindControl(QStringLiteral("i2")));
    // Stops the test before the bitmaps are read if a cast has failed, since that would use a null
    // pointer.
    ASSERT_TRUE(i1 && i2);
    EXPECT_TRUE(i1->Bitmap.isNull());
    EXPECT_FALSE(i2->Bitmap.isNull()) << "the rest of the page is loaded";
    // The point lies inside b2, which covers 100 to 140 across and 100 to 120 down, so its colour
    // shows that painting went on after the broken picture.
    EXPECT_TRUE(PixelIs(m_paintbox->Buffer(), 110, 110, kFace)) << "and drawn";
    // Shown again: the broken picture is not decoded over and over, nothing throws.
    m_controller->SwapOut();
    // Swapping out and in again meets the map with its error already set, a different path from
    // the first load.
    ASSERT_NO_THROW(m_controller->SwapIn());
    QFile log(TLogFile::Instance().GetFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The cause is logged by the name of the error, which keeps an undecodable picture apart from
    // a file that does not exist.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("imeNotReadable")));
}

// The frame of the active button has two sets of defaults, depending on whether the layout has an
// activebutton element at all, and rounding needs the consent of the button as well.
TEST_F(SkinFixture, ActiveButtonDefaultsAndRoundEdges)
{
    MakePage();
    // The placeholder takes the button's own roundedge value. The layout offers a radius, and the
    // button decides whether to use it.
    const char *button = R"(<button name="b" image="@test[0,0]" roundedge="%1"><position X="0" Y="0" width="10" height="10"/></button>)";
    // Without the element the frame is 4 wide in 0x00FFFF; an empty element gives 2 and black
    // instead, so leaving it out and leaving it empty are not the same. Colours hold red in the
    // lowest byte, as clRed = 0x0000FF in the third row shows. The last row offers a radius of 6,
    // but the button says false, so RoundX stays 0.
    struct
    {
        const char *active;
        const char *roundedge;
        int width;
        TColor color;
        int roundX;
    } cases[] = {
        {"", "", 4, 0x00FFFF, 0},
        {"<activebutton/>", "", 2, 0x000000, 0},
        {"<activebutton><color>clRed</color><width>3</width><roundedge x=\"6\" y=\"8\"/></activebutton>", "true", 3,
         0x0000FF, 6},
        {"<activebutton><roundedge x=\"6\" y=\"8\"/></activebutton>", "false", 2, 0, 0},
    };
    for (const auto &c : cases) {
        // The old controller lets go of the page before it is replaced. A new one for each row
        // keeps frame values read from one layout from passing as the defaults of the next.
        m_controller->ClearSkin();
        m_controller = std::make_unique<TSkinController>();
        // The inner arg fills the button's placeholder before the button is inserted. The outer
        // call replaces both markers in one pass, so text just put in is not searched for markers
        // again.
        const QString xml = QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
                                           "<ressources><m name=\"test\" file=\"test.png\"/></ressources>%1<elements>%2</elements></skin>")
                                .arg(QString::fromUtf8(c.active), QString::fromUtf8(button).arg(QString::fromUtf8(c.roundedge)));
        m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("ab.xml"), xml));
        auto *b = dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(QStringLiteral("b")));
        EXPECT_EQ(b->FrameWidth, c.width) << c.active;
        EXPECT_EQ(b->FrameColor, c.color) << c.active;
        EXPECT_EQ(b->RoundX, c.roundX) << c.active;
    }
}

// With a background picture, images that do nothing are painted into it and need no control of
// their own. The test follows which elements are merged and which stay, then samples one pixel for
// each.
TEST_F(SkinFixture, BackgroundPictureIsRenderedAndSwapped)
{
    // a 300x200 background of one colour with an image and a panel drawn into it
    QImage bg(300, 200, QImage::Format_RGB32);
    // A flat colour makes every pixel that an element has drawn stand out from the picture around
    // it.
    bg.fill(QColor(10, 20, 30));
    bg.save(m_dir->file(QStringLiteral("skin/bg.png")));
    MakePage();
    // The first background is for another resolution and names a file the test does not create, so
    // applying would go wrong if it were chosen. The entry without a resolution is the fallback.
    const QString file = WriteLayout(QStringLiteral("bg.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>
      <backgrounds><background resolution="1920x1080">nope.png</background><background>bg.png</background></backgrounds>
      <ressources><map name="test" file="test.png"/></ressources>
      <elements>
        <image name="imgIn" image="@test[0,60]"><position X="10" Y="10" width="20" height="20"/></image>
        <image name="imgControl" image="@test[0,60]" renderInBackground="false"><position X="40" Y="10" width="20" height="20"/></image>
        <linkimage name="lnkNowhere" image="@test[0,60]" target="http://example.org"><position X="70" Y="10" width="20" height="20"/></linkimage>
        <image name="imgIf" if="{X}=y" image="@test[0,60]"><position X="100" Y="10" width="20" height="20"/></image>
      </elements></skin>)"));
    m_controller->ApplySkin(m_page, file);
    EXPECT_TRUE(m_controller->RenderedIntoBackground());
    // No position is given for the page, so it takes the size of the picture, 300x200, instead of
    // filling its parent.
    EXPECT_EQ(m_page->size(), QSize(300, 200)) << "design size from the picture";
    // imgIn exists only as pixels in the background from now on, so a search by name finds
    // nothing. renderInBackground="false" keeps imgControl a control that code can still reach.
    EXPECT_EQ(m_paintbox->FindControl(QStringLiteral("imgIn")), nullptr);
    EXPECT_NE(m_paintbox->FindControl(QStringLiteral("imgControl")), nullptr);
    EXPECT_EQ(m_paintbox->FindControl(QStringLiteral("lnkNowhere")), nullptr);
    EXPECT_TRUE(m_controller->FindImageMap(QStringLiteral("test"))->Bitmap.isNull()) << "freed after rendering";
    m_controller->SwapIn();
    const QImage &b = m_paintbox->Buffer();
    // The rendered background goes through lossy compression, so its colours are compared with
    // some tolerance.
    EXPECT_TRUE(PixelIs(b, 150, 150, QColor(10, 20, 30), 6)); // JPEG
    // The point is the centre of imgIn, which covers 10 to 30 both ways. It allows more deviation
    // than the flat area, because compression blurs an area this small and strongly coloured.
    EXPECT_TRUE(PixelIs(b, 20, 20, kIcon, 12));
    // imgControl is painted from its map after the background and does not go through the
    // compression, so its colour has to match without the extra tolerance.
    EXPECT_TRUE(PixelIs(b, 50, 20, kIcon));
    // The centre of imgIf shows plain background: the condition did not hold and nothing was
    // painted there.
    EXPECT_TRUE(PixelIs(b, 110, 20, QColor(10, 20, 30), 6)) << "skipped by its if";
    // The composed picture is given up while the page is hidden and must come back on the next
    // swap, although the maps it was made from were freed after rendering.
    m_controller->SwapOut();
    EXPECT_TRUE(m_paintbox->BackgroundBitmap().isNull());
    m_controller->SwapIn();
    EXPECT_FALSE(m_paintbox->BackgroundBitmap().isNull());
}

// A page aligned to the top takes its width from the parent and its height from the picture, so
// here the 300x60 picture ends up on a page of 400x60.
TEST_F(SkinFixture, TopAlignedBackgroundGivesThePictureHeight)
{
    QImage bg(300, 60, QImage::Format_RGB32);
    bg.fill(QColor(200, 10, 10));
    bg.save(m_dir->file(QStringLiteral("skin/bar.jpg")));
    MakePage();
    m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("bar.xml"), QStringLiteral(
        "<skin position=\"top\"><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
        "<background>bar.jpg</background><elements/></skin>")));
    EXPECT_EQ(m_page->geometry(), QRect(0, 0, 400, 60)) << "the parent's width, the picture's height";
    m_controller->SwapIn();
    // At 390 the sample lies beyond the picture's own width of 300, so it has the picture's colour
    // only if the picture was stretched. The tolerance is for the JPEG file.
    EXPECT_TRUE(PixelIs(m_paintbox->Buffer(), 390, 30, QColor(200, 10, 10), 8)) << "stretched over the page";
}

// Covers the page's own position: none, a fixed size, and a corner counted from the bottom right
// of the parent.
TEST_F(SkinFixture, PageSizing)
{
    MakePage();
    // A size different from the usual one makes sure the results come from the parent as it is now
    // and not from a constant.
    m_parent->resize(640, 480);
    // Without a position the page fills the parent. In the last row both corners count from
    // 640x480: the first is 640 - 100 = 540 and 480 - 50 = 430, the second is the corner itself,
    // which leaves 100x50.
    struct
    {
        const char *body;
        QRect expected;
    } cases[] = {
        {"", QRect(0, 0, 640, 480)},
        {R"(<position X="10" Y="20" width="100" height="50"/>)", QRect(10, 20, 100, 50)},
        {R"(<position X="-100" Y="-50" origin="bottomright" X2="0" origin2="bottomright" Y2="0"/>)",
         QRect(540, 430, 100, 50)},
    };
    for (const auto &c : cases) {
        // An odd starting geometry keeps a result left over from the previous row from passing for
        // a new one.
        m_page->setGeometry(1, 1, 1, 1);
        m_controller->ClearSkin();
        m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("size.xml"),
                                                    QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>%1</skin>")
                                                        .arg(QString::fromUtf8(c.body))));
        EXPECT_EQ(m_page->geometry(), c.expected) << c.body;
    }
    // The container is the parent, not the page, which is 100x50 after the last row. The
    // resolution is a separate value and does not follow the parent's 640x480.
    EXPECT_EQ(m_controller->ContainerSize(), QSize(640, 480));
    EXPECT_EQ(m_controller->AppliedResolution(), QStringLiteral("1024x768"));
}

// A layout can attach free name and value pairs to a control and let a timer press a button. Both
// are tried on a button made in code, which the layout only refers to.
TEST_F(SkinFixture, ControlPropertiesAndTimer)
{
    MakePage();
    auto *timer = new QTimer(m_page);
    timer->setObjectName(QStringLiteral("tmrPoll"));
    auto *code = new TSkinGuiButton();
    code->Name = QStringLiteral("btnPoll");
    int clicks = 0;
    code->OnClick = [&clicks](TSkinGuiControl *) { ++clicks; };
    // The button has to be in the paint box before the layout is applied, because the control and
    // timer elements find it there by name.
    m_paintbox->AddControl(code, true);
    m_controller->ApplySkin(m_page, WriteLayout(QStringLiteral("p.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
      <control name="btnPoll"><position X="0" Y="0" width="5" height="5"/>
        <properties><p name="kind" value="poll"/><p name="order" value="2"/></properties></control>
      <timer name="tmrPoll" interval="250" function="btnPoll"/>
      </elements></skin>)")));
    // The entry already in the list shows what the third argument does: with true the list is
    // emptied before the pairs are added, each as name=value in the order of the layout.
    QStringList props{QStringLiteral("old")};
    m_controller->GetControlProperties(code, props, true);
    EXPECT_EQ(props, (QStringList{QStringLiteral("kind=poll"), QStringLiteral("order=2")}));
    EXPECT_EQ(timer->interval(), 250);
    // Raises the timer's signal directly, so the test need not wait 250 milliseconds or run an
    // event loop. The bound function must arrive as a click on btnPoll.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(clicks, 1);
}

// A function attribute ties a timer or a picture to a button's click. Applying a layout twice, or
// naming the timer twice, must not add up to two clicks, and clearing the skin must cut the tie.
TEST_F(SkinFixture, FunctionBindingsAreReplacedNotAddedAndGoWithTheSkin)
{
    MakePage();
    auto *timer = new QTimer(m_page);
    timer->setObjectName(QStringLiteral("tmrPoll"));
    auto *picture = new QLabel(m_page);
    picture->setObjectName(QStringLiteral("imgPoll"));
    auto *code = new TSkinGuiButton();
    code->Name = QStringLiteral("btnPoll");
    int clicks = 0;
    code->OnClick = [&clicks](TSkinGuiControl *) { ++clicks; };
    m_paintbox->AddControl(code, true);
    // Two elements name the same timer, the second without an interval. If the second binding were
    // added instead of replacing the first, one timeout would count as two clicks.
    const QString layout = WriteLayout(QStringLiteral("f.xml"), QStringLiteral(R"(<skin>
      <fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor><elements>
      <control name="btnPoll"><position X="0" Y="0" width="5" height="5"/></control>
      <timer name="tmrPoll" interval="250" function="btnPoll"/>
      <timer name="tmrPoll" function="btnPoll"/>
      <control name="imgPoll" function="btnPoll"><position X="10" Y="10" width="20" height="20"/></control>
      </elements></skin>)"));
    auto fireTimer = [timer] { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); };
    // QLabel has no click signal, so the binding must react to the mouse press itself. The point
    // 2,2 lies inside the 20x20 picture.
    auto pressPicture = [picture] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), picture->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &press);
    };
    // Each row: what happens, then how many clicks the button has heard in all.
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int clicks;
    };
    // The rows build on each other and the totals run on, so their order must stay. A doubled
    // timer binding would show as 2 in the second row, and one left after clearing as 3 in the
    // fifth. The second apply finds the button again, as it was made in code and outlives the
    // clearing.
    const Step steps[] = {
        {"apply", [&] { m_controller->ApplySkin(m_page, layout); }, 0},
        {"timer after two elements for it", fireTimer, 1},
        {"press on the picture", pressPicture, 2},
        {"clear", [&] { m_controller->ClearSkin(); }, 2},
        {"timer after clearing", fireTimer, 2},
        {"picture after clearing", pressPicture, 2},
        {"apply again", [&] { m_controller->ApplySkin(m_page, layout); }, 2},
        {"timer after applying again", fireTimer, 3},
        {"picture after applying again", pressPicture, 4},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(clicks, step.clicks) << step.what;
    }
}

// Needs no page or controller, because the opener is static. Every target goes through Open, and
// the replaced opener records what would have been started.
TEST(SkinLinks, OnlyWebAddressesAndTheStationsOwnFilesOpen)
{
    ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("bin")));
    // Moves the program folder into the scratch directory, so that the test decides which files
    // count as the station's own.
    Platform::SetProgramFilePathOverride(dir.file(QStringLiteral("bin/pelvaro")));
    const QString program = Platform::ProgramDir();
    // The probe file really exists in the program folder, so both ways of naming it, bare and with
    // the full path, point at something that can be opened.
    QFile own(program + QStringLiteral("/skin_link_probe.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    QStringList opened;
    // Takes the place of the desktop's opener, so no browser starts during the test. Returning
    // true reports success, which leaves a false from Open to mean that the target was refused.
    SkinLinkOpener::SetOpener([&opened](const QUrl &url) {
        opened.append(url.toString());
        return true;
    });
    // Web addresses pass by their scheme, files by lying in the program folder. A bare name is
    // looked up in that folder, while a relative path that climbs out of it is refused like an
    // absolute one elsewhere. An empty target is refused too.
    struct
    {
        QString target;
        bool allowed;
    } cases[] = {
        {QStringLiteral("https://example.org/info"), true},
        {QStringLiteral("http://example.org"), true},
        {QStringLiteral("skin_link_probe.txt"), true},
        {program + QStringLiteral("/skin_link_probe.txt"), true},
        {QStringLiteral("file:///etc/hostname"), false},
        {QStringLiteral("/etc/hostname"), false},
        {QStringLiteral("../../../../etc/hostname"), false},
        {QStringLiteral("mailto:a@b.c"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.org/x"), false},
        {QStringLiteral("C:\\Windows\\notepad.exe"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        opened.clear();
        // The result and the recorded calls are checked separately: a refused target must return
        // false and must also not have reached the opener.
        EXPECT_EQ(SkinLinkOpener::Open(c.target), c.allowed) << c.target.toStdString();
        EXPECT_EQ(opened.size(), c.allowed ? 1 : 0) << c.target.toStdString();
    }
    // a link image with an empty target shows the hand and opens nothing
    auto *img = new TSkinGuiImage();
    {
        // The extender works on a control it does not own and sets its cursor on construction. The
        // inner block ends its life before the control is released.
        TSkinGuiControlLinkExtender ext(img);
        EXPECT_EQ(img->Cursor, SkinCursors::crHandPoint);
        opened.clear();
        img->Click();
        EXPECT_TRUE(opened.isEmpty());
        // Setting the target after construction is enough, since the next click already uses it.
        ext.Target = QStringLiteral("https://example.org");
        img->Click();
        EXPECT_EQ(opened.size(), 1);
    }
    img->Release();
    // The replacement refers to the local list opened, and both settings are shared by the whole
    // process, so they are reset before the test ends.
    SkinLinkOpener::SetOpener(nullptr);
    Platform::SetProgramFilePathOverride(QString());
}

} // namespace pelvaro::test
