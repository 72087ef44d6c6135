/*
 * Holds the crop ratio as a reduced pair of whole numbers, with a mode and flags that are set
 * together with it. A new choice replaces the one before, and 2:3 can be switched against the
 * image's own ratio. RatioValue and ComputeFrame only read this state; a pair containing 0 stands
 * for no ratio.
 */
#include "uimageeditorratiocontroller.h"

#include <cstdlib>
#include <numeric>
#include <utility>

namespace pelvaro {

void TImageEditorAspectRatioController::ReduceRatio(int a, int b, int &shortSide, int &longSide)
{
    const int d = std::gcd(std::abs(a), std::abs(b));
    // The divisor is 0 only when both numbers are 0, where dividing would fail. 3000 and 4500
    // share 1500 and give 2 and 3.
    if (d > 0) {
        a /= d;
        b /= d;
    }
    shortSide = std::min(a, b);
    longSide = std::max(a, b);
}

void TImageEditorAspectRatioController::SetOwnOrientation(int imageHeight, int imageWidth, QObject *chooser,
                                                          TMode mode)
{
    if (imageWidth != 0) {
        const double r = static_cast<double>(imageHeight) / imageWidth;
        // An image 1000 wide and 980 high gives 0.98 and switches to 2:3. The flag is not cleared
        // here, so a 2:3 chosen earlier survives a change of orientation.
        if (r > 0.95 && r < 1.05)
            m_twoThree = true;
    }
    m_chooser = chooser;
    m_mode = mode;
    if (m_twoThree) {
        m_ratioShort = 2;
        m_ratioLong = 3;
    } else {
        ReduceRatio(imageWidth, imageHeight, m_ratioShort, m_ratioLong);
    }
    m_portrait = mode == Portrait;
    m_landscape = mode == Landscape;
    m_freeChosen = false;
    m_squareChosen = false;
}

void TImageEditorAspectRatioController::SetPortrait(int imageHeight, int imageWidth, QObject *chooser)
{
    SetOwnOrientation(imageHeight, imageWidth, chooser, Portrait);
}

void TImageEditorAspectRatioController::SetLandscape(int imageHeight, int imageWidth, QObject *chooser)
{
    SetOwnOrientation(imageHeight, imageWidth, chooser, Landscape);
}

void TImageEditorAspectRatioController::SetSquare(QObject *chooser)
{
    m_chooser = chooser;
    m_mode = Square;
    m_ratioShort = 1;
    m_ratioLong = 1;
    m_portrait = m_landscape = m_twoThree = m_freeChosen = false;
    m_squareChosen = true;
}

void TImageEditorAspectRatioController::SetFree(QObject *chooser)
{
    m_chooser = chooser;
    m_mode = Free;
    m_ratioShort = 0;
    m_ratioLong = 0;
    m_portrait = m_landscape = m_twoThree = m_squareChosen = false;
    m_freeChosen = true;
}

void TImageEditorAspectRatioController::Toggle2to3(int imageHeight, int imageWidth)
{
    if (m_twoThree) {
        m_twoThree = false;
        // Mode and orientation stay as they are. Even a nearly square image gets its own ratio
        // here, until an orientation is set again.
        ReduceRatio(imageWidth, imageHeight, m_ratioShort, m_ratioLong);
        return;
    }
    m_ratioShort = 2;
    m_ratioLong = 3;
    m_twoThree = true;
    m_freeChosen = false;
    m_squareChosen = false;
    // Coming from free or square, no orientation is set, and 2:3 needs one.
    if (!m_portrait && !m_landscape) {
        m_portrait = true;
        m_mode = Portrait;
    }
}

double TImageEditorAspectRatioController::RatioValue() const
{
    return m_ratioShort == 0 || m_ratioLong == 0 ? 0.0 : static_cast<double>(m_ratioShort) / m_ratioLong;
}

bool TImageEditorAspectRatioController::ComputeFrame(const TImageRect &bounds, TImageRect &frame) const
{
    if (m_mode == Free)
        return true;
    TImageCutter cutter;
    if (m_ratioShort > 0 && m_ratioLong > 0)
        cutter.Ratio = static_cast<double>(m_ratioLong) / m_ratioShort;
    // The two enums number their values differently (Portrait is 1 here and 0 in the cutter), so
    // the mode cannot be passed on directly.
    const int orientation = m_mode == Portrait ? TImageCutter::Portrait
        : m_mode == Landscape                  ? TImageCutter::Landscape
                                               : TImageCutter::Square;
    TImageRect rect;
    cutter.GetCutRect(bounds.Width(), bounds.Height(), rect, orientation);
    // The cut is computed from width and height alone, so it still has to be moved to where the
    // bounds begin.
    frame = TImageRect{rect.Left + bounds.Left, rect.Top + bounds.Top, rect.Right + bounds.Left,
                       rect.Bottom + bounds.Top};
    return false;
}

} // namespace pelvaro
