// Positions inside a parent and the choice among resolution variants.

#include "support/testsupport.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinposition.h"
#include "system/uexception.h"
#include "system/platform/uscreenresolution.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace pelvaro {

namespace tst_skinposition_local {

// The caller owns the returned tree and keeps it in a local variable while positions or chosen
// nodes are read from it.
std::unique_ptr<TSkinNode> Xml(const char *text)
{
    return TSkinLayoutReader::ReadText(QByteArray(text), QStringLiteral("test.xml"));
}

// One row of the table: a position element, the size of the parent it is resolved against, and the
// rectangle that must come out.
struct PositionCase
{
    const char *xml;
    int parentWidth;
    int parentHeight;
    QRect expected; // left, top, width, height
};

// Empty because the cases are all it carries. The body of the test is in the TEST_P below and the
// rows in the instantiation after it.
class PositionTable : public ::testing::TestWithParam<PositionCase>
{
};

} // namespace tst_skinposition_local
using namespace tst_skinposition_local;

TEST_P(PositionTable, GivesTheRectangle)
{
    const PositionCase &c = GetParam();
    const auto node = Xml(c.xml);
    const TSkinPosition p(*node);
    EXPECT_EQ(p.GetRect(QSize(c.parentWidth, c.parentHeight)), c.expected) << c.xml;
}

// Offsets count from the named origin, whatever its case: in a 1024 x 768 parent, X -110 from the
// right gives 914 and Y -50 from the bottom gives 718. The centre is rounded down: 801 x 601 has
// it at 400, 300, so -50, -20 gives 350, 280. A second corner sets the size by difference: from 10
// to 1024 - 10 = 1014 is 1004 wide. Without an origin2 it counts from the top left, so 10 to 200
// is 190. A leading $ marks hexadecimal, so $10 is 16.
INSTANTIATE_TEST_SUITE_P(
    Origins, PositionTable,
    ::testing::Values(
        PositionCase{R"(<position X="10" Y="20" width="100" height="40"/>)", 1024, 768, QRect(10, 20, 100, 40)},
        PositionCase{R"(<position X="10" Y="20" origin="" width="100" height="40"/>)", 1024, 768, QRect(10, 20, 100, 40)},
        PositionCase{R"(<position X="-110" Y="10" origin="topright" width="100" height="40"/>)", 1024, 768,
                     QRect(914, 10, 100, 40)},
        PositionCase{R"(<position X="10" Y="-50" origin="BottomLeft" width="100" height="40"/>)", 1024, 768,
                     QRect(10, 718, 100, 40)},
        PositionCase{R"(<position X="-110" Y="-50" origin="bottomright" width="100" height="40"/>)", 1024, 768,
                     QRect(914, 718, 100, 40)},
        PositionCase{R"(<position X="-50" Y="-20" origin="CENTER" width="100" height="40"/>)", 801, 601,
                     QRect(350, 280, 100, 40)},
        // second corners, with and without their own origin
        PositionCase{R"(<position X="10" Y="10" X2="-10" Y2="-10" origin2="bottomright"/>)", 1024, 768,
                     QRect(10, 10, 1004, 748)},
        PositionCase{R"(<position X="10" Y="10" X2="200" Y2="100"/>)", 1024, 768, QRect(10, 10, 190, 90)},
        PositionCase{R"(<position X="-100" Y="10" origin="topright" X2="-10" origin2="topright" height="5"/>)", 1024,
                     768, QRect(924, 10, 90, 5)},
        PositionCase{R"(<position X="0" Y="0" X2="-20" Y2="-20" origin2="center"/>)", 400, 300, QRect(0, 0, 180, 130)},
        // a size wins over a second corner
        PositionCase{R"(<position X="10" Y="10" width="50" X2="500" height="20" Y2="400"/>)", 1024, 768,
                     QRect(10, 10, 50, 20)},
        // hexadecimal offsets
        PositionCase{R"(<position X="$10" Y="0" width="$20" height="1"/>)", 1024, 768, QRect(16, 0, 32, 1)}));

TEST(SkinPosition, UsesFullWidthAndClientHeightOfTheWidget)
{
    QWidget parent;
    parent.resize(300, 200);
    // The margins take 20 off the height, leaving 180, and Y -10 from the bottom gives 170. The
    // top margin is not added to the result, which would make it 180. The width has no margins:
    // 300 - 10 = 290.
    parent.setContentsMargins(0, 10, 0, 10);
    const auto node = Xml(R"(<position X="-10" Y="-10" origin="bottomright" width="5" height="5"/>)");
    const QRect r = TSkinPosition(*node).GetRect(&parent);
    EXPECT_EQ(r, QRect(290, 170, 5, 5));
}

// A broken position element and the text its error must carry.
struct PositionError
{
    const char *xml;
    const char *message; // somewhere in the chain
};

class PositionErrors : public ::testing::TestWithParam<PositionError>
{
};


TEST_P(PositionErrors, Fail)
{
    const PositionError &c = GetParam();
    const auto node = Xml(c.xml);
    try {
        // Both the constructor and GetRect are inside the try, so a case passes whether the error
        // comes from reading the attributes or from working out the rectangle.
        TSkinPosition p(*node);
        p.GetRect(QSize(100, 100));
        FAIL() << "no error for " << c.xml;
    } catch (const ApplicationException &e) {
        // An ApplicationException wraps inner errors, so the expected text may stand anywhere in
        // its chain. The handler below has no chain to search and wants the exact message.
        EXPECT_TRUE(pelvaro::test::ChainText(e).contains(QString::fromUtf8(c.message))) << pelvaro::test::ChainText(e).toStdString();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
}

// The first three elements have a missing or unusable value. The last two are well formed but give
// neither a size nor a second corner in one direction, so the rectangle cannot be worked out:
// without width and X2 the horizontal relation stays undefined, without height and Y2 the vertical
// one.
INSTANTIATE_TEST_SUITE_P(
    Broken, PositionErrors,
    ::testing::Values(PositionError{R"(<position Y="1" width="1" height="1"/>)", "TSkinPosition.Load"},
                      PositionError{R"(<position X="a" Y="1" width="1" height="1"/>)", "'a' is not a valid integer value"},
                      PositionError{R"(<position X="1" Y="1" origin="middle" width="1" height="1"/>)",
                                    "Unsupported origin middle"},
                      PositionError{R"(<position X="1" Y="1" height="1"/>)", "ToPoint2: Unsupported RelationHoriz prUndefined"},
                      PositionError{R"(<position X="1" Y="1" width="1"/>)",
                                    "ToPoint2: Unsupported RelationVertical prUndefined"}));

// A screen size and the id of the position element that must be chosen for it.
struct ResolutionCase
{
    int width;
    int height;
    const char *expectedId;
};

class ResolutionChoice : public ::testing::TestWithParam<ResolutionCase>
{
};

TEST_P(ResolutionChoice, TakesFirstFittingElseLast)
{
    // The children run from large to small, as the first fitting one wins. The element named other
    // would fit every screen and must be passed over for its name. POSITION and 1024X768 show that
    // neither the element name nor the x in the resolution depends on case.
    const auto parent = Xml(R"(<e>
        <position id="big" resolution="1280x1024" X="0" Y="0" width="1" height="1"/>
        <other resolution="1x1"/>
        <POSITION id="mid" resolution="1024X768" X="0" Y="0" width="1" height="1"/>
        <position id="small" resolution="1024x600" X="0" Y="0" width="1" height="1"/>
      </e>)");
    const ResolutionCase &c = GetParam();
    const TSkinNode *n = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("Position"), false, parent.get(),
                                                                 TScreenResolution::CreateSize(c.width, c.height));
    // Stops here on null, since the next line reads through the pointer.
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Attribute(QStringLiteral("id")), QString::fromLatin1(c.expectedId));
}

// A variant fits when neither its width nor its height exceeds the screen's. 1152 x 864 is too
// small for 1280x1024 and takes mid, while 1024 x 700 has the width for mid but not the height of
// 768 and takes small. 1920 x 1200 fits all of them and takes the first.
INSTANTIATE_TEST_SUITE_P(Screens, ResolutionChoice,
                         ::testing::Values(ResolutionCase{1280, 1024, "big"}, ResolutionCase{1920, 1200, "big"},
                                           ResolutionCase{1152, 864, "mid"}, ResolutionCase{1024, 768, "mid"},
                                           ResolutionCase{1024, 700, "small"},
                                           ResolutionCase{800, 600, "small"} /* none fits: the last */));

TEST(ResolutionChoice, ChildWithoutResolutionAlwaysFits)
{
    // The child without a resolution stands first, so it wins even on 3840 x 2160, where the
    // 1920x1080 one would fit as well. In a layout such a child therefore belongs after the
    // variants it backs up.
    const auto parent = Xml(R"(<e><position id="any" X="0" Y="0"/><position id="hd" resolution="1920x1080"/></e>)");
    for (const auto &screen : {TScreenResolution::CreateSize(640, 480), TScreenResolution::CreateSize(3840, 2160)})
        EXPECT_EQ(TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, parent.get(), screen)
                      ->Attribute(QStringLiteral("id")),
                  QStringLiteral("any"));
}

TEST(ResolutionChoice, MissingAndMalformed)
{
    const auto parent = Xml(R"(<element><hint/></element>)");
    const TScreenResolution screen = TScreenResolution::CreateSize(1024, 768);
    // The second argument decides what a missing child means: with true the result is null, with
    // false an exception that names both the child looked for and the parent element.
    EXPECT_EQ(TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), true, parent.get(), screen), nullptr);
    try {
        TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, parent.get(), screen);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No resolution node position found in element"));
    }
    // Only an x may separate the two numbers. The malformed text raises an error that quotes it,
    // so it is not skipped like a variant that does not fit.
    const auto bad = Xml(R"(<e><position resolution="1024*768"/></e>)");
    try {
        TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, bad.get(), screen);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Value 1024*768 is not a valid resolution string [Width]x[Height]"));
    }
}

} // namespace pelvaro
