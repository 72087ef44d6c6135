/*
 * These tests run the settings file checker against a station built in a scratch folder, with a
 * program folder that install() fills and a home directory that the checker fills. The usual path
 * is one run to reach an installed state, then a change or some damage, then a run by a new
 * checker object whose return code, accessors, log lines and resulting files are compared.
 * Documents carry the tag of the installation or edit that wrote them, so a comparison shows where
 * a file came from. Execute() gives 0 when the station can go on, 1 when the program folder lacks
 * an essential file and 3 when the check refuses to decide; a failed copy raises instead.
 */
#include "app/kiosk/uapplicationsettingfilechecker.h"
#include "kioskfixture.h"
#include "system/uexception.h"
#include "system/files/uziparchive.h"
#include "system/ukeys.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_settingfilechecker {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The tag goes into the version attribute as it stands, so it must not contain a double quote, "<"
// or "&"; an apostrophe as in "dealer's own" is fine. doc("A-system.zip") gives <settings
// version="A-system.zip"/>.
QByteArray doc(const QString &tag) { return QStringLiteral("<settings version=\"%1\"/>").arg(tag).toUtf8(); }

// The program folder of an installation: the three essential archives, the
// article master and "setup.txt", each marked with the installation's tag.
void install(StationFixture &fx, const QString &tag, bool withArticles = true)
{
    // The archive's own name is part of its tag, so a file copied under the wrong name fails the
    // comparison just as one from the wrong installation does.
    for (const QString &name : {QStringLiteral("system.zip"), QStringLiteral("user.zip"), QStringLiteral("version.zip")})
        fx.writeSettings(fx.prog(name), doc(tag + u'-' + name));
    // Without articles the file is removed, because an earlier install() on the same fixture may
    // have left one in the program folder.
    if (withArticles)
        fx.writeSettings(fx.prog(QStringLiteral("artikelstamm.zip")), doc(tag + QStringLiteral("-artikel")));
    else
        QFile::remove(fx.prog(QStringLiteral("artikelstamm.zip")));
    // The text holds the tag, so installing "B" over "A" leaves a "setup.txt" that differs from
    // the one "A" wrote. That is how the tests present a new installation to the checker.
    QFile f(fx.prog(QStringLiteral("setup.txt")));
    f.open(QIODevice::WriteOnly);
    f.write(("install " + tag + "\r\n").toUtf8());
}

// Returns the whole settings document and not the bare tag, so the expected value has to be built
// with doc() as well.
QString tagOf(StationFixture &fx, const QString &path)
{
    return QString::fromUtf8(fx.readSettings(path));
}

// Moves the modification time into the past and leaves the content alone: ReadWrite does not
// truncate, and setFileTime() needs an open file.
void age(const QString &path, int seconds)
{
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

} // namespace

// The home directory has no installation yet, so everything in the program folder has to arrive.
// The broken "update.zip" is put there first, to show that it neither stops the installation nor
// outlives it.
TEST(SettingFileChecker, FirstStartInstallsEverythingAndDropsLeftoverUpdate)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    fx.scratch().write(QStringLiteral("data/station/update.zip"), "not a zip at all");
    // The checker has a name here because its accessors report on the last run; the tests that
    // need only the return code use a temporary.
    TApplicationSettingFileChecker checker(false);
    EXPECT_EQ(checker.Execute(), 0);
    for (const char *name : {"system.zip", "user.zip", "version.zip"})
        EXPECT_EQ(tagOf(fx, fx.home(QLatin1String(name))), QString::fromUtf8(doc(QStringLiteral("A-") + QLatin1String(name))));
    EXPECT_TRUE(QFileInfo::exists(fx.home(QStringLiteral("artikelstamm.zip"))));
    // install() supplies no "dealer.zip", so none may appear in the home directory.
    EXPECT_FALSE(QFileInfo::exists(fx.home(QStringLiteral("dealer.zip"))));
    EXPECT_TRUE(QFileInfo::exists(fx.home(QStringLiteral("setup.txt"))));
    EXPECT_FALSE(QFileInfo::exists(fx.home(QStringLiteral("update.zip"))));
    EXPECT_TRUE(checker.DefectUserSettings().isEmpty());
}

// The second run sees the same "setup.txt" and therefore may only fill the gap: "version.zip"
// comes back from the program folder, while the changed "system.zip" keeps its newer content.
TEST(SettingFileChecker, MissingFileOfSameInstallationIsAddedWithoutOverwriting)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    fx.writeSettings(fx.home(QStringLiteral("system.zip")), doc(QStringLiteral("updated online")));
    QFile::remove(fx.home(QStringLiteral("version.zip")));
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("version.zip"))), QString::fromUtf8(doc(QStringLiteral("A-version.zip"))));
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("system.zip"))), QString::fromUtf8(doc(QStringLiteral("updated online"))));
    // Complete and unchanged: nothing is touched.
    const QDateTime before = QFileInfo(fx.home(QStringLiteral("system.zip"))).lastModified();
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
    // An equal time stamp shows more than equal content would, since copying the same bytes again
    // would also move the time.
    EXPECT_EQ(QFileInfo(fx.home(QStringLiteral("system.zip"))).lastModified(), before);
}

// A new installation treats the files in three ways: system and version files are replaced, the
// dealer's "user.zip" stays, and the edited article master is replaced after a copy of it has been
// put aside.
TEST(SettingFileChecker, NewInstallationKeepsDealerSettingsAndEditedArticles)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    fx.writeSettings(fx.home(QStringLiteral("user.zip")), doc(QStringLiteral("dealer's own")));
    // Sets the installed "setup.txt" back by an hour before the article master is written, so the
    // edit is clearly later than the installation however coarse the file system's time stamps
    // are.
    age(fx.home(QStringLiteral("setup.txt")), 3600);
    fx.writeSettings(fx.home(QStringLiteral("artikelstamm.zip")), doc(QStringLiteral("dealer prices")));

    install(fx, QStringLiteral("B"));
    TApplicationSettingFileChecker checker(false);
    EXPECT_EQ(checker.Execute(), 0);
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("system.zip"))), QString::fromUtf8(doc(QStringLiteral("B-system.zip"))));
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("version.zip"))), QString::fromUtf8(doc(QStringLiteral("B-version.zip"))));
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("artikelstamm.zip"))), QString::fromUtf8(doc(QStringLiteral("B-artikel"))));
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("user.zip"))), QString::fromUtf8(doc(QStringLiteral("dealer's own"))));
    // An assertion that ends the test, because the next check opens the archive under this path.
    ASSERT_EQ(checker.ArticleBackup(), fx.home(QStringLiteral("artikelstamm.zip.bak")));
    EXPECT_EQ(ReadZipEntry(checker.ArticleBackup(), QStringLiteral("artikelstamm.xml"), QStringLiteral("fixture-pass")),
              doc(QStringLiteral("dealer prices")));
    EXPECT_FALSE(checker.SetupChanged());
}

// The counterpart of the edited case: the article master is still the one the first run installed,
// so nothing of the dealer's would be lost and no ".bak" may appear.
TEST(SettingFileChecker, UneditedArticlesAreReplacedWithoutBackup)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    install(fx, QStringLiteral("B"));
    TApplicationSettingFileChecker checker(false);
    EXPECT_EQ(checker.Execute(), 0);
    EXPECT_TRUE(checker.ArticleBackup().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(fx.home(QStringLiteral("artikelstamm.zip.bak"))));
}

// Installation "B" brings no article master, so the one that "A" put into the home directory has
// to go too and must not stay behind as a stale copy.
TEST(SettingFileChecker, NewInstallationWithoutArticlesRemovesThem)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    install(fx, QStringLiteral("B"), false);
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
    EXPECT_FALSE(QFileInfo::exists(fx.home(QStringLiteral("artikelstamm.zip"))));
}

// Each kind of damage is noticed at a different point, and the number in the log line tells which:
// 0 for a file that is no archive, 1 for an archive without "system.xml", 4 for an entry that does
// not parse. In all three cases the copy from the program folder takes its place and the run still
// returns 0.
TEST(SettingFileChecker, DamagedArchivesAreReplacedAndTheStepIsLogged)
{
    // brokenZip is looked at first; when it is false, an empty xml means that the archive gets an
    // entry with another name instead of "system.xml".
    struct Case { const char *name; QByteArray xml; bool brokenZip; const char *step; };
    const QList<Case> cases = {
        {"no entry", QByteArray(), false, "@Debugfortschritt: 1"},
        {"bad xml", "<settings><unclosed></settings>", false, "@Debugfortschritt: 4"},
        {"not a zip", QByteArray(), true, "@Debugfortschritt: 0"},
    };
    for (const Case &c : cases) {
        StationFixture fx;
        install(fx, QStringLiteral("A"));
        TApplicationSettingFileChecker(false).Execute();
        const QString system = fx.home(QStringLiteral("system.zip"));
        // The sound archive goes first, so the new one holds nothing but what the case puts into
        // it.
        QFile::remove(system);
        if (c.brokenZip)
            fx.scratch().write(QStringLiteral("data/station/system.zip"), "PK broken");
        else if (c.xml.isEmpty())
            WriteZipEntry(system, QStringLiteral("other.xml"), "<x/>", QStringLiteral("fixture-pass"), false);
        else
            WriteZipEntry(system, QStringLiteral("system.xml"), c.xml, QStringLiteral("fixture-pass"), false);
        EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0) << c.name;
        EXPECT_EQ(tagOf(fx, system), QString::fromUtf8(doc(QStringLiteral("A-system.zip")))) << c.name;
        EXPECT_TRUE(fx.logText().contains(QStringLiteral("Error in zip file ") + system + QLatin1String(" ") + QLatin1String(c.step)))
            << c.name;
    }
}

// A damaged "system.zip" is simply replaced, but "user.zip" holds the dealer's work. Its bytes
// therefore survive unchanged under ".defect", and the accessor names that copy, before the
// default settings from the program folder are checked in its place.
TEST(SettingFileChecker, DamagedDealerSettingsAreKeptAsDefectAndReported)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    fx.scratch().write(QStringLiteral("data/station/user.zip"), "half written dealer settings");
    TApplicationSettingFileChecker checker(false);
    EXPECT_EQ(checker.Execute(), 0);
    ASSERT_EQ(checker.DefectUserSettings(), fx.home(QStringLiteral("user.zip.defect")));
    QFile kept(checker.DefectUserSettings());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("half written dealer settings"));
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("user.zip"))), QString::fromUtf8(doc(QStringLiteral("A-user.zip"))));
}

// The first run completes the home directory, so the file missing from the program folder is the
// only thing wrong. The essential files are required there on each start, not just when something
// has to be copied.
TEST(SettingFileChecker, EssentialFileMissingInProgramFolder)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    QFile::remove(fx.prog(QStringLiteral("version.zip")));
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 1); // even with a complete home directory
}

// With "setup.txt" unchanged there is nothing to install, so the content of "update.zip" decides:
// a damaged archive is deleted, a sound one stays. Neither changes the return code.
TEST(SettingFileChecker, RunTimeUpdateArchiveIsOnlyTestedWhenNothingIsInstalled)
{
    struct Case { const char *name; bool damaged; bool kept; };
    const Case cases[] = {{"damaged", true, false}, {"sound", false, true}};
    for (const Case &c : cases) {
        StationFixture fx;
        install(fx, QStringLiteral("A"));
        TApplicationSettingFileChecker(false).Execute();
        const QString update = fx.home(QStringLiteral("update.zip"));
        if (c.damaged)
            fx.scratch().write(QStringLiteral("data/station/update.zip"), "cut off in the download");
        else
            fx.writeSettings(update, doc(QStringLiteral("pending")));
        EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0) << c.name;
        EXPECT_EQ(QFileInfo::exists(update), c.kept) << c.name;
    }
}

namespace {
// Takes a picture of the home directory as file name and bytes, so one comparison finds added,
// removed and changed files. Subfolders are left out, and a file that cannot be opened is entered
// with empty bytes, so its name still counts.
QMap<QString, QByteArray> homeFiles(StationFixture &fx)
{
    QMap<QString, QByteArray> files;
    const QDir home(fx.home(QString()));
    for (const QString &name : home.entryList(QDir::Files)) {
        QFile f(home.filePath(name));
        f.open(QIODevice::ReadOnly);
        files.insert(name, f.readAll());
    }
    return files;
}
} // namespace

// A missing or wrong key, a wrong password, an entry without encryption or an
// unreadable file is no damage: the check stops with 3 and changes no file,
// even with a new installation waiting.
TEST(SettingFileChecker, WhatIsNotDamageStopsWithoutTouchingAFile)
{
    struct Case {
        const char *name;
        std::function<void(StationFixture &)> spoil;
        // A fragment that the refusal message must contain, so that each case is known to stop for
        // its own reason.
        const char *reason;
    };
    const QList<Case> cases = {
        {"keys file missing", [](StationFixture &fx) { QFile::remove(fx.scratch().file("keys.ini")); },
         "keys.ini"},
        {"key missing", [](StationFixture &fx) { fx.scratch().write("keys.ini", "[Keys]\nExportPassword=x\n"); },
         "SettingsPassword"},
        {"wrong password", [](StationFixture &fx) { fx.scratch().write("keys.ini", "[Keys]\nSettingsPassword=other\n"); },
         "password"},
        {"entry without encryption",
         [](StationFixture &fx) {
             WriteZipEntry(fx.home("user.zip"), "user.xml", "<settings version=\"forged\"/>", QString(), false);
         },
         "not encrypted"},
        {"unreadable file",
         [](StationFixture &fx) { QFile::setPermissions(fx.home("user.zip"), QFileDevice::WriteOwner); },
         "user.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StationFixture fx;
        install(fx, QStringLiteral("A"));
        ASSERT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
        // The order matters: the dealer's edit and the waiting installation "B" give the checker
        // work it would normally do, and the spoiling comes last so that this work is what gets
        // refused.
        fx.writeSettings(fx.home(QStringLiteral("user.zip")), doc(QStringLiteral("dealer's own")));
        install(fx, QStringLiteral("B"));
        c.spoil(fx);
        if (QString::fromLatin1(c.name) == QLatin1String("unreadable file") && QFile(fx.home("user.zip")).open(QIODevice::ReadOnly)) {
            QFile::setPermissions(fx.home("user.zip"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            continue;  // root reads every file: nothing to show here
        }
        // Has the keys read again after the case has changed "keys.ini"; without it the run could
        // still use the keys read earlier.
        Keys::ReloadForTests();
        // Taken after the spoiling, so that only what the checker does can make a difference.
        const auto before = homeFiles(fx);
        TApplicationSettingFileChecker checker(false);
        EXPECT_EQ(checker.Execute(), 3);
        EXPECT_TRUE(checker.RefusedMessage().contains(QLatin1String(c.reason))) << checker.RefusedMessage().toStdString();
        EXPECT_EQ(homeFiles(fx), before);
        // Gives back the read right that the last case takes away.
        QFile::setPermissions(fx.home("user.zip"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Both kinds of copy number themselves: the first gets the plain ending, the next one ".2". The
// rounds share one fixture, so the earlier copy is already there when the later one is made.
TEST(SettingFileChecker, BackupCopiesNeverOverwriteEarlierOnes)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    TApplicationSettingFileChecker(false).Execute();
    QStringList defects;
    for (const QByteArray &damage : {QByteArray("first damage"), QByteArray("second damage")}) {
        fx.scratch().write(QStringLiteral("data/station/user.zip"), damage);
        TApplicationSettingFileChecker checker(false);
        EXPECT_EQ(checker.Execute(), 0);
        defects << checker.DefectUserSettings();
    }
    EXPECT_EQ(defects, QStringList({fx.home("user.zip.defect"), fx.home("user.zip.defect.2")}));
    QFile first(defects[0]), second(defects[1]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first damage"));
    EXPECT_EQ(second.readAll(), QByteArray("second damage"));

    // Two new installations over two edits of the article master: both edits kept.
    QStringList backups;
    for (const char *tag : {"B", "C"}) {
        // Needed in each round, because the run before has just put a new "setup.txt" into the
        // home directory.
        age(fx.home(QStringLiteral("setup.txt")), 3600);
        fx.writeSettings(fx.home(QStringLiteral("artikelstamm.zip")), doc(QStringLiteral("prices before ") + QLatin1String(tag)));
        install(fx, QLatin1String(tag));
        TApplicationSettingFileChecker checker(false);
        EXPECT_EQ(checker.Execute(), 0);
        backups << checker.ArticleBackup();
    }
    // Stops the test on a mismatch, since the loop below opens the archives by these names. The
    // first backup holds "prices before B", the second "prices before C".
    ASSERT_EQ(backups, QStringList({fx.home("artikelstamm.zip.bak"), fx.home("artikelstamm.zip.bak.2")}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadZipEntry(backups[i], QStringLiteral("artikelstamm.xml"), QStringLiteral("fixture-pass")),
                  doc(QStringLiteral("prices before ") + QLatin1String(i == 0 ? "B" : "C")));
}

TEST(SettingFileChecker, InstallationReachesTheDiskInOnePassAndLeavesNoTemporaries)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    // Stands in the way of the temporary name used for "system.zip"; the installation has to cope
    // with it and clear it away.
    fx.scratch().write(QStringLiteral("data/station/system.zip.install"), "left by a crash");
    // The counter is static and goes on counting across checkers and tests, so only the difference
    // from this value means anything.
    const int before = TApplicationSettingFileChecker::FlushPasses();
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
    // five files (three essential, the article master, "setup.txt"), one flush
    EXPECT_EQ(TApplicationSettingFileChecker::FlushPasses() - before, 1);
    // The trailing "*" also finds temporaries with something after ".install", and QDir::Hidden
    // those whose names begin with a dot.
    EXPECT_EQ(QDir(fx.homeDir()).entryList({QStringLiteral("*.install*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(tagOf(fx, fx.home(QStringLiteral("system.zip"))), QString::fromUtf8(doc(QStringLiteral("A-system.zip"))));
    // A start that finds everything in place writes nothing.
    EXPECT_EQ(TApplicationSettingFileChecker(false).Execute(), 0);
    // Still 1 in total, so the second start has added no flush.
    EXPECT_EQ(TApplicationSettingFileChecker::FlushPasses() - before, 1);
}

// A copy that fails partway is raised as an exception, not reported by a return code. The
// temporaries must be gone by then, and "setup.txt" must not have arrived, or the next start would
// take the half-done installation for a complete one.
TEST(SettingFileChecker, FailedInstallationRaisesAndLeavesNoTemporaries)
{
    StationFixture fx;
    install(fx, QStringLiteral("A"));
    // A folder where "version.zip" belongs cannot be replaced by the file.
    fx.scratch().write(QStringLiteral("data/station/version.zip/inside"), "x");
    // Makes sure the obstacle is really there; otherwise the installation would succeed and the
    // test would say nothing.
    ASSERT_TRUE(QFileInfo(fx.home(QStringLiteral("version.zip"))).isDir());
    EXPECT_THROW(TApplicationSettingFileChecker(false).Execute(), std::exception);
    EXPECT_EQ(QDir(fx.homeDir()).entryList({QStringLiteral("*.install*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(fx.home(QStringLiteral("setup.txt")))); // the installation is not marked done
}

}  // namespace tst_settingfilechecker
