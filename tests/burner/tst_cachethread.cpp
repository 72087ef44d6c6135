/*
 * Runs the block cache thread over in-memory areas and scratch files, and the file stream on a
 * file larger than 4 GiB. The cache thread fills a queue that the test empties with Take under the
 * mutex they share; Drain repeats this up to the end marker, waits for the thread and only then
 * reads its error text. The tests compare the joined bytes with the expected image and the block
 * lengths with the rules for cutting and padding.
 */
#include "burner/burnertest.h"
#include "burner/cache/ucachethread.h"
#include "burner/cache/ustreamex.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace tst_cachethread {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Since 13 is odd, the values repeat only after 256 bytes, so data shifted by fewer bytes does not
// compare equal.
QByteArray Pattern(int size, char seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 13);
    return b;
}

struct Drained
{
    QByteArray bytes;
    std::vector<int> blocks;
    QString error;
};

// Take returns the length of a block, 0 at the end, or a negative value while nothing is ready.
// The lock is held for Take alone and is free again during WaitForBlock.
Drained Drain(TCacheThread &cache, QRecursiveMutex &lock)
{
    Drained d;
    std::vector<char> buffer(TCacheThread::DvdBlockSize);
    for (;;) {
        int n;
        {
            std::lock_guard guard(lock);
            n = cache.Take(buffer.data());
        }
        if (n > 0) {
            d.bytes.append(buffer.data(), n);
            d.blocks.push_back(n);
        } else if (n == 0) {
            break;
        } else {
            cache.WaitForBlock(1000);
        }
    }
    EXPECT_TRUE(cache.wait(10000));
    d.error = cache.ErrorText();
    return d;
}

} // namespace

// 100 blocks are 204800 bytes. With the gap, zeros extend the stream to 300 blocks or 614400
// bytes; without it the stream ends after the data.
TEST(CacheThread, ShortImagesArePaddedToThreeHundredBlocks)
{
    const QByteArray area = Pattern(100 * 2048, 1);
    for (const bool gap : {true, false}) {
        QRecursiveMutex lock;
        TCacheThread cache(4 * 1024 * 1024, &lock, TCacheThread::CdBlockSize, gap, area.size(), area, {});
        cache.start(QThread::LowPriority);
        const Drained d = Drain(cache, lock);
        EXPECT_EQ(d.error, QString());
        ASSERT_EQ(d.bytes.size(), gap ? 614400 : 204800);
        EXPECT_EQ(d.bytes.left(204800), area);
        EXPECT_EQ(d.bytes.mid(204800), QByteArray(d.bytes.size() - 204800, '\0'));
        for (int length : d.blocks)
            EXPECT_LE(length, TCacheThread::CdBlockSize);
    }
}

TEST(CacheThread, FilesStartOnBlockBoundariesAndTheLastPieceComesAtOnce)
{
    ScratchDir scratch;
    const QByteArray area = Pattern(2 * 2048, 7);
    const QByteArray big = Pattern(70000, 3);
    const std::vector<TImageSourceFile> files{{scratch.write(QStringLiteral("one"), "A"), 1},
                                              {scratch.write(QStringLiteral("big"), big), big.size()},
                                              {scratch.write(QStringLiteral("three"), "BCD"), 3}};
    // 70000 bytes need 35 blocks (71680 bytes), so 1680 zeros follow big. With 4096 bytes of area
    // and one block for each small file the image has 79872 bytes.
    const qint64 imageBytes = area.size() + 2048 + 35 * 2048 + 2048;
    QRecursiveMutex lock;
    TCacheThread cache(2 * 1024 * 1024, &lock, TCacheThread::DvdBlockSize, false, imageBytes, area, files);
    cache.start();
    const Drained d = Drain(cache, lock);
    EXPECT_EQ(d.error, QString());
    ASSERT_EQ(d.bytes.size(), imageBytes);
    EXPECT_EQ(d.bytes.left(4096), area);
    EXPECT_EQ(d.bytes.mid(4096, 2048), QByteArray("A") + QByteArray(2047, '\0'));
    EXPECT_EQ(d.bytes.mid(6144, big.size()), big);
    EXPECT_EQ(d.bytes.mid(6144 + big.size(), 35 * 2048 - big.size()), QByteArray(35 * 2048 - big.size(), '\0'));
    EXPECT_EQ(d.bytes.right(2048), QByteArray("BCD") + QByteArray(2045, '\0'));
    // The last piece is handed over short, with 79872 - 65536 = 14336 bytes.
    EXPECT_EQ(d.blocks, (std::vector<int>{65536, int(imageBytes) - 65536}));
}

TEST(CacheThread, SourcesThatChangedEndTheBurnWithTheirPath)
{
    ScratchDir scratch;
    const QString gone = scratch.file(QStringLiteral("gone.jpg"));
    const QString shrunk = scratch.write(QStringLiteral("shrunk.jpg"), QByteArray(1000, 's'));
    const QString grown = scratch.write(QStringLiteral("grown.jpg"), QByteArray(5000, 'g'));
    const QString folder = scratch.file(QStringLiteral("folder.jpg"));
    QDir().mkpath(folder);
    // size is the length the image was planned with: shrunk has only 1000 of 3000 bytes, grown has
    // 2000 too many, and both must end as read errors.
    const struct
    {
        QString path;
        qint64 size;
        QString error;
    } cases[] = {
        {gone, 10, QStringLiteral("CAN'T OPEN FILE \"%1\" OR FILE IS IN USES BY OTHER SOFTWARE").arg(gone)},
        {shrunk, 3000, QStringLiteral("CAN'T READ FILE \"%1\"").arg(shrunk)},
        {grown, 3000, QStringLiteral("CAN'T READ FILE \"%1\"").arg(grown)},
        {folder, 2048, QStringLiteral("CAN'T READ FILE \"%1\"").arg(folder)},
    };
    for (const auto &c : cases) {
        QRecursiveMutex lock;
        TCacheThread cache(2 * 1024 * 1024, &lock, TCacheThread::DvdBlockSize, true, 2048 * 3,
                           QByteArray(2048, 'h'), {{c.path, c.size}});
        cache.start();
        // So small an image can't fill the cache, so WaitUntilFull must also return when the
        // thread ends.
        cache.WaitUntilFull();
        const Drained d = Drain(cache, lock);
        EXPECT_EQ(d.error, c.error);
        EXPECT_TRUE(d.bytes.isEmpty() || !d.bytes.contains('s')) << "no foreign bytes";
        EXPECT_TRUE(cache.IsDone());
    }
}

TEST(CacheThread, StaysWithinItsLimitAndAbortEndsEveryWait)
{
    // A file-system area far larger than the cache: the thread is still waiting for
    // the writer after one drain, so the abort has to end that wait.
    const QByteArray area = Pattern(100 * 65536, 5);
    QRecursiveMutex lock;
    TCacheThread cache(2 * 1024 * 1024, &lock, TCacheThread::DvdBlockSize, true, area.size(), area, {});
    cache.start(QThread::LowPriority);
    cache.WaitUntilFull();
    EXPECT_TRUE(cache.IsFull());
    EXPECT_TRUE(cache.isRunning());
    std::vector<char> buffer(TCacheThread::DvdBlockSize);
    int taken = 0;
    {
        std::lock_guard guard(lock);
        // The lock is held through the whole loop, so the count covers what was queued at that
        // moment.
        while (cache.Take(buffer.data()) > 0)
            ++taken;
    }
    EXPECT_EQ(taken, cache.QueueLimit() - 1);
    cache.Abort();
    EXPECT_TRUE(cache.wait(10000));
    EXPECT_EQ(cache.ErrorText(), QStringLiteral("OPERATION ABORTED BY USER"));
    std::lock_guard guard(lock);
    // After an abort Take reports the end, so a loop like the one in Drain finishes instead of
    // waiting.
    EXPECT_EQ(cache.Take(buffer.data()), 0);
}

TEST(FileStreams, SixtyFourBitPositionsAndSizes)
{
    ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("big.bin"));
    {
        TFileStreamEx out(path, TFileStreamEx::fmCreate);
        out.SetSize((qint64(1) << 32) + 10); // sparse
        EXPECT_EQ(out.Seek(qint64(1) << 32, TStreamEx::FromBeginning), qint64(1) << 32);
        // The write lies inside the size already set: GetSize stays the same while the position
        // moves to 2^32 + 4.
        EXPECT_EQ(out.Write("tail", 4), 4);
        EXPECT_EQ(out.GetSize(), (qint64(1) << 32) + 10);
        EXPECT_EQ(out.Seek(0, TStreamEx::FromCurrent), (qint64(1) << 32) + 4);
    }
    TFileStreamEx in(path, O_RDONLY);
    char buffer[8] = {};
    EXPECT_EQ(in.Seek(-10, TStreamEx::FromEnd), qint64(1) << 32);
    EXPECT_EQ(in.Read(buffer, 8), 8);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("tail"));
    EXPECT_EQ(in.Write("x", 1), 0); // read-only: 0, no failure value
    EXPECT_THROW(TFileStreamEx(scratch.file(QStringLiteral("missing")), O_RDONLY), std::exception);
}

}  // namespace tst_cachethread
