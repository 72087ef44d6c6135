#pragma once

// A width and a height: of an image in pixels or of a print format in
// centimetres, with the portrait turn and the conversion to print pixels.

#include <QRect>
#include <QString>
#include <functional>

namespace pelvaro {

class TImageSize
{
public:
    TImageSize() = default;
    TImageSize(int width, int height) : m_height(height), m_width(width) {}

    // Width and height, taken as centimetres, become pixels at the print
    // resolution: value / 2.54 * dpi, rounded to the nearest (halves to even).
    // Without an argument the process-wide print resolution is used.
    void CmToPixel();
    void CmToPixel(int dpi);
    // Swaps when wider than high; afterwards width <= height.
    void MakePortrait();
    // Undoes MakePortrait (or Swap): back to the size before, swapped cleared.
    void RestoreOrientation();
    void Swap();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetWidth(int w) { m_width = w; }
    void SetHeight(int h) { m_height = h; }
    bool Swapped() const { return m_swapped; }

    // The print resolution in dots per inch. The settings root installs a provider
    // that answers from the system settings; without one it is 300.
    static int PrintDpi();
    static void SetPrintDpiProvider(std::function<int()> provider); // nullptr restores 300
    static constexpr int kDefaultPrintDpi = 300;

    // Copies width and height (not the portrait turn).
    void Assign(const TImageSize &other);
    // The size of a rectangle.
    static TImageSize CreateFromRect(const QRect &rect);
    // "640x480": the integers before and after the first "x". Raises
    // EConvertError naming the text when there is no "x" or a part is no integer.
    static TImageSize CreateFromString(const QString &text);

private:
    int m_height = 0;
    int m_width = 0;
    bool m_swapped = false;
};

} // namespace pelvaro
