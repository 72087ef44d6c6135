#pragma once

// The image module: the units that need the image libraries (Magick++ and
// MagickCore, exiv2, libtiff and the dozens of libraries those pull in) are
// built into a shared object of the station's own, lib/pelvaro_image.so in the
// program folder. The program opens it on the first image operation that needs
// it, so its start loads none of those libraries; plug-ins and test programs
// link the same units directly instead.
//
// In the program, the functions of uimagelibrary.h, uexiflibrary.h,
// uimageresolutionreader.h and uimagewhole.h (its TIFF check) whose work
// needs the libraries are defined under their own names
// (uimagemoduleclient.cpp) and call the module's own
// definitions through the table below; what needs none of them (format
// sniffing, limits, opening files, the station's own JPEG and PNG code) stays
// in the program. The module resolves everything else it uses (the log, the
// exception classes, the pixel loops) against the program, which exports
// exactly those symbols (cmake: pelvaro_use_image_module), so there is one
// log, one EXIF lock and one set of limits in the process. Exceptions thrown in
// the module reach the program's handlers as their own classes.

#include "system/image/uexiflibrary.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagereduced.h"
#include "system/image/uimageresolutionreader.h"
#include "system/image/uimagewhole.h"

#include <QString>

#include <cstddef>

namespace pelvaro {

namespace ImageModule {

// Changes whenever TFunctions does: a module of another build is refused.
inline constexpr int kInterfaceVersion = 4;

using TImage = ImageLibrary::TDecodedImage;

// The module's functions. Member functions are called on the program's
// objects: program and module share the classes' layout, the module's member
// functions do the work.
struct TFunctions
{
    int version;
    std::size_t size; // sizeof(TFunctions) as the module was built

    void (*InitImageLibrary)();
    QSize (*PingSize)(const QString &path);
    ImageLibrary::Limits (*LimitsInForce)();
    void (*ConvertForUpload)(const QString &source, const QString &target,
                             const ImageLibrary::TUploadConversion &conversion);
    void (*SaveImage)(const TImage &image, const QString &path, int quality, int dpi);

    TImage (*Empty)();
    // Deletes a picture's inside the module made.
    void (*Delete)(TImage::Private *inside);
    TImage (*Read)(const QString &path);
    TImage (*ReadHeader)(const QString &path);
    TImage (*ReadResized)(const QString &path, const QSize &size);
    TImage (*FromImage)(const QImage &image, TImageFormat format);
    TImage (TImage::*Clone)() const;
    bool (TImage::*IsEmpty)() const;
    int (TImage::*Width)() const;
    int (TImage::*Height)() const;
    TImageFormat (TImage::*Kind)() const;
    void (TImage::*SetKind)(TImageFormat format);
    QString (TImage::*FileName)() const;
    void (TImage::*SetFileName)(const QString &fileName);
    void (TImage::*Crop)(const QRect &area);
    void (TImage::*Rotate90)();
    void (TImage::*Resize)(const QSize &size);
    void (TImage::*Blur)(double radius, double sigma);
    void (TImage::*UnsharpMask)(double radius, double sigma, double amount, double threshold);
    void (TImage::*OilPaint)(double radius);
    void (TImage::*Charcoal)(double radius, double sigma);
    void (TImage::*Swirl)(double degrees);
    void (TImage::*GaussianBlur)(double sigma);
    void (TImage::*Invert)();
    void (TImage::*Grey)();
    void (TImage::*ApplyProfile)(const QByteArray &iccProfile);
    QByteArray (TImage::*Profile)(const QString &name) const;
    QImage (TImage::*ToImage)() const;
    QImage (TImage::*ToScreenImage)() const;
    QImage (TImage::*ToScreenImageAt)(const QSize &size) const;
    void (TImage::*SetPixels)(const QImage &image);

    QString (*ReadDateTimeOriginal)(const QString &path);
    ExifLibrary::TExifInfo (*ReadInfo)(const QString &path);
    QString (*ReadColorSpace)(const QString &path);
    ExifLibrary::TCameraInfo (*ReadCameraInfo)(const QString &path);

    void (TImageResolutionReader::*ReadSize)(const QString &fileName);
    void (TImageResolutionReader::*ReadOpenedSize)(const QString &fileName, int fd);

    QSize (*CheckTiffWhole)(int fd, const QString &path);

    QImage (*ReadReduced)(const QString &path, const QSize &box, QSize &fullSize);
};

// The module's file: <program folder>/lib/pelvaro_image.so unless set.
QString ModuleFile();
// Another module file for tests; takes effect unless the module is loaded.
void SetModuleFile(const QString &path);

// Whether the image units can be reached: in the program, whether the
// module's file is in place (it is not opened); where the units are linked
// in, always.
bool Installed();

// Opens the module once (any thread) and returns its functions. A module that
// is missing, cannot be loaded or does not match is logged once, and this
// raises EImageLibraryError with the reason on every call, as a picture the
// library cannot read does.
const TFunctions &Functions();
// Opens the module if it is not open yet; false (logged) when it cannot be.
bool Load();
// Whether the module is open in this process.
bool Loaded();

} // namespace ImageModule

} // namespace pelvaro

// The module's one export.
extern "C" const pelvaro::ImageModule::TFunctions *pelvaro_image_module();
