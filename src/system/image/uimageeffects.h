#pragma once

// The editor's pixel effects on 8-bit values, on all cores: a separable
// Gaussian blur and the per-pixel colour formulas. They work row by row
// through a reader and a writer, so the decoded picture is changed in its own
// pixels (TDecodedImage::GaussianBlur, Invert, Grey) without a copy of it.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pelvaro::ImageEffects {

// Fills rgb (3 bytes a pixel, width pixels) with row y.
using TRowReader = std::function<void(int y, unsigned char *rgb)>;
// Takes the new values of row y.
using TRowWriter = std::function<void(int y, const unsigned char *rgb)>;

// How many pixels on each side the blur of this spread looks at (4 sigma:
// the weights left out add up to less than a hundredth of a level).
int GaussianReach(double sigma);

// Gaussian blur of 8-bit RGB rows (edges repeat the border pixels), on all
// cores in bands of rows, with one rounding at the end: every value lies
// within one level of the exact Gaussian of the same reach. Each row is read
// before it is written, and rows are read from several threads at once, so the
// writer may change the very pixels the reader reads. sigma <= 0 leaves the
// rows as they are (nothing is read or written).
void GaussianBlurRows(int width, int height, double sigma, const TRowReader &read, const TRowWriter &write);

// The same on a bitmap (converted to 8-bit RGB in place).
void GaussianBlur(QImage &bitmap, double sigma);

// The colour formulas on one pixel's 8-bit values.
inline void InvertPixel(int &r, int &g, int &b)
{
    r = 255 - r;
    g = 255 - g;
    b = 255 - b;
}
// 0.3 R + 0.59 G + 0.11 B, halves to even, on all three, as computed in
// doubles. In hundredths the sum is a whole number; rounded from there it is
// the doubles' result except where it ends in exactly a half, which the
// doubles (0.3 and the others not being exact) may see a little above or below.
inline void GreyPixel(int &r, int &g, int &b)
{
    const int hundredths = 30 * r + 59 * g + 11 * b;
    int v = (hundredths + 50) / 100;
    if (hundredths % 100 == 50)
        v = static_cast<int>(std::nearbyint(0.3 * r + 0.59 * g + 0.11 * b)); // ties to even
    r = g = b = std::clamp(v, 0, 255);
}

// Runs rows(from, to) over [0, height) in bands on all cores (one band for
// small pictures).
void InBands(int width, int height, const std::function<void(int from, int to)> &rows);

} // namespace pelvaro::ImageEffects
