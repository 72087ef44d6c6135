#include "system/image/uimagelibrary.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tst_imageresize {

using namespace pelvaro;
using ImageLibrary::TDecodedImage;

namespace {

// Left half red, right half blue.
QImage SplitPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(220, 20, 20));
    QPainter p(&image);
    p.fillRect(w / 2, 0, w - w / 2, h, QColor(20, 20, 220));
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct ResizeCase
{
    QSize from;
    QSize to;
};

class ImageResizeTest : public testing::TestWithParam<ResizeCase>
{
};

TEST_P(ImageResizeTest, EndsExactlyAtTheTargetWithTheColoursInPlace)
{
    const ResizeCase c = GetParam();
    TDecodedImage image = TDecodedImage::FromImage(SplitPicture(c.from.width(), c.from.height()), TImageFormat::Jpeg);
    image.SetFileName(QStringLiteral("/tmp/cut.jpg"));
    image.Resize(c.to);

    EXPECT_EQ(image.Size(), c.to);
    EXPECT_EQ(image.Kind(), TImageFormat::Jpeg);
    EXPECT_EQ(image.FileName(), QStringLiteral("/tmp/cut.jpg"));
    const QImage out = image.ToScreenImage();
    ASSERT_EQ(out.size(), c.to);
    if (c.to.width() >= 8 && c.from.width() >= 8) {
        // Far from the seam each half keeps its colour.
        EXPECT_TRUE(Near(out.pixel(0, c.to.height() / 2), qRgb(220, 20, 20), 1));
        EXPECT_TRUE(Near(out.pixel(c.to.width() - 1, c.to.height() / 2), qRgb(20, 20, 220), 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageResizeTest,
                         testing::Values(ResizeCase{{400, 300}, {100, 75}},    // down, aspect kept
                                         ResizeCase{{400, 300}, {301, 157}},   // down, aspect changed
                                         ResizeCase{{90, 60}, {271, 181}},     // up
                                         ResizeCase{{400, 300}, {400, 300}},   // unchanged size
                                         ResizeCase{{400, 300}, {1, 1}},       // to one pixel
                                         ResizeCase{{1, 1}, {17, 9}}));        // from one pixel

TEST(ImageResize, FiltersInsteadOfPickingPixels)
{
    // A one-pixel checkerboard reduced four times is an even grey, not a
    // pattern of the pixels that happened to be picked.
    QImage board(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    TDecodedImage image = TDecodedImage::FromImage(board, TImageFormat::Png);
    image.Resize(QSize(64, 64));
    const QImage out = image.ToScreenImage();
    for (int y = 4; y < 60; y += 7)
        for (int x = 4; x < 60; x += 5)
            EXPECT_NEAR(qGray(out.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(ImageResize, RefusedSizesLeaveThePictureAsItWas)
{
    TDecodedImage image = TDecodedImage::FromImage(SplitPicture(40, 30), TImageFormat::Png);
    const QImage before = image.ToScreenImage();
    for (const QSize &size : {QSize(0, 10), QSize(10, 0), QSize(-5, 5), QSize(40000, 10), QSize(20000, 20000)}) {
        EXPECT_THROW(image.Resize(size), EImageLibraryError) << size.width() << "x" << size.height();
        EXPECT_EQ(image.ToScreenImage(), before);
    }
    TDecodedImage empty;
    EXPECT_THROW(empty.Resize(QSize(10, 10)), EImageLibraryError);
}

} // namespace

}  // namespace tst_imageresize
