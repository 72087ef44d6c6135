/*
 * Checks the EXIF date cache and the thumbnail loader against small JPEGs written into a scratch
 * directory. The cache tests call it directly and look at the returned items and the captured log.
 * The loader tests either call LoadThumbnail and judge the result by size and colour, or ask an
 * instance through Find or Preload, let the event loop run, and count Loaded and Failed signals
 * before looking at the cached state. Red pictures with blue thumbnails reveal which image was
 * used.
 */
#include "../../business/log_capture.h"
#include "exifjpeg.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uthumbnailloader.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_explorerexifcache {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

TEST(ExplorerExifCache, ParseExifDate)
{
    struct Case { const char *text; bool ok; QDateTime expected; bool warns; };
    const Case cases[] = {
        {"2008:05:12 14:30:05", true, QDateTime(QDate(2008, 5, 12), QTime(14, 30, 5)), false},
        {"2008:05:12  14:30:05", true, QDateTime(QDate(2008, 5, 12), QTime(14, 30, 5)), false},
        {"08:05:12 14:30:05", false, {}, false},       // two-digit year: refused silently
        {"2008:05", false, {}, false},                 // fewer than three parts
        {"", false, {}, false},
        {"2008:13:12 14:30:05", false, {}, true},      // month 13
        {"2008:05:12", false, {}, true},               // no time
        {"2008:05:1x 14:30:05", false, {}, true},
        {"2008:02:30 10:00:00", false, {}, true},
    };
    // Each row gets a fresh log, so a warning from an earlier row cannot count for a later one.
    // The parsed value is compared only on success, which leaves its content after a refusal open.
    for (const Case &c : cases) {
        LogCapture log;
        QDateTime parsed;
        EXPECT_EQ(TExplorerExifCache::ParseExifDate(QString::fromLatin1(c.text), parsed), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed, c.expected) << c.text;
        }
        const bool warned = log.Text().contains(QStringLiteral("Troubles parsing exif date field ") + QString::fromLatin1(c.text));
        EXPECT_EQ(warned, c.warns) << c.text;
    }
}

TEST(ExplorerExifCache, EachFileReadOnceAndKeyedOnTheExactPath)
{
    ScratchDir dir;
    ExifJpegRecipe recipe;
    recipe.dateTimeOriginal = "2011:11:11 11:11:11";
    const QString dated = dir.write(QStringLiteral("a.jpg"), ExifJpeg(recipe));
    const QString plain = dir.write(QStringLiteral("b.jpg"), PlainJpeg(20, 20, Qt::red));
    // The literal is split after \x20 because the E of Exif is a hex digit and would be taken into
    // the escape. The explicit size of 20 keeps the embedded zero bytes. The directory offset FF
    // FF FF FF points far beyond the 50 bytes of the file.
    const QString broken = dir.write(QStringLiteral("c.jpg"), QByteArray("\xFF\xD8\xFF\xE1\x00\x20" "Exif\0\0MM\0*\xFF\xFF\xFF\xFF", 20)
                                                                 + QByteArray(30, '\xFF'));
    TExplorerExifCache cache;
    // Passing false only looks up: nothing is cached yet, so the answer is null although the file
    // exists. Passing true reads the file and stores an item.
    EXPECT_EQ(cache.GetItem(dated, false), nullptr);
    TExplorerExifCacheItem *item = cache.GetItem(dated, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Date, QDateTime(QDate(2011, 11, 11), QTime(11, 11, 11)));
    // A picture without EXIF data still gets an item, with an invalid date, so callers have to
    // test the date and not just the pointer.
    EXPECT_EQ(cache.GetItem(plain, true)->Date, QDateTime());
    {
        LogCapture log;
        EXPECT_EQ(cache.GetItem(broken, true)->Date, QDateTime());
        EXPECT_EQ(cache.GetItem(broken, true)->Date, QDateTime());
        EXPECT_LE(log.CountLines(QStringLiteral("c.jpg")), 1) << "a broken file is read (and logged) once";
    }
    EXPECT_EQ(cache.GetItem(dir.file(QStringLiteral("A.jpg")), false), nullptr);
    // The three files read are counted, the broken one included; the failed lookup of A.jpg added
    // no entry.
    EXPECT_EQ(cache.Count(), 3);
    // The file changes while the folder is shown: the cache keeps what it read.
    QFile::remove(dated);
    // With the file gone, the date can only come from the cache, even though reading is allowed
    // here.
    EXPECT_EQ(cache.GetItem(dated, true)->Date, QDateTime(QDate(2011, 11, 11), QTime(11, 11, 11)));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

// Camera pictures carry a small JPEG in their EXIF data; the file list shows it
// when it fills the cell, so a folder opens without decoding whole pictures.
TEST(ThumbnailLoader, TakesTheExifThumbnailOnlyWhenItFillsTheBox)
{
    ScratchDir dir;
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // Scaling 160x120 or 1600x1200 to a width of 130 gives the same 130x97 (97.5 cut down), so
    // size alone cannot tell the source and fromExif is checked by colour.
    struct Case
    {
        const char *what;
        QSize box;
        int compression;
        bool fromExif;
        QSize size;
    } cases[] = {
        {"cell narrower than the thumbnail", QSize(130, 130), 6, true, QSize(130, 97)},
        {"cell as wide as the thumbnail", QSize(160, 160), 6, true, QSize(160, 120)},
        {"cell larger than the thumbnail", QSize(400, 400), 6, false, QSize(400, 300)},
        {"thumbnail stored uncompressed", QSize(130, 130), 1, false, QSize(130, 97)},
    };
    for (const Case &c : cases) {
        ExifJpegRecipe recipe;
        recipe.width = 1600;
        recipe.height = 1200;
        recipe.exifWidth = 1600;
        recipe.exifHeight = 1200;
        recipe.colour = Qt::red;
        recipe.thumbnail = small;
        recipe.thumbnailCompression = c.compression;
        const QString file = dir.write(QStringLiteral("%1.jpg").arg(c.compression), ExifJpeg(recipe));
        const QImage thumb = TThumbnailLoader::LoadThumbnail(file, c.box);
        EXPECT_EQ(thumb.size(), c.size) << c.what;
        const QColor centre = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        // JPEG coding shifts colours slightly, so the centre is tested against wide limits rather
        // than for exact blue.
        EXPECT_EQ(centre.blue() > 150 && centre.red() < 100, c.fromExif) << c.what << ": " << qPrintable(centre.name());
    }
}

// The file list shows a camera's EXIF thumbnail at once and checks the
// picture's data behind it: a picture cut short (a card pulled while the
// camera wrote: its EXIF block whole) loses its thumbnail and fails as
// damaged, as every other way refuses it; a whole one keeps its thumbnail.
TEST(ThumbnailLoader, AnExifThumbnailIsTakenBackWhenItsPictureIsCutShort)
{
    ScratchDir dir;
    const QSize box(130, 130);
    QImage small(160, 120, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ExifJpegRecipe recipe;
    recipe.width = 1600;
    recipe.height = 1200;
    recipe.exifWidth = 1600;
    recipe.exifHeight = 1200;
    recipe.colour = Qt::red;
    recipe.thumbnail = small;
    const QByteArray camera = ExifJpeg(recipe);
    const QString whole = dir.write(QStringLiteral("whole.jpg"), camera);
    // The EXIF segment stands at the front, so keeping the first 60 percent cuts into the picture
    // data behind it. Multiplying before dividing matters, as 6 / 10 alone is 0 in integers.
    const QString cut = dir.write(QStringLiteral("cut.jpg"), camera.left(camera.size() * 6 / 10));
    TThumbnailLoader loader(10 * 1024 * 1024, 2);
    QSignalSpy loaded(&loader, &TThumbnailLoader::Loaded);
    QSignalSpy failed(&loader, &TThumbnailLoader::Failed);
    EXPECT_TRUE(loader.Find(whole, box).isNull());
    EXPECT_TRUE(loader.Find(cut, box).isNull());
    // The cut picture may report Loaded for its thumbnail before it reports Failed, so the sum can
    // reach two while a check is still running. Both waits below are needed before the final state
    // is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() + failed.size() >= 2; }, 20000));
    loader.WaitForDone();
    loader.WaitForChecks();
    EXPECT_FALSE(loader.IsFailed(whole, box));
    const QImage shown = loader.Find(whole, box);
    ASSERT_EQ(shown.size(), QSize(130, 97));
    EXPECT_GT(shown.pixelColor(65, 48).blue(), 150) << "the EXIF thumbnail";
    EXPECT_TRUE(loader.IsFailed(cut, box));
    EXPECT_EQ(loader.Refusal(cut, box), TThumbnailRefusal::Damaged);
    EXPECT_TRUE(loader.Find(cut, box).isNull());
    // The Find just above returned null for a known failure; a count of 0 shows that it queued no
    // new request.
    EXPECT_EQ(loader.PendingCount(), 0) << "a refused picture is not asked for again";
}

TEST(ThumbnailLoader, CachedAfterLoadingFailedFilesRememberedStaleRequestsDropped)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a.jpg"), PlainJpeg(640, 480, Qt::red));
    const QString bad = dir.write(QStringLiteral("bad.jpg"), QByteArray(100, 'x'));
    TThumbnailLoader loader(10 * 1024 * 1024, 2);
    QSignalSpy loaded(&loader, &TThumbnailLoader::Loaded);
    QSignalSpy failed(&loader, &TThumbnailLoader::Failed);
    const QSize box(120, 120);
    EXPECT_TRUE(loader.Find(a, box).isNull());
    EXPECT_TRUE(loader.Find(a, box).isNull()) << "a second ask while pending queues nothing";
    EXPECT_TRUE(loader.Find(bad, box).isNull());
    // The spies must see exactly one Loaded and one Failed, so the repeated Find for the same file
    // and box has to share one request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 1 && failed.size() == 1; }, 20000));
    const QImage thumb = loader.Find(a, box);
    EXPECT_EQ(thumb.size(), QSize(120, 90));
    EXPECT_TRUE(loader.IsFailed(bad, box));
    EXPECT_GT(loader.CachedBytes(), 0);
    EXPECT_EQ(loader.PendingCount(), 0);

    // Many requests, then a page change: what had not started is never loaded.
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << dir.write(QStringLiteral("m%1.jpg").arg(i), PlainJpeg(400, 300, Qt::blue));
    // Forgets the signal for a.jpg, so that the count below covers only the 40 new files.
    loaded.clear();
    for (const QString &f : files)
        loader.Preload(f, box);
    loader.DropPending();
    loader.WaitForDone();
    // Runs events still waiting after the drop, so that late Loaded signals are counted too. The
    // limit below allows some loads, just not all 40.
    QCoreApplication::processEvents();
    EXPECT_LT(loaded.size(), 40);
    EXPECT_EQ(loader.PendingCount(), 0);
}

// The requests of one turn of the event loop go to the workers when the loop
// is back: a page change within the same turn drops them before any starts,
// and later requests still go out.
TEST(ThumbnailLoader, RequestsGoToTheWorkersWhenTheEventLoopIsBack)
{
    ScratchDir dir;
    const QSize box(120, 120);
    const QString a = dir.write(QStringLiteral("a.jpg"), PlainJpeg(640, 480, Qt::red));
    const QString b = dir.write(QStringLiteral("b.jpg"), PlainJpeg(640, 480, Qt::blue));
    TThumbnailLoader loader(10 * 1024 * 1024, 2);
    QSignalSpy loaded(&loader, &TThumbnailLoader::Loaded);
    EXPECT_TRUE(loader.Find(a, box).isNull());
    // Find has counted the request as pending, but the event loop has not run since, so
    // DropPending can still remove it before a worker gets it.
    EXPECT_EQ(loader.PendingCount(), 1);
    loader.DropPending();
    loader.WaitForDone();
    // Gives a request that wrongly survived the drop its chance to go out; without this turn of
    // the loop the zero below would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.size(), 0);

    EXPECT_TRUE(loader.Find(b, box).isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 1; }, 20000));
    // The first argument of the signal is the path. Getting b here shows that the dropped request
    // for a did not come back with the later one.
    EXPECT_EQ(loaded.first().first().toString(), b);
    EXPECT_EQ(loader.PendingCount(), 0);
}

TEST(ThumbnailLoader, CacheStaysWithinItsBytes)
{
    ScratchDir dir;
    const QSize box(100, 100);
    // A 400x300 picture fits the box as 100x75, which at 4 bytes a pixel is 30000 bytes. The limit
    // is thus 90000, while the eight thumbnails together need 240000, so the cache cannot keep
    // them all.
    const qint64 one = QImage(100, 75, QImage::Format_RGB32).sizeInBytes();
    TThumbnailLoader loader(one * 3, 2);
    QSignalSpy loaded(&loader, &TThumbnailLoader::Loaded);
    for (int i = 0; i < 8; ++i)
        loader.Find(dir.write(QStringLiteral("f%1.jpg").arg(i), PlainJpeg(400, 300, Qt::green)), box);
    // All eight must be reported as loaded even though they do not fit together: the limit
    // restricts what is kept, not what is delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 8; }, 20000));
    EXPECT_LE(loader.CachedBytes(), one * 3);
}

} // namespace

}  // namespace tst_explorerexifcache
