#pragma once

// Cutting one image to the visible part of its area at print size: the
// layout cutter works out which part of the scaled image shows in the area,
// lets a resize processor load, turn and scale the file and keep that part,
// writes it, and reports where on the page it belongs (turned back for
// portrait pages, its centre turned with the area).

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace pelvaro {

// The smooth scaling of the "stretchblt" method could not get its memory.
class StretchBltFailedException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("StretchBltFailedException"); }
};

// The picture a resize processor decoded (and, for "imagemagick", scaled)
// last, kept for the next cut of the same file at the same turn (and size):
// the pages of a spread cut from one picture decode and scale it once. It
// holds one picture; its owner keeps it for one render (a page layout, the
// two pages of a custom background) and it is freed with it.
class TLayoutCutterCache
{
public:
    void Clear();

    // What the kept picture was made from.
    QString FileName;
    qint64 FileSize = -1;
    qint64 FileModified = 0; // milliseconds since the epoch
    int Rotation = 0;
    QSize TargetSize;        // "imagemagick" only; empty for the others
    TImageResizeProcessor Method = TImageResizeProcessor::ImageMagick;
    // "imagemagick": the turned picture at the target size. The others: the
    // file's kind and profiles (on a single pixel), the pixels in Pixels.
    ImageLibrary::TDecodedImage Picture;
    QImage Pixels;
    int Hits = 0; // cuts served from the kept picture (for tests)

    // Whether the kept picture was made from this file (as it is now) with
    // these parameters.
    bool Holds(const QString &fileName, int rotation, const QSize &targetSize, TImageResizeProcessor method) const;
    // Remembers what the next picture kept is made from.
    void Key(const QString &fileName, int rotation, const QSize &targetSize, TImageResizeProcessor method);
};

class TLayoutCutterImageAbstractProcessor
{
public:
    virtual ~TLayoutCutterImageAbstractProcessor() = default;
    virtual QString ClassName() const = 0;
    // Loads the file, turns it by rotation degrees (quarter turns), scales the
    // whole picture to targetSize and keeps the part visibleRect (coordinates
    // of the scaled picture) in dest, which takes its size. The picture keeps
    // the kind and profiles of the file. Raises on failure.
    virtual void Execute(const QString &fileName, int rotation, const QSize &targetSize, const QRect &visibleRect,
                         ImageLibrary::TDecodedImage &dest) = 0;

    static std::unique_ptr<TLayoutCutterImageAbstractProcessor> Create(TImageResizeProcessor method);

    // Where the decoded picture is taken from and left for the next cut;
    // nullptr: every cut decodes its file.
    TLayoutCutterCache *Cache = nullptr;
    // Whether the picture is left in the cache (it shows on another page too).
    bool KeepInCache = false;
};

// "imagemagick": the library's Lanczos filter, blur 1.0, exactly to the target.
class TLayoutCutterImageMagickProcessor : public TLayoutCutterImageAbstractProcessor
{
public:
    QString ClassName() const override { return QStringLiteral("TLayoutCutterImageMagickProcessor"); }
    void Execute(const QString &fileName, int rotation, const QSize &targetSize, const QRect &visibleRect,
                 ImageLibrary::TDecodedImage &dest) override;
};

// "stretchblt": area-averaging smooth scaling of the source region that
// covers the visible part; enlargements that cannot get their memory at once
// go in steps of at most 1.5.
class TLayoutCutterImageStretchBltProcessor : public TLayoutCutterImageAbstractProcessor
{
public:
    QString ClassName() const override { return QStringLiteral("TLayoutCutterImageStretchBltProcessor"); }
    void Execute(const QString &fileName, int rotation, const QSize &targetSize, const QRect &visibleRect,
                 ImageLibrary::TDecodedImage &dest) override;
    // Tests make the one-call scaling fail as a lack of memory would.
    static void SetFailForTests(bool fail);
};

// "bitmap32": linear resampling of the source region; quarter turns only.
class TLayoutCutterImageBitmap32Processor : public TLayoutCutterImageAbstractProcessor
{
public:
    QString ClassName() const override { return QStringLiteral("TLayoutCutterImageBitmap32Processor"); }
    void Execute(const QString &fileName, int rotation, const QSize &targetSize, const QRect &visibleRect,
                 ImageLibrary::TDecodedImage &dest) override;
};

class TLayoutCutter
{
public:
    // Cuts SourceFilename into DestFilename (format by its extension, written
    // through a temporary name); Done tells whether a file was written.
    void Execute();
    // For a file the caller wrote at its final size: placement only.
    void SetImageData(int left, int top, int width, int height);

    int ImageRotation = 0;
    QString SourceFilename;
    QString DestFilename;
    QPoint Position;
    QSize Size;
    QRect ImageArea; // right and bottom edges at x + width, y + height
    int NewImageWidth = 0;
    int NewImageHeight = 0;
    int ImageLeft = 0;
    int ImageTop = 0;
    bool IsNormalizePortrait = false;
    int JpegQuality = 90;
    // The density a piece written from pixels says (0: Qt's default).
    int Dpi = 0;
    int TemplateHeight = 0;
    int TemplateWidth = 0;
    bool ClipToTemplate = false;
    int AreaRotation = 0;
    bool Done = false;
    // Set when Execute failed in reading or scaling the source (not in writing).
    bool SourceFailed = false;
    bool Correction = true;
    TImageResizeProcessor ResizeProcessor = TImageResizeProcessor::ImageMagick;
    // The decoded picture of an earlier cut of the same file, and the place
    // to leave this one's when the picture reaches beyond the page (another
    // page shows the rest); nullptr: none.
    TLayoutCutterCache *Cache = nullptr;
    // Set by a caller that composes the piece itself (the page renderer): the
    // piece stays in Pixels (32-bit RGB) and no file is written.
    bool KeepInMemory = false;
    QImage Pixels;
    // The source's pixels at print size when they were made here (a text):
    // with KeepInMemory the visible part is cut from them, unturned and
    // unscaled, and SourceFilename is not read.
    QImage SourcePixels;

private:
    void NormalizePortrait();
    void TurnWithArea();
};

// The kind a print file of that name is written as (".png" PNG, ".tif"/".tiff"
// TIFF, ".bmp" BMP, everything else JPEG).
TImageFormat ImageFormatForFileName(const QString &fileName);
// Writes the picture to the file as the kind its name asks for, through a
// temporary name (the picture's profiles kept when the kind is its own).
// With dpi above 0 the file says that density, not the source's.
void SavePrintFile(const ImageLibrary::TDecodedImage &image, const QString &fileName, int quality, int dpi = 0);
// Writes the pixels as PNG, with an alpha channel when the image has one,
// through a temporary name; with dpi above 0 the file says that density.
void SavePngFile(const QImage &image, const QString &fileName, int dpi = 0);
// Writes pixels made here (a composed page, an empty side) as the kind the
// name asks for, through a temporary name; with dpi above 0 the file says
// that density (print files say the print resolution).
void SavePixels(const QImage &image, const QString &fileName, int quality, int dpi = 0);
// Reads a picture through the image library's one reader of customer
// pictures (ImageLibrary::ReadPicturePixels): weighed from its header before
// its data (one beyond the largest picture admitted is refused), JPEG, PNG,
// BMP and GIF through Qt's readers, TIFF through the library. Raises
// EImageLibraryError or EInOutError.
QImage ReadPicture(const QString &fileName);
// Raises (EImageLibraryError, EInOutError) unless the whole picture can be
// read: its kind one the station prints (JPEG, PNG, TIFF, BMP, GIF), its size
// within the image library's limits and its decode within the largest picture
// admitted (both weighed from its header before its data), and all of its picture data there and
// readable (a JPEG or BMP cut short, whose decoders would fill the rest in
// grey, fails like one that cannot be read at all). Answers its pixel size.
// The image library's reader of each kind answers (ImageLibrary::CheckWhole).
// A file found whole is noted by name, size and time, and not read again
// while it stays so.
QSize CheckPictureWhole(const QString &fileName);
// Forgets the files found whole (for tests).
void ForgetPicturesFoundWhole();
// Uninitialised pixels for a picture of that size (32 bits a pixel: RGB32,
// ARGB32 and the like) in memory the kernel may back with huge pages: a page
// or piece is written from end to end, one fault for each 2 MiB instead of
// each 4 KiB. A null image when the memory cannot be had.
QImage NewPixels(const QSize &size, QImage::Format format);

} // namespace pelvaro
