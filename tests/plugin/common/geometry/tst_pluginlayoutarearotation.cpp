/*
 * Checks the turning of a layout area about a centre, from single points up to painted pixels. A
 * rotation object is built from bounds and degrees, with an optional second rectangle that
 * supplies the centre, and its methods then map points, give corners, test overlap and draw. The
 * point and corner tests fix the geometry that the drawing tests rely on. Those paint on a white
 * canvas and measure which pixels changed, so a wrong centre, direction or size shows up as a
 * shifted box.
 */
#include "plugin/common/geometry/upluginlayoutarearotation.h"

#include "system/uexception.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace tst_pluginlayoutarearotation {

using namespace pelvaro;

namespace {

struct TurnCase
{
    QRect bounds;
    int degrees;
    QPoint point;
    QPoint turned;
};

class RotationTurnTest : public testing::TestWithParam<TurnCase>
{
};

// Turning back must give the exact starting point although both ways round to whole pixels. At 45
// degrees (100, 0) becomes (71, 71), and back it is 142 x 0.7071 = 100.4, so 100 again.
TEST_P(RotationTurnTest, TurnsAboutTheTruncatedCentreAndBack)
{
    const TurnCase c = GetParam();
    const TPluginLayoutAreaRotation rotation(c.bounds, c.degrees);
    EXPECT_EQ(rotation.RotatePoint(c.point), c.turned);
    EXPECT_EQ(rotation.RotatePointBack(c.turned), c.point);
}

// With y downwards a quarter turn sends an offset (dx, dy) to (-dy, dx). From centre (50, 25) the
// point (0, 0) has offset (-50, -25), which becomes (25, -50) and so (75, -25).
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTurnTest,
    testing::Values(
        // centre (50, 25): clockwise on the screen, y downwards
        TurnCase{QRect(0, 0, 100, 50), 90, QPoint(100, 25), QPoint(50, 75)},
        TurnCase{QRect(0, 0, 100, 50), 90, QPoint(0, 0), QPoint(75, -25)},
        TurnCase{QRect(0, 0, 100, 50), -90, QPoint(50, 75), QPoint(100, 25)},
        TurnCase{QRect(0, 0, 100, 50), 180, QPoint(0, 0), QPoint(100, 50)},
        TurnCase{QRect(0, 0, 100, 50), 0, QPoint(13, 17), QPoint(13, 17)},
        // odd sides: the centre of (0, 0)-(101, 51) is (50, 25), truncated
        TurnCase{QRect(0, 0, 101, 51), 180, QPoint(0, 0), QPoint(100, 50)},
        // negative coordinates truncate towards zero: (-101 + 0) div 2 = -50
        TurnCase{QRect(-101, -51, 101, 51), 180, QPoint(0, 0), QPoint(-100, -50)},
        // 45 degrees: (100, 0) about (0, 0) is (70.71, 70.71)
        TurnCase{QRect(-10, -10, 20, 20), 45, QPoint(100, 0), QPoint(71, 71)}));

// Corners run from the top left clockwise in the unturned rectangle and keep that index when
// turned. The right edge is left plus width, 10 + 100 = 110, not the 109 that QRect::right()
// returns.
TEST(RotationObject, CornersAndAngle)
{
    const TPluginLayoutAreaRotation plain(QRect(10, 20, 100, 50), 0);
    EXPECT_FALSE(plain.IsRotated());
    EXPECT_EQ(plain.Corners()[0], QPoint(10, 20));
    EXPECT_EQ(plain.Corners()[1], QPoint(110, 20));
    EXPECT_EQ(plain.Corners()[2], QPoint(110, 70));
    EXPECT_EQ(plain.Corners()[3], QPoint(10, 70));

    const TPluginLayoutAreaRotation turned(QRect(0, 0, 100, 50), 90);
    EXPECT_TRUE(turned.IsRotated());
    EXPECT_FLOAT_EQ(turned.Angle(), 1.5707964f);
    // a quarter turn about (50, 25): top-left goes to the top right
    EXPECT_EQ(turned.Corners()[0], QPoint(75, -25));
    EXPECT_EQ(turned.Corners()[2], QPoint(25, 75));

    // corners about another centre
    const TPluginLayoutAreaRotation about(QRect(0, 0, 10, 10), 180, QRect(0, 0, 100, 100));
    EXPECT_EQ(about.Corners()[0], QPoint(100, 100));

    // The caller supplies the corner slots. A vector of three is refused with an exception that
    // names its length instead of being resized.
    std::vector<QPoint> three(3);
    try {
        turned.GetCorners(QRect(0, 0, 5, 5), QRect(0, 0, 5, 5), three);
        FAIL() << "three corner slots were taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RotateRect: Invalid length 3 for APoints"));
    }
}

// The turned strip covers x from 40 to 60 and y from -40 to 60. Sharing just an edge does not
// count as overlap, turned or not, which is why one pixel decides between x = 60 and x = 59.
TEST(RotationObject, IntersectsOnlyWhatTheTurnedOutlineOverlaps)
{
    // A 100 x 20 strip turned by 90 degrees stands 20 wide and 100 high about (50, 10).
    const TPluginLayoutAreaRotation strip(QRect(0, 0, 100, 20), 90);
    EXPECT_TRUE(strip.IntersectsRect(QRect(45, -35, 10, 10)));   // above the unturned strip
    EXPECT_FALSE(strip.IntersectsRect(QRect(0, 0, 30, 20)));     // the unturned strip's left end
    EXPECT_FALSE(strip.IntersectsRect(QRect(60, 0, 40, 20)));    // touching its right edge at x = 60
    EXPECT_TRUE(strip.IntersectsRect(QRect(59, 0, 40, 20)));
    const TPluginLayoutAreaRotation plain(QRect(0, 0, 100, 20), 0);
    EXPECT_FALSE(plain.IntersectsRect(QRect(100, 0, 50, 20)));   // side by side
    EXPECT_TRUE(plain.IntersectsRect(QRect(99, 0, 50, 20)));
}

// The fill is needed because a new QImage has undefined pixels, and it must be this white because
// PaintedBox takes any other colour as painted.
QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Grows a rectangle around the pixels that are not pure white. Even a faintly tinted edge pixel
// counts, and an untouched canvas gives a null rectangle.
QRect PaintedBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The 40 x 20 picture is scaled by two to fill the bounds. The last painted pixel is at 30 + 80 -
// 1 = 109 and 10 + 40 - 1 = 49.
TEST(RotationObject, DrawsUnturnedExactlyOnTheBounds)
{
    QImage dest = Canvas(200, 100);
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const TPluginLayoutAreaRotation rotation(QRect(30, 10, 80, 40), 0);
    const QRect target = rotation.DrawRotated(red, QRect(30, 10, 80, 40), dest, true, Qt::white, false, false);
    EXPECT_EQ(target, QRect(30, 10, 80, 40));
    EXPECT_EQ(PaintedBox(dest), QRect(30, 10, 80, 40));
    EXPECT_EQ(dest.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(dest.pixel(109, 49), qRgb(255, 0, 0));
}

TEST(RotationObject, QuarterTurnDrawsTheTurnedPictureOnTheSameCentre)
{
    QImage dest = Canvas(200, 200);
    // left half red, right half blue
    QImage source(100, 50, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The temporary painter ends with this statement, so the picture is no longer being painted on
    // when it is drawn further down.
    QPainter(&source).fillRect(50, 0, 50, 50, Qt::blue);
    const QRect bounds(50, 75, 100, 50);
    const TPluginLayoutAreaRotation rotation(bounds, 90);
    const QRect target = rotation.DrawRotated(source, bounds, dest, true, Qt::white, false, false);
    // The returned rectangle is the square work area about the centre (100, 100), not the painted
    // extent: the turned picture covers just the middle 50 of its 100 columns.
    EXPECT_EQ(target, QRect(50, 50, 100, 100));
    EXPECT_EQ(PaintedBox(dest), QRect(75, 50, 50, 100));
    // turned clockwise: the left (red) half is on top
    EXPECT_EQ(dest.pixel(100, 55), qRgb(255, 0, 0));
    EXPECT_EQ(dest.pixel(100, 145), qRgb(0, 0, 255));
}

TEST(RotationObject, FortyFiveDegreesGrowsTheWorkAreaAndKeysTheBackground)
{
    QImage dest = Canvas(300, 300);
    dest.fill(Qt::green);
    QImage source(100, 100, QImage::Format_RGB32);
    // The background is close to white but not white, and the same colour is passed to DrawRotated
    // below. The green canvas shows where it was left out.
    source.fill(qRgb(254, 254, 254));
    QPainter(&source).fillRect(40, 40, 20, 20, Qt::black);
    const QRect bounds(100, 100, 100, 100);
    const TPluginLayoutAreaRotation rotation(bounds, 45);
    const QRect target =
        rotation.DrawRotated(source, bounds, dest, true, QColor(254, 254, 254), true, true);
    // round((100 + 100) x 0.7071) = 141, centred on the area
    EXPECT_EQ(target, QRect(80, 80, 141, 141));
    // the key colour became transparent; the black square stays in the middle
    EXPECT_EQ(dest.pixel(105, 105), qRgb(0, 255, 0));
    // The square lies on the turning centre, so it stays here. The green pixel tested above is 45
    // left of and 45 above that centre; the turned picture reaches only where both distances add
    // up to 70.7, so that pixel is in a corner of the work area outside the picture.
    EXPECT_EQ(dest.pixel(150, 150), qRgb(0, 0, 0));
}

// One side of zero is enough. The result must be null, with both sides zero, although the bounds
// have a height of 20.
TEST(RotationObject, ZeroSizedBoundsDrawNothing)
{
    QImage dest = Canvas(50, 50);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const TPluginLayoutAreaRotation rotation(QRect(10, 10, 0, 20), 30);
    EXPECT_TRUE(rotation.DrawRotated(red, QRect(10, 10, 0, 20), dest, true, Qt::white, false, false).isNull());
    EXPECT_TRUE(PaintedBox(dest).isNull());
}

TEST(RotationObject, FillsTheTurnedRectangle)
{
    QImage dest = Canvas(200, 200);
    const TPluginLayoutAreaRotation rotation(QRect(50, 90, 100, 20), 90);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&dest);
        painter.setBrush(Qt::blue);
        painter.setPen(Qt::red);
        rotation.FillPolygon(QRect(50, 90, 100, 20), painter);
        // The caller's pen must be unchanged after the call.
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    }
    // the strip now stands upright about (100, 100)
    EXPECT_EQ(dest.pixel(100, 55), qRgb(0, 0, 255));
    // This pixel was inside the strip before the turn. The turned one covers x from 90 to 110 and
    // y from 50 to 150; the box may be off by one because of how polygon edges are rasterised.
    EXPECT_EQ(dest.pixel(60, 100), qRgb(255, 255, 255));
    const QRect box = PaintedBox(dest);
    EXPECT_NEAR(box.width(), 20, 1);
    EXPECT_NEAR(box.height(), 100, 1);
}

} // namespace

}  // namespace tst_pluginlayoutarearotation
