#pragma once

// Thumbnails of image files, drawn quickly into a QImage.
//
// JPEG files are decoded at a reduced scale (the decoder's DCT scaling, never below
// a quarter), or from the thumbnail stored in their EXIF data when asked (only
// for a picture weighed and whose data is whole, as every other read takes
// it); TIFF files are reduced by the image library while they are read; other
// kinds go through Qt's readers. A picture whose data is damaged or cut short
// gets no thumbnail: it raises as the print refuses it. The kind of a file is decided by its
// name as the order screens always did (".jpg", ".jpeg", ".jif" are JPEG), but
// the decoder is chosen by the file's first bytes.
//
// The cart draws its tiles with it (90 x 90, grey, smooth, not enlarged, not
// centred), the index prints their cells (centred on white, smooth).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;

namespace pelvaro {

class TImageThumbnailer
{
public:
    // Draws the thumbnail of the file into the bitmap; width and height receive the
    // pixel size of the image (not of the thumbnail). True when something was
    // drawn; false without a bitmap. Errors raise "TImageThumbnailer.MakeThumbFromFile".
    static bool MakeThumbFromFile(const QString &fileName, QImage *bitmap, int maxWidth, int maxHeight, bool centre,
                                  const QColor &background, bool enlarge, bool smooth, bool useExifThumbnail,
                                  int &width, int &height);
    // The same drawing steps for a picture that is already loaded.
    static bool MakeThumbFromBitmap(const QImage &source, QImage *target, int maxWidth, int maxHeight, bool centre,
                                    const QColor &background, bool enlarge, bool smooth);

    // The EXIF tags of a JPEG stream whose EXIF segment follows the start-of-image
    // marker directly, as "$<TAG in hex>=<value>" lines. The stream is left at 0.
    // Every offset and count is checked against the EXIF segment.
    static bool ReadExifTags(QIODevice &stream, QStringList &tags);
    static bool ReadExifTags(const QByteArray &bytes, QStringList &tags);
    // The embedded JPEG thumbnail, decoded; a null image when there is none.
    // With one, the picture itself is weighed and its data checked as every
    // read of it is (CheckPicture), which raises for a picture too large, cut
    // short or damaged; with TPictureCheck::ByCaller the data is left to the
    // caller's CheckPicture, before the thumbnail's answer stands (the file
    // list shows the thumbnail at once and takes it back when the check
    // refuses the picture).
    // reach, when valid: a thumbnail that reaches neither its width nor its
    // height is not used (null, and the picture not checked).
    enum class TPictureCheck { Now, ByCaller };
    static QImage ReadExifThumbnail(const QString &fileName, QStringList &tags, const QSize &reach = QSize(),
                                    TPictureCheck check = TPictureCheck::Now);
    // Weighs the picture and checks its data as every read of it does
    // (ImageLibrary::WeighDecode, CheckDataBeforeDecode: a JPEG's scans read
    // at an eighth of its size); raises what those raise.
    static void CheckPicture(const QString &fileName);
    // The value of a tag in such a list ("$A002"), empty when absent.
    static QString TagValue(const QStringList &tags, const QString &name);

    // The picture for the box, through the image library's one read of a
    // customer's picture for a screen (ImageLibrary::ReadScreenPicture: a JPEG
    // reduced by libjpeg, a TIFF and an opaque PNG that is not interlaced
    // while they are read, other kinds whole). fullSize receives the image's
    // own size.
    static QImage LoadPicture(const QString &fileName, int maxWidth, int maxHeight, QSize &fullSize);
    // 1, 2 or 4: the smallest DCT scale whose picture still covers the box, never
    // below a quarter (the file list's loader allows an eighth).
    static int JpegScaleDenominator(int width, int height, int maxWidth, int maxHeight, int maxDenominator = 4);
    static bool IsJpegName(const QString &fileName);
    static bool IsMetafileName(const QString &fileName);

    // The drawing steps.
    static QRect CalcThumbRect(int width, int height, int maxWidth, int maxHeight, bool centre, bool enlarge);
    static void PrepareBitmap(QImage &bitmap, int width, int height, const QColor &colour);
    static void DrawGraphic(const QImage &graphic, QImage &bitmap, const QRect &rect, bool smooth);
};

} // namespace pelvaro
