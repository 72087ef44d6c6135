/*
 * Checks that SetFileDensity changes the density recorded in a picture file's bytes and leaves the
 * picture itself alone. The parameterised test makes a small picture with outside tools, edits its
 * bytes in memory, writes them to a second file and lets identify and the image library judge the
 * result. A second edit on the edited bytes shows that the header is reused. A separate test feeds
 * in bytes and densities that must be refused and expects the buffer back unchanged.
 */
#include "system/image/uimagedensity.h"
#include "system/image/uimagelibrary.h"

#include "../../support/imagingtools.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace tst_imagedensity {

using namespace pelvaro;
using namespace pelvaro::test;
using ImageLibrary::SetFileDensity;
using ImageLibrary::TDecodedImage;

namespace {

// A file that can't be opened gives an empty array, the same as an empty file, so the
// parameterised test asserts on the result before using it.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT macros need a function returning void. A failure here leaves only this helper: the
// calling test runs on but is still marked as failed.
void WriteAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The density identify reads, in pixels per inch ("x y").
QList<double> IdentifiedDensity(const QString &file)
{
    // Anything but exactly two fields gives an empty list, so callers must check the size or use
    // value().
    const QStringList f = QString::fromLatin1(Identify({QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                                        QStringLiteral("-format"), QStringLiteral("%x %y"), file}))
                              .split(u' ', Qt::SkipEmptyParts);
    return f.size() == 2 ? QList<double>{f[0].toDouble(), f[1].toDouble()} : QList<double>{};
}

// The compressed pixels of a JPEG: everything from its first scan on.
QByteArray JpegScan(const QByteArray &bytes)
{
    return bytes.mid(bytes.indexOf(QByteArray("\xFF\xDA", 2)));
}

struct DensityCase
{
    const char *name;
    const char *file;
    // convert's arguments after the picture (the picture: 96 x 64 plasma)
    QStringList convert;
    // exiftool's arguments run on the file afterwards (none: not run)
    QStringList exiftool;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DensityCase.
void PrintTo(const DensityCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case gets a fixture of its own and so a fresh directory, removed with its files when the
// case ends.
class ImageDensity : public testing::TestWithParam<DensityCase>
{
protected:
    // The extension of c.file picks the format convert writes. The fixed seed keeps the plasma
    // repeatable, and seed and size must precede it because they are settings for generating it.
    QString Make(const DensityCase &c)
    {
        const QString file = m_dir.filePath(QString::fromLatin1(c.file));
        Convert(QStringList{QStringLiteral("-seed"), QStringLiteral("3"), QStringLiteral("-size"), QStringLiteral("96x64"),
                            QStringLiteral("plasma:")}
                + c.convert + QStringList{file});
        if (!c.exiftool.isEmpty())
            RunTool(QStringLiteral("/usr/bin/exiftool"),
                    QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + c.exiftool + QStringList{file});
        return file;
    }
    QTemporaryDir m_dir;
};

TEST_P(ImageDensity, TheFileSaysTheNewDensityWithItsPixelsUntouched)
{
    const DensityCase c = GetParam();
    const QString file = Make(c);
    const QByteArray before = ReadAll(file);
    ASSERT_FALSE(before.isEmpty());
    const QImage pixelsBefore = TDecodedImage::Read(file).ToImage();

    QByteArray bytes = before;
    ASSERT_TRUE(SetFileDensity(bytes, 300));
    const QString out = m_dir.filePath(QStringLiteral("out_") + QString::fromLatin1(c.file));
    WriteAll(out, bytes);

    const QList<double> density = IdentifiedDensity(out);
    ASSERT_EQ(density.size(), 2);
    // The tolerance covers formats that store whole pixels per metre, such as PNG and BMP: 300 /
    // 0.0254 is 11811.02, stored as 11811, which reads back as 299.9994.
    EXPECT_NEAR(density[0], 300, 0.01);
    EXPECT_NEAR(density[1], 300, 0.01);
    EXPECT_EQ(TDecodedImage::Read(out).ToImage(), pixelsBefore) << "decoded the same";
    if (ImageLibrary::SniffFormat(before) == TImageFormat::Jpeg) {
        EXPECT_EQ(JpegScan(bytes), JpegScan(before)) << "the compressed pixels are not re-encoded";
    }
    // set again: nothing grows (the header added before is found and set)
    QByteArray again = bytes;
    // 150 differs from the 300 already there, so a header left unchanged would show.
    ASSERT_TRUE(SetFileDensity(again, 150));
    EXPECT_EQ(again.size(), bytes.size());
    WriteAll(out, again);
    // value(0) yields 0 on an empty list, so an unreadable density fails the check instead of
    // indexing out of range.
    EXPECT_NEAR(IdentifiedDensity(out).value(0), 150, 0.01);
}

// 72 is neither of the densities set later, so the starting value can't pass for a result.
const QStringList kAt72{QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                        QStringLiteral("72")};
const QStringList kCameraExif72{QStringLiteral("-Make=Probe"), QStringLiteral("-XResolution=72"),
                                QStringLiteral("-YResolution=72"), QStringLiteral("-ResolutionUnit=inches")};

// The lambda makes each case's name the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageDensity,
    testing::Values(
        DensityCase{"JpegWithJfif", "a.jpg", kAt72, {}},
        // identify reads the camera's EXIF before the JFIF header: both are set
        DensityCase{"JpegWithCameraExif", "b.jpg", kAt72, kCameraExif72},
        DensityCase{"JpegWithExifOnly", "c.jpg", kAt72, kCameraExif72 + QStringList{QStringLiteral("-JFIF:all=")}},
        DensityCase{"JpegWithoutAnyHeader", "d.jpg", {QStringLiteral("-strip")}, {QStringLiteral("-JFIF:all=")}},
        // an Adobe marker and no JFIF header: the density goes into a new EXIF block
        DensityCase{"CmykJpegWithAdobeMarker", "e.jpg", {QStringLiteral("-colorspace"), QStringLiteral("CMYK")}, {}},
        DensityCase{"PngWithDensity", "f.png", kAt72, {}},
        DensityCase{"PngWithout", "g.png", {QStringLiteral("-strip")}, {}},
        DensityCase{"Bmp", "h.bmp", kAt72, {}},
        DensityCase{"Tiff", "i.tif", kAt72, {}},
        DensityCase{"BigEndianTiff", "j.tif", kAt72 + QStringList{QStringLiteral("-endian"), QStringLiteral("MSB")}, {}}),
    [](const testing::TestParamInfo<DensityCase> &info) { return std::string(info.param.name); });

TEST(ImageDensityRefused, KindsWithoutADensityAndDamagedBytesStayAsTheyWere)
{
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("x.gif"));
    const QString jpeg = dir.filePath(QStringLiteral("x.jpg"));
    Convert({QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("plasma:"), gif});
    Convert({QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("plasma:"), jpeg});
    const QByteArray wholeJpeg = ReadAll(jpeg);
    QByteArray noScan = wholeJpeg.left(wholeJpeg.indexOf(QByteArray("\xFF\xDA", 2)));
    QByteArray badLength = wholeJpeg;
    // Bytes 0-1 are the start marker, 2-3 the first segment's marker and 4-5 its big-endian
    // length, which becomes at least 0x7F00, or 32512.
    badLength[4] = '\x7F'; // the first segment runs past the end
    // The PNG case passes its length because the bytes end in zeros. 70000 exceeds 65535, the most
    // a 16-bit density field holds.
    const struct
    {
        const char *what;
        QByteArray bytes;
        int dpi;
    } cases[] = {
        {"a GIF", ReadAll(gif), 300},
        {"a JPEG cut before its pixels", noScan, 300},
        {"a JPEG whose segment runs past its end", badLength, 300},
        {"a PNG signature and nothing else", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), 300},
        {"no picture", QByteArray("hello, world, this is text"), 300},
        {"a density of 0", wholeJpeg, 0},
        {"a density beyond the headers' range", wholeJpeg, 70000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.bytes;
        EXPECT_FALSE(SetFileDensity(bytes, c.dpi));
        // Catches an edit begun before the refusal.
        EXPECT_EQ(bytes, c.bytes);
    }
}

} // namespace

} // namespace tst_imagedensity
