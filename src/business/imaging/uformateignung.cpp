/*
 * Finds the index-print layout for a number of pictures. The constructor works out sheets and
 * empty places for one layout, and Best ranks all layouts by these with operator<.
 */
#include "uformateignung.h"

#include <algorithm>
#include <vector>

namespace pelvaro {

namespace {
constexpr int kColumns[TFormatEignung::kLayoutCount] = {2, 3, 5, 7};
constexpr int kRows[TFormatEignung::kLayoutCount] = {2, 2, 4, 5};

int Clamp(int layout)
{
    // A layout out of range is treated as the nearest valid one.
    return std::clamp(layout, 0, TFormatEignung::kLayoutCount - 1);
}
} // namespace

int TFormatEignung::Columns(int layout)
{
    return kColumns[Clamp(layout)];
}

int TFormatEignung::Rows(int layout)
{
    return kRows[Clamp(layout)];
}

TFormatEignung::TFormatEignung(std::uint8_t layout, std::int32_t imageCount)
    : m_layout(layout), m_imageCount(imageCount)
{
    const int perSheet = PicturesPerSheet(layout);
    // Rounds up: 7 pictures at 6 per sheet give (7 + 5) / 6 = 2 sheets and 12 - 7 = 5 empty
    // places.
    m_sheets = (imageCount + perSheet - 1) / perSheet;
    m_emptyPlaces = perSheet * m_sheets - imageCount;
}

bool TFormatEignung::operator<(const TFormatEignung &other) const
{
    if (m_sheets != other.m_sheets)
        return m_sheets < other.m_sheets;
    return m_emptyPlaces < other.m_emptyPlaces;
}

std::uint8_t TFormatEignung::Best(std::int32_t imageCount)
{
    std::vector<TFormatEignung> all;
    for (int layout = 0; layout < kLayoutCount; ++layout)
        all.emplace_back(static_cast<std::uint8_t>(layout), imageCount);
    // Five pictures choose layout 1, with one sheet and one empty place. For 0 pictures all
    // layouts tie, and the stable sort keeps layout 0.
    std::stable_sort(all.begin(), all.end());
    return all.front().Layout();
}

} // namespace pelvaro
