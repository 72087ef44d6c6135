// What the canvas paints: handles, placeholders, raster, fold, the hatched
// disabled side, overlay keying, and its JPEG snapshots.

#include "layouteditorsupport.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "gui/skin/ukiosklook.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QFile>
#include <QProcess>

namespace tst_layouteditorpaint {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

bool Near(QRgb c, int r, int g, int b, int tolerance = 8)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

TEST(LayoutEditorPaint, HandlesPlaceholdersAndRasterInTheEditingView)
{
    const int touch = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48; // sides of 100 hold middle handles
    DemoSpread demo;
    demo.Load();
    auto *a = demo.canvas->AreaAt(0); // selected at load, (120, 120)-(220, 220)
    demo.canvas->RenderPage(dfEditing);
    const QImage &buffer = demo.canvas->Buffer();
    EXPECT_TRUE(Near(buffer.pixel(a->Bounds.Left + 2, a->Bounds.Top + 2), 0, 0, 0));      // top-left handle
    EXPECT_TRUE(Near(buffer.pixel(a->Bounds.Right - 3, a->Bounds.Bottom - 3), 0, 0, 0));  // bottom-right handle
    EXPECT_TRUE(Near(buffer.pixel(170, a->Bounds.Top + 2), 0, 0, 0));                     // top middle
    EXPECT_TRUE(Near(buffer.pixel(130, 170), 255, 0, 0, 40));                             // the red image
    // the empty area: grey placeholder at opacity 210 over the white page
    const int grey = (0x80 * 210 + 255 * 45) / 255;
    EXPECT_TRUE(Near(buffer.pixel(585, 225), grey, grey, grey, 6));
    EXPECT_TRUE(Near(buffer.pixel(110, 295), 255, 255, 255));
    // content only: no handles, no placeholder
    const QImage clean = demo.canvas->RenderToBitmap(dfContentOnly);
    EXPECT_EQ(clean.size(), QSize(600, 200));
    EXPECT_FALSE(Near(clean.pixel(20 + 2, 20 + 2), 0, 0, 0));
    EXPECT_TRUE(Near(clean.pixel(485, 125), 255, 255, 255));

    demo.canvas->SetRasterOptions(true, false);
    demo.canvas->RenderPage(dfEditing);
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(110, 295), 0xC0, 0xC0, 0xC0, 0));
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(115, 295), 255, 255, 255, 0));
    demo.canvas->RenderPage(dfContentOnly); // the raster belongs to the editing view only
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(110, 295), 255, 255, 255, 0));
    TPluginLayoutAreaSelectionRectangle::TouchSize = touch;
}

TEST(LayoutEditorPaint, TheFoldIsDottedAndADisabledSideIsHatchedOnlyWhileEditing)
{
    DemoSpread demo;
    demo.layout.GetSide(TPluginProjektPageLayoutSideType::stLeft)->Enabled = false;
    demo.Load();
    EXPECT_EQ(demo.canvas->ActiveSide(), TPluginProjektPageLayoutSideType::stRight);
    demo.canvas->DetermineActiveSide(150); // a press on the disabled half keeps the right side
    EXPECT_EQ(demo.canvas->ActiveSide(), TPluginProjektPageLayoutSideType::stRight);
    const auto count = [](const QImage &image, QRect r, auto predicate) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += predicate(image.pixel(x, y)) ? 1 : 0;
        return n;
    };
    const auto silver = [](QRgb c) { return Near(c, 0xC0, 0xC0, 0xC0, 0); };
    const auto black = [](QRgb c) { return Near(c, 0, 0, 0, 0); };
    demo.canvas->RenderPage(dfEditing);
    const QRect leftHalf(105, 105, 190, 190);
    EXPECT_GT(count(demo.canvas->Buffer(), leftHalf, silver), 2000);
    const int foldBlack = count(demo.canvas->Buffer(), QRect(400, 0, 1, 400), black);
    EXPECT_GT(foldBlack, 100); // dotted: many black pixels ...
    EXPECT_LT(foldBlack, 400); // ... but not all
    demo.canvas->RenderPage(dfContentOnly);
    EXPECT_EQ(count(demo.canvas->Buffer(), leftHalf, silver), 0);
    EXPECT_GT(count(demo.canvas->Buffer(), QRect(400, 0, 1, 400), black), 100);
}

TEST(LayoutEditorPaint, OverlayPixelsWithAZeroChannelAreTransparent)
{
    DemoSpread demo;
    QImage overlay(3000, 2000, QImage::Format_RGB32);
    overlay.fill(Qt::black);
    QPainter p(&overlay);
    p.fillRect(0, 0, 1500, 2000, QColor(255, 0, 0));     // pure red: transparent
    p.fillRect(1500, 0, 1500, 2000, QColor(40, 80, 160)); // no zero channel: shown
    p.end();
    overlay.save(demo.dir.file(QStringLiteral("overlay.png")));
    demo.layout.Directory = demo.dir.path();
    demo.layout.GetSide(TPluginProjektPageLayoutSideType::stRight)->Background.FilenameOverlay =
        QStringLiteral("overlay.png");
    demo.Load();
    demo.canvas->RenderPage(dfContentOnly);
    const QImage &buffer = demo.canvas->Buffer();
    EXPECT_TRUE(Near(buffer.pixel(420, 290), 255, 255, 255, 0));   // right page, left half of the overlay
    EXPECT_TRUE(Near(buffer.pixel(680, 290), 40, 80, 160, 2));     // right page, right half
    EXPECT_TRUE(Near(buffer.pixel(110, 290), 255, 255, 255, 0));   // the left page has none
}

TEST(LayoutEditorPaint, SnapshotsAreBaselineJpegsOfQualityNinety)
{
    DemoSpread demo;
    demo.Load();
    const QString file = demo.dir.file(QStringLiteral("snapshot.jpg"));
    demo.canvas->SaveToJpegFile(file, 0);
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %Q %[interlace]"), file});
    ASSERT_TRUE(identify.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("600 200 90 None"));
}

} // namespace

namespace {

// Both pages' background: one 6000 x 2000 picture across the spread, left half
// red, right half green.
void UseWideBackground(DemoSpread &demo)
{
    MakeDemoJpeg(demo.dir, QStringLiteral("wide.jpg"), Qt::red, Qt::green, QSize(6000, 2000));
    demo.layout.Directory = demo.dir.path();
    for (auto &side : demo.layout.Sides) {
        side->Background.FileName = QStringLiteral("wide.jpg");
        side->Background.DoubleSided = true;
    }
}

TEST(LayoutEditorPaint, ADoubleWideBackgroundSpansTheSpreadThroughItsCache)
{
    DemoSpread demo;
    // 6000 x 2000: left half red, right half green; reduced below 30 % at the load
    UseWideBackground(demo);
    demo.Load();
    demo.canvas->RenderPage(dfContentOnly);
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(110, 290), 255, 0, 0, 40)); // left page: left half
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(690, 290), 0, 255, 0, 40)); // right page: right half
    const QString cache = demo.dir.file(QStringLiteral("wide.600x200.jpg"));
    ASSERT_TRUE(QFile::exists(cache));

    // The cache of that name is used as it is, whatever its size.
    MakeDemoJpeg(demo.dir, QStringLiteral("wide.600x200.jpg"), Qt::blue, Qt::blue, QSize(640, 200));
    demo.Load();
    demo.canvas->RenderPage(dfContentOnly);
    EXPECT_TRUE(Near(demo.canvas->Buffer().pixel(110, 290), 0, 0, 255, 40));
}

} // namespace

namespace {

// The frames of a drag redraw only what the dragged area covered: each must
// equal the page drawn whole in the same state.
TEST(LayoutEditorPaint, DragFramesEqualTheWholePageDrawnAgain)
{
    struct Case
    {
        bool expert;
        QPoint from;
        std::vector<QPoint> path;
    } cases[] = {
        {false, {170, 170}, {{200, 180}, {300, 200}, {480, 170}, {470, 175}}},           // pan, then the hint over B
        {true, {300, 255}, {{260, 240}, {200, 200}, {160, 160}, {175, 190}, {230, 250}}}, // the turned text over A
    };
    for (const auto &c : cases) {
        DemoSpread demo;
        demo.Load();
        if (c.expert)
            demo.canvas->ToggleAdvancedMode(true);
        demo.Press(c.from);
        for (const QPoint &p : c.path) {
            demo.MoveTo(p);
            const QImage frame = demo.canvas->Buffer().copy();
            demo.canvas->SetRasterOptions(false, false); // drops the kept frame
            demo.canvas->RenderPage(dfEditing | dfInteraction | dfGeometry |
                                    (c.expert ? unsigned(dfMargins) : 0u));
            // Equal but for the resampling of a turned area's edge where the
            // redrawn part ends (a step or two of one channel).
            int worst = 0, differing = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb a = frame.pixel(x, y), b = demo.canvas->Buffer().pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    worst = std::max(worst, d);
                    differing += d > 0 ? 1 : 0;
                }
            EXPECT_LE(worst, 4) << "expert " << c.expert << " at " << p.x() << "," << p.y();
            EXPECT_LE(differing, 10) << "expert " << c.expert << " at " << p.x() << "," << p.y();
        }
        demo.Release(c.path.back());
    }
}

} // namespace

namespace {

TEST(LayoutEditorPaint, TheBackgroundBehindTheSelectedAreaLeavesItAndWhatLiesAboveOut)
{
    DemoSpread demo;
    UseWideBackground(demo);
    demo.Load();
    demo.canvas->SelectArea(demo.canvas->AreaAt(1), false); // B, a blue and green picture on the right page
    const QImage behind = demo.canvas->GetBackgroundBehindSelection();
    ASSERT_EQ(behind.size(), QSize(120, 81));
    EXPECT_TRUE(Near(behind.pixel(10, 10), 0, 255, 0, 40)); // the green background, not B's blue
    demo.canvas->SelectArea(demo.canvas->AreaAt(3), false);  // the turned text, turned back upright
    const QImage text = demo.canvas->GetBackgroundBehindSelection();
    EXPECT_EQ(text.size(), QSize(120, 50));
    EXPECT_TRUE(Near(text.pixel(60, 25), 255, 0, 0, 40));
}

} // namespace

namespace {

TEST(LayoutEditorPaint, TheTurnHandleIsADiscDrawnWhereAFingerTakesItAndOnlyWhereAPressCanTurn)
{
    const int touch = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48;
    const QColor action = KioskLook::Colour(KioskLook::TColourRole::Action);
    TPluginProjektPageLayoutImageArea model;
    TPluginLayoutArea area(&model, {10, 10, 110, 90}, {0, 0, 200, 200}, {}, 0, 10);
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    const auto isDisc = [&canvas, &action](QPoint p) {
        return Near(canvas.pixel(p), action.red(), action.green(), action.blue(), 12);
    };
    const auto discCentre = [&area] { return area.Handles().RotateDiscRect().center(); };
    canvas.fill(Qt::white);
    area.Draw(canvas, true, dfEditing); // normal mode: no area handler, no turn handle
    EXPECT_FALSE(isDisc(discCentre()));
    area.SetAdvancedMode(true);

    struct Case
    {
        const char *where;
        QRect room;  // the canvas
        int degrees;
    } cases[] = {
        {"below the area", QRect(0, 0, 200, 200), 0},
        {"beside it where the canvas ends below", QRect(0, 0, 200, 130), 0},
        {"turned with the area", QRect(0, 0, 200, 200), 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        area.Room = c.room;
        area.SetRotation(c.degrees);
        canvas.fill(Qt::white);
        area.Draw(canvas, true, dfEditing);
        const QPoint unturned = discCentre();
        const QPoint onScreen = area.RotationObject.RotatePoint(unturned);
        EXPECT_TRUE(c.room.contains(onScreen));
        EXPECT_TRUE(isDisc(onScreen));                           // drawn, finger-sized, in the choices' colour
        EXPECT_GE(area.Handles().RotateDiscRect().width(), 48 * 3 / 4);
        EXPECT_EQ(area.Handles().TouchHandleAt(unturned, true),  // and taken where it is drawn
                  TPluginLayoutAreaSelectionRectangle::kRotateHandle);
        EXPECT_TRUE(area.PtOnHandle(onScreen.x(), onScreen.y()));
        EXPECT_FALSE(layoutgeometry::PtInRect(unturned.x(), unturned.y(), area.Bounds)); // never inside the area
    }
    area.SetRotation(0);
    area.Room = QRect(0, 0, 200, 200);
    canvas.fill(Qt::white);
    area.Draw(canvas, false, dfEditing); // not chosen: no handles at all
    EXPECT_FALSE(isDisc(discCentre()));
    EXPECT_EQ(canvas.pixel(10, 10), qRgb(255, 255, 255));
    TPluginLayoutAreaSelectionRectangle::TouchSize = touch;
}

TEST(LayoutEditorPaint, TheChosenAreasHandlesAreDrawnWholeBeyondThePage)
{
    const int touch = TPluginLayoutAreaSelectionRectangle::TouchSize;
    TPluginLayoutAreaSelectionRectangle::TouchSize = 48;
    DemoSpread demo;
    demo.Load();
    auto *a = demo.canvas->AreaAt(0); // chosen at load; the page starts at x 100
    a->SetBounds({60, 120, 160, 220}, true);
    demo.canvas->RenderPage(dfEditing);
    const QImage &buffer = demo.canvas->Buffer();
    EXPECT_TRUE(Near(buffer.pixel(62, 122), 0, 0, 0));  // the top-left square, off the page
    EXPECT_TRUE(Near(buffer.pixel(62, 217), 0, 0, 0));  // the bottom-left one
    EXPECT_TRUE(Near(buffer.pixel(157, 217), 0, 0, 0)); // and the one on the page
    EXPECT_FALSE(Near(buffer.pixel(70, 170), 255, 0, 0, 60)); // the picture itself stays on the page
    TPluginLayoutAreaSelectionRectangle::TouchSize = touch;
}

} // namespace

}  // namespace tst_layouteditorpaint
