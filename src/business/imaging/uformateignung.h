#pragma once

// How well one index-print layout suits a number of images: how many sheets it
// takes and how many places stay empty.

#include <cstdint>

namespace pelvaro {

class TFormatEignung
{
public:
    // Layouts: 0 "2 x 2", 1 "3 x 2", 2 "5 x 4", 3 "7 x 5".
    static constexpr int kLayoutCount = 4;
    static int Columns(int layout);
    static int Rows(int layout);
    static int PicturesPerSheet(int layout) { return Columns(layout) * Rows(layout); }

    TFormatEignung(std::uint8_t layout, std::int32_t imageCount);

    std::uint8_t Layout() const { return m_layout; }
    std::int32_t ImageCount() const { return m_imageCount; }
    std::int32_t Sheets() const { return m_sheets; }
    std::int32_t EmptyPlaces() const { return m_emptyPlaces; }

    // Sorting: fewer sheets first, then fewer empty places.
    bool operator<(const TFormatEignung &other) const;

    // The best layout for the number of images.
    static std::uint8_t Best(std::int32_t imageCount);

private:
    std::uint8_t m_layout;
    std::int32_t m_imageCount;
    std::int32_t m_sheets;
    std::int32_t m_emptyPlaces;
};

} // namespace pelvaro
