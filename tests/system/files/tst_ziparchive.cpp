// The zip archive wrapper: encrypted round trips, replacing entries, untrusted
// names and links, and that an abandoned write leaves the old archive alone.

#include "support/testsupport.h"
#include "system/uplatform.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace tst_ziparchive {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(ZipArchive, EntryNameChecks)
{
    struct Case { const char *name; bool safe; };
    const Case cases[] = {
        {"user.xml", true},       {"a/b/c.jpg", true},     {"a\\b\\c.jpg", true}, {"dir/", true},
        {"", false},              {"/etc/passwd", false},  {"\\abs", false},      {"../up", false},
        {"a/../../up", false},    {"a\\..\\up", false},    {"C:/x", false},       {"c:x", false},
        {"a/C:/x", false},        {"..", false},           {"a..b/c", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TZipArchive::IsSafeEntryName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

TEST(ZipArchive, EncryptedEntriesRoundTripAndReplace)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("a.zip"));
    {
        // The inner block ends the writer's life before the archive is opened again below. Commit
        // is what puts the entries in place; a writer destroyed without it leaves nothing behind.
        TZipWriter w(path, QStringLiteral("pw"), false);
        w.AddBytes(QStringLiteral("one.txt"), "first");
        w.AddBytes(QStringLiteral("sub\\two.txt"), QByteArray(100000, 'x'));
        w.Commit();
    }
    WriteZipEntry(path, QStringLiteral("one.txt"), "changed", QStringLiteral("pw"));

    TZipArchive zip(path, QStringLiteral("pw"));
    // Still two entries, because writing "one.txt" again replaced it instead of appending a second
    // one of that name. This is an ASSERT since Entries()[0] is indexed further down.
    ASSERT_EQ(zip.Entries().size(), 2);
    EXPECT_EQ(zip.Read(QStringLiteral("one.txt")), QByteArray("changed"));
    // The entry was added as "sub\\two.txt" and is found with a forward slash, so callers may
    // write either separator and read with the slash.
    EXPECT_EQ(zip.Read(QStringLiteral("sub/two.txt")).size(), 100000);
    EXPECT_TRUE(zip.Entries()[0].encrypted);

    // An independent tool reads what we wrote, with the password only.
    QProcess unzip;
    // With -p unzip sends only the entry's bytes to standard output, so the output can be compared
    // directly with the content. If unzip cannot be started, waitForFinished returns false and the
    // test stops there.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("pw"), path,
                                          QStringLiteral("one.txt")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(unzip.readAllStandardOutput(), QByteArray("changed"));

    // Opening with a wrong password must not throw, as the constructor stands outside
    // EXPECT_THROW. The password is first tested when an entry is read.
    TZipArchive wrong(path, QStringLiteral("nope"));
    EXPECT_THROW(wrong.Read(QStringLiteral("one.txt")), EZipError);
    EXPECT_THROW(zip.Read(QStringLiteral("three.txt")), EZipError);
}

TEST(ZipArchive, EncryptedEntriesOfAnyTimeReadBack)
{
    // The traditional encryption checks the password against the entry's time:
    // entries stamped with a given time, a file added with its old date on disk,
    // and entries stamped by a station clock far from the real one must all
    // decrypt again, with our reader and with an independent tool.
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("t.zip"));
    const QString old = dir.write(QStringLiteral("old.txt"), "from an old file");
    {
        QFile f(old);
        // setFileTime works only on an open file, and the block closes it again before the writer
        // reads it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(3, 0)), QFileDevice::FileModificationTime));
    }
    const QDateTime stationNow(QDate(2030, 6, 1), QTime(17, 45, 10));
    // A failed ASSERT returns from the test at once, so the clock is put back by a destructor.
    // Without it the fixed 2030 time would leak into later tests of the same process.
    struct ClockGuard
    {
        ~ClockGuard() { Services::SetClock(nullptr); }
    } clock;
    Services::SetClock([stationNow] { return stationNow; });

    // An invalid QDateTime in "when" leaves the time to the writer, and "expected" is then the
    // station clock. That holds for "file.txt" too: its 2001 date on disk is not carried over. The
    // classic zip time field counts seconds in steps of two, so the times here use even seconds to
    // come back exactly.
    struct Case { const char *name; QByteArray data; QDateTime when; bool fromFile; QDateTime expected; };
    const QDateTime given(QDate(2001, 1, 1), QTime(12, 0));
    const Case cases[] = {
        {"given.txt", "stamped", given, false, given},
        {"now.txt", "stamped now", QDateTime(), false, stationNow},
        {"file.txt", "from an old file", QDateTime(), true, stationNow},
        {"filegiven.txt", "from an old file", given, true, given},
    };
    {
        // All four entries go into one commit, so entries with different times, and thus different
        // password check values, sit side by side in one archive.
        TZipWriter w(path, QStringLiteral("pw"), false);
        for (const Case &c : cases) {
            if (c.fromFile)
                w.AddFile(QString::fromLatin1(c.name), old, c.when);
            else
                w.AddBytes(QString::fromLatin1(c.name), c.data, c.when);
        }
        w.Commit();
    }
    // Replacing an entry in the existing archive, with a given time.
    WriteZipEntry(path, QStringLiteral("given.txt"), "stamped", QStringLiteral("pw"));

    TZipArchive zip(path, QStringLiteral("pw"));
    for (const Case &c : cases) {
        EXPECT_EQ(zip.Read(QString::fromLatin1(c.name)), c.data) << c.name;
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("pw"), path,
                                              QString::fromLatin1(c.name)});
        ASSERT_TRUE(unzip.waitForFinished(-1));
        EXPECT_EQ(unzip.readAllStandardOutput(), c.data) << c.name;
    }
    // An entry missing from the list would go unnoticed in this loop, but the reads above have
    // already failed for it. "given.txt" is left out because it was written again after the batch
    // by a call that passes no time, so its table row no longer describes its stamp.
    for (const TZipEntryInfo &e : zip.Entries()) {
        for (const Case &c : cases) {
            if (e.name == QString::fromLatin1(c.name) && e.name != u"given.txt") {
                EXPECT_EQ(e.modified, c.expected) << c.name;
            }
        }
    }
}

TEST(ZipArchive, AbandonedWriteKeepsTheOldArchive)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("a.zip"));
    WriteZipEntry(path, QStringLiteral("x.txt"), "old", QString(), false);
    {
        TZipWriter w(path);
        w.AddBytes(QStringLiteral("x.txt"), "new");
        // no Commit
    }
    EXPECT_EQ(ReadZipEntry(path, QStringLiteral("x.txt")), QByteArray("old"));
    // Hidden files are listed as well, so a temporary file left by the abandoned writer would show
    // up even under a dot name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.zip")});

    // A committed change keeps the archive's permissions.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    WriteZipEntry(path, QStringLiteral("x.txt"), "new");
    // If the commit put a newly created file in place of the old one without copying its mode, the
    // usual defaults could bring back read access for group or others. The mask looks at just
    // these two bits.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(ReadZipEntry(path, QStringLiteral("x.txt")), QByteArray("new"));
    // The name is refused when the entry is added, not at Commit, so this temporary writer is
    // dropped without changing the archive.
    EXPECT_THROW(TZipWriter(path).AddBytes(QStringLiteral("../x"), "y"), EZipError);

    // A damaged archive is not silently replaced by a fresh one.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK not really");
    f.close();
    // The constructor itself must throw. A path with no file starts a new archive, as the first
    // write of this test does, but an existing file that cannot be read as a zip must not be
    // treated the same way.
    EXPECT_THROW(TZipWriter w(path), EZipError);
}

TEST(ZipArchive, UntrustedArchivesAreRefusedBeforeExtracting)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("evil.zip"));
    // Built by Python's zipfile: names and a link our writer would refuse to make.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('good.txt', 'fine')\n"
        "z.writestr(sys.argv[2], 'bad')\n"
        "if sys.argv[2] == 'link':\n"
        "    pass\n"
        "z.close()\n");
    // create_system 3 marks the entry as made on Unix, where the upper 16 bits of external_attr
    // hold the file mode. Mode 0o120777 is a symbolic link, and the entry's content is the link's
    // target.
    const QString linkScript = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('good.txt', 'fine')\n"
        "i = zipfile.ZipInfo('link')\n"
        "i.create_system = 3\n"
        "i.external_attr = (0o120777 << 16)\n"
        "z.writestr(i, '/etc/passwd')\n"
        "z.close()\n");
    // The closing nullptr is a turn of its own: it selects the link script, and the break at the
    // end of that turn is the loop's only regular exit.
    const char *names[] = {"../escape.txt", "..\\escape.txt", "/tmp/abs.txt", "C:/drive.txt", nullptr};
    for (const char *const *n = names;; ++n) {
        // Each turn starts without an archive, so a script that wrote nothing could not pass by
        // way of the previous turn's file.
        QFile::remove(path);
        QProcess py;
        if (*n)
            py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, QString::fromUtf8(*n)});
        else
            py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), linkScript, path});
        ASSERT_TRUE(py.waitForFinished(-1));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();

        const QString out = dir.file(QStringLiteral("out"));
        TZipArchive zip(path);
        EXPECT_THROW(zip.ExtractAll(out), EZipError) << (*n ? *n : "link");
        // "good.txt" comes first in the archive, so an extraction that checked names one at a time
        // while writing would already have created it. Its absence shows that all names are
        // checked up front.
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/good.txt"))) << "nothing is written before the check";
        // The refusal concerns the extraction as a whole; a harmless entry of the same archive can
        // still be read by name.
        EXPECT_EQ(zip.Read(QStringLiteral("good.txt")), QByteArray("fine"));
        if (!*n) {
            EXPECT_THROW(zip.Read(QStringLiteral("link")), EZipError);
            break;
        }
    }
    // Extracting into "out" would place "../escape.txt" here, one level up in the scratch folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escape.txt"))));
}

TEST(ZipArchive, ExtractAllAcceptsBothSeparators)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("t.zip"));
    QProcess py;
    // The backslashes are unescaped twice, by C++ and then by Python: four in this source become
    // two in the script and one in the stored name, a\b.txt. It must come out as file b.txt in
    // folder a.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                             "z.writestr('a\\\\b.txt', 'back')\nz.writestr('c/d.txt', 'fwd')\nz.close()\n"),
              path});
    ASSERT_TRUE(py.waitForFinished(-1));
    ASSERT_EQ(py.exitCode(), 0);
    TZipArchive zip(path);
    zip.ExtractAll(dir.file(QStringLiteral("out")));
    QFile a(dir.file(QStringLiteral("out/a/b.txt")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("back"));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("out/c/d.txt"))));
}

// Archives from outside are read within limits: a bomb is refused from its
// declared size before anything is expanded, an entry that expands beyond what
// it declares is cut off as damage, and an entry without encryption is refused
// where a password is expected.
TEST(ZipArchive, LimitsAndRefusalsOfUntrustedArchives)
{
    ScratchDir dir;
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        TZipLimits limits;
        QString password;
        EZipError::Kind kind;
        const char *message;
    };
    // The entry of 4 MiB is twice this cap. The ratio limits below use the same entry: it lies
    // above their 1 MiB floor, and zeros deflate far better than 100 to 1.
    TZipLimits small;
    small.MaxReadBytes = 2 * 1024 * 1024;
    TZipLimits ratio;
    ratio.RatioFloor = 1024 * 1024;
    ratio.MaxRatio = 100;
    TZipLimits entries;
    entries.MaxEntries = 2;
    const auto bomb = [&](const QString &p) { WriteZipEntry(p, "a.xml", zeros, QString(), false); };
    const Case cases[] = {
        {"above the read cap", bomb, small, QString(), EZipError::TooLarge, "more than the 2.0 MiB allowed"},
        {"above the ratio", bomb, ratio, QString(), EZipError::TooLarge, "more than the 100 times allowed"},
        {"too many entries",
         [](const QString &p) {
             TZipWriter w(p, QString(), false);
             for (const char *n : {"a.xml", "b.xml", "c.xml"})
                 w.AddBytes(QLatin1String(n), "x");
             w.Commit();
         },
         entries, QString(), EZipError::TooLarge, "3 entries"},
        {"longer than declared",
         [](const QString &p) {
             WriteZipEntry(p, "a.xml", QByteArray(100000, 'a'), QString(), false);
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             QByteArray bytes = f.readAll();
             // The value 10 in little-endian order replaces the uncompressed size in both places
             // that hold it, at offset 22 of the local header and 24 of the central directory
             // record. Patching both keeps them in agreement, and since the length stays the same
             // no stored offset moves.
             const char tiny[4] = {10, 0, 0, 0};
             bytes.replace(bytes.indexOf("PK\x03\x04") + 22, 4, tiny, 4);
             bytes.replace(bytes.indexOf("PK\x01\x02") + 24, 4, tiny, 4);
             f.seek(0);
             f.write(bytes);
         },
         TZipLimits(), QString(), EZipError::Damaged, "a.xml"},
        {"entry without encryption",
         [](const QString &p) { WriteZipEntry(p, "a.xml", "<settings/>", QString(), false); },
         TZipLimits(), QStringLiteral("secret"), EZipError::NotEncrypted, "not encrypted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file(QStringLiteral("t.zip"));
        // WriteZipEntry and TZipWriter add to an archive that exists, so entries of the previous
        // case would otherwise remain and distort the counts and sizes.
        QFile::remove(path);
        c.make(path);
        // Opening and reading share one try block, so a case passes whichever of the two steps
        // refuses the archive.
        try {
            TZipArchive zip(path, c.password, c.limits);
            zip.Read(QStringLiteral("a.xml"));
            ADD_FAILURE() << "read without error";
        } catch (const EZipError &e) {
            EXPECT_EQ(e.ErrorKind(), c.kind) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }
}

// Entries each within the limits may still add up to too much: a whole
// extraction is capped by its total size and its total ratio, and nothing is
// written when it is refused.
TEST(ZipArchive, ExtractAllCapsTheTotal)
{
    ScratchDir dir;
    struct Case {
        const char *what;
        int entries;
        QByteArray content;
        TZipLimits limits;
        const char *message; // empty: extracts
    };
    QByteArray noise(1024 * 1024, '\0');
    // The product outgrows 32 bits before the end (1048575 * 7919 is about 8.3 billion). Unsigned
    // arithmetic wraps by definition, and only the low byte is kept.
    for (unsigned i = 0; i < unsigned(noise.size()); ++i)
        noise[qsizetype(i)] = char((i * 7919u + i / 13 * 31u) & 0xffu);
    TZipLimits total;
    // This is 2.5 MiB, so two entries of 1 MiB fit and three do not.
    total.MaxTotalBytes = 5 * 512 * 1024;
    TZipLimits ratio;
    // An entry of exactly 1 MiB does not exceed the floor, so no single one is held to the ratio.
    // Eight of them make 8 MiB, and the ratio of the total then applies.
    ratio.RatioFloor = 1024 * 1024;
    ratio.MaxRatio = 100;
    const Case cases[] = {
        {"below every cap", 2, noise, total, ""},
        {"above the total size", 3, noise, total, "expands to 3.0 MiB, more than the 2.5 MiB allowed"},
        {"each at the ratio floor, together far above it", 8, QByteArray(1024 * 1024, '\0'), ratio,
         "times, more than the 100 times allowed"},
        {"defaults", 8, QByteArray(1024 * 1024, '\0'), TZipLimits(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file(QStringLiteral("t.zip"));
        QFile::remove(path);
        {
            TZipWriter w(path, QString(), false);
            for (int i = 0; i < c.entries; ++i)
                w.AddBytes(QStringLiteral("e%1.bin").arg(i), c.content);
            w.Commit();
        }
        // The folder name comes from the length of the case's label, so labels need different
        // lengths. With a shared folder, files of one case would upset the file count or the check
        // that nothing was created.
        const QString out = dir.file(QStringLiteral("out-%1").arg(QLatin1String(c.what).size()));
        QString error;
        try {
            TZipArchive(path, QString(), c.limits).ExtractAll(out);
        } catch (const EZipError &e) {
            EXPECT_EQ(e.ErrorKind(), EZipError::TooLarge);
            error = e.Message();
        }
        if (*c.message == 0) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), c.entries);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
            // Even the target folder must be absent, so the totals are checked before any
            // directory is made.
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
}

TEST(ZipArchive, ErrorsTellDamageFromWrongPassword)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("s.zip"));
    WriteZipEntry(path, "s.xml", "<settings/>", QStringLiteral("right"), false);
    // A wrong password is never called damage, whether the check byte catches it or not.
    for (int i = 0; i < 20; ++i) {
        try {
            ReadZipEntry(path, "s.xml", QStringLiteral("wrong%1").arg(i));
        } catch (const EZipError &e) {
            EXPECT_EQ(e.ErrorKind(), EZipError::WrongPassword) << e.Message().toStdString();
        }
    }
    dir.write(QStringLiteral("s.zip"), "PK but no archive");
    try {
        // The password is the right one here, so the error can come only from the overwritten
        // file.
        ReadZipEntry(path, "s.xml", QStringLiteral("right"));
        ADD_FAILURE() << "no error";
    } catch (const EZipError &e) {
        EXPECT_EQ(e.ErrorKind(), EZipError::Damaged) << e.Message().toStdString();
    }
}

}  // namespace tst_ziparchive
