#include "system/image/uimagelibrary.h"
#include "system/image/udecodedimageprivate.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimageresize.h"
#include "system/image/uimagewhole.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"

#include <QColor>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tst_imageresize {

using namespace pelvaro;
using ImageLibrary::TDecodedImage;

namespace {

// Left half red, right half blue.
QImage SplitPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(220, 20, 20));
    QPainter p(&image);
    p.fillRect(w / 2, 0, w - w / 2, h, QColor(20, 20, 220));
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct ResizeCase
{
    QSize from;
    QSize to;
};

class ImageResizeTest : public testing::TestWithParam<ResizeCase>
{
};

TEST_P(ImageResizeTest, EndsExactlyAtTheTargetWithTheColoursInPlace)
{
    const ResizeCase c = GetParam();
    TDecodedImage image = TDecodedImage::FromImage(SplitPicture(c.from.width(), c.from.height()), TImageFormat::Jpeg);
    image.SetFileName(QStringLiteral("/tmp/cut.jpg"));
    image.Resize(c.to);

    EXPECT_EQ(image.Size(), c.to);
    EXPECT_EQ(image.Kind(), TImageFormat::Jpeg);
    EXPECT_EQ(image.FileName(), QStringLiteral("/tmp/cut.jpg"));
    const QImage out = image.ToScreenImage();
    ASSERT_EQ(out.size(), c.to);
    if (c.to.width() >= 8 && c.from.width() >= 8) {
        // Far from the seam each half keeps its colour.
        EXPECT_TRUE(Near(out.pixel(0, c.to.height() / 2), qRgb(220, 20, 20), 1));
        EXPECT_TRUE(Near(out.pixel(c.to.width() - 1, c.to.height() / 2), qRgb(20, 20, 220), 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageResizeTest,
                         testing::Values(ResizeCase{{400, 300}, {100, 75}},    // down, aspect kept
                                         ResizeCase{{400, 300}, {301, 157}},   // down, aspect changed
                                         ResizeCase{{90, 60}, {271, 181}},     // up
                                         ResizeCase{{400, 300}, {400, 300}},   // unchanged size
                                         ResizeCase{{400, 300}, {1, 1}},       // to one pixel
                                         ResizeCase{{1, 1}, {17, 9}}));        // from one pixel

TEST(ImageResize, FiltersInsteadOfPickingPixels)
{
    // A one-pixel checkerboard reduced four times is an even grey, not a
    // pattern of the pixels that happened to be picked.
    QImage board(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    TDecodedImage image = TDecodedImage::FromImage(board, TImageFormat::Png);
    image.Resize(QSize(64, 64));
    const QImage out = image.ToScreenImage();
    for (int y = 4; y < 60; y += 7)
        for (int x = 4; x < 60; x += 5)
            EXPECT_NEAR(qGray(out.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(ImageResize, RefusedSizesLeaveThePictureAsItWas)
{
    TDecodedImage image = TDecodedImage::FromImage(SplitPicture(40, 30), TImageFormat::Png);
    const QImage before = image.ToScreenImage();
    for (const QSize &size : {QSize(0, 10), QSize(10, 0), QSize(-5, 5), QSize(40000, 10), QSize(20000, 20000)}) {
        EXPECT_THROW(image.Resize(size), EImageLibraryError) << size.width() << "x" << size.height();
        EXPECT_EQ(image.ToScreenImage(), before);
    }
    TDecodedImage empty;
    EXPECT_THROW(empty.Resize(QSize(10, 10)), EImageLibraryError);
}


// A photo-like JPEG (fine noise on soft gradients, so every sum of the filter
// counts) carrying a colour profile, a comment and a density.
QString NoisyJpeg(const pelvaro::test::ScratchDir &dir, const QString &name, QSize size, bool grey)
{
    QImage photo(size, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(size.width() * 7919 + size.height()));
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = static_cast<int>(random.bounded(40u));
            line[x] = qRgb((x * 3 + n) & 255, (y * 2 + n) & 255, ((x + y) + 2 * n) & 255);
        }
    }
    if (grey)
        photo = photo.convertToFormat(QImage::Format_Grayscale8);
    photo.setColorSpace(QColorSpace::SRgb);
    photo.setText(QStringLiteral("Description"), QStringLiteral("Urlaub 2026"));
    photo.setDotsPerMeterX(11811);
    photo.setDotsPerMeterY(11811);
    const QString file = dir.file(name);
    EXPECT_TRUE(photo.save(file, "JPEG", 90));
    return file;
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kinds of PNG a photo is saved as: the photo's own values (8 bits, or
// 16 bits with noise in the low byte), in colour, grey or a palette, with or
// without transparency, interlaced.
enum class PngKind { None, Rgb8, Grey8, Rgb16, Grey16, Palette, Mono, Rgba8, Rgba16, PaletteAlpha, Interlaced };

struct StreamedCase
{
    const char *name;
    QSize from;
    QSize to;
    bool grey = false;
    bool png = false;
    bool whileDecoding = true; // scaled as the rows come, not decoded whole first
    PngKind kind = PngKind::None;
};

// The photo saved as a PNG of that kind.
QString PhotoAsPng(const pelvaro::test::ScratchDir &dir, const QString &photo, PngKind kind)
{
    const QString png = dir.file(QStringLiteral("photo.png"));
    QImage image(photo);
    QRandomGenerator random(7);
    const auto noisy16 = [&](QImage::Format format) {
        QImage deep = image.convertToFormat(format);
        for (int y = 0; y < deep.height(); ++y) {
            if (format == QImage::Format_Grayscale16) {
                auto *line = reinterpret_cast<quint16 *>(deep.scanLine(y));
                for (int x = 0; x < deep.width(); ++x)
                    line[x] = quint16((line[x] & 0xff00) | random.bounded(256u));
            } else {
                auto *line = reinterpret_cast<QRgba64 *>(deep.scanLine(y));
                for (int x = 0; x < deep.width(); ++x) {
                    const QRgba64 c = line[x];
                    line[x] = QRgba64::fromRgba64(quint16((c.red() & 0xff00) | random.bounded(256u)),
                                                  quint16((c.green() & 0xff00) | random.bounded(256u)),
                                                  quint16((c.blue() & 0xff00) | random.bounded(256u)),
                                                  format == QImage::Format_RGBX64 ? 0xffff
                                                                                  : quint16(random.bounded(65536u)));
                }
            }
        }
        return deep;
    };
    switch (kind) {
    case PngKind::None:
    case PngKind::Rgb8: break;
    case PngKind::Grey8: image = image.convertToFormat(QImage::Format_Grayscale8); break;
    case PngKind::Rgb16: image = noisy16(QImage::Format_RGBX64); break;
    case PngKind::Grey16: image = noisy16(QImage::Format_Grayscale16); break;
    case PngKind::Palette: image = image.convertToFormat(QImage::Format_Indexed8); break;
    case PngKind::Mono: image = image.convertToFormat(QImage::Format_Mono); break; // one bit a pixel
    case PngKind::Rgba8:
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, (image.pixel(x, y) & 0xffffff) | (uint((x * 7 + y) & 255) << 24));
        break;
    case PngKind::Rgba16: image = noisy16(QImage::Format_RGBA64); break;
    case PngKind::PaletteAlpha:
    case PngKind::Interlaced:
        EXPECT_TRUE(pelvaro::test::WriteGradientPng(png, image.size(),
                                                    kind == PngKind::Interlaced ? PNG_COLOR_TYPE_RGB
                                                                                : PNG_COLOR_TYPE_PALETTE,
                                                    8, kind == PngKind::Interlaced));
        return png;
    }
    EXPECT_TRUE(image.save(png, "PNG"));
    return png;
}

class ResizeWhileDecodingTest : public testing::TestWithParam<StreamedCase>
{
};

// The largest difference of two pictures of one size in any channel of any
// pixel (8 bits a channel).
int LargestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Scaling a picture while it is decoded gives the picture that decoding it
// whole and resizing it with the library's Lanczos filter gives, within one
// level a channel (its sums are made in single precision), with the same
// kind, name and profiles; its file holds that picture.
TEST_P(ResizeWhileDecodingTest, SameAsDecodedWholeAndResized)
{
    const StreamedCase c = GetParam();
    pelvaro::test::ScratchDir dir;
    QString source = NoisyJpeg(dir, QStringLiteral("photo.jpg"), c.from, c.grey);
    if (c.png)
        source = PhotoAsPng(dir, source, c.kind);
    TDecodedImage whole = TDecodedImage::Read(source);
    if (whole.Size() != c.to)
        whole.Resize(c.to);
    const int streamedBefore = ImageLibrary::ResizedWhileDecoding();
    TDecodedImage streamed = TDecodedImage::ReadResized(source, c.to);
    EXPECT_EQ(ImageLibrary::ResizedWhileDecoding() - streamedBefore, c.whileDecoding ? 1 : 0);
    // the print files' memory budget tells from the header which PNGs these are
    if (c.png && c.from != c.to) {
        EXPECT_EQ(ImageLibrary::PngScaledWhileDecoding(source), c.whileDecoding);
    }

    ASSERT_EQ(streamed.Size(), c.to);
    EXPECT_EQ(streamed.Kind(), whole.Kind());
    EXPECT_EQ(streamed.FileName(), source);
    EXPECT_EQ(streamed.Profile(QStringLiteral("icc")), whole.Profile(QStringLiteral("icc")));
    const QImage streamedPixels = streamed.ToImage();
    const QImage wholePixels = whole.ToImage();
    ASSERT_EQ(streamedPixels.size(), wholePixels.size());
    if (c.whileDecoding)
        EXPECT_LE(LargestDifference(streamedPixels, wholePixels), 1);
    else
        EXPECT_TRUE(streamedPixels == wholePixels);
    ImageLibrary::SaveImage(whole, dir.file(QStringLiteral("whole")), 92);
    ImageLibrary::SaveImage(streamed, dir.file(QStringLiteral("streamed")), 92);
    const QByteArray written = FileBytes(dir.file(QStringLiteral("streamed")));
    EXPECT_FALSE(written.isEmpty());
    if (c.whileDecoding && c.png) {
        // a PNG's file holds its picture as true as the whole picture's file
        // holds the whole picture (both written at the source's depth)
        const QImage writtenPixels(dir.file(QStringLiteral("streamed")), "PNG");
        ASSERT_EQ(writtenPixels.size(), c.to);
        const int wholeLoss = LargestDifference(QImage(dir.file(QStringLiteral("whole")), "PNG"), wholePixels);
        EXPECT_LE(LargestDifference(writtenPixels, streamedPixels), wholeLoss);
    } else if (c.whileDecoding) {
        // the file carries what the whole picture's file carries (every
        // segment before the picture's tables) and shows its picture
        const QByteArray wholeFile = FileBytes(dir.file(QStringLiteral("whole")));
        const qsizetype tables = wholeFile.indexOf("\xff\xdb");
        ASSERT_GT(tables, 0);
        EXPECT_TRUE(written.left(tables) == wholeFile.left(tables));
        const QImage writtenPixels(dir.file(QStringLiteral("streamed")), "JPEG");
        ASSERT_EQ(writtenPixels.size(), c.to);
        // as true to the streamed picture as the whole picture's file is to it
        const int wholeLoss = LargestDifference(QImage(dir.file(QStringLiteral("whole")), "JPEG"), wholePixels);
        EXPECT_LE(LargestDifference(writtenPixels, streamedPixels), wholeLoss + 1);
    } else if (c.png) {
        // a PNG carries the second it was written (tIME): the two files differ
        // there whenever a second boundary falls between the saves
        const QImage streamedFile(dir.file(QStringLiteral("streamed")), "PNG");
        EXPECT_FALSE(streamedFile.isNull());
        EXPECT_TRUE(streamedFile == QImage(dir.file(QStringLiteral("whole")), "PNG"));
    } else {
        EXPECT_TRUE(written == FileBytes(dir.file(QStringLiteral("whole"))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeWhileDecodingTest,
    testing::Values(StreamedCase{"WiderFirst", {640, 480}, {300, 200}},      // the columns shrink less: they go first
                    StreamedCase{"TallerFirst", {640, 480}, {200, 300}},     // the rows shrink less: they go first
                    StreamedCase{"Halved", {600, 400}, {300, 200}},          // both alike: the rows first
                    StreamedCase{"Enlarged", {161, 97}, {400, 283}},
                    StreamedCase{"RowsOnly", {320, 240}, {320, 101}},
                    StreamedCase{"ColumnsOnly", {320, 240}, {97, 240}},
                    StreamedCase{"OnePixel", {120, 90}, {1, 1}},
                    StreamedCase{"FromOneRow", {200, 1}, {50, 7}},
                    StreamedCase{"Grey", {500, 333}, {211, 150}, true},
                    StreamedCase{"PrintPiece", {1200, 800}, {810, 540}},    // a photo to its print size
                    StreamedCase{"StrongReduction", {1600, 1200}, {123, 91}}, // many weights a pixel
                    StreamedCase{"SlightReduction", {700, 500}, {689, 497}},
                    StreamedCase{"OddWidths", {997, 661}, {333, 221}},
                    StreamedCase{"SameSize", {150, 100}, {150, 100}, false, false, false},
                    StreamedCase{"SameSizePng", {150, 100}, {150, 100}, false, true, false},
                    // PNGs whose rows the library's decode keeps as they are
                    StreamedCase{"NotAJpeg", {320, 240}, {100, 70}, false, true, true, PngKind::Rgb8},
                    StreamedCase{"PngGrey8", {500, 333}, {211, 150}, false, true, true, PngKind::Grey8},
                    StreamedCase{"PngPalette", {640, 480}, {200, 300}, false, true, true, PngKind::Palette},
                    StreamedCase{"PngOneBit", {333, 250}, {120, 90}, false, true, true, PngKind::Mono},
                    StreamedCase{"PngRgb16", {640, 480}, {300, 200}, false, true, true, PngKind::Rgb16},
                    StreamedCase{"PngGrey16", {161, 97}, {400, 283}, false, true, true, PngKind::Grey16},
                    // the others decoded whole as before
                    StreamedCase{"PngRgba8", {320, 240}, {100, 70}, false, true, false, PngKind::Rgba8},
                    StreamedCase{"PngRgba16", {320, 240}, {100, 70}, false, true, false, PngKind::Rgba16},
                    StreamedCase{"PngPaletteAlpha", {320, 240}, {100, 70}, false, true, false, PngKind::PaletteAlpha},
                    StreamedCase{"PngInterlaced", {320, 240}, {100, 70}, false, true, false, PngKind::Interlaced}),
    [](const testing::TestParamInfo<StreamedCase> &i) { return std::string(i.param.name); });

// A damaged PNG is refused, with the whole check's message (what the finish
// reports when it checks a picture before its cut): the rows libpng gave
// before its doubt are not a picture.
struct DamagedPng
{
    const char *name;
    std::function<void(QByteArray &)> damage;
};

class ResizeWhileDecodingDamagedPngTest : public testing::TestWithParam<DamagedPng>
{
};

TEST_P(ResizeWhileDecodingDamagedPngTest, RefusedWithTheWholeDecodesMessage)
{
    pelvaro::test::ScratchDir dir;
    const QString photo = NoisyJpeg(dir, QStringLiteral("photo.jpg"), QSize(400, 300), false);
    const QString clean = PhotoAsPng(dir, photo, PngKind::Rgb8);
    QByteArray bytes = FileBytes(clean);
    ASSERT_GT(bytes.indexOf("IDAT"), 0);
    GetParam().damage(bytes);
    const QString damaged = dir.write(QStringLiteral("damaged.png"), bytes);

    EXPECT_THROW(TDecodedImage::Read(damaged), EImageLibraryError);
    QString wholeMessage;
    try {
        ImageLibrary::CheckWhole(damaged);
    } catch (const EImageLibraryError &e) {
        wholeMessage = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(wholeMessage.isEmpty());
    const int streamedBefore = ImageLibrary::ResizedWhileDecoding();
    QString message;
    try {
        TDecodedImage::ReadResized(damaged, QSize(100, 75));
    } catch (const EImageLibraryError &e) {
        message = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(message, wholeMessage);
    EXPECT_EQ(ImageLibrary::ResizedWhileDecoding(), streamedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ResizeWhileDecodingDamagedPngTest,
    testing::Values(
        DamagedPng{"CutInItsData",
                   [](QByteArray &b) { b.truncate(b.indexOf("IDAT") + (b.size() - b.indexOf("IDAT")) / 2); }},
        DamagedPng{"DataChanged", // the data's checksum no longer matches
                   [](QByteArray &b) {
                       const qsizetype at = b.indexOf("IDAT") + 4 + 200;
                       b[at] = char(b[at] ^ 0x55);
                   }},
        DamagedPng{"RowsMissing", // the header says more rows than the data holds
                   [](QByteArray &b) { b = pelvaro::test::PngWithHeight(b, 308); }}),
    [](const testing::TestParamInfo<DamagedPng> &i) { return std::string(i.param.name); });

// ---- TIFF ----------------------------------------------------------------

// The kinds of TIFF a photo or a scan is saved as: the photo's own values in
// colour or grey (8 bits, or 16 bits with noise in the low byte), and kinds
// the library's decode changes or adds to (transparency, a palette, the
// samples in planes, white as zero, JPEG in YCbCr).
enum class TiffKind { Rgb8, Grey8, Rgb16, Grey16, Rgba8, Palette, Planes, MinIsWhite, JpegYCbCr };

struct TiffCase
{
    const char *name;
    TiffKind kind;
    uint16_t compression;
    uint32_t rowsPerStrip = 0; // 0: one strip for the whole picture
    uint32_t tile = 0;         // tiles of that side instead of strips
    bool whileDecoding = true; // scaled as the rows come, not decoded whole first
    QSize from{333, 250};
    QSize to{120, 90};
};

int TiffSamples(TiffKind kind)
{
    switch (kind) {
    case TiffKind::Rgb8:
    case TiffKind::Rgb16:
    case TiffKind::Planes:
    case TiffKind::JpegYCbCr:
        return 3;
    case TiffKind::Rgba8:
        return 4;
    default:
        return 1;
    }
}

// The samples of the photo's pixel (x, y) as the kind stores them, 16-bit
// kinds' low bytes noise.
void TiffPixel(TiffKind kind, QRgb c, QRandomGenerator &random, std::vector<uint16_t> &to)
{
    const int grey = qGray(c);
    const auto deep = [&](int v) { return uint16_t(v * 256 + int(random.bounded(256u))); };
    switch (kind) {
    case TiffKind::Rgb8:
    case TiffKind::Planes:
    case TiffKind::JpegYCbCr:
        to = {uint16_t(qRed(c)), uint16_t(qGreen(c)), uint16_t(qBlue(c))};
        break;
    case TiffKind::Rgba8:
        to = {uint16_t(qRed(c)), uint16_t(qGreen(c)), uint16_t(qBlue(c)), uint16_t(random.bounded(256u))};
        break;
    case TiffKind::Rgb16:
        to = {deep(qRed(c)), deep(qGreen(c)), deep(qBlue(c))};
        break;
    case TiffKind::Grey8:
    case TiffKind::Palette:
        to = {uint16_t(grey)};
        break;
    case TiffKind::Grey16:
        to = {deep(grey)};
        break;
    case TiffKind::MinIsWhite:
        to = {uint16_t(255 - grey)};
        break;
    }
}

// The photo saved as a TIFF of the case's kind and layout through libtiff.
QString PhotoAsTiff(const pelvaro::test::ScratchDir &dir, const QString &photo, const TiffCase &c)
{
    const QImage image = QImage(photo).convertToFormat(QImage::Format_RGB32);
    const QString file = dir.file(QStringLiteral("photo.tif"));
    TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff)
        return file;
    const int samples = TiffSamples(c.kind);
    const bool deep = c.kind == TiffKind::Rgb16 || c.kind == TiffKind::Grey16;
    const bool planes = c.kind == TiffKind::Planes;
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(deep ? 16 : 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
    if (c.compression == COMPRESSION_ADOBE_DEFLATE || c.compression == COMPRESSION_LZW)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    switch (c.kind) {
    case TiffKind::Grey8:
    case TiffKind::Grey16:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TiffKind::MinIsWhite:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case TiffKind::Palette: {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        static std::vector<uint16_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            red[size_t(i)] = uint16_t(i * 257);
            green[size_t(i)] = uint16_t((255 - i) * 257);
            blue[size_t(i)] = uint16_t(i / 2 * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        break;
    }
    case TiffKind::JpegYCbCr:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 92);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
    case TiffKind::Rgba8: {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
        break;
    }
    default:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    }
    if (c.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, c.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, c.tile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip ? c.rowsPerStrip : height);
    }
    // the stored samples of every row, each plane's apart when kept in planes
    const int planeCount = planes ? samples : 1;
    const int rowSamples = planes ? 1 : samples;
    const size_t sampleBytes = deep ? 2 : 1;
    QRandomGenerator random(11);
    std::vector<std::vector<unsigned char>> rows(size_t(planeCount) * height,
                                                 std::vector<unsigned char>(width * size_t(rowSamples) * sampleBytes));
    std::vector<uint16_t> pixel;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            TiffPixel(c.kind, image.pixel(int(x), int(y)), random, pixel);
            for (int s = 0; s < samples; ++s) {
                auto &row = rows[size_t(planes ? s : 0) * height + y];
                const size_t at = size_t(x) * size_t(rowSamples) + size_t(planes ? 0 : s);
                if (deep)
                    reinterpret_cast<uint16_t *>(row.data())[at] = pixel[size_t(s)];
                else
                    row[at] = static_cast<unsigned char>(pixel[size_t(s)]);
            }
        }
    if (c.tile) {
        const size_t tileRow = size_t(c.tile) * size_t(rowSamples) * sampleBytes;
        std::vector<unsigned char> tile(size_t(TIFFTileSize(tiff)));
        for (int plane = 0; plane < planeCount; ++plane)
            for (uint32_t ty = 0; ty < height; ty += c.tile)
                for (uint32_t tx = 0; tx < width; tx += c.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < c.tile && ty + r < height; ++r) {
                        const auto &row = rows[size_t(plane) * height + ty + r];
                        const size_t from = size_t(tx) * size_t(rowSamples) * sampleBytes;
                        std::copy_n(row.begin() + std::ptrdiff_t(from), std::min(tileRow, row.size() - from),
                                    tile.begin() + std::ptrdiff_t(r * tileRow));
                    }
                    EXPECT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, uint16_t(plane)), 0);
                }
    } else {
        for (int plane = 0; plane < planeCount; ++plane)
            for (uint32_t y = 0; y < height; ++y)
                EXPECT_EQ(TIFFWriteScanline(tiff, rows[size_t(plane) * height + y].data(), y, uint16_t(plane)), 1);
    }
    TIFFClose(tiff);
    return file;
}

class ResizeTiffWhileDecodingTest : public testing::TestWithParam<TiffCase>
{
};

// A TIFF scaled while libtiff decodes its strips or tiles gives the picture
// that decoding it whole and resizing it gives, within one level a channel;
// the kinds it does not take are decoded whole as before, to the very same
// picture; the print files' memory budget tells from the header which are
// scaled so.
TEST_P(ResizeTiffWhileDecodingTest, SameAsDecodedWholeAndResized)
{
    const TiffCase c = GetParam();
    pelvaro::test::ScratchDir dir;
    const QString source = PhotoAsTiff(dir, NoisyJpeg(dir, QStringLiteral("photo.jpg"), c.from, false), c);
    TDecodedImage whole = TDecodedImage::Read(source);
    ASSERT_EQ(whole.Size(), c.from);
    whole.Resize(c.to);
    const int streamedBefore = ImageLibrary::ResizedWhileDecoding();
    TDecodedImage streamed = TDecodedImage::ReadResized(source, c.to);
    EXPECT_EQ(ImageLibrary::ResizedWhileDecoding() - streamedBefore, c.whileDecoding ? 1 : 0);
    // (the budget asks of the file alone: a picture of the target's size is
    // read whole, as it needs no scaling)
    if (c.from != c.to) {
        EXPECT_EQ(ImageLibrary::TiffScaledWhileDecoding(source), c.whileDecoding);
    }

    ASSERT_EQ(streamed.Size(), c.to);
    EXPECT_EQ(streamed.Kind(), TImageFormat::Tiff);
    EXPECT_EQ(streamed.FileName(), source);
    const QImage streamedPixels = streamed.ToImage();
    const QImage wholePixels = whole.ToImage();
    ASSERT_EQ(streamedPixels.size(), wholePixels.size());
    EXPECT_LE(LargestDifference(streamedPixels, wholePixels), c.whileDecoding ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResizeTiffWhileDecodingTest,
    testing::Values(
        // the kinds scaled while decoded
        TiffCase{"Rgb8LzwStrips", TiffKind::Rgb8, COMPRESSION_LZW, 16, 0, true, {640, 480}, {300, 200}},
        TiffCase{"Rgb8DeflateOneStrip", TiffKind::Rgb8, COMPRESSION_ADOBE_DEFLATE, 0, 0, true, {640, 480}, {200, 300}},
        TiffCase{"Rgb8Uncompressed", TiffKind::Rgb8, COMPRESSION_NONE, 0},
        TiffCase{"Rgb8PackBits", TiffKind::Rgb8, COMPRESSION_PACKBITS, 7},
        TiffCase{"Rgb8LzwTiles", TiffKind::Rgb8, COMPRESSION_LZW, 0, 64}, // tiles over the picture's edges
        TiffCase{"Rgb8Enlarged", TiffKind::Rgb8, COMPRESSION_LZW, 8, 0, true, {161, 97}, {400, 283}},
        TiffCase{"Grey8", TiffKind::Grey8, COMPRESSION_LZW, 32},
        TiffCase{"Rgb16", TiffKind::Rgb16, COMPRESSION_ADOBE_DEFLATE, 16},
        TiffCase{"Grey16Tiles", TiffKind::Grey16, COMPRESSION_NONE, 0, 32},
        // the others decoded whole
        TiffCase{"Rgba8", TiffKind::Rgba8, COMPRESSION_LZW, 16, 0, false},
        TiffCase{"Palette", TiffKind::Palette, COMPRESSION_LZW, 16, 0, false},
        TiffCase{"Planes", TiffKind::Planes, COMPRESSION_LZW, 16, 0, false},
        TiffCase{"MinIsWhite", TiffKind::MinIsWhite, COMPRESSION_LZW, 16, 0, false},
        TiffCase{"JpegYCbCr", TiffKind::JpegYCbCr, COMPRESSION_JPEG, 16, 0, false},
        TiffCase{"SameSize", TiffKind::Rgb8, COMPRESSION_LZW, 16, 0, false, {150, 100}, {150, 100}}),
    [](const testing::TestParamInfo<TiffCase> &i) { return std::string(i.param.name); });

// A damaged TIFF is refused with the whole check's message, as a damaged PNG
// is: the rows libtiff gave before its doubt are not a picture.
struct DamagedTiff
{
    const char *name;
    std::function<QByteArray(const pelvaro::test::ScratchDir &)> make;
};

class ResizeTiffWhileDecodingDamagedTest : public testing::TestWithParam<DamagedTiff>
{
};

TEST_P(ResizeTiffWhileDecodingDamagedTest, RefusedWithTheWholeChecksMessage)
{
    pelvaro::test::ScratchDir dir;
    const QString damaged = dir.write(QStringLiteral("damaged.tif"), GetParam().make(dir));
    QString wholeMessage;
    try {
        ImageLibrary::CheckWhole(damaged);
    } catch (const EImageLibraryError &e) {
        wholeMessage = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(wholeMessage.isEmpty());
    const int streamedBefore = ImageLibrary::ResizedWhileDecoding();
    QString message;
    try {
        TDecodedImage::ReadResized(damaged, QSize(100, 75));
    } catch (const EImageLibraryError &e) {
        message = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(message, wholeMessage);
    EXPECT_EQ(ImageLibrary::ResizedWhileDecoding(), streamedBefore);
}

// An LZW TIFF of the photo whose first strip's (or tile's) data is replaced by
// codes its table never holds from the given byte on.
QByteArray BrokenLzw(const pelvaro::test::ScratchDir &dir, uint32_t tile)
{
    const QString photo = NoisyJpeg(dir, QStringLiteral("photo.jpg"), QSize(400, 300), false);
    const QString file = PhotoAsTiff(dir, photo, TiffCase{"", TiffKind::Rgb8, COMPRESSION_LZW, 16, tile});
    uint64_t offset = 0;
    if (TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "r")) {
        uint64_t *offsets = nullptr;
        if (TIFFGetField(tiff, tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) == 1 && offsets)
            offset = offsets[0];
        TIFFClose(tiff);
    }
    QByteArray bytes = FileBytes(file);
    EXPECT_GT(offset, 0u);
    for (qsizetype i = qsizetype(offset) + 40; i < qsizetype(offset) + 240 && i < bytes.size(); ++i)
        bytes[i] = char(0xff);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ResizeTiffWhileDecodingDamagedTest,
    testing::Values(
        DamagedTiff{"CutInItsStrips", // a card pulled while the scanner wrote
                    [](const pelvaro::test::ScratchDir &) {
                        const QByteArray whole = pelvaro::test::StripTiff(400, 300, false);
                        return whole.left(whole.size() * 6 / 10);
                    }},
        DamagedTiff{"LzwStripBroken", [](const pelvaro::test::ScratchDir &dir) { return BrokenLzw(dir, 0); }},
        DamagedTiff{"LzwTileBroken", [](const pelvaro::test::ScratchDir &dir) { return BrokenLzw(dir, 64); }}),
    [](const testing::TestParamInfo<DamagedTiff> &i) { return std::string(i.param.name); });

TEST(ImageResize, WhileDecodingRefusesWhatReadRefuses)
{
    pelvaro::test::ScratchDir dir;
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8\xff\xe0 not a picture", 18));
    EXPECT_THROW(TDecodedImage::ReadResized(broken, QSize(10, 10)), EImageLibraryError);
    const QString photo = NoisyJpeg(dir, QStringLiteral("photo.jpg"), QSize(40, 30), false);
    for (const QSize &size : {QSize(0, 10), QSize(10, -1), QSize(40000, 10)})
        EXPECT_THROW(TDecodedImage::ReadResized(photo, size), EImageLibraryError) << size.width() << "x" << size.height();
}

// The station's own constructor of a picture from raw values and the
// library's ConstituteImage give the same picture: size, depth, colour
// space, transparency, and every value of every pixel, the opacity the map
// leaves out among them (with fresh memory filled with garbage, as a busy
// process hands it out, it must still come out opaque).
struct ConstituteCase
{
    const char *map;
    QSize size;
};

class NewPictureTest : public testing::TestWithParam<ConstituteCase>
{
};

TEST_P(NewPictureTest, IsThePictureTheLibrarysConstructorMakes)
{
    InitImageLibrary();
    const ConstituteCase c = GetParam();
    const size_t columns = static_cast<size_t>(c.size.width());
    const size_t rows = static_cast<size_t>(c.size.height());
    const size_t channels = std::strlen(c.map);
    QByteArray values(static_cast<qsizetype>(columns * rows * channels), Qt::Uninitialized);
    for (qsizetype i = 0; i < values.size(); ++i)
        values[i] = static_cast<char>((i * 37 + 11) % 251);

    struct Perturbed // heap memory handed out filled with garbage, as after long use
    {
        Perturbed() { mallopt(M_PERTURB, 0x5a); }
        ~Perturbed() { mallopt(M_PERTURB, 0); }
    } const perturbed;
    MagickCore::ExceptionInfo *ex = MagickCore::AcquireExceptionInfo();
    MagickCore::Image *library = MagickCore::ConstituteImage(columns, rows, c.map, MagickCore::CharPixel,
                                                             values.constData(), ex);
    MagickCore::Image *own = ImageLibrary::NewPicture(columns, rows, c.map, values.constData(), ex);
    ASSERT_TRUE(library && own) << c.map;
    EXPECT_EQ(own->columns, library->columns);
    EXPECT_EQ(own->rows, library->rows);
    EXPECT_EQ(own->depth, library->depth);
    EXPECT_EQ(own->colorspace, library->colorspace);
    EXPECT_EQ(own->matte, library->matte);
    EXPECT_EQ(own->storage_class, library->storage_class);
    EXPECT_EQ(own->orientation, library->orientation);
    EXPECT_EQ(own->units, library->units);
    EXPECT_EQ(own->x_resolution, library->x_resolution);
    EXPECT_EQ(own->y_resolution, library->y_resolution);
    const MagickCore::PixelPacket *a = MagickCore::GetVirtualPixels(own, 0, 0, columns, rows, ex);
    const MagickCore::IndexPacket *ai = MagickCore::GetVirtualIndexQueue(own);
    std::vector<MagickCore::PixelPacket> ownPixels(a, a + columns * rows);
    std::vector<MagickCore::IndexPacket> ownIndexes;
    if (ai)
        ownIndexes.assign(ai, ai + columns * rows);
    const MagickCore::PixelPacket *b = MagickCore::GetVirtualPixels(library, 0, 0, columns, rows, ex);
    const MagickCore::IndexPacket *bi = MagickCore::GetVirtualIndexQueue(library);
    ASSERT_TRUE(b);
    EXPECT_EQ(ownIndexes.empty(), bi == nullptr);
    int differing = 0;
    for (size_t i = 0; i < columns * rows; ++i) {
        const MagickCore::PixelPacket &p = ownPixels[i];
        const MagickCore::PixelPacket &q = b[i];
        const bool same = p.red == q.red && p.green == q.green && p.blue == q.blue && p.opacity == q.opacity
            && (!bi || ownIndexes.empty() || ownIndexes[i] == bi[i]);
        if (!same && differing++ == 0)
            ADD_FAILURE() << c.map << " pixel " << i << ": " << p.red << "," << p.green << "," << p.blue << ","
                          << p.opacity << " against the library's " << q.red << "," << q.green << "," << q.blue
                          << "," << q.opacity;
    }
    EXPECT_EQ(differing, 0) << c.map;
    MagickCore::DestroyImage(own);
    MagickCore::DestroyImage(library);
    MagickCore::DestroyExceptionInfo(ex);
}

INSTANTIATE_TEST_SUITE_P(Maps, NewPictureTest,
                         testing::Values(ConstituteCase{"RGB", {1, 1}}, ConstituteCase{"RGB", {37, 23}},
                                         ConstituteCase{"RGBA", {37, 23}}, ConstituteCase{"BGRO", {9, 4}},
                                         ConstituteCase{"I", {37, 23}}, ConstituteCase{"CMYK", {37, 23}}),
                         [](const testing::TestParamInfo<ConstituteCase> &i) {
                             return std::string(i.param.map) + "_" + std::to_string(i.param.size.width()) + "x"
                                 + std::to_string(i.param.size.height());
                         });

// The screen's copy of a picture made from a QImage is opaque: every pixel's
// fourth byte is 0xff, as Format_RGB32 requires (the painter draws others
// translucent), also after the picture was resized.
TEST(ImageFromPixels, TheScreenCopyIsOpaque)
{
    struct Perturbed
    {
        Perturbed() { mallopt(M_PERTURB, 0x5a); }
        ~Perturbed() { mallopt(M_PERTURB, 0); }
    } const perturbed;
    TDecodedImage picture = TDecodedImage::FromImage(SplitPicture(60, 40), TImageFormat::Png);
    for (const QSize size : {QSize(60, 40), QSize(23, 17)}) {
        picture.Resize(size);
        const QImage screen = picture.ToScreenImage();
        ASSERT_EQ(screen.format(), QImage::Format_RGB32);
        int translucent = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                translucent += qAlpha(line[x]) != 0xff ? 1 : 0;
        }
        EXPECT_EQ(translucent, 0) << size.width() << "x" << size.height();
    }
}

// A picture scaled while it is decoded leaves none of the library's memory,
// map or disk counted as taken once it is gone: the limits hold for the whole
// process, and a station cutting photo after photo would otherwise run out.
TEST(ImageLibraryResources, ScalingWhileDecodingGivesItsMemoryBack)
{
    InitImageLibrary();
    pelvaro::test::ScratchDir dir;
    const QString photo = NoisyJpeg(dir, QStringLiteral("photo.jpg"), QSize(640, 480), false);
    const auto taken = [] {
        using namespace MagickCore;
        return GetMagickResource(MemoryResource) + GetMagickResource(MapResource) + GetMagickResource(DiskResource);
    };
    const MagickCore::MagickSizeType before = taken();
    const int streamedBefore = ImageLibrary::ResizedWhileDecoding();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TDecodedImage::ReadResized(photo, QSize(300, 200)).Size(), QSize(300, 200));
    EXPECT_EQ(ImageLibrary::ResizedWhileDecoding() - streamedBefore, 3);
    EXPECT_EQ(taken(), before);
}

// The library's temporary files (the pixels it does not hold in memory) go
// into the process's own folder, removed at its end.
TEST(ImageLibraryResources, TemporaryFilesGoIntoTheProcesssFolder)
{
    InitImageLibrary();
    const QString folder = qEnvironmentVariable("MAGICK_CONFIGURE_PATH");
    ASSERT_FALSE(folder.isEmpty());
    char path[MaxTextExtent] = {};
    const int fd = MagickCore::AcquireUniqueFileResource(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QString::fromLocal8Bit(path).startsWith(folder + QStringLiteral("/pixels/magick-"))) << path;
    MagickCore::RelinquishUniqueFileResource(path);
}

// A picture the library reads whole (a CMYK JPEG, say) keeps its pixels in a
// file of the process's folder once others hold the library's memory: all of
// those files together stay within the station's bound (what the finish lets
// the pictures it holds whole take at once), a read beyond it is refused for
// want of resources within a processor second, leaving no file of its own
// and no half-written target, and the file goes with the picture.
TEST(ImageLibraryResources, PixelsReadWholeStayWithinTheDiskBound)
{
    using namespace MagickCore;
    InitImageLibrary();
    const ImageLibrary::Limits limits = ImageLibrary::LimitsInForce();
    EXPECT_EQ(limits.diskBytes, ImageLibrary::kPictureMemoryBytes);
    pelvaro::test::ScratchDir dir;
    const QString cmyk =
        dir.write(QStringLiteral("cmyk.jpg"), test::JpegWithScans(1024, 768, 4, test::TJpegScans::Sequential));
    const QString target = dir.file(QStringLiteral("upload.jpg"));
    const QString pixels = qEnvironmentVariable("MAGICK_CONFIGURE_PATH") + QStringLiteral("/pixels");
    ASSERT_TRUE(QFileInfo(pixels).isDir());
    const auto spilled = [&pixels] {
        std::pair<int, qint64> files{0, 0};
        for (const QFileInfo &f :
             QDir(pixels).entryInfoList({QStringLiteral("magick-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
            ++files.first;
            files.second += f.size();
        }
        return files;
    };
    const auto before = spilled();
    struct Limit
    {
        ResourceType type;
        qint64 was;
        ~Limit() { SetMagickResourceLimit(type, MagickSizeType(was)); }
    };
    // the library's memory held by other work
    const Limit memory{MemoryResource, limits.memoryBytes};
    SetMagickResourceLimit(MemoryResource, 64 * 1024);
    {
        const TDecodedImage whole = TDecodedImage::Read(cmyk);
        EXPECT_EQ(whole.Size(), QSize(1024, 768));
        const auto held = spilled();
        EXPECT_GT(held.first, before.first) << "its pixels are kept in a file";
        EXPECT_GE(held.second - before.second, qint64(1024) * 768 * 8);
        EXPECT_LE(held.second, limits.diskBytes);
        // the disk bound reached but for a little: the next read whole is refused
        const Limit disk{DiskResource, limits.diskBytes};
        SetMagickResourceLimit(DiskResource, GetMagickResource(DiskResource) + 64 * 1024);
        const test::ProcessorClock clock;
        EXPECT_THROW(TDecodedImage::Read(cmyk), EImageLibraryResourceError);
        try {
            ImageLibrary::ConvertForUpload(cmyk, target, {});
            ADD_FAILURE() << "converted beyond the bound";
        } catch (const std::exception &e) {
            EXPECT_TRUE(ImageLibrary::IsOutOfPictureResources(e)) << e.what();
        }
        EXPECT_LT(clock.elapsedMs(), 1000) << "ms of processor time";
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(spilled(), held) << "the refused reads leave no file";
    }
    EXPECT_EQ(spilled(), before) << "the file goes with the picture";
}

// The folder of a process that ended without removing it (ended from outside,
// crashed) goes at the next start, with the library's temporary files in it;
// a running process's folder (its owner file locked), this process's own and
// one holding what neither the station nor the library put there stay.
TEST(ImageLibraryResources, FoldersOfEndedProcessesAreRemoved)
{
    InitImageLibrary();
    const QString own = qEnvironmentVariable("MAGICK_CONFIGURE_PATH");
    ASSERT_FALSE(own.isEmpty());
    const QString prefix = QDir::tempPath() + QStringLiteral("/pelvaro-imagelib-test%1-").arg(::getpid());
    const auto make = [&](const QString &name, bool foreign) {
        const QString folder = prefix + name;
        EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/pixels")));
        for (const QString &file : {QStringLiteral("owner"), QStringLiteral("policy.xml"),
                                    QStringLiteral("pixels/magick-12345678abcdef")}) {
            QFile f(folder + u'/' + file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        if (foreign) {
            QFile f(folder + QStringLiteral("/notes.txt"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        return folder;
    };
    const QString ended = make(QStringLiteral("ended"), false);
    const QString running = make(QStringLiteral("running"), false);
    const QString foreign = make(QStringLiteral("foreign"), true);
    const int lock = ::open(QFile::encodeName(running + QStringLiteral("/owner")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    ImageLibrary::RemoveEndedProcessesFolders();

    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/pixels/magick-12345678abcdef")));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/policy.xml")));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/pixels")));
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(foreign + QStringLiteral("/pixels/magick-12345678abcdef")));
    ::close(lock);
    QDir(running).removeRecursively();
    QDir(foreign).removeRecursively();
}

// The library's limits hold for the whole process (every worker's pictures
// count against them). A picture that finds no room for its pixels raises a
// resource error and the picture it was to replace stays; the process goes
// on, and once there is room again the same calls succeed.
TEST(ImageLibraryResources, NoRoomForThePixelsRaisesAndLeavesThePicture)
{
    InitImageLibrary();
    pelvaro::test::ScratchDir dir;
    const QString photo = NoisyJpeg(dir, QStringLiteral("photo.jpg"), QSize(400, 300), false);
    TDecodedImage picture = TDecodedImage::FromImage(SplitPicture(40, 30), TImageFormat::Png);
    const ImageLibrary::Limits limits = ImageLibrary::LimitsInForce();
    struct Starved
    {
        Starved() { ImageLibrary::StarveForTests(true); }
        ~Starved() { ImageLibrary::StarveForTests(false); }
    };
    {
        const Starved starved;
        EXPECT_THROW(TDecodedImage::FromImage(SplitPicture(300, 200), TImageFormat::Png), EImageLibraryResourceError);
        EXPECT_THROW(picture.SetPixels(SplitPicture(300, 200)), EImageLibraryResourceError);
        EXPECT_EQ(picture.Size(), QSize(40, 30));
        EXPECT_THROW(TDecodedImage::ReadResized(photo, QSize(200, 150)), EImageLibraryResourceError);
        EXPECT_THROW(TDecodedImage::Read(photo), EImageLibraryResourceError);
    }
    EXPECT_EQ(ImageLibrary::LimitsInForce().memoryBytes, limits.memoryBytes);
    EXPECT_EQ(TDecodedImage::FromImage(SplitPicture(300, 200), TImageFormat::Png).Size(), QSize(300, 200));
    picture.SetPixels(SplitPicture(300, 200));
    EXPECT_EQ(picture.Size(), QSize(300, 200));
    EXPECT_EQ(TDecodedImage::ReadResized(photo, QSize(200, 150)).Size(), QSize(200, 150));
}
} // namespace

}  // namespace tst_imageresize
