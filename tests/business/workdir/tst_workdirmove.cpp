// Moving and changing the working directory in scratch folders: what moves,
// what the settings name afterwards, refused targets and too little space,
// overlapping pairs, links, a copy failing under a file-size limit, and a
// helper process killed at chosen steps (every saved file whole where
// "user.zip" points).

#include "business/settings/tst_settingssupport.h"

#include "business/settings/ukioskusersettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "business/workdir/uapplicationworkingdirectorychanger.h"
#include "business/workdir/uapplicationworkingdirectorycontentmover.h"
#include "system/files/ufiletools.h"
#include "system/platform/ufreespace.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace tst_workdirmove {

using namespace pelvaro;
using namespace pelvaro::test;

// The text may hold a placeholder such as "%homedir%", which lets the tests pass both stored and
// literal paths.
TWorkingDirectoryUserSettings Dir(const QString &text)
{
    TWorkingDirectoryUserSettings d;
    d.SetText(text);
    return d;
}

// Every file below a folder with its bytes (a link as "-> target", never
// followed), by relative name.
using TContents = std::map<QString, QByteArray>;
// Folders themselves are not entered, so an empty one leaves no trace in the result and has to be
// checked on its own. A folder that does not exist gives an empty map, just like one without
// files.
TContents Contents(const QString &folder)
{
    namespace fs = std::filesystem;
    TContents out;
    // With the error code the walk ends on a failure instead of throwing, which is what makes a
    // missing root harmless here.
    std::error_code error;
    const fs::path root(QFile::encodeName(folder).toStdString());
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().lexically_relative(root).string()));
        // Asks about the entry itself and not about what it points to. A link to a file would
        // otherwise be read as a regular file, and a link turned into a copy would go unnoticed.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            out[name] = "-> " + QByteArray::fromStdString(fs::read_symlink(it->path()).string());
        } else if (fs::is_regular_file(status)) {
            QFile f(QFile::decodeName(QByteArray::fromStdString(it->path().string())));
            f.open(QIODevice::ReadOnly);
            out[name] = f.readAll();
        }
    }
    return out;
}

// A readable difference for the failure message.
std::string Difference(const TContents &got, const TContents &expected)
{
    std::string text;
    // Two passes are needed: this one finds what is missing or differs, the one over the actual
    // files finds what should not be there.
    for (const auto &[name, bytes] : expected) {
        const auto it = got.find(name);
        if (it == got.end())
            text += " missing " + name.toStdString();
        else if (it->second != bytes)
            text += " differs " + name.toStdString() + " (" + std::to_string(it->second.size()) + " bytes)";
    }
    for (const auto &[name, bytes] : got)
        if (!expected.count(name))
            text += " extra " + name.toStdString();
    return text;
}

// A macro, so that a failure is reported at the line of the test. The folder is read once, but the
// expected value is evaluated again for the message. A braced list with commas passed as that
// value needs parentheses of its own, or the preprocessor splits it into several arguments.
#define EXPECT_CONTENTS(folder, expected) \
    do { \
        const TContents got_ = Contents(folder); \
        EXPECT_TRUE(got_ == (expected)) << Difference(got_, expected); \
    } while (0)

// Creates the parent folders as needed. The assertion leaves this function but not the calling
// test, and it requires the return type to be void.
void Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test a demo station with a filled working directory and a target that does not exist
// yet. The expected files are kept in "saved", in the form Contents delivers, so that one
// comparison covers names, bytes and links.
class WorkingDirectoryMove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        work = station.home() + "/work";
        target = station.scratch() + "/neu";
        // An installed plug-in without an entry of its own: its data live below the working directory.
        const QString plugin = station.programDir() + "/plugins/kalender";
        QDir().mkpath(plugin);
        // An empty file is enough; opening it for writing creates it.
        QFile so(plugin + "/kalender.so");
        so.open(QIODevice::WriteOnly);
        PackEntry(plugin + "/system.zip", "system.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin version=\"1\"><id>kalender</id><name>Kalender</name></plugin>");
        Prepare();
    }
    // Some tests install a query that refers to their local variables, so it must not outlive
    // them.
    void TearDown() override { Services::SetFreeSpaceQuery(nullptr); }

    // The working directory's content and "user.zip" as at the start.
    void Prepare(int files = 6, int size = 64 * 1024)
    {
        // Tests that loop over kill steps call this again, so it clears whatever an aborted move
        // left: both folders and the record of the move. Without that, the next round would start
        // from the remains of the last one.
        QDir(work).removeRecursively();
        QDir(target).removeRecursively();
        QFile::remove(station.home() + "/workdirmove.xml");
        station.put("user", TestStation::demoSource("user"));
        // The fixed seed gives the same bytes in every call, so a failure can be repeated.
        QRandomGenerator random(4711);
        saved.clear();
        for (int i = 0; i < files; ++i) {
            // The index is added to the size so that no two files are equally long: Prepare(2,
            // 1000) makes files of 1000 and 1001 bytes.
            QByteArray bytes(size + i, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            // Even numbers go to projekt0 and odd ones to projekt1, so the files are spread over
            // two subfolders.
            const QString name = QStringLiteral("projekt%1/seite%2.bin").arg(i % 2).arg(i);
            Write(work + "/save/" + name, bytes);
            saved[name] = bytes;
        }
        // Not entered in "saved", since Contents does not list folders; the move test looks for it
        // separately.
        QDir().mkpath(work + "/save/leer");
        QFile::link("../projekt0/seite0.bin", work + "/save/projekt1/verweis");
        // Points out of the working directory. A mover that followed it would copy the system's
        // files or, worse, delete them with the sources.
        QFile::link("/etc", work + "/save/system");
        saved["projekt1/verweis"] = "-> ../projekt0/seite0.bin";
        saved["system"] = "-> /etc";
        // These files lie outside the save folder and are not entered in "saved". The temporary
        // ones must not turn up at the target.
        Write(work + "/temp/offen.tmp", "t");
        Write(work + "/update/paket.zip", "u");
        Write(work + "/plugins/kalender/save/kalender.xml", "<k/>");
        Write(work + "/plugins/kalender/temp/bild.jpg", "j");
        // Created last, when the stored settings and the folders are in place. It replaces the
        // previous object, so a changer made before another call of Prepare must not be used after
        // it.
        user = CreateSettings<TKioskUserSettings>();
    }

    // Reads the stored settings and not the object in memory, because a restart would go by the
    // stored ones. The placeholder is left unexpanded, so the start value reads "%homedir%/work".
    // The 18 is the length of the opening tag.
    QString StoredWorkingDirectory() const
    {
        const QByteArray xml = station.stored("user");
        const qsizetype from = xml.indexOf("<workingdirectory>") + 18;
        return QString::fromUtf8(xml.mid(from, xml.indexOf("</workingdirectory>") - from));
    }

    TestStation station;
    QString work;
    QString target;
    TContents saved;
    std::unique_ptr<TKioskUserSettings> user;
};

TEST_F(WorkingDirectoryMove, MovesTheSavedDataAndNamesTheNewFolderBeforeDeleting)
{
    TApplicationWorkingDirectoryChanger changer(*user);
    QList<int> progress;
    changer.OnProgress = [&](TApplicationWorkingDirectoryChanger &, int percent) { progress << percent; };
    QStringList steps;
    // The callback runs in the middle of Execute, so the checks inside it see the state a crash at
    // that step would leave behind.
    changer.OnStep = [&](const QString &step) {
        steps << step;
        // Until the copies are saved in the settings the old folder is whole and named.
        if (step == "copied") {
            EXPECT_EQ(StoredWorkingDirectory(), "%homedir%/work");
        }
        if (step == "saved") {
            EXPECT_EQ(StoredWorkingDirectory(), target);
            EXPECT_CONTENTS(work + "/save", saved);
        }
    };
    ASSERT_TRUE(changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, Dir(target)));
    EXPECT_EQ(changer.Error(), ceNone);
    // This order is what protects the data: the copies are complete before the settings name them,
    // and the settings are stored before the sources go. Swapping any two of the last three
    // working steps would leave a moment in which the stored path names an incomplete folder.
    EXPECT_EQ(steps, QStringList({"removed temp", "copied", "saved", "sources deleted", "done"}));

    EXPECT_CONTENTS(target + "/save", saved);
    EXPECT_TRUE(QFileInfo(target + "/save/leer").isDir());
    EXPECT_TRUE(QFileInfo(target + "/save/system").isSymLink()); // a link stays a link, never followed
    // The one file is kalender.xml; the plug-in's data moved along although its folder is not part
    // of the save folder.
    EXPECT_EQ(Contents(target + "/plugins/kalender/save").size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(target + "/temp"));
    EXPECT_FALSE(QFileInfo::exists(target + "/plugins/kalender/temp"));
    EXPECT_FALSE(QFileInfo::exists(work)) << "nothing was left in the old folder";

    EXPECT_EQ(user->WorkingDirectory.Text(), target);
    // The plug-in had no entry before. The move has to give it one that names its folder below the
    // new working directory.
    ASSERT_TRUE(user->Plugins.HasPluginSetting("kalender"));
    EXPECT_EQ(user->Plugins.GetPluginSetting("kalender")->WorkingDirectory.Text(), target + "/plugins/kalender");
    EXPECT_EQ(StoredWorkingDirectory(), target);
    ASSERT_FALSE(progress.isEmpty());
    // Equal values in a row are allowed, a step back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 100);
}

TEST_F(WorkingDirectoryMove, ANewFolderOutsideTheStationJoinsTheDeleteGuard)
{
    QTemporaryDir outside; // not one of the station's folders
    const QString to = outside.path() + "/station";
    // Makes sure that the permission seen after the move comes from the move and was not there
    // before.
    ASSERT_FALSE(TFileTools::IsDeletable(to + "/temp"));
    TApplicationWorkingDirectoryChanger changer(*user);
    ASSERT_TRUE(changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, Dir(to)));
    EXPECT_TRUE(TFileTools::IsDeletable(to + "/temp"));
    EXPECT_CONTENTS(to + "/save", saved);
    // The permission is kept outside this test's objects, so it is taken back before the temporary
    // folder goes.
    TFileTools::RemoveDeletableRoot(to);
}

TEST_F(WorkingDirectoryMove, ChangeCopiesNothingAndPointsEveryPluginBelowTheNewFolder)
{
    auto own = std::make_unique<TPluginConcreteUserSettings>();
    own->Id = "kalender";
    // A folder outside the working directory. The change overrides even such a choice and points
    // the plug-in to the new folder.
    own->WorkingDirectory.SetText(station.scratch() + "/kalender-eigen");
    user->Plugins.Add(std::move(own));
    const auto before = Contents(work);
    TApplicationWorkingDirectoryChanger changer(*user);
    ASSERT_TRUE(changer.Execute(TApplicationWorkingDirectoryChanger::mdChange, Dir(target)));
    // The whole folder is compared, temporary files included: unlike a move, a change does not
    // clear them first.
    EXPECT_CONTENTS(work, before);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(Contents(target).empty());
    EXPECT_EQ(user->Plugins.GetPluginSetting("kalender")->WorkingDirectory.Text(), target + "/plugins/kalender");
    EXPECT_EQ(user->WorkingDirectory.Text(), target);
}

TEST_F(WorkingDirectoryMove, RefusedTargetsTouchNothing)
{
    QFile::link(work, station.scratch() + "/verknuepft");
    struct Case { QString to; TApplicationWorkingDirectoryChangeError error; };
    const Case cases[] = {
        {station.scratch() + "/verknuepft", ceDirectoryNotChanged}, // a link of the current folder
        {station.home() + "//work/", ceDirectoryNotChanged},        // another spelling of it
        {"%homedir%/work", ceDirectoryNotChanged},
        {work + "/neu", ceDirectoryUnderExisting},
        {station.scratch() + "/verknuepft/neu", ceDirectoryUnderExisting},
        {station.programDir().toUpper() == station.programDir() ? QString() : station.programDir().toUpper(),
         ceCustomDirectoryWithSystemName},
    };
    // Includes the files in temp, so the comparison also shows that a target is refused before the
    // move clears anything.
    const auto before = Contents(work);
    for (const Case &c : cases) {
        // The last case needs a program folder whose upper-case spelling differs. Where it is the
        // same, the entry is empty and there is nothing to try.
        if (c.to.isEmpty())
            continue;
        TApplicationWorkingDirectoryChanger changer(*user);
        EXPECT_FALSE(changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, Dir(c.to))) << c.to.toStdString();
        EXPECT_EQ(changer.Error(), c.error) << c.to.toStdString();
        EXPECT_CONTENTS(work, before);
        EXPECT_EQ(user->WorkingDirectory.Text(), "%homedir%/work");
    }
    EXPECT_EQ(StoredWorkingDirectory(), "%homedir%/work");
}

TEST_F(WorkingDirectoryMove, TooLittleSpaceCopiesAndDeletesNoSavedFile)
{
    // No page files, so the large file below decides the sum almost alone.
    Prepare(0);
    {
        QFile big(work + "/save/gross.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(100 * 1000 * 1000)); // sparse: only its size counts
    }
    std::vector<QString> asked;
    Services::SetFreeSpaceQuery([&](const QString &path) -> std::optional<std::uint64_t> {
        asked.push_back(path);
        // More than the 100 MB of data but less than the 110 MB needed with the ten percent on
        // top. A check against the bare size would let this move start.
        return 105 * 1000 * 1000;
    });
    TApplicationWorkingDirectoryChanger changer(*user);
    EXPECT_FALSE(changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, Dir(target)));
    EXPECT_EQ(changer.Error(), ceNotEnoughSpace);
    ASSERT_FALSE(asked.empty());
    // The space that counts is that of the target's file system, so the target has to be the path
    // asked about, even while it does not exist.
    EXPECT_TRUE(asked.front().startsWith(target)) << asked.front().toStdString();
    EXPECT_EQ(QFileInfo(work + "/save/gross.bin").size(), 100 * 1000 * 1000);
    EXPECT_FALSE(QFileInfo::exists(target + "/save"));
    EXPECT_FALSE(QFileInfo::exists(work + "/temp")); // already gone, as before the copy
    EXPECT_EQ(user->WorkingDirectory.Text(), "%homedir%/work");
    EXPECT_EQ(StoredWorkingDirectory(), "%homedir%/work");
}

TEST_F(WorkingDirectoryMove, SpaceOfTenPercentAboveTheDataIsEnough)
{
    Prepare(2, 1000);
    TApplicationWorkingDirectoryContentMover mover;
    mover.AddDirectory(work + "/save", target + "/save");
    mover.AddDirectory(work + "/plugins/kalender/save", target + "/k");
    // Captured by reference, so the same query gives a new answer for the second run.
    std::uint64_t free = 0;
    Services::SetFreeSpaceQuery([&](const QString &) -> std::optional<std::uint64_t> { return free; });
    // Files, and a link's size is the length of what it names (as du -sb counts).
    const std::int64_t sum = 1000 + 1001 + 4 + QByteArray("../projekt0/seite0.bin").size() + QByteArray("/etc").size();
    // The sum is 1000 + 1001 + 4 + 22 + 4 = 2031 bytes. Ten percent more is 2234.1, rounded up
    // 2235, so 2234 is one byte short and 2235 is just enough.
    free = std::uint64_t(std::ceil(double(sum) * 1.1)) - 1;
    // The result is true when the space does not suffice and false when the move went through, so
    // it must not be read as success.
    EXPECT_TRUE(mover.Execute());
    EXPECT_EQ(mover.TotalSize(), sum);
    EXPECT_CONTENTS(work + "/save", saved);
    free = std::uint64_t(std::ceil(double(sum) * 1.1));
    // The same mover runs again: the refused attempt has kept its pairs and changed nothing in the
    // sources.
    EXPECT_FALSE(mover.Execute());
    EXPECT_CONTENTS(target + "/save", saved);
    EXPECT_FALSE(QFileInfo::exists(work + "/save"));
}

TEST(WorkingDirectoryMover, RefusesOverlappingPairs)
{
    ScratchDir dir;
    QDir().mkpath(dir.file("a/sub"));
    QDir().mkpath(dir.file("b"));
    QFile::link(dir.file("a"), dir.file("link"));
    struct Case { QString source, target; };
    // Covers the same folder, one inside the other in both directions, a link, another spelling,
    // and a target that does not exist yet below a folder reached through a link.
    const Case cases[] = {
        {dir.file("a"), dir.file("a")},      {dir.file("a"), dir.file("a/sub/new")},
        {dir.file("a/sub"), dir.file("a")},  {dir.file("a"), dir.file("link")},
        {dir.file("a"), dir.path() + "//a/./"}, {dir.file("link/sub"), dir.file("a/sub/x")},
    };
    for (const Case &c : cases) {
        // A new mover for each case, so that a refusal can come only from the pair itself and not
        // from one added earlier.
        TApplicationWorkingDirectoryContentMover mover;
        EXPECT_THROW(mover.AddDirectory(c.source, c.target), std::exception) << c.target.toStdString();
    }
    TApplicationWorkingDirectoryContentMover mover;
    // This pair is accepted and stays in the list; the next two are fine in themselves and fail
    // because they overlap with it.
    mover.AddDirectory(dir.file("a/sub"), dir.file("b/sub"));
    EXPECT_THROW(mover.AddDirectory(dir.file("b"), dir.file("c")), std::exception); // the first pair's target
    EXPECT_THROW(mover.AddDirectory(dir.file("d"), dir.file("a")), std::exception); // the first pair's source
    mover.AddDirectory(dir.file("a2"), dir.file("b2")); // /a2 is not inside /a
}

namespace {

// How the helper process ended. The exit code means something only when it did not crash.
struct HelperRun
{
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

// Runs the move in a process of its own, because the kill and the file-size limit would otherwise
// hit the test program. The arguments go by position: program file, scratch folder, target, the
// step to be killed at or "none", and the limit in bytes if there is one.
HelperRun RunHelper(const TestStation &station, const QString &to, const QString &kill, const QString &sizeLimit = {})
{
    QProcess helper;
    QStringList args{station.programDir() + "/pelvaro", station.scratch(), to, kill};
    if (!sizeLimit.isEmpty())
        args << sizeLimit;
    helper.start(buildDir() + "/tests/business/workdir/workdirmoveloop/workdir_move_helper", args);
    // Waits without a time limit, so a large copy on a slow machine does not fail the test.
    EXPECT_TRUE(helper.waitForFinished(-1));
    // Standard output comes first, whatever order the two streams were written in, so a test can
    // check how the text begins.
    return {helper.exitStatus() == QProcess::CrashExit, helper.exitCode(),
            QString::fromUtf8(helper.readAllStandardOutput() + helper.readAllStandardError())};
}

} // namespace

TEST_F(WorkingDirectoryMove, ACopyFailingUnderAFileSizeLimitKeepsTheSourcesAndTheSettings)
{
    // Files of about 400 KB stay below the limit of 1 MiB and can be copied; the one of 2 MiB
    // added next cannot.
    Prepare(3, 400 * 1024);
    Write(work + "/save/projekt1/zgross.bin", QByteArray(2 * 1024 * 1024, 'g'));
    saved["projekt1/zgross.bin"] = QByteArray(2 * 1024 * 1024, 'g');
    const HelperRun run = RunHelper(station, target, "none", QString::number(1024 * 1024));
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("TApplicationWorkingDirectoryContentMover.CopyFiles")) << run.output.toStdString();
    // The system's own text for a write beyond the limit, which shows that the move failed for the
    // intended reason.
    EXPECT_TRUE(run.output.contains("File too large")) << run.output.toStdString();
    EXPECT_CONTENTS(work + "/save", saved);
    EXPECT_EQ(StoredWorkingDirectory(), "%homedir%/work");
    // Copies under way carry this ending, and the failed one must have been removed. A target
    // folder that does not exist gives an empty map and passes too.
    for (const auto &[name, bytes] : Contents(target))
        EXPECT_FALSE(name.endsWith(".moving")) << name.toStdString();
}

TEST_F(WorkingDirectoryMove, KilledAtAnyStepEverySavedFileIsWholeWhereTheSettingsPoint)
{
    struct Case { QString step; bool namesNew; };
    // The stored path changes with the step "saved": up to "copied" the old folder is named, from
    // then on the new one.
    const Case cases[] = {{"copy:1", false}, {"copy:4", false}, {"copied", false}, {"saved", true},
                          {"sources deleted", true}};
    for (const Case &c : cases) {
        Prepare(8, 256 * 1024);
        const HelperRun run = RunHelper(station, target, c.step);
        // If the helper ended normally, the step was not reached and the checks below would prove
        // nothing, so the test stops here.
        ASSERT_TRUE(run.crashed) << c.step.toStdString() << ": " << run.output.toStdString();
        const QString named = StoredWorkingDirectory();
        EXPECT_EQ(named, c.namesNew ? target : QStringLiteral("%homedir%/work")) << c.step.toStdString();
        // Resolves the placeholder just as the station would, and so leads to the folder that a
        // restart would use.
        const QString folder = Dir(named).GetSaveDirectory();
        SCOPED_TRACE(c.step.toStdString() + " in " + folder.toStdString());
        EXPECT_CONTENTS(folder, saved);
    }
    // A move killed half-way is run again to its end, leaving no temporary file.
    Prepare(8, 256 * 1024);
    ASSERT_TRUE(RunHelper(station, target, "copy:4").crashed);
    // Without another Prepare in between: this run meets the partial copies and the record of the
    // killed one.
    const HelperRun again = RunHelper(station, target, "none");
    EXPECT_TRUE(again.output.startsWith("result 1 ceNone")) << again.output.toStdString();
    EXPECT_CONTENTS(target + "/save", saved);
    EXPECT_EQ(StoredWorkingDirectory(), target);
}

// The next start (or move) finds what a killed move left and finishes it when
// "user.zip" already names the new folder, else takes the copies back: one
// complete folder remains, the other holds nothing of the move, and the log
// says which.
TEST_F(WorkingDirectoryMove, AKilledMoveIsFinishedOrUndoneNextTime)
{
    struct Case { QString step; bool finished; };
    const Case cases[] = {{"copy:1", false}, {"copy:5", false}, {"copied", false}, {"saved", true},
                          {"sources deleted", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        Prepare(8, 256 * 1024);
        ASSERT_TRUE(RunHelper(station, target, c.step).crashed);
        // The helper changed the stored settings from another process, so the object made by
        // Prepare may be out of date.
        auto reloaded = CreateSettings<TKioskUserSettings>();
        const QString journal = TApplicationWorkingDirectoryChanger::MoveJournalFile(*reloaded);
        // The record has to exist at each of these steps, even after the sources are deleted,
        // since it is what the next start goes by.
        ASSERT_TRUE(QFileInfo::exists(journal));
        const QString line = TApplicationWorkingDirectoryChanger::FinishInterruptedMove(*reloaded);
        EXPECT_TRUE(line.startsWith("Interrupted move of the working directory from %homedir%/work to " + target
                                    + (c.finished ? " finished" : " undone")))
            << line.toStdString();
        QFile log(TLogFile::Instance().GetFileName());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(line));
        EXPECT_FALSE(QFileInfo::exists(journal));
        // Finishing keeps the new folder and undoing keeps the old one; the other must hold no
        // files, though empty folders would not show in this comparison.
        const QString kept = c.finished ? target : work;
        const QString gone = c.finished ? work : target;
        EXPECT_CONTENTS(kept + "/save", saved);
        EXPECT_CONTENTS(kept + "/plugins/kalender/save", (TContents{{"kalender.xml", "<k/>"}}));
        EXPECT_CONTENTS(gone, TContents{});
        EXPECT_EQ(StoredWorkingDirectory(), c.finished ? target : QStringLiteral("%homedir%/work"));
        // A second call finds no record and returns an empty text, so calling it at each start
        // does no harm.
        EXPECT_TRUE(TApplicationWorkingDirectoryChanger::FinishInterruptedMove(*reloaded).isEmpty())
            << "nothing left to do";
    }
}

// A record that does not parse is kept aside and changes nothing.
TEST_F(WorkingDirectoryMove, ADamagedMoveRecordChangesNothing)
{
    ASSERT_TRUE(RunHelper(station, target, "copy:3").crashed);
    auto reloaded = CreateSettings<TKioskUserSettings>();
    const QString journal = TApplicationWorkingDirectoryChanger::MoveJournalFile(*reloaded);
    // Cut off in the middle of an attribute, as after a write that broke off, so neither folder
    // can be read from it.
    Write(journal, "<workdirmove from=");
    // The partial copies at the target. Without a readable record they are neither completed nor
    // deleted.
    const TContents before = Contents(target);
    const QString line = TApplicationWorkingDirectoryChanger::FinishInterruptedMove(*reloaded);
    EXPECT_TRUE(line.contains("damaged")) << line.toStdString();
    // Renamed rather than deleted, so it stays available for a look while the next start is no
    // longer held up by it.
    EXPECT_TRUE(QFileInfo::exists(journal + ".defect"));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_CONTENTS(work + "/save", saved);
    EXPECT_CONTENTS(target, before);
}

}  // namespace tst_workdirmove
