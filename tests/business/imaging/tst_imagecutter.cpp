// Cutting image files in place to 2:3: geometry against ImageMagick's own crop,
// what the written file keeps, and that a failing or killed write never leaves
// half a file.

#include "support/imagingtools.h"

#include "business/imaging/uimagecutter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/tst_settingssupport.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tst_imagecutter {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

struct CutCase
{
    int width, height;
    int expectedWidth, expectedHeight, left, top;
};

// The shapes of the four classic cases at a tenth of their size: the same
// ratios and the same ties (33.5 rounds to the even 34, 12.5 to 12).
const CutCase kCases[] = {
    {300, 200, 300, 200, 0, 0},   // already 2:3: untouched
    {400, 200, 300, 200, 50, 0},  // too long: cut from the long side, centred
    {300, 225, 300, 200, 0, 12},  // too high: cut from the short side
    {200, 200, 133, 200, 34, 0},  // square
};

QStringList FolderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(ImageCutter, CutsLikeTheLibrarysCropInEveryKind)
{
    ScratchDir dir;
    for (const char *ext : {"png", "tif", "jpg"}) {
        for (const CutCase &c : kCases) {
            const QString name = QStringLiteral("%1x%2.%3").arg(c.width).arg(c.height).arg(QLatin1String(ext));
            const QString file = dir.file(name);
            MakePhoto(file, c.width, c.height);
            const QString reference = dir.file(QStringLiteral("ref-") + name);
            Convert({file, QStringLiteral("-crop"),
                     QStringLiteral("%1x%2+%3+%4").arg(c.expectedWidth).arg(c.expectedHeight).arg(c.left).arg(c.top),
                     QStringLiteral("+repage"), reference});
            const QByteArray before = Sha256(file);

            TImageCutter().CutFile(file);

            EXPECT_EQ(IdentifySize(file), QStringLiteral("%1x%2").arg(c.expectedWidth).arg(c.expectedHeight)) << name.toStdString();
            if (c.width == c.expectedWidth && c.height == c.expectedHeight) {
                EXPECT_EQ(Sha256(file), before) << name.toStdString();
            } else if (QLatin1String(ext) != QLatin1String("jpg")) {
                EXPECT_EQ(CompareAE(file, reference), 0) << name.toStdString();
            } else {
                // JPEG is encoded again: close to the crop, not equal to it.
                EXPECT_LT(CompareAE(file, reference, 8), c.expectedWidth * c.expectedHeight / 50) << name.toStdString();
            }
            // The kind stays, and so does the colour profile.
            EXPECT_EQ(ImageLibrary::SniffFileFormat(file), ImageLibrary::SniffFileFormat(reference));
            EXPECT_EQ(RunTool(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), file}),
                      RunTool(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), reference}));
        }
    }
    // Nothing but the pictures and their references is left in the folder.
    for (const QString &entry : FolderEntries(dir.path()))
        EXPECT_TRUE(entry.endsWith(QLatin1String(".png")) || entry.endsWith(QLatin1String(".tif"))
                    || entry.endsWith(QLatin1String(".jpg")))
            << entry.toStdString();
}

TEST(ImageCutter, CameraSizesAtFullScale)
{
    // Stripes every 10 pixels across and down, so an offset shows.
    ScratchDir dir;
    const CutCase cases[] = {
        {4000, 2000, 3000, 2000, 500, 0},
        {3000, 2250, 3000, 2000, 0, 125},
        {2000, 2000, 1333, 2000, 334, 0}, // 333.5 rounds to the even 334
    };
    for (const CutCase &c : cases) {
        QImage picture(c.width, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < c.width; ++x)
                line[x] = qRgb((x / 10 % 2) * 255, (y / 10 % 2) * 255, 128);
        }
        const QString name = QStringLiteral("%1x%2.jpg").arg(c.width).arg(c.height);
        const QString file = dir.file(name);
        ASSERT_TRUE(picture.save(file, "JPEG", 95));
        const QString reference = dir.file(QStringLiteral("ref-") + name);
        Convert({file, QStringLiteral("-crop"),
                 QStringLiteral("%1x%2+%3+%4").arg(c.expectedWidth).arg(c.expectedHeight).arg(c.left).arg(c.top),
                 QStringLiteral("+repage"), reference});
        TImageCutter().CutFile(file);
        EXPECT_EQ(IdentifySize(file), QStringLiteral("%1x%2").arg(c.expectedWidth).arg(c.expectedHeight));
        // Shifted by a single pixel, a tenth of the stripes' edges would differ.
        EXPECT_LT(CompareAE(file, reference, 25), c.expectedWidth * c.expectedHeight / 100) << name.toStdString();
    }
}

TEST(ImageCutter, UntouchedFileKeepsItsBytesAndTime)
{
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("3000x2000.jpg"));
    Convert({QStringLiteral("-size"), QStringLiteral("3000x2000"), QStringLiteral("xc:gray"), file});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1700000000);
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    const QByteArray before = Sha256(file);
    TImageCutter().CutFile(file);
    EXPECT_EQ(Sha256(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), old);
}

TEST(ImageCutter, KeepsExifAndWritesTheSettingsQuality)
{
    TestStation station;
    station.putDemo();
    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    root.SystemSettings().QualityFactors = {QStringLiteral("jpg=77")};
    ScratchDir dir;
    // The library would read "%d" in a name as a frame pattern.
    const QString file = dir.file(QStringLiteral("a_%d.jpg"));
    MakePhoto(dir.file(QStringLiteral("plain.jpg")), 400, 200);
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("plain.jpg")), file));
    TImageCutter().CutFile(file);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("a_%d.jpg")});
    // The peers read "%d" as a pattern too: they look at a copy.
    const QString copy = dir.file(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(QFile::copy(file, copy));
    EXPECT_EQ(IdentifySize(copy), QStringLiteral("300x200"));
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%Q"), copy}), "77");
    const QString tags = QString::fromUtf8(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pt"), copy}));
    EXPECT_TRUE(tags.contains(QStringLiteral("Pelvaro Optics"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("Probe 7")));
    EXPECT_TRUE(tags.contains(QStringLiteral("2026:03:04 05:06:07")));

    // An extension the settings do not list is written with 90.
    const QString other = dir.file(QStringLiteral("b.jpeg2"));
    MakePhoto(dir.file(QStringLiteral("b.jpg")), 400, 200);
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("b.jpg")), other));
    TImageCutter().CutFile(other);
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%Q"), other}), "90");
}

TEST(ImageCutter, ImpossibleRatioAndUnreadableFilesRaise)
{
    ScratchDir dir;
    // 4 x 3 at 1.5: 1.5 x 3 = 4.5 rounds to the even 4, not below 4; 4 / 1.5 = 2.67
    // rounds to 3, not below 3: neither side can be cut.
    const QString file = dir.file(QStringLiteral("bild.png"));
    MakePhoto(file, 4, 3);
    try {
        TImageCutter().CutFile(file);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bild ") + file + QStringLiteral(" konnte nicht in 1,5  konvertiert werden"));
    }
    const QString damaged = dir.write(QStringLiteral("damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0garbage", 11));
    const QByteArray before = Sha256(damaged);
    EXPECT_THROW(TImageCutter().CutFile(damaged), EImageLibraryError);
    EXPECT_EQ(Sha256(damaged), before);
    EXPECT_THROW(TImageCutter().CutFile(dir.file(QStringLiteral("missing.jpg"))), EInOutError);
}

namespace {

QString CutLoopHelper()
{
    return buildDir() + QStringLiteral("/tests/business/imagecutloop/image_cut_loop");
}

// The file decodes whole at one of the sizes.
void ExpectWholeAt(const QString &file, const QStringList &sizes, int round)
{
    EXPECT_TRUE(sizes.contains(IdentifySize(file))) << "round " << round;
    EXPECT_NO_THROW(ImageLibrary::TDecodedImage::Read(file).ToImage()) << "round " << round;
}

} // namespace

TEST(ImageCutter, FullDiskLeavesTheOldFileWhole)
{
    ASSERT_TRUE(QFileInfo(CutLoopHelper()).isExecutable());
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("bild.png"));
    MakePhoto(file, 800, 400);
    const QByteArray before = Sha256(file);
    QProcess child;
    // Files of this process may grow to 4 KiB: the new picture does not fit.
    child.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    child.start(CutLoopHelper(), {QStringLiteral("once"), file});
    ASSERT_TRUE(child.waitForFinished(-1));
    EXPECT_NE(child.exitCode(), 0);
    EXPECT_EQ(Sha256(file), before);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("bild.png")});
}

TEST(ImageCutter, KilledWhileWritingLeavesOldOrNewFile)
{
    ASSERT_TRUE(QFileInfo(CutLoopHelper()).isExecutable());
    ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.png"));
    MakePhoto(source, 600, 300);
    const QString file = dir.file(QStringLiteral("work/bild.png"));
    QDir().mkpath(QFileInfo(file).path());
    QRandomGenerator random(17);
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.start(CutLoopHelper(), {QStringLiteral("loop"), file, source});
        ASSERT_TRUE(child.waitForStarted(-1));
        // The helper restores the source and cuts it, over and over, telling each
        // finished cut; kill it a random number of steps in.
        const int steps = 1 + static_cast<int>(random.bounded(6));
        const int seen = AwaitLines(child, "step ", steps);
        ASSERT_EQ(seen, steps) << child.readAllStandardError().constData();
        // Then a random part of one step (a few milliseconds) before the kill.
        KillAfter(child, static_cast<qint64>(random.bounded(8000000u)));
        ExpectWholeAt(file, {QStringLiteral("600x300"), QStringLiteral("450x300")}, round);
        EXPECT_EQ(FolderEntries(QFileInfo(file).path()), QStringList{QStringLiteral("bild.png")}) << "round " << round;
    }
}

}  // namespace tst_imagecutter
