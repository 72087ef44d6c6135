// The copy that proves itself while it writes: against an MD5, against the
// fingerprint of an earlier read, or computing both; and what is left behind
// when a copy cannot be proven.
#include "support/testsupport.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/uexception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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
            SCOPED_TRACE(std::string(c.name) + (options ? " in place" : " through a temporary name"));
            const QString folder = dir.path() + (options ? "/inplace" : "/temp");
            QDir(folder).removeRecursively();
            const QString target = dir.write((options ? "inplace" : "temp") + QStringLiteral("/1-IMG_0001.JPG"), "old");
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
                // A temporary name keeps the old file; in place, nothing of that name is left.
                if (options)
                    EXPECT_TRUE(Entries(folder).isEmpty()) << Entries(folder).join(' ').toStdString();
                else {
                    EXPECT_EQ(Entries(folder), QStringList{"1-IMG_0001.JPG"});
                    EXPECT_EQ(Read(target), "old");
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

} // namespace

}  // namespace tst_checkedfilecopy
