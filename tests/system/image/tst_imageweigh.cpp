#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

#include <time.h>

namespace tst_imageweigh {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// The processor time the process has used, in seconds.
double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A JPEG whose frame header says width x height (the data is a small
// picture's: the header alone is judged).
QByteArray JpegSaying(int width, int height)
{
    QByteArray jpeg = test::ScanPerComponentJpeg(16, 16);
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    if (sof < 0)
        return QByteArray();
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

// A picture too large for the station, made into a file.
struct SizeRow
{
    const char *name;
    std::function<bool(const QString &path)> write;
    bool tooLarge; // refused as too large to decode (else beyond the limits)
};

void PrintTo(const SizeRow &row, std::ostream *out)
{
    *out << row.name;
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const SizeRow kSizeRows[] = {
    {"Png16000x16000", [](const QString &p) { return test::WriteBlackPng(p, 16000, 16000); }, true},
    {"Png32000x8000", [](const QString &p) { return test::WriteBlackPng(p, 32000, 8000); }, true},
    {"Gif32768x7812", [](const QString &p) { return WriteBytes(p, test::PaddedGifOnScreen(32768, 7812, 72000)); },
     true},
    {"GifFrame16000x16000OnAScreenOf100x100",
     [](const QString &p) { return WriteBytes(p, test::GifWithFrameOnScreen(100, 100, 16000, 16000, 100000)); },
     true},
    {"Jpeg65000x65000", [](const QString &p) { return WriteBytes(p, JpegSaying(65000, 65000)); }, false},
    // within the dimensions, a pixel a side beyond the largest decode admitted
    {"Jpeg8193x8193", [](const QString &p) { return WriteBytes(p, JpegSaying(8193, 8193)); }, true},
    // a pixel more a side than the largest square a whole decode admits
    {"Png8193x8193", [](const QString &p) { return test::WriteBlackPng(p, 8193, 8193); }, true},
};

// Every way a picture is decoded, each weighing it first.
enum class Way { CheckWhole, LibraryRead, ScaledWhileDecoding, PicturePixels, UploadConversion };

void PrintTo(Way way, std::ostream *out)
{
    switch (way) {
    case Way::CheckWhole: *out << "CheckWhole"; break;
    case Way::LibraryRead: *out << "LibraryRead"; break;
    case Way::ScaledWhileDecoding: *out << "ScaledWhileDecoding"; break;
    case Way::PicturePixels: *out << "PicturePixels"; break;
    case Way::UploadConversion: *out << "UploadConversion"; break;
    }
}

void Decode(Way way, const QString &path, const QString &target)
{
    switch (way) {
    case Way::CheckWhole: ImageLibrary::CheckWhole(path); break;
    case Way::LibraryRead: ImageLibrary::TDecodedImage::Read(path); break;
    // the print's cut, which scales a JPEG or PNG as it decodes
    case Way::ScaledWhileDecoding: ImageLibrary::TDecodedImage::ReadResized(path, QSize(100, 100)); break;
    case Way::PicturePixels: ImageLibrary::ReadPicturePixels(path); break;
    case Way::UploadConversion: ImageLibrary::ConvertForUpload(path, target, {}); break;
    }
}

class PictureTooLarge : public testing::TestWithParam<std::tuple<SizeRow, Way>>
{
};

// A picture beyond the station's limits or beyond the largest decode it
// admits is refused from its header, naming the file, within a small part
// of a processor second: none of its data is read, nothing is decoded and
// nothing is written.
TEST_P(PictureTooLarge, IsRefusedFromItsHeaderWithinAFractionOfAProcessorSecond)
{
    const auto &[row, way] = GetParam();
    InitImageLibrary();
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("picture"));
    ASSERT_TRUE(row.write(path));
    const QString target = dir.file(QStringLiteral("upload.jpg"));
    const double before = ProcessorSeconds();
    try {
        Decode(way, path, target);
        ADD_FAILURE() << "not refused";
    } catch (const EImageLibraryError &e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        const bool tooLarge = dynamic_cast<const ImageLibrary::EImageTooLargeError *>(&e) != nullptr;
        EXPECT_EQ(tooLarge, row.tooLarge) << e.Message().toStdString();
        if (!row.tooLarge) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("Image too large"))) << e.Message().toStdString();
        }
    }
    const double spent = ProcessorSeconds() - before;
    // inflating the 16000 x 16000 PNG's rows alone took two processor seconds
    EXPECT_LT(spent, 0.25) << spent << " s of processor time";
    EXPECT_FALSE(QFile::exists(target));
}

INSTANTIATE_TEST_SUITE_P(ImageWeigh, PictureTooLarge,
                         testing::Combine(testing::ValuesIn(kSizeRows),
                                          testing::Values(Way::CheckWhole, Way::LibraryRead, Way::ScaledWhileDecoding, Way::PicturePixels,
                                                          Way::UploadConversion)),
                         [](const testing::TestParamInfo<std::tuple<SizeRow, Way>> &info) {
                             std::ostringstream way;
                             PrintTo(std::get<1>(info.param), &way);
                             return std::string(std::get<0>(info.param).name) + "_" + way.str();
                         });

// The largest square picture admitted passes the weighing (its decode is
// 8 bytes a pixel within the bound), one pixel more a side does not.
TEST(ImageWeigh, TheLargestAdmittedPictureIsWeighedInAndOnePixelMoreOut)
{
    ScratchDir dir;
    const QString in = dir.file(QStringLiteral("in.png"));
    ASSERT_TRUE(test::WriteBlackPng(in, 8192, 8192));
    EXPECT_EQ(ImageLibrary::WeighDecode(in), QSize(8192, 8192));
    const QString out = dir.file(QStringLiteral("out.png"));
    ASSERT_TRUE(test::WriteBlackPng(out, 8193, 8192));
    EXPECT_THROW(ImageLibrary::WeighDecode(out), ImageLibrary::EImageTooLargeError);
}

// A GIF is weighed by what its decoder makes: a frame reaching beyond its
// screen makes the picture larger than the screen.
TEST(ImageWeigh, AGifIsWeighedByItsFirstFrame)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("frame.gif"), test::GifWithFrameOnScreen(100, 100, 300, 50, 600));
    EXPECT_EQ(ImageLibrary::WeighDecode(path), QSize(300, 100));
    const QString screen = dir.write(QStringLiteral("screen.gif"), test::OnePixelGifOnScreen(40, 30));
    EXPECT_EQ(ImageLibrary::WeighDecode(screen), QSize(40, 30));
}

struct HeaderCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    QSize size;          // weighed at that size
    const char *refused; // else refused with that reason
    bool tooLarge = false;
};

void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeaderWeighed : public testing::TestWithParam<HeaderCase>
{
};

// The weigh reads a header as the decoder reads it: a GIF's frame after the
// bytes a decoder passes over, the first of a TIFF's repeated tags and a size
// of any whole-number type, a PNG's header only as its first chunk and its
// rows against its bytes, a JPEG's coefficients and fourth channel beside its
// pixels. What it cannot size is refused, never read unweighed.
TEST_P(HeaderWeighed, AsItsDecoderReadsIt)
{
    const HeaderCase &c = GetParam();
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("picture"), c.bytes());
    if (!c.refused) {
        EXPECT_EQ(ImageLibrary::WeighDecode(path), c.size);
        return;
    }
    try {
        const QSize size = ImageLibrary::WeighDecode(path);
        ADD_FAILURE() << "weighed at " << size.width() << "x" << size.height();
    } catch (const EImageLibraryError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.refused))) << e.Message().toStdString();
        EXPECT_EQ(dynamic_cast<const ImageLibrary::EImageTooLargeError *>(&e) != nullptr, c.tooLarge);
    }
}

QByteArray SmallPng()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    ImageWeigh, HeaderWeighed,
    testing::Values(
        HeaderCase{"GifFrameAfterAStrayByte", [] { return test::GifWithStrayByte(100, 100, 300, 50, 600); },
                   QSize(300, 100), nullptr},
        HeaderCase{"TiffFirstOfRepeatedSizeTags",
                   [] { return test::TiffOfTags(100, 80, {{256, 4, 100}, {257, 3, 80}, {256, 4, 9000}, {257, 4, 9000}}); },
                   QSize(100, 80), nullptr},
        HeaderCase{"TiffWidthAsLong8", [] { return test::TiffOfTags(60, 40, {{256, 16, 60}, {257, 4, 40}}); },
                   QSize(60, 40), nullptr},
        HeaderCase{"TiffWidthAsSignedShort", [] { return test::TiffOfTags(60, 40, {{256, 8, 60}, {257, 4, 40}}); },
                   QSize(60, 40), nullptr},
        HeaderCase{"TiffWidthAsRational", [] { return test::TiffOfTags(60, 40, {{256, 5, 60}, {257, 4, 40}}); },
                   QSize(), "Image has no size"},
        HeaderCase{"TiffWithoutHeight", [] { return test::TiffOfTags(60, 40, {{256, 4, 60}}); }, QSize(),
                   "Image has no size"},
        HeaderCase{"PngWhoseFirstChunkIsNotItsHeader", [] { return test::PngWithChunkBeforeHeader(SmallPng()); },
                   QSize(), "its first chunk is not a PNG header"},
        HeaderCase{"PngOf8192x8192OverTinyData", [] { return test::PngSayingOverTinyData(8192, 8192); }, QSize(),
                   "Image too large for its data"},
        HeaderCase{"Png", SmallPng, QSize(30, 20), nullptr},
        // 7000 x 7000: 374 MiB of the library's pixels, with a fourth channel
        // 467, and with the coefficients of a progressive file 841; the first
        // two pass that weigh and are refused for their small data
        HeaderCase{"Jpeg7000x7000OverSmallData",
                   [] { return test::JpegWithFrame(test::JpegWithScans(16, 16, 3, test::TJpegScans::Sequential), 7000, 7000); },
                   QSize(), "Image too large for its data"},
        HeaderCase{"CmykJpeg7000x7000OverSmallData",
                   [] { return test::JpegWithFrame(test::JpegWithScans(16, 16, 4, test::TJpegScans::Sequential), 7000, 7000); },
                   QSize(), "Image too large for its data"},
        HeaderCase{"ProgressiveCmykJpeg7000x7000",
                   [] { return test::JpegWithFrame(test::JpegWithScans(16, 16, 4, test::TJpegScans::Progressive), 7000, 7000); },
                   QSize(), "Image too large to decode", true},
        HeaderCase{"JpegWithoutAFrame", [] { return QByteArray("\xff\xd8\xff\xd9", 4); }, QSize(),
                   "its JPEG header gives no size"}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// Qt's readers share one process-wide allocation limit: set by the station
// once, to what it admits, never lowered by a print or anything else. A
// 16-bit picture within what the station admits takes Qt 8 bytes a pixel.
TEST(ImageWeigh, QtsReadersAdmitWhatTheStationAdmits)
{
    ScratchDir dir;
    // 7800 x 8000 at 16 bits a channel: 476 MiB decoded by Qt, more than its own
    // default allows (the library would give 32-bit pixels, half as many bytes)
    const QString path = dir.file(QStringLiteral("large.png"));
    ASSERT_TRUE(test::WriteColourPng(path, 7800, 8000, 16));
    QSize full;
    const QImage image = ImageLibrary::ReadPicturePixels(path, &full);
    EXPECT_EQ(image.size(), QSize(7800, 8000));
    EXPECT_EQ(full, QSize(7800, 8000));
    EXPECT_GT(image.sizeInBytes(), qsizetype(256) << 20);
    EXPECT_NEAR(image.pixelColor(10, 10).red(), 200, 1);
    EXPECT_GE(QImageReader::allocationLimit(), ImageLibrary::QtReaderLimitMiB());
    EXPECT_GE(qint64(ImageLibrary::QtReaderLimitMiB()) << 20, ImageLibrary::kLargestPictureBytes);
}

} // namespace

} // namespace tst_imageweigh
