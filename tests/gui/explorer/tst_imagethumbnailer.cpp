/*
 * Checks how thumbnails are made from picture files: the size and place of the drawn picture, the
 * reduced scale used for JPEGs, the choice of decoder, and the reading of Exif tags and embedded
 * thumbnails. The geometry is tested by itself first, then through MakeThumbFromFile, which fills
 * the bitmap and gives the full picture's size in w and h. Test files are generated in one colour,
 * so that a single pixel tells which source was drawn. Unreadable files must raise with the
 * thumbnailer in the exception chain, while odd Exif data must merely lose the tags it spoils.
 */
#include "exifjpeg.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/explorer/uthumbnailloader.h"
#include "system/image/uimagelibrary.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace tst_imagethumbnailer {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

const QColor kGrey(128, 128, 128);

// Compares red, green and blue separately. The tolerance allows for the small colour shifts of
// JPEG compression and scaling, yet is far smaller than the distance between the colours the tests
// tell apart.
bool near(QRgb a, const QColor &b, int tolerance = 24)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(ImageThumbnailer, ThumbRectangles)
{
    struct Case { int w, h, W, H; bool centre, enlarge; QRect expected; };
    // Sides are cut down, not rounded: 90 * 3000 / 4000 = 67.5 gives 67. Small pictures keep their
    // size unless enlarging is asked for, and centring puts 60 x 40 at ((90 - 60) / 2, (90 - 40) /
    // 2) = (15, 25). No side goes below 2, so 1000 x 10 becomes 90 x 2, and an empty side gives 2
    // x 2.
    const Case cases[] = {
        {4000, 3000, 90, 90, false, false, QRect(0, 0, 90, 67)},
        {640, 480, 90, 90, false, false, QRect(0, 0, 90, 67)},
        {3000, 4000, 90, 90, false, false, QRect(0, 0, 67, 90)},
        {60, 40, 90, 90, false, false, QRect(0, 0, 60, 40)},
        {60, 40, 90, 90, false, true, QRect(0, 0, 90, 60)},
        {90, 60, 90, 90, true, false, QRect(0, 15, 90, 60)},
        {60, 40, 90, 90, true, false, QRect(15, 25, 60, 40)},
        {1, 1, 90, 90, false, false, QRect(0, 0, 2, 2)},
        {0, 480, 90, 90, false, false, QRect(0, 0, 2, 2)},
        {1000, 10, 90, 90, false, false, QRect(0, 0, 90, 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TImageThumbnailer::CalcThumbRect(c.w, c.h, c.W, c.H, c.centre, c.enlarge), c.expected)
            << c.w << "x" << c.h << " in " << c.W << "x" << c.H << " centre " << c.centre << " enlarge " << c.enlarge;
}

TEST(ImageThumbnailer, JpegScaleCoversTheBoxNeverBelowAQuarter)
{
    struct Case { int w, h, W, H, denominator; };
    // The scale halves until the picture fits the box and then goes back one step, so that the
    // final drawing shrinks and does not enlarge. For 200 x 150 a half (100 x 75) is too wide and
    // a quarter (50 x 37) fits, so the answer is 2.
    const Case cases[] = {
        {640, 480, 90, 90, 4},   // an eighth (80 x 60) is the first that fits: one step back
        {4000, 3000, 90, 90, 4}, // fits at no scale: a quarter at most
        {200, 150, 90, 90, 2},
        {100, 100, 90, 90, 1},
        {60, 40, 90, 90, 1},
        {640, 480, 640, 480, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TImageThumbnailer::JpegScaleDenominator(c.w, c.h, c.W, c.H), c.denominator) << c.w << "x" << c.h;
}

TEST(ImageThumbnailer, JpegDecodedAtQuarterScaleAndDrawnIntoTheBox)
{
    ScratchDir dir;
    const QString file = dir.write(QStringLiteral("big.JPG"), PlainJpeg(640, 480, QColor(30, 90, 200)));
    QSize full;
    // The decoded picture is a quarter of the file's size, 160 x 120, while full still reports 640
    // x 480. Callers that need the real dimensions must use the latter.
    const QImage picture = TImageThumbnailer::LoadPicture(file, 90, 90, full);
    EXPECT_EQ(full, QSize(640, 480));
    EXPECT_EQ(picture.size(), QSize(160, 120));

    QImage bitmap;
    int w = 0, h = 0;
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, false, w, h));
    EXPECT_EQ(QSize(w, h), QSize(640, 480));
    // Without centring the bitmap shrinks to the drawn picture; with centring, below, it keeps the
    // whole box.
    EXPECT_EQ(bitmap.size(), QSize(90, 67));
    EXPECT_TRUE(near(bitmap.pixel(45, 33), QColor(30, 90, 200)));

    // Centred on white: the background shows above and below.
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, true, Qt::white, false, true, false, w, h));
    EXPECT_EQ(bitmap.size(), QSize(90, 90));
    // The picture is 67 pixels high and starts at about y = 11, so y = 2 lies in the white band
    // and y = 45 in the picture.
    EXPECT_EQ(bitmap.pixel(45, 2), QColor(Qt::white).rgb());
    EXPECT_TRUE(near(bitmap.pixel(45, 45), QColor(30, 90, 200)));

    // A missing target is answered with false and not with an exception, unlike a file that cannot
    // be read.
    EXPECT_FALSE(TImageThumbnailer::MakeThumbFromFile(file, nullptr, 90, 90, true, Qt::white, false, true, false, w, h));
}

TEST(ImageThumbnailer, DecoderChosenByContentNotByName)
{
    ScratchDir dir;
    QImage png(50, 30, QImage::Format_RGB32);
    png.fill(QColor(0, 160, 0));
    // A PNG under a JPEG's name must still be decoded. At 50 x 30 it fits the box and comes out
    // unscaled.
    const QString file = dir.file(QStringLiteral("really_a_png.jpg"));
    ASSERT_TRUE(png.save(file, "PNG"));
    QImage bitmap;
    int w = 0, h = 0;
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, false, w, h));
    EXPECT_EQ(QSize(w, h), QSize(50, 30));
    EXPECT_EQ(bitmap.size(), QSize(50, 30));
}

TEST(ImageThumbnailer, TiffPicturesGetThumbnailsInTheCartAndTheFileList)
{
    ScratchDir dir;
    // Written by the image library, not by the reader under test.
    QImage pixels(300, 200, QImage::Format_RGB32);
    pixels.fill(QColor(20, 60, 210));
    const QString file = dir.file(QStringLiteral("scan.tif"));
    ImageLibrary::SaveImage(ImageLibrary::TDecodedImage::FromImage(pixels, TImageFormat::Tiff), file, 90);
    // Confirms that the file is recognised as TIFF by its content, so that the checks below do
    // test that format.
    ASSERT_EQ(ImageLibrary::SniffFileFormat(file), TImageFormat::Tiff);

    QImage bitmap;
    int w = 0, h = 0;
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, true, w, h));
    EXPECT_EQ(QSize(w, h), QSize(300, 200));
    EXPECT_EQ(bitmap.size(), QSize(90, 60));
    EXPECT_TRUE(near(bitmap.pixel(45, 30), QColor(20, 60, 210)));

    const QImage thumb = TThumbnailLoader::LoadThumbnail(file, QSize(130, 130));
    // The loader follows the same rule of cutting down: 130 * 200 / 300 = 86.7 gives 86.
    EXPECT_EQ(thumb.size(), QSize(130, 86));
    EXPECT_TRUE(near(thumb.pixel(65, 43), QColor(20, 60, 210)));
}

// A JPEG cut short gets no thumbnail with its rest made up: the print refuses
// it, and so does its tile ("Beschädigt").
TEST(ImageThumbnailer, TruncatedJpegIsRefusedAsThePrintRefusesIt)
{
    ScratchDir dir;
    const QByteArray whole = PlainJpeg(640, 480, QColor(220, 200, 20), 95);
    // Half of the file keeps the header with its valid size, but the picture data ends early. Many
    // decoders fill such a rest with grey and report success, which must not happen here.
    const QString file = dir.write(QStringLiteral("cut.jpg"), whole.left(whole.size() / 2));
    QImage bitmap;
    int w = 0, h = 0;
    try {
        TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, false, w, h);
        ADD_FAILURE() << "drawn";
    } catch (const std::exception &e) {
        // The exception arrives wrapped by the thumbnailer, so this also shows that RefusalOf
        // finds the reason through the chain.
        EXPECT_EQ(TThumbnailLoader::RefusalOf(e), TThumbnailRefusal::Damaged) << ChainText(e).toStdString();
    }
}

TEST(ImageThumbnailer, UnreadableFilesRaiseWithTheThumbnailerInTheChain)
{
    ScratchDir dir;
    const QString garbage = dir.write(QStringLiteral("garbage.jpg"), QByteArray(4000, 'x'));
    const QString header = dir.write(QStringLiteral("header.jpg"), PlainJpeg(640, 480, Qt::red).left(40));
    const QString metafile = dir.write(QStringLiteral("drawing.wmf"), QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(100, '\0'));
    // Four ways to fail: no known format, a JPEG that ends within its header, a metafile, and a
    // file that does not exist. Callers can rely on the same outermost text for each of them.
    for (const QString &file : {garbage, header, metafile, dir.file(QStringLiteral("missing.jpg"))}) {
        QImage bitmap;
        int w = 0, h = 0;
        try {
            TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, false, w, h);
            ADD_FAILURE() << "no exception for " << file.toStdString();
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).startsWith(QStringLiteral("TImageThumbnailer.MakeThumbFromFile")))
                << ChainText(e).toStdString();
        }
    }
}

TEST(ImageThumbnailer, ExifThumbnailUsedWithTheImageSizeFromTheTags)
{
    ScratchDir dir;
    ExifJpegRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.colour = QColor(200, 30, 30);
    // The tags claim another size than the 640 x 480 really encoded, so w and h show where they
    // were taken from.
    recipe.exifWidth = 4000;
    recipe.exifHeight = 3000;
    QImage thumb(160, 120, QImage::Format_RGB32);
    thumb.fill(QColor(20, 20, 220)); // another colour than the image: shows which was drawn
    recipe.thumbnail = thumb;
    const QString file = dir.write(QStringLiteral("camera.jpg"), ExifJpeg(recipe));

    QImage bitmap;
    int w = 0, h = 0;
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(file, &bitmap, 90, 90, false, kGrey, false, true, true, w, h));
    EXPECT_EQ(QSize(w, h), QSize(4000, 3000));
    EXPECT_EQ(bitmap.size(), QSize(90, 67));
    EXPECT_TRUE(near(bitmap.pixel(45, 33), QColor(20, 20, 220)));

    // An uncompressed thumbnail is not used: the image itself is decoded.
    recipe.thumbnailCompression = 1;
    const QString raw = dir.write(QStringLiteral("raw.jpg"), ExifJpeg(recipe));
    ASSERT_TRUE(TImageThumbnailer::MakeThumbFromFile(raw, &bitmap, 90, 90, false, kGrey, false, true, true, w, h));
    EXPECT_EQ(QSize(w, h), QSize(640, 480));
    EXPECT_TRUE(near(bitmap.pixel(45, 33), QColor(200, 30, 30)));
}

TEST(ImageThumbnailer, TagsAgreeWithExiftool)
{
    ScratchDir dir;
    // Exif data may be stored in either byte order, so both are written and compared with an
    // independent reader.
    for (const bool big : {false, true}) {
        ExifJpegRecipe recipe;
        recipe.bigEndian = big;
        recipe.exifWidth = 4000;
        recipe.exifHeight = 3000;
        recipe.thumbnail = QImage(160, 120, QImage::Format_RGB32);
        recipe.thumbnail.fill(Qt::blue);
        const QString file = dir.write(big ? QStringLiteral("mm.jpg") : QStringLiteral("ii.jpg"), ExifJpeg(recipe));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList tags;
        ASSERT_TRUE(TImageThumbnailer::ReadExifTags(f, tags));
        // The reader puts the file back to its start, so that a decoder can go on with the same
        // open file.
        EXPECT_EQ(f.pos(), 0);

        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-IFD0:Make"),
                        QStringLiteral("-IFD0:Orientation"), QStringLiteral("-ExifIFD:DateTimeOriginal"),
                        QStringLiteral("-ExifIFD:ExifImageWidth"), QStringLiteral("-ExifIFD:ExifImageHeight"),
                        QStringLiteral("-IFD1:Compression"), QStringLiteral("-IFD1:ThumbnailLength"),
                        QStringLiteral("-IFD1:ThumbnailOffset"), file});
        // Needs exiftool on the search path: if it cannot be started, the wait returns false and
        // the test stops here. The wait itself has no time limit.
        ASSERT_TRUE(exiftool.waitForFinished(-1));
        const QJsonObject o = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
        const auto text = [&](const char *key) { return o.value(QLatin1String(key)).toVariant().toString(); };
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$10F")), text("Make"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$112")), text("Orientation"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$9003")), text("DateTimeOriginal"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$A002")), text("ExifImageWidth"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$A003")), text("ExifImageHeight"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$103")), text("Compression"));
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$202")), text("ThumbnailLength"));
        // exiftool counts the thumbnail's offset from the file's start, the tag from the TIFF header.
        EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$201")).toLongLong() + 12,
                  text("ThumbnailOffset").toLongLong());
        // Tags are kept as text of the form "$10F=value" in the order of the directory, with the
        // number in hexadecimal and no leading zeros.
        EXPECT_TRUE(tags.first().startsWith(QStringLiteral("$10F=")));
    }
}

TEST(ImageThumbnailer, CraftedExifIsRefusedCheaply)
{
    ExifJpegRecipe recipe;
    recipe.thumbnail = QImage(16, 16, QImage::Format_RGB32);
    recipe.thumbnail.fill(Qt::blue);
    const QByteArray good = QByteArray("\xFF\xD8", 2) + ExifSegment(recipe);
    // Overwrites four bytes with the lowest one first, which matches the byte order of the segment
    // built above.
    const auto le32 = [](QByteArray &b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    const int tiff = 12;
    // IFD0 starts at TIFF offset 8: count, then Make (type 2, data out of line).
    QByteArray hugeCount = good;
    // Both bytes of the entry count become 0xFF, which claims 65535 entries of 12 bytes each, far
    // more than a segment can hold.
    hugeCount[tiff + 8] = char(0xFF);
    hugeCount[tiff + 9] = char(0xFF);
    QByteArray hugeText = good;
    // The first entry starts at 10, after the 8 bytes of the header and the 2 of the count. Within
    // an entry the tag and type take 4 bytes, then come the count at 4 and the offset at 8.
    le32(hugeText, tiff + 10 + 4, 0x7FFFFFFF); // Make's count
    QByteArray farOffset = good;
    // So close to the end of the 32-bit range, offset plus length can wrap round to a small
    // number; a bounds check on such a sum would let it through.
    le32(farOffset, tiff + 10 + 8, 0xFFFFFFF0); // Make's offset
    QByteArray firstDirOutside = good;
    le32(firstDirOutside, tiff + 4, 0x80000000);

    QStringList tags;
    ASSERT_TRUE(TImageThumbnailer::ReadExifTags(hugeCount, tags));
    // A segment's length field ends at 65535, and 65535 / 12 is about 5461, so 6000 is above what
    // an honest segment could contain.
    EXPECT_LT(tags.size(), 6000) << "entries beyond the segment are not read";
    ASSERT_TRUE(TImageThumbnailer::ReadExifTags(hugeText, tags));
    EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$10F")), QString());
    ASSERT_TRUE(TImageThumbnailer::ReadExifTags(farOffset, tags));
    EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$10F")), QString());
    // One spoiled entry does not end the reading: the orientation that comes later is still found.
    EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$112")), QStringLiteral("1"));
    // A first directory outside the segment still counts as Exif data, so the result is true with
    // an empty list, unlike the JFIF header below, which gives false.
    ASSERT_TRUE(TImageThumbnailer::ReadExifTags(firstDirOutside, tags));
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_FALSE(TImageThumbnailer::ReadExifTags(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12)
                                                     + QByteArray(40, '\0'),
                                                 tags));

    // A thumbnail whose length runs past the segment is not read.
    ScratchDir dir;
    QByteArray longThumb = good;
    QStringList goodTags;
    ASSERT_TRUE(TImageThumbnailer::ReadExifTags(good, goodTags));
    // Looks for the tag of the thumbnail's length with its type and a count of 1, eight bytes in
    // all; the value to overwrite follows directly after them.
    const int lengthAt = good.indexOf(QByteArray("\x02\x02\x04\x00\x01\x00\x00\x00", 8));
    ASSERT_GT(lengthAt, 0);
    le32(longThumb, lengthAt + 8, 0x40000000);
    // The segment already begins with a start marker, so the two bytes of the second one are
    // dropped to get one continuous JPEG.
    const QString file = dir.write(QStringLiteral("long.jpg"), longThumb + PlainJpeg(8, 8, Qt::red).mid(2));
    EXPECT_TRUE(TImageThumbnailer::ReadExifThumbnail(file, tags).isNull());
    // The length is still listed as the file states it, 0x40000000 = 1073741824. The limit is
    // applied when the thumbnail is read, not when the tags are.
    EXPECT_EQ(TImageThumbnailer::TagValue(tags, QStringLiteral("$202")), QStringLiteral("1073741824"));
}

TEST(ImageThumbnailer, JpegWithJfifFirstHasNoTagsForThisReader)
{
    // The list starts with an old entry to show that it is cleared even when the reader returns
    // false, so tags of the file before cannot be taken for this one's.
    QStringList tags{QStringLiteral("stale")};
    EXPECT_FALSE(TImageThumbnailer::ReadExifTags(PlainJpeg(8, 8, Qt::red), tags));
    EXPECT_TRUE(tags.isEmpty());
}

} // namespace

}  // namespace tst_imagethumbnailer
