#pragma once

// The image library boundary: one set-up per process and the header-only size
// query that every part of the station uses for customer images.
//
// Customer images are untrusted. Only the kinds the station works with are ever
// handed to the decoder (JPEG, PNG, TIFF, BMP, GIF), and the kind is decided by
// the file's first bytes, never by its name: the decoder is named explicitly, so a
// file cannot pick another one. Everything else is refused before decoding.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

#include "system/uexception.h"

class QFile;
class QImage;

namespace pelvaro {

enum class TImageFormat { Unknown, Jpeg, Png, Tiff, Bmp, Gif };

// An error of the image library: the message is its reason and description,
// joined by a line break.
class EImageLibraryError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EImageLibraryError"); }
};

// The library could not get the memory, map or disk for a picture's pixels
// (its limits hold for the whole process, shared by every thread working on
// pictures): no fault of the picture, the work that needed it fails.
class EImageLibraryResourceError : public EImageLibraryError
{
public:
    using EImageLibraryError::EImageLibraryError;
    QString ClassName() const override { return QStringLiteral("EImageLibraryResourceError"); }
};

// Sets the image library up once per process: initialisation, the coder policy
// (only the kinds above, no delegates, no indirect reads), resource limits and a
// cap on its own threads. Programs call it at start, tests in their set-up; every
// function here calls it as well, so forgetting it is harmless.
void InitImageLibrary();

namespace ImageLibrary {

// The kind of image the bytes start with (at least the first 12 bytes are needed).
TImageFormat SniffFormat(const QByteArray &head);
// The kind of the file's content; raises EInOutError when it cannot be read.
TImageFormat SniffFileFormat(const QString &path);
// "JPEG", "PNG", "TIFF", "BMP", "GIF", or the empty text.
QString FormatName(TImageFormat format);

// Pixel size of an image file read from its header only. Warnings of the library
// are ignored; its errors raise EImageLibraryError. A file whose content is not one
// of the accepted kinds raises EImageLibraryError without reaching the decoder.
QSize PingSize(const QString &path);

// Opens a file for reading only when it is a regular file (links to one are
// followed; a FIFO, a device or a folder is refused without blocking). Returns
// the descriptor; raises EInOutError.
int OpenRegularFile(const QString &path);
// The same, opened into the (closed) QFile, which owns the descriptor then.
void OpenRegularFile(const QString &path, QFile &file);
// True when a picture of that size is within the limits below: at least one
// pixel a side, at most the limits' width, height and pixels.
bool WithinLimits(qint64 width, qint64 height);
// Raises EImageLibraryError when a reported size is not within the limits
// (no pixel on a side, or more than the limits below).
void CheckDimensions(qint64 width, qint64 height, const QString &path);

// A GIF paints its whole screen from its frames, yet its header alone may
// announce a screen of any size: decoding one whose pixels its bytes could
// never have coded (beyond a megapixel, more than LZW's best of a few
// thousand pixels a byte) would take time and memory for nothing of the
// file's. Raises EImageLibraryError naming the file; head: the file's first
// bytes (the screen is bytes 6 to 9), fileBytes: its size.
void CheckGifScreen(const QByteArray &head, qint64 fileBytes, const QString &path);

// The limits set at start (for reports and tests).
struct Limits
{
    qint64 memoryBytes;
    qint64 mapBytes;
    qint64 diskBytes;
    qint64 maxWidth;
    qint64 maxHeight;
    qint64 maxAreaPixels;
    int threads;
};
Limits ResourceLimits();
// The limits the library actually applies (its policy files could cap them lower).
Limits LimitsInForce();
// For tests, linked with the library itself: its memory, map and disk limits
// made a few kilobytes, as if other work held them all (true), or the
// station's again (false).
void StarveForTests(bool starved);
// Writes the library's policy file with the station's limits into a private
// folder and names it in the environment; once a process. The program calls it
// before its other threads start; InitImageLibrary calls it too.
void InstallPolicyFolder();
// The folder also holds the library's temporary files (pixels it does not
// hold in memory), and a file the process keeps locked while it runs. Removes
// the folders of processes that have ended without removing their own (ended
// from outside, or crashed), with the library's temporary files in them; only
// what the station and the library put there is removed, a folder holding
// anything else stays. InstallPolicyFolder calls it first.
void RemoveEndedProcessesFolders();

// How an image is prepared for the lab: colour profile, size, quality, format.
struct TUploadConversion
{
    QString ProfileFile;     // ICC profile to convert into; empty: none
    QSize Size;              // new size in pixels (Lanczos, blur 1.0); empty: unchanged
    int Quality = 90;        // compression quality
    bool Jpeg2000 = false;   // JPEG 2000 instead of JPEG
};

// Reads the source (kind from its first bytes, as PingSize), applies the
// conversion and writes the result to the target through a temporary name in
// the target's folder. Warnings of the library are ignored; its errors raise
// EImageLibraryError, file errors EInOutError. The source is never changed.
void ConvertForUpload(const QString &source, const QString &target, const TUploadConversion &conversion);

// A picture decoded by the library: the first frame of a file, with the kind it
// was read as and everything the file carried besides the pixels (EXIF, colour
// profiles, resolution). Every change works on a copy and takes its place only
// when it succeeded, so a failing operation leaves the picture as it was.
class TDecodedImage
{
public:
    TDecodedImage();
    ~TDecodedImage();
    TDecodedImage(TDecodedImage &&other) noexcept;
    TDecodedImage &operator=(TDecodedImage &&other) noexcept;
    TDecodedImage(const TDecodedImage &) = delete;
    TDecodedImage &operator=(const TDecodedImage &) = delete;

    // Reads the first frame of the file. The kind comes from the file's first
    // bytes and its decoder is named explicitly; the file is read through the
    // descriptor it was opened with, so nothing in its name is interpreted.
    // Warnings of the library are ignored, its errors raise EImageLibraryError.
    static TDecodedImage Read(const QString &path);
    // What the file carries besides its pixels (its kind, profiles and
    // resolution) on a picture of one white pixel, read from the header
    // without decoding the pixels (as Read, the file's size within the limits);
    // SetPixels then gives it pixels made elsewhere.
    static TDecodedImage ReadHeader(const QString &path);
    // Read followed by Resize to the size (when it differs), with the same
    // pixels; a JPEG is filtered row by row as it is decoded, so neither the
    // decoded picture nor the resize's intermediate one is held whole. A JPEG
    // whose picture data is cut short or damaged (a scan missing included)
    // raises EImageLibraryError, where Read would fill the rest in grey: what
    // this gives is the file's own picture, read in that one decode.
    static TDecodedImage ReadResized(const QString &path, const QSize &size);
    // A picture of the pixels (formats without alpha are read as RGB); the
    // file name stays empty until set.
    static TDecodedImage FromImage(const QImage &image, TImageFormat format);

    TDecodedImage Clone() const;
    bool IsEmpty() const;
    int Width() const;
    int Height() const;
    QSize Size() const { return QSize(Width(), Height()); }
    // The kind the picture was read as; it is written as that kind again.
    TImageFormat Kind() const;
    // The kind the picture is written as from now on (a TIFF kept as a JPEG).
    void SetKind(TImageFormat format);
    // The file the picture was read from (or the name given to it).
    QString FileName() const;
    void SetFileName(const QString &fileName);

    // The part (x, y, width, height in pixels) becomes the whole picture; the
    // area must lie inside the picture and must not be empty.
    void Crop(const QRect &area);
    // A quarter turn clockwise.
    void Rotate90();
    // Scales the picture to exactly the given size (aspect not kept) with the
    // Lanczos filter and blur 1.0; both sides must be at least one pixel and
    // within the library's limits. Profiles, kind and file name are kept.
    void Resize(const QSize &size);
    // The library's own effects with its parameters.
    void Blur(double radius, double sigma);
    void UnsharpMask(double radius, double sigma, double amount, double threshold);
    void OilPaint(double radius);
    void Charcoal(double radius, double sigma);
    void Swirl(double degrees);
    // The station's own effects on the 8-bit values, on all cores, in the
    // picture's own pixels (uimageeffects.h): a Gaussian blur of the given
    // spread (pictures of more than 8 bits a channel or with transparency get
    // the library's blur), the colours inverted, grey (0.3 R + 0.59 G + 0.11 B).
    void GaussianBlur(double sigma);
    void Invert();
    void Grey();
    // Converts the pixels with a colour profile (ICC) given as bytes.
    void ApplyProfile(const QByteArray &iccProfile);
    // The profile stored under the name ("icc", "exif", ...), empty when none.
    QByteArray Profile(const QString &name) const;

    // The pixels as 8-bit RGB.
    QImage ToImage() const;
    // The pixels as 32-bit RGB (0xffRRGGBB), the form smooth scaling works in.
    QImage ToScreenImage() const;
    // The same at exactly the given size, as a screen shows the picture: a
    // reduction takes each screen pixel as the mean of the picture's pixels it
    // covers, read where they lie on all cores, so the picture is never copied
    // whole; an enlargement (or a picture in another colour space or with
    // transparency) is the copy above smoothly scaled.
    QImage ToScreenImage(const QSize &size) const;
    // Replaces the pixels by those of the image (any size) and keeps the
    // profiles, the kind and the file name.
    void SetPixels(const QImage &image);

    struct Private;

private:
    friend void SaveImage(const TDecodedImage &image, const QString &path, int quality, int dpi);
    explicit TDecodedImage(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// Writes the picture as the kind it was read as, with the given compression
// quality (1..100), keeping its EXIF and colour profiles. The library encodes
// into memory; the bytes are written to a temporary file in the target's folder,
// flushed to disk and renamed over the target, so a crash or a full disk leaves
// the old file or the new one, never half of one. With dpi above 0 the file
// says that density (pixels per inch, in every header of the kind that holds
// one, EXIF included) instead of the picture's own. Raises EImageLibraryError
// when the library cannot encode, EInOutError when the file cannot be written.
void SaveImage(const TDecodedImage &image, const QString &path, int quality, int dpi = 0);

} // namespace ImageLibrary

} // namespace pelvaro
