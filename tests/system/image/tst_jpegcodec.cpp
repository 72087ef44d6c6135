// JPEG pictures read and written straight through libjpeg: the same pictures,
// headers and files as the image library's own coder makes, and the striped
// encoder's file holding the pixels of the file coded in one go.

#include "support/imagingtools.h"
#include "support/testsupport.h"
#include "system/image/udecodedimageprivate.h"
#include "system/image/ujpegcodec.h"
#include "system/image/uimagelibrary.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>

namespace tst_jpegcodec {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// Puts the library's own coder in charge for its lifetime.
struct LibraryCoder
{
    LibraryCoder() { ImageLibrary::SetDirectJpeg(false); }
    ~LibraryCoder() { ImageLibrary::SetDirectJpeg(true); }
};

struct Stripes
{
    explicit Stripes(int n) { ImageLibrary::SetJpegStripes(n); }
    ~Stripes() { ImageLibrary::SetJpegStripes(0); }
};

QByteArray Bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Exiv2(const QStringList &arguments)
{
    return QString::fromUtf8(test::RunTool(QStringLiteral("exiv2"), arguments)).trimmed();
}

// Noise over gradients: every block has detail, so a slip in the coding shows.
QImage JpegCodecPhoto(int width, int height, quint32 seed, bool grey = false)
{
    QImage img(width, height, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int n = int(random.bounded(24u));
            p[0] = uchar((x * 7 + n) & 255);
            p[1] = uchar(grey ? p[0] : ((y * 5 + n) & 255));
            p[2] = uchar(grey ? p[0] : (((x + y) * 3 + n) & 255));
        }
    }
    return img;
}

// The sources: what a camera, a scanner, an editor or the station writes.
struct Source
{
    const char *name;
    QString file;
};

QList<Source> MakeSources(const ScratchDir &dir)
{
    QList<Source> sources;
    const auto add = [&](const char *name, const QString &file) { sources.append({name, file}); };

    // 4:2:0 with sRGB profile, EXIF (turned, 300 dpi), XMP, IPTC and a comment.
    const QString camera = dir.file(QStringLiteral("camera.jpg"));
    test::MakePhoto(camera, 331, 217, 3);
    Exiv2({QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation 6"), QStringLiteral("-M"),
           QStringLiteral("set Exif.Image.XResolution 300/1"), QStringLiteral("-M"),
           QStringLiteral("set Exif.Photo.PixelXDimension 331"), QStringLiteral("-M"),
           QStringLiteral("set Xmp.dc.title Strand"), QStringLiteral("-M"),
           QStringLiteral("set Iptc.Application2.Caption Urlaub"), QStringLiteral("-c"),
           QStringLiteral("Kommentar"), camera});
    add("camera 4:2:0 with profiles", camera);

    const QString full = dir.file(QStringLiteral("444.jpg"));
    test::Convert({QStringLiteral("-seed"), QStringLiteral("4"), QStringLiteral("-size"), QStringLiteral("64x48"),
                   QStringLiteral("plasma:fractal"), QStringLiteral("-sampling-factor"), QStringLiteral("1x1"),
                   QStringLiteral("-quality"), QStringLiteral("95"), full});
    add("4:4:4", full);
    const QString half = dir.file(QStringLiteral("422.jpg"));
    test::Convert({full, QStringLiteral("-sampling-factor"), QStringLiteral("2x1"), QStringLiteral("-density"),
                   QStringLiteral("118"), QStringLiteral("-units"), QStringLiteral("PixelsPerCentimeter"), half});
    add("4:2:2 in dots per centimetre", half);

    const QString grey = dir.file(QStringLiteral("grey.jpg"));
    JpegCodecPhoto(45, 31, 6, true).convertToFormat(QImage::Format_Grayscale8).save(grey, "JPEG", 88);
    add("grey", grey);

    const QString odd = dir.file(QStringLiteral("odd.jpg"));
    JpegCodecPhoto(17, 9, 8).save(odd, "JPEG", 70);
    add("odd size", odd);

    const QString dot = dir.file(QStringLiteral("dot.jpg"));
    JpegCodecPhoto(1, 1, 9).save(dot, "JPEG", 90);
    add("one pixel", dot);

    const QString progressive = dir.file(QStringLiteral("progressive.jpg"));
    test::Convert({camera, QStringLiteral("-interlace"), QStringLiteral("JPEG"), progressive});
    add("progressive", progressive);

    const QString cmyk = dir.file(QStringLiteral("cmyk.jpg"));
    test::Convert({full, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), cmyk});
    add("CMYK", cmyk);

    // Cut short in the middle of its picture data.
    const QByteArray whole = Bytes(camera);
    add("cut short", dir.write(QStringLiteral("cut.jpg"), whole.left(whole.size() * 2 / 3)));
    return sources;
}

// The file the library's own encoder makes of the picture.
QByteArray LibraryJpeg(const ImageLibrary::TDecodedImage &image, const ScratchDir &dir, int quality, int dpi = 0)
{
    LibraryCoder library;
    const QString file = dir.file(QStringLiteral("library.jpg"));
    ImageLibrary::SaveImage(image, file, quality, dpi);
    return Bytes(file);
}

QByteArray DirectJpeg(const ImageLibrary::TDecodedImage &image, const ScratchDir &dir, int quality, int dpi = 0)
{
    const QString file = dir.file(QStringLiteral("direct.jpg"));
    ImageLibrary::SaveImage(image, file, quality, dpi);
    return Bytes(file);
}

} // namespace

// A JPEG read straight through libjpeg is the library's picture: its pixels,
// profiles and everything its encoder writes again (comment, sampling,
// resolution, orientation); what libjpeg is not given (CMYK) or finds damaged
// is read by the library as before, with the same result or the same error.
TEST(JpegCodec, DirectReadIsTheLibrarysPicture)
{
    InitImageLibrary();
    ScratchDir dir;
    for (const Source &source : MakeSources(dir)) {
        ImageLibrary::TDecodedImage theirs;
        QString theirError;
        {
            LibraryCoder library;
            try {
                theirs = ImageLibrary::TDecodedImage::Read(source.file);
            } catch (const EImageLibraryError &e) {
                theirError = e.Message();
            }
        }
        ImageLibrary::TDecodedImage ours;
        QString ourError;
        const int directBefore = ImageLibrary::JpegsReadDirectly();
        try {
            ours = ImageLibrary::TDecodedImage::Read(source.file);
        } catch (const EImageLibraryError &e) {
            ourError = e.Message();
        }
        // the library reads CMYK, and what libjpeg finds damaged, itself
        const QByteArray name(source.name);
        const bool direct = name != "CMYK" && name != "cut short";
        EXPECT_EQ(ImageLibrary::JpegsReadDirectly() - directBefore, direct ? 1 : 0) << source.name;
        EXPECT_EQ(ourError, theirError) << source.name;
        if (!theirError.isEmpty())
            continue;
        ASSERT_FALSE(ours.IsEmpty()) << source.name;
        EXPECT_EQ(ours.Size(), theirs.Size()) << source.name;
        EXPECT_EQ(ours.ToImage(), theirs.ToImage()) << source.name;
        for (const char *profile : {"exif", "icc", "xmp", "iptc", "8bim"})
            EXPECT_EQ(ours.Profile(QString::fromLatin1(profile)), theirs.Profile(QString::fromLatin1(profile)))
                << source.name << ' ' << profile;
        EXPECT_EQ(LibraryJpeg(ours, dir, 85), LibraryJpeg(theirs, dir, 85)) << source.name;
    }
}

// Coded in one stripe, the direct encoder's file is the library's file, byte
// for byte: the same segments before the tables (JFIF with the resolution,
// EXIF brought in line with it, ICC, XMP, IPTC, comment), the same
// quantisation, transform and sampling, one component for grey pictures.
TEST(JpegCodec, DirectSaveIsTheLibrarysFile)
{
    InitImageLibrary();
    ScratchDir dir;
    Stripes one(1);
    struct Effect
    {
        const char *name;
        std::function<void(ImageLibrary::TDecodedImage &)> apply;
    };
    const Effect effects[] = {
        {"as read", [](ImageLibrary::TDecodedImage &) {}},
        {"inverted", [](ImageLibrary::TDecodedImage &i) { i.Invert(); }},
        {"grey", [](ImageLibrary::TDecodedImage &i) { i.Grey(); }},
        {"turned", [](ImageLibrary::TDecodedImage &i) { i.Rotate90(); }},
        // 16-bit values between the 8-bit steps, rounded as the library rounds
        {"blurred by the library", [](ImageLibrary::TDecodedImage &i) { i.Blur(0, 1.5); }},
    };
    QList<Source> sources = MakeSources(dir);
    // A PNG kept as a JPEG (no sampling of its own), and colour pixels that
    // are all grey (written with one component).
    const QString png = dir.file(QStringLiteral("scan.png"));
    JpegCodecPhoto(40, 30, 11).save(png, "PNG");
    sources.append({"PNG kept as JPEG", png});
    const QString greyPixels = dir.file(QStringLiteral("greypixels.png"));
    JpegCodecPhoto(40, 30, 12, true).save(greyPixels, "PNG");
    sources.append({"grey pixels in RGB", greyPixels});
    for (const Source &source : sources) {
        ImageLibrary::TDecodedImage image;
        try {
            image = ImageLibrary::TDecodedImage::Read(source.file);
        } catch (const EImageLibraryError &) {
            continue; // the one cut short, when the library refuses it
        }
        image.SetKind(TImageFormat::Jpeg);
        for (const Effect &effect : effects) {
            ImageLibrary::TDecodedImage work = image.Clone();
            effect.apply(work);
            for (int quality : {75, 90, 91, 100}) {
                for (int dpi : {0, 300}) {
                    if (dpi && quality != 90)
                        continue;
                    const int directBefore = ImageLibrary::JpegsWrittenDirectly();
                    const QByteArray direct = DirectJpeg(work, dir, quality, dpi);
                    // (CMYK and progressive pictures are coded by the library)
                    if (source.file == sources.first().file) {
                        EXPECT_EQ(ImageLibrary::JpegsWrittenDirectly() - directBefore, 1) << effect.name;
                    }
                    EXPECT_EQ(direct, LibraryJpeg(work, dir, quality, dpi))
                        << source.name << ' ' << effect.name << " at " << quality << " with " << dpi << " dpi";
                }
            }
        }
    }
}

// In stripes, the file has a restart marker between stripes and otherwise the
// segments and the pixels of the file coded in one go, also where a stripe
// would pass the largest restart interval (wide pictures take more stripes).
TEST(JpegCodec, StripedFileHasThePixelsOfTheWholeOne)
{
    InitImageLibrary();
    ScratchDir dir;
    const QString photo = dir.file(QStringLiteral("photo.jpg"));
    test::MakePhoto(photo, 643, 419, 5);
    const QString camera = dir.file(QStringLiteral("camera.jpg")); // 27 rows of 16 x 16 blocks
    test::Convert({photo, QStringLiteral("-sampling-factor"), QStringLiteral("2x2"), camera});
    // 2500 blocks a row of 8 x 8: an interval holds 26 rows of them at most,
    // so two stripes of the 60 rows become three.
    const QString wide = dir.file(QStringLiteral("wide.jpg"));
    JpegCodecPhoto(20000, 480, 13, true).convertToFormat(QImage::Format_Grayscale8).save(wide, "JPEG", 92);
    struct Case
    {
        const char *name;
        QString file;
        int stripes;
        int restarts; // markers between stripes
    };
    const Case cases[] = {
        {"two stripes", camera, 2, 1},
        {"seven stripes", camera, 7, 6},
        {"more stripes than block rows", camera, 100, 26},
        {"wide, past the largest interval", wide, 2, 2},
    };
    for (const Case &c : cases) {
        ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(c.file);
        QByteArray whole;
        {
            Stripes one(1);
            whole = DirectJpeg(image, dir, 90);
        }
        QByteArray striped;
        {
            Stripes many(c.stripes);
            striped = DirectJpeg(image, dir, 90);
        }
        QList<QByteArray> expected = JpegCodec::SegmentNames(whole);
        const qsizetype sos = expected.indexOf("SOS");
        ASSERT_GT(sos, 0) << c.name;
        expected.insert(sos, "DRI");
        for (int i = 0; i < c.restarts; ++i)
            expected.insert(expected.size() - 1, "RST" + QByteArray::number(i % 8));
        EXPECT_EQ(JpegCodec::SegmentNames(striped), expected) << c.name;
        EXPECT_EQ(JpegCodec::LeadingMarkers(striped).size(), JpegCodec::LeadingMarkers(whole).size()) << c.name;
        const QImage a = QImage::fromData(whole, "JPEG");
        const QImage b = QImage::fromData(striped, "JPEG");
        ASSERT_FALSE(b.isNull()) << c.name;
        EXPECT_EQ(a, b) << c.name;
        // and the library reads it as it reads the whole one, as does the
        // direct decoder (restart markers and all)
        const QString file = dir.write(QStringLiteral("striped.jpg"), striped);
        const QString one = dir.write(QStringLiteral("whole.jpg"), whole);
        const int directBefore = ImageLibrary::JpegsReadDirectly();
        const QImage direct = ImageLibrary::TDecodedImage::Read(file).ToImage();
        EXPECT_EQ(ImageLibrary::JpegsReadDirectly() - directBefore, 1) << c.name;
        LibraryCoder library;
        const QImage wholeRead = ImageLibrary::TDecodedImage::Read(one).ToImage();
        EXPECT_EQ(ImageLibrary::TDecodedImage::Read(file).ToImage(), wholeRead) << c.name;
        EXPECT_EQ(direct, wholeRead) << c.name;
    }
}

} // namespace tst_jpegcodec
