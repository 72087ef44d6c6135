/*
 * Does the arithmetic of a two-pass resize on rows of floats. CharsToFilterRow widens 8-bit
 * pixels, FilterRowAlong filters such a row to the target width, and FilterRowsAcross sums several
 * rows into one target row, both passes taking their weights from a TFilterAxis. FilterRowRound
 * and FilterRowToWords clamp as they round, since weighted sums can leave 0..65535. Nothing is
 * kept between calls, so the caller owns the buffers and their sizes.
 */
#include "ulanczosrows.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelvaro::ImageLibrary {

__attribute__((target_clones("avx2", "default"))) void CharsToFilterRow(const unsigned char *from, std::size_t count,
                                                                         int components, float *to)
{
    if (components == 1) {
        for (std::size_t x = 0; x < count; ++x) {
            // 255 becomes 257 * 255 = 65535, the top of the 16-bit scale, and a float holds all
            // these whole numbers exactly.
            const float v = 257.0f * static_cast<float>(from[x]);
            to[3 * x] = v;
            to[3 * x + 1] = v;
            to[3 * x + 2] = v;
        }
    } else {
        for (std::size_t k = 0; k < 3 * count; ++k)
            to[k] = 257.0f * static_cast<float>(from[k]);
    }
    // The four-float loads in FilterRowAlong reach this float at the last pixel, so it must exist
    // and hold a defined value.
    to[3 * count] = 0.0f;
}

void FilterRowAlong(const TFilterAxis &axis, const float *in, float *out, std::size_t targetWidth)
{
#if defined(__SSE2__)
    // A pixel's three values and the next pixel's first in one register: the
    // fourth lane is summed too and thrown away (the next pixel's store
    // overwrites it, the last one's lands in the row's spare float).
    std::size_t x = 0;
    for (; x + 2 <= targetWidth; x += 2) {
        const float *w = &axis.weights[x * axis.stride];
        const float *v = &axis.weights[(x + 1) * axis.stride];
        const float *p = in + 3 * axis.first[x];
        const float *q = in + 3 * axis.first[x + 1];
        const int n = axis.count[x];
        const int m = axis.count[x + 1];
        // Neighbouring targets may read different numbers of source pixels: the shared steps run
        // together, then at most one of the two loops below finishes the longer sum.
        const int both = std::min(n, m);
        __m128 a = _mm_setzero_ps();
        __m128 b = _mm_setzero_ps();
        int i = 0;
        for (; i < both; ++i) {
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(p + 3 * i)));
            b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(v[i]), _mm_loadu_ps(q + 3 * i)));
        }
        for (int j = i; j < n; ++j)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[j]), _mm_loadu_ps(p + 3 * j)));
        for (int j = i; j < m; ++j)
            b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(v[j]), _mm_loadu_ps(q + 3 * j)));
        // The order matters: for x = 0 the first store fills out[0..3] and the second out[3..6],
        // replacing the stray fourth lane with the next pixel's red.
        _mm_storeu_ps(out + 3 * x, a);
        _mm_storeu_ps(out + 3 * x + 3, b);
    }
    // An odd width leaves one pixel. Its store reaches out[3 * targetWidth], so out too needs
    // FilterRowFloats(targetWidth) floats.
    for (; x < targetWidth; ++x) {
        const float *w = &axis.weights[x * axis.stride];
        const float *p = in + 3 * axis.first[x];
        __m128 a = _mm_setzero_ps();
        for (int i = 0; i < axis.count[x]; ++i)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(p + 3 * i)));
        _mm_storeu_ps(out + 3 * x, a);
    }
#else
    for (std::size_t x = 0; x < targetWidth; ++x) {
        const float *w = &axis.weights[x * axis.stride];
        const float *p = in + 3 * axis.first[x];
        float red = 0.0f, green = 0.0f, blue = 0.0f;
        for (int i = 0; i < axis.count[x]; ++i, p += 3) {
            red += w[i] * p[0];
            green += w[i] * p[1];
            blue += w[i] * p[2];
        }
        out[3 * x] = red;
        out[3 * x + 1] = green;
        out[3 * x + 2] = blue;
    }
#endif
}

__attribute__((target_clones("avx2", "default"))) void FilterRowsAcross(const TFilterAxis &axis, std::size_t target,
                                                                         const float *const *rows, std::size_t values,
                                                                         float *out)
{
    const float *w = &axis.weights[target * axis.stride];
    const int n = axis.count[target];
    // A block of sums stays in the registers while every row adds to it.
    constexpr std::size_t kBlock = 64;
    // k counts floats, not pixels: with 200 values the blocks start at 0, 64 and 128, and the loop
    // after them does 192 to 199.
    std::size_t k = 0;
    for (; k + kBlock <= values; k += kBlock) {
        float sums[kBlock] = {};
        for (int i = 0; i < n; ++i) {
            const float weight = w[i];
            const float *r = rows[i] + k;
            for (std::size_t j = 0; j < kBlock; ++j)
                sums[j] += weight * r[j];
        }
        for (std::size_t j = 0; j < kBlock; ++j)
            out[k + j] = sums[j];
    }
    for (; k < values; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += w[i] * rows[i][k];
        out[k] = sum;
    }
}

__attribute__((target_clones("avx2", "default"))) void FilterRowRound(float *values, std::size_t count)
{
    // Adding 0.5 and cutting off the fraction rounds to nearest: 1234.6 gives 1235, -3.2 gives 0.
    // The clamp comes before the conversion, which is undefined for floats outside the integer's
    // range.
    for (std::size_t k = 0; k < count; ++k)
        values[k] = static_cast<float>(static_cast<std::int32_t>(std::clamp(values[k] + 0.5f, 0.0f, 65535.0f)));
}

__attribute__((target_clones("avx2", "default"))) void FilterRowToWords(const float *from, std::size_t count,
                                                                         std::uint16_t *to)
{
    for (std::size_t k = 0; k < count; ++k) {
        const float v = std::clamp(from[k] + 0.5f, 0.0f, 65535.0f);
        to[k] = static_cast<std::uint16_t>(v);
    }
}

} // namespace pelvaro::ImageLibrary
