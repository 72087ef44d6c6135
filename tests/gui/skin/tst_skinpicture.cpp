// Skin pictures are decoded by the decoder their first bytes name, whatever the
// file is called, and reading them asks no other image plug-in.
#include "support/testsupport.h"

#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinimagecache.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tst_skinpicture {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// The odd width of 37 matters for the BMP bytes below, whose rows then need padding, and the red
// value of 200 is what the decoder test looks for after loading.
QImage sample()
{
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 30));
    return image;
}

// The format goes to QImage::save explicitly, so the suffix in the name has no say in the encoding
// and a PNG can be stored as picture.jpg. A failed save is recorded, but the path is still
// returned.
QString save(const ScratchDir &dir, const char *format, const char *name)
{
    const QString path = dir.file(QString::fromLatin1(name));
    EXPECT_TRUE(sample().save(path, format)) << name;
    return path;
}

// A 37 x 21 PNG of the sample's colour, written without Qt's image writer
// (which would load every image plug-in itself).
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x25"
    "\x00\x00\x00\x15\x08\x02\x00\x00\x00\x4e\x86\xb0\xf9\x00\x00\x00\x24\x49\x44\x41"
    "\x54\x78\xda\x63\x38\xa1\x21\x47\x4f\xc4\x30\x6a\xdf\xa8\x7d\xa3\xf6\x8d\xda\x37"
    "\x6a\xdf\xa8\x7d\xa3\xf6\x8d\xda\x37\xc4\xec\x03\x00\x74\xb3\x33\xac\xbd\xae\xd4"
    "\xcd\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// The same picture as a 24-bit BMP.
QByteArray bmpBytes()
{
    const int w = 37;
    const int h = 21;
    // BMP rows are padded to a multiple of four bytes: 37 * 3 is 111, plus 3 is 114, and clearing
    // the two low bits gives 112.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray b;
    // Appends the n lowest bytes of v, least significant first, as BMP headers expect: le(54, 4)
    // gives 54, 0, 0, 0.
    const auto le = [&b](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    b.append("BM");
    // The file size covers the headers and all rows: 54 + 112 * 21 = 2406 bytes.
    le(quint32(54 + stride * h), 4);
    le(0, 4);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    le(54, 4);
    le(40, 4);
    le(quint32(w), 4);
    le(quint32(h), 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(quint32(stride * h), 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    // A positive height means that rows are stored bottom up, but all rows here are alike, so the
    // order makes no difference.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.append("\x1e\x28\xc8", 3); // blue, green, red
        // Fills the row up to the stride, here with 112 - 111 = 1 byte.
        b.append(QByteArray(stride - w * 3, '\0'));
    }
    return b;
}

// Stores the bytes as they are, without an image writer. The file is closed when f goes out of
// scope, so callers can read it back at once.
QString write(const ScratchDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.file(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name;
    return path;
}

// The image plug-ins this process has loaded.
int loadedImagePlugins()
{
    // A plug-in is mapped in several segments, each with its own line, so the result is no count
    // of plug-ins. It only serves to compare two moments in the same process.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    return int(maps.readAll().count("/imageformats/"));
}

} // namespace

TEST(SkinPicture, TheFirstBytesNameTheDecoderWhateverTheName)
{
    ScratchDir dir;
    struct Case
    {
        const char *format;
        const char *name;
        const char *decoder;
    };
    // The suffixes name another format than the content, or none at all, so a choice made by name
    // would fail here.
    const Case cases[] = {
        {"PNG", "picture.jpg", "png"},
        {"BMP", "picture.gif", "bmp"},
        {"JPEG", "picture.bmp", "jpeg"},
        {"PNG", "picture", "png"},
    };
    for (const Case &c : cases) {
        const QString path = save(dir, c.format, c.name);
        QImageReader reader;
        TGraphicTools::OpenPicture(reader, path);
        // The format is asked before any pixel is read, so it shows what OpenPicture settled on.
        EXPECT_EQ(reader.format(), QByteArray(c.decoder)) << c.name;
        EXPECT_EQ(reader.size(), QSize(37, 21)) << c.name;
        const QImage image = TGraphicTools::LoadBitmap32(path);
        ASSERT_EQ(image.size(), QSize(37, 21)) << c.name;
        // JPEG is lossy, so red may differ from 200 by up to 3.
        EXPECT_LE(std::abs(QColor(image.pixel(5, 5)).red() - 200), 3) << c.name;
    }
}

TEST(SkinPicture, ContentOfNoKnownKindIsLeftToDetection)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("notes.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no picture at all");
    f.close();
    QImageReader reader;
    TGraphicTools::OpenPicture(reader, path);
    // With no signature recognised, the reader keeps its own detection switched on. That finds
    // nothing either, so read gives a null image, while LoadBitmap32 turns the same failure into
    // an exception.
    EXPECT_TRUE(reader.autoDetectImageFormat());
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_THROW(TGraphicTools::LoadBitmap32(path), std::exception);
    EXPECT_TRUE(TGraphicTools::PictureFormat("GIF89a and more bytes") == "gif");
    // Content without a known signature gives an empty format, not an error.
    EXPECT_TRUE(TGraphicTools::PictureFormat("short").isEmpty());
}

TEST(SkinPicture, ReadingPngAndBmpPicturesLoadsNoImagePlugin)
{
    ScratchDir dir;
    // The length is given because the data holds zero bytes, and the - 1 drops the terminator that
    // the string literal adds.
    const QByteArray stream(kPng, sizeof kPng - 1);
    const QString png = write(dir, "map.png", stream);
    const QString bmp = write(dir, "button.bmp", bmpBytes());
    // Counted after the files are written and before the first one is decoded, so that only the
    // reading below can change the number.
    const int before = loadedImagePlugins();
    EXPECT_FALSE(TGraphicTools::LoadBitmap32(png).isNull());
    EXPECT_FALSE(TGraphicTools::LoadBitmap32(bmp).isNull());
    bool complete = false;
    EXPECT_FALSE(TGraphicTools::LoadBitmap32Top(png, 4, complete).isNull());
    EXPECT_EQ(SkinImageCache::DecodeStream(stream).size(), QSize(37, 21));
    QImageReader reader;
    TGraphicTools::OpenPicture(reader, bmp);
    EXPECT_EQ(reader.size(), QSize(37, 21));
    EXPECT_EQ(loadedImagePlugins(), before);
}

} // namespace tst_skinpicture
