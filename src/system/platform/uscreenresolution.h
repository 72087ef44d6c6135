#pragma once

// A width-by-height pair written width, "x", height ("1920x1080").

#include <QString>

namespace pelvaro {

class TScreenResolution
{
public:
    TScreenResolution() = default;
    // An empty text leaves 0x0; otherwise SetAsString.
    explicit TScreenResolution(const QString &text);
    static TScreenResolution CreateSize(int width, int height);

    // Raises "Value %s is not a valid resolution string [Width]x[Height]" unless the
    // text splits at "x" or "X" into exactly two lines (a trailing separator opens
    // no third line); a part that is no whole number raises EConvertError.
    // "<width>x<height>", each 1 to kMaxSide; raises otherwise.
    void SetAsString(const QString &text);
    static constexpr int kMaxSide = 16384;
    QString GetAsString() const;
    // Width and height both no larger than the other's.
    bool FitsInto(const TScreenResolution &other) const;

    // Takes the pair and answers true, unless the value came from a text (fixed)
    // or already equals the pair: then it stays and the answer is false.
    bool SetSize(int width, int height)
    {
        if (m_fixed || (m_width == width && m_height == height))
            return false;
        m_width = width;
        m_height = height;
        return true;
    }
    // Width or height is not 0.
    bool IsAssigned() const { return m_width != 0 || m_height != 0; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool FixedFromText() const { return m_fixed; }

private:
    int m_height = 0;
    int m_width = 0;
    bool m_fixed = false;
};

} // namespace pelvaro
