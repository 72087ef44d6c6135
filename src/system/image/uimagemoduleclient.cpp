// The program's side of the image module (uimagemodule.h): the image functions
// whose work needs the image libraries, defined under their own names and
// calling the module's definitions. Linked into the program only; plug-ins and
// tests link the module's units directly.
#include "uimagemodule.h"

#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <mutex>
#include <string>

#include <dlfcn.h>

namespace pelvaro {

namespace ImageModule {

namespace {

// Forwards the program's image calls to the module's table, which is fetched through Functions().
// The first call that needs it opens the shared object under a mutex, checks the table and
// publishes it in an atomic pointer; later calls read that pointer without locking. A failed
// opening is remembered with its reason and raised again on each call. Pictures hold an inside
// made by the module and give it back for deletion, and a picture without one is answered here or
// refused before the module is asked.
struct TModule
{
    // Guards file, tried and error, and the opening itself; functions is also read without it.
    std::mutex mutex;
    QString file;                        // empty: the program folder's
    // True after the first attempt, whether it worked or not; only SetModuleFile clears it.
    bool tried = false;
    // Null until a table has passed the checks, and never reset after that.
    std::atomic<const TFunctions *> functions{nullptr};
    QString error;                       // why it could not be opened
};

TModule &Module()
{
    // Constructed on the first call, and once even when several threads arrive together.
    static TModule module;
    return module;
}

QString DefaultFile()
{
    return Platform::ProgramDir() + QStringLiteral("/lib/pelvaro_image.so");
}

// Opens the module; under the module's mutex.
void Open(TModule &m)
{
    // Set before anything can fail, so a failed attempt counts as well.
    m.tried = true;
    const QString file = m.file.isEmpty() ? DefaultFile() : m.file;
    // RTLD_NOW: a symbol the program does not provide fails here, not in the
    // middle of an operation.
    void *handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read at once, since dlerror reports the latest failure only and may return null.
        const char *why = ::dlerror();
        m.error = QStringLiteral("The image module %1 cannot be loaded: %2")
                      .arg(file, QString::fromLocal8Bit(why ? why : "unknown error"));
    } else if (auto entry = reinterpret_cast<const TFunctions *(*)()>(::dlsym(handle, "pelvaro_image_module"));
               !entry) {
        m.error = QStringLiteral("The image module %1 has no entry pelvaro_image_module").arg(file);
    } else if (const TFunctions *f = entry(); !f || f->version != kInterfaceVersion || f->size != sizeof(TFunctions)) {
        // Only version and size are read before the table is accepted, as the entries behind them
        // may differ. An entry that returned null is reported as interface -1 with 0 bytes.
        m.error = QStringLiteral("The image module %1 does not match the program (interface %2, table of %3 bytes; "
                                 "the program's are %4 and %5)")
                      .arg(file)
                      .arg(f ? f->version : -1)
                      .arg(f ? qulonglong(f->size) : 0)
                      .arg(kInterfaceVersion)
                      .arg(qulonglong(sizeof(TFunctions)));
    } else {
        // Stored last, after every check: another thread may use the table the moment it sees the
        // pointer.
        m.functions = f;
        return;
    }
    // The module stays mapped when it was opened: it cannot be unloaded
    // safely once its libraries have started their threads, and a failed one
    // is not retried.
    LogError(m.error);
}

} // namespace

// Takes the mutex, which is not recursive, so it must not be called with the mutex held; Open
// works the path out for itself.
QString ModuleFile()
{
    TModule &m = Module();
    std::lock_guard lock(m.mutex);
    return m.file.isEmpty() ? DefaultFile() : m.file;
}

// An empty path brings back the default file.
void SetModuleFile(const QString &path)
{
    TModule &m = Module();
    std::lock_guard lock(m.mutex);
    // Once the module is open its functions stay in use, so a new path is ignored.
    if (m.functions)
        return;
    m.file = path;
    // Lets the next call try again with the new file, even after an earlier one failed.
    m.tried = false;
    m.error.clear();
}

// True does not promise that Load succeeds: the file may still fail to link or not match.
bool Installed()
{
    return QFileInfo(ModuleFile()).isFile();
}

// Reports a failure by its result where Functions raises. After a failed attempt it returns false
// again without opening or logging anew.
bool Load()
{
    TModule &m = Module();
    std::lock_guard lock(m.mutex);
    if (!m.tried)
        Open(m);
    return m.functions != nullptr;
}

// Takes no lock, so it does not wait for an opening in progress and gives false until that has
// finished.
bool Loaded()
{
    return Module().functions.load() != nullptr;
}

// The first check spares the lock once the module is open. Threads that meet during the opening
// wait at the mutex, then find tried set and use the table, or the error, left by the first.
const TFunctions &Functions()
{
    TModule &m = Module();
    if (const TFunctions *f = m.functions.load(std::memory_order_acquire))
        return *f;
    std::lock_guard lock(m.mutex);
    if (!m.tried)
        Open(m);
    if (const TFunctions *f = m.functions.load())
        return *f;
    throw EImageLibraryError(QStringLiteral("Image library not available\n") + m.error);
}

} // namespace ImageModule

using ImageModule::Functions;

void InitImageLibrary()
{
    Functions().InitImageLibrary();
}

namespace ImageLibrary {

QSize PingSize(const QString &path)
{
    return Functions().PingSize(path);
}

Limits LimitsInForce()
{
    return Functions().LimitsInForce();
}

void ConvertForUpload(const QString &source, const QString &target, const TUploadConversion &conversion)
{
    Functions().ConvertForUpload(source, target, conversion);
}

// In the program a picture's inside is made and deleted by the module only:
// the program holds it and hands it back. A picture made here (the empty one,
// one moved from) has none until the module gives it one.
struct TDecodedImage::Private
{
};

namespace {

[[noreturn]] void NoImage()
{
    throw EImageLibraryError(QStringLiteral("No image\nThe image is empty"));
}

} // namespace

TDecodedImage::TDecodedImage() = default;

TDecodedImage::TDecodedImage(std::unique_ptr<Private> p) : d(std::move(p)) {}

// Released first, so that unique_ptr does not delete the inside as the program's empty struct. An
// inside exists only when the module is open, so Functions() does not raise here.
TDecodedImage::~TDecodedImage()
{
    if (d)
        Functions().Delete(d.release());
}

TDecodedImage::TDecodedImage(TDecodedImage &&other) noexcept : d(std::move(other.d)) {}

// Swapping hands the old inside to the other picture, whose destructor gives it to the module.
// Moving the unique_ptr would delete it here, as the wrong type.
TDecodedImage &TDecodedImage::operator=(TDecodedImage &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

TDecodedImage TDecodedImage::Read(const QString &path)
{
    return Functions().Read(path);
}

TDecodedImage TDecodedImage::ReadHeader(const QString &path)
{
    return Functions().ReadHeader(path);
}

TDecodedImage TDecodedImage::ReadResized(const QString &path, const QSize &size)
{
    return Functions().ReadResized(path, size);
}

TDecodedImage TDecodedImage::FromImage(const QImage &image, TImageFormat format)
{
    return Functions().FromImage(image, format);
}

// A picture without an inside is copied without opening the module.
TDecodedImage TDecodedImage::Clone() const
{
    if (!d)
        return TDecodedImage();
    return (this->*Functions().Clone)();
}

// Having an inside does not mean having pixels: SetKind on an empty picture gives it one, so the
// module is asked.
bool TDecodedImage::IsEmpty() const
{
    return !d || (this->*Functions().IsEmpty)();
}

int TDecodedImage::Width() const
{
    return d ? (this->*Functions().Width)() : 0;
}

int TDecodedImage::Height() const
{
    return d ? (this->*Functions().Height)() : 0;
}

TImageFormat TDecodedImage::Kind() const
{
    return d ? (this->*Functions().Kind)() : TImageFormat::Unknown;
}

// The kind is kept in the inside, so an empty picture first gets one from the module; this can
// raise when the module cannot be opened.
void TDecodedImage::SetKind(TImageFormat format)
{
    if (!d)
        *this = Functions().Empty();
    (this->*Functions().SetKind)(format);
}

QString TDecodedImage::FileName() const
{
    return d ? (this->*Functions().FileName)() : QString();
}

void TDecodedImage::SetFileName(const QString &fileName)
{
    if (!d)
        *this = Functions().Empty();
    (this->*Functions().SetFileName)(fileName);
}

// The operations on the pixels need a picture; an empty one raises as the
// module's own would.
#define PELVARO_ON_PIXELS(call)                                                                                      \
    if (!d)                                                                                                          \
        NoImage();                                                                                                   \
    return (this->*Functions().call)

// The macro ends at the member's name and the arguments follow it. It expands to two statements,
// so it must stand alone in a function's body.
void TDecodedImage::Crop(const QRect &area) { PELVARO_ON_PIXELS(Crop)(area); }
void TDecodedImage::Rotate90() { PELVARO_ON_PIXELS(Rotate90)(); }
void TDecodedImage::Resize(const QSize &size) { PELVARO_ON_PIXELS(Resize)(size); }
void TDecodedImage::Blur(double radius, double sigma) { PELVARO_ON_PIXELS(Blur)(radius, sigma); }
void TDecodedImage::UnsharpMask(double radius, double sigma, double amount, double threshold)
{
    PELVARO_ON_PIXELS(UnsharpMask)(radius, sigma, amount, threshold);
}
void TDecodedImage::OilPaint(double radius) { PELVARO_ON_PIXELS(OilPaint)(radius); }
void TDecodedImage::Charcoal(double radius, double sigma) { PELVARO_ON_PIXELS(Charcoal)(radius, sigma); }
void TDecodedImage::Swirl(double degrees) { PELVARO_ON_PIXELS(Swirl)(degrees); }
void TDecodedImage::GaussianBlur(double sigma) { PELVARO_ON_PIXELS(GaussianBlur)(sigma); }
void TDecodedImage::Invert() { PELVARO_ON_PIXELS(Invert)(); }
void TDecodedImage::Grey() { PELVARO_ON_PIXELS(Grey)(); }
void TDecodedImage::ApplyProfile(const QByteArray &iccProfile) { PELVARO_ON_PIXELS(ApplyProfile)(iccProfile); }
QImage TDecodedImage::ToImage() const { PELVARO_ON_PIXELS(ToImage)(); }
QImage TDecodedImage::ToScreenImage() const { PELVARO_ON_PIXELS(ToScreenImage)(); }
// A table member has one type, so this overload has an entry under a name of its own.
QImage TDecodedImage::ToScreenImage(const QSize &size) const { PELVARO_ON_PIXELS(ToScreenImageAt)(size); }
void TDecodedImage::SetPixels(const QImage &image) { PELVARO_ON_PIXELS(SetPixels)(image); }

#undef PELVARO_ON_PIXELS

// A query, so an empty picture gives empty bytes where the operations above raise.
QByteArray TDecodedImage::Profile(const QString &name) const
{
    return d ? (this->*Functions().Profile)(name) : QByteArray();
}

void SaveImage(const TDecodedImage &image, const QString &path, int quality, int dpi)
{
    // Only a missing inside is refused here; one without pixels is left to the module.
    if (!image.d)
        NoImage();
    Functions().SaveImage(image, path, quality, dpi);
}

} // namespace ImageLibrary

QString ExifLibrary::ReadDateTimeOriginal(const QString &path)
{
    return Functions().ReadDateTimeOriginal(path);
}

ExifLibrary::TExifInfo ExifLibrary::ReadInfo(const QString &path)
{
    return Functions().ReadInfo(path);
}

QString ExifLibrary::ReadColorSpace(const QString &path)
{
    return Functions().ReadColorSpace(path);
}

ExifLibrary::TCameraInfo ExifLibrary::ReadCameraInfo(const QString &path)
{
    return Functions().ReadCameraInfo(path);
}

// Runs on the caller's own reader object, so whatever the module stores in it is there on return.
void TImageResolutionReader::Read(const QString &fileName)
{
    (this->*Functions().ReadSize)(fileName);
}

void TImageResolutionReader::Read(const QString &fileName, int fd)
{
    (this->*Functions().ReadOpenedSize)(fileName, fd);
}

QSize ImageLibrary::CheckTiffWhole(int fd, const QString &path)
{
    return Functions().CheckTiffWhole(fd, path);
}

// fullSize is passed on by reference, so the module writes straight into the caller's variable.
QImage ImageLibrary::ReadReduced(const QString &path, const QSize &box, QSize &fullSize)
{
    return Functions().ReadReduced(path, box, fullSize);
}

} // namespace pelvaro
