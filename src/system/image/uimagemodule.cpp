// The image module's entry (uimagemodule.h): built into lib/pelvaro_image.so
// only, where the version script keeps every other symbol of the module to
// itself, so the addresses below are the module's own definitions.
#include "uimagemodule.h"

#include "udecodedimageprivate.h"

namespace pelvaro::ImageModule {

namespace {

using ImageLibrary::TDecodedImage;

// Fills one constant table with the addresses of the module's own functions and hands it out
// through a single exported function. The program finds that function by name, compares the first
// two entries, version and size, with its own, and from then on makes its calls into the module
// through the table. The two small functions here stand in for what has no address to put there: a
// constructor and the deletion of a picture's inside.
TDecodedImage EmptyImage()
{
    return TDecodedImage();
}

// Runs the real destructor: Private is the complete type here, while the program knows it as an
// empty struct and could not release what it holds.
void DeleteInside(TDecodedImage::Private *inside)
{
    std::default_delete<TDecodedImage::Private>()(inside);
}

// Filled by position, so the order must be that of TFunctions. The compiler misses a swap of
// entries of equal type, such as Blur and Charcoal or Width and Height, and so do the version and
// size. The casts pick one overload each.
const TFunctions kFunctions{
    kInterfaceVersion,
    sizeof(TFunctions),
    &InitImageLibrary,
    &ImageLibrary::PingSize,
    &ImageLibrary::LimitsInForce,
    &ImageLibrary::ConvertForUpload,
    &ImageLibrary::SaveImage,
    &EmptyImage,
    &DeleteInside,
    &TDecodedImage::Read,
    &TDecodedImage::ReadHeader,
    &TDecodedImage::ReadResized,
    &TDecodedImage::FromImage,
    &TDecodedImage::Clone,
    &TDecodedImage::IsEmpty,
    &TDecodedImage::Width,
    &TDecodedImage::Height,
    &TDecodedImage::Kind,
    &TDecodedImage::SetKind,
    &TDecodedImage::FileName,
    &TDecodedImage::SetFileName,
    &TDecodedImage::Crop,
    &TDecodedImage::Rotate90,
    &TDecodedImage::Resize,
    &TDecodedImage::Blur,
    &TDecodedImage::UnsharpMask,
    &TDecodedImage::OilPaint,
    &TDecodedImage::Charcoal,
    &TDecodedImage::Swirl,
    &TDecodedImage::GaussianBlur,
    &TDecodedImage::Invert,
    &TDecodedImage::Grey,
    &TDecodedImage::ApplyProfile,
    &TDecodedImage::Profile,
    &TDecodedImage::ToImage,
    static_cast<QImage (TDecodedImage::*)() const>(&TDecodedImage::ToScreenImage),
    static_cast<QImage (TDecodedImage::*)(const QSize &) const>(&TDecodedImage::ToScreenImage),
    &TDecodedImage::SetPixels,
    &ExifLibrary::ReadDateTimeOriginal,
    &ExifLibrary::ReadInfo,
    &ExifLibrary::ReadColorSpace,
    &ExifLibrary::ReadCameraInfo,
    static_cast<void (TImageResolutionReader::*)(const QString &)>(&TImageResolutionReader::Read),
    static_cast<void (TImageResolutionReader::*)(const QString &, int)>(&TImageResolutionReader::Read),
    &ImageLibrary::CheckTiffWhole,
    &ImageLibrary::ReadReduced,
};

} // namespace

} // namespace pelvaro::ImageModule

// C linkage keeps the name unmangled, as dlsym looks it up by this exact text.
extern "C" __attribute__((visibility("default"))) const pelvaro::ImageModule::TFunctions *pelvaro_image_module()
{
    return &pelvaro::ImageModule::kFunctions;
}
