// The station's own pixel effects: the blur against an exact Gaussian and the
// library's blur, invert and grey against the 8-bit route they replace.

#include "support/testsupport.h"
#include "system/image/uimageeffects.h"
#include "system/image/uimagelibrary.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tst_imageeffects {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// Photo-like: smooth gradients, hard edges and noise.
QImage Photo(int width, int height, quint32 seed)
{
    QImage img(width, height, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int n = int(random.bounded(40u));
            p[0] = uchar(std::min(255, (x * 3) % 256 + n / 4));
            p[1] = uchar(((x / 17 + y / 13) % 2) ? 230 - n : 20 + n);
            p[2] = uchar(random.bounded(256u));
        }
    }
    return img;
}

// The Gaussian in doubles, border pixels repeated, as separable passes.
QImage ExactGaussian(const QImage &source, double sigma)
{
    const int reach = ImageEffects::GaussianReach(sigma);
    std::vector<double> w;
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        w.push_back(std::exp(-double(i) * i / (2 * sigma * sigma)));
        sum += w.back();
    }
    for (double &v : w)
        v /= sum;
    const int width = source.width(), height = source.height();
    std::vector<double> across(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -reach; k <= reach; ++k)
                    v += w[size_t(k + reach)] * source.constScanLine(y)[std::clamp(x + k, 0, width - 1) * 3 + c];
                across[(size_t(y) * width + x) * 3 + c] = v;
            }
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -reach; k <= reach; ++k)
                    v += w[size_t(k + reach)] * across[(size_t(std::clamp(y + k, 0, height - 1)) * width + x) * 3 + c];
                out.scanLine(y)[x * 3 + c] = uchar(std::lround(v));
            }
    return out;
}

int MaxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i])));
    return worst;
}

// The picture written as PNG and read back by Qt with 16 bits a channel and
// its alpha: everything the library holds of its pixels.
QImage Stored(const ImageLibrary::TDecodedImage &image, const ScratchDir &dir, const QString &name)
{
    const QString file = dir.file(name + QStringLiteral(".png"));
    ImageLibrary::SaveImage(image, file, 90);
    return QImage(file).convertToFormat(QImage::Format_RGBA64);
}

} // namespace

TEST(ImageEffects, BlurWithinOneLevelOfTheExactGaussian)
{
    struct Case
    {
        const char *name;
        int width, height;
        double sigma;
    };
    // Tall pictures are cut in bands of rows: the seams must not show.
    const Case cases[] = {
        {"editor's spread, several bands", 301, 900, 3.0},
        {"narrow and tall, many bands", 7, 2000, 3.0},
        {"small spread", 64, 48, 0.6},
        {"reach past the picture", 5, 3, 3.0},
        {"one pixel", 1, 1, 2.0},
        {"one row", 200, 1, 3.0},
    };
    for (const Case &c : cases) {
        const QImage source = Photo(c.width, c.height, 7);
        QImage blurred = source;
        ImageEffects::GaussianBlur(blurred, c.sigma);
        EXPECT_LE(MaxDifference(blurred, ExactGaussian(source, c.sigma)), 1) << c.name;
    }
}

TEST(ImageEffects, BlurOfNoSpreadLeavesThePixels)
{
    const QImage source = Photo(40, 30, 3);
    QImage same = source;
    ImageEffects::GaussianBlur(same, 0);
    EXPECT_EQ(same, source);
}

TEST(ImageEffects, PictureBlurLooksLikeTheLibrarysBlur)
{
    InitImageLibrary();
    const QImage source = Photo(640, 900, 11);
    const ImageLibrary::TDecodedImage original = ImageLibrary::TDecodedImage::FromImage(source, TImageFormat::Jpeg);
    ImageLibrary::TDecodedImage ours = original.Clone();
    ImageLibrary::TDecodedImage library = original.Clone();
    ours.GaussianBlur(3);
    library.Blur(0, 3);
    EXPECT_LE(MaxDifference(ours.ToImage(), library.ToImage()), 1);
    // The clones shared the original's pixels: it is untouched.
    EXPECT_EQ(original.ToImage(), source);
}

namespace {

// The photo as each kind of picture the library holds differently.
struct Picture
{
    const char *name;
    QImage pixels;
};

std::vector<Picture> PictureKinds(const QImage &photo)
{
    QImage deep = photo.convertToFormat(QImage::Format_RGBX64);
    for (int y = 0; y < deep.height(); ++y) {
        auto *p = reinterpret_cast<quint16 *>(deep.scanLine(y));
        for (int i = 0; i < deep.width() * 4; i += 4)
            p[i] = quint16(p[i] ^ (y * 37 + i)); // 16-bit values between the 8-bit steps
    }
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); x += 3)
            alpha.setPixel(x, y, qRgba(x, y % 256, 9, (x * 5 + y) % 256));
    return {
        {"8-bit RGB", photo},
        {"16-bit RGB", deep},
        {"grey", photo.convertToFormat(QImage::Format_Grayscale8)},
        {"with transparency", alpha},
        {"palette", photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
    };
}

} // namespace

// Invert and grey change the library's pixels where they lie; the result is
// exactly that of the 8-bit copy they went through before: the pixels out as
// 8-bit RGB, the formula, back in (alpha and bit depth kept).
TEST(ImageEffects, InvertAndGreyEqualTheEightBitRoute)
{
    InitImageLibrary();
    ScratchDir dir;
    const QImage photo = Photo(97, 530, 5);
    const std::vector<Picture> pictures = PictureKinds(photo);
    struct Effect
    {
        const char *name;
        void (*apply)(ImageLibrary::TDecodedImage &);
        void (*formula)(int &, int &, int &);
    };
    const Effect effects[] = {
        {"invert", [](ImageLibrary::TDecodedImage &i) { i.Invert(); }, &ImageEffects::InvertPixel},
        {"grey", [](ImageLibrary::TDecodedImage &i) { i.Grey(); }, &ImageEffects::GreyPixel},
    };
    for (const Picture &picture : pictures) {
        const QString file = dir.file(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
        ASSERT_TRUE(picture.pixels.save(file, "PNG")) << picture.name;
        for (const Effect &effect : effects) {
            const QString what = QString::fromLatin1(picture.name) + u' ' + QString::fromLatin1(effect.name);
            ImageLibrary::TDecodedImage ours = ImageLibrary::TDecodedImage::Read(file);
            effect.apply(ours);

            ImageLibrary::TDecodedImage before = ImageLibrary::TDecodedImage::Read(file);
            QImage work = before.ToImage();
            for (int y = 0; y < work.height(); ++y) {
                uchar *p = work.scanLine(y);
                for (int x = 0; x < work.width(); ++x, p += 3) {
                    int r = p[0], g = p[1], b = p[2];
                    effect.formula(r, g, b);
                    p[0] = uchar(r), p[1] = uchar(g), p[2] = uchar(b);
                }
            }
            before.SetPixels(work);
            EXPECT_EQ(Stored(ours, dir, QStringLiteral("ours")), Stored(before, dir, QStringLiteral("before")))
                << qPrintable(what);
            EXPECT_EQ(ours.FileName(), file) << qPrintable(what);
        }
    }
}

// The copy for the screen at a size: a reduction is each screen pixel the mean
// of the 8-bit values it covers (the shares as even as whole pixels allow),
// for every kind of picture; the picture's own size is its copy as it is; an
// enlargement is the copy scaled.
TEST(ImageEffects, ScreenCopyAtASizeIsTheMeanOfThePixelsItCovers)
{
    InitImageLibrary();
    ScratchDir dir;
    const QImage photo = Photo(203, 151, 9);
    const std::vector<Picture> pictures = PictureKinds(photo);
    const QSize reductions[] = {{203, 151}, {101, 75}, {67, 50}, {40, 149}, {1, 1}, {203, 1}};
    for (const Picture &picture : pictures) {
        const QString file = dir.file(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
        ASSERT_TRUE(picture.pixels.save(file, "PNG")) << picture.name;
        const ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(file);
        const QImage whole = image.ToScreenImage();
        for (const QSize size : reductions) {
            const QString what =
                QStringLiteral("%1 to %2x%3").arg(QLatin1String(picture.name)).arg(size.width()).arg(size.height());
            const QImage shown = image.ToScreenImage(size);
            ASSERT_EQ(shown.size(), size) << qPrintable(what);
            ASSERT_EQ(shown.format(), QImage::Format_RGB32) << qPrintable(what);
            QImage mean(size, QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y) {
                const int top = whole.height() * y / size.height(), bottom = whole.height() * (y + 1) / size.height();
                for (int x = 0; x < size.width(); ++x) {
                    const int left = whole.width() * x / size.width(), right = whole.width() * (x + 1) / size.width();
                    int sum[3] = {}, n = 0;
                    for (int v = top; v < bottom; ++v)
                        for (int u = left; u < right; ++u, ++n) {
                            const QRgb p = whole.pixel(u, v);
                            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
                        }
                    mean.setPixel(x, y, qRgb((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n));
                }
            }
            // Pictures the library holds as a palette (grey and palette PNGs)
            // or with transparency are scaled from their copy as a whole; the
            // rest are the means exactly.
            const bool converted = QLatin1String(picture.name) != QLatin1String("8-bit RGB")
                && QLatin1String(picture.name) != QLatin1String("16-bit RGB");
            if (size == whole.size() || !converted)
                EXPECT_EQ(shown, mean) << qPrintable(what);
            else
                EXPECT_EQ(shown, whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) << qPrintable(what);
        }
        const QImage larger = image.ToScreenImage(QSize(300, 200));
        EXPECT_EQ(larger, whole.scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) << picture.name;
    }
    EXPECT_THROW(ImageLibrary::TDecodedImage::Read(dir.file(QStringLiteral("grey.png"))).ToScreenImage(QSize(0, 10)),
                 EImageLibraryError);
}

TEST(ImageEffects, FormulasOnKnownValues)
{
    struct Case
    {
        void (*formula)(int &, int &, int &);
        int in[3];
        int out[3];
    };
    const Case cases[] = {
        {&ImageEffects::InvertPixel, {0, 128, 255}, {255, 127, 0}},
        {&ImageEffects::GreyPixel, {255, 255, 0}, {227, 227, 227}},
        {&ImageEffects::GreyPixel, {255, 255, 255}, {255, 255, 255}},
        {&ImageEffects::GreyPixel, {0, 0, 5}, {1, 1, 1}},    // 0.55
        {&ImageEffects::GreyPixel, {5, 0, 0}, {2, 2, 2}},    // 1.5: halves to even
        {&ImageEffects::GreyPixel, {15, 0, 0}, {4, 4, 4}},   // 4.5
        {&ImageEffects::GreyPixel, {0, 0, 50}, {6, 6, 6}},   // 5.5
    };
    for (const Case &c : cases) {
        int r = c.in[0], g = c.in[1], b = c.in[2];
        c.formula(r, g, b);
        EXPECT_EQ(r, c.out[0]);
        EXPECT_EQ(g, c.out[1]);
        EXPECT_EQ(b, c.out[2]);
    }
}

// Grey in whole numbers is the formula computed in doubles, for every colour.
TEST(ImageEffects, GreyIsTheFormulaInDoublesForEveryColour)
{
    long long differing = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                int gr = r, gg = g, gb = b;
                ImageEffects::GreyPixel(gr, gg, gb);
                const double v = std::nearbyint(0.3 * r + 0.59 * g + 0.11 * b);
                const int expected = static_cast<int>(std::clamp(v, 0.0, 255.0));
                differing += gr != expected || gg != expected || gb != expected;
            }
    EXPECT_EQ(differing, 0);
}

// A copy shares the pixels of its original until one of them changes.
TEST(ImageEffects, EffectsOnACopyLeaveTheOriginal)
{
    InitImageLibrary();
    const QImage source = Photo(300, 400, 2);
    const ImageLibrary::TDecodedImage original = ImageLibrary::TDecodedImage::FromImage(source, TImageFormat::Png);
    for (void (*apply)(ImageLibrary::TDecodedImage &) :
         {+[](ImageLibrary::TDecodedImage &i) { i.Invert(); }, +[](ImageLibrary::TDecodedImage &i) { i.Grey(); },
          +[](ImageLibrary::TDecodedImage &i) { i.GaussianBlur(3); }}) {
        ImageLibrary::TDecodedImage copy = original.Clone();
        apply(copy);
        EXPECT_NE(copy.ToImage(), source);
        EXPECT_EQ(original.ToImage(), source);
    }
}

TEST(ImageEffects, EffectsOnNoPictureRaise)
{
    ImageLibrary::TDecodedImage empty;
    EXPECT_THROW(empty.Invert(), EImageLibraryError);
    EXPECT_THROW(empty.Grey(), EImageLibraryError);
    EXPECT_THROW(empty.GaussianBlur(3), EImageLibraryError);
}

// The editor's effects written as JPEG: the encoder codes in one pass with the
// standard tables, and the file holds exactly the pixels of the library's own
// JPEG of the same picture (same quantisation and sampling, EXIF kept).
TEST(ImageEffects, JpegOfAnEffectHasThePixelsOfTheLibrarysJpeg)
{
    InitImageLibrary();
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(Photo(331, 217, 9).save(source, "JPEG", 95));
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiv2"), {QStringLiteral("-M"),
                                                           QStringLiteral("set Exif.Image.Model Effect 1"), source}),
              0);
    struct Case
    {
        const char *name;
        void (*apply)(ImageLibrary::TDecodedImage &);
        QStringList convert;
    };
    const Case cases[] = {
        {"as read", [](ImageLibrary::TDecodedImage &) {}, {}},
        {"invert", [](ImageLibrary::TDecodedImage &i) { i.Invert(); }, {QStringLiteral("-negate")}},
    };
    for (const Case &c : cases) {
        for (int quality : {75, 90, 100}) {
            const QString what = QStringLiteral("%1 at %2").arg(QLatin1String(c.name)).arg(quality);
            ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(source);
            c.apply(image);
            const QString ours = dir.file(QStringLiteral("ours.jpg"));
            ImageLibrary::SaveImage(image, ours, quality);
            const QString theirs = dir.file(QStringLiteral("theirs.jpg"));
            ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                        QStringList{source} + c.convert
                                            + QStringList{QStringLiteral("-quality"), QString::number(quality), theirs}),
                      0)
                << qPrintable(what);
            const QImage a = QImage(ours).convertToFormat(QImage::Format_RGB888);
            const QImage b = QImage(theirs).convertToFormat(QImage::Format_RGB888);
            ASSERT_EQ(a.size(), b.size()) << qPrintable(what);
            EXPECT_EQ(MaxDifference(a, b), 0) << qPrintable(what);
            QProcess exif;
            exif.start(QStringLiteral("exiv2"), {QStringLiteral("-g"), QStringLiteral("Exif.Image.Model"),
                                                 QStringLiteral("-Pv"), ours});
            exif.waitForFinished(-1);
            EXPECT_EQ(exif.readAllStandardOutput().trimmed(), QByteArray("Effect 1")) << qPrintable(what);
        }
    }
}

}  // namespace tst_imageeffects
