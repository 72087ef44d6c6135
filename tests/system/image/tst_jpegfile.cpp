#include "system/image/ujpegfile.h"
#include "system/image/ujpegcodec.h"
#include "system/image/uimagelibrary.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <Magick++.h>

#include <sys/mman.h>
#include <unistd.h>

namespace tst_jpegfile {

using namespace pelvaro;

namespace {

// A file in memory whose content the test sets.
class MemoryFile
{
public:
    MemoryFile() : m_fd(::memfd_create("jpeg", MFD_CLOEXEC)) {}
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    int Set(const QByteArray &bytes) const
    {
        EXPECT_EQ(::ftruncate(m_fd, 0), 0);
        EXPECT_EQ(::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
        return m_fd;
    }

private:
    int m_fd;
};

QByteArray QtJpeg(QImage::Format format, bool progressive, bool optimized)
{
    QImage image(37, 23, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) & 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimized);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Four components with Adobe's marker, 4:4:4, from the image library.
QByteArray CmykJpeg()
{
    InitImageLibrary();
    Magick::Image image(Magick::Geometry(37, 23), Magick::Color("red"));
    image.colorSpace(MagickCore::CMYKColorspace);
    image.magick("JPEG");
    Magick::Blob blob;
    image.write(&blob);
    return QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
}

// The same picture with segments put in right after its start: a long APP1
// (the first scan then lies far beyond the first page), a comment and a
// restart interval.
QByteArray WithSegments(const QByteArray &jpeg)
{
    QByteArray app1("\xFF\xE1", 2);
    const int length = 20000;
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\0\0", 6);
    app1 += QByteArray(length - 2 - 6, 'x');
    const QByteArray comment("\xFF\xFE\x00\x07hallo", 9);
    const QByteArray restart("\xFF\xDD\x00\x04\x00\x10", 6);
    return jpeg.left(2) + app1 + comment + restart + jpeg.mid(2);
}

// Where the first scan's header ends.
qsizetype HeaderEnd(const QByteArray &jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        at += 2 + length;
        if (marker == 0xDA)
            return at;
    }
    ADD_FAILURE() << "no scan";
    return jpeg.size();
}

struct Fixture
{
    const char *name;
    QByteArray bytes;
};

std::vector<Fixture> Fixtures()
{
    return {
        {"baseline colour", QtJpeg(QImage::Format_RGB32, false, false)},
        {"grey", QtJpeg(QImage::Format_Grayscale8, false, false)},
        {"progressive", QtJpeg(QImage::Format_RGB32, true, false)},
        {"optimised tables", QtJpeg(QImage::Format_RGB32, false, true)},
        {"four components", CmykJpeg()},
        {"long segments first", WithSegments(QtJpeg(QImage::Format_RGB32, false, false))},
    };
}

// The walk answers for every one of these headers, as libjpeg does.
TEST(JpegFile, TheWalkAnswersForWellFormedHeadersAsLibjpeg)
{
    MemoryFile file;
    for (const Fixture &f : Fixtures()) {
        const int fd = file.Set(f.bytes);
        const QSize decoded = JpegFile::DecodeHeaderSize(fd);
        EXPECT_EQ(decoded, QSize(37, 23)) << f.name;
        EXPECT_EQ(JpegFile::ScanHeaderSize(fd), decoded) << f.name;
        EXPECT_EQ(JpegFile::ScanHeaderSize(fd, f.bytes.left(4096)), decoded) << f.name;
        EXPECT_EQ(JpegFile::HeaderSize(fd, f.bytes.left(4096)), decoded) << f.name;
    }
}

// Every header cut short and every header with one byte changed: where the walk
// answers, libjpeg reads the same size; the walk never passes a header libjpeg
// refuses. Cut before its first scan, no header is answered by the walk.
TEST(JpegFile, TheWalkNeverAnswersWhereLibjpegRefusesOrDiffers)
{
    MemoryFile file;
    for (const Fixture &f : Fixtures()) {
        const qsizetype end = HeaderEnd(f.bytes);
        int refusedByBoth = 0;
        const auto check = [&](const QByteArray &bytes, const char *what, qsizetype at) {
            const int fd = file.Set(bytes);
            const QSize scanned = JpegFile::ScanHeaderSize(fd, bytes.left(4096));
            const QSize decoded = JpegFile::DecodeHeaderSize(fd, bytes.left(4096));
            if (scanned.isValid()) {
                EXPECT_EQ(scanned, decoded) << f.name << ", " << what << " at " << at;
            } else if (!decoded.isValid()) {
                ++refusedByBoth;
            }
            EXPECT_EQ(JpegFile::HeaderSize(fd, bytes.left(4096)), decoded) << f.name << ", " << what << " at " << at;
        };
        for (qsizetype cut = 0; cut < end; ++cut) {
            const QByteArray bytes = f.bytes.left(cut);
            const int fd = file.Set(bytes);
            EXPECT_FALSE(JpegFile::ScanHeaderSize(fd, bytes.left(4096)).isValid()) << f.name << ", cut at " << cut;
            check(bytes, "cut", cut);
        }
        for (qsizetype at = 0; at < end; ++at) {
            // The long segment's filler is not looked at by either reader.
            if (f.bytes.size() > 20000 && at >= 12 && at < 20004)
                continue;
            const unsigned char was = static_cast<unsigned char>(f.bytes[at]);
            for (const unsigned char value : {0x00, 0xFF, was ^ 0x01, was ^ 0x10, was ^ 0x80}) {
                if (value == was)
                    continue;
                QByteArray bytes = f.bytes;
                bytes[at] = char(value);
                check(bytes, "changed", at);
            }
        }
        EXPECT_GT(refusedByBoth, 0) << f.name;
    }
}

// Headers libjpeg takes that the walk leaves to it: HeaderSize still answers.
TEST(JpegFile, WhatTheWalkLeavesAloneLibjpegStillAnswers)
{
    const QByteArray jpeg = QtJpeg(QImage::Format_RGB32, false, false);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"fill bytes before a marker", jpeg.left(2) + QByteArray("\xFF\xFF", 2) + jpeg.mid(2)},
        {"stray bytes between segments", jpeg.left(2) + QByteArray("abc") + jpeg.mid(2)},
        {"a second table of 16-bit entries",
         jpeg.left(2) + QByteArray("\xFF\xDB\x00\x83\x13", 5) + QByteArray(128, '\x01') + jpeg.mid(2)},
    };
    MemoryFile file;
    for (const Case &c : cases) {
        const int fd = file.Set(c.bytes);
        EXPECT_FALSE(JpegFile::ScanHeaderSize(fd).isValid()) << c.name;
        EXPECT_EQ(JpegFile::HeaderSize(fd), QSize(37, 23)) << c.name;
    }
}

// A file that gives each component a scan of its own and ends (cut, or by
// its own end marker) before the last of them has no picture of its own for
// those components: the check refuses it, the straight decoder does not take
// it, and the read the print scales while decoding raises instead of giving
// the grey a lenient decoder fills in. Whole (or missing only its end
// marker), it passes all three with its colours.
TEST(JpegFile, AFileEndingBeforeAComponentsOwnScanIsRefused)
{
    const QByteArray jpeg = test::ScanPerComponentJpeg(64, 48);
    const QList<qsizetype> scans = test::ScanStarts(jpeg);
    ASSERT_EQ(scans.size(), 3);
    const QByteArray end("\xff\xd9", 2);
    const struct { const char *name; QByteArray bytes; bool whole; } cases[] = {
        {"whole", jpeg, true},
        {"without its end marker", jpeg.left(jpeg.size() - 2), true},
        {"cut before the second scan", jpeg.left(scans[1]), false},
        {"cut before the third scan", jpeg.left(scans[2]), false},
        {"cut inside the second scan", jpeg.left(scans[1] + 20), false},
        {"ended before the second scan", jpeg.left(scans[1]) + end, false},
        {"ended before the third scan", jpeg.left(scans[2]) + end, false},
    };
    test::ScratchDir dir;
    MemoryFile file;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = file.Set(c.bytes);
        if (c.whole) {
            EXPECT_NO_THROW(JpegFile::CheckData(fd, QStringLiteral("scans.jpg")));
        } else {
            EXPECT_THROW(JpegFile::CheckData(fd, QStringLiteral("scans.jpg")), EImageLibraryError);
        }
        int rows = 0;
        const bool decoded = JpegCodec::Decode(
            fd, [](const JpegCodec::TFrame &) { return true; }, [&rows](int, int count, const unsigned char *) { rows += count; });
        EXPECT_EQ(decoded, c.whole && c.bytes.endsWith(end));
        if (!c.whole) {
            EXPECT_EQ(rows, 0) << "no row of a picture missing a component";
        }
        const QString path = dir.write(QStringLiteral("scans.jpg"), c.bytes);
        if (!c.whole) {
            EXPECT_THROW(ImageLibrary::TDecodedImage::ReadResized(path, QSize(32, 24)), EImageLibraryError);
            continue;
        }
        const QImage shown = ImageLibrary::TDecodedImage::ReadResized(path, QSize(32, 24)).ToScreenImage();
        ASSERT_EQ(shown.size(), QSize(32, 24));
        EXPECT_GT(qRed(shown.pixel(4, 12)), 170);
        EXPECT_LT(qBlue(shown.pixel(4, 12)), 80);
        EXPECT_GT(qBlue(shown.pixel(28, 12)), 170);
    }
}

} // namespace
} // namespace tst_jpegfile
