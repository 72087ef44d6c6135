// The editor's own pixel filters and the image library's effects, crops and
// turns, checked on their values and against ImageMagick's convert.

#include "support/imagingtools.h"
#include "support/testsupport.h"

#include "gui/imaging/uimagefilter.h"
#include "system/image/uimagelibrary.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include <Magick++.h>

namespace tst_imagefilter {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QImage Pixel(int r, int g, int b)
{
    QImage img(1, 1, QImage::Format_RGB888);
    img.setPixelColor(0, 0, QColor(r, g, b));
    return img;
}

std::array<int, 3> Rgb(const QImage &img, int x = 0, int y = 0)
{
    const QColor c = img.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

// An effect of the library and the same effect by convert.
struct EffectCase
{
    const char *name;
    QStringList convert;
    void (*apply)(ImageLibrary::TDecodedImage &);
};

// The effects that compute each pixel from its neighbours.
const EffectCase kNeighbourhoodEffects[] = {
    {"blur", {QStringLiteral("-blur"), QStringLiteral("0x3")}, [](ImageLibrary::TDecodedImage &i) { i.Blur(0, 3); }},
    {"unsharp", {QStringLiteral("-unsharp"), QStringLiteral("0x1+1+0.05")},
     [](ImageLibrary::TDecodedImage &i) { i.UnsharpMask(0, 1, 1, 0.05); }},
    {"oil", {QStringLiteral("-paint"), QStringLiteral("4")}, [](ImageLibrary::TDecodedImage &i) { i.OilPaint(4); }},
    {"charcoal", {QStringLiteral("-charcoal"), QStringLiteral("0x4")},
     [](ImageLibrary::TDecodedImage &i) { i.Charcoal(0, 4); }},
};

} // namespace

TEST(ImageFilter, FormulasOnThePartsValues)
{
    struct Case
    {
        const char *name;
        std::array<int, 3> in, out;
        void (*apply)(QImage &);
    } const cases[] = {
        {"grey", {255, 255, 0}, {227, 227, 227}, &TImageFilter::GreyBitmap},
        {"invert", {0, 128, 255}, {255, 127, 0}, &TImageFilter::InvertBitmap},
        {"sepia white", {255, 255, 255}, {255, 255, 239}, &TImageFilter::SepiaBitmap},
        {"sepia", {100, 50, 20}, {82, 73, 57}, &TImageFilter::SepiaBitmap}, // 81.53, 72.88, 56.52
        {"brighter", {200, 10, 0}, {255, 110, 100}, [](QImage &i) { TImageFilter::BrightnessBitmap(i, 100); }},
        {"darkest", {200, 255, 3}, {0, 0, 0}, [](QImage &i) { TImageFilter::BrightnessBitmap(i, -255); }},
    };
    for (const auto &c : cases) {
        QImage img = Pixel(c.in[0], c.in[1], c.in[2]);
        c.apply(img);
        EXPECT_EQ(Rgb(img), c.out) << c.name;
    }
}

// A picture large enough to be filtered in bands on several cores comes out as
// each of its rows filtered alone: every row once, none twice, padded rows too.
TEST(ImageFilter, LargePicturesInBandsEqualRowByRow)
{
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        QImage picture(1201, 997, format); // odd width: rows padded in RGB888
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
        for (void (*filter)(QImage &) : {&TImageFilter::InvertBitmap, &TImageFilter::GreyBitmap,
                                         &TImageFilter::SepiaBitmap}) {
            QImage whole = picture;
            filter(whole);
            ASSERT_EQ(whole.format(), QImage::Format_RGB888);
            for (int y = 0; y < picture.height(); ++y) {
                QImage row = picture.copy(0, y, picture.width(), 1);
                filter(row);
                ASSERT_EQ(0, std::memcmp(row.constScanLine(0), whole.constScanLine(y), std::size_t(3 * picture.width())))
                    << "row " << y;
            }
        }
    }
}

TEST(ImageFilter, RedEyeInsideTheEllipseOnly)
{
    struct Case
    {
        std::array<int, 3> in, out;
    } const cases[] = {
        {{200, 100, 100}, {130, 100, 100}},
        {{150, 100, 100}, {150, 100, 100}}, // 150 is not above 160
        {{250, 150, 150}, {250, 250, 250}}, // light: grey at the red value
        {{250, 250, 10}, {250, 250, 10}},
    };
    for (const auto &c : cases) {
        QImage area(9, 9, QImage::Format_RGB888);
        area.fill(QColor(c.in[0], c.in[1], c.in[2]));
        TImageFilter::RedEye(area, 60);
        EXPECT_EQ(Rgb(area, 4, 4), c.out);
        EXPECT_EQ(Rgb(area, 0, 0), c.in); // the corner lies outside the ellipse
    }
    // An area one pixel wide: the half width rounds to 0, nothing changes.
    QImage thin(1, 9, QImage::Format_RGB888);
    thin.fill(QColor(200, 100, 100));
    TImageFilter::RedEye(thin, 60);
    EXPECT_EQ(Rgb(thin, 0, 4), (std::array<int, 3>{200, 100, 100}));
}

TEST(ImageFilter, BrightnessPreviewLeavesTheSource)
{
    QImage source = Pixel(10, 20, 30);
    QImage target;
    TImageFilter::BrightnessPreview(source, target, 50);
    EXPECT_EQ(Rgb(target), (std::array<int, 3>{60, 70, 80}));
    EXPECT_EQ(Rgb(source), (std::array<int, 3>{10, 20, 30}));
}

TEST(ImageLibraryEffects, EqualConvertWithTheSameParameters)
{
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.png"));
    MakePhoto(source, 120, 80);
    std::vector<EffectCase> cases(std::begin(kNeighbourhoodEffects), std::end(kNeighbourhoodEffects));
    cases.insert(cases.end(), {
        {"swirl", {QStringLiteral("-swirl"), QStringLiteral("90")}, [](ImageLibrary::TDecodedImage &i) { i.Swirl(90); }},
        {"rotate", {QStringLiteral("-rotate"), QStringLiteral("90")}, [](ImageLibrary::TDecodedImage &i) { i.Rotate90(); }},
        {"crop", {QStringLiteral("-crop"), QStringLiteral("50x40+7+9"), QStringLiteral("+repage")},
         [](ImageLibrary::TDecodedImage &i) { i.Crop(QRect(7, 9, 50, 40)); }},
    });
    for (const auto &c : cases) {
        const QString expected = dir.file(QStringLiteral("expected-%1.png").arg(QLatin1String(c.name)));
        Convert(QStringList{source} + c.convert + QStringList{expected});
        auto image = ImageLibrary::TDecodedImage::Read(source);
        c.apply(image);
        const QString ours = dir.file(QStringLiteral("ours-%1.png").arg(QLatin1String(c.name)));
        ImageLibrary::SaveImage(image, ours, 90);
        EXPECT_EQ(IdentifySize(ours), IdentifySize(expected)) << c.name;
        EXPECT_EQ(CompareAE(ours, expected), 0) << c.name;
    }
    // The own filters stay within one level of the library's colour matrix.
    auto image = ImageLibrary::TDecodedImage::Read(source);
    TImageFilter().Sepia(image);
    const QString ours = dir.file(QStringLiteral("ours-sepia.png"));
    ImageLibrary::SaveImage(image, ours, 90);
    const QString expected = dir.file(QStringLiteral("expected-sepia.png"));
    Convert({source, QStringLiteral("-color-matrix"),
             QStringLiteral("0.393 0.769 0.189 0.349 0.686 0.168 0.272 0.534 0.131"), expected});
    EXPECT_EQ(CompareAE(ours, expected, 1), 0);
}

// Large pictures are filtered in bands on several threads; the seams must not
// show: every filter that looks at neighbours equals convert on the whole.
TEST(ImageLibraryEffects, LargePicturesEqualConvertAcrossTheBandSeams)
{
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("large.png"));
    MakePhoto(source, 480, 320, 11);
    for (const auto &c : kNeighbourhoodEffects) {
        const QString expected = dir.file(QStringLiteral("expected-%1.png").arg(QLatin1String(c.name)));
        Convert(QStringList{source} + c.convert + QStringList{expected});
        auto image = ImageLibrary::TDecodedImage::Read(source);
        c.apply(image);
        const QString ours = dir.file(QStringLiteral("ours-%1.png").arg(QLatin1String(c.name)));
        ImageLibrary::SaveImage(image, ours, 90);
        EXPECT_EQ(IdentifySize(ours), IdentifySize(expected)) << c.name;
        EXPECT_EQ(CompareAE(ours, expected), 0) << c.name;
        EXPECT_EQ(ImageLibrary::TDecodedImage::Read(ours).Profile(QStringLiteral("icc")),
                  ImageLibrary::TDecodedImage::Read(expected).Profile(QStringLiteral("icc")))
            << c.name;
    }
}

// A large picture's effect fails when its bands are cut (each band too high for
// the lowered limit) or when they are put together again (only the whole too
// high): either way the picture stays as it was.
TEST(ImageLibraryEffects, AFailingBandedEffectLeavesThePicture)
{
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("large.png"));
    MakePhoto(source, 480, 320);
    for (const MagickCore::MagickSizeType limit : {100, 250}) {
        auto image = ImageLibrary::TDecodedImage::Read(source);
        const QImage before = image.ToImage();
        const MagickCore::MagickSizeType old = MagickCore::GetMagickResourceLimit(MagickCore::HeightResource);
        MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, limit);
        EXPECT_THROW(image.Blur(0, 3), EImageLibraryError) << limit;
        EXPECT_THROW(image.Charcoal(0, 4), EImageLibraryError) << limit;
        MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, old);
        EXPECT_EQ(image.Size(), QSize(480, 320)) << limit;
        EXPECT_EQ(image.ToImage(), before) << limit;
        EXPECT_EQ(image.FileName(), source) << limit;
    }
}

// The screen's copy is the picture's colours in the 32-bit form, opaque even
// where the picture has transparency or is stored in another colour space.
TEST(ImageLibraryPixels, ScreenCopyHasThePicturesColoursOpaque)
{
    ScratchDir dir;
    const QString photo = dir.file(QStringLiteral("photo.png"));
    MakePhoto(photo, 64, 48);
    const QString seeThrough = dir.file(QStringLiteral("see-through.png"));
    Convert({photo, QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"), QStringLiteral("A"),
             QStringLiteral("-evaluate"), QStringLiteral("set"), QStringLiteral("40%"), seeThrough});
    const QString cmyk = dir.file(QStringLiteral("cmyk.jpg"));
    Convert({photo, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), cmyk});
    for (const QString &file : {photo, seeThrough, cmyk}) {
        const auto image = ImageLibrary::TDecodedImage::Read(file);
        const QImage screen = image.ToScreenImage();
        ASSERT_EQ(screen.format(), QImage::Format_RGB32) << file.toStdString();
        EXPECT_EQ(screen, image.ToImage().convertToFormat(QImage::Format_RGB32)) << file.toStdString();
        int seeThroughPixels = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                seeThroughPixels += qAlpha(screen.pixel(x, y)) != 255;
        EXPECT_EQ(seeThroughPixels, 0) << file.toStdString();
    }
}

TEST(ImageLibraryEffects, AFailingEffectLeavesThePicture)
{
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.png"));
    MakePhoto(source, 300, 200);
    auto image = ImageLibrary::TDecodedImage::Read(source);
    const QImage before = image.ToImage();
    // With pictures at most 250 pixels high the quarter turn (300 high) fails.
    const MagickCore::MagickSizeType old = MagickCore::GetMagickResourceLimit(MagickCore::HeightResource);
    MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, 250);
    EXPECT_THROW(image.Rotate90(), EImageLibraryError);
    MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, old);
    EXPECT_EQ(image.Width(), 300);
    EXPECT_EQ(image.ToImage(), before);
    EXPECT_EQ(image.FileName(), source);
}

}  // namespace tst_imagefilter
