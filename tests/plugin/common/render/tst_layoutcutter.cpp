/*
 * Runs TLayoutCutter on generated pictures and checks both the file it writes and the placement it
 * reports. A test sets the source, target, Position, Size and ImageArea, calls Execute, and then
 * reads Done, the placement fields and the written picture. The expected pixels are worked out
 * separately with Qt or with the ImageMagick tools. Tests on CutterMethodTest run once for each of
 * the three resize processors, and CutterVisibleTest runs over a table of placements. Several
 * tests start programs at fixed paths under /usr/bin and fail where these are not installed.
 */
#include "plugin/common/render/ulayoutcutter.h"

#include "plugin/common/plugincommonsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <gtest/gtest.h>

namespace tst_layoutcutter {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A smooth picture: red grows to the right, green downwards, blue constant.
QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Dividing by w - 1 lets the last column reach the full 255; at width 400, column 200 gets 200
    // * 255 / 399 = 127. The lower bound of 1 avoids a division by zero for a picture one pixel
    // wide or high.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(w - 1, 1), y * 255 / std::max(h - 1, 1), 90));
    return image;
}

// PNG keeps the pixels exactly, so a difference found later comes from the cut and not from
// storing the source. A failed save is reported, but the path is still returned.
QString SavePng(const ScratchDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.file(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Mean absolute difference per colour channel, on the scale 0 to 255. If red is off by 6
// everywhere and the others match, the result is 6 / 3 = 2. Alpha is not compared.
double MeanDifference(const QImage &a, const QImage &b)
{
    // Pictures of different size get a value above every limit used here, so the comparison fails
    // without reading outside the smaller one.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// One resize processor with the name that ends up in the test's name.
struct MethodCase
{
    const char *name;
    TImageResizeProcessor method;
};

class CutterMethodTest : public testing::TestWithParam<MethodCase>
{
protected:
    ScratchDir m_dir;
};

// The 400 x 300 source is doubled to 800 x 600 and shifted by (-100, -50). The 500 x 400 area
// therefore shows columns 100 to 599 and rows 50 to 449 of the scaled picture.
TEST_P(CutterMethodTest, CutsTheVisiblePartAtPrintSize)
{
    const QString source = SavePng(m_dir, "source.png", Gradient(400, 300));
    TLayoutCutter cutter;
    cutter.ResizeProcessor = GetParam().method;
    cutter.SourceFilename = source;
    cutter.DestFilename = m_dir.file("cut.png");
    cutter.Position = QPoint(-100, -50);
    cutter.Size = QSize(800, 600);
    cutter.ImageArea = QRect(0, 0, 500, 400);
    // The template is larger than the image area, so clipping to it takes nothing more away in
    // this case.
    cutter.TemplateWidth = 1000;
    cutter.TemplateHeight = 1000;
    cutter.ClipToTemplate = true;
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    // The picture begins outside the area, so the piece is placed at the area's own corner and not
    // at the negative position.
    EXPECT_EQ(cutter.ImageLeft, 0);
    EXPECT_EQ(cutter.ImageTop, 0);
    EXPECT_EQ(cutter.NewImageWidth, 500);
    EXPECT_EQ(cutter.NewImageHeight, 400);
    EXPECT_EQ(ImageLibrary::PingSize(cutter.DestFilename), QSize(500, 400));

    // the same part cut from the whole picture scaled smoothly
    const QImage expected = Gradient(400, 300).scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .copy(100, 50, 500, 400);
    const QImage written(cutter.DestFilename);
    // The three processors filter differently, so a mean of just under 2 levels is allowed.
    // Converting to RGB32 first makes both pictures comparable whatever format was written.
    EXPECT_LT(MeanDifference(written.convertToFormat(QImage::Format_RGB32), expected), 2.0);
}

// Size describes the picture after the turn: 40 x 20 becomes 20 x 40 and is then enlarged five
// times to 100 x 200.
TEST_P(CutterMethodTest, QuarterTurnsBeforeScaling)
{
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before the image is saved.
    QPainter(&source).fillRect(20, 0, 20, 20, Qt::blue);
    TLayoutCutter cutter;
    cutter.ResizeProcessor = GetParam().method;
    cutter.SourceFilename = SavePng(m_dir, "turn.png", source);
    cutter.DestFilename = m_dir.file("turned.png");
    cutter.ImageRotation = -270; // a quarter clockwise: red on top
    cutter.Position = QPoint(0, 0);
    cutter.Size = QSize(100, 200);
    cutter.ImageArea = QRect(0, 0, 100, 200);
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    const QImage written(cutter.DestFilename);
    ASSERT_EQ(written.size(), QSize(100, 200));
    // Both samples lie 10 rows from an end, far from the colour border at row 100, so the blending
    // done by scaling cannot reach them.
    EXPECT_GT(qRed(written.pixel(50, 10)), 200);
    EXPECT_GT(qBlue(written.pixel(50, 190)), 200);
}

TEST_P(CutterMethodTest, APieceKeepsItsSourcesProfilesAndSaysThePrintResolution)
{
    // a camera JPEG with a colour profile and EXIF, at 72 dpi
    const QString source = m_dir.file("camera.jpg");
    // The source says 72 dpi while the cutter is told 300, so a resolution merely copied from the
    // source would show in the last check.
    ASSERT_EQ(RunTool("/usr/bin/convert", {"-size", "320x240", "gradient:red-blue", "-profile",
                                           "/usr/share/color/icc/sRGB.icc", "-density", "72", "-units",
                                           "PixelsPerInch", source}),
              0);
    ASSERT_EQ(RunTool("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Make=Probe", source}), 0);
    TLayoutCutter cutter;
    cutter.ResizeProcessor = GetParam().method;
    cutter.SourceFilename = source;
    cutter.DestFilename = m_dir.file("piece.jpg");
    // The source is doubled to 640 x 480 and starts 10 pixels left of the area, so the piece holds
    // columns 10 to 609, 600 in all.
    cutter.Position = QPoint(-10, 0);
    cutter.Size = QSize(640, 480);
    cutter.ImageArea = QRect(0, 0, 600, 480);
    cutter.Dpi = 300;
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    const ImageLibrary::TDecodedImage original = ImageLibrary::TDecodedImage::Read(source);
    const ImageLibrary::TDecodedImage piece = ImageLibrary::TDecodedImage::Read(cutter.DestFilename);
    EXPECT_EQ(piece.Size(), QSize(600, 480));
    // Makes sure the source really has a profile; otherwise two empty profiles would compare equal
    // and the next check would prove nothing.
    EXPECT_FALSE(original.Profile("icc").isEmpty());
    EXPECT_EQ(piece.Profile("icc"), original.Profile("icc"));
    QByteArray out;
    // The result is read back with a separate program, so the check does not rest on the library
    // that wrote the file.
    ASSERT_EQ(RunTool("/usr/bin/identify", {"-units", "PixelsPerInch", "-format", "%[exif:Make] %x %y", cutter.DestFilename},
                      &out),
              0);
    EXPECT_EQ(QString::fromLatin1(out).trimmed(), QStringLiteral("Probe 300 300"));
}

TEST_P(CutterMethodTest, AProfileStaysOnlyWithPixelsOfItsColourSpace)
{
    // a CMYK JPEG carrying a CMYK colour profile (a bare header will do: nothing converts with it)
    QByteArray icc(132, '\0');
    // Overwrites four bytes in place. Each text passed in is exactly four characters long, so the
    // array keeps its 132 bytes.
    const auto put = [&icc](int at, const char *four) { icc.replace(at, 4, four); };
    icc[3] = char(132);
    put(4, "lcms");
    icc[8] = 0x02, icc[9] = 0x10;
    put(12, "prtr"), put(16, "CMYK"), put(20, "Lab "), put(36, "acsp");
    QFile profile(m_dir.file("cmyk.icc"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(icc);
    profile.close();
    const QString source = m_dir.file("cmyk.jpg");
    ASSERT_EQ(RunTool("/usr/bin/convert", {"-size", "320x240", "gradient:red-blue", "-colorspace", "CMYK", source}), 0);
    // The profile is attached after the picture was made CMYK, and exiftool changes only the
    // metadata, so the pixels are not converted with it.
    ASSERT_EQ(RunTool("/usr/bin/exiftool", {"-q", "-q", "-overwrite_original",
                                            QStringLiteral("-icc_profile<=") + profile.fileName(), source}),
              0);
    TLayoutCutter cutter;
    cutter.ResizeProcessor = GetParam().method;
    cutter.SourceFilename = source;
    cutter.DestFilename = m_dir.file("piece.jpg");
    cutter.Position = QPoint(0, 0);
    cutter.Size = QSize(160, 120);
    cutter.ImageArea = QRect(0, 0, 160, 120);
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    QByteArray out;
    ASSERT_EQ(RunTool("/usr/bin/identify", {"-format", "%[colorspace] %[profiles]", cutter.DestFilename}, &out), 0);
    const QString seen = QString::fromLatin1(out).trimmed();
    // Which colour space a processor writes is left open. Only the pairing is checked: CMYK pixels
    // must still have the profile, and others must not have it.
    if (seen.startsWith(QLatin1String("CMYK"))) {
        EXPECT_TRUE(seen.contains(QLatin1String("icc"))) << seen.toStdString() << ": a CMYK piece keeps its profile";
    } else {
        EXPECT_FALSE(seen.contains(QLatin1String("icc"))) << seen.toStdString()
                                                           << ": RGB pixels under a CMYK profile print wrong";
    }
}

// "stretchblt" and "bitmap32" take the pixels from Qt's decoders where they
// read the kind: every kind gives the colours the library decodes.
TEST(LayoutCutter, EveryKindGivesTheLibrarysColours)
{
    ScratchDir dir;
    const struct
    {
        // The extension also decides the format in which convert writes the source.
        const char *file;
        // These are placed between the generated gradient and the output name, so they act on the
        // gradient before it is written.
        QStringList options;
    } kinds[] = {
        {"rgb.jpg", {}},
        {"cmyk.jpg", {"-colorspace", "CMYK"}},
        {"grey.jpg", {"-colorspace", "Gray"}},
        {"deep.png", {"-depth", "16"}},
        {"alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"}},
        {"grey.tif", {"-colorspace", "Gray"}},
        {"pal.gif", {}},
        {"rgb.bmp", {}},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.file);
        const QString source = dir.file(kind.file);
        ASSERT_EQ(RunTool("/usr/bin/convert",
                          QStringList{"-size", "240x160", "gradient:orange-navy"} + kind.options + QStringList{source}),
                  0);
        // The library's own decoding is the reference; it is turned below with Qt and not by the
        // cutter.
        const QImage decoded = ImageLibrary::TDecodedImage::Read(source).ToScreenImage();
        for (const auto method : {TImageResizeProcessor::StretchBlt, TImageResizeProcessor::Bitmap32}) {
            TLayoutCutter cutter;
            cutter.ResizeProcessor = method;
            cutter.SourceFilename = source;
            cutter.DestFilename = dir.file("piece.png");
            cutter.ImageRotation = 90;
            // 160 x 240 is just the turned 240 x 160 source, so nothing is scaled and the
            // remaining difference comes from decoding and turning.
            cutter.Size = QSize(160, 240);
            cutter.ImageArea = QRect(0, 0, 160, 240);
            cutter.Execute();
            ASSERT_TRUE(cutter.Done);
            const QImage turned = decoded.transformed(QTransform().rotate(90));
            // With no scaling involved the limit can be tighter than in the scaling tests; swapped
            // channels or a wrongly converted colour space would go far beyond it.
            EXPECT_LT(MeanDifference(QImage(cutter.DestFilename).convertToFormat(QImage::Format_RGB32), turned), 1.5)
                << static_cast<int>(method);
        }
    }
}

// The two pages (300 x 300) of a spread cut from one picture scaled to 600 x 300.
void CutSpreadPage(TLayoutCutter &cutter, TImageResizeProcessor method, const QString &source, int page,
                   const QString &dest, TLayoutCutterCache *cache)
{
    // Pages count from 0: page 0 puts the picture at 0 and page 1 at -300, which brings its right
    // half onto the page. With a null cache the cut is made without one.
    cutter.ResizeProcessor = method;
    cutter.SourceFilename = source;
    cutter.DestFilename = dest;
    cutter.Position = QPoint(-300 * page, 0);
    cutter.Size = QSize(600, 300);
    cutter.ImageArea = QRect(0, 0, 300, 300);
    cutter.TemplateWidth = 300;
    cutter.TemplateHeight = 300;
    cutter.ClipToTemplate = true;
    cutter.Cache = cache;
    cutter.Execute();
}

// Cuts each page once alone and once with a shared cache. The cache may save a decoding but must
// not change a pixel.
TEST_P(CutterMethodTest, ASpreadsPagesDecodeThePictureOnceAndCutAsWithout)
{
    const TImageResizeProcessor method = GetParam().method;
    const QString source = SavePng(m_dir, "spread.png", Gradient(400, 200));
    TLayoutCutterCache cache;
    QImage kept[2];
    for (int page = 0; page < 2; ++page) {
        TLayoutCutter alone;
        CutSpreadPage(alone, method, source, page, m_dir.file(QStringLiteral("alone%1.png").arg(page)), nullptr);
        TLayoutCutter cached;
        CutSpreadPage(cached, method, source, page, m_dir.file(QStringLiteral("cached%1.png").arg(page)), &cache);
        ASSERT_TRUE(cached.Done);
        // The hit count after each cut equals the page number: 0 after the first page, which
        // filled the cache, and 1 after the second.
        EXPECT_EQ(cache.Hits, page) << "the first page's cut decoded it, the second took it";
        kept[page] = QImage(cached.DestFilename);
        // Compared for exact equality, without a tolerance, because both cuts use the same
        // processor on the same source.
        EXPECT_EQ(kept[page], QImage(alone.DestFilename)) << "page " << page;
    }
    // Column 290 of the right page is column 590 of the 600 wide picture, where red is about 250;
    // column 10 of the left page has about 4. Exchanged pages would fail both checks.
    EXPECT_GT(qRed(kept[1].pixel(290, 150)), 230) << "the right page shows the picture's right half";
    EXPECT_LT(qRed(kept[0].pixel(10, 150)), 20);

    // a picture changed since it was kept is read again
    SavePng(m_dir, "spread.png", Gradient(400, 200).mirrored(true, false));
    {
        QFile file(source); // a later time, whatever the file system's clock granularity
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    // The same file name now holds the mirrored gradient, so column 590 has almost no red. The hit
    // count staying at 1 shows that the kept picture was not used.
    TLayoutCutter changed;
    CutSpreadPage(changed, method, source, 1, m_dir.file("changed.png"), &cache);
    EXPECT_EQ(cache.Hits, 1);
    EXPECT_LT(qRed(QImage(changed.DestFilename).pixel(290, 150)), 30);

    // a picture wholly on its page is not kept for another
    TLayoutCutterCache unused;
    // The 300 x 150 picture fits on the 300 x 300 page, so no other page needs it. The empty file
    // name shows that the cache was left alone.
    TLayoutCutter onPage;
    onPage.ResizeProcessor = method;
    onPage.SourceFilename = source;
    onPage.DestFilename = m_dir.file("onpage.png");
    onPage.Size = QSize(300, 150);
    onPage.ImageArea = QRect(0, 0, 300, 300);
    onPage.TemplateWidth = 300;
    onPage.TemplateHeight = 300;
    onPage.Cache = &unused;
    onPage.Execute();
    EXPECT_TRUE(onPage.Done);
    EXPECT_TRUE(unused.FileName.isEmpty());
}

// Google Test accepts only letters, digits and underscores in these names, and each must be
// unique; keep to that when adding a processor.
INSTANTIATE_TEST_SUITE_P(Methods, CutterMethodTest,
                         testing::Values(MethodCase{"imagemagick", TImageResizeProcessor::ImageMagick},
                                         MethodCase{"stretchblt", TImageResizeProcessor::StretchBlt},
                                         MethodCase{"bitmap32", TImageResizeProcessor::Bitmap32}),
                         [](const testing::TestParamInfo<MethodCase> &i) { return std::string(i.param.name); });

// No resize processor is set, so this covers the cutter's default and holds it to ImageMagick's
// Lanczos filter.
TEST(LayoutCutter, LanczosLikeTheLibraryTool)
{
    ScratchDir dir;
    const QString source = SavePng(dir, "source.png", Gradient(640, 480));
    TLayoutCutter cutter;
    cutter.SourceFilename = source;
    cutter.DestFilename = dir.file("cut.png");
    cutter.Position = QPoint(-100, -50);
    cutter.Size = QSize(1000, 700);
    cutter.ImageArea = QRect(0, 0, 600, 500);
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    // The exclamation mark forces 1000 x 700 although the source has other proportions, as the
    // cutter does with Size. The crop offset +100+50 is the cutter's Position with its signs
    // reversed.
    ASSERT_EQ(RunTool("/usr/bin/convert", {source, "-filter", "Lanczos", "-resize", "1000x700!", "-crop", "600x500+100+50",
                                           "+repage", dir.file("tool.png")}),
              0);
    QByteArray out;
    // The exit code is not checked because compare also returns non-zero when the pictures merely
    // differ; the printed value decides.
    RunTool("/usr/bin/compare", {"-metric", "PSNR", dir.file("cut.png"), dir.file("tool.png"), dir.file("diff.png")}, &out);
    const QString text = QString::fromLatin1(out).trimmed();
    // Identical pictures give inf. Text that is not a number turns into 0 and fails, so an error
    // message from the tool cannot pass as a match.
    EXPECT_TRUE(text == "inf" || text.toDouble() > 45) << text.toStdString();
}

// One placement with its expected outcome. When done is false the placed rectangle is not looked
// at and can stay empty.
struct VisibleCase
{
    const char *name;
    QPoint position;
    QSize size;
    QRect area;
    bool done;
    QRect placed; // ImageLeft, ImageTop, NewImageWidth, NewImageHeight
};

class CutterVisibleTest : public testing::TestWithParam<VisibleCase>
{
};

// A picture without any visible part is no error: Execute returns normally, Done stays false and
// no file is written.
TEST_P(CutterVisibleTest, VisiblePart)
{
    ScratchDir dir;
    const VisibleCase c = GetParam();
    TLayoutCutter cutter;
    cutter.SourceFilename = SavePng(dir, "s.png", Gradient(50, 50));
    cutter.DestFilename = dir.file("d.png");
    cutter.Position = c.position;
    cutter.Size = c.size;
    cutter.ImageArea = c.area;
    cutter.Execute();
    EXPECT_EQ(cutter.Done, c.done);
    EXPECT_EQ(QFile::exists(dir.file("d.png")), c.done);
    if (c.done) {
        EXPECT_EQ(QRect(cutter.ImageLeft, cutter.ImageTop, cutter.NewImageWidth, cutter.NewImageHeight), c.placed);
    }
}

// In widerOnBothSides the picture covers columns -50 to 349 and the area 100 to 299, so the piece
// is 200 wide at 100. In the two edge cases the picture ends exactly where the area begins; they
// share no pixel, so nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutterVisibleTest,
    testing::Values(
        VisibleCase{"inside", {20, 30}, {100, 100}, {0, 0, 300, 300}, true, {20, 30, 100, 100}},
        VisibleCase{"widerOnBothSides", {-50, 10}, {400, 100}, {100, 0, 200, 300}, true, {100, 10, 200, 100}},
        VisibleCase{"endsAtTheLeftEdge", {0, 0}, {100, 100}, {100, 0, 100, 100}, false, {}},
        VisibleCase{"wholyRightOfIt", {300, 0}, {100, 100}, {100, 0, 100, 100}, false, {}},
        VisibleCase{"wholyAboveIt", {0, -200}, {100, 100}, {0, 0, 100, 100}, false, {}},
        VisibleCase{"endsAtTheTopEdge", {0, -100}, {100, 100}, {0, 0, 100, 100}, false, {}},
        VisibleCase{"belowIt", {0, 150}, {100, 100}, {0, 0, 100, 100}, false, {}}),
    [](const testing::TestParamInfo<VisibleCase> &i) { return std::string(i.param.name); });

// The 3000 x 2000 page is turned a quarter counter-clockwise to 2000 x 3000. The old top, 300,
// becomes the new left, and the new top is 3000 - 200 - 1000 = 1800. Width and height change
// places.
TEST(LayoutCutter, PortraitPagesAreTurnedBack)
{
    ScratchDir dir;
    TLayoutCutter cutter;
    cutter.SourceFilename = SavePng(dir, "s.png", Gradient(100, 50));
    cutter.DestFilename = dir.file("d.png");
    cutter.Position = QPoint(200, 300);
    cutter.Size = QSize(1000, 500);
    cutter.ImageArea = QRect(0, 0, 3000, 2000);
    cutter.TemplateWidth = 3000;
    cutter.TemplateHeight = 2000;
    cutter.IsNormalizePortrait = true;
    cutter.Execute();
    ASSERT_TRUE(cutter.Done);
    EXPECT_EQ(cutter.ImageLeft, 300);
    EXPECT_EQ(cutter.ImageTop, 1800);
    EXPECT_EQ(QSize(cutter.NewImageWidth, cutter.NewImageHeight), QSize(500, 1000));
    EXPECT_EQ(ImageLibrary::PingSize(cutter.DestFilename), QSize(500, 1000));
    // Execute turns the cutter's own ImageArea as well, so a caller reading it afterwards gets the
    // turned one and not what it had set.
    EXPECT_EQ(cutter.ImageArea, QRect(0, 0, 2000, 3000));
    // turned counter-clockwise: the picture's right end (red) is on top
    const QImage written(cutter.DestFilename);
    EXPECT_GT(qRed(written.pixel(250, 5)), 200);
    EXPECT_LT(qRed(written.pixel(250, 995)), 50);

    // placement only: the same change without a file
    TLayoutCutter placed;
    // Only the template's width is given, as the new top is measured from it; the result is the
    // same as with the full settings above.
    placed.TemplateWidth = 3000;
    placed.IsNormalizePortrait = true;
    placed.ImageArea = QRect(0, 0, 3000, 2000);
    placed.SetImageData(200, 300, 1000, 500);
    EXPECT_EQ(QRect(placed.ImageLeft, placed.ImageTop, placed.NewImageWidth, placed.NewImageHeight),
              QRect(300, 1800, 500, 1000));
}

TEST(LayoutCutter, AreaRotationTurnsThePlacement)
{
    TLayoutCutter cutter;
    // The turn goes about the middle of this area, (100, 50).
    cutter.ImageArea = QRect(0, 0, 200, 100);
    cutter.AreaRotation = 90;
    // a 100 x 20 piece at (0, 0): its centre (50, 10) turns about (100, 50) to (140, 0)
    cutter.SetImageData(0, 0, 100, 20);
    // Only the centre moves, and the piece keeps its size of 100 x 20: left is 140 - 50 = 90 and
    // top is 0 - 10 = -10.
    EXPECT_EQ(cutter.ImageLeft, 90);
    EXPECT_EQ(cutter.ImageTop, -10);
}

// Makes the stretch call fail on purpose and expects a usable picture all the same, once for a
// slight enlargement and once for a threefold one.
TEST(LayoutCutter, StretchFailureFallsBackOrGoesInSteps)
{
    ScratchDir dir;
    const QString source = SavePng(dir, "s.png", Gradient(100, 100));
    for (const QSize size : {QSize(120, 120), QSize(300, 300)}) {
        // This switch is static and affects every cutter in the process, not only the one created
        // next.
        TLayoutCutterImageStretchBltProcessor::SetFailForTests(true);
        TLayoutCutter cutter;
        cutter.ResizeProcessor = TImageResizeProcessor::StretchBlt;
        cutter.SourceFilename = source;
        cutter.DestFilename = dir.file("d.png");
        cutter.Position = QPoint(0, 0);
        cutter.Size = size;
        cutter.ImageArea = QRect(QPoint(0, 0), size);
        cutter.Execute();
        // Switched off straight after the cut, before anything is checked, so that the next round
        // and later tests start with normal behaviour.
        TLayoutCutterImageStretchBltProcessor::SetFailForTests(false);
        EXPECT_TRUE(cutter.Done) << size.width();
        const QImage expected = Gradient(100, 100).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The limit is a little wider than for the normal cut, since the picture may have been
        // made in another way than by one stretch.
        EXPECT_LT(MeanDifference(QImage(dir.file("d.png")).convertToFormat(QImage::Format_RGB32), expected), 3.0);
    }
}

// Full turns in both directions count as no turn and keep 30 x 20; -90 swaps the sides to 20 x 30.
// An angle of 45 must be refused with an exception.
TEST(LayoutCutter, Bitmap32TakesQuarterTurnsOnly)
{
    ScratchDir dir;
    const QString source = SavePng(dir, "s.png", Gradient(30, 20));
    struct Case
    {
        int rotation;
        QSize size;
        bool ok;
    };
    for (const Case c : {Case{360, {30, 20}, true}, Case{-360, {30, 20}, true}, Case{-90, {20, 30}, true},
                         Case{45, {30, 20}, false}}) {
        TLayoutCutter cutter;
        cutter.ResizeProcessor = TImageResizeProcessor::Bitmap32;
        cutter.SourceFilename = source;
        cutter.DestFilename = dir.file("d.png");
        cutter.ImageRotation = c.rotation;
        cutter.Size = c.size;
        cutter.ImageArea = QRect(QPoint(0, 0), c.size);
        if (c.ok) {
            cutter.Execute();
            EXPECT_TRUE(cutter.Done) << c.rotation;
            continue;
        }
        try {
            cutter.Execute();
            // FAIL returns from the test function and throws nothing, so the handler below sees
            // only the cutter's own exception.
            FAIL() << c.rotation;
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains("Unsupported rotation 45 for bitmap32")) << ChainText(e).toStdString();
            // A rotation the processor cannot do is flagged in the same way as an unreadable
            // source, although the file itself is fine.
            EXPECT_TRUE(cutter.SourceFailed);
        }
    }
}

TEST(LayoutCutter, UnreadableSourceIsASourceFailure)
{
    ScratchDir dir;
    for (const auto method : {TImageResizeProcessor::ImageMagick, TImageResizeProcessor::StretchBlt,
                              TImageResizeProcessor::Bitmap32}) {
        TLayoutCutter cutter;
        cutter.ResizeProcessor = method;
        // The name promises a JPEG but the content cannot be decoded, so each processor has to
        // fail while reading.
        cutter.SourceFilename = dir.write("broken.jpg", "\xff\xd8\xff\xe0 not a picture");
        cutter.DestFilename = dir.file("d.jpg");
        cutter.Size = QSize(10, 10);
        cutter.ImageArea = QRect(0, 0, 10, 10);
        // The EXPECT form lets the test go on after the exception, because the flag and the target
        // must be checked on the same cutter.
        EXPECT_ANY_THROW(cutter.Execute());
        EXPECT_TRUE(cutter.SourceFailed);
        // The failure must come before the target is created, so no empty or partial file is left.
        EXPECT_FALSE(QFile::exists(dir.file("d.jpg")));
    }
}

// The counterpart to the unreadable source: here reading works and only writing fails, so the flag
// must stay false for a caller to tell the two apart.
TEST(LayoutCutter, AnUnwritableTargetIsNoSourceFailure)
{
    ScratchDir dir;
    TLayoutCutter cutter;
    cutter.SourceFilename = SavePng(dir, "s.png", Gradient(30, 20));
    // The folders in this path do not exist, and the cutter is expected to throw and not to create
    // them.
    cutter.DestFilename = dir.file("missing/folder/d.png");
    cutter.Size = QSize(30, 20);
    cutter.ImageArea = QRect(0, 0, 30, 20);
    EXPECT_ANY_THROW(cutter.Execute());
    EXPECT_FALSE(cutter.SourceFailed);
    EXPECT_FALSE(cutter.Done);
}

} // namespace

}  // namespace tst_layoutcutter
