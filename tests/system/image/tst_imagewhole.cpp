#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tst_imagewhole {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

QByteArray Encoded(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 0, 0));
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, qRgb(0, 0, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90));
    return bytes;
}

// A GIF of a frame of frameWidth x 1 pixels on a screen as large, whose
// codes (minimum code size 2) are the two bytes given.
QByteArray GifWithCodes(int frameWidth, const char codes[2])
{
    QByteArray gif("GIF89a");
    gif += char(frameWidth);
    gif += QByteArray("\0\x01\0\x80\0\0", 6);
    gif += QByteArray("\xff\0\0\0\0\xff", 6);
    gif += QByteArray("\x2c\0\0\0\0", 5);
    gif += char(frameWidth);
    gif += QByteArray("\0\x01\0\0", 4);
    gif += QByteArray("\x02\x02", 2) + QByteArray(codes, 2) + QByteArray("\0;", 2);
    return gif;
}

// A TIFF with the private tag whose data lies past the file's end (its
// entry is the directory's last: at 8 + 2 + 10 * 12, its offset 8 further).
QByteArray TiffWithTagPastItsEnd()
{
    QByteArray tiff = test::StripTiff(60, 40, true);
    const qint64 past = tiff.size() + 100;
    for (int i = 0; i < 4; ++i)
        tiff[138 + i] = char((past >> (8 * i)) & 0xff);
    return tiff;
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

struct WholeCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    QSize size;          // found whole at that size
    const char *refused; // else refused with that reason
};

void PrintTo(const WholeCase &c, std::ostream *out)
{
    *out << c.name;
}

class PictureWhole : public testing::TestWithParam<WholeCase>
{
};

// Every kind is read through the station's own reader of it: a whole
// picture gives its size, one cut short or damaged where a decoder would
// fill in the rest is refused naming the file, whatever its size.
TEST_P(PictureWhole, IsFoundWholeOrRefusedNamingTheFile)
{
    const WholeCase &c = GetParam();
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("picture"), c.bytes());
    if (!c.refused) {
        EXPECT_EQ(ImageLibrary::CheckWhole(path), c.size);
        return;
    }
    try {
        const QSize size = ImageLibrary::CheckWhole(path);
        ADD_FAILURE() << "found whole at " << size.width() << "x" << size.height();
    } catch (const EImageLibraryError &e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.refused))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
}

QByteArray Png()
{
    return Encoded(50, 30, "PNG");
}

QByteArray Jpeg()
{
    return Encoded(50, 30, "JPEG");
}

QByteArray Bmp()
{
    return Encoded(50, 30, "BMP");
}

INSTANTIATE_TEST_SUITE_P(
    ImageWhole, PictureWhole,
    testing::Values(
        WholeCase{"CleanTiff", [] { return test::StripTiff(60, 40, false); }, QSize(60, 40), nullptr},
        WholeCase{"TiffWithAPrivateTag", [] { return test::StripTiff(60, 40, true); }, QSize(60, 40), nullptr},
        WholeCase{"TiffCutInItsStrips", [] { return test::StripTiff(60, 40, true).left(4000); }, QSize(),
                  "Premature end of data"},
        WholeCase{"TiffCutInItsDirectory", [] { return test::StripTiff(60, 40, false).left(60); }, QSize(),
                  "Image cannot be read"},
        WholeCase{"Png", Png, QSize(50, 30), nullptr},
        WholeCase{"PngCutToAThird", [] { return Png().left(Png().size() / 3); }, QSize(), "Image cannot be read"},
        WholeCase{"PngWithDamagedData", [] { return Flipped(Png(), Png().indexOf("IDAT") + 20); }, QSize(),
                  "Image cannot be read"},
        WholeCase{"Jpeg", Jpeg, QSize(50, 30), nullptr},
        WholeCase{"JpegCutToAThird", [] { return Jpeg().left(Jpeg().size() / 3); }, QSize(), "JPEG"},
        WholeCase{"Bmp", Bmp, QSize(50, 30), nullptr},
        WholeCase{"BmpCutToAThird", [] { return Bmp().left(Bmp().size() / 3); }, QSize(), "Premature end of data"},
        WholeCase{"GifOfAPixel", [] { return test::OnePixelGifOnScreen(1, 1); }, QSize(1, 1), nullptr},
        WholeCase{"GifWithoutTrailer", [] { return test::OnePixelGifOnScreen(1, 1).chopped(1); }, QSize(),
                  "Premature end of data"},
        WholeCase{"GifWhoseFrameEndsEarly", [] { return GifWithCodes(2, "\x44\x01"); }, QSize(),
                  "paints 1 of its first frame's 2 pixels"},
        WholeCase{"GifWithACodeNotYetMade", [] { return GifWithCodes(2, "\xc4\x0b"); }, QSize(),
                  "has the code 7 before it was made"},
        WholeCase{"GifScreenBeyondItsData", [] { return test::OnePixelGifOnScreen(32768, 7812); }, QSize(),
                  "Image too large for its data"},
        // its screen passes the weighing against its bytes, but not what
        // decoding it would take (ImageWholeDecode below): refused from the
        // header, before its data is read
        WholeCase{"GifScreenPaddedTo72000Bytes", [] { return test::PaddedGifOnScreen(32768, 7812, 72000); },
                  QSize(), "Image too large to decode"},
        // a frame larger than its screen is what a decoder makes: weighed so
        WholeCase{"GifFrameLargerThanItsScreen",
                  [] { return test::GifWithFrameOnScreen(100, 100, 16000, 16000, 100000); }, QSize(),
                  "Image too large to decode"},
        WholeCase{"GifFrameLargerThanItsBytesPaint",
                  [] { return test::GifWithFrameOnScreen(100, 100, 16000, 16000, 2000); }, QSize(),
                  "Image too large for its data"},
        // a TIFF's tag data is read whole, not only its strips
        WholeCase{"TiffWithAPrivateTagPastItsEnd", TiffWithTagPastItsEnd, QSize(),
                  "the data of its tag 65000 at bytes"},
        WholeCase{"PaletteTiff", [] { return test::PaletteTiff(30, 20, false); }, QSize(30, 20), nullptr},
        WholeCase{"PaletteTiffCutInItsColourTable", [] { return test::PaletteTiff(30, 20, true); }, QSize(),
                  "the data of its tag 320 at bytes"},
        WholeCase{"JpegInTiff", [] { return test::JpegInTiff(64, 64, 16); }, QSize(64, 16), nullptr},
        // a last strip whose JPEG is taller than the rows left: libtiff takes the rows it needs
        WholeCase{"JpegInTiffWhoseLastStripIsTaller", [] { return test::JpegInTiff(64, 64, 16, 12); }, QSize(64, 12),
                  nullptr},
        WholeCase{"JpegInTiffWiderThanItsJpeg", [] { return test::JpegInTiff(32768, 64, 16); }, QSize(),
                  "JPEG strip/tile size"},
        WholeCase{"EmptyFile", [] { return QByteArray(); }, QSize(), "Empty file"},
        WholeCase{"NoPicture", [] { return QByteArray("just some text, no picture"); }, QSize(),
                  "Unsupported image format"}),
    [](const testing::TestParamInfo<WholeCase> &info) { return std::string(info.param.name); });

struct PrefixCase
{
    const char *name;
    std::function<QByteArray()> bytes;
};

void PrintTo(const PrefixCase &c, std::ostream *out)
{
    *out << c.name;
}

class PicturePrefixes : public testing::TestWithParam<PrefixCase>
{
};

// Every beginning of a whole picture of each kind, and the whole picture with
// any one of its first bytes changed, is answered with a size within the
// limits or the library's refusal, never anything else; a file of less than
// half of the picture's bytes (its data cut) is refused.
TEST_P(PicturePrefixes, AreAnsweredWithASizeOrARefusal)
{
    const QByteArray whole = GetParam().bytes();
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("picture"));
    const auto answer = [&path](const QByteArray &bytes) -> std::optional<QSize> {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        try {
            return ImageLibrary::CheckWhole(path);
        } catch (const EImageLibraryError &) {
            return std::nullopt;
        } catch (const EInOutError &) {
            return std::nullopt;
        }
    };
    ASSERT_TRUE(answer(whole).has_value());
    const qsizetype step = whole.size() / 400 + 1;
    for (qsizetype n = 0; n < whole.size(); n += step) {
        const std::optional<QSize> size = answer(whole.left(n));
        if (size) {
            EXPECT_TRUE(ImageLibrary::WithinLimits(size->width(), size->height())) << n;
        }
        if (n < whole.size() / 2) {
            EXPECT_FALSE(size.has_value()) << "found whole with " << n << " of " << whole.size() << " bytes";
        }
    }
    for (qsizetype at = 0; at < std::min<qsizetype>(whole.size(), 64); ++at)
        for (const char value : {'\0', '\x7f', '\xff'}) {
            QByteArray changed = whole;
            changed[at] = value;
            if (const std::optional<QSize> size = answer(changed)) {
                EXPECT_TRUE(ImageLibrary::WithinLimits(size->width(), size->height())) << at;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    ImageWhole, PicturePrefixes,
    testing::Values(PrefixCase{"Tiff", [] { return test::StripTiff(60, 40, true); }}, PrefixCase{"Png", Png},
                    PrefixCase{"Jpeg", Jpeg}, PrefixCase{"Bmp", Bmp},
                    PrefixCase{"Gif", [] { return test::PaddedGifOnScreen(40, 40, 600); }}),
    [](const testing::TestParamInfo<PrefixCase> &info) { return std::string(info.param.name); });

// The image library's TIFF reader sets libtiff's process-wide handlers for
// its own reads; the check reads TIFFs with handlers of its own, so a
// library read followed by checks of TIFFs (one with a tag libtiff warns
// about, one cut short) on the same thread leaves the process running and
// each answer right, again and again.
TEST(ImageWholeTiff, ChecksAfterTheLibrarysOwnReadsKeepTheProcessAlive)
{
    ScratchDir dir;
    const QString tagged = dir.write(QStringLiteral("tagged.tif"), test::StripTiff(60, 40, true));
    const QString clean = dir.write(QStringLiteral("clean.tif"), test::StripTiff(30, 20, false));
    const QString cut = dir.write(QStringLiteral("cut.tif"), test::StripTiff(60, 40, true).left(4000));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ImageLibrary::TDecodedImage::Read(tagged).Size(), QSize(60, 40));
        EXPECT_EQ(ImageLibrary::CheckWhole(tagged), QSize(60, 40));
        EXPECT_THROW(ImageLibrary::CheckWhole(cut), EImageLibraryError);
        EXPECT_EQ(ImageLibrary::TDecodedImage::Read(clean).Size(), QSize(30, 20));
        EXPECT_EQ(ImageLibrary::CheckWhole(clean), QSize(30, 20));
        EXPECT_EQ(ImageLibrary::CheckWhole(tagged), QSize(60, 40));
    }
}

// What a whole decode takes is known from the size alone: one beyond the
// largest picture the station admits is refused, naming the file, and the
// largest picture within it is not.
TEST(ImageWholeDecode, APictureWhoseDecodePassesThePicturesMemoryIsRefused)
{
    EXPECT_THROW(ImageLibrary::CheckDecodeMemory(QSize(32768, 7812), QStringLiteral("screen.gif")),
                 ImageLibrary::EImageTooLargeError);
    EXPECT_THROW(ImageLibrary::CheckDecodeMemory(QSize(16000, 16000), QStringLiteral("big.png")),
                 ImageLibrary::EImageTooLargeError);
    const qint64 pixels = ImageLibrary::kLargestPictureBytes / 8;
    EXPECT_NO_THROW(ImageLibrary::CheckDecodeMemory(QSize(int(pixels / 8192), 8192), QStringLiteral("a.png")));
    EXPECT_THROW(ImageLibrary::CheckDecodeMemory(QSize(int(pixels / 8192) + 1, 8192), QStringLiteral("a.png")),
                 ImageLibrary::EImageTooLargeError);
    try {
        ImageLibrary::CheckDecodeMemory(QSize(16000, 16000), QStringLiteral("big.png"));
    } catch (const EImageLibraryError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("big.png"))) << e.Message().toStdString();
    }
}

} // namespace

} // namespace tst_imagewhole
