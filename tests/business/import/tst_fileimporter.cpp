/*
 * Copies the files behind an order's lines from one scratch folder, which plays the medium, into a
 * temp folder below another, and checks what the importer leaves behind. The tests put real files
 * on the medium, add order lines that point at them and run the importer over the order and a
 * number counter. A successful copy renames the line to number, dash and old name and points it at
 * the temp folder; a failed one keeps the line on the medium and adds an error. Digests, checksums
 * and the progress callback have to be set before Execute.
 */
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/uexception.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tst_fileimporter {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// The bytes depend on position and index, so a shifted or mixed-up copy shows. Index 1 gives 7,
// 38, 69 and index 2 gives 14, 45, 76. Two indexes less than 256 apart differ at each position
// because 7 is odd, so a test can replace a file by one of the same size and still have other
// content.
QByteArray content(int index, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + index * 7) & 0xFF);
    return bytes;
}

// cmp -s prints nothing and exits with 0 for equal files. A missing file, or a cmp that cannot be
// started, gives another code and so counts as different.
bool sameFile(const QString &a, const QString &b)
{
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

// GoogleTest builds a new fixture for each test, so the numbering starts at 1 again. Medium and
// temp folder lie in separate scratch directories, which lets a test list the temp folder and find
// just what the import put there.
class FileImport : public ::testing::Test
{
protected:
    // Takes the absolute folder from the path of the file just written, so the line starts as an
    // uncopied picture on the medium. The order owns the line; the returned pointer lets a test
    // read it after the import has changed it.
    TAuftragPositionBild *AddPicture(const QString &name, int size, int index)
    {
        const QString path = medium.write(QStringLiteral("DCIM/100DEMO/") + name, content(index, size));
        auto line = std::make_unique<TAuftragPositionBild>();
        line->Directory = QFileInfo(path).absolutePath();
        line->Filename = name;
        line->FilenameOriginal = name;
        return order.AddPosition(std::move(line));
    }
    QString Temp() const { return work.path() + QStringLiteral("/temp/"); }
    void Run(TAuftragPositionFileImporter &importer)
    {
        importer.TempDirectory = Temp();
        importer.Execute(order, counter);
    }

    ScratchDir medium;
    ScratchDir work;
    TAuftrag order;
    TAuftragFilenameNummernkreis counter;
};

TEST_F(FileImport, CopiesAreNumberedEqualAndARerunCopiesNothing)
{
    QStringList sources;
    for (int i = 1; i <= 5; ++i) {
        TAuftragPositionBild *line = AddPicture(QStringLiteral("IMG_%1.JPG").arg(i), 3000 + i * 1000, i);
        sources << line->GetFileName();
    }
    order.GetBildPositionen()[1]->Checksum = QStringLiteral("");
    TAuftragPositionFileImporter importer;
    QStringList progress;
    // Captures the list by reference. The second importer gets a copy of this callback that still
    // appends to the same list, hence the clear before the rerun.
    importer.OnProgress = [&](TAuftragPositionFileImporter *i) {
        progress << QStringLiteral("%1:%2").arg(i->Progress()).arg(i->CurrentFileName());
    };
    EXPECT_EQ(TAuftragPositionFileImporter::GetPendingCount(order), 5);
    Run(importer);
    EXPECT_TRUE(importer.Errors().empty());
    EXPECT_EQ(TAuftragPositionFileImporter::GetPendingCount(order), 0);
    const std::vector<TAuftragPositionBild *> lines = order.GetBildPositionen();
    for (int i = 0; i < 5; ++i) {
        const TAuftragPositionBild *line = lines[size_t(i)];
        EXPECT_EQ(line->Filename, QStringLiteral("%1-IMG_%1.JPG").arg(i + 1));
        EXPECT_EQ(QDir(line->Directory).absolutePath(), QDir(Temp()).absolutePath());
        EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyCopied);
        EXPECT_TRUE(sameFile(sources[i], line->GetFileName())) << i;
        EXPECT_TRUE(QFileInfo(line->GetFileName()).permissions() & QFileDevice::WriteOwner);
        EXPECT_EQ(line->Checksum.size(), 32);
    }
    // The percentage already includes the file being started: of five files the first reports 1 *
    // 100 / 5 = 20 and the last 100.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("20:IMG_1.JPG"), QStringLiteral("40:IMG_2.JPG"),
                                     QStringLiteral("60:IMG_3.JPG"), QStringLiteral("80:IMG_4.JPG"),
                                     QStringLiteral("100:IMG_5.JPG")}));
    // Hidden files are listed as well, so a leftover under a dot name would raise the count.
    EXPECT_EQ(QDir(Temp()).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no temporary files are left";

    progress.clear();
    TAuftragPositionFileImporter again;
    again.OnProgress = importer.OnProgress;
    Run(again);
    EXPECT_TRUE(again.Errors().empty());
    // Lines already copied still report progress, but they take no number and add no file: the
    // counter stays at 5.
    EXPECT_EQ(progress.size(), 5) << "only progress events";
    EXPECT_EQ(counter.Value(), 5);
    EXPECT_EQ(QDir(Temp()).entryList(QDir::Files).size(), 5);
}

TEST_F(FileImport, ReadOnlySourcesGiveWritableCopies)
{
    TAuftragPositionBild *line = AddPicture(QStringLiteral("ro.jpg"), 100, 1);
    // The source loses its write permission before the import. A copy that took over the
    // permissions of its source would be read-only too.
    QFile::setPermissions(line->GetFileName(), QFileDevice::ReadOwner);
    TAuftragPositionFileImporter importer;
    Run(importer);
    ASSERT_TRUE(importer.Errors().empty());
    EXPECT_TRUE(QFileInfo(line->GetFileName()).isWritable());
}

// A missing file must not end the run: the two files that exist are still copied, and the three
// failures are collected in the order of the lines.
TEST_F(FileImport, MissingFilesAndDataDiscLinesAreReportedTogether)
{
    TAuftragPositionBild *a = AddPicture(QStringLiteral("a.jpg"), 100, 1);
    TAuftragPositionBild *b = AddPicture(QStringLiteral("b.jpg"), 100, 2);
    AddPicture(QStringLiteral("c.jpg"), 100, 3);
    const QString aPath = a->GetFileName();
    const QString bPath = b->GetFileName();
    QFile::remove(aPath);
    QFile::remove(bPath);
    auto disc = std::make_unique<TAuftragPositionCdFile>();
    disc->Directory = medium.path();
    disc->FileName = QStringLiteral("gone.txt");
    TAuftragPositionCdFile *discLine = order.AddPosition(std::move(disc));
    auto text = std::make_unique<TAuftragPositionCdFile>();
    text->Directory = medium.path();
    text->FileName = QStringLiteral("readme.txt");
    medium.write(QStringLiteral("readme.txt"), "hello");
    TAuftragPositionCdFile *textLine = order.AddPosition(std::move(text));

    TAuftragPositionFileImporter importer;
    Run(importer);
    ASSERT_EQ(importer.Errors().size(), 3u);
    EXPECT_EQ(importer.Errors()[0].FileName, aPath);
    EXPECT_EQ(importer.Errors()[1].FileName, bPath);
    EXPECT_EQ(importer.Errors()[2].FileName, medium.path() + QStringLiteral("/gone.txt"));
    for (const auto &e : importer.Errors())
        EXPECT_EQ(e.Kind, TAuftragPositionFileImportError::FileMissing);
    EXPECT_EQ(a->CopyState, TAuftragPositionBild::CopyOnMedium);
    EXPECT_FALSE(discLine->Copied);
    EXPECT_TRUE(textLine->Copied);
    // c.jpg took number 1 and the missing files took none, so the text file gets 2. Pictures and
    // disc lines draw from one counter.
    EXPECT_EQ(textLine->FileName, QStringLiteral("2-readme.txt"));
}

TEST_F(FileImport, AFailedWriteLeavesItsLineOnTheMediumAndNoPartialFile)
{
    // 20 KB stays below the limit set further down and 400 KB exceeds it, so the third write fails
    // partway. The fourth picture shows that the run goes on after the failure.
    AddPicture(QStringLiteral("1.jpg"), 20 * 1024, 1);
    AddPicture(QStringLiteral("2.jpg"), 20 * 1024, 2);
    TAuftragPositionBild *third = AddPicture(QStringLiteral("3.jpg"), 400 * 1024, 3);
    const QString thirdSource = third->GetFileName();
    AddPicture(QStringLiteral("4.jpg"), 20 * 1024, 4);

    // Files may grow to 128 KB only while the import runs: the third copy fails.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When the signal is
    // ignored, the write fails with an error code instead, and the importer can report it.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit. A process without privileges could not raise the hard limit
    // again, and the restore below would fail.
    small.rlim_cur = 128 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TAuftragPositionFileImporter importer;
    importer.TempDirectory = Temp();
    QDir().mkpath(Temp());
    importer.Execute(order, counter);
    // Restored before the next assertion, since a failing ASSERT leaves the function at once and
    // the limit would hold for later tests. It goes back before the signal action, so no write
    // meets the small limit with the default action in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    ASSERT_EQ(importer.Errors().size(), 1u);
    EXPECT_EQ(importer.Errors()[0].Kind, TAuftragPositionFileImportError::CopyFailed);
    EXPECT_EQ(importer.Errors()[0].FileName, thirdSource);
    EXPECT_FALSE(importer.Errors()[0].Reason.isEmpty());
    const std::vector<TAuftragPositionBild *> lines = order.GetBildPositionen();
    EXPECT_EQ(lines[0]->CopyState, TAuftragPositionBild::CopyCopied);
    EXPECT_EQ(lines[1]->CopyState, TAuftragPositionBild::CopyCopied);
    EXPECT_EQ(third->CopyState, TAuftragPositionBild::CopyOnMedium);
    EXPECT_EQ(third->GetFileName(), thirdSource);
    EXPECT_EQ(lines[3]->CopyState, TAuftragPositionBild::CopyCopied);
    // The failed copy used up number 3, which leaves a gap in the names.
    EXPECT_EQ(QDir(Temp()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("1-1.jpg"), QStringLiteral("2-2.jpg"), QStringLiteral("4-4.jpg")}));
}

TEST_F(FileImport, AChecksumThatDiffersRefusesTheCopy)
{
    TAuftragPositionBild *line = AddPicture(QStringLiteral("x.jpg"), 1000, 1);
    // The copy is compared with the line's own checksum even though no digest was registered with
    // the importer. After a mismatch neither a finished nor a temporary file may stay.
    line->Checksum = QStringLiteral("00000000000000000000000000000000");
    TAuftragPositionFileImporter importer;
    Run(importer);
    ASSERT_EQ(importer.Errors().size(), 1u);
    EXPECT_EQ(importer.Errors()[0].Kind, TAuftragPositionFileImportError::CopyFailed);
    EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyOnMedium);
    EXPECT_TRUE(QDir(Temp()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Each case records digests for two files, overwrites one of them and then imports both. The
// untouched file is the control: it has to be copied in the same run in which the other is
// refused.
TEST_F(FileImport, AFileChangedSinceTheScanReadItIsRefused)
{
    // The scan's digest proves the copy (its fingerprint), whether or not the line
    // carries the scan's checksum, and whatever form the scan gave the path.
    struct Case
    {
        const char *name;
        bool lineHasChecksum;
        // End of the path under which the digest is registered. The second case spells the same
        // file differently, so a lookup by plain string comparison would miss the digest, and with
        // no checksum on the line the changed file would be copied.
        QString scanPathTail;
    };
    const Case cases[] = {
        {"checksum on the line", true, QStringLiteral("/x.jpg")},
        {"no checksum on the line", false, QStringLiteral("//./x.jpg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QStringLiteral("DCIM/") + QLatin1String(c.name);
        // The order is new in each case, but the counter is the fixture's and runs on: the first
        // case uses 1 and 2, so same.jpg becomes 3-same.jpg in the second. The folder check below
        // therefore takes the name from the line.
        TAuftrag disc;
        const auto add = [&](const QString &name, int index) {
            const QString path = medium.write(folder + u'/' + name, content(index, 3000));
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = QFileInfo(path).absolutePath();
            line->Filename = name;
            return disc.AddPosition(std::move(line));
        };
        TAuftragPositionBild *same = add(QStringLiteral("same.jpg"), 1);
        TAuftragPositionBild *changed = add(QStringLiteral("x.jpg"), 2);
        const QString changedSource = changed->GetFileName();
        const QString sameSource = same->GetFileName();
        TAuftragPositionFileImporter importer;
        importer.TempDirectory = Temp();
        for (TAuftragPositionBild *line : {same, changed}) {
            const QString path = line == changed ? changed->Directory + c.scanPathTail : line->GetFileName();
            const TFileDigest digest = TCheckedFileCopy::Digest(path);
            if (c.lineHasChecksum)
                line->Checksum = digest.Md5;
            importer.AddKnownDigest(path, digest);
        }
        // The digests have to be taken before this write; afterwards they would describe the new
        // bytes and the copy would pass.
        medium.write(folder + QStringLiteral("/x.jpg"), content(3, 3000)); // same size, other bytes
        importer.Execute(disc, counter);
        ASSERT_EQ(importer.Errors().size(), 1u);
        EXPECT_EQ(importer.Errors()[0].FileName, changedSource);
        EXPECT_EQ(importer.Errors()[0].Reason, TCheckedFileCopy::MismatchText());
        EXPECT_EQ(changed->CopyState, TAuftragPositionBild::CopyOnMedium);
        EXPECT_EQ(same->CopyState, TAuftragPositionBild::CopyCopied);
        EXPECT_TRUE(sameFile(same->GetFileName(), sameSource));
        EXPECT_EQ(QDir(Temp()).entryList(QDir::Files | QDir::Hidden), QStringList{same->Filename});
        QDir(Temp()).removeRecursively();
    }
}

TEST_F(FileImport, NumberedNamesOverTheFileNameLimitAreRefusedNotCut)
{
    // 252 + "1-" = 254 bytes, 253 + "2-" = 255, 254 + "3-" = 256.
    TAuftragPositionBild *fits = AddPicture(QString(248, u'a') + QStringLiteral(".jpg"), 10, 1);
    TAuftragPositionBild *limit = AddPicture(QString(249, u'b') + QStringLiteral(".jpg"), 10, 2);
    TAuftragPositionBild *over = AddPicture(QString(250, u'c') + QStringLiteral(".jpg"), 10, 3);
    TAuftragPositionFileImporter importer;
    Run(importer);
    EXPECT_EQ(fits->CopyState, TAuftragPositionBild::CopyCopied);
    EXPECT_EQ(limit->CopyState, TAuftragPositionBild::CopyCopied);
    // The limit counts bytes, not characters, so the encoded name is measured. Both agree here
    // because the name is plain ASCII: 2 + 249 + 4 = 255.
    EXPECT_EQ(QFile::encodeName(limit->Filename).size(), 255);
    EXPECT_EQ(over->CopyState, TAuftragPositionBild::CopyOnMedium);
    ASSERT_EQ(importer.Errors().size(), 1u);
    EXPECT_EQ(importer.Errors()[0].Kind, TAuftragPositionFileImportError::NameTooLong);
}

// The link leads to a file outside the medium that exists and can be read, so the refusal is due
// to the link itself and not to a missing target.
TEST_F(FileImport, LinksOnTheMediumAreNotFollowed)
{
    const QString secret = work.write(QStringLiteral("secret.jpg"), "private");
    QDir().mkpath(medium.path() + QStringLiteral("/DCIM"));
    ASSERT_TRUE(QFile::link(secret, medium.path() + QStringLiteral("/DCIM/link.jpg")));
    auto line = std::make_unique<TAuftragPositionBild>();
    line->Directory = medium.path() + QStringLiteral("/DCIM");
    line->Filename = QStringLiteral("link.jpg");
    TAuftragPositionBild *raw = order.AddPosition(std::move(line));
    TAuftragPositionFileImporter importer;
    Run(importer);
    EXPECT_EQ(raw->CopyState, TAuftragPositionBild::CopyOnMedium);
    ASSERT_EQ(importer.Errors().size(), 1u);
}

// Many files copied side by side: each line gets the number it would have got
// copied one after another, the errors come in the order of the lines, and the
// temp folder holds exactly the copies of the lines that point at them.
TEST_F(FileImport, ManyFilesKeepTheOrderOfTheirLinesNumbersAndErrors)
{
    const int n = 48;
    // These indexes are odd, so the loop further down registers a digest for them. The changed
    // file needs that: without a digest from before the change nothing would contradict its new
    // content. They also ascend, which is the order expected of the errors.
    const int missing = 7, wrongChecksum = 13, tooLong = 21, changed = 31;
    QStringList sources;
    std::vector<TAuftragPositionBild *> lines;
    for (int i = 0; i < n; ++i) {
        // 251 + 4 = 255 bytes still fit on the medium, but 20 numbered lines come before this one,
        // so it would get 21- and reach 258. The sizes below cycle with i % 3 through about 100
        // bytes, 700 KB and 1400 KB, so a small file can be done before a larger one ahead of it.
        const QString name = i == tooLong ? QString(251, u'x') + QStringLiteral(".jpg")
                                          : QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        // Sizes from a few bytes to several read chunks.
        TAuftragPositionBild *line = AddPicture(name, 100 + (i % 3) * 700 * 1024 + i, i);
        sources << line->GetFileName();
        lines.push_back(line);
    }
    TAuftragPositionFileImporter importer;
    // The digest read when the file was added proves the copy.
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            continue;
        const TFileDigest digest = TCheckedFileCopy::Digest(sources[i]);
        lines[size_t(i)]->Checksum = digest.Md5;
        importer.AddKnownDigest(sources[i], digest);
    }
    QFile::remove(sources[missing]);
    // Set after the loop so that it replaces the true checksum. The registered digest still fits
    // the file, yet the line's own value must refuse the copy.
    lines[size_t(wrongChecksum)]->Checksum = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    medium.write(QStringLiteral("DCIM/100DEMO/IMG_0031.JPG"), content(99, 5000)); // since it was read
    auto disc = std::make_unique<TAuftragPositionCdFile>();
    disc->Directory = medium.path();
    disc->FileName = QStringLiteral("readme.txt");
    medium.write(QStringLiteral("readme.txt"), "hello");
    TAuftragPositionCdFile *discLine = order.AddPosition(std::move(disc));
    QStringList progress;
    importer.OnProgress = [&](TAuftragPositionFileImporter *i) { progress << i->CurrentFileName(); };
    Run(importer);

    ASSERT_EQ(importer.Errors().size(), 4u);
    const std::pair<int, int> expectedErrors[] = {
        {missing, TAuftragPositionFileImportError::FileMissing},
        {wrongChecksum, TAuftragPositionFileImportError::CopyFailed},
        {tooLong, TAuftragPositionFileImportError::NameTooLong},
        {changed, TAuftragPositionFileImportError::CopyFailed},
    };
    for (size_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(importer.Errors()[e].FileName, sources[expectedErrors[e].first]);
        EXPECT_EQ(importer.Errors()[e].Kind, expectedErrors[e].second);
    }
    EXPECT_EQ(importer.Errors()[3].Reason, TCheckedFileCopy::MismatchText());

    // A missing file or a refused name takes no number; a copy that failed took its own.
    int number = 0;
    QStringList copies;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const TAuftragPositionBild *line = lines[size_t(i)];
        if (i == missing || i == tooLong) {
            EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyOnMedium);
            continue;
        }
        ++number;
        if (i == wrongChecksum || i == changed) {
            EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyOnMedium);
            EXPECT_EQ(line->GetFileName(), sources[i]);
            continue;
        }
        EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyCopied);
        EXPECT_EQ(line->Filename, QString::number(number) + u'-' + QFileInfo(sources[i]).fileName());
        EXPECT_TRUE(sameFile(sources[i], line->GetFileName()));
        EXPECT_EQ(line->Checksum, TCheckedFileCopy::Digest(line->GetFileName()).Md5);
        copies << line->Filename;
    }
    EXPECT_TRUE(discLine->Copied);
    EXPECT_EQ(discLine->FileName, QString::number(number + 1) + QStringLiteral("-readme.txt"));
    copies << discLine->FileName;
    EXPECT_EQ(counter.Value(), number + 1);
    QStringList inFolder = QDir(Temp()).entryList(QDir::Files | QDir::Hidden);
    inFolder.sort();
    copies.sort();
    EXPECT_EQ(inFolder, copies);
    // Progress names each file as its copy starts, in the order of the lines.
    QStringList expectedProgress;
    // The name that is too long is still announced; of the 48 pictures just the missing one is
    // left out.
    for (int i = 0; i < n; ++i)
        if (i != missing)
            expectedProgress << QFileInfo(sources[i]).fileName();
    expectedProgress << QStringLiteral("readme.txt");
    EXPECT_EQ(progress, expectedProgress);
}

// An import ended from its progress report (the window closed, an abort) still
// hands every copy made to its line: no file in the temp folder without a line,
// no line pointing at a file that is not there.
TEST_F(FileImport, AnImportEndedMidwayLeavesNoCopyWithoutItsLine)
{
    QStringList sources;
    for (int i = 0; i < 30; ++i)
        sources << AddPicture(QStringLiteral("IMG_%1.JPG").arg(i), 300 * 1024 + i, i)->GetFileName();
    TAuftragPositionFileImporter importer;
    int reports = 0;
    // The twelfth report comes as the twelfth copy starts, so eleven files, index 0 to 10, lie
    // before it. The exception has to leave Execute with its type unchanged.
    importer.OnProgress = [&](TAuftragPositionFileImporter *) {
        if (++reports == 12)
            throw EAbort(QStringLiteral("stopped"));
    };
    EXPECT_THROW(Run(importer), EAbort);
    const std::vector<TAuftragPositionBild *> lines = order.GetBildPositionen();
    QStringList copies;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const TAuftragPositionBild *line = lines[size_t(i)];
        if (i < 11) {
            ASSERT_EQ(line->CopyState, TAuftragPositionBild::CopyCopied);
            EXPECT_TRUE(sameFile(sources[i], line->GetFileName()));
            copies << line->Filename;
        } else {
            EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyOnMedium);
            EXPECT_EQ(line->GetFileName(), sources[i]);
        }
    }
    QStringList inFolder = QDir(Temp()).entryList(QDir::Files | QDir::Hidden);
    inFolder.sort();
    copies.sort();
    EXPECT_EQ(inFolder, copies);
    // No number is lost to files that were not handed over, so the next import goes on with 12 for
    // IMG_11 and reaches 30 for IMG_29.
    EXPECT_EQ(counter.Value(), 11);

    // The next import takes up the rest.
    TAuftragPositionFileImporter rest;
    Run(rest);
    EXPECT_TRUE(rest.Errors().empty());
    EXPECT_EQ(TAuftragPositionFileImporter::GetPendingCount(order), 0);
    EXPECT_EQ(lines.back()->Filename, QStringLiteral("30-IMG_29.JPG"));
}

} // namespace

}  // namespace tst_fileimporter
