/*
 * Checks the daily log file: the form of a line, the file it lands in, retries after a failure,
 * and the clean-up of old files. The fixture builds a scratch station and replaces the clock, the
 * program path and the application-data folder, so that file names and time stamps are known
 * beforehand. Tests move time by assigning m_now and then read the files back from disk. Because
 * these settings and the log object belong to the whole process, the fixture's destructor resets
 * them for the next test.
 */
#include "printers.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include <vector>

namespace tst_logfile {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

// A station installed in <scratch>/bin with its application data in <scratch>/data,
// so its home is <scratch>/data/bin.kiosk and its log <scratch>/data/bin.kiosk/log.
class LogFileTest : public ::testing::Test
{
protected:
    // The guard needs the path of m_dir, which works because m_dir is declared first and so is
    // constructed first.
    LogFileTest() : m_xdg("XDG_DATA_HOME", m_dir.file("data"))
    {
        QDir().mkpath(m_dir.file("bin"));
        // The current directory is a folder of its own, apart from the program and the data, so a
        // file written to a relative path by mistake would show up there.
        QDir().mkpath(m_dir.file("work"));
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.file("work"));
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        // The no-home mode is remembered once found, so an answer from an earlier test has to be
        // dropped.
        Platform::ResetNoHomeDirModeForTests();
        // The clock reads m_now at each call, so assigning it is enough to change the time. The
        // function holds this and must be removed before the fixture goes.
        Services::SetClock([this] { return m_now; });
        TLogFile::Instance().SetDebugEnabled(false);
    }
    // The body runs before the members are destroyed, so the clock is unhooked and the current
    // directory has left the scratch folder while m_dir still exists.
    ~LogFileTest() override
    {
        Services::SetClock(nullptr);
        Services::SetSleeper(nullptr);
        Platform::SetProgramFilePathOverride(QString());
        QDir::setCurrent(m_oldCwd);
        Platform::ResetNoHomeDirModeForTests();
        TLogFile::Instance().SetDebugEnabled(false);
    }

    QString logDir() const { return m_dir.file("data/bin.kiosk/log"); }
    // Splits at CR LF and nothing else, so a line that ended in a bare LF would stick to the next
    // and upset the counts. A file that cannot be opened gives an empty list, which the size
    // checks then report.
    static QStringList lines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        // The text ends with CR LF, so the split leaves an empty last piece that is not a line.
        // One such piece is removed; further empty lines stay visible.
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // Lists the files below a folder with paths relative to it, such as sub/pelvaro20261206.log.
    // Empty folders do not appear, and a missing folder gives an empty list.
    static QStringList filesBelow(const QString &dir)
    {
        QStringList out;
        QDir base(dir);
        for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (fi.isDir()) {
                for (const QString &sub : filesBelow(fi.absoluteFilePath()))
                    out << fi.fileName() + u'/' + sub;
            } else {
                out << fi.fileName();
            }
        }
        return out;
    }

    ScratchDir m_dir;
    // Declared after m_dir, and therefore also destroyed before it.
    EnvGuard m_xdg;
    QString m_oldCwd;
    QDateTime m_now{QDate(2026, 12, 13), QTime(14, 5, 3)};
};

TEST_F(LogFileTest, LineFormatPerLevel)
{
    struct Case { TLogLevel level; const char *column; };
    // The level is padded to 11 characters, the length of Information, so the messages line up.
    const Case cases[] = {
        {TLogLevel::Error, "Error      "},
        {TLogLevel::Warning, "Warning    "},
        {TLogLevel::Information, "Information"},
        {TLogLevel::Debug, "Debug      "},
    };
    // Debug lines are off in the fixture; without this the fourth line would be missing.
    TLogFile::Instance().SetDebugEnabled(true);
    for (const auto &c : cases)
        TLogFile::Instance().Log(QStringLiteral("message"), c.level);

    const QString file = logDir() + QStringLiteral("/pelvaro20261213.log");
    EXPECT_EQ(TLogFile::Instance().GetFileName(), file);
    const QStringList got = lines(file);
    ASSERT_EQ(got.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.at(i), QStringLiteral("13.12.2026 14:05:03   ") + QString::fromLatin1(cases[i].column)
                                 + QStringLiteral("   message"));
    // every line ends with CR LF
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Reads the raw bytes, since lines() has already taken the line ends away.
    EXPECT_TRUE(raw.readAll().endsWith("   message\r\n"));
}

// A message from outside cannot forge or break a line of the log.
TEST_F(LogFileTest, LineBreaksAndControlCharactersAreEscaped)
{
    // Holds what could fake a second entry or steer a terminal: CR LF followed by a complete false
    // line, a zero character and an escape sequence.
    const QString forged = QStringLiteral("photo.jpg\r\n13.12.2026 14:05:03   Information   Order sent") + QChar(0)
        + QStringLiteral("end\x1b[2J\tC:\\Bilder");
    LogError(forged);
    const QStringList got = lines(logDir() + QStringLiteral("/pelvaro20261213.log"));
    ASSERT_EQ(got.size(), 1);
    // CR, LF, the zero character and the escape character come out as visible codes, so all stays
    // one line. The tab and the backslashes of the path pass unchanged.
    EXPECT_EQ(got.at(0), QStringLiteral("13.12.2026 14:05:03   Error         photo.jpg\\r\\n13.12.2026 14:05:03   "
                                        "Information   Order sent\\0end\\x1b[2J\tC:\\Bilder"));
}

TEST_F(LogFileTest, DebugOffWritesNoFolderAndNoFile)
{
    TLogFile::Instance().Log(QStringLiteral("hidden"), TLogLevel::Debug);
    // The level is checked before any folder is made, so not even the home directory appears.
    EXPECT_FALSE(QFileInfo::exists(logDir()));
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("data/bin.kiosk")));
}

TEST_F(LogFileTest, LineAfterMidnightGoesIntoTheNewDaysFile)
{
    // The two lines are two seconds apart but on different days. The file is chosen from the time
    // of the line, so the one opened for the 13th must not be used again.
    m_now = QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59));
    LogInfo(QStringLiteral("before"));
    m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1));
    LogInfo(QStringLiteral("after"));
    const QStringList first = lines(logDir() + QStringLiteral("/pelvaro20261213.log"));
    const QStringList second = lines(logDir() + QStringLiteral("/pelvaro20261214.log"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(first.first().endsWith(QStringLiteral("before")));
    EXPECT_TRUE(second.first().startsWith(QStringLiteral("14.12.2026 00:00:01")));
}

// The log stays open between lines; whatever happens to the file, its folder or
// what names it between two lines, the second line lands in the file the name
// shows then, and nothing written before is touched.
TEST_F(LogFileTest, LineAfterTheFileChangedLandsInTheNamedFile)
{
    struct Case
    {
        const char *what;
        std::function<void()> change;
        const char *secondFile; // below the scratch folder
        const char *firstFile;  // where the first line is afterwards, empty when gone
    };
    // In the last case the program is bin/kasse. The .kiosk ending belongs to the station program,
    // so the home becomes data/bin and the file name begins with kasse.
    const Case cases[] = {
        {"removed", [this] { QFile::remove(logDir() + QStringLiteral("/pelvaro20261213.log")); },
         "data/bin.kiosk/log/pelvaro20261213.log", ""},
        {"rotated away",
         [this] {
             QFile::rename(logDir() + QStringLiteral("/pelvaro20261213.log"),
                           logDir() + QStringLiteral("/pelvaro20261213.log.1"));
         },
         "data/bin.kiosk/log/pelvaro20261213.log", "data/bin.kiosk/log/pelvaro20261213.log.1"},
        {"replaced by another file",
         [this] {
             // The name stays the same while the file behind it is another one. Comparing names
             // would not notice this, and an open handle would go on writing into the renamed
             // file.
             const QString file = logDir() + QStringLiteral("/pelvaro20261213.log");
             QFile::rename(file, file + QStringLiteral(".old"));
             m_dir.write(QStringLiteral("data/bin.kiosk/log/pelvaro20261213.log"), "");
         },
         "data/bin.kiosk/log/pelvaro20261213.log", "data/bin.kiosk/log/pelvaro20261213.log.old"},
        {"log folder removed", [this] { QDir(logDir()).removeRecursively(); },
         "data/bin.kiosk/log/pelvaro20261213.log", ""},
        {"home moved", [this] { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.file("data2"))); },
         "data2/bin.kiosk/log/pelvaro20261213.log", "data/bin.kiosk/log/pelvaro20261213.log"},
        {"other program", [this] { Platform::SetProgramFilePathOverride(m_dir.file("bin/kasse")); },
         "data/bin/log/kasse20261213.log", "data/bin.kiosk/log/pelvaro20261213.log"},
    };
    for (const auto &c : cases) {
        // Starts each case from nothing and undoes what the one before changed. This also removes
        // the file the log wrote last, so the first line already has to cope with a file that is
        // gone.
        QDir(m_dir.file("data")).removeRecursively();
        QDir(m_dir.file("data2")).removeRecursively();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.file("data")));
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        LogInfo(QStringLiteral("first"));
        c.change();
        LogInfo(QStringLiteral("second"));
        const QString second = m_dir.file(QString::fromLatin1(c.secondFile));
        EXPECT_EQ(second, TLogFile::Instance().GetFileName()) << c.what;
        const QStringList got = lines(second);
        // Exactly one line: the first one must not be in this file, even where the name did not
        // change.
        ASSERT_EQ(got.size(), 1) << c.what;
        EXPECT_TRUE(got.first().endsWith(QStringLiteral("Information   second"))) << c.what;
        // An empty name means the change deleted the first line's file, so there is nothing left
        // to compare.
        if (*c.firstFile) {
            const QStringList before = lines(m_dir.file(QString::fromLatin1(c.firstFile)));
            ASSERT_EQ(before.size(), 1) << c.what;
            EXPECT_TRUE(before.first().endsWith(QStringLiteral("Information   first"))) << c.what;
        }
    }
}

// Lines written at once from several threads come out whole, none lost.
TEST_F(LogFileTest, LinesFromSeveralThreadsAreWhole)
{
    constexpr int threadCount = 6;
    constexpr int perThread = 400;
    // The long filler makes each line over 300 characters, so that pieces of two lines mixed
    // together would break the pattern below.
    const QString filler(300, u'x');
    std::vector<std::thread> threads;
    // The thread number is captured by value because t moves on while the threads run. The filler
    // may be a reference since it outlives the joins.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t, &filler] {
            for (int i = 0; i < perThread; ++i)
                LogInfo(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(filler));
        });
    // The file is read after all threads have ended. m_now is not changed in the meantime, so the
    // clock can be read from several threads and all lines carry the same time.
    for (auto &thread : threads)
        thread.join();

    const QStringList got = lines(logDir() + QStringLiteral("/pelvaro20261213.log"));
    // 6 threads with 400 lines each make 2400 lines; a lost one shows here.
    ASSERT_EQ(got.size(), threadCount * perThread);
    const QRegularExpression re(QStringLiteral("^13\\.12\\.2026 14:05:03   Information   thread (\\d) line (\\d+) x{300}$"));
    std::vector<int> next(threadCount, 0);
    for (const QString &line : got) {
        const QRegularExpressionMatch m = re.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.left(80).toStdString();
        // each thread's lines in the order it wrote them
        const int t = m.captured(1).toInt();
        // Counts up separately for each thread: the first line must be 0, the next 1 and so on.
        // Lines of different threads may mix freely, but a swapped or doubled one within a thread
        // fails.
        EXPECT_EQ(m.captured(2).toInt(), next[static_cast<size_t>(t)]++);
    }
}

TEST_F(LogFileTest, RetryNoteAfterOneFailure)
{
    // A file stands where the log folder belongs: the first attempt fails, the
    // wait between attempts removes it, the second attempt writes the line.
    QDir().mkpath(m_dir.file("data/bin.kiosk"));
    m_dir.write(QStringLiteral("data/bin.kiosk/log"), "in the way");
    QList<int> waits;
    // Called in place of the real wait, so the obstacle disappears exactly between the first and
    // the second attempt.
    Services::SetSleeper([&](int ms) {
        waits << ms;
        QFile::remove(logDir());
    });
    LogInfo(QStringLiteral("hello"));
    // A single wait of 300 ms means that one retry was enough.
    EXPECT_EQ(waits, QList<int>{300});
    const QStringList got = lines(logDir() + QStringLiteral("/pelvaro20261213.log"));
    ASSERT_EQ(got.size(), 1);
    // The retry count and the last error are appended to the message. Code and error text are left
    // open in the pattern because they come from the system.
    const QRegularExpression re(QStringLiteral(
        "^13\\.12\\.2026 14:05:03   Information   hello - written after 1 retries \\(LastError Directory .*/log could "
        "not be created \\(Code \\d+, Error .+\\)\\)\\)$"));
    EXPECT_TRUE(re.match(got.first()).hasMatch()) << got.first().toStdString();
}

TEST_F(LogFileTest, ThreeFailuresRaiseWithTheStep)
{
    QDir().mkpath(m_dir.file("data/bin.kiosk"));
    m_dir.write(QStringLiteral("data/bin.kiosk/log"), "in the way");
    int waits = 0;
    // Counts the waits but leaves the obstacle in place, so all attempts fail.
    Services::SetSleeper([&](int) { ++waits; });
    try {
        LogError(QStringLiteral("lost"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The caller gets an exception instead of a silently lost line. Step 0 and the word
        // Directory show that it failed at the folder, before any file was opened.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Logging failed (DebugStep 0): Directory "))) << e.what();
    }
    // Three attempts have two pauses between them; there is no wait after the last.
    EXPECT_EQ(waits, 2);
}

TEST_F(LogFileTest, MissingApplicationDataFolderFails)
{
    // XDG_DATA_HOME pointing below a file can never be created.
    m_dir.write(QStringLiteral("plainfile"), "x");
    // Covers the fixture's value until the end of this test and then puts it back.
    EnvGuard xdg("XDG_DATA_HOME", m_dir.file("plainfile/data"));
    Services::SetSleeper([](int) {});
    try {
        LogInfo(QStringLiteral("x"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // Searches within the message, since the cause may be surrounded by the text that logging
        // adds.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Homedir not detected or dir '"))) << e.what();
    }
}

TEST_F(LogFileTest, CleanUpKeepsTheFourNewestLogFiles)
{
    // Files present before the clean-up and those expected after it. In the last case five names
    // have the dated form, so just the oldest, pelvaro20261201.log, goes; the other three files
    // are not counted.
    struct Case { QStringList present; QStringList kept; };
    const Case cases[] = {
        // seven files: the three whose relative names sort first (ignoring case) go;
        // sub-folders take part, "old/" sorting before "pelvaro"
        {{"pelvaro20261201.log", "pelvaro20261202.log", "PELVARO20261203.log", "pelvaro20261204.log",
          "pelvaro20261205.log", "old/pelvaro20261130.log", "sub/pelvaro20261206.log"},
         {"PELVARO20261203.log", "pelvaro20261204.log", "pelvaro20261205.log", "sub/pelvaro20261206.log"}},
        // four files: nothing goes
        {{"pelvaro20261201.log", "pelvaro20261202.log", "pelvaro20261203.log", "pelvaro20261204.log"},
         {"pelvaro20261201.log", "pelvaro20261202.log", "pelvaro20261203.log", "pelvaro20261204.log"}},
        // files not named like log files neither count nor go
        {{"notes.txt", "pelvaro.log", "a20261201.log.bak", "pelvaro20261201.log", "pelvaro20261202.log",
          "pelvaro20261203.log", "pelvaro20261204.log", "pelvaro20261205.log"},
         {"a20261201.log.bak", "notes.txt", "pelvaro.log", "pelvaro20261202.log", "pelvaro20261203.log",
          "pelvaro20261204.log", "pelvaro20261205.log"}},
    };
    for (const auto &c : cases) {
        // Takes away the files kept by the case before, which would otherwise count among the
        // newest.
        QDir(logDir()).removeRecursively();
        for (const QString &name : c.present)
            m_dir.write(QStringLiteral("data/bin.kiosk/log/") + name, "line\r\n");
        TLogFile::Instance().CleanUp();
        QStringList kept = filesBelow(logDir());
        // Both lists are sorted by the same rule, so the comparison does not depend on the order
        // in which folders are read.
        kept.sort(Qt::CaseInsensitive);
        QStringList expected = c.kept;
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(kept, expected) << c.present.join(u' ').toStdString();
    }
}

TEST_F(LogFileTest, CleanUpRemovesOnlyLogFilesOfTheLegacyFolderBesideTheProgram)
{
    m_dir.write(QStringLiteral("bin/log/pelvaro20201010.log"), "old");
    m_dir.write(QStringLiteral("bin/log/pelvaro20201011.log"), "old");
    m_dir.write(QStringLiteral("bin/log/readme.txt"), "keep me");
    // A "log" folder in the current directory belongs to someone else.
    m_dir.write(QStringLiteral("work/log/pelvaro20201010.log"), "not ours");

    TLogFile::Instance().CleanUp();

    // In the old folder beside the program no newest files are spared: both logs go although they
    // are fewer than four. The text file stays, and with it the folder.
    EXPECT_EQ(filesBelow(m_dir.file("bin/log")), QStringList{"readme.txt"});
    EXPECT_EQ(filesBelow(m_dir.file("work/log")), QStringList{"pelvaro20201010.log"});
    // The clean-up also leaves the current log folder in place, although no line has been written
    // yet.
    EXPECT_TRUE(QFileInfo(logDir()).isDir());

    // Once only log files were there, the legacy folder itself goes too.
    QFile::remove(m_dir.file("bin/log/readme.txt"));
    // The folder is empty after the removal above, so a log file is put in again: the clean-up has
    // to delete that file and then the folder.
    m_dir.write(QStringLiteral("bin/log/pelvaro20201012.log"), "old");
    TLogFile::Instance().CleanUp();
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("bin/log")));
}

TEST_F(LogFileTest, LegacyFolderThatIsALinkIsNotFollowed)
{
    m_dir.write(QStringLiteral("elsewhere/pelvaro20201010.log"), "not ours");
    // The link stands exactly where the old log folder would be, so a clean-up that went through
    // it would delete a log file in a foreign folder.
    ASSERT_TRUE(QFile::link(m_dir.file("elsewhere"), m_dir.file("bin/log")));
    TLogFile::Instance().CleanUp();
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("elsewhere/pelvaro20201010.log")));
}

TEST_F(LogFileTest, NoHomeDirModeLogsIntoTheCurrentDirectoryAndKeepsIt)
{
    // The mere presence of this file in the current directory switches the mode on. The reset
    // after it makes the program look again, as the fixture may already have led to an answer.
    m_dir.write(QStringLiteral("work/nohomedir.txt"), "");
    Platform::ResetNoHomeDirModeForTests();
    for (const char *day : {"01", "02", "03"})
        m_dir.write(QStringLiteral("work/log/pelvaro202612%1.log").arg(QString::fromLatin1(day)), "old\r\n");

    // Here the log folder of the current directory is the station's own, so the rule of four
    // applies: with three old files nothing is removed.
    TLogFile::Instance().CleanUp();
    LogWarning(QStringLiteral("here"));

    EXPECT_EQ(TLogFile::Instance().GetLogDir(false), m_dir.file("work/log"));
    // The three old files and today's new one.
    EXPECT_EQ(filesBelow(m_dir.file("work/log")).size(), 4);
    const QStringList got = lines(m_dir.file("work/log/pelvaro20261213.log"));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first(), QStringLiteral("13.12.2026 14:05:03   Warning       here"));
    // The mode replaces the home directory, so no log folder may appear there as well.
    EXPECT_FALSE(QFileInfo::exists(logDir()));
}

// Each line carries its own time, digit for digit, into its day's file.
TEST_F(LogFileTest, EachLineCarriesItsTime)
{
    struct Case { QDateTime when; const char *file; const char *text; };
    // The year is filled up to four digits, 999 becoming 0999, but is not cut above that: the year
    // 10000 gives a file name with nine digits. The cases also jump back in time, so the file
    // cannot depend on days moving forward.
    const Case cases[] = {
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), "pelvaro20260102.log", "02.01.2026 03:04:05"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "pelvaro20261231.log", "31.12.2026 23:59:59"},
        {QDateTime(QDate(2000, 10, 10), QTime(10, 0, 0)), "pelvaro20001010.log", "10.10.2000 10:00:00"},
        {QDateTime(QDate(999, 9, 9), QTime(0, 0, 0)), "pelvaro09990909.log", "09.09.0999 00:00:00"},
        {QDateTime(QDate(10000, 1, 1), QTime(12, 0, 0)), "pelvaro100000101.log", "01.01.10000 12:00:00"},
    };
    for (const auto &c : cases) {
        m_now = c.when;
        LogInfo(QStringLiteral("tick"));
        const QStringList got = lines(logDir() + u'/' + QString::fromLatin1(c.file));
        ASSERT_EQ(got.size(), 1) << c.file;
        EXPECT_EQ(got.first(), QString::fromLatin1(c.text) + QStringLiteral("   Information   tick"));
    }
}

// The home directory follows whatever it comes from as soon as that changes:
// the application-data variable, the user's home without it, the program file,
// and the application-data folder removed (made again).
TEST_F(LogFileTest, HomeDirFollowsEveryChangeOfWhereItComesFrom)
{
    struct Case
    {
        const char *what;
        std::function<void()> change;
        const char *home; // below the scratch folder
    };
    // The cases build on each other and their order matters. The removed folder is the one chosen
    // by the case before it, and the other user home counts just because the variable is still
    // unset.
    const Case cases[] = {
        {"as set up", [] {}, "data/bin.kiosk"},
        {"other application data", [this] { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.file("data2"))); },
         "data2/bin.kiosk"},
        {"application data removed", [this] { QDir(m_dir.file("data2")).removeRecursively(); }, "data2/bin.kiosk"},
        {"no application-data variable", [this] {
             // Without the variable the application data is looked for in .local/share below HOME,
             // so both have to change together here.
             qunsetenv("XDG_DATA_HOME");
             qputenv("HOME", QFile::encodeName(m_dir.file("user")));
         }, "user/.local/share/bin.kiosk"},
        {"other user home", [this] { qputenv("HOME", QFile::encodeName(m_dir.file("user2"))); },
         "user2/.local/share/bin.kiosk"},
        {"other program", [this] { Platform::SetProgramFilePathOverride(m_dir.file("kasse/pelvaro")); },
         "user2/.local/share/kasse"},
        {"variable back", [this] { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.file("data"))); }, "data/kasse"},
    };
    // The cases overwrite HOME directly, and this guard restores it at the end. For XDG_DATA_HOME
    // the fixture's own guard does the same.
    EnvGuard home("HOME", qEnvironmentVariable("HOME"));
    for (const auto &c : cases) {
        c.change();
        const QString expected = m_dir.file(QString::fromLatin1(c.home));
        EXPECT_EQ(Platform::HomeDir(), expected) << c.what;
        // The folder above the home must exist after the call. In the case where it was removed,
        // this shows that it was made again and not answered from memory.
        EXPECT_TRUE(QFileInfo(QFileInfo(expected).path()).isDir()) << c.what;
        // Asked again, the same.
        EXPECT_EQ(Platform::HomeDir(), expected) << c.what;
    }
}

TEST_F(LogFileTest, HomeDirIsNamedAfterTheProgramFolder)
{
    struct Case { const char *program; const char *home; };
    // The home takes the name of the folder the program lies in. It gets the ending .kiosk when
    // that folder is exactly bin and the program is pelvaro; if either differs, the plain folder
    // name is used.
    const Case cases[] = {
        {"bin/pelvaro", "data/bin.kiosk"},
        {"station/pelvaro", "data/station"},
        {"Bin/pelvaro", "data/Bin"},      // only "bin" exactly
        {"bin/othertool", "data/bin"},    // only the station program
    };
    for (const auto &c : cases) {
        Platform::SetProgramFilePathOverride(m_dir.file(QString::fromLatin1(c.program)));
        EXPECT_EQ(TLogFile::Instance().HomeDir(), m_dir.file(QString::fromLatin1(c.home))) << c.program;
    }
}

} // namespace

}  // namespace tst_logfile
