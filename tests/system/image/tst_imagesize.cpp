/*
 * Tests how picture sizes are computed, read and limited. TImageSize is checked by plain
 * arithmetic and parsing, while the file tests share a fixture that writes pictures or raw bytes
 * into a scratch directory and compares what TImageResolutionReader and ImageLibrary answer with
 * the size or error expected. Small files are measured by their pixels and large TIFFs by their
 * metadata, so tests steer the route through file size and content. Clock, program path and print
 * resolution are process-wide hooks: a test that sets one must put it back, or later tests inherit
 * it.
 */
#include "system/printers.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"
#include "system/image/uimagesize.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace tst_imagesize {
#pragma GCC diagnostic pop

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

TEST(ImageSize, PortraitAndBack)
{
    TImageSize landscape(3000, 2000);
    landscape.MakePortrait();
    EXPECT_EQ(landscape.Width(), 2000);
    EXPECT_EQ(landscape.Height(), 3000);
    EXPECT_TRUE(landscape.Swapped());
    landscape.RestoreOrientation();
    EXPECT_EQ(landscape.Width(), 3000);
    EXPECT_EQ(landscape.Height(), 2000);
    EXPECT_FALSE(landscape.Swapped());

    // A picture that is already upright must not be marked as swapped; otherwise
    // RestoreOrientation would turn it on its side, giving 3000x2000.
    TImageSize portrait(2000, 3000);
    portrait.MakePortrait();
    EXPECT_EQ(portrait.Width(), 2000);
    EXPECT_FALSE(portrait.Swapped());
    portrait.RestoreOrientation();
    EXPECT_EQ(portrait.Width(), 2000);
    EXPECT_EQ(portrait.Height(), 3000);
}

TEST(ImageSize, CmToPixelAtThePrintResolution)
{
    struct Case { int w, h, dpi, pw, ph; };
    // Pixels are cm / 2.54 * dpi rounded to the nearest integer, with each side on its own: 10 cm
    // at 300 dpi is 1181.1 and gives 1181, while 15 cm is 1771.65 and gives 1772. Truncation would
    // fail the second.
    const Case cases[] = {
        {10, 15, 300, 1181, 1772},
        {13, 18, 300, 1535, 2126},
        {10, 15, 600, 2362, 3543},
        {0, 0, 300, 0, 0},
    };
    for (const auto &c : cases) {
        TImageSize s(c.w, c.h);
        s.CmToPixel(c.dpi);
        EXPECT_EQ(s.Width(), c.pw) << c.w << "x" << c.h << "@" << c.dpi;
        EXPECT_EQ(s.Height(), c.ph) << c.w << "x" << c.h << "@" << c.dpi;
    }
    // without an argument: the process-wide provider, 300 when none is installed
    TImageSize byDefault(10, 15);
    // Expects 1181, the 300 dpi result, so it holds only while no earlier test has left a provider
    // installed.
    byDefault.CmToPixel();
    EXPECT_EQ(byDefault.Width(), 1181);
    TImageSize::SetPrintDpiProvider([] { return 600; });
    TImageSize byProvider(10, 15);
    byProvider.CmToPixel();
    // The provider is static and would change each later conversion without an argument.
    // byProvider has been converted already, so removing the provider before the check does not
    // affect its 2362.
    TImageSize::SetPrintDpiProvider(nullptr);
    EXPECT_EQ(byProvider.Width(), 2362);
    EXPECT_EQ(TImageSize::PrintDpi(), 300);
}

// Gives each test an own directory and a fixed environment, and offers helpers that make picture
// files with a chosen content, name, header length and file size. The helpers for content and name
// are independent, so a PNG can be called .jpg.
class ImageReaderTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, because the helpers already use Magick++ while
    // a test is still preparing its files.
    static void SetUpTestSuite() { InitImageLibrary(); }

    ImageReaderTest() : m_xdg("XDG_DATA_HOME", m_dir.file("data"))
    {
        // Program path, data directory and day together decide where the log is written. logText()
        // has the resulting path spelled out, so a change to one of these three must be repeated
        // there.
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        Services::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)); });
    }
    ~ImageReaderTest() override
    {
        // Both overrides are process-wide and one of them names a path inside this test's
        // directory, so neither may outlive the fixture.
        Services::SetClock(nullptr);
        Platform::SetProgramFilePathOverride(QString());
    }

    // Writes a w x h picture with the given coder ("jpeg", "png", "tiff", "gif", "bmp").
    QString picture(const QString &name, const char *coder, int w, int h) const
    {
        Magick::Image img(Magick::Geometry(static_cast<size_t>(w), static_cast<size_t>(h)), Magick::Color("orange"));
        // written under a plain name: the library itself would interpret "[1]" or "%d"
        const QString path = m_dir.file(name);
        const QString plain = m_dir.file(QStringLiteral("fixture.tmp"));
        // The coder prefix, as in "png:", makes Magick++ choose the format by it and not by the
        // extension, which is what lets content and final name disagree.
        img.write(std::string(coder) + ":" + QFile::encodeName(plain).toStdString());
        // QFile::rename does not overwrite an existing file, so one left under the target name has
        // to go first.
        QFile::remove(path);
        QFile::rename(plain, path);
        return path;
    }
    // The same through Qt's writers (other header variants than the library's).
    QString qtPicture(const QString &name, QImage::Format format, const char *kind, int w, int h) const
    {
        QImage img(w, h, format);
        img.fill(Qt::darkGreen);
        const QString path = m_dir.file(name);
        // EXPECT and not ASSERT: the fatal macros return without a value and do not compile in a
        // function that returns a QString.
        EXPECT_TRUE(img.save(path, kind));
        return path;
    }
    // A picture whose header runs far beyond its first bytes: a long text (a
    // JPEG comment, a PNG text chunk) before the picture's own data.
    QString longHeaderPicture(const QString &name, const char *kind, int w, int h, int textLength = 60000) const
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        QString text;
        // The fixed seed gives the same text on every run, and the letters look random so that a
        // compressing writer cannot shrink the header to a few bytes. The multiplication wraps
        // modulo 2^32 by design. The first round yields 1032213998, whose top byte is 61; 61 % 26
        // is 9, the letter 'j'.
        quint32 seed = 11;
        for (int i = 0; i < textLength; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text += QChar(u'a' + (seed >> 24) % 26);
        }
        img.setText(QStringLiteral("Description"), text);
        const QString path = m_dir.file(name);
        EXPECT_TRUE(img.save(path, kind));
        // Proves that the text really reached the file, since a writer that dropped it would leave
        // an ordinary short header. Random letters carry about 4.7 bits each, so even compressed
        // they need more than half a byte per letter: 300 letters must give over 150 bytes, 60000
        // over 20000.
        EXPECT_GT(QFileInfo(path).size(), qMin(20000, textLength / 2)) << name.toStdString();
        return path;
    }
    // Adds EXIF pixel dimensions that differ from the picture's real size.
    static void addExifSize(const QString &path, int w, int h)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
#pragma GCC diagnostic pop
        // writeMetadata() stores what the object holds, so the existing metadata is loaded first
        // and only the two dimensions are changed.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // Exiv2 derives the stored value type from the C++ type; uint32_t gives an unsigned long.
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(w);
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(h);
        image->writeMetadata();
    }
    // Grows a file with trailing zero bytes (sparse) to the given size.
    static void growTo(const QString &path, qint64 size)
    {
        QFile f(path);
        // ReadWrite keeps the present bytes, whereas WriteOnly alone would empty the picture on
        // opening. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(size));
    }
    // Returns an empty string when no log exists, so a check that some text is absent also holds
    // if nothing was logged.
    QString logText() const
    {
        QFile f(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Must stay declared before m_xdg: members are initialised in declaration order, and the
    // guard's initialiser asks this directory for a path.
    ScratchDir m_dir;
    EnvGuard m_xdg;
};

TEST_F(ImageReaderTest, SizesOfTheAcceptedKinds)
{
    const QString jpg = picture("photo.jpg", "jpeg", 64, 48);
    const QString jpgExif = picture("exif.jpg", "jpeg", 64, 48);
    // The false 4000x3000 makes the source of an answer visible: a reader that trusted EXIF for a
    // small file would report it instead of 64x48.
    addExifSize(jpgExif, 4000, 3000);
    const QString tif = picture("scan.tif", "tiff", 40, 30);
    const QString tifExif = picture("scanexif.tif", "tiff", 40, 30);
    addExifSize(tifExif, 4000, 3000);
    // The TIFFs of 12000000 bytes are expected to take the metadata route and the one of 9000000
    // is not, so the switch lies between the two. Three spellings of the extension are tried. Each
    // file has its own dimensions, so an answer from the wrong file shows.
    const QString big = picture("big.tif", "tiff", 41, 31);
    growTo(big, 12000000);
    const QString bigLower = picture("big2.tiff", "tiff", 42, 32);
    growTo(bigLower, 12000000);
    const QString bigUpper = picture("BIG3.TIF", "tiff", 43, 33);
    growTo(bigUpper, 12000000);
    const QString nineMb = picture("nine.tif", "tiff", 44, 34);
    growTo(nineMb, 9000000);
    // Large and named like a TIFF, but a PNG inside: the metadata route must depend on the content
    // as well as on the size.
    const QString pngAsTif = picture("pngcontent.tif", "png", 45, 35);
    growTo(pngAsTif, 12000000);
    // the header says the picture is turned: the stored size still counts
    const QString turned = picture("turned.jpg", "jpeg", 66, 44);
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(turned).toStdString());
#pragma GCC diagnostic pop
        image->readMetadata();
        // EXIF stores the orientation as an unsigned short, hence uint16_t. The value 6 asks for a
        // quarter turn on display, so a reader that applied it would answer 44x66 instead of
        // 66x44.
        image->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(6);
        image->writeMetadata();
    }

    struct Case { QString path; int w, h; bool fromExif; };
    // The helpers run while the table is being built, so every file exists before the loop starts.
    // The last column tells whether the size must come from the metadata.
    const Case cases[] = {
        {jpg, 64, 48, false},
        {jpgExif, 64, 48, false}, // small files are measured by their pixels, not their EXIF
        {picture("shot.png", "png", 30, 20), 30, 20, false},
        {tif, 40, 30, false},
        {tifExif, 40, 30, false},
        {picture("anim.gif", "gif", 12, 7), 12, 7, false},
        {picture("old.bmp", "bmp", 9, 5), 9, 5, false},
        {big, 41, 31, true},
        {bigLower, 42, 32, true},
        {bigUpper, 43, 33, true},
        {nineMb, 44, 34, false},
        {pngAsTif, 45, 35, false},
        // content decides, not the name
        {picture("really-a-png.jpg", "png", 16, 9), 16, 9, false},
        {picture("really-a-jpeg.png", "jpeg", 17, 9), 17, 9, false},
        {picture("brackets[1]%d@x.jpg", "jpeg", 18, 9), 18, 9, false},
        {turned, 66, 44, false},
        {qtPicture("grey.png", QImage::Format_Grayscale8, "PNG", 21, 13), 21, 13, false},
        {qtPicture("v3.bmp", QImage::Format_RGB32, "BMP", 25, 15), 25, 15, false},
        {qtPicture("qt.jpg", QImage::Format_RGB32, "JPEG", 26, 16), 26, 16, false},
        {longHeaderPicture("comment.jpg", "JPEG", 27, 17), 27, 17, false},
        {longHeaderPicture("text.png", "PNG", 28, 18), 28, 18, false},
        // headers that end just before, across and just after the first read
        // of a file's start, and a few kilobytes on
        {longHeaderPicture("c300.jpg", "JPEG", 29, 19, 300), 29, 19, false},
        {longHeaderPicture("c420.jpg", "JPEG", 30, 19, 420), 30, 19, false},
        {longHeaderPicture("c500.jpg", "JPEG", 31, 19, 500), 31, 19, false},
        {longHeaderPicture("c900.jpg", "JPEG", 32, 19, 900), 32, 19, false},
        {longHeaderPicture("c1000.jpg", "JPEG", 33, 19, 1000), 33, 19, false},
        {longHeaderPicture("c3500.jpg", "JPEG", 34, 19, 3500), 34, 19, false},
        {longHeaderPicture("t1400.png", "PNG", 35, 19, 1400), 35, 19, false},
        {longHeaderPicture("t1600.png", "PNG", 36, 19, 1600), 36, 19, false},
        {longHeaderPicture("t5000.png", "PNG", 37, 19, 5000), 37, 19, false},
    };
    for (const auto &c : cases) {
        TImageResolutionReader reader;
        // Fatal, because the sizes compared below mean nothing after a failed read.
        ASSERT_NO_THROW(reader.Read(c.path)) << c.path.toStdString();
        EXPECT_EQ(reader.Width(), c.w) << c.path.toStdString();
        EXPECT_EQ(reader.Height(), c.h) << c.path.toStdString();
        EXPECT_EQ(reader.SizeFromExif(), c.fromExif) << c.path.toStdString();
        // the same on a file the caller opened, which stays open
        const int fd = ::open(QFile::encodeName(c.path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.path.toStdString();
        TImageResolutionReader opened;
        EXPECT_NO_THROW(opened.Read(c.path, fd)) << c.path.toStdString();
        EXPECT_EQ(QSize(opened.Width(), opened.Height()), QSize(c.w, c.h)) << c.path.toStdString();
        EXPECT_EQ(opened.SizeFromExif(), c.fromExif) << c.path.toStdString();
        // One call checks two things: on a closed descriptor fcntl returns -1, and on an open one
        // it returns the flags, which must still be just the close-on-exec flag set when opening.
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << c.path.toStdString();
        ::close(fd);
        // the header readers answer exactly what the image library answers
        if (!c.fromExif) {
            EXPECT_EQ(ImageLibrary::PingSize(c.path), QSize(c.w, c.h)) << c.path.toStdString();
        }
    }
    EXPECT_FALSE(logText().contains(QStringLiteral("exifInfo")));
}

TEST_F(ImageReaderTest, ForeignContentIsRefusedBeforeDecoding)
{
    // Texts that some decoders would interpret (vector drawing, PostScript,
    // drawing commands) must never reach one, whatever the file is called.
    struct Case { const char *name; QByteArray content; };
    // Each name claims a picture kind that the content does not have. The last row starts with the
    // two letters of a real BMP and shows that these alone are not enough; the empty file offers
    // nothing to recognise.
    const Case cases[] = {
        {"vector.jpg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"},
        {"svg.png", "<svg width=\"10\" height=\"10\"></svg>"},
        {"print.jpg", "%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\nshowpage\n"},
        {"draw.jpg", "push graphic-context\nviewbox 0 0 10 10\nimage over 0,0 0,0 '/etc/passwd'\npop graphic-context\n"},
        {"list.tif", "@/etc/passwd\n"},
        {"empty.jpg", ""},
        {"text.bmp", "BM but not a bitmap at all"},
    };
    for (const auto &c : cases) {
        const QString path = m_dir.write(QString::fromLatin1(c.name), c.content);
        TImageResolutionReader reader;
        try {
            reader.Read(path);
            // Non-fatal, so the remaining rows still run. An exception of another type is not
            // caught here and fails the test as a whole.
            ADD_FAILURE() << "read " << c.name;
        } catch (const EImageLibraryError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unsupported image format\n"))) << e.what();
            EXPECT_TRUE(e.Message().contains(path)) << e.what();
        }
        // A refused file must leave the reader at 0x0, with no half-read size behind.
        EXPECT_EQ(reader.Width(), 0);
        EXPECT_EQ(reader.Height(), 0);
    }
}

TEST_F(ImageReaderTest, LibraryErrorsCarryReasonAndDescription)
{
    // The four bytes pass as JPEG magic, so the failure has to come from the library and not from
    // the format check. The following 01 01 announces a segment of 257 bytes, but only 200 are
    // there.
    QByteArray broken("\xFF\xD8\xFF\xE0", 4);
    broken += QByteArray(200, '\x01');
    const QString path = m_dir.write("broken.jpg", broken);
    TImageResolutionReader reader;
    try {
        reader.Read(path);
        FAIL() << "no exception";
    } catch (const EImageLibraryError &e) {
        const QStringList lines = e.Message().split(u'\n');
        ASSERT_GE(lines.size(), 2) << e.what();
        EXPECT_FALSE(lines[0].isEmpty());
        EXPECT_FALSE(lines[1].isEmpty());
        // The message must name things the user knows; a descriptor path would not tell which
        // picture failed.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("/proc/self/fd"))) << e.what();
    }
    // A file that cannot be opened is reported by another exception type than one that cannot be
    // decoded.
    EXPECT_THROW(reader.Read(m_dir.file("missing.jpg")), EInOutError);
}

TEST_F(ImageReaderTest, DamagedLargeTiffLogsTheExifErrorAndFails)
{
    // TIFF magic with a first directory beyond the end of the file.
    QByteArray bytes("II\x2A\x00\xF0\xFF\xFF\x7F", 8);
    // Read as little-endian, the directory offset is 0x7FFFFFF0, about 2.1 billion, and so stays
    // far beyond the end even after the file has grown to 11000000 bytes. That growth is what
    // sends it down the metadata route.
    const QString path = m_dir.write("damaged.tif", bytes);
    growTo(path, 11000000);
    TImageResolutionReader reader;
    EXPECT_THROW(reader.Read(path), EImageLibraryError);
    // The blanks after the first "Error" are part of the comparison, so a change to the log's
    // column layout breaks this check.
    EXPECT_TRUE(logText().contains(QStringLiteral("Error         Error reading exifInfo from ") + path + u':'))
        << logText().toStdString();
}

TEST_F(ImageReaderTest, PolicyClosesEveryOtherCoder)
{
    const QString svg = m_dir.write("a.svg", "<svg width=\"10\" height=\"10\"></svg>");
    const QString txt = m_dir.write("a.txt", "hello");
    // The prefix requests the coder outright, so neither sniffing nor the file name can be what
    // stops it. Even a ping, which asks only for the header, must throw.
    for (const char *coder : {"svg", "msvg", "mvg", "txt", "ps", "text", "label", "url", "ephemeral"}) {
        Magick::Image img;
        EXPECT_ANY_THROW(img.ping(std::string(coder) + ":" + QFile::encodeName(QString::fromLatin1(coder) == "txt" ? txt : svg).toStdString()))
            << coder;
    }
    // The station's limits are the ones in force, whatever the system's policy file says.
    const auto limits = ImageLibrary::ResourceLimits();
    // Compares the limits that were asked for with those the library reports as effective, field
    // by field, so a single overridden value is seen.
    const auto inForce = ImageLibrary::LimitsInForce();
    EXPECT_EQ(inForce.memoryBytes, limits.memoryBytes);
    EXPECT_EQ(inForce.mapBytes, limits.mapBytes);
    EXPECT_EQ(inForce.diskBytes, limits.diskBytes);
    EXPECT_EQ(inForce.maxWidth, limits.maxWidth);
    EXPECT_EQ(inForce.maxHeight, limits.maxHeight);
    EXPECT_EQ(inForce.maxAreaPixels, limits.maxAreaPixels);
    EXPECT_EQ(inForce.threads, limits.threads);
}

// Files that are no pictures to read, or claim more than the limits, end in a
// clear error at once: nothing blocks on a FIFO or reads a device, and a size
// beyond the limits is refused even when the header alone reports it.
TEST_F(ImageReaderTest, HostileFilesAreRefusedAtOnce)
{
    // A plain open of a FIFO for reading waits until a writer appears, and none ever does here; a
    // reader that opened it that way would hang the test.
    const QString fifo = m_dir.file("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeroLink = m_dir.file("zero.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString folder = m_dir.file("folder.jpg");
    QDir().mkpath(folder);
    // A BMP header claiming 40000 x 10 pixels.
    QByteArray bmp("BM", 2);
    // Appends the lowest byte first, as BMP requires: 40000 is 0x9C40 and becomes 40 9C 00 00.
    const auto le32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF); };
    const auto le16 = [&](quint16 v) { bmp += char(v & 0xFF); bmp += char(v >> 8); };
    // File size, reserved field and start of the pixels: 14 bytes of file header plus 40 of info
    // header make 54. A row takes 120000 bytes, a multiple of four, so no padding is needed.
    le32(54 + 40000 * 10 * 3); le32(0); le32(54);
    le32(40); le32(40000); le32(10); le16(1); le16(24); le32(0); le32(0); le32(2835); le32(2835); le32(0); le32(0);
    // The pixel data is complete, so the width is the only reason left for refusing this file.
    const QString wide = m_dir.write("wide.bmp", bmp + QByteArray(40000 * 10 * 3, '\0'));

    struct Case { const char *what; QString path; const char *message; };
    const Case cases[] = {
        {"FIFO", fifo, "not a regular file"},
        {"link to /dev/zero", zeroLink, "not a regular file"},
        {"folder", folder, "not a regular file"},
        {"40000 pixels wide", wide, "wide.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TImageResolutionReader reader;
        try {
            reader.Read(c.path);
            ADD_FAILURE() << "read " << reader.Width() << "x" << reader.Height();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
        // The other two entry points must refuse the same files, as callers can reach them without
        // a TImageResolutionReader.
        EXPECT_THROW(ImageLibrary::PingSize(c.path), Exception);
        EXPECT_THROW(ImageLibrary::TDecodedImage::ReadHeader(c.path), Exception);
    }
    // What a header reports (the EXIF pass of large TIFFs) meets the same limits.
    EXPECT_THROW(ImageLibrary::CheckDimensions(40000, 10, wide), EImageLibraryError);
    // Area counts separately from the sides: 20000 is below the 32768 accepted as a width in the
    // next check, but the 400000000 pixels are too many, while 32768 x 7000 with 229376000 still
    // passes. The 40000 x 10 above fails by its width, with only 400000 pixels.
    EXPECT_THROW(ImageLibrary::CheckDimensions(20000, 20000, wide), EImageLibraryError);
    EXPECT_NO_THROW(ImageLibrary::CheckDimensions(32768, 7000, wide));
    // A picture has at least one pixel a side.
    for (const QSize size : {QSize(0, 0), QSize(-1, 100), QSize(100, 0), QSize(-65536, 32768)}) {
        // Each side has to be checked on its own. The product of -65536 and 32768 is -2147483648,
        // which a mere "not above the maximum area" test would accept.
        EXPECT_FALSE(ImageLibrary::WithinLimits(size.width(), size.height())) << size.width() << "x" << size.height();
        EXPECT_THROW(ImageLibrary::CheckDimensions(size.width(), size.height(), wide), EImageLibraryError);
    }
    EXPECT_TRUE(ImageLibrary::WithinLimits(1, 1));
}

// A GIF's screen is decoded whole, whatever its frames paint: one that its
// bytes could never have coded is refused by its header, while a GIF of
// ordinary size (or a small screen around a small picture) is read.
TEST_F(ImageReaderTest, AGifScreenBeyondWhatItsDataPaintsIsRefused)
{
    // The same 35 bytes are refused for 16000000 screen pixels and accepted for 1048576, so a
    // small file is not refused for its ratio alone; the screen must also be large.
    const struct { const char *name; QByteArray bytes; bool refused; } cases[] = {
        {"32768x7812 in 35 bytes", test::OnePixelGifOnScreen(32768, 7812), true},
        {"4000x4000 in 35 bytes", test::OnePixelGifOnScreen(4000, 4000), true},
        {"1024x1024 in 35 bytes", test::OnePixelGifOnScreen(1024, 1024), false},
        {"one pixel", test::OnePixelGifOnScreen(1, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.write(QStringLiteral("screen.gif"), c.bytes);
        TImageResolutionReader reader;
        if (c.refused) {
            try {
                reader.Read(path);
                ADD_FAILURE() << "read " << reader.Width() << "x" << reader.Height();
            } catch (const EImageLibraryError &e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("screen.gif"))) << e.Message().toStdString();
            }
        } else {
            reader.Read(path);
            // Only a positive width is demanded; whether the screen or the one-pixel frame is
            // reported stays open here.
            EXPECT_GT(reader.Width(), 0);
        }
    }
}

TEST_F(ImageReaderTest, JpegTwoThousandIsOpenForWritingOnly)
{
    // The suite has already initialised the library, so this second call also shows that repeating
    // it does no harm.
    InitImageLibrary();
    const QString path = m_dir.file("a.jp2");
    Magick::Image img(Magick::Geometry(8, 8), Magick::Color("red"));
    img.magick("JP2");
    EXPECT_NO_THROW(img.write(QFile::encodeName(path).toStdString()));
    // Makes sure there is a real file to read back, so that the exception below comes from the
    // closed decoder and not from a missing or empty file.
    ASSERT_TRUE(QFileInfo(path).size() > 0);
    Magick::Image back;
    EXPECT_ANY_THROW(back.read(std::string("jp2:") + QFile::encodeName(path).toStdString()));
}

TEST(ImageLibrary, SniffByMagicBytes)
{
    struct Case { QByteArray head; TImageFormat format; };
    // Lengths are given where a literal contains zero bytes, because QByteArray would otherwise
    // stop at the first one. The BMP row holds matching header fields, a pixel offset of 54 and an
    // info header of 40 bytes; the "BM hello" row is longer but has no such values. Four of the
    // eight PNG signature bytes are not enough.
    const Case cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE1", 4), TImageFormat::Jpeg},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), TImageFormat::Png},
        {QByteArray("II*\0", 4), TImageFormat::Tiff},
        {QByteArray("MM\0*", 4), TImageFormat::Tiff},
        {QByteArray("GIF89a"), TImageFormat::Gif},
        {QByteArray("GIF87a"), TImageFormat::Gif},
        {QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), TImageFormat::Bmp},
        {QByteArray("BM hello there world"), TImageFormat::Unknown},
        {QByteArray("\x89PNG", 4), TImageFormat::Unknown},
        {QByteArray("<svg"), TImageFormat::Unknown},
        {QByteArray(), TImageFormat::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageLibrary::SniffFormat(c.head), c.format) << c.head.toHex().constData();
}

} // namespace

namespace {

TEST(ImageSize, CreateFromStringRectAndAssign)
{
    struct Case { QString text; int width; int height; QString error; };
    // The text is split at the first lower-case 'x': "640x480x2" leaves "480x2" as the height,
    // which is no number. 99999999999 fails because it does not fit an int. Messages are compared
    // letter by letter, including their two spellings of the parameter name.
    const Case cases[] = {
        {"640x480", 640, 480, ""},
        {"0x0", 0, 0, ""},
        {"640x480x2", 0, 0, "TImageSize.Create: WidthHeighString 640x480x2 - height could not be parsed"},
        {"640", 0, 0, "TImageSize.Create: WidthHeightString 640 does not contain 'x'"},
        {"640X480", 0, 0, "TImageSize.Create: WidthHeightString 640X480 does not contain 'x'"},
        {"ax480", 0, 0, "TImageSize.Create: WidthHeighString ax480 - width could not be parsed"},
        {"x480", 0, 0, "TImageSize.Create: WidthHeighString x480 - width could not be parsed"},
        {"640x", 0, 0, "TImageSize.Create: WidthHeighString 640x - height could not be parsed"},
        {"99999999999x1", 0, 0, "TImageSize.Create: WidthHeighString 99999999999x1 - width could not be parsed"},
    };
    for (const auto &c : cases) {
        try {
            const TImageSize s = TImageSize::CreateFromString(c.text);
            // Reached only when nothing was thrown, so a row that expects an error fails here if
            // the text was accepted.
            EXPECT_TRUE(c.error.isEmpty()) << c.text.toStdString();
            EXPECT_EQ(s.Width(), c.width) << c.text.toStdString();
            EXPECT_EQ(s.Height(), c.height) << c.text.toStdString();
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), c.error) << c.text.toStdString();
        }
    }

    // left 10, top 20, right 110, bottom 70 (exclusive)
    const TImageSize r = TImageSize::CreateFromRect(QRect(QPoint(10, 20), QPoint(109, 69)));
    // QRect counts both corner points as inside, hence 109 - 10 + 1 = 100 and 69 - 20 + 1 = 50.
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_EQ(TImageSize::CreateFromRect(QRect()).Width(), 0);

    TImageSize turned(3000, 2000);
    turned.MakePortrait();
    TImageSize copy;
    copy.Assign(turned);
    EXPECT_EQ(copy.Width(), 2000);
    EXPECT_EQ(copy.Height(), 3000);
    // Assign takes over the current 2000x3000 but not the swapped mark, so the copy treats
    // portrait as its own orientation and has nothing to restore.
    EXPECT_FALSE(copy.Swapped());
}

} // namespace

}  // namespace tst_imagesize
