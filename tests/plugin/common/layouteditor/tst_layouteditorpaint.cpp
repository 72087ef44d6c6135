// What the canvas paints: handles, placeholders, raster, fold, the hatched
// disabled side, overlay keying, and its JPEG snapshots.

#include "layouteditorsupport.h"

#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>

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
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("600 200 90 None"));
}

} // namespace
