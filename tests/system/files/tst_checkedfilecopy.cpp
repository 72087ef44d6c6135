// The copy that proves itself while it writes: against an MD5, against the
// fingerprint of an earlier read, or computing both; and what is left behind
// when a copy cannot be proven.
#include "support/testsupport.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/files/umd5lanes.h"
#include "system/uexception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tst_checkedfilecopy {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// More than two read chunks, so the hashes run over several reads.
QByteArray Content(char seed, int size = 2 * 1024 * 1024 + 12345)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 7 + (i >> 11)) & 0xFF);
    return bytes;
}

QString Md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(CheckedFileCopy, DigestIsTheMd5AndAFingerprintThatTellsFilesApart)
{
    ScratchDir dir;
    const QByteArray bytes = Content(1);
    QByteArray oneByteOff = bytes;
    oneByteOff[bytes.size() - 1] = char(oneByteOff[bytes.size() - 1] ^ 1);
    const TFileDigest a = TCheckedFileCopy::Digest(dir.write("a.jpg", bytes));
    const TFileDigest b = TCheckedFileCopy::Digest(dir.write("b.jpg", oneByteOff));
    EXPECT_EQ(a.Md5, Md5(bytes));
    EXPECT_EQ(a.Fingerprint.size(), 16);
    EXPECT_NE(a.Fingerprint, b.Fingerprint);
    EXPECT_EQ(TCheckedFileCopy::Digest(dir.write("empty.jpg", QByteArray())).Md5,
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

// The same read finds a marker wherever it lies, also split between two reads
// (they are 1 MiB each), and gives the same digest as without the search.
TEST(CheckedFileCopy, DigestFindsAMarkerInTheSameRead)
{
    ScratchDir dir;
    const QByteArray marker("Adobe RGB (1998)");
    const int chunk = 1024 * 1024;
    struct Case
    {
        const char *name;
        int at;       // where the marker's bytes go; -1: nowhere
        int length;   // how many of its bytes
        bool found;
    };
    const Case cases[] = {
        {"at the start", 0, int(marker.size()), true},
        {"across 32-byte steps", 20, int(marker.size()), true},
        {"the last bytes of a read", chunk - int(marker.size()), int(marker.size()), true},
        {"split between two reads", chunk - 5, int(marker.size()), true},
        {"split one byte in", chunk - 1, int(marker.size()), true},
        {"at the very end", -2, int(marker.size()), true},
        {"only its head before the boundary", chunk - 6, 6, false},
        {"nowhere", -1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = Content(3);
        const int at = c.at == -2 ? int(bytes.size() - marker.size()) : c.at;
        if (at >= 0)
            bytes.replace(at, c.length, marker.left(c.length));
        const QString path = dir.write("m.jpg", bytes);
        bool found = !c.found;
        const TFileDigest digest = TCheckedFileCopy::Digest(path, TCheckedFileCopy::NoFollow, marker, found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(digest.Md5, Md5(bytes));
        EXPECT_EQ(digest.Fingerprint, TCheckedFileCopy::Digest(path).Fingerprint);
    }
    bool found = true;
    TCheckedFileCopy::Digest(dir.write("short.jpg", "Adobe"), 0, marker, found);
    EXPECT_FALSE(found);
    TCheckedFileCopy::Digest(dir.write("exact.jpg", marker), 0, marker, found);
    EXPECT_TRUE(found);
    // Bytes that begin and end as the marker does, with something else between,
    // anywhere in a read and at its very end, are not the marker.
    QByteArray lookalikes = Content(4);
    for (const int at : {0, 31, 32, 1000, chunk - 40, chunk + 3, int(lookalikes.size()) - 16})
        lookalikes.replace(at, 16, QByteArray("Adobe RGB (2001)"));
    TCheckedFileCopy::Digest(dir.write("lookalike.jpg", lookalikes), 0, marker, found);
    EXPECT_FALSE(found);
}

TEST(CheckedFileCopy, ACopyIsProvenAgainstWhatIsExpectedOrLeavesNothingNew)
{
    ScratchDir dir;
    const QByteArray bytes = Content(2);
    const QString source = dir.write("src/IMG_0001.JPG", bytes);
    const TFileDigest right = TCheckedFileCopy::Digest(source);
    const TFileDigest other = TCheckedFileCopy::Digest(dir.write("src/other.jpg", Content(3)));
    struct Case
    {
        const char *name;
        TFileDigest expected;
        bool proven;
    };
    const std::vector<Case> cases = {
        {"nothing expected", TFileDigest{}, true},
        {"its MD5", TFileDigest{right.Md5, QByteArray()}, true},
        {"its MD5 in lower case", TFileDigest{right.Md5.toLower(), QByteArray()}, true},
        {"another MD5", TFileDigest{other.Md5, QByteArray()}, false},
        {"its digest", right, true},
        // with a fingerprint, the fingerprint is the proof
        {"its MD5 with another fingerprint", TFileDigest{right.Md5, other.Fingerprint}, false},
        {"another digest", other, false},
    };
    for (const Case &c : cases) {
        for (const unsigned options : {0u, unsigned(TCheckedFileCopy::InPlace | TCheckedFileCopy::StartWriteback)}) {
            // A copy to a new name, and one that replaces an older file.
            for (const bool replacing : {true, false}) {
                if (options && !replacing)
                    continue;
                SCOPED_TRACE(std::string(c.name) + (options ? " in place" : " through a temporary name")
                             + (replacing ? " replacing an older file" : " to a new name"));
                const QString folder = dir.path() + (options ? "/inplace" : "/temp");
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
                const QString name = (options ? "inplace" : "temp") + QStringLiteral("/1-IMG_0001.JPG");
                const QString target = replacing ? dir.write(name, "old") : dir.path() + u'/' + name;
                try {
                    const TFileDigest copied = TCheckedFileCopy::Copy(source, target, c.expected, options);
                    EXPECT_TRUE(c.proven);
                    EXPECT_EQ(Read(target), bytes);
                    EXPECT_EQ(copied.Md5.toUpper(), right.Md5);
                    EXPECT_EQ(copied.Fingerprint, right.Fingerprint);
                    EXPECT_EQ(Entries(folder), QStringList{"1-IMG_0001.JPG"});
                } catch (const EInOutError &e) {
                    EXPECT_FALSE(c.proven) << ExceptionMessage(e).toStdString();
                    EXPECT_EQ(ExceptionMessage(e), TCheckedFileCopy::MismatchText());
                    // A copy not in place keeps the old file; otherwise nothing of that name is left.
                    if (options || !replacing) {
                        EXPECT_TRUE(Entries(folder).isEmpty()) << Entries(folder).join(' ').toStdString();
                    }
                    else {
                        EXPECT_EQ(Entries(folder), QStringList{"1-IMG_0001.JPG"});
                        EXPECT_EQ(Read(target), "old");
                    }
                }
            }
        }
    }
}

TEST(CheckedFileCopy, ALinkIsNotFollowedWhenAskedNotTo)
{
    ScratchDir dir;
    const QString secret = dir.write("private/secret.jpg", Content(4, 1000));
    QDir().mkpath(dir.path() + "/medium");
    QDir().mkpath(dir.path() + "/out");
    const QString link = dir.path() + "/medium/link.jpg";
    ASSERT_TRUE(QFile::link(secret, link));
    EXPECT_THROW(TCheckedFileCopy::Digest(link, TCheckedFileCopy::NoFollow), EInOutError);
    EXPECT_THROW(TCheckedFileCopy::Copy(link, dir.path() + "/out/1-link.jpg", TFileDigest{}, TCheckedFileCopy::NoFollow),
                 EInOutError);
    EXPECT_TRUE(Entries(dir.path() + "/out").isEmpty());
    // The station's own files may be links.
    TCheckedFileCopy::Copy(link, dir.path() + "/out/1-link.jpg", TFileDigest{}, 0);
    EXPECT_EQ(Read(dir.path() + "/out/1-link.jpg"), Content(4, 1000));
}

// Jobs run side by side and are waited for in the order added: each gives its
// own result or error, whatever finished first; a cancel drops what has not
// started and a job dropped says so.
TEST(CheckedFileCopy, JobsGiveTheirResultsAndErrorsInTheOrderAdded)
{
    TFileJobs jobs(4);
    std::vector<int> results(60, -1);
    std::vector<std::int64_t> tickets;
    for (int i = 0; i < 60; ++i)
        tickets.push_back(jobs.Add([&results, i] {
            // Later jobs finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((60 - i) * 50));
            if (i % 7 == 3)
                throw EInOutError(QStringLiteral("job %1 failed").arg(i));
            results[size_t(i)] = i * i;
        }));
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(tickets[size_t(i)], i);
        if (i % 7 == 3) {
            try {
                jobs.Wait(tickets[size_t(i)]);
                ADD_FAILURE() << "job " << i << " raised nothing";
            } catch (const EInOutError &e) {
                EXPECT_EQ(ExceptionMessage(e), QStringLiteral("job %1 failed").arg(i));
            }
        } else {
            jobs.Wait(tickets[size_t(i)]);
            EXPECT_EQ(results[size_t(i)], i * i);
        }
    }

    // One job holds the only thread until released; the job behind it is dropped.
    TFileJobs one(1);
    std::mutex gate;
    gate.lock();
    std::atomic<bool> started{false};
    std::atomic<int> ran{0};
    const std::int64_t held = one.Add([&] {
        started = true;
        std::lock_guard wait(gate);
        ++ran;
    });
    const std::int64_t dropped = one.Add([&] { ++ran; });
    while (!started)
        std::this_thread::yield();
    one.Cancel();
    gate.unlock();
    EXPECT_NO_THROW(one.Wait(held));
    EXPECT_THROW(one.Wait(dropped), EAbort);
    EXPECT_EQ(ran.load(), 1);
}

// Files read ahead come back in the list's order with their digests, a file
// that cannot be read raises its own error in its place and the files after it
// are still read; a path out of the list's order is read there and then.
TEST(CheckedFileCopy, DigestsReadAheadComeInTheListsOrderWithTheirOwnErrors)
{
    ScratchDir dir;
    const QByteArray marker("Adobe RGB (1998)");
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes = Content(char(i), 1000 + i * 997);
        if (i % 9 == 4)
            bytes.replace(500, marker.size(), marker);
        paths << dir.write(QStringLiteral("DCIM/IMG_%1.JPG").arg(i), bytes);
    }
    paths[17] = dir.path() + QStringLiteral("/DCIM/gone.jpg");
    std::string missingError;
    try {
        TCheckedFileCopy::Digest(paths[17]);
    } catch (const EInOutError &e) {
        missingError = ExceptionMessage(e).toStdString();
    }
    ASSERT_FALSE(missingError.empty());

    TFileDigestAhead ahead(paths, 0, marker, 3);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        bool found = false;
        if (i == 17) {
            try {
                ahead.Take(paths[i], found);
                ADD_FAILURE() << "a missing file gave a digest";
            } catch (const EInOutError &e) {
                EXPECT_EQ(ExceptionMessage(e).toStdString(), missingError);
            }
            continue;
        }
        bool alone = false;
        const TFileDigest expected = TCheckedFileCopy::Digest(paths[i], 0, marker, alone);
        const TFileDigest digest = ahead.Take(paths[i], found);
        EXPECT_EQ(digest.Md5, expected.Md5);
        EXPECT_EQ(digest.Fingerprint, expected.Fingerprint);
        EXPECT_EQ(found, i % 9 == 4);
        EXPECT_EQ(found, alone);
    }
    // Out of order or past the list: read at once.
    bool found = true;
    EXPECT_EQ(ahead.Take(paths[3], found).Md5, TCheckedFileCopy::Digest(paths[3]).Md5);
    EXPECT_FALSE(found);

    // Left after a few files (a customer's abort): the reads ahead end.
    TFileDigestAhead left(paths, 0, marker, 2);
    EXPECT_EQ(left.Take(paths[0], found).Md5, TCheckedFileCopy::Digest(paths[0]).Md5);
}

// Files read side by side on one thread each get what a read of the file alone
// gives: its digest, its marker (also one split between two of the batch's
// reads, which are smaller than a lone read's) or its own error, however long
// the files of the same batch are.
TEST(CheckedFileCopy, FilesReadSideBySideGetWhatAReadAloneGives)
{
    ScratchDir dir;
    const QByteArray marker("Adobe RGB (1998)");
    const int laneRead = 128 * 1024;
    struct File
    {
        const char *name;
        int size;     // -1: a folder; -2: missing
        int markerAt; // -1: none
    };
    const File files[] = {
        {"empty.jpg", 0, -1},
        {"one.jpg", 1, -1},
        {"split.jpg", 3 * laneRead, laneRead - 7},
        {"folder.jpg", -1, -1},
        {"long.jpg", 3 * 1024 * 1024 + 17, -1},
        {"gone.jpg", -2, -1},
        {"block.jpg", 64, -1},
        {"end.jpg", 200000, 200000 - int(marker.size())},
        {"head.jpg", 40, 0},
        {"odd.jpg", laneRead + 1, -1},
    };
    QStringList paths;
    for (const File &f : files) {
        const QString path = dir.path() + QStringLiteral("/") + QString::fromLatin1(f.name);
        if (f.size == -1) {
            QDir().mkpath(path);
        } else if (f.size >= 0) {
            QByteArray bytes = Content(char(paths.size()), f.size);
            if (f.markerAt >= 0)
                bytes.replace(f.markerAt, marker.size(), marker);
            dir.write(QString::fromLatin1(f.name), bytes);
        }
        paths << path;
    }
    for (const int threads : {1, 2, 4}) {
        TFileDigestAhead ahead(paths, 0, marker, threads);
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(std::string(files[i].name) + " on " + std::to_string(threads) + " threads");
            std::string aloneError, aheadError;
            TFileDigest alone, read;
            bool aloneFound = false, found = false;
            try {
                alone = TCheckedFileCopy::Digest(paths[i], 0, marker, aloneFound);
            } catch (const EInOutError &e) {
                aloneError = ExceptionMessage(e).toStdString();
            }
            try {
                read = ahead.Take(paths[i], found);
            } catch (const EInOutError &e) {
                aheadError = ExceptionMessage(e).toStdString();
            }
            EXPECT_EQ(aheadError, aloneError);
            EXPECT_EQ(aloneError.empty(), files[i].size >= 0);
            EXPECT_EQ(read.Md5, alone.Md5);
            EXPECT_EQ(read.Fingerprint, alone.Fingerprint);
            EXPECT_EQ(found, aloneFound);
            EXPECT_EQ(found, files[i].markerAt >= 0);
        }
        // One thread takes the whole list in batches of several files.
        if (threads == 1) {
            EXPECT_EQ(ahead.BatchSize() > 1, TMd5Lanes::SideBySide());
        }
    }
}

// A copy is hashed from what it holds, however the bytes went there: within one
// file system (copy_file_range) and from another one (a memory file system, as
// a card is another file system than the working directory).
TEST(CheckedFileCopy, CopiesFromAnotherFileSystemAreProvenToo)
{
    ScratchDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/checkedcopy-XXXXXX"));
    struct Case
    {
        const char *name;
        QString folder;
    };
    std::vector<Case> cases = {{"same file system", dir.path() + QStringLiteral("/src")}};
    if (shm.isValid())
        cases.push_back({"memory file system", shm.path()});
    const QByteArray bytes = Content(9, 3 * 1024 * 1024 + 17);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(c.folder);
        const QString source = c.folder + QStringLiteral("/IMG_0009.JPG");
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const TFileDigest digest = TCheckedFileCopy::Digest(source);
        const QString target = dir.path() + QStringLiteral("/out/1-IMG_0009.JPG");
        QDir().mkpath(dir.path() + QStringLiteral("/out"));
        const TFileDigest copied = TCheckedFileCopy::Copy(source, target, TFileDigest{}, 0);
        EXPECT_EQ(copied.Md5, digest.Md5);
        EXPECT_EQ(copied.Fingerprint, digest.Fingerprint);
        EXPECT_EQ(Read(target), bytes);
        // The source changed since it was read: its copy is refused.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(2 * 1024 * 1024);
        f.write("x");
        f.close();
        EXPECT_THROW(TCheckedFileCopy::Copy(source, target, digest, 0), EInOutError);
        EXPECT_EQ(Read(target), bytes) << "the earlier copy stays";
        EXPECT_EQ(Entries(dir.path() + QStringLiteral("/out")), QStringList{QStringLiteral("1-IMG_0009.JPG")});
        QDir(dir.path() + QStringLiteral("/out")).removeRecursively();
    }
}

} // namespace

}  // namespace tst_checkedfilecopy
