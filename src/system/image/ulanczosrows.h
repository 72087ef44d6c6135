#pragma once

// The arithmetic of the print files' Lanczos resize, row by row, in single
// precision on the vector units. The weights come from the image library's
// own filter (worked out once a picture in double precision); the sums are
// made in floats on the 16-bit scale the library works in, three values a
// pixel (red, green, blue), and rounded to 16 bits only at the end. Used by
// the resize that filters a picture's rows as they are decoded
// (TDecodedImage::ReadResized); internal to the image library and its tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelvaro::ImageLibrary {

// One axis of a resize: for every target position the first source position
// it reads, how many it reads, and their weights (`stride` a position).
struct TFilterAxis
{
    std::vector<std::ptrdiff_t> first;
    std::vector<int> count;
    std::vector<float> weights;
    std::size_t stride = 0;
};

// Floats a row of `pixels` pixels needs: three a pixel and one more, which
// the filter along a row may read (never uses) after the last pixel.
inline std::size_t FilterRowFloats(std::size_t pixels)
{
    return 3 * pixels + 1;
}

// 8-bit values of `count` pixels (components 1: grey, spread to red, green
// and blue; 3: red, green, blue) as three floats a pixel on the 16-bit scale
// (a value v becomes 257 v, as the library spreads 8 bits).
void CharsToFilterRow(const unsigned char *from, std::size_t count, int components, float *to);

// One row filtered along its columns: `in` holds the source row (three floats
// a pixel, FilterRowFloats long), `out` receives targetWidth pixels.
void FilterRowAlong(const TFilterAxis &axis, const float *in, float *out, std::size_t targetWidth);

// One target row filtered across the rows: out[k] is the weighted sum of
// rows[i][k] with the weights of target position `target` (rows[0] is the
// first row it reads), for k below `values`.
void FilterRowsAcross(const TFilterAxis &axis, std::size_t target, const float *const *rows, std::size_t values,
                      float *out);

// The floats rounded to whole 16-bit values in place, clamped to 0..65535:
// the first pass's picture, as the library keeps it between its passes.
void FilterRowRound(float *values, std::size_t count);

// The floats rounded to the nearest 16-bit value, clamped to 0..65535.
void FilterRowToWords(const float *from, std::size_t count, std::uint16_t *to);

} // namespace pelvaro::ImageLibrary
