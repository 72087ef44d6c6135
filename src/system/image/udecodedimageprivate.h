#pragma once

// The inside of a decoded picture, shared by the units of the image-library
// boundary (uimagelibrary.cpp, udecodedimageeffects.cpp, the image module's
// entry uimagemodule.cpp) and by nothing else but their tests.

#include "system/image/uimagelibrary.h"

#include <Magick++.h>

#include <cstring>

namespace pelvaro::ImageLibrary {

// Whether the library's report says it could not get memory, map or disk for
// pixels (its resource-limit and pixel-cache errors), not that a picture is
// wrong.
inline bool IsResourceFailure(MagickCore::ExceptionType severity)
{
    const int kind = static_cast<int>(severity) % 100;
    return severity >= MagickCore::ErrorException
        && (kind == MagickCore::ResourceLimitError % 100 || kind == MagickCore::CacheError % 100);
}

// Raises the library's report: EImageLibraryResourceError when it ran out of
// resources, EImageLibraryError otherwise.
[[noreturn]] inline void RaiseLibraryError(MagickCore::ExceptionType severity, const QString &message)
{
    if (IsResourceFailure(severity))
        throw EImageLibraryResourceError(message);
    throw EImageLibraryError(message);
}

// A picture of columns x rows made from 8-bit values in the order of map
// ("RGB", "RGBA", "I", "CMYK", ...), as the library's ConstituteImage makes
// it: the map's letters set transparency (A, O) and the colour space (CMYK,
// I, a single letter: grey), and the pixels are cleared before the values go
// in, so what the map leaves out (the opacity of "RGB") is opaque rather than
// whatever the memory held. Null with the reason in the exception when its
// pixels cannot be had. (The library's own function goes on with a picture it
// has just freed when it cannot get the pixels, and stops the process on an
// assertion.)
inline MagickCore::Image *NewPicture(size_t columns, size_t rows, const char *map, const void *pixels,
                                     MagickCore::ExceptionInfo *ex)
{
    MagickCore::Image *image = MagickCore::AcquireImage(nullptr);
    if (!image)
        return nullptr;
    image->depth = 8;
    const size_t length = std::strlen(map);
    for (size_t i = 0; i < length; ++i) {
        switch (map[i]) {
        case 'A': case 'a': case 'O': case 'o':
            image->matte = MagickCore::MagickTrue;
            break;
        case 'C': case 'c': case 'M': case 'm': case 'Y': case 'y': case 'K': case 'k':
            image->colorspace = MagickCore::CMYKColorspace;
            break;
        case 'I': case 'i':
            image->colorspace = MagickCore::GRAYColorspace;
            break;
        default:
            if (length == 1)
                image->colorspace = MagickCore::GRAYColorspace;
            break;
        }
    }
    if (!MagickCore::SetImageExtent(image, columns, rows) || !MagickCore::ResetImagePixels(image, &image->exception)
        || !MagickCore::ImportImagePixels(image, 0, 0, columns, rows, map, MagickCore::CharPixel, pixels)) {
        MagickCore::InheritException(ex, &image->exception);
        if (ex->severity < MagickCore::ErrorException)
            MagickCore::ThrowMagickException(ex, GetMagickModule(), MagickCore::ResourceLimitError,
                                             "MemoryAllocationFailed", "`%s'", "NewPicture");
        MagickCore::DestroyImage(image);
        return nullptr;
    }
    return image;
}

struct TDecodedImage::Private
{
    MagickCore::Image *image = nullptr;
    TImageFormat format = TImageFormat::Unknown;
    QString fileName;

    ~Private()
    {
        if (image)
            MagickCore::DestroyImageList(image);
    }

    const MagickCore::Image *Require() const
    {
        if (!image)
            throw EImageLibraryError(QStringLiteral("No image\nThe image is empty"));
        return image;
    }

    // Puts the result of an operation in the picture's place, or raises with the
    // library's report and leaves the picture as it was.
    void Replace(MagickCore::Image *result, const MagickCore::ExceptionInfo *ex, const char *operation)
    {
        const MagickCore::ExceptionInfo *worst = ex;
        if (result && result->exception.severity > worst->severity)
            worst = &result->exception;
        if (!result || worst->severity >= MagickCore::ErrorException) {
            if (result)
                MagickCore::DestroyImageList(result);
            QString reason = QString::fromLocal8Bit(worst->reason ? worst->reason : "");
            QString description = QString::fromLocal8Bit(worst->description ? worst->description : "");
            if (reason.isEmpty())
                reason = pelvaro::Format("%s failed", QString::fromLatin1(operation));
            if (description.isEmpty())
                description = fileName;
            RaiseLibraryError(worst->severity, reason + u'\n' + description);
        }
        MagickCore::DestroyImageList(image);
        image = result;
    }

    // A copy sharing nothing the original would see change.
    MagickCore::Image *CloneOf(MagickCore::ExceptionInfo *ex) const
    {
        return MagickCore::CloneImage(Require(), 0, 0, MagickCore::MagickTrue, ex);
    }
};

// Whether JPEG pictures are decoded and encoded straight through libjpeg
// where they can be (the default), or always by the library's own coder; and
// how many stripes the direct encoder codes at once (0: by the cores). For
// tests that hold the two against each other.
void SetDirectJpeg(bool on);
bool DirectJpeg();
void SetJpegStripes(int stripes);
// How many JPEG pictures were decoded, and how many encoded, straight through
// libjpeg in this process.
int JpegsReadDirectly();
int JpegsWrittenDirectly();

// The 8-bit values of count pixels (components 1: red alone, 3: red, green,
// blue), rounded as the library rounds; and back, opaque, as the library
// spreads 8-bit values (grey: red = green = blue). On the vector units.
void PixelsToChars(const MagickCore::PixelPacket *pixels, size_t count, int components, unsigned char *to);
void CharsToPixels(const unsigned char *from, size_t count, int components, MagickCore::PixelPacket *pixels);

// Clears the picture's page geometry (its canvas size and offset).
void ResetPage(MagickCore::Image *image);

// How many pictures TDecodedImage::ReadResized scaled while decoding them in
// this process (the others were decoded whole first).
int ResizedWhileDecoding();

} // namespace pelvaro::ImageLibrary
