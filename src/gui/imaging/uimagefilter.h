#pragma once

// The editor's own pixel filters on 8-bit RGB pictures: invert, sepia, grey,
// brightness and red-eye removal. Every channel result is rounded to the nearest
// (halves to even) and clamped to 0..255.

#include <QImage>
#include <QString>

namespace pelvaro {

namespace ImageLibrary {
class TDecodedImage;
}

class TImageFilter
{
public:
    // On the decoded picture (it keeps its profiles and file name); invert and
    // grey change its own pixels on all cores, the others take its pixels out,
    // apply the formula and put them back. A failure leaves the picture unchanged.
    void Invert(ImageLibrary::TDecodedImage &image);
    void Sepia(ImageLibrary::TDecodedImage &image);
    void Grey(ImageLibrary::TDecodedImage &image);
    void Brightness(ImageLibrary::TDecodedImage &image, int delta);

    // The formulas on a bitmap (converted to 8-bit RGB in place).
    static void InvertBitmap(QImage &bitmap);
    static void SepiaBitmap(QImage &bitmap);
    static void GreyBitmap(QImage &bitmap);
    static void BrightnessBitmap(QImage &bitmap, int delta);
    // Target = source with delta added to every channel (same size).
    static void BrightnessPreview(const QImage &source, QImage &target, int delta);
    // Red-eye removal inside the ellipse inscribed in the bitmap.
    static void RedEye(QImage &bitmap, int level);

private:
    void LoadFromImage(const ImageLibrary::TDecodedImage &image);
    void StoreToImage(ImageLibrary::TDecodedImage &image);

    QImage m_work;
    QString m_fileName;
};

} // namespace pelvaro
