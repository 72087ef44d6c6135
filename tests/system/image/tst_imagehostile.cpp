#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagereduced.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

namespace tst_imagehostile {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

QByteArray Encoded(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90));
    return bytes;
}

// A GIF of that size written by the image library (Qt writes none).
QByteArray EncodedGif(int width, int height)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("picture.gif"));
    ImageLibrary::SaveImage(ImageLibrary::TDecodedImage::FromImage(QImage::fromData(Encoded(width, height, "PNG")),
                                                                   TImageFormat::Gif),
                            path, 90);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture every way reads: refused (as too large, or as damaged) or
// decoded at `size`.
enum class Answer { Decoded, Damaged, TooLarge };

struct HostileCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    Answer answer;
    QSize size; // when decoded
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

const HostileCase kCases[] = {
    // a card pulled while the camera wrote: 60 % of the file
    {"JpegCutAt60Percent", [] { const QByteArray j = Encoded(400, 300, "JPEG"); return j.left(j.size() * 6 / 10); },
     Answer::Damaged, {}},
    // the camera's thumbnail in its EXIF block is whole, the picture is not
    {"JpegCutAt60PercentWithItsExifThumbnail",
     [] { const QByteArray j = test::JpegWithExifThumbnail(Encoded(400, 300, "JPEG")); return j.left(j.size() * 6 / 10); },
     Answer::Damaged, {}},
    {"JpegWithAnExifThumbnail", [] { return test::JpegWithExifThumbnail(Encoded(400, 300, "JPEG")); },
     Answer::Decoded, QSize(400, 300)},
    {"JpegFrameSaying4000x3000Over100x100",
     [] { return test::JpegWithFrame(Encoded(100, 100, "JPEG"), 4000, 3000); }, Answer::Damaged, {}},
    {"JpegFrameSaying8192x8192Over100x100",
     [] { return test::JpegWithFrame(Encoded(100, 100, "JPEG"), 8192, 8192); }, Answer::Damaged, {}},
    {"ProgressiveJpegCutBetweenScans",
     [] {
         const QByteArray j = test::JpegWithScans(256, 192, 3, test::TJpegScans::Progressive);
         return j.left(test::ScanStarts(j).at(5));
     },
     Answer::Damaged, {}},
    // libjpeg's own progression: ten scans
    {"ProgressiveJpeg", [] { return test::JpegWithScans(256, 192, 3, test::TJpegScans::Progressive); },
     Answer::Decoded, QSize(256, 192)},
    // 1,135 scans, each one more pass over every block of the picture
    {"JpegOfManyScans", [] { return test::JpegWithScans(512, 512, 3, test::TJpegScans::Many); }, Answer::Damaged, {}},
    {"CmykJpeg", [] { return test::JpegWithScans(64, 48, 4, test::TJpegScans::Sequential); }, Answer::Decoded,
     QSize(64, 48)},
    // its pixels, its fourth channel and its coefficients: more than a picture may take
    {"CmykProgressiveJpegSaying8000x8000",
     [] { return test::JpegWithFrame(test::JpegWithScans(64, 48, 4, test::TJpegScans::Progressive), 8000, 8000); },
     Answer::TooLarge, {}},
    {"GifFrameOf11000x11000AfterAStrayByte", [] { return test::GifWithStrayByte(100, 100, 11000, 11000, 47000); },
     Answer::TooLarge, {}},
    {"GifAfterAStrayByte", [] { return test::GifWithStrayByte(1, 1, 1, 1, 200); }, Answer::Decoded, QSize(1, 1)},
    // libtiff keeps the first of a repeated tag
    {"TiffWhoseFirstSizeTagsSay11000x11000",
     [] { return test::TiffOfTags(100, 80, {{256, 4, 11000}, {257, 4, 11000}, {256, 4, 100}, {257, 4, 80}}); },
     Answer::TooLarge, {}},
    {"TiffWhoseRepeatedSizeTagsSay11000x11000",
     [] { return test::TiffOfTags(100, 80, {{256, 4, 100}, {257, 4, 80}, {256, 4, 11000}, {257, 4, 11000}}); },
     Answer::Decoded, QSize(100, 80)},
    {"TiffWithAWidthOf16000AsLong8", [] { return test::TiffOfTags(100, 80, {{256, 16, 16000}, {257, 4, 16000}}); },
     Answer::TooLarge, {}},
    {"TiffWithItsWidthAsLong8", [] { return test::TiffOfTags(60, 40, {{256, 16, 60}, {257, 3, 40}}); },
     Answer::Decoded, QSize(60, 40)},
    {"PalettePngWithIndicesBeyondItsPalette", [] { return test::PalettePng(40, 30, 4, 9); }, Answer::Damaged, {}},
    {"PalettePng", [] { return test::PalettePng(40, 30, 10, 9); }, Answer::Decoded, QSize(40, 30)},
    {"PngSaying8192x8192OverTinyData", [] { return test::PngSayingOverTinyData(8192, 8192); }, Answer::Damaged, {}},
    {"PngWhoseFirstChunkIsNotItsHeader", [] { return test::PngWithChunkBeforeHeader(Encoded(50, 30, "PNG")); },
     Answer::Damaged, {}},
    {"GifCutAt60Percent", [] { const QByteArray g = EncodedGif(120, 90); return g.left(g.size() * 6 / 10); },
     Answer::Damaged, {}},
    {"BmpCutAt60Percent", [] { const QByteArray b = Encoded(120, 90, "BMP"); return b.left(b.size() * 6 / 10); },
     Answer::Damaged, {}},
    {"Jpeg", [] { return Encoded(120, 90, "JPEG"); }, Answer::Decoded, QSize(120, 90)},
};

// Every way the image library reads a customer's picture: the whole check
// (the book's finish), the library's decode (viewer, editor, background,
// cutter, the import that converts), the decode scaled while read (the
// book's cut), the pixels of prints (direct and dye-sublimation print, the
// autofill import, the finish's pages), the read for a screen (thumbnail,
// viewer's first copy, editor preview, index print), the reduced read and the
// upload conversion.
enum class Way { CheckWhole, LibraryRead, ScaledWhileDecoding, PicturePixels, ScreenPicture, Reduced, Upload };

void PrintTo(Way way, std::ostream *out)
{
    static const char *const kNames[] = {"CheckWhole",    "LibraryRead", "ScaledWhileDecoding", "PicturePixels",
                                         "ScreenPicture", "Reduced",     "Upload"};
    *out << kNames[int(way)];
}

// What the way made of the picture: its size (for the reads at a size, the
// picture's own).
QSize Read(Way way, const QString &path, const QString &target)
{
    QSize full;
    switch (way) {
    case Way::CheckWhole: return ImageLibrary::CheckWhole(path);
    case Way::LibraryRead: return ImageLibrary::TDecodedImage::Read(path).Size();
    case Way::ScaledWhileDecoding: {
        const QSize weighed = ImageLibrary::WeighDecode(path);
        EXPECT_EQ(ImageLibrary::TDecodedImage::ReadResized(path, QSize(10, 10)).Size(), QSize(10, 10));
        return weighed;
    }
    case Way::PicturePixels: return ImageLibrary::ReadPicturePixels(path, &full).size();
    case Way::ScreenPicture: ImageLibrary::ReadScreenPicture(path, QSize(20, 20), &full); return full;
    case Way::Reduced: ImageLibrary::ReadReduced(path, QSize(20, 20), full); return full;
    case Way::Upload: {
        ImageLibrary::ConvertForUpload(path, target, {});
        return ImageLibrary::TDecodedImage::Read(target).Size();
    }
    }
    return QSize();
}

class PictureOnEveryWay : public testing::TestWithParam<std::tuple<HostileCase, Way>>
{
public:
    // The library's coders are loaded on their first read: not on the clock.
    static void SetUpTestSuite()
    {
        InitImageLibrary();
        ScratchDir dir;
        for (const char *format : {"JPEG", "PNG", "BMP", "TIFF"})
            ImageLibrary::TDecodedImage::Read(dir.write(QString::fromLatin1(format), Encoded(8, 8, format)));
        ImageLibrary::TDecodedImage::Read(dir.write(QStringLiteral("GIF"), EncodedGif(8, 8)));
    }
};

// A hostile or damaged picture gets one answer on every way it is read:
// refused (too large, or damaged, naming the file) from its header or its
// data, never printed, shown or sent with made-up rows; or decoded at exactly
// the size it was weighed at. Within a processor second.
TEST_P(PictureOnEveryWay, IsRefusedOrDecodedAtItsWeighedSize)
{
    const auto &[c, way] = GetParam();
    InitImageLibrary();
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("picture"), c.bytes());
    const QString target = dir.file(QStringLiteral("upload.jpg"));
    const test::ProcessorClock clock;
    try {
        const QSize size = Read(way, path, target);
        EXPECT_EQ(c.answer, Answer::Decoded) << "decoded at " << size.width() << "x" << size.height();
        EXPECT_EQ(size, c.size);
    } catch (const EImageLibraryError &e) {
        EXPECT_NE(c.answer, Answer::Decoded) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_EQ(ImageLibrary::IsPictureTooLarge(e), c.answer == Answer::TooLarge) << e.Message().toStdString();
        EXPECT_FALSE(ImageLibrary::IsOutOfPictureResources(e)) << e.Message().toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    // the 1,135 scans took 1.2 s, the 8192 x 8192 frame over a small picture's
    // data 13 s and 1 GB, read to its end with its rows made up
    EXPECT_LT(clock.elapsedMs(), 1000) << "ms of processor time";
}

INSTANTIATE_TEST_SUITE_P(ImageHostile, PictureOnEveryWay,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Way::CheckWhole, Way::LibraryRead, Way::ScaledWhileDecoding,
                                                          Way::PicturePixels, Way::ScreenPicture, Way::Reduced,
                                                          Way::Upload)),
                         [](const testing::TestParamInfo<std::tuple<HostileCase, Way>> &info) {
                             std::ostringstream way;
                             PrintTo(std::get<1>(info.param), &way);
                             return std::string(std::get<0>(info.param).name) + "_" + way.str();
                         });

// The customer's words for a refused picture are the same on every way: too
// large, or missing or damaged, the library's English to the log only.
TEST(ImageHostile, ARefusalGivesTheCustomersWords)
{
    ScratchDir dir;
    const QString cut = dir.write(QStringLiteral("cut.jpg"), Encoded(200, 100, "JPEG").left(400));
    const QString large = dir.write(QStringLiteral("large.gif"), test::GifWithStrayByte(100, 100, 11000, 11000, 47000));
    const auto words = [](const QString &path) {
        try {
            ImageLibrary::ReadPicturePixels(path);
        } catch (const std::exception &e) {
            return ImageLibrary::PictureRefusalText(path, e);
        }
        return QString();
    };
    EXPECT_EQ(words(cut), QStringLiteral("Das Bild \"cut.jpg\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt."));
    EXPECT_EQ(words(large), QStringLiteral("Das Bild \"large.gif\" kann nicht gedruckt werden: Es ist zu groß."));
}

} // namespace

} // namespace tst_imagehostile
