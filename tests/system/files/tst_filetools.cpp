/*
 * Runs the file helpers of TFileTools and the folder listing of TFileList against real files, and
 * checks both what the calls return and what is left on disk. Each test builds its tree in
 * ScratchDir folders of its own, which also matters for deletion: the delete calls accept paths
 * there and refuse those in a plain QTemporaryDir. The tests also pin how a failure reaches the
 * caller: copying, size queries and folder creation throw, deletion and date setting return false,
 * and RenameNoReplace returns an errno value. The file-size limit, signal handling and environment
 * are shared by the whole process, so a change there affects later calls until it is undone.
 */
#include "system/printers.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/files/ufilelist.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QProcess>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace tst_filetools {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

// Plants a 16-byte text at chosen offsets in a file of 'x' bytes and expects its byte offset back,
// or -1. The offsets sit around multiples of 32768, where a search that reads block by block would
// lose a match unless it carries the tail of one block into the next.
TEST(FileTools, FindTextInFile)
{
    ScratchDir dir;
    constexpr int kBlock = 32768;
    // `at` is where the text is planted, with -1 for a file without it; `text` is what is searched
    // for and may differ from the planted text in case.
    struct Case { const char *name; int at; QByteArray text; bool caseSensitive; std::int64_t expected; };
    // With kBlock - 5 = 32763, "Adobe" fills the last five bytes of the first block and the other
    // eleven bytes open the second. With kBlock - 16 = 32752 the last byte is 32767, so nothing
    // spills over. At 262144 - 15 only the closing bracket lies past the border.
    const Case cases[] = {
        {"at start", 0, "Adobe RGB (1998)", true, 0},
        {"straddles the block border", kBlock - 5, "Adobe RGB (1998)", true, kBlock - 5},
        {"ends on the border", kBlock - 16, "Adobe RGB (1998)", true, kBlock - 16},
        {"starts on the border", kBlock, "Adobe RGB (1998)", true, kBlock},
        {"third block", 2 * kBlock + 100, "Adobe RGB (1998)", true, 2 * kBlock + 100},
        {"ignoring case", kBlock - 3, "adobe rgb (1998)", false, kBlock - 3},
        {"case differs", 10, "adobe rgb (1998)", true, -1},
        {"absent", -1, "Adobe RGB (1998)", true, -1},
        {"straddles 256 KiB", 262144 - 7, "Adobe RGB (1998)", true, 262144 - 7},
        {"straddles 512 KiB ignoring case", 524288 - 9, "ADOBE rgb (1998)", false, 524288 - 9},
        {"one byte before 256 KiB", 262144 - 15, "Adobe RGB (1998)", true, 262144 - 15},
    };
    for (const auto &c : cases) {
        // 20 blocks are 655360 bytes, so the furthest text, at 524288 - 9 = 524279, still lies
        // wholly inside the file.
        QByteArray content(20 * kBlock, 'x');
        // Sixteen bytes replace sixteen, so the file length stays the same in every case.
        if (c.at >= 0)
            content.replace(c.at, 16, "Adobe RGB (1998)");
        const QString path = dir.write(QString::fromLatin1(c.name), content);
        EXPECT_EQ(TFileTools::FindTextInFile(path, c.text, c.caseSensitive), c.expected) << c.name;
    }
}

// Separates "nothing found" from "cannot read": an empty text, an empty path and a file shorter
// than the text all give -1, while a path to a missing file throws EInOutError.
TEST(FileTools, FindTextInFileEdges)
{
    ScratchDir dir;
    const QString shortFile = dir.write("short", "Adobe");
    EXPECT_EQ(TFileTools::FindTextInFile(shortFile, "Adobe RGB", true), -1);
    EXPECT_EQ(TFileTools::FindTextInFile(shortFile, "", true), -1);
    EXPECT_EQ(TFileTools::FindTextInFile(QString(), "Adobe", true), -1);
    // a match never spans a zero byte
    const QString zero = dir.write("zero", QByteArray("Adobe\0RGB Adobe RGB", 19));
    // "Adobe", the zero byte and "RGB " take 5 + 1 + 4 = 10 bytes, so the second, unbroken text
    // starts at 10. A result of 0 would mean the zero byte had been treated as a space.
    EXPECT_EQ(TFileTools::FindTextInFile(zero, "Adobe RGB", true), 10);
    // The length is given because the literal holds a zero byte, where a QByteArray built from the
    // bare pointer would end.
    const QString lower = dir.write("lower", QByteArray("adobe\0rgb adobe rgb", 19));
    EXPECT_EQ(TFileTools::FindTextInFile(lower, "Adobe RGB", false), 10);
    // These three bytes do stand in the file at offset 4, but a search text that itself holds a
    // zero byte is still not found.
    EXPECT_EQ(TFileTools::FindTextInFile(lower, QByteArray("e\0r", 3), true), -1);
    // only ASCII letters fold: "\xe4" (a-umlaut in 8-bit text) stays itself
    const QString umlaut = dir.write("umlaut", "x\xe4x");
    EXPECT_EQ(TFileTools::FindTextInFile(umlaut, "X\xc4X", false), -1);
    // The middle byte is the same on both sides, so only the two x letters need folding and the
    // match starts at 0.
    EXPECT_EQ(TFileTools::FindTextInFile(umlaut, "X\xe4X", false), 0);
    EXPECT_THROW(TFileTools::FindTextInFile(dir.file("missing"), "x", true), EInOutError);
}

// Uses a size that does not fit in 32 bits, so that a narrowed value anywhere in the size or the
// sum shows up as a wrong number.
TEST(FileTools, GetFileSizeIs64Bit)
{
    ScratchDir dir;
    const QString path = dir.file("big.tif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Cut down to 32 bits this would read as 1 GiB + 7 = 1073741831.
    const qint64 fiveGiB = 5LL * 1024 * 1024 * 1024 + 7;
    // resize() extends the file without writing data. Where the file system or a limit does not
    // allow that, the test is skipped, since this says nothing about GetFileSize.
    if (!f.resize(fiveGiB)) {
        GTEST_SKIP() << "no sparse file of 5 GiB possible here";
    }
    f.close();
    EXPECT_EQ(TFileTools::GetFileSize(path), fiveGiB);
    EXPECT_EQ(TFileTools::GetFilesSize({path, dir.write("small", "abc")}), fiveGiB + 3);
    EXPECT_THROW(TFileTools::GetFileSize(dir.file("missing")), EInOutError);
}

// A failed copy must throw an ApplicationException whose message spells out the call with its
// arguments, the flag as True or False, and which carries exactly one inner message, the
// EInOutError.
TEST(FileTools, CopyFileFailureNamesTheCall)
{
    ScratchDir dir;
    const QString src = dir.write("a.jpg", "data");
    const QString dst = dir.write("b.jpg", "old");
    struct Case { QString source, target; bool failIfExists; QString message; };
    // Three causes of failure: the target exists and must not be replaced, the source is missing,
    // and the target folder is missing. The last two pass false, so the existing-target rule plays
    // no part in them.
    const Case cases[] = {
        {src, dst, true, QStringLiteral("TFileTools.CopyFile(%1,%2,True)").arg(src, dst)},
        {dir.file("missing.jpg"), dir.file("c.jpg"), false,
         QStringLiteral("TFileTools.CopyFile(%1,%2,False)").arg(dir.file("missing.jpg"), dir.file("c.jpg"))},
        {src, dir.file("no/such/folder/c.jpg"), false,
         QStringLiteral("TFileTools.CopyFile(%1,%2,False)").arg(src, dir.file("no/such/folder/c.jpg"))},
    };
    for (const auto &c : cases) {
        try {
            TFileTools::CopyFile(c.source, c.target, c.failIfExists);
            // Reached only when the copy succeeds; ADD_FAILURE records this and lets the remaining
            // rows run.
            ADD_FAILURE() << "no exception for " << c.message.toStdString();
        } catch (const ApplicationException &e) {
            EXPECT_EQ(e.Message(), c.message);
            ASSERT_EQ(e.InnerMessages().size(), 1u);
            EXPECT_EQ(e.InnerMessages().front().className, QStringLiteral("EInOutError"));
        }
    }
    // the old target is untouched by the refused copy; an allowed copy replaces it
    QFile old(dst);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    old.close();
    // Opening the file again after the copy matters, because a handle kept open could still show
    // the old contents if the copy swaps in a new file.
    TFileTools::CopyFile(src, dst, false);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "data");
}

// A write the system cuts short (here the file-size limit, as a full disk
// would) fails with the system's reason, and the old file stays whole.
TEST(FileTools, ACutShortWriteFailsWithTheSystemsReason)
{
    ScratchDir dir;
    const QByteArray old("old contents");
    // `write` takes the target path and the bytes. The copy variants use only the size of the
    // bytes, to pick the source file that the loop has prepared under that name.
    struct Case { const char *name; int size; std::function<void(const QString &, const QByteArray &)> write; };
    const std::vector<Case> cases = {
        {"atomic write, buffered size", 5000, [](const QString &t, const QByteArray &b) { TFileTools::WriteFileAtomic(t, b); }},
        {"atomic write, large", 200000, [](const QString &t, const QByteArray &b) { TFileTools::WriteFileAtomic(t, b); }},
        {"copy, buffered size", 5000, [&dir](const QString &t, const QByteArray &b) {
             TFileTools::CopyFile(dir.file(QStringLiteral("source%1.bin").arg(b.size())), t, false);
         }},
        {"copy, large", 200000, [&dir](const QString &t, const QByteArray &b) {
             TFileTools::CopyFile(dir.file(QStringLiteral("source%1.bin").arg(b.size())), t, false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.write("target.bin", old);
        const QByteArray bytes(c.size, 'x');
        // The source has to be written before the limit drops, as its 5000 or 200000 bytes are
        // past the 1000 allowed later.
        dir.write(QStringLiteral("source%1.bin").arg(c.size), bytes);
        QString error;
        {
            // Past the limit write() fails with EFBIG instead of raising SIGXFSZ.
            struct sigaction ignore {}, before {};
            // By default SIGXFSZ ends the process, which would take the whole test run down before
            // write() could report an error.
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &before);
            rlimit saved {};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            // Only the soft limit is lowered. The hard limit keeps its value, so an unprivileged
            // process may raise the soft one again afterwards.
            small.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &small);
            // The exception is caught here and kept as text, so that the limit and the signal
            // handler are put back before any check can leave the test.
            try {
                c.write(target, bytes);
            } catch (const std::exception &e) {
                error = pelvaro::test::ChainText(e);
            }
            // The limit goes back first, while SIGXFSZ is still ignored; only then does the
            // earlier handler return.
            setrlimit(RLIMIT_FSIZE, &saved);
            sigaction(SIGXFSZ, &before, nullptr);
        }
        // The expected text comes from strerror() instead of being written out, so the check does
        // not depend on the wording of the C library.
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << error.toStdString();
        EXPECT_FALSE(error.contains("Unknown error")) << error.toStdString();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // The filter keeps names that contain "target", so a leftover temporary file named after
        // the target would appear beside target.bin. The source files pass unnoticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name).filter("target"), QStringList{"target.bin"});
    }
}

// Missing parents are created along with the last folder. When a regular file stands in the way,
// the error must name the full folder asked for.
TEST(FileTools, ForceDirectoriesReportsTheFolder)
{
    ScratchDir dir;
    TFileTools::ForceDirectories(dir.file("a/b/c"));
    EXPECT_TRUE(QFileInfo(dir.file("a/b/c")).isDir());
    dir.write("file", "x");
    try {
        TFileTools::ForceDirectories(dir.file("file/sub"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // Only the start, with the folder, and the closing brackets are compared; the code and the
        // text between them are left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Directory %1 could not be created (Code ").arg(dir.file("file/sub"))));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("))")));
    }
}

// Pins what a listing leaves out: hidden files, everything under hidden folders, and a link to a
// folder, which is neither listed nor followed. Without that last rule base/x/b.jpg would turn up
// a second time as link/b.jpg.
TEST(FileList, RecursiveFoldersAndHidden)
{
    ScratchDir dir;
    dir.write("base/a.jpg", "a");
    dir.write("base/x/b.jpg", "b");
    dir.write("base/x/y/c.jpg", "c");
    dir.write("base/.hidden.jpg", "h");
    dir.write("base/.secret/d.jpg", "d");
    QFile::link(dir.file("base/x"), dir.file("base/link"));
    const QString base = dir.file("base");

    // The expected names are relative to the base folder, with "/" between the parts.
    struct Case { TFileList::Kind kind; bool recursive; QStringList expected; };
    const Case cases[] = {
        {TFileList::Kind::Files, true, {"a.jpg", "x/b.jpg", "x/y/c.jpg"}},
        {TFileList::Kind::Files, false, {"a.jpg"}},
        {TFileList::Kind::Folders, false, {"x"}},
        {TFileList::Kind::Folders, true, {"x"}}, // only direct sub-folders
    };
    for (const auto &c : cases) {
        TFileList list(base, c.kind, c.recursive);
        QStringList got = list.Items();
        // Sorting makes the comparison independent of the order in which the list returns its
        // entries.
        got.sort();
        EXPECT_EQ(got, c.expected) << int(c.kind) << c.recursive;
    }

    // the callback sees every folder before its entries
    QStringList folders;
    TFileList withCallback(base, TFileList::Kind::Files, true,
                           [&](TFileList &, const QString &folder) { folders << folder; });
    // The folders are compared as a sorted set: the base itself is reported too, each path ends in
    // a slash, and the hidden folder and the link get no call.
    folders.sort();
    EXPECT_EQ(folders, (QStringList{base + "/", base + "/x/", base + "/x/y/"}));

    try {
        TFileList missing(dir.file("nope"), TFileList::Kind::Files);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The message shows the folder with a slash added, although the path was passed without
        // one.
        EXPECT_EQ(e.Message(), QStringLiteral("Directory %1/ does not exist").arg(dir.file("nope")));
    }
}

// Deletion outside the registered folders, or through a link that leads out of them, must return
// false and touch nothing. The same links are then removed as plain entries, which is allowed
// because they lie inside the station folder.
TEST(FileTools, DeleteGuardRefuses)
{
    ScratchDir station;   // registered as a station folder by ScratchDir
    QTemporaryDir outside; // not registered
    ASSERT_TRUE(outside.isValid());
    QFile(outside.filePath("keep.txt")).open(QIODevice::WriteOnly);
    QDir().mkpath(outside.filePath("sub"));
    QFile(outside.filePath("sub/keep.txt")).open(QIODevice::WriteOnly);
    // This link makes paths that look as if they were inside the station resolve to the outside
    // folder; the one below does the same from one level deeper.
    ASSERT_TRUE(QFile::link(outside.path(), station.file("link")));
    QDir().mkpath(station.file("real"));
    ASSERT_TRUE(QFile::link(outside.filePath("sub"), station.file("real/sublink")));

    struct Case { QString path; };
    // Some rows name real places, the root and the user's home folder among them, so this test
    // relies on the guard deciding before anything is removed. Keep that in mind when changing the
    // guard or adding rows.
    const Case refused[] = {
        {QString()},
        {QStringLiteral("   ")},
        {QStringLiteral("/")},
        {QDir::homePath()},
        {QDir::homePath() + "/"},
        {outside.path()},
        {outside.filePath("keep.txt")},
        {outside.path() + "/*.*"},
        {station.file("link/sub")},        // through a link to outside
        {station.file("link/*.*")},        // the contents of a link's target
        {station.file("..")},
        {QStringLiteral("/proc")},         // a mount point
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(TFileTools::DeleteDirectory(c.path)) << c.path.toStdString();
    }
    EXPECT_FALSE(TFileTools::ClearDirectory(station.file("link")));
    EXPECT_FALSE(TFileTools::ClearDirectory(outside.path()));
    EXPECT_FALSE(TFileTools::DeleteMatching(station.file("link"), "*"));
    // A false result alone does not prove that nothing happened, so the files outside are checked
    // as well.
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("sub/keep.txt")));

    // A link inside the station folder is removed as a link; its target stays.
    EXPECT_TRUE(TFileTools::DeleteDirectory(station.file("real")));
    EXPECT_FALSE(QFileInfo::exists(station.file("real")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("sub/keep.txt")));
    EXPECT_TRUE(TFileTools::DeleteFile(station.file("link")));
    // isSymLink() looks at the entry itself, whereas exists() would follow a link to its target.
    EXPECT_FALSE(QFileInfo(station.file("link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
}

// Clearing empties a folder but keeps it, deleting removes the folder too, and a pattern removes
// just the matching names.
TEST(FileTools, DeleteAndClearInsideStationFolder)
{
    ScratchDir station;
    station.write("work/a.jpg", "a");
    station.write("work/sub/b.jpg", "b");
    station.write("work/.hidden", "h");
    EXPECT_TRUE(TFileTools::ClearDirectory(station.file("work")));
    EXPECT_TRUE(QFileInfo(station.file("work")).isDir());
    // The Hidden flag is needed here; without it a .hidden file left behind would not be noticed.
    EXPECT_TRUE(QDir(station.file("work")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // a pattern removes only what it matches
    station.write("work/IMG_0001.jpg", "a");
    station.write("work/IMG_0002.jpg", "b");
    station.write("work/c.jpg", "c");
    EXPECT_TRUE(TFileTools::DeleteMatching(station.file("work"), "IMG*"));
    EXPECT_EQ(QDir(station.file("work")).entryList(QDir::Files), QStringList{"c.jpg"});
    // A trailing slash still means the folder itself, not only its contents.
    EXPECT_TRUE(TFileTools::DeleteDirectory(station.file("work") + "/"));
    EXPECT_FALSE(QFileInfo::exists(station.file("work")));
    // False also stands for a folder that is no longer there, so a caller cannot tell a refusal
    // from a missing path by the result.
    EXPECT_FALSE(TFileTools::DeleteDirectory(station.file("work")));
}

// A name listed from disk is one entry, whatever characters it holds: only
// that entry goes, its siblings (an "autosave" folder among them) stay.
TEST(FileTools, DeleteDirectoryTakesWildcardCharactersLiterally)
{
    struct Case { const char *name; bool folder; };
    // Read as patterns, these names would hit the siblings: "?" matches a, b and f, "[a]" matches
    // a, and "*" matches everything. The rows with false show that DeleteDirectory also removes a
    // plain file.
    const Case cases[] = {
        {"*", true}, {"?", true}, {"[a]", true}, {"*.*", true},
        {"*", false}, {"?", false}, {"[a]", false},
    };
    const QStringList siblings = {"autosave", "a", "b", "x.y", "keep"};
    for (const auto &c : cases) {
        // A fresh folder for each row, so that entries lost in one row cannot hide a failure in
        // the next.
        ScratchDir temp;
        for (const QString &s : siblings)
            temp.write(s + "/inside.txt", "x");
        temp.write("f", "one-letter file");
        const QString name = QString::fromLatin1(c.name);
        if (c.folder)
            temp.write(name + "/inside.txt", "x");
        else
            temp.write(name, "x");
        EXPECT_TRUE(TFileTools::DeleteDirectory(temp.file(name))) << c.name;
        EXPECT_FALSE(QFileInfo(temp.file(name)).exists()) << c.name;
        QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        EXPECT_EQ(left, (QStringList{"a", "autosave", "b", "f", "keep", "x.y"})) << c.name;
        EXPECT_TRUE(QFileInfo::exists(temp.file("autosave/inside.txt"))) << c.name;
    }
    // A pattern is asked for by its own call.
    ScratchDir temp;
    for (const QString &s : siblings)
        temp.write(s + "/inside.txt", "x");
    // "?" matches the one-letter names a and b, and the match takes whole folders with their
    // contents.
    EXPECT_TRUE(TFileTools::DeleteMatching(temp.path(), "?"));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"autosave", "keep", "x.y"}));
    // "*.*" stands for every entry here, including names without a dot such as autosave and keep.
    EXPECT_TRUE(TFileTools::DeleteMatching(temp.path(), "*.*"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Names are taken literally, "link/.." means what the kernel makes of it, and a
// bind mount inside a station folder is a mount point like any other.
TEST(FileTools, DeleteGuardTakesPathsAsTheSystemDoes)
{
    ScratchDir station;
    station.write("photoA.jpg", "a");
    station.write("photoB.jpg", "b");
    station.write("photo?.jpg", "literal");
    // As a pattern this name would also match photoA.jpg and photoB.jpg, which must both survive.
    EXPECT_TRUE(TFileTools::DeleteFile(station.file("photo?.jpg")));
    EXPECT_EQ(QDir(station.path()).entryList(QDir::Files), QStringList({"photoA.jpg", "photoB.jpg"}));
    EXPECT_FALSE(TFileTools::DeleteFile(station.file("photo*.jpg")));  // no such file
    EXPECT_EQ(QDir(station.path()).entryList(QDir::Files).size(), 2);

    // "deep/link/.." is the parent of the link's target: outside the station.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QDir().mkpath(outside.filePath("target"));
    QFile(outside.filePath("keep.txt")).open(QIODevice::WriteOnly);
    QDir().mkpath(station.file("deep"));
    ASSERT_TRUE(QFile::link(outside.filePath("target"), station.file("deep/link")));
    // Shortening the text of the path would give station/deep, which is inside and allowed. The
    // kernel follows the link first and then goes up, which gives the outside folder, so the links
    // must be resolved before "..".
    EXPECT_FALSE(TFileTools::DeleteDirectory(station.file("deep/link/..")));
    EXPECT_FALSE(TFileTools::ClearDirectory(station.file("deep/link/..")));
    EXPECT_FALSE(TFileTools::DeleteFile(station.file("deep/link/../keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(station.file("deep/link")));

    // A bind mount of the same file system inside the station folder.
    QDir().mkpath(station.file("bound"));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("--bind"), outside.path(), station.file("bound")});
    // waitForFinished(-1) waits without a time limit and returns false if mount could not be
    // started. The checks above have already run when the test is skipped here.
    if (!mount.waitForFinished(-1) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        GTEST_SKIP() << "bind mounts need root and a mount namespace that allows them: "
                     << mount.readAllStandardError().constData();
    }
    // Source and mount point can share one device number, so comparing device numbers is not
    // enough to recognise this mount. The checks use EXPECT, not ASSERT, so that the umount below
    // still runs after a failure.
    EXPECT_FALSE(TFileTools::DeleteDirectory(station.file("bound")));
    EXPECT_FALSE(TFileTools::ClearDirectory(station.file("bound")));
    EXPECT_FALSE(TFileTools::ClearDirectory(station.path()));  // the mount stops the walk there
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    QProcess umount;
    // The unmount has to come before the end of the test, where the two temporary folders are
    // cleaned up.
    umount.start(QStringLiteral("umount"), {station.file("bound")});
    umount.waitForFinished(-1);
}

// 1000 bytes in the folder and 234 one level deeper give 1234, so file contents count and the
// folders' own sizes do not.
TEST(FileTools, DirectorySizeCountsEveryFileBelow)
{
    ScratchDir dir;
    dir.write("d/a", QByteArray(1000, 'a'));
    dir.write("d/x/b", QByteArray(234, 'b'));
    EXPECT_EQ(TFileTools::GetDirectorySize(dir.file("d")), 1234);
}

} // namespace

namespace {

// Covers two lookups that differ for a folder that is configured but absent: GetShellFolderPath
// returns an empty string, while GetSpecialFolder still returns the configured path.
TEST(FileTools, SpecialFoldersComeFromTheSessionsXdgFolders)
{
    ScratchDir dir;
    const QString home = dir.file("home");
    // Only Bilder and Schreibtisch are created. Musik and Dokumente stay missing on purpose, for
    // the rows that expect an empty shell path.
    QDir().mkpath(home + "/Bilder");
    QDir().mkpath(home + "/Schreibtisch");
    QDir().mkpath(dir.file("machine"));
    dir.write("home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
              "XDG_VIDEOS_DIR=\"relative/not/allowed\"\n");
    dir.write("machine/user-dirs.defaults", "# defaults\nDOCUMENTS=Dokumente\nTEMPLATES=/etc/absolute\n");
    // The variables must be set before the first lookup, or the folders of the real session would
    // be found instead of those in the scratch folder.
    EnvGuard homeEnv("HOME", home);
    EnvGuard config("XDG_CONFIG_HOME", home + "/.config");
    EnvGuard configDirs("XDG_CONFIG_DIRS", dir.file("machine"));
    EnvGuard data("XDG_DATA_HOME", dir.file("data"));

    struct Case { int id; const char *valueName; QString shell; QString special; };
    // XDG_DATA_HOME is returned by both calls although this test never creates that folder, unlike
    // the missing Musik. The last row pairs an unknown id with an unknown value name, and both
    // calls then return an empty string.
    const Case cases[] = {
        {TFileTools::sfDesktop, "Desktop", home + "/Schreibtisch", home + "/Schreibtisch"},
        {TFileTools::sfMyPictures, "My Pictures", home + "/Bilder", home + "/Bilder"},
        // configured but not there: the shell does not know it, the value names it
        {TFileTools::sfMyMusic, "My Music", QString(), home + "/Musik"},
        // not configured for the user: the machine's default below the home folder
        {TFileTools::sfPersonal, "Personal", QString(), home + "/Dokumente"},
        // a relative or absolute value where the format forbids it names nothing
        {TFileTools::sfMyVideo, "My Video", QString(), QString()},
        {TFileTools::sfTemplates, "Templates", QString(), QString()},
        {TFileTools::sfProfile, "", home, home},
        {TFileTools::sfAppData, "AppData", dir.file("data"), dir.file("data")},
        {0x7777, "Nonsense", QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TFileTools::GetShellFolderPath(c.id), c.shell) << c.valueName;
        EXPECT_EQ(TFileTools::GetSpecialFolder(c.id, QString::fromLatin1(c.valueName)), c.special) << c.valueName;
    }
    // the value may also carry the XDG name
    EXPECT_EQ(TFileTools::GetSpecialFolder(0x7777, QStringLiteral("PICTURES")), home + "/Bilder");
    EXPECT_EQ(TFileTools::GetAppDataDir(), dir.file("data"));
}

// The helper's path comes from the registry file. It must be absolute and executable, otherwise
// ExecuteElevatedAndWait throws and starts nothing; when it does run, its exit code is the return
// value.
TEST(FileTools, ElevationOnlyThroughAConfiguredHelper)
{
    ScratchDir dir;
    EnvGuard registryFile("PELVARO_REGISTRY_FILE", dir.file("registry.ini"));
    const QString marker = dir.file("ran");
    const QString program = dir.write("installer", "");
    // without a helper nothing runs
    try {
        TFileTools::ExecuteElevatedAndWait(program, {QStringLiteral("/S")});
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No elevation helper configured"))) << e.Message().toStdString();
    }
    // the helper gets the program and its arguments as its own arguments
    const QString helper = dir.write("helper", QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\nexit 7\n")
                                                   .arg(marker)
                                                   .toUtf8());
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString notExecutable = dir.write("plain", "#!/bin/sh\nexit 0\n");
    struct Case { QString helper; int exitCode; bool runs; };
    const Case cases[] = {
        {helper, 7, true},
        {QStringLiteral("helper"), 0, false},  // relative: refused
        {notExecutable, 0, false},             // not executable: refused
        {dir.file("missing"), 0, false},
    };
    for (const auto &c : cases) {
        // Removes the marker of an earlier row; otherwise the file left by the first row would
        // look as if a refused helper had run.
        QFile::remove(marker);
        {
            // The inner scope ends the TRegistry object before the setting is read back below.
            TRegistry registry(dir.file("registry.ini"));
            ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro"), true));
            registry.WriteString(QStringLiteral("ElevationHelper"), c.helper);
        }
        // ElevationHelper() returns the setting as it is, even for values that are refused; the
        // check happens when the helper is to be started.
        EXPECT_EQ(TFileTools::ElevationHelper(), c.helper);
        if (c.runs) {
            EXPECT_EQ(TFileTools::ExecuteElevatedAndWait(program, {QStringLiteral("/S"), QStringLiteral("a b")}),
                      c.exitCode);
            QFile f(marker);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // "a b" arrives as one argument, which shows that the list is not joined and split
            // again at spaces.
            EXPECT_EQ(QString::fromUtf8(f.readAll()), program + "|/S|a b|");
        } else {
            EXPECT_THROW(TFileTools::ExecuteElevatedAndWait(program, {}), Exception) << c.helper.toStdString();
            EXPECT_FALSE(QFile::exists(marker));
        }
    }
}

} // namespace

namespace {

// Returns "<missing>" when the file cannot be opened, so that a comparison fails visibly and a
// missing file is not mistaken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A date can be set on files and on folders, with backslashes and a trailing separator accepted in
// the path. Reading a folder's date gives an invalid QDateTime for a missing path and for a file.
TEST(FileTools, DirectoryDateAndSetFileDate)
{
    ScratchDir dir;
    EXPECT_FALSE(TFileTools::GetDirectoryDate(dir.file("missing")).isValid());
    const QString file = dir.write("sub/a.txt", "a");
    EXPECT_FALSE(TFileTools::GetDirectoryDate(file).isValid()) << "a file is not a folder";
    // The extra 250 ms reveal a date that was cut down to whole seconds on the way to the disk.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()).addMSecs(250);
    struct Case { QString path; QString asGiven; };
    const Case cases[] = {
        {dir.file("sub"), dir.file("sub")},
        {dir.file("sub"), dir.path() + "\\sub\\"},
        {file, dir.path() + "\\sub\\a.txt"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(TFileTools::SetFileDate(c.asGiven, when)) << c.asGiven.toStdString();
        EXPECT_EQ(QFileInfo(c.path).lastModified().toMSecsSinceEpoch(), when.toMSecsSinceEpoch()) << c.asGiven.toStdString();
    }
    // Still holds after the row that dates a.txt, because changing a file's time does not alter
    // the time of its folder.
    EXPECT_EQ(TFileTools::GetDirectoryDate(dir.path() + "\\sub").toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    EXPECT_FALSE(TFileTools::SetFileDate(dir.file("missing"), when));
    EXPECT_FALSE(TFileTools::SetFileDate(file, QDateTime()));
}

// One path that fails must not stop the rest: the file after the folder and the missing path is
// deleted in both modes, and only the result differs.
TEST(FileTools, DeleteFilesTriesEveryPath)
{
    ScratchDir dir;
    struct Case { const char *name; bool onlyExisting; bool expected; };
    const Case cases[] = {
        // the second path is a folder (never deleted here) or missing
        {"folder in the middle fails", false, false},
        {"folder in the middle skipped", true, true},
    };
    for (const auto &c : cases) {
        // Written anew in each round, since the round before has deleted a and c.
        const QString a = dir.write("a", "1");
        const QString b = dir.write("folder/keep", "2");
        const QString cFile = dir.write("c", "3");
        // With onlyExisting set, the folder is skipped just like the missing path and does not
        // spoil the result; without it, the call returns false.
        EXPECT_EQ(TFileTools::DeleteFiles({a, dir.file("folder"), dir.file("missing"), cFile}, c.onlyExisting), c.expected)
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(a)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(cFile)) << c.name;
        EXPECT_TRUE(QFileInfo::exists(b)) << c.name;
    }
    // outside the station's folders the guard refuses
    QTemporaryDir foreign;
    const QString outside = foreign.filePath("x");
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // onlyExisting does not soften the guard: this file exists, so refusing it counts as a
    // failure.
    EXPECT_FALSE(TFileTools::DeleteFiles({outside}, true));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // An empty list counts as success even when every path would have to exist.
    EXPECT_TRUE(TFileTools::DeleteFiles({}, false));
}

// Copy and move must build the same target tree, hidden files included, and create the target
// folder themselves. They differ only in whether the source files remain.
TEST(FileTools, CopyDirectoryCopiesAndMovesTheTree)
{
    for (const bool move : {false, true}) {
        ScratchDir dir;
        dir.write("src/a.jpg", "A");
        dir.write("src/deep/er/b.jpg", "B");
        dir.write("src/.hidden", "H");
        TFileTools::CopyDirectory(dir.path() + "\\src\\", dir.file("dst"), move);
        EXPECT_EQ(readAll(dir.file("dst/a.jpg")), "A") << move;
        EXPECT_EQ(readAll(dir.file("dst/deep/er/b.jpg")), "B") << move;
        EXPECT_EQ(readAll(dir.file("dst/.hidden")), "H") << move;
        EXPECT_EQ(QFileInfo::exists(dir.file("src/deep/er/b.jpg")), !move) << move;
        EXPECT_EQ(QFileInfo::exists(dir.file("src/a.jpg")), !move) << move;
    }
}

// A clash stops the operation with an exception and leaves both files of that name unchanged.
// Nothing is rolled back, so the target can hold part of the tree afterwards.
TEST(FileTools, CopyDirectoryNeverReplacesAFile)
{
    for (const bool move : {false, true}) {
        ScratchDir dir;
        dir.write("src/a.jpg", "new a");
        dir.write("src/z.jpg", "new z");
        dir.write("dst/z.jpg", "old z");
        try {
            TFileTools::CopyDirectory(dir.file("src"), dir.file("dst"), move);
            ADD_FAILURE() << "no error for an existing target, move " << move;
        } catch (const Exception &e) {
            // The wording is fixed only for copying, where the failing call is CopyFile; a move
            // may report the clash in other words.
            if (!move) {
                EXPECT_TRUE(e.Message().startsWith("TFileTools.CopyFile(")) << e.Message().toStdString();
            }
        }
        EXPECT_EQ(readAll(dir.file("dst/z.jpg")), "old z") << move;
        EXPECT_EQ(readAll(dir.file("src/z.jpg")), "new z") << move;
        // files before the clash are done (name order)
        EXPECT_EQ(readAll(dir.file("dst/a.jpg")), "new a") << move;
    }
}

// A rename that never replaces: a file or folder moves in one step to a free
// name; over an existing file, folder or dangling link it fails with EEXIST
// and both stay as they were.
TEST(FileTools, RenameNoReplaceNeverReplaces)
{
    ScratchDir dir;
    dir.write("a/bild.jpg", "a");
    dir.write("b.txt", "b");
    dir.write("c/bild.jpg", "c");
    ASSERT_TRUE(QFile::link(dir.file("gone"), dir.file("link")));
    // A test with exists() would call the name "link" free, because it follows the link to a
    // missing target. The answer has to come from the entry itself.
    for (const char *target : {"b.txt", "c", "link"}) {
        EXPECT_EQ(TFileTools::RenameNoReplace(dir.file("a"), dir.file(target)), EEXIST) << target;
        EXPECT_EQ(readAll(dir.file("a/bild.jpg")), "a") << target;
    }
    EXPECT_EQ(readAll(dir.file("b.txt")), "b");
    EXPECT_EQ(readAll(dir.file("c/bild.jpg")), "c");
    // The result is 0 or an errno value, not a bool, so success is the value that converts to
    // false.
    EXPECT_EQ(TFileTools::RenameNoReplace(dir.file("a"), dir.file("d")), 0);
    EXPECT_EQ(readAll(dir.file("d/bild.jpg")), "a");
    EXPECT_FALSE(QFileInfo::exists(dir.file("a")));
    // The folder moved to "d" just above, so the source is now missing and the result is ENOENT.
    EXPECT_EQ(TFileTools::RenameNoReplace(dir.file("a"), dir.file("e")), ENOENT);
}

// Looks up a relative name below a folder without regard to case and returns the full path with
// the spelling found on disk. An empty, absolute or dotted name gives an empty string. The two
// seite01 files need a file system that tells case apart.
TEST(FileTools, FindFileIgnoringCase)
{
    ScratchDir dir;
    dir.write("Vorlagen/Seite01.PNG", "1");
    dir.write("Vorlagen/seite01.png", "2");
    dir.write("Vorlagen/Rahmen.jpg", "3");
    dir.write("Ebene/Tief/Bild.PNG", "4");
    struct Case { QString name; QString expected; };
    // "VORLAGEN/SEITE01.png" matches neither file exactly, so name order decides, and the capital
    // S of Seite01.PNG sorts before the small one. The row with "/./" would lead to an existing
    // file if the dot were simply dropped, yet it is refused.
    const Case cases[] = {
        {"vorlagen/seite01.png", "Vorlagen/seite01.png"},   // exact last element wins
        {"VORLAGEN/SEITE01.png", "Vorlagen/Seite01.PNG"},   // else the first in name order
        {"vorlagen\\rahmen.JPG", "Vorlagen/Rahmen.jpg"},
        {"ebene/tief/bild.png", "Ebene/Tief/Bild.PNG"},
        {"Vorlagen", "Vorlagen"},
        {"vorlagen/missing.png", ""},
        {"../Vorlagen/Rahmen.jpg", ""},
        {"vorlagen/./rahmen.jpg", ""},
        {"/etc/passwd", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString found = TFileTools::FindFileIgnoringCase(dir.path(), c.name);
        EXPECT_EQ(found, c.expected.isEmpty() ? QString() : dir.path() + '/' + c.expected) << c.name.toStdString();
    }
}

} // namespace

}  // namespace tst_filetools
