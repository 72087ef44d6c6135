/*
 * Changes the colours of 8-bit RGB pixels by formulas that look at one pixel at a time. The
 * whole-bitmap formulas run through EachPixel, which splits large pictures over threads, while
 * RedEye walks its bitmap in the calling thread. For a decoded picture, Sepia and Brightness load
 * the pixels into m_work, filter them and store them back with the file name; Invert and Grey
 * leave the work to the picture itself.
 */
#include "uimagefilter.h"

#include "system/image/uimagelibrary.h"
#include "system/text/unumbers.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace pelvaro {

namespace {

int Channel(double value)
{
    return static_cast<int>(std::clamp<std::int64_t>(Numbers::RoundHalfEven(value), 0, 255));
}

// Applies f(r, g, b) to every pixel of an 8-bit RGB bitmap, in bands of rows
// on all cores (each pixel depends on itself only).
template <class F>
void EachPixel(QImage &bitmap, F f)
{
    if (bitmap.format() != QImage::Format_RGB888)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    const int height = bitmap.height();
    const int width = bitmap.width();
    if (height == 0 || width == 0)
        return;
    // The bands share this pointer; asking the image for its bits inside each band could detach it
    // while other threads write.
    uchar *const bits = bitmap.bits(); // detached once, here
    const qsizetype stride = bitmap.bytesPerLine();
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            uchar *p = bits + y * stride;
            for (int x = 0; x < width; ++x, p += 3) {
                int r = p[0], g = p[1], b = p[2];
                // f has to leave its values within 0..255, since the casts below would wrap
                // anything else (256 becomes 0).
                f(r, g, b);
                p[0] = static_cast<uchar>(r);
                p[1] = static_cast<uchar>(g);
                p[2] = static_cast<uchar>(b);
            }
        }
    };
    constexpr qint64 kMinPixelsPerBand = 256 * 1024;
    // One band for each full 262144 pixels, at least one and at most one per core: 1024 x 512
    // gives 2, while 4000 x 3000 would give 45 but stops at 8 on eight cores.
    const int bands = int(std::clamp<qint64>(qint64(width) * height / kMinPixelsPerBand, 1,
                                             std::max(1, QThread::idealThreadCount())));
    if (bands == 1) {
        rows(0, height);
        return;
    }
    std::vector<int> band;
    for (int i = 0; i < bands; ++i)
        band.push_back(i);
    QtConcurrent::blockingMap(band, [&](int i) {
        // Neighbouring bands compute the same boundary, so no row is missed or done twice: 10 rows
        // in 3 bands split at 3 and 6.
        rows(int(qint64(height) * i / bands), int(qint64(height) * (i + 1) / bands));
    });
}

} // namespace

void TImageFilter::InvertBitmap(QImage &bitmap)
{
    EachPixel(bitmap, [](int &r, int &g, int &b) {
        r = 255 - r;
        g = 255 - g;
        b = 255 - b;
    });
}

void TImageFilter::SepiaBitmap(QImage &bitmap)
{
    EachPixel(bitmap, [](int &r, int &g, int &b) {
        // Copies, because r is overwritten before g and b are computed. White gives about 344.5,
        // 306.8 and 238.9, hence 255, 255 and 239.
        const int R = r, G = g, B = b;
        r = Channel(0.393 * R + 0.769 * G + 0.189 * B);
        g = Channel(0.349 * R + 0.686 * G + 0.168 * B);
        b = Channel(0.272 * R + 0.534 * G + 0.131 * B);
    });
}

void TImageFilter::GreyBitmap(QImage &bitmap)
{
    EachPixel(bitmap, [](int &r, int &g, int &b) { r = g = b = Channel(0.3 * r + 0.59 * g + 0.11 * b); });
}

void TImageFilter::BrightnessBitmap(QImage &bitmap, int delta)
{
    EachPixel(bitmap, [delta](int &r, int &g, int &b) {
        r = std::clamp(r + delta, 0, 255);
        g = std::clamp(g + delta, 0, 255);
        b = std::clamp(b + delta, 0, 255);
    });
}

void TImageFilter::BrightnessPreview(const QImage &source, QImage &target, int delta)
{
    // With equal formats both images share their pixels until EachPixel detaches the target, so
    // the source stays unchanged.
    target = source.convertToFormat(QImage::Format_RGB888);
    BrightnessBitmap(target, delta);
}

void TImageFilter::RedEye(QImage &bitmap, int level)
{
    if (bitmap.format() != QImage::Format_RGB888)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    // These are both the centre and the half axes of the ellipse. Halves round to even, so a width
    // of 5 gives 2 and one of 7 gives 4; a side of 1 gives 0, which would divide by zero below.
    const auto a = Numbers::RoundHalfEven(bitmap.width() / 2.0);
    const auto b = Numbers::RoundHalfEven(bitmap.height() / 2.0);
    if (a == 0 || b == 0)
        return;
    const double a2 = static_cast<double>(a) * a;
    const double b2 = static_cast<double>(b) * b;
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar *p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 3) {
            const double dx = x - a;
            const double dy = y - b;
            if (dx * dx / a2 + dy * dy / b2 > 1)
                continue;
            const int r = p[0], g = p[1], bl = p[2];
            // Red must lead both other channels by more than level: at level 40, (200, 120, 90)
            // qualifies because 200 exceeds 160 and 130.
            if (!(r > g + level && r > bl + level))
                continue;
            // A light pixel turns neutral at its red value: (250, 180, 170) becomes (250, 250,
            // 250). In any other, red is set to 30 above the smaller of green and blue: (200, 120,
            // 90) becomes (120, 120, 90).
            if (g >= 128 && bl >= 128) {
                p[1] = p[2] = static_cast<uchar>(r);
            } else {
                p[0] = static_cast<uchar>(std::min(std::min(g, bl) + 30, 255));
            }
        }
    }
}

void TImageFilter::LoadFromImage(const ImageLibrary::TDecodedImage &image)
{
    m_fileName = image.FileName();
    m_work = image.ToImage();
}

void TImageFilter::StoreToImage(ImageLibrary::TDecodedImage &image)
{
    image.SetPixels(m_work);
    image.SetFileName(m_fileName);
    // Releases the filter's hold on the pixels, so a full picture is not kept until the next call.
    m_work = QImage();
}

void TImageFilter::Invert(ImageLibrary::TDecodedImage &image)
{
    image.Invert();
}

void TImageFilter::Sepia(ImageLibrary::TDecodedImage &image)
{
    LoadFromImage(image);
    SepiaBitmap(m_work);
    StoreToImage(image);
}

void TImageFilter::Grey(ImageLibrary::TDecodedImage &image)
{
    image.Grey();
}

void TImageFilter::Brightness(ImageLibrary::TDecodedImage &image, int delta)
{
    LoadFromImage(image);
    BrightnessBitmap(m_work, delta);
    StoreToImage(image);
}

} // namespace pelvaro
