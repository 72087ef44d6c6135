// The image functions as the station program calls them: through the image
// module it opens on the first operation that needs the image libraries. This
// test program is built as the station is (the module's client linked, the
// station's symbols the module uses exported) and opens the staged module.
#include "business/log_capture.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uexiflibrary.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagemodule.h"
#include "system/image/uimagereduced.h"
#include "system/image/uimageresolutionreader.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

#include <dlfcn.h>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_imagemodule {

using namespace pelvaro;
using pelvaro::ImageLibrary::TDecodedImage;

namespace {

QString StagedModule()
{
    return test::programDir() + QStringLiteral("/lib/pelvaro_image.so");
}

QString WritePicture(const test::ScratchDir &dir, const QString &name, const char *format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    const QString path = dir.file(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// The class of the exception the call raised, as the caller's handlers see it.
QString CaughtAs(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EImageLibraryError &) {
        return QStringLiteral("EImageLibraryError");
    } catch (const EInOutError &) {
        return QStringLiteral("EInOutError");
    } catch (const Exception &e) {
        return QStringLiteral("Exception ") + e.ClassName();
    } catch (...) {
        return QStringLiteral("something else");
    }
    return QStringLiteral("nothing");
}

} // namespace

// First in this file: a module that is open already cannot be swapped.
TEST(ImageModule, AMissingOrBrokenModuleFailsTheOperationAsADamagedPictureDoes)
{
    if (ImageModule::Loaded()) {
        GTEST_SKIP() << "the module is open in this process";
    }
    test::ScratchDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("a.jpg"), "JPG");
    const QString broken = dir.write(QStringLiteral("lib/pelvaro_image.so"), "not a shared object");
    struct Case
    {
        const char *name;
        QString file;
        const char *reason;
    };
    const Case cases[] = {
        {"missing", dir.file(QStringLiteral("lib/none.so")), "cannot be loaded"},
        {"not a shared object", broken, "cannot be loaded"},
        {"another library", QStringLiteral("libz.so.1"), "has no entry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        ImageModule::SetModuleFile(c.file);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                TDecodedImage::Read(picture);
                ADD_FAILURE() << "no error";
            } catch (const EImageLibraryError &e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Image library not available\n")))
                    << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
            }
        }
        EXPECT_THROW(ImageLibrary::PingSize(picture), EImageLibraryError);
        EXPECT_EQ(log.CountLines(QLatin1String(c.reason)), 1) << "logged once";
        EXPECT_FALSE(ImageModule::Loaded());
        // What needs no module still works.
        EXPECT_EQ(ImageLibrary::SniffFileFormat(picture), TImageFormat::Jpeg);
    }
    ImageModule::SetModuleFile(QString());
}

TEST(ImageModule, OpensOnTheFirstOperationThatNeedsTheLibraryAndWorksThroughIt)
{
    ImageModule::SetModuleFile(StagedModule());
    test::ScratchDir dir;
    const QString jpeg = WritePicture(dir, QStringLiteral("a.jpg"), "JPG");

    // Sniffing, limits and an empty picture need no module.
    EXPECT_EQ(ImageLibrary::SniffFileFormat(jpeg), TImageFormat::Jpeg);
    EXPECT_EQ(ImageLibrary::ResourceLimits().maxWidth, 32768);
    TDecodedImage empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Size(), QSize(0, 0));
    EXPECT_EQ(empty.Kind(), TImageFormat::Unknown);
    EXPECT_THROW(empty.Crop(QRect(0, 0, 1, 1)), EImageLibraryError);
    EXPECT_THROW(ImageLibrary::SaveImage(empty, dir.file(QStringLiteral("e.jpg")), 90), EImageLibraryError);
    TDecodedImage emptyCopy = empty.Clone();
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_FALSE(ImageModule::Loaded()) << "loaded before it was needed";

    TDecodedImage picture = TDecodedImage::Read(jpeg);
    EXPECT_TRUE(ImageModule::Loaded());
    EXPECT_EQ(picture.Size(), QSize(40, 30));
    EXPECT_EQ(picture.Kind(), TImageFormat::Jpeg);
    EXPECT_EQ(picture.FileName(), jpeg);
    picture.Crop(QRect(10, 5, 20, 10));
    picture.Rotate90();
    EXPECT_EQ(picture.Size(), QSize(10, 20));
    picture.Invert();
    const QColor inverted = picture.ToImage().pixelColor(5, 5);
    EXPECT_NEAR(inverted.red(), 55, 6);
    EXPECT_NEAR(inverted.green(), 215, 6);
    EXPECT_NEAR(inverted.blue(), 245, 6);

    // Moved and cloned pictures keep their pixels; the moved-from one is empty.
    TDecodedImage moved = std::move(picture);
    EXPECT_TRUE(picture.IsEmpty());
    TDecodedImage copy = moved.Clone();
    copy.Resize(QSize(5, 10));
    EXPECT_EQ(moved.Size(), QSize(10, 20));
    picture = std::move(copy);
    EXPECT_EQ(picture.Size(), QSize(5, 10));

    // An empty picture named here gets its inside from the module.
    empty.SetFileName(QStringLiteral("named.png"));
    EXPECT_EQ(empty.FileName(), QStringLiteral("named.png"));
    EXPECT_TRUE(empty.IsEmpty());

    const QString saved = dir.file(QStringLiteral("saved.jpg"));
    ImageLibrary::SaveImage(moved, saved, 90, 300);
    EXPECT_EQ(ImageLibrary::PingSize(saved), QSize(10, 20));
    TImageResolutionReader reader;
    reader.Read(saved);
    EXPECT_EQ(QSize(reader.Width(), reader.Height()), QSize(10, 20));
    EXPECT_FALSE(ExifLibrary::ReadInfo(jpeg).HasExif);
    EXPECT_FALSE(ExifLibrary::ReadCameraInfo(jpeg).HasExif);

    const QString upload = dir.file(QStringLiteral("upload.jpg"));
    ImageLibrary::TUploadConversion conversion;
    conversion.Size = QSize(20, 15);
    ImageLibrary::ConvertForUpload(jpeg, upload, conversion);
    EXPECT_EQ(ImageLibrary::PingSize(upload), QSize(20, 15));
}

TEST(ImageModule, ErrorsRaisedInTheModuleReachTheCallersHandlersAsTheirOwnClasses)
{
    ImageModule::SetModuleFile(StagedModule());
    test::ScratchDir dir;
    const QString damaged = dir.write(QStringLiteral("damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'x'));
    const QString text = dir.write(QStringLiteral("text.jpg"), "just some words, no picture");
    const QString missing = dir.file(QStringLiteral("missing.jpg"));
    const QString tiff = dir.write(QStringLiteral("damaged.tif"), QByteArray("II*\0", 4) + QByteArray(16, '\xFF'));
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *caught;
    };
    const Case cases[] = {
        {"damaged JPEG", [&] { TDecodedImage::Read(damaged); }, "EImageLibraryError"},
        {"no picture", [&] { TDecodedImage::Read(text); }, "EImageLibraryError"},
        {"missing file", [&] { TDecodedImage::Read(missing); }, "EInOutError"},
        {"size of a damaged JPEG", [&] { TImageResolutionReader().Read(damaged); }, "EImageLibraryError"},
        {"size of a missing file", [&] { TImageResolutionReader().Read(missing); }, "EInOutError"},
        {"upload of a damaged JPEG",
         [&] { ImageLibrary::ConvertForUpload(damaged, dir.file(QStringLiteral("u.jpg")), {}); },
         "EImageLibraryError"},
        {"EXIF of a damaged TIFF", [&] { ExifLibrary::ReadInfo(tiff); }, "Exception Exception"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaughtAs(c.call), QLatin1String(c.caught));
    }
    EXPECT_TRUE(ImageModule::Loaded());
}

// The whole-picture check of a TIFF needs libtiff, in the module: through it
// a whole one (with a tag libtiff warns about) gives its size and one cut
// short raises the library's error, as the units linked in do.
TEST(ImageModule, TheWholePictureCheckOfATiffWorksThroughIt)
{
    ImageModule::SetModuleFile(StagedModule());
    test::ScratchDir dir;
    const QString tagged = dir.write(QStringLiteral("tagged.tif"), test::StripTiff(60, 40, true));
    const QString cut = dir.write(QStringLiteral("cut.tif"), test::StripTiff(60, 40, true).left(4000));
    EXPECT_EQ(TDecodedImage::Read(tagged).Size(), QSize(60, 40));
    EXPECT_EQ(ImageLibrary::CheckWhole(tagged), QSize(60, 40));
    EXPECT_EQ(CaughtAs([&] { ImageLibrary::CheckWhole(cut); }), QLatin1String("EImageLibraryError"));
    EXPECT_TRUE(ImageModule::Loaded());
}

// A TIFF's thumbnail picture needs libtiff too: through the module, after the
// library has read a TIFF in this process (its process-wide handlers in
// place), a tagged TIFF comes reduced and one cut short raises the library's
// error.
TEST(ImageModule, ATiffsReducedPictureWorksThroughIt)
{
    ImageModule::SetModuleFile(StagedModule());
    test::ScratchDir dir;
    const QString tagged = dir.write(QStringLiteral("tagged.tif"), test::StripTiff(600, 400, true));
    const QString cut = dir.write(QStringLiteral("cut.tif"), test::StripTiff(600, 400, true).left(4000));
    EXPECT_EQ(TDecodedImage::Read(tagged).Size(), QSize(600, 400));
    QSize full;
    EXPECT_EQ(ImageLibrary::ReadReduced(tagged, QSize(100, 100), full).size(), QSize(100, 67));
    EXPECT_EQ(full, QSize(600, 400));
    EXPECT_EQ(CaughtAs([&] { ImageLibrary::ReadReduced(cut, QSize(100, 100), full); }),
              QLatin1String("EImageLibraryError"));
    EXPECT_TRUE(ImageModule::Loaded());
}

// A PNG's reduced read (libpng a row at a time) through the module: made,
// and a PNG cut short refused with the library's error.
TEST(ImageModule, APngsReducedPictureWorksThroughIt)
{
    ImageModule::SetModuleFile(StagedModule());
    test::ScratchDir dir;
    const QString whole = dir.file(QStringLiteral("whole.png"));
    ASSERT_TRUE(test::WriteColourPng(whole, 600, 400, 8));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString cut = dir.write(QStringLiteral("cut.png"), in.readAll().left(300));
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(whole, QSize(100, 100), full);
    EXPECT_EQ(reduced.size(), QSize(100, 67));
    EXPECT_EQ(full, QSize(600, 400));
    EXPECT_EQ(reduced.pixel(10, 30), qRgb(200, 0, 0)); // the left half red
    EXPECT_EQ(reduced.pixel(90, 30), qRgb(0, 0, 200)); // the right half blue
    EXPECT_EQ(CaughtAs([&] { ImageLibrary::ReadReduced(cut, QSize(100, 100), full); }),
              QLatin1String("EImageLibraryError"));
    EXPECT_TRUE(ImageModule::Loaded());
}

// The module logs into the program's one log. Here the image library is set
// up before the module's first call, which the module reports.
TEST(ImageModule, TheModuleLogsIntoTheProgramsLog)
{
    if (ImageModule::Loaded()) {
        GTEST_SKIP() << "the module is open in this process";
    }
    ImageModule::SetModuleFile(StagedModule());
    void *core = ::dlopen("libMagickCore-6.Q16.so.6", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(core, nullptr) << ::dlerror();
    using Genesis = void (*)(const char *, int);
    auto genesis = reinterpret_cast<Genesis>(::dlsym(core, "MagickCoreGenesis"));
    ASSERT_NE(genesis, nullptr);
    genesis(nullptr, 0);
    test::LogCapture log;
    InitImageLibrary();
    EXPECT_EQ(log.CountLines(QStringLiteral("Image library already set up in this process")), 1) << log.Text().toStdString();
}

} // namespace tst_imagemodule
