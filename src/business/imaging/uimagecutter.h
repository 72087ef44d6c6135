#pragma once

// Centred crops to an aspect ratio: a whole file cut in place, and the largest
// centred rectangle of a ratio inside an area (the editor's crop frame).

#include <QString>

namespace pelvaro {

// A rectangle given by its edges; right and bottom lie just outside it.
struct TImageRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    bool operator==(const TImageRect &) const = default;
};

class TImageCutter
{
public:
    enum TOrientation : int { Portrait = 0, Landscape = 1, Square = 2 };

    // Long side / short side. A ratio below 1 counts as its inverse.
    double Ratio = 1.5;

    // Cuts the file in place, centred, to the ratio; a file already in the ratio
    // (to two decimals) stays untouched. The picture is written back as the kind
    // it was read as, with the quality the system settings give for its
    // extension (90 without a settings root), through a temporary file, so the old file stays whole when
    // writing fails. Raises "Bild <file> konnte nicht in <ratio>  konvertiert
    // werden" when neither side can be cut, the image library's errors otherwise.
    void CutFile(const QString &fileName) const;

    // The largest centred rectangle of the ratio inside width x height.
    void GetCutRect(int width, int height, TImageRect &rect, int orientation) const;

private:
    double EffectiveRatio() const;
};

} // namespace pelvaro
