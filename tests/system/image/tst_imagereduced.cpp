/*
 * Writes TIFF and PNG pictures whose pixels follow from a formula, reads them back reduced to a
 * box, and compares the result with an average worked out separately here. For a TIFF, the
 * gradient goes through the stored samples and rows into libtiff, while the same layout yields the
 * expected colours and their averages, so both sides must change together. Running counters,
 * compared before and after a read, show which path the library took: its own whole decode, a
 * reduced page, or neither. Other tests hold the library's memory back for one scope, or cut and
 * damage files and expect the library's error.
 */
#include "system/image/uimagelibrary.h"
#include "system/image/uimagereduced.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <png.h>
#include <tiffio.h>

namespace tst_imagereduced {

using namespace pelvaro;

namespace {

// The colour the test pictures show at a pixel: soft gradients.
QRgb Shown(int x, int y, const QSize &size)
{
    // The divisors are at least 1, so a picture one pixel wide or high does not divide by zero.
    // The last column and row reach 255: at width 801, x = 800 gives 800 * 255 / 800.
    return qRgb(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1),
                (x + y) * 255 / std::max(1, size.width() + size.height() - 2));
}

// A kind added here needs its cases in Samples, Stored and Fields, and in Expected if it shows
// anything but the plain gradient; the default branches would otherwise answer for it without a
// word.
enum class TKind { Rgb, Grey, GreyInverted, Palette, Cmyk, JpegYCbCr };

// The test list fills this by position, so a field put in the middle shifts the values of the
// layouts that name the later ones.
struct TLayout
{
    // Becomes part of the test's name, so it must be unique in its list and made of letters,
    // digits and underscores only, as GoogleTest demands.
    const char *name;
    QSize size;
    TKind kind = TKind::Rgb;
    // 8 or 16: Row counts whole bytes per sample and has a branch for one byte and one for two.
    int bits = 8;
    uint16_t compression = COMPRESSION_LZW;
    uint32_t rowsPerStrip = 16; // 0: the whole picture one strip
    uint32_t tile = 0;          // tiles of that side instead of strips
    bool planes = false;        // each sample in a plane of its own
    // Largest difference allowed in a colour channel: 1 leaves room for rounding, the JPEG layouts
    // take 6 because their compression is lossy.
    int tolerance = 1;
};

// What a pixel of the kind shows (grey kinds show the red of the gradient,
// the palette its own colours).
QRgb Expected(const TLayout &l, int x, int y)
{
    const QRgb c = Shown(x, y, l.size);
    switch (l.kind) {
    case TKind::Grey:
    case TKind::GreyInverted:
        return qRgb(qRed(c), qRed(c), qRed(c));
    case TKind::Palette:
        // Must match the colour map written in Fields, whose entry i is i, 255 - i and i / 2, with
        // the halving in whole numbers on both sides.
        return qRgb(qRed(c), 255 - qRed(c), qRed(c) / 2);
    // CMYK and YCbCr show the plain gradient too: their samples are stored so that the conversion
    // back to RGB gives it again.
    default:
        return c;
    }
}

int Samples(const TLayout &l)
{
    switch (l.kind) {
    case TKind::Rgb:
    case TKind::JpegYCbCr:
        return 3;
    case TKind::Cmyk:
        return 4;
    default:
        return 1;
    }
}

// The stored samples of a pixel.
std::vector<int> Stored(const TLayout &l, int x, int y)
{
    const QRgb c = Shown(x, y, l.size);
    switch (l.kind) {
    case TKind::Rgb:
    case TKind::JpegYCbCr:
        // The JPEG kind hands over RGB as well; libtiff turns it into YCbCr while writing, because
        // Fields sets the RGB colour mode.
        return {qRed(c), qGreen(c), qBlue(c)};
    case TKind::Grey:
    case TKind::Palette:
        return {qRed(c)};
    case TKind::GreyInverted:
        return {255 - qRed(c)};
    case TKind::Cmyk:
        // Each ink is the complement of its colour and black stays 0, so a red of 200 is stored as
        // cyan 55 and comes back as 255 - 55.
        return {255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), 0};
    }
    // Each kind has returned above; this only gives the function a value on its last path.
    return {};
}

// Sets the tags of the first directory. They have to stand before the first tile or scanline is
// written, since libtiff lays out and encodes the data by them.
void Fields(TIFF *tiff, const TLayout &l, const QSize &size)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(Samples(l)));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Comes before the switch on the kind: the JPEG quality and colour mode are tags of the JPEG
    // codec, which libtiff knows only once that compression is set.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    switch (l.kind) {
    case TKind::Rgb:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case TKind::Grey:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case TKind::GreyInverted:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case TKind::Palette: {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        static std::vector<uint16_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            // A TIFF colour map holds 16-bit values; times 257 spreads 0..255 over 0..65535
            // exactly and keeps the value in the high byte, as 128 * 257 = 0x8080.
            red[size_t(i)] = uint16_t(i * 257);
            green[size_t(i)] = uint16_t((255 - i) * 257);
            blue[size_t(i)] = uint16_t(i / 2 * 257);
        }
        // libtiff reads 2 to the power of the bits per sample from each array, 256 at 8 bits, so
        // the bit depth is set before and a palette layout must keep 8 bits.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        break;
    }
    case TKind::Cmyk:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
        break;
    case TKind::JpegYCbCr:
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        // Lets the rows go in as RGB; without it libtiff would take the samples from Stored for
        // YCbCr already and the colours would come out wrong.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
    }
    if (l.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
    } else {
        // Strip and tile tags exclude each other, so this is set for untiled layouts only. A
        // rowsPerStrip of 0 becomes the full height, which makes the picture a single strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip ? l.rowsPerStrip : uint32_t(size.height()));
    }
}

// The bytes of one row (one plane of it when the samples are kept in planes).
std::vector<unsigned char> Row(const TLayout &l, int y, int plane)
{
    // With separate planes a row carries one sample per pixel, and the caller asks once for each
    // plane; otherwise plane is ignored and the samples lie side by side.
    const int samples = l.planes ? 1 : Samples(l);
    const int bytes = l.bits / 8;
    std::vector<unsigned char> row(size_t(l.size.width() * samples * bytes));
    for (int x = 0; x < l.size.width(); ++x) {
        const std::vector<int> stored = Stored(l, x, y);
        for (int s = 0; s < samples; ++s) {
            const int v = stored[size_t(l.planes ? plane : s)];
            // Counts samples, not bytes, so the same index serves both depths. At 16 bits the
            // value is widened by 257, 200 becoming 51400, and written in the machine's byte
            // order, which libtiff expects from its caller.
            const size_t at = size_t(x * samples + s);
            if (bytes == 1)
                row[at] = static_cast<unsigned char>(v);
            else
                reinterpret_cast<uint16_t *>(row.data())[at] = uint16_t(v * 257);
        }
    }
    return row;
}

// Writes the layout's picture, then reduced pages of the given sizes filled
// with the marker colour (as directories that follow, or as sub-directories
// of the first).
void WriteTiff(const QString &path, const TLayout &l, const std::vector<QSize> &reduced = {}, bool subDirectories = false,
               QRgb marker = qRgb(0, 200, 0))
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    // An ASSERT leaves only the function it stands in and needs a void return type. A failed write
    // marks the test as failed, but the caller still goes on to its read.
    ASSERT_NE(tiff, nullptr);
    Fields(tiff, l, l.size);
    // Zeros as placeholders: libtiff links the next directories written, as many as are counted
    // here, as sub-directories and fills in their offsets. The tag therefore has to be set before
    // the first directory is finished.
    std::vector<uint64_t> offsets(reduced.size(), 0);
    if (subDirectories && !reduced.empty())
        TIFFSetField(tiff, TIFFTAG_SUBIFD, uint16_t(reduced.size()), offsets.data());
    // The number of passes over the picture: one for each sample when they are kept in planes, a
    // single one when a row holds them all.
    const int planes = l.planes ? Samples(l) : 1;
    if (l.tile) {
        const int samples = l.planes ? 1 : Samples(l);
        const int bytes = l.bits / 8;
        // For separate planes this is the size of one plane's tile, which agrees with samples
        // being 1 above.
        std::vector<unsigned char> tile(size_t(TIFFTileSize(tiff)));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < uint32_t(l.size.height()); ty += l.tile)
                for (uint32_t tx = 0; tx < uint32_t(l.size.width()); tx += l.tile) {
                    // The buffer is used again for each tile, and tiles at the right and lower
                    // edge are filled only in part; clearing keeps the previous tile's pixels out
                    // of the padding.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < l.tile && int(ty + r) < l.size.height(); ++r) {
                        const std::vector<unsigned char> row = Row(l, int(ty + r), plane);
                        const size_t from = size_t(tx) * size_t(samples * bytes);
                        // Cuts the copy at the right edge. For 700 pixels of RGB in tiles of 64,
                        // the last tile starts at 640, byte 1920 of 2100, so 180 bytes are copied
                        // instead of 192.
                        const size_t length = std::min<size_t>(size_t(l.tile) * size_t(samples * bytes), row.size() - from);
                        std::copy_n(row.begin() + std::ptrdiff_t(from), length,
                                    tile.begin() + std::ptrdiff_t(size_t(r) * l.tile * size_t(samples * bytes)));
                    }
                    ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, uint16_t(plane)), 0);
                }
    } else {
        // Plane on the outside, rows within: a compressed strip is encoded as one run, so its rows
        // must come in order without a change to another plane's strip in between.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < l.size.height(); ++y) {
                std::vector<unsigned char> row = Row(l, y, plane);
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)), 1);
            }
    }
    for (const QSize &size : reduced) {
        // Finishes the directory before and begins an empty one, so the tags are all set anew for
        // each page. The last directory is left to TIFFClose.
        ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
        // One row in the flat marker colour serves for the whole page. Averaging does not change a
        // flat colour, so the tests can tell from one pixel whether a page or the picture was
        // read.
        std::vector<unsigned char> row(size_t(size.width()) * 3);
        for (int x = 0; x < size.width(); ++x) {
            row[size_t(3 * x)] = static_cast<unsigned char>(qRed(marker));
            row[size_t(3 * x + 1)] = static_cast<unsigned char>(qGreen(marker));
            row[size_t(3 * x + 2)] = static_cast<unsigned char>(qBlue(marker));
        }
        for (int y = 0; y < size.height(); ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 1);
    }
    // Writes out the last strip and the last directory; the file can be read only after this.
    TIFFClose(tiff);
}

// The expected picture averaged over squares of factor x factor pixels.
QImage Averaged(const TLayout &l, int factor)
{
    // Rounds up, so a remainder gets a column or row of its own: 1203 columns at factor 7 give
    // 172, the last one averaged over the 6 that are left.
    QImage out((l.size.width() + factor - 1) / factor, (l.size.height() + factor - 1) / factor, QImage::Format_RGB32);
    for (int oy = 0; oy < out.height(); ++oy)
        for (int ox = 0; ox < out.width(); ++ox) {
            long long r = 0, g = 0, b = 0, n = 0;
            // The upper bounds stop at the picture's edge, and n counts the pixels really taken,
            // so edge squares are not darkened by pixels that do not exist.
            for (int y = oy * factor; y < std::min(l.size.height(), (oy + 1) * factor); ++y)
                for (int x = ox * factor; x < std::min(l.size.width(), (ox + 1) * factor); ++x) {
                    const QRgb c = Expected(l, x, y);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                    ++n;
                }
            // Adding half the count rounds to the nearest value instead of down: a sum of 10 over
            // 4 pixels gives (10 + 2) / 4 = 3.
            out.setPixel(ox, oy, qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)));
        }
    return out;
}

// Gives the worst difference of a single channel over the pictures, alpha left out. The loops
// follow the size of a, so b has to be at least as large.
int LargestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

const QSize kBox(160, 160);

// Empty on purpose: it only binds the parameter type, so that the list of layouts further down can
// feed the test.
class ReducedTiffTest : public testing::TestWithParam<TLayout>
{
};

// A TIFF of every common layout comes reduced by the whole factor that still
// covers the box, with the picture's own colours, read by libtiff a band at a
// time (never by the library's whole decode).
TEST_P(ReducedTiffTest, ShowsThePictureReducedWhileItIsRead)
{
    const TLayout l = GetParam();
    pelvaro::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("picture.tif"));
    WriteTiff(file, l);
    // The counter runs on from test to test, so only its change across the read says anything;
    // unchanged means the library's whole decode was not used.
    const int throughLibrary = ImageLibrary::ReducedThroughLibrary();
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(file, kBox, full);
    EXPECT_EQ(full, l.size);
    EXPECT_EQ(ImageLibrary::ReducedThroughLibrary(), throughLibrary);
    const int factor = ImageLibrary::ReductionFactor(l.size, kBox);
    const QImage expected = Averaged(l, factor);
    // An ASSERT because the pixel comparison below needs both pictures to be the same size.
    ASSERT_EQ(reduced.size(), expected.size());
    // never smaller than the picture fitted into the box
    const double fit = std::min({1.0, double(kBox.width()) / l.size.width(), double(kBox.height()) / l.size.height()});
    // The fit is capped at 1, so a picture smaller than the box must keep its size. For 1203 x 801
    // it is 160 / 1203, which asks for a height of at least 106.
    EXPECT_GE(reduced.width(), int(l.size.width() * fit));
    EXPECT_GE(reduced.height(), int(l.size.height() * fit));
    EXPECT_LE(LargestDifference(reduced, expected), l.tolerance);
}

// The layouts with 0 rows per strip and no tiles are large for a reason: the smallest strip, that
// of the palette one, unpacks to 4300 x 1000 = 4,300,000 bytes. Made smaller, they could fit a
// band and pass without trying the row by row read. The JPEG strips of 16 rows hold whole blocks
// at the usual halved chroma.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReducedTiffTest,
    testing::Values(
        TLayout{"RgbLzwStrips", {1203, 801}},
        TLayout{"RgbDeflate16Bit", {640, 480}, TKind::Rgb, 16, COMPRESSION_ADOBE_DEFLATE},
        TLayout{"RgbUncompressedTiles", {700, 530}, TKind::Rgb, 8, COMPRESSION_NONE, 0, 64},
        TLayout{"RgbLzwTilesInPlanes", {500, 333}, TKind::Rgb, 8, COMPRESSION_LZW, 0, 32, true},
        TLayout{"RgbStripsInPlanes", {500, 333}, TKind::Rgb, 8, COMPRESSION_LZW, 16, 0, true},
        TLayout{"Grey", {900, 1200}, TKind::Grey},
        TLayout{"GreyInverted16Bit", {900, 600}, TKind::GreyInverted, 16},
        TLayout{"Palette", {800, 600}, TKind::Palette},
        TLayout{"Cmyk", {800, 600}, TKind::Cmyk},
        TLayout{"JpegYCbCr", {800, 608}, TKind::JpegYCbCr, 8, COMPRESSION_JPEG, 16, 0, false, 6},
        TLayout{"SmallerThanTheBox", {120, 90}},
        // strips too large for a band: read row by row
        TLayout{"RgbOneLargeStrip", {2400, 1800}, TKind::Rgb, 8, COMPRESSION_LZW, 0},
        TLayout{"Grey16BitOneLargeStrip", {4200, 1100}, TKind::Grey, 16, COMPRESSION_ADOBE_DEFLATE, 0},
        TLayout{"PaletteOneLargeStrip", {4300, 1000}, TKind::Palette, 8, COMPRESSION_LZW, 0},
        TLayout{"CmykOneLargeStrip", {2100, 2100}, TKind::Cmyk, 8, COMPRESSION_LZW, 0},
        TLayout{"JpegYCbCrOneLargeStrip", {2400, 1808}, TKind::JpegYCbCr, 8, COMPRESSION_JPEG, 0, 0, false, 6},
        TLayout{"RgbLargeStripsInPlanes", {2400, 1800}, TKind::Rgb, 8, COMPRESSION_LZW, 0, 0, true}),
    [](const testing::TestParamInfo<TLayout> &i) { return std::string(i.param.name); });

struct TPyramid
{
    const char *name;
    std::vector<QSize> pages; // the reduced pages after the picture
    // True links the pages from the picture's own directory, false chains them behind it; the
    // reader has to find them either way.
    bool subDirectories;
    int taken; // the page taken (index into pages), -1: the picture itself
};

class ReducedPageTest : public testing::TestWithParam<TPyramid>
{
};

// The smallest reduced page the file carries that still covers the box (with
// the picture's proportions) is read instead of the picture.
TEST_P(ReducedPageTest, TakesTheSmallestPageThatCoversTheBox)
{
    const TPyramid c = GetParam();
    pelvaro::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("pyramid.tif"));
    const TLayout picture{"Picture", {2048, 1536}};
    WriteTiff(file, picture, c.pages, c.subDirectories);
    const int pagesBefore = ImageLibrary::ReducedPagesTaken();
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(file, kBox, full);
    EXPECT_EQ(full, picture.size);
    // No page fits, so the picture itself must be read: the counter stands still, and the centre
    // shows the gradient, whose red is near the middle of its range there, while the marker has
    // none.
    if (c.taken < 0) {
        EXPECT_EQ(ImageLibrary::ReducedPagesTaken(), pagesBefore);
        EXPECT_NE(reduced.pixel(reduced.width() / 2, reduced.height() / 2), qRgb(0, 200, 0));
        return;
    }
    EXPECT_EQ(ImageLibrary::ReducedPagesTaken(), pagesBefore + 1);
    const QSize page = c.pages[size_t(c.taken)];
    // 160 x 120 is what a 2048 x 1536 picture fills of the 160 x 160 box. The page taken is then
    // reduced like a picture, by the whole factor that still covers that size.
    const int factor = ImageLibrary::ReductionFactor(page, QSize(160, 120));
    EXPECT_EQ(reduced.size(), QSize((page.width() + factor - 1) / factor, (page.height() + factor - 1) / factor));
    EXPECT_EQ(reduced.pixel(reduced.width() / 2, reduced.height() / 2), qRgb(0, 200, 0));
}

// Of the four pages, 256 x 192 is the smallest to cover 160 x 120, as 128 x 96 falls short; hence
// index 2. A page of exactly 160 x 120 counts as covering. The 400 x 400 page is large enough but
// square, while the picture is 4:3.
INSTANTIATE_TEST_SUITE_P(
    Pages, ReducedPageTest,
    testing::Values(TPyramid{"FollowingDirectories", {{1024, 768}, {512, 384}, {256, 192}, {128, 96}}, false, 2},
                    TPyramid{"SubDirectories", {{1024, 768}, {512, 384}, {256, 192}, {128, 96}}, true, 2},
                    TPyramid{"ExactlyTheBox", {{512, 384}, {160, 120}}, true, 1},
                    TPyramid{"AllTooSmall", {{128, 96}, {64, 48}}, false, -1},
                    TPyramid{"OtherProportions", {{400, 400}}, false, -1}),
    [](const testing::TestParamInfo<TPyramid> &i) { return std::string(i.param.name); });

// While the library's pixel memory is held by other work (three pictures of
// 14000 x 14000 being made side by side), a TIFF's thumbnail is still made:
// it never asks the library for the picture's pixels.
TEST(ReducedTiff, MadeWhileTheLibrarysMemoryIsTaken)
{
    pelvaro::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("scan.tif"));
    const TLayout l{"Scan", {1600, 1200}};
    WriteTiff(file, l);
    // Done before the memory is held back, so the library starts up under normal conditions.
    InitImageLibrary();
    // The destructor gives the memory back however the test ends, also by an exception; otherwise
    // the tests after it would run starved.
    struct Starved
    {
        Starved() { ImageLibrary::StarveForTests(true); }
        ~Starved() { ImageLibrary::StarveForTests(false); }
    } const starved;
    // Shows that the shortage is real: the whole decode of this very file fails, so the reduced
    // read below cannot have relied on it.
    EXPECT_THROW(ImageLibrary::TDecodedImage::Read(file), EImageLibraryResourceError);
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(file, kBox, full);
    EXPECT_EQ(full, l.size);
    EXPECT_LE(LargestDifference(reduced, Averaged(l, ImageLibrary::ReductionFactor(l.size, kBox))), 1);
}

// A TIFF whose data is cut short, or whose header is broken, is refused with
// the library's error naming the file; nothing is drawn from half a picture.
TEST(ReducedTiff, CutOrBrokenFilesAreRefused)
{
    pelvaro::test::ScratchDir dir;
    const QString whole = dir.file(QStringLiteral("whole.tif"));
    // Uncompressed and in one strip, so the file is mostly 1,440,000 bytes of plain samples and
    // the cut at half falls among them.
    WriteTiff(whole, TLayout{"Cut", {800, 600}, TKind::Rgb, 8, COMPRESSION_NONE, 0});
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Half the file, a header with a few bytes behind it, and a little-endian header whose first
    // directory lies at 0x7fffffff, far beyond its end. The last one gives its length because a
    // zero byte would end the string early.
    for (const QByteArray &broken : {bytes.left(bytes.size() / 2), bytes.left(40), QByteArray("II*\0\xff\xff\xff\x7f", 8)}) {
        const QString file = dir.write(QStringLiteral("broken.tif"), broken);
        QSize full;
        try {
            ImageLibrary::ReadReduced(file, kBox, full);
            ADD_FAILURE() << "a TIFF of " << broken.size() << " bytes was read";
        } catch (const EImageLibraryError &e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        }
    }
}

// Every byte of a small TIFF with reduced pages set to 0x00 and to 0xff in
// turn (sizes, offsets, counts, tags, data): each file is read or refused
// with the library's error, and what is read is never larger than the box
// asks.
TEST(ReducedTiff, DamagedFilesAreReadOrRefusedNeverMore)
{
    pelvaro::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.tif"));
    // Small, so that a read for each byte stays affordable, yet with two strips and two
    // sub-directories, so that offsets, counts and links are among the bytes damaged.
    WriteTiff(source, TLayout{"Small", {24, 16}, TKind::Rgb, 8, COMPRESSION_LZW, 8}, {{12, 8}, {6, 4}}, true);
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    ASSERT_GT(bytes.size(), 200);
    const QSize box(10, 10);
    int read = 0, refused = 0;
    const QString file = dir.file(QStringLiteral("damaged.tif"));
    for (qsizetype at = 0; at < bytes.size(); ++at)
        for (const char value : {'\x00', '\xff'}) {
            // The byte holds this value already, so the file would be the undamaged one and tell
            // nothing.
            if (bytes.at(at) == value)
                continue;
            QByteArray damaged = bytes;
            damaged[at] = value;
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
            // Closing flushes what QFile still buffers; the reader opens the file by its path and
            // would otherwise find it incomplete.
            out.close();
            QSize full;
            // Only the library's own error counts as a refusal; an exception of another type
            // leaves the loop and fails the test.
            try {
                const QImage picture = ImageLibrary::ReadReduced(file, box, full);
                ASSERT_FALSE(picture.isNull()) << "byte " << at;
                // Twice the box, since only whole factors are used: 18 pixels stay 18 for a box of
                // 10, because halving them would give 9.
                EXPECT_LE(picture.width(), 2 * box.width()) << "byte " << at;
                EXPECT_LE(picture.height(), 2 * box.height()) << "byte " << at;
                ++read;
            } catch (const EImageLibraryError &) {
                ++refused;
            }
        }
    // Both outcomes must occur: with a source that could not be read at all, the loop would see
    // nothing but refusals and still pass.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}


// ---- PNG -------------------------------------------------------------------

struct TPngLayout
{
    const char *name;
    QSize size;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bits = 8;
    bool interlaced = false;
};

// GoogleTest finds this by the argument's type and prints the name for a failed case instead of
// the raw bytes of the struct.
void PrintTo(const TPngLayout &l, std::ostream *out)
{
    *out << l.name;
}

// What a pixel of the gradient PNG shows once its alpha is left out.
QRgb PngExpected(const TPngLayout &l, int x, int y)
{
    const QRgb c = test::GradientColour(x, y, l.size);
    // Asked first, because the palette type carries the colour bit too and would pass the grey
    // check below as plain RGB.
    if (l.colourType == PNG_COLOR_TYPE_PALETTE)
        return test::GradientPalette(qRed(c));
    // Without the colour bit the type is grey, with or without alpha; both show the gradient's red
    // in all three channels.
    if (!(l.colourType & PNG_COLOR_MASK_COLOR))
        return qRgb(qRed(c), qRed(c), qRed(c));
    return c;
}

// Uses the same rounding up of the size and rounding to nearest as the TIFF average, over the
// colours of PngExpected.
QImage PngAveraged(const TPngLayout &l, int factor)
{
    QImage out((l.size.width() + factor - 1) / factor, (l.size.height() + factor - 1) / factor, QImage::Format_RGB32);
    for (int oy = 0; oy < out.height(); ++oy)
        for (int ox = 0; ox < out.width(); ++ox) {
            long long r = 0, g = 0, b = 0, n = 0;
            for (int y = oy * factor; y < std::min(l.size.height(), (oy + 1) * factor); ++y)
                for (int x = ox * factor; x < std::min(l.size.width(), (ox + 1) * factor); ++x) {
                    const QRgb c = PngExpected(l, x, y);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                    ++n;
                }
            out.setPixel(ox, oy, qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)));
        }
    return out;
}

class ReducedPngTest : public testing::TestWithParam<TPngLayout>
{
};

// A PNG of every colour type and depth comes reduced by the whole factor that
// still covers the box, with the picture's own colours (alpha left out), read
// by libpng a row at a time; an interlaced one is decoded whole by the library
// and reduced the same way.
TEST_P(ReducedPngTest, ShowsThePictureReducedWhileItIsRead)
{
    const TPngLayout l = GetParam();
    pelvaro::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("picture.png"));
    ASSERT_TRUE(test::WriteGradientPng(file, l.size, l.colourType, l.bits, l.interlaced));
    const int throughLibrary = ImageLibrary::ReducedThroughLibrary();
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(file, kBox, full);
    EXPECT_EQ(full, l.size);
    // Adam7 interlacing spreads the pixels of a row over several passes, so rows cannot be
    // averaged as they arrive; that layout must raise the counter by exactly one, the others not
    // at all.
    EXPECT_EQ(ImageLibrary::ReducedThroughLibrary(), throughLibrary + (l.interlaced ? 1 : 0));
    const QImage expected = PngAveraged(l, ImageLibrary::ReductionFactor(l.size, kBox));
    ASSERT_EQ(reduced.size(), expected.size());
    EXPECT_LE(LargestDifference(reduced, expected), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pngs, ReducedPngTest,
    testing::Values(TPngLayout{"Rgb", {1203, 801}}, TPngLayout{"Rgb16Bit", {640, 480}, PNG_COLOR_TYPE_RGB, 16},
                    TPngLayout{"RgbAlpha", {900, 700}, PNG_COLOR_TYPE_RGB_ALPHA},
                    TPngLayout{"RgbAlpha16Bit", {500, 333}, PNG_COLOR_TYPE_RGB_ALPHA, 16},
                    TPngLayout{"Grey", {900, 1200}, PNG_COLOR_TYPE_GRAY},
                    TPngLayout{"Grey16Bit", {700, 530}, PNG_COLOR_TYPE_GRAY, 16},
                    TPngLayout{"GreyAlpha", {800, 600}, PNG_COLOR_TYPE_GRAY_ALPHA},
                    TPngLayout{"PaletteWithTransparency", {800, 600}, PNG_COLOR_TYPE_PALETTE},
                    TPngLayout{"SmallerThanTheBox", {120, 90}},
                    TPngLayout{"InterlacedThroughTheLibrary", {640, 480}, PNG_COLOR_TYPE_RGB, 8, true}),
    [](const testing::TestParamInfo<TPngLayout> &info) { return std::string(info.param.name); });

// The largest PNG the station admits (8192 x 8192) comes reduced while the
// library's memory is taken: one row at a time, never the picture's pixels.
TEST(ReducedPng, TheLargestAdmittedIsMadeWhileTheLibrarysMemoryIsTaken)
{
    pelvaro::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("large.png"));
    // One flat colour keeps the file small, while its pixels at 4 bytes each would take
    // 268,435,456 bytes if they were decoded whole.
    ASSERT_TRUE(test::WriteBlackPng(file, 8192, 8192));
    InitImageLibrary();
    struct Starved
    {
        Starved() { ImageLibrary::StarveForTests(true); }
        ~Starved() { ImageLibrary::StarveForTests(false); }
    } const starved;
    QSize full;
    const QImage reduced = ImageLibrary::ReadReduced(file, kBox, full);
    EXPECT_EQ(full, QSize(8192, 8192));
    const int factor = ImageLibrary::ReductionFactor(full, kBox);
    // A factor of 51 gives (8192 + 50) / 51 = 161 on each side; 52 would give 158, less than the
    // box.
    EXPECT_EQ(reduced.size(), QSize((8192 + factor - 1) / factor, (8192 + factor - 1) / factor));
    EXPECT_EQ(reduced.pixel(reduced.width() / 2, reduced.height() / 2), qRgb(0, 0, 0));
}

// A PNG cut short, with a damaged row, or with a broken header is refused
// with the library's error naming the file.
TEST(ReducedPng, CutOrDamagedFilesAreRefused)
{
    pelvaro::test::ScratchDir dir;
    const QString whole = dir.file(QStringLiteral("whole.png"));
    ASSERT_TRUE(test::WriteGradientPng(whole, QSize(800, 600), PNG_COLOR_TYPE_RGB, 8, false));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QByteArray damaged = bytes;
    // Inverting changes each of the 64 bytes for certain and keeps the file's length, so this case
    // is refused for its content and not for a missing end.
    for (qsizetype at = bytes.size() / 2; at < bytes.size() / 2 + 64; ++at)
        damaged[at] = char(~damaged[at]);
    // The first 40 bytes hold the signature (8) and the whole header chunk (25), so the size can
    // be read there but no picture data follows.
    for (const QByteArray &broken : {bytes.left(bytes.size() / 2), bytes.left(40), damaged}) {
        const QString file = dir.write(QStringLiteral("broken.png"), broken);
        QSize full;
        try {
            ImageLibrary::ReadReduced(file, kBox, full);
            // Reached only when the read did not throw; it records the failure and lets the
            // remaining files be tried.
            ADD_FAILURE() << "a PNG of " << broken.size() << " bytes was read";
        } catch (const EImageLibraryError &e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        }
    }
}

} // namespace

} // namespace tst_imagereduced
