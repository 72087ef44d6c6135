#pragma once

// The aspect ratio the editor's crop frame is bound to: free, 1:1, the image's
// own ratio in portrait or landscape, or 2:3 in either orientation.

#include "uimagecutter.h"

#include <cstdint>

class QObject;

namespace pelvaro {

class TImageEditorAspectRatioController
{
public:
    enum TMode : std::uint8_t { Free = 0, Portrait = 1, Landscape = 2, Square = 3 };

    void SetPortrait(int imageHeight, int imageWidth, QObject *chooser);
    void SetLandscape(int imageHeight, int imageWidth, QObject *chooser);
    void SetSquare(QObject *chooser);
    void SetFree(QObject *chooser);
    void Toggle2to3(int imageHeight, int imageWidth);

    // Both divided by their greatest common divisor, the smaller first.
    static void ReduceRatio(int a, int b, int &shortSide, int &longSide);

    int RatioShort() const { return m_ratioShort; }
    int RatioLong() const { return m_ratioLong; }
    // Short / long side; 0 when free.
    double RatioValue() const;
    std::uint8_t GetMode() const { return m_mode; }
    QObject *GetChooser() const { return m_chooser; }
    bool Is2to3Active() const { return m_twoThree; }
    bool Is2to3Enabled() const { return !m_freeChosen && !m_squareChosen; }
    bool IsPortrait() const { return m_portrait; }
    bool IsLandscape() const { return m_landscape; }

    void Assign(const TImageEditorAspectRatioController &source) { *this = source; }

    // True in free mode (the frame is left alone); otherwise the frame becomes
    // the largest centred rectangle of the ratio inside the bounds.
    bool ComputeFrame(const TImageRect &bounds, TImageRect &frame) const;

private:
    void SetOwnOrientation(int imageHeight, int imageWidth, QObject *chooser, TMode mode);

    bool m_freeChosen = false;
    bool m_squareChosen = false;
    bool m_twoThree = false;
    bool m_portrait = true;
    bool m_landscape = false;
    QObject *m_chooser = nullptr;
    std::uint8_t m_mode = Free;
    int m_ratioShort = 0;
    int m_ratioLong = 0;
};

} // namespace pelvaro
