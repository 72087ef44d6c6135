/*
 * Builds disc images from scratch files and checks them in two ways: byte by byte in the header
 * stream, and by reading the drained image with external ISO tools. A test first fills the image
 * with CreateDir and InsertFile, then calls LayoutImage to fix the block numbers, and then either
 * WriteImageHeader to inspect Stream() or DrainImage to write a file. Tests with several sessions
 * write them into one medium file and pass a session source to LayoutImage, which imports the
 * earlier tree. The fixture collects the image's messages, so refusals are checked by their text
 * as well as by return values.
 */
#include "burner/burnertest.h"
#include "burner/image/udiscimage.h"
#include "burner/image/usessionsource.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tst_discimage {

using namespace pelvaro;
using namespace pelvaro::test;

// The cast to quint8 prevents sign extension: where char is signed, a byte 0xff would otherwise
// become 0xffffffff and overwrite the higher bytes in the OR. The four bytes from at on must lie
// inside the array.
quint32 LE32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}
// Reads the big-endian half of the number pairs that ISO 9660 stores in both byte orders; the
// bytes 00 00 00 99 (hex) give 153.
quint32 BE32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at + 3])) | quint32(quint8(b[at + 2])) << 8 | quint32(quint8(b[at + 1])) << 16
           | quint32(quint8(b[at])) << 24;
}

// GoogleTest creates a new fixture for each test, so the image, the scratch folder and the
// messages start out empty every time.
class DiscImageTest : public ::testing::Test
{
protected:
    DiscImageTest()
    {
        // Level and text are joined into one string, such as "4:INVALID DESTINATION PATH", so a
        // single comparison checks both.
        image.OnMessage = [this](const QString &text, int level) {
            messages << QStringLiteral("%1:%2").arg(level).arg(text);
        };
    }

    // The name may contain folders, as in "again/img_0001.jpg", which gives two sources the same
    // file name. The returned path is what InsertFile takes.
    QString Source(const QString &name, const QByteArray &bytes) { return scratch.write(QStringLiteral("src/") + name, bytes); }
    // Gives the same path throughout a test, so later sessions land in the file that holds the
    // earlier ones.
    QString Medium() const { return scratch.file(QStringLiteral("medium.bin")); }

    // The identifiers of a directory extent of the written stream, "." and ".." left out.
    QStringList Identifiers(quint32 extent, bool joliet)
    {
        const QByteArray &s = image.Stream();
        QStringList names;
        // Extents are absolute block numbers, while the stream begins at the start address of the
        // session, so that address is subtracted before the conversion to bytes.
        qsizetype at = qsizetype(extent - image.StartAddress()) * DiscBlockSize;
        // The first record of a directory is its own "." entry, so the length at offset 10 of that
        // record is the size of the whole directory.
        const quint32 size = LE32(s, at + 10);
        const qsizetype end = at + size;
        while (at < end) {
            const int length = quint8(s[at]);
            // A record never crosses a block boundary, and the unused rest of a block is zero. A
            // length of 0 therefore means going on at the next block: from offset 2000 to 2048.
            // Adding the zero length instead would loop forever.
            if (length == 0) {
                at = (at / DiscBlockSize + 1) * DiscBlockSize;
                continue;
            }
            const int idLength = quint8(s[at + 32]);
            const QByteArray id = s.mid(at + 33, idLength);
            // The "." and ".." records have a single byte, 0 or 1, as identifier. A Joliet name
            // can't be mistaken for them, since even one character takes two bytes.
            if (!(idLength == 1 && (id[0] == 0 || id[0] == 1))) {
                QString name;
                if (joliet) {
                    // Joliet names are big-endian 16-bit units: the bytes 00 62 become "b".
                    for (int i = 0; i + 1 < id.size(); i += 2)
                        name += QChar(char16_t(quint8(id[i]) << 8 | quint8(id[i + 1])));
                } else {
                    name = QString::fromLatin1(id);
                }
                names << name;
            }
            at += length;
        }
        return names;
    }
    // The root directory record sits at offset 156 of a volume descriptor and its little-endian
    // extent 2 bytes further on. Block 16 holds the ISO descriptor and block 17 the Joliet one, so
    // the header must have been written before this is called.
    quint32 RootExtent(bool joliet)
    {
        return LE32(image.Stream(), (joliet ? 17 : 16) * DiscBlockSize + 156 + 2);
    }

    // Declared before image and so constructed before it; the tests expect fixed date text for
    // volume dates that were not set.
    VirtualClock clock;
    ScratchDir scratch;
    TDiscImage image;
    QStringList messages;
};

TEST_F(DiscImageTest, InsertFileResultsAndNamesOfTheEntries)
{
    // 2^32 bytes is one more than the 32-bit length field of a directory record can hold.
    QFile huge(scratch.file(QStringLiteral("huge.bin")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(1) << 32)); // sparse
    huge.close();
    QDir().mkpath(scratch.file(QStringLiteral("src/folder.jpg")));
    // 99 characters and ".jpg" reach the limit of 103 exactly; the next name is one over it.
    const QString name103 = QString(99, u'n') + QStringLiteral(".jpg");
    const QString name104 = QString(100, u'n') + QStringLiteral(".jpg");
    // A name without a dot gets one appended, and that dot counts: 102 characters become 103 and
    // fit, 103 become 104 and are refused.
    const QString noDot102 = QString(102, u'r');
    const QString noDot103 = QString(103, u'r');
    ASSERT_NE(image.CreateDir(QStringLiteral("\\123456")), nullptr);

    // The results are 1 for an added file, 0 for a destination folder that does not exist, -1 for
    // a source that is missing or is a folder, and -2 for a file that is refused because of its
    // name, its size or a duplicate.
    const struct
    {
        QString dest;
        QString source;
        int result;
        QString joliet; // name in the directory afterwards, empty when not added
        QString iso;
    } cases[] = {
        {QStringLiteral("\\123456"), Source(QStringLiteral("README"), "r"), 1, QStringLiteral("README."), QStringLiteral("README.")},
        {QStringLiteral("\\123456\\"), Source(QStringLiteral("img_0001.jpg"), "i"), 1, QStringLiteral("img_0001.jpg"), QStringLiteral("IMG_0001.JPG")},
        {QStringLiteral("\\123456"), Source(QStringLiteral("a:b;c?.jpg"), "x"), 1, QStringLiteral("a_b_c_.jpg"), QStringLiteral("A_B_C_.JPG")},
        {QStringLiteral("\\123456"), Source(name103, "x"), 1, name103, QStringLiteral("NNNNNN~1.JPG")},
        {QStringLiteral("\\123456"), Source(name104, "x"), -2, QString(), QString()},
        {QStringLiteral("\\123456"), Source(noDot102, "x"), 1, noDot102 + u'.', QStringLiteral("RRRRRR~1")},
        {QStringLiteral("\\123456"), Source(noDot103, "x"), -2, QString(), QString()},
        {QStringLiteral("\\123456"), scratch.file(QStringLiteral("huge.bin")), -2, QString(), QString()},
        {QStringLiteral("\\123456"), scratch.file(QStringLiteral("src/folder.jpg")), -1, QString(), QString()},
        {QStringLiteral("\\123456"), scratch.file(QStringLiteral("src/missing.jpg")), -1, QString(), QString()},
        {QStringLiteral("\\654321"), Source(QStringLiteral("b.jpg"), "b"), 0, QString(), QString()},
        {QStringLiteral("\\123456"), Source(QStringLiteral("IMG_0001.JPG"), "dup"), -2, QString(), QString()},
    };
    // The cases build on each other in one image: the last is a duplicate only because
    // img_0001.jpg went in earlier, and names are compared without regard to case.
    for (const auto &c : cases) {
        EXPECT_EQ(image.InsertFile(c.dest, c.source, false), c.result) << c.source.toStdString();
        if (!c.joliet.isEmpty()) {
            const TDEntry *dir = image.FindDir(c.dest);
            ASSERT_NE(dir, nullptr);
            // ByName is keyed by the upper-case Joliet name, so a lookup has to convert the name
            // first, while JolietName keeps the original case.
            const TFEntry *e = dir->ByName.value(c.joliet.toUpper());
            ASSERT_NE(e, nullptr) << c.joliet.toStdString();
            EXPECT_EQ(e->JolietName, c.joliet);
            EXPECT_EQ(e->IsoName, c.iso);
        }
    }
    EXPECT_EQ(image.GetDirCount(), 1);
    // Five of the cases add a file, and the count is one higher than that.
    EXPECT_EQ(image.GetFileCount(), 1 + 5);
    EXPECT_TRUE(messages.contains(QStringLiteral("4:INVALID DESTINATION PATH")));
    // The two refusals for length are the 104-character name and the 103-character name without a
    // dot.
    EXPECT_EQ(messages.filter(QRegularExpression(QStringLiteral("^3:>>> NAME EXCEEDS 103 CHARACTERS"))).size(), 2);
    EXPECT_EQ(messages.filter(QStringLiteral("4 GB")).size(), 1);

    // With ReplaceFile the second file of a name takes the entry over.
    image.ReplaceFile = true;
    const QString replacement = Source(QStringLiteral("again/img_0001.jpg"), "second");
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\123456"), replacement, false), 1);
    // The count stays at 6 because the existing entry is reused and only its source path changes.
    EXPECT_EQ(image.GetFileCount(), 6);
    EXPECT_EQ(image.FindDir(QStringLiteral("\\123456"))->ByName.value(QStringLiteral("IMG_0001.JPG"))->SourcePath,
              replacement);
}

TEST_F(DiscImageTest, AnAddFileHandlerCanNotLiftTheNameLimit)
{
    // The handler receives the long name by reference and may change it. What counts is the name
    // it leaves behind: clearing skip does not get 114 characters through, but shortening the name
    // to "kept.jpg" does.
    image.OnAddFile = [](const QString &, QString &longName, QString &, QDateTime &, quint32, qint64, bool &skip) {
        skip = false;
        if (longName.startsWith(u'k'))
            longName = QStringLiteral("kept.jpg");
    };
    const QString tooLong = QString(110, u'l') + QStringLiteral(".jpg");
    const QString renamed = QString(110, u'k') + QStringLiteral(".jpg");
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\"), Source(tooLong, "x"), false), -2);
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\"), Source(renamed, "x"), false), 1);
    EXPECT_NE(image.Root()->ByName.value(QStringLiteral("KEPT.JPG")), nullptr);
    // Folder names have the same limit of 103 characters; CreateDir returns null above it.
    EXPECT_EQ(image.CreateDir(QStringLiteral("\\") + QString(104, u'd')), nullptr);
    EXPECT_NE(image.CreateDir(QStringLiteral("\\") + QString(103, u'd')), nullptr);
}

TEST_F(DiscImageTest, CapacitiesRefuseFurtherEntries)
{
    // The first number limits the files and the second the directories, as the two messages below
    // show. The limit of 3 is already reached after two files, in line with the entry count that
    // runs one ahead of the files.
    image.ClearImage(3, 1);
    ASSERT_NE(image.CreateDir(QStringLiteral("\\a")), nullptr);
    EXPECT_EQ(image.CreateDir(QStringLiteral("\\b")), nullptr);
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\a"), Source(QStringLiteral("1.jpg"), "1"), false), 1);
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\a"), Source(QStringLiteral("2.jpg"), "2"), false), 1);
    EXPECT_EQ(image.InsertFile(QStringLiteral("\\a"), Source(QStringLiteral("3.jpg"), "3"), false), -2);
    EXPECT_TRUE(messages.contains(QStringLiteral("3:>>> MAXIMUM DIRECTORIES CAN BE 1")));
    EXPECT_TRUE(messages.contains(QStringLiteral("3:>>> MAXIMUM FILES CAN BE 3")));
}

TEST_F(DiscImageTest, SavePathRebuildsTheSourceFolders)
{
    const QString file = Source(QStringLiteral("deep/er/x.jpg"), "x");
    // With the last argument true and an empty destination, the folder of the source itself
    // becomes the destination, and its missing levels are created.
    EXPECT_EQ(image.InsertFile(QString(), file, true), 1);
    QString folder = QFileInfo(file).absolutePath();
    // Paths inside the image are separated by backslashes, so the source folder has to be
    // converted before FindDir can find it.
    folder.replace(u'/', u'\\');
    const TDEntry *dir = image.FindDir(folder);
    ASSERT_NE(dir, nullptr);
    EXPECT_NE(dir->ByName.value(QStringLiteral("X.JPG")), nullptr);
}

TEST_F(DiscImageTest, RenameFileChangesTheNamesItMay)
{
    image.CreateDir(QStringLiteral("\\123456"));
    image.InsertFile(QStringLiteral("\\123456"), Source(QStringLiteral("tmp1.jpg"), "1"), false);
    image.InsertFile(QStringLiteral("\\123456"), Source(QStringLiteral("tmp2.jpg"), "2"), false);
    const QString dir = QStringLiteral("\\123456");
    // The order of the cases matters, since each later one starts from the name that an earlier
    // one left. VERYLONGNAMEX has 13 characters and is kept as the short name; FOURTEENCHARSX has
    // 14 and is replaced by an alias.
    const struct
    {
        QString from, toLong, toShort;
        bool result;
        QString joliet, iso; // of the entry afterwards (looked up by the joliet name)
    } cases[] = {
        {QStringLiteral("TMP1.jpg"), QStringLiteral("Bild 0001.jpg"), QStringLiteral("b0001.jpg"), true, QStringLiteral("Bild 0001.jpg"), QStringLiteral("B0001.JPG")},
        {QStringLiteral("tmp2.jpg"), QStringLiteral("Bild 0002.jpg"), QStringLiteral("VERYLONGNAMEX"), true, QStringLiteral("Bild 0002.jpg"), QStringLiteral("VERYLONGNAMEX")},
        // A short name that is no ISO identifier: the alias of the long name, with its extension.
        {QStringLiteral("Bild 0002.jpg"), QStringLiteral("Bild 0003.jpg"), QStringLiteral("FOURTEENCHARSX"), true, QStringLiteral("Bild 0003.jpg"), QStringLiteral("BILD0003.JPG")},
        {QStringLiteral("Bild 0003.jpg"), QStringLiteral("1-IMG_0041.JPG"), QStringLiteral("1-IMG_0041.JPG"), true, QStringLiteral("1-IMG_0041.JPG"), QStringLiteral("1_IMG_~1.JPG")},
        {QStringLiteral("1-IMG_0041.JPG"), QStringLiteral("Übersicht Größe.jpg"), QString(), true, QStringLiteral("Übersicht Größe.jpg"), QStringLiteral("_BERSI~1.JPG")},
        {QStringLiteral("Übersicht Größe.jpg"), QStringLiteral("kopie.jpg"), QStringLiteral("kopie.jpg"), true, QStringLiteral("kopie.jpg"), QStringLiteral("KOPIE.JPG")},
        // Refused whole: a Joliet name in use, or one too long; both names stay.
        {QStringLiteral("kopie.jpg"), QStringLiteral("Bild 0001.jpg"), QString(), false, QStringLiteral("kopie.jpg"), QStringLiteral("KOPIE.JPG")},
        {QStringLiteral("kopie.jpg"), QString(104, u'z'), QString(), false, QStringLiteral("kopie.jpg"), QStringLiteral("KOPIE.JPG")},
        {QStringLiteral("none.jpg"), QStringLiteral("x.jpg"), QString(), false, QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(image.RenameFile(dir, c.from, c.toLong, c.toShort), c.result) << c.from.toStdString();
        if (!c.joliet.isEmpty()) {
            // After a refused rename this finds the entry under its old name, which shows that
            // neither name was changed halfway.
            const TFEntry *e = image.FindDir(dir)->ByName.value(c.joliet.toUpper());
            ASSERT_NE(e, nullptr) << c.joliet.toStdString();
            EXPECT_EQ(e->IsoName, c.iso);
        }
    }
    EXPECT_FALSE(image.RenameFile(QStringLiteral("\\nope"), QStringLiteral("x"), QStringLiteral("y"), QString()));
}

TEST_F(DiscImageTest, LayoutOfABlankDiscAndTheFirstBlocksCopy)
{
    image.CreateDir(QStringLiteral("\\123456"));
    image.InsertFile(QStringLiteral("\\123456"), Source(QStringLiteral("a.jpg"), QByteArray(5000, 'a')), false);
    image.InsertFile(QStringLiteral("\\123456"), Source(QStringLiteral("empty.txt"), QByteArray()), false);
    // The layout must come first, since it settles the block numbers that WriteImageHeader puts
    // into the descriptors.
    ASSERT_TRUE(image.LayoutImage(0));
    image.WriteImageHeader();
    const QByteArray &s = image.Stream();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01CD001"
    // would be read as one oversized number.
    EXPECT_EQ(s.mid(16 * 2048, 6), QByteArray("\x01" "CD001"));
    EXPECT_EQ(s.mid(17 * 2048, 6), QByteArray("\x02" "CD001"));
    EXPECT_EQ(s.mid(18 * 2048, 6), QByteArray("\xff" "CD001"));
    EXPECT_EQ(image.FirstFileBlock(), 150u);
    EXPECT_EQ(s.size(), 150 * 2048);
    // 5000 bytes take 3 blocks and the empty file takes none, so the volume ends at 150 + 3 = 153.
    EXPECT_EQ(image.VolumeSpaceSize(), 153u);
    EXPECT_EQ(LE32(s, 16 * 2048 + 80), 153u);
    EXPECT_EQ(BE32(s, 16 * 2048 + 84), 153u);
    // The post gap raises a short image to 300 blocks, but the volume size in the descriptor stays
    // at 153.
    EXPECT_EQ(image.GetImageBlocks(), 300);
    image.WritePostGap = false;
    EXPECT_EQ(image.GetImageBlocks(), 153);
    EXPECT_EQ(image.ImageBytes(), 153 * 2048);

    const QByteArray &copy = image.FirstBlocksCopy();
    // The copy covers 32 blocks. Blocks 0 to 18, up to the last descriptor, equal the stream, and
    // the other 13 are filled with 0xff.
    ASSERT_EQ(copy.size(), 65536);
    EXPECT_EQ(copy.left(19 * 2048), s.left(19 * 2048));
    EXPECT_EQ(copy.mid(19 * 2048), QByteArray(65536 - 19 * 2048, char(0xff)));

    // Unset volume dates are the layout's time; the Joliet escape sits in both descriptors.
    EXPECT_EQ(s.mid(16 * 2048 + 813, 17), QByteArray("2026121410301500\0", 17));
    // Sixteen '0' digits are the ISO 9660 form of a date that is not specified; unlike the one at
    // offset 813, this date is not filled from the layout's time.
    EXPECT_EQ(s.mid(16 * 2048 + 847, 16), QByteArray(16, '0'));
    // These bytes mark Joliet at UCS-2 level 1 and are expected in the descriptor of block 17;
    // block 16 has zeros at the same offset.
    EXPECT_EQ(s.mid(17 * 2048 + 88, 3), QByteArray("\x25\x2f\x40"));
    EXPECT_EQ(s.mid(16 * 2048 + 88, 3), QByteArray(3, '\0'));
    // The empty file has extent 0; the other starts at the first file block.
    const QStringList iso = Identifiers(RootExtent(false), false);
    // The root lists just the folder, as both files are one level down. Folder identifiers have no
    // ";1".
    EXPECT_EQ(iso, QStringList{QStringLiteral("123456")});
}

TEST_F(DiscImageTest, RecordsAreSortedAndIsoNamesMadeUnique)
{
    image.CreateDir(QStringLiteral("\\Sommerurlaub 2009 Bilder"));
    image.CreateDir(QStringLiteral("\\Sommerurlaub 2008 Bilder"));
    for (const char *name : {"b.jpg", "a.jpg", "C.jpg", "ab.jpg", "a.jpeg", "Z"})
        image.InsertFile(QStringLiteral("\\"), Source(QString::fromLatin1(name), name), false);
    // Gives ab.jpg the short name that b.jpg already has. The rename is accepted, and the clash
    // shows up in the ISO tree as B.JPG and B~1.JPG.
    image.RenameFile(QStringLiteral("\\"), QStringLiteral("ab.jpg"), QStringLiteral("ab.jpg"), QStringLiteral("B.JPG"));
    ASSERT_TRUE(image.LayoutImage(0));
    image.WriteImageHeader();
    // Extensions are cut to three characters, so a.jpeg appears as A~1.JPE. Folders may use 13
    // characters: the two names agree in their first 13, so one of them gives up its last two for
    // "~1".
    EXPECT_EQ(Identifiers(RootExtent(false), false),
              (QStringList{QStringLiteral("A.JPG;1"), QStringLiteral("A~1.JPE;1"), QStringLiteral("B.JPG;1"),
                           QStringLiteral("B~1.JPG;1"), QStringLiteral("C.JPG;1"), QStringLiteral("SOMMERURLAUB_"),
                           QStringLiteral("SOMMERURLAU~1"), QStringLiteral("Z.;1")}));
    // Joliet records are sorted by character code, so capitals come before small letters and
    // "a.jpg" before "ab.jpg", because '.' is lower than 'b'.
    EXPECT_EQ(Identifiers(RootExtent(true), true),
              (QStringList{QStringLiteral("C.jpg;1"), QStringLiteral("Sommerurlaub 2008 Bilder"),
                           QStringLiteral("Sommerurlaub 2009 Bilder"), QStringLiteral("Z.;1"), QStringLiteral("a.jpeg;1"),
                           QStringLiteral("a.jpg;1"), QStringLiteral("ab.jpg;1"), QStringLiteral("b.jpg;1")}));
}

TEST_F(DiscImageTest, PathTableOfExactlyTwoBlocksIsFollowedByTheNextTable)
{
    // 10 bytes for the root and 227 records of 18 bytes (a 9-character name and a pad byte).
    for (int i = 0; i < 227; ++i)
        ASSERT_NE(image.CreateDir(QStringLiteral("\\D%1").arg(i, 8, 10, QChar(u'0'))), nullptr);
    ASSERT_TRUE(image.LayoutImage(0));
    image.WriteImageHeader();
    const QByteArray &s = image.Stream();
    // 10 + 227 * 18 = 4096 bytes fill two blocks to the last byte. The little-endian table at
    // block 19 must therefore be followed by the big-endian one at 21 and by the Joliet table at
    // 23, with no spare block between them.
    EXPECT_EQ(LE32(s, 16 * 2048 + 132), 4096u);
    EXPECT_EQ(LE32(s, 16 * 2048 + 140), 19u);
    EXPECT_EQ(BE32(s, 16 * 2048 + 148), 21u);
    EXPECT_EQ(LE32(s, 17 * 2048 + 140), 23u); // the Joliet tables follow at once
    const QString iso = scratch.file(QStringLiteral("paths.iso"));
    // An empty string from DrainImage means success. It needs a finished layout; the other tests
    // call it without WriteImageHeader.
    ASSERT_EQ(DrainImage(image, iso, 0), QString());
    const ToolResult listing = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-i"), iso, QStringLiteral("-p")});
    EXPECT_TRUE(listing.out.contains(QStringLiteral("D00000226"))) << listing.out.left(2000).toStdString();
    // 227 folders and the root give 228 numbered entries, so the last number proves that the table
    // was read to its end.
    EXPECT_TRUE(listing.out.contains(QStringLiteral("228:")) || listing.out.contains(QStringLiteral("228 ")))
        << listing.out.right(500).toStdString();
}

TEST_F(DiscImageTest, DrainedImageReadsBackWithTheIsoTools)
{
    const QString tree = scratch.file(QStringLiteral("tree"));
    // The sizes cover the block edges: nothing, one byte, exactly one block, and 196615 bytes,
    // which is three pieces of 64 KiB and 7 bytes more.
    const struct
    {
        const char *path;
        int size;
    } files[] = {{"123456/IMG_0001.JPG", 70000},  {"123456/Grüße aus Köln.jpg", 2048}, {"123456/one.bin", 1},
                 {"123456/empty.txt", 0},        {"123456/sub/deeper/x.txt", 5000},  {"top.dat", 65536 * 3 + 7}};
    for (const auto &f : files) {
        QByteArray bytes(f.size, '\0');
        // The size is part of the pattern, so files of different length also differ in their first
        // bytes unless the sizes agree modulo 256.
        for (int i = 0; i < f.size; ++i)
            bytes[i] = char((i * 7 + f.size) & 0xff);
        scratch.write(QStringLiteral("tree/") + QString::fromUtf8(f.path), bytes);
    }
    image.IdVolume = QStringLiteral("Order 123456");
    image.IdApplication = QStringLiteral("Pelvaro");
    image.DateCreation = QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58, 120), Qt::UTC);
    for (const auto &f : files) {
        const QString rel = QString::fromUtf8(f.path);
        const QString folder = QStringLiteral("\\") + QFileInfo(rel).path().replace(u'/', u'\\');
        // QFileInfo gives "." as the path of a top-level file, which has to become the root "\".
        // CreateDir is called again for folders that exist, and must return the entry then too;
        // for "123456/sub/deeper" it creates the missing levels in one call.
        ASSERT_NE(image.CreateDir(QFileInfo(rel).path() == QStringLiteral(".") ? QStringLiteral("\\") : folder), nullptr);
        ASSERT_EQ(image.InsertFile(QFileInfo(rel).path() == QStringLiteral(".") ? QStringLiteral("\\") : folder,
                                   tree + u'/' + rel, false),
                  1);
    }
    ASSERT_TRUE(image.LayoutImage(0));
    const QString iso = scratch.file(QStringLiteral("image.iso"));
    qint64 written = 0;
    ASSERT_EQ(DrainImage(image, iso, 0, &written), QString());
    // The drained length includes any post gap, so it is compared with GetImageBlocks and not with
    // the volume size.
    EXPECT_EQ(written, image.GetImageBlocks() * 2048);
    EXPECT_EQ(QFileInfo(iso).size(), written);

    const ToolResult d = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), iso});
    // The identifiers were set in mixed case and are expected in capitals in the ISO descriptor.
    EXPECT_TRUE(d.out.contains(QStringLiteral("Volume id: ORDER 123456"))) << d.out.toStdString();
    EXPECT_TRUE(d.out.contains(QStringLiteral("Application id: PELVARO"))) << d.out.toStdString();
    EXPECT_TRUE(d.out.contains(QStringLiteral("Volume size is: %1").arg(image.VolumeSpaceSize()))) << d.out.toStdString();
    EXPECT_TRUE(d.out.contains(QStringLiteral("Joliet with UCS level 1 found"))) << d.out.toStdString();
    const ToolResult pvd = RunTool(QStringLiteral("xorriso"), {QStringLiteral("-indev"), iso, QStringLiteral("-pvd_info")});
    // Volume dates end in hundredths of a second, so 120 ms become the final 12. The modification
    // date was not set and takes the layout's time.
    EXPECT_TRUE(pvd.out.contains(QStringLiteral("Creation Time: 2020022923595812"))) << pvd.out.toStdString();
    EXPECT_TRUE(pvd.out.contains(QStringLiteral("Modif. Time  : 2026121410301500"))) << pvd.out.toStdString();

    const ToolResult l = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-l"), QStringLiteral("-i"), iso});
    EXPECT_TRUE(l.out.contains(QStringLiteral("IMG_0001.JPG;1"))) << l.out.toStdString();
    EXPECT_TRUE(l.out.contains(QStringLiteral("Directory listing of /123456/SUB/DEEPER/"))) << l.out.toStdString();
    const ToolResult j = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-J"), QStringLiteral("-j"), QStringLiteral("iso8859-1"),
                                                             QStringLiteral("-l"), QStringLiteral("-i"), iso});
    // The tool is told to print Latin-1, where "ü" is the single byte 0xfc, so the raw output is
    // compared rather than the decoded text.
    EXPECT_TRUE(j.raw.contains(QString::fromUtf8("Grüße aus Köln.jpg;1").toLatin1())) << j.out.toStdString();
    EXPECT_TRUE(j.out.contains(QStringLiteral("Directory listing of /123456/sub/deeper/"))) << j.out.toStdString();

    const QString out = scratch.file(QStringLiteral("out"));
    const ToolResult x = RunTool(QStringLiteral("osirrox"),
                                 {QStringLiteral("-indev"), iso, QStringLiteral("-extract"), QStringLiteral("/"), out});
    ASSERT_EQ(x.exitCode, 0) << x.out.toStdString();
    // DiffFolders returns an empty string when both trees match, which covers names, folders and
    // contents together.
    EXPECT_EQ(DiffFolders(tree, out), QString());
}

TEST_F(DiscImageTest, SessionsContinueEarlierOnesOfBothMakers)
{
    // Session 1 by the mkisofs emulation of xorriso, with Rock Ridge and Joliet.
    const QString first = scratch.file(QStringLiteral("first"));
    scratch.write(QStringLiteral("first/old/alt.jpg"), QByteArray(10000, 'o'));
    scratch.write(QStringLiteral("first/readme.txt"), "first session");
    const ToolResult made = RunTool(QStringLiteral("xorriso"),
                                    {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-J"),
                                     QStringLiteral("-R"), QStringLiteral("-o"), Medium(), first});
    ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
    const quint32 firstEnd = quint32(QFileInfo(Medium()).size() / 2048);
    const ToolResult before = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-J"), QStringLiteral("-l"), QStringLiteral("-i"), Medium()});
    // Captures the start block from a listing entry of the form "[ 1234 00]  alt.jpg".
    const QRegularExpression altBlock(QStringLiteral("\\[\\s*(\\d+) 00\\]\\s+alt\\.jpg"));
    const QString oldBlock = altBlock.match(before.out).captured(1);
    // Without this check an empty match here and another one later would compare as equal.
    ASSERT_FALSE(oldBlock.isEmpty()) << before.out.toStdString();

    // The start block of every session on the medium, in order; it tells the session source where
    // to look for descriptors.
    QList<quint32> starts{0};
    // This copy of the first tree grows with each session and is what the extracted disc must
    // equal.
    const QString expected = scratch.file(QStringLiteral("expected"));
    ASSERT_EQ(RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), first, expected}).exitCode, 0);
    quint32 end = firstEnd;
    for (int session = 2; session <= 3; ++session) {
        // Leaves 11400 blocks between the end of one session and the start of the next: if a
        // session ends at block 500, the next one starts at 11900.
        const quint32 start = end + 11400;
        // Empties the image, so that everything older in the new session has to come from the
        // import.
        image.ClearImage(65535, 8191);
        // With -1 the latest session is imported: round 2 reports session 1 and round 3 reports
        // session 2.
        image.ImportSession = -1;
        const QString order = QStringLiteral("%1").arg(123450 + session);
        image.CreateDir(QStringLiteral("\\") + order);
        // Written straight into the expected tree, so the same file is both the source for the
        // image and the reference for the comparison.
        const QString file = scratch.write(QStringLiteral("expected/%1/IMG_%2.jpg").arg(order).arg(session),
                                           QByteArray(3000 * session, char('0' + session)));
        ASSERT_EQ(image.InsertFile(QStringLiteral("\\") + order, file, false), 1);
        TImageFileSessionSource source(Medium(), starts);
        ASSERT_TRUE(image.LayoutImage(start, &source)) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(messages.contains(QStringLiteral("1:>>> IMPORTING SESSION # %1").arg(session - 1)));
        ASSERT_EQ(DrainImage(image, Medium(), start), QString());
        // Added only after the session has been written, so the next round imports it while this
        // round did not look for it.
        starts << start;
        // Used as an absolute block number on the medium, not as the length of this session alone.
        end = image.VolumeSpaceSize();

        const ToolResult listing =
            RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(start), QStringLiteral("-J"),
                                                QStringLiteral("-l"), QStringLiteral("-i"), Medium()});
        // The old file must keep its block number: the new directory points to the data of the
        // first session instead of holding a copy.
        EXPECT_EQ(altBlock.match(listing.out).captured(1), oldBlock) << listing.out.toStdString();
        EXPECT_TRUE(listing.out.contains(QStringLiteral("IMG_%1.jpg").arg(session))) << listing.out.toStdString();
        const QString out = scratch.file(QStringLiteral("out%1").arg(session));
        // Loads the tree that begins at this session's start block; it must show the files of all
        // sessions so far.
        const ToolResult x = RunTool(QStringLiteral("osirrox"),
                                     {QStringLiteral("-indev"), Medium(), QStringLiteral("-load"), QStringLiteral("sbsector"),
                                      QString::number(start), QStringLiteral("-extract"), QStringLiteral("/"), out});
        ASSERT_EQ(x.exitCode, 0) << x.out.toStdString();
        EXPECT_EQ(DiffFolders(expected, out), QString()) << "session " << session;
    }
}

TEST_F(DiscImageTest, DamagedSessionsEndTheImportAtOnce)
{
    // A first session by the builder: "\a\b" with one file.
    image.CreateDir(QStringLiteral("\\a\\b"));
    image.InsertFile(QStringLiteral("\\a\\b"), Source(QStringLiteral("f.jpg"), "f"), false);
    ASSERT_TRUE(image.LayoutImage(0));
    ASSERT_EQ(DrainImage(image, Medium(), 0), QString());
    const quint32 rootExtent = LE32(image.FirstBlocksCopy(), 17 * 2048 + 156 + 2); // Joliet root
    const TDEntry *a = image.FindDir(QStringLiteral("\\a"));
    const TDEntry *b = image.FindDir(QStringLiteral("\\a\\b"));
    // JolietLocation counts from the root extent, so the two are added to get the absolute block.
    const quint32 aExtent = rootExtent + a->JolietLocation;
    // Each case patches a copy of these undamaged bytes, so the damage of one case does not carry
    // over to the next.
    const QByteArray pristine = [&] {
        QFile f(Medium());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Finds the Joliet record of "b" in a's extent and patches it.
    auto patched = [&](quint32 extent, quint32 length) {
        QByteArray m = pristine;
        // The bytes sought are the identifier length 2 and "b" as a 16-bit unit. The length byte
        // is at offset 32 of a record, so going back 32 gives the start of the record.
        const qsizetype at = m.indexOf(QByteArray("\x02\x00\x62", 3), qsizetype(aExtent) * 2048) - 32;
        EXPECT_GT(at, qsizetype(aExtent) * 2048);
        // Only the little-endian halves of extent and length are changed, lowest byte first:
        // 0xfffffff0 is stored as f0 ff ff ff. The big-endian halves keep their old values.
        for (int i = 0; i < 4; ++i) {
            m[at + 2 + i] = char((extent >> (8 * i)) & 0xff);
            m[at + 10 + i] = char((length >> (8 * i)) & 0xff);
        }
        QFile f(Medium());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(m);
    };
    // The first two cases point "b" back to the root and to its own parent. The third keeps the
    // right extent but claims 1048575 blocks, and the fourth starts far behind the end of the
    // medium.
    const struct
    {
        quint32 extent, length;
        const char *error;
    } cases[] = {
        {rootExtent, 2048, "DIRECTORY LOOP"},
        {aExtent, 2048, "DIRECTORY LOOP"},
        {rootExtent + b->JolietLocation, 0x7ffff800, "OUTSIDE THE SESSION"},
        {0xfffffff0, 2048, "OUTSIDE THE SESSION"},
    };
    for (const auto &c : cases) {
        patched(c.extent, c.length);
        TDiscImage next;
        QStringList log;
        next.OnMessage = [&](const QString &text, int level) { log << QStringLiteral("%1:%2").arg(level).arg(text); };
        next.ImportSession = -1;
        TImageFileSessionSource source(Medium(), {0});
        EXPECT_FALSE(next.LayoutImage(20000, &source)) << c.error;
        // Exactly one such message is expected, so the import must stop at the first damaged
        // record and not report it repeatedly.
        EXPECT_EQ(log.filter(QStringLiteral("4:>>> ERROR IMPORTING SESSION # 1: ")).filter(QString::fromLatin1(c.error)).size(), 1)
            << log.join(u'\n').toStdString();
    }
    // No volume at all.
    QFile blank(scratch.file(QStringLiteral("blank.bin")));
    blank.open(QIODevice::WriteOnly);
    // 300 blocks of zeros are long enough to hold descriptors at block 16 but contain none.
    blank.resize(300 * 2048);
    blank.close();
    TImageFileSessionSource none(blank.fileName(), {0});
    image.ClearImage(10, 10);
    image.ImportSession = -1;
    // Drops the messages of the first session, so the text checked below can only come from this
    // layout.
    messages.clear();
    EXPECT_FALSE(image.LayoutImage(12000, &none));
    EXPECT_TRUE(messages.contains(QStringLiteral("4:>>> ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)")));
}

TEST_F(DiscImageTest, ASessionWithoutJolietIsTakenOverFromItsIsoTree)
{
    // The first session gets no Joliet tree, so its long name is not stored and only IMG_0001.JPG
    // can be taken over.
    image.JolietFileSystem = false;
    image.CreateDir(QStringLiteral("\\123451"));
    image.InsertFile(QStringLiteral("\\123451"), Source(QStringLiteral("img_0001.jpg"), QByteArray(5000, 'x')), false);
    ASSERT_TRUE(image.LayoutImage(0));
    ASSERT_EQ(DrainImage(image, Medium(), 0), QString());
    const quint32 start = image.VolumeSpaceSize() + 11400;
    const ToolResult first = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), Medium()});
    EXPECT_TRUE(first.out.contains(QStringLiteral("NO Joliet present"))) << first.out.toStdString();

    // A new image with Joliet left at its default, so the second session has a Joliet tree
    // although the first had none.
    TDiscImage next;
    next.ImportSession = -1;
    next.CreateDir(QStringLiteral("\\123452"));
    next.InsertFile(QStringLiteral("\\123452"), Source(QStringLiteral("b.jpg"), "b"), false);
    TImageFileSessionSource source(Medium(), {0});
    ASSERT_TRUE(next.LayoutImage(start, &source));
    ASSERT_EQ(DrainImage(next, Medium(), start), QString());
    const ToolResult listing = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(start), QStringLiteral("-J"),
                                                                   QStringLiteral("-l"), QStringLiteral("-i"), Medium()});
    // In the Joliet listing the imported file appears with its ISO name in capitals, while the new
    // file keeps its small letters.
    EXPECT_TRUE(listing.out.contains(QStringLiteral("IMG_0001.JPG;1"))) << listing.out.toStdString();
    EXPECT_TRUE(listing.out.contains(QStringLiteral("b.jpg;1"))) << listing.out.toStdString();
}

}  // namespace tst_discimage
