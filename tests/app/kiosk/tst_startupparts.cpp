/*
 * These tests cover four parts of the program start: command line switches, the repair of the
 * registry's folder values, the check for image coders, and the lock against a second instance.
 * The registry tests run the patcher on a file in a scratch folder, and RegistryFixture redirects
 * the program path, the coder probe and the data folder while it lives. Log checks note the log's
 * length first and look only at what was added after it. The lock tests send the lock files to a
 * folder of their own through an environment variable and release each lock they still hold,
 * because locks belong to the process.
 */
#include "app/kiosk/ukioskregistrypatcher.h"
#include "app/kiosk/ustartupoptions.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/platform/uinstancemutex.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "system/uregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {
// Declared by hand, so namespace and parameter list must match the definition or the tests do not
// link.
bool MagickCoderReadable(const QString &coder); // src/app/kiosk/umagickprobe.cpp
}

namespace tst_startupparts {

using namespace pelvaro;

// A switch counts only as a whole word, in any case, so "-d1", "--d" and "d" all leave debug off.
// The resolution is looser: its text may stand inside a longer argument, as in
// "x-resolution=800x600", the last one given wins, and the value is all that follows the first
// "=", so "-resolution=1x2=3" gives "1x2=3".
TEST(StartupOptions, SwitchesInAnyCaseAndResolution)
{
    struct Case { QStringList args; bool debug, skip, sim; QString resolution; };
    const QList<Case> cases = {
        {{"-D", "-NoRegChange", "-FINISHSIMULATION"}, true, true, true, ""},
        {{"-d1", "--d", "d", "-noregchange2"}, false, false, false, ""},
        {{"-resolution"}, false, false, false, ""},                      // without "=" nothing
        {{"-resolution="}, false, false, false, ""},                     // nothing after "="
        {{"-Resolution=1280X1024"}, false, false, false, "1280X1024"},  // case kept
        {{"-resolution=800x600", "-resolution=1024x768"}, false, false, false, "1024x768"},
        {{"x-resolution=800x600"}, false, false, false, "800x600"},
        {{"-resolution=1x2=3"}, false, false, false, "1x2=3"},           // after the first "="
    };
    for (const Case &c : cases) {
        const TStartupOptions o = TStartupOptions::Parse(c.args);
        EXPECT_EQ(o.debug, c.debug) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.skipRegistry, c.skip) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.finishSimulation, c.sim) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.resolution, c.resolution) << c.args.join(' ').toStdString();
    }
}

namespace {
struct RegistryFixture
{
    // Must stay the first member: xdg is initialised from it, and because members are destroyed in
    // reverse order the environment is restored before the folder object goes.
    test::ScratchDir dir;
    // A home of its own, so the log the tests read is not shared with tests
    // running in other processes at the same time.
    test::EnvGuard xdg{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    QString file;
    QString program;
    RegistryFixture()
    {
        file = dir.file(QStringLiteral("registry.ini"));
        // A dummy program file, so that the override below names a file that exists.
        dir.write(QStringLiteral("prog/pelvaro"), "x");
        program = dir.file(QStringLiteral("prog"));
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
        // Says yes to each coder, so the registry tests do not depend on the image library of the
        // machine.
        TKioskRegistryPatcher::SetCoderProbe([](const QString &) { return true; });
    }
    // The override and the probe are static and would otherwise reach into later tests. A null
    // probe brings back the real one.
    ~RegistryFixture()
    {
        Platform::SetProgramFilePathOverride(QString());
        TKioskRegistryPatcher::SetCoderProbe(nullptr);
    }
    // Creates the key when it is missing, so tests can start from no registry file at all. A
    // failed assertion in here leaves only this helper; the calling test runs on.
    void set(const QString &key, const QString &name, const QString &value)
    {
        TRegistry reg(file);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, value);
    }
    QString get(const QString &key, const QString &name)
    {
        TRegistry reg(file);
        // The marker keeps a missing key apart from a key whose value is missing or empty.
        return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QStringLiteral("<no key>");
    }
};
} // namespace

TEST(RegistryPatcher, RewritesMovedFolderAndCreatesMissingKeys)
{
    RegistryFixture fx;
    fx.set(TKioskRegistryPatcher::kProgramKey, QStringLiteral("Path"), QStringLiteral("/old/place"));
    fx.set(TKioskRegistryPatcher::kUninstallKey, QStringLiteral("Inno Setup: App Path"), fx.program);
    // The right folder with a trailing "/" is still a different text, so this value has to be
    // rewritten, while the one above is already correct.
    fx.set(TKioskRegistryPatcher::kUninstallKey, QStringLiteral("InstallLocation"), fx.program + u'/');
    TKioskRegistryPatcher(fx.file).Execute();
    EXPECT_EQ(fx.get(TKioskRegistryPatcher::kProgramKey, "Path"), fx.program);
    EXPECT_EQ(fx.get(TKioskRegistryPatcher::kUninstallKey, "Inno Setup: App Path"), fx.program);
    EXPECT_EQ(fx.get(TKioskRegistryPatcher::kUninstallKey, "InstallLocation"), fx.program); // trailing "/" gone

    // A fresh station's registry gets the keys, without an error in the log.
    RegistryFixture empty;
    const QString log = pelvaro::TLogFile::Instance().GetFileName();
    // The size is 0 when there is no log yet, and mid(0) below then takes the whole file.
    const qsizetype logBefore = QFileInfo(log).size();
    // Constructing the second fixture has moved the program path override to its own folder, so
    // this run writes empty.program and not fx.program.
    TKioskRegistryPatcher(empty.file).Execute();
    EXPECT_EQ(empty.get(TKioskRegistryPatcher::kProgramKey, "Path"), empty.program);
    EXPECT_EQ(empty.get(TKioskRegistryPatcher::kUninstallKey, "InstallLocation"), empty.program);
    EXPECT_EQ(empty.get(TKioskRegistryPatcher::kUninstallKey, "Inno Setup: App Path"), empty.program);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray logged = f.readAll().mid(logBefore);
    EXPECT_FALSE(logged.contains("Cannot write")) << logged.toStdString();
}

// A registry file that cannot be written keeps its error lines, and the start
// goes on.
TEST(RegistryPatcher, UnwritableRegistryIsLoggedAsError)
{
    RegistryFixture fx;
    QDir().mkpath(fx.file); // a folder where the file should be
    const QString log = pelvaro::TLogFile::Instance().GetFileName();
    const qsizetype logBefore = QFileInfo(log).size();
    EXPECT_NO_THROW(TKioskRegistryPatcher(fx.file).Execute());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray logged = f.readAll().mid(logBefore);
    // Both lines are expected, so the failure to write the program path must not keep the patcher
    // from trying the uninstall values.
    EXPECT_TRUE(logged.contains("Cannot write ProgramPath to registry")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Cannot write InstallDir-Information to registry")) << logged.toStdString();
}

TEST(RegistryPatcher, UnchangedFolderIsNeitherRewrittenNorLogged)
{
    RegistryFixture fx;
    fx.set(TKioskRegistryPatcher::kProgramKey, QStringLiteral("Path"), fx.program);
    fx.set(TKioskRegistryPatcher::kUninstallKey, QStringLiteral("Inno Setup: App Path"), fx.program);
    fx.set(TKioskRegistryPatcher::kUninstallKey, QStringLiteral("InstallLocation"), fx.program);
    // Yields empty bytes for a file that cannot be opened, so a log that does not exist yet counts
    // as length 0.
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray registryBefore = bytes(fx.file);
    const QString log = pelvaro::TLogFile::Instance().GetFileName();
    const qsizetype logBefore = bytes(log).size();
    TKioskRegistryPatcher(fx.file).Execute();
    EXPECT_EQ(bytes(fx.file), registryBefore);
    const QByteArray logged = bytes(log).mid(logBefore);
    EXPECT_FALSE(logged.contains("Replacing value")) << logged.toStdString();
    // The patcher's error lines end in "to registry", so this also rules out a failed attempt to
    // write.
    EXPECT_FALSE(logged.contains("registry")) << logged.toStdString();

    // The same log shows a change as soon as one value differs.
    fx.set(TKioskRegistryPatcher::kProgramKey, QStringLiteral("Path"), QStringLiteral("/old/place"));
    TKioskRegistryPatcher(fx.file).Execute();
    // Skips the text from before the test and that of the first run: with 500 bytes before and 40
    // from the first run, reading starts at 540.
    const QByteArray changed = bytes(log).mid(logBefore + logged.size());
    EXPECT_TRUE(changed.contains("Replacing value of ProgramPath /old/place with")) << changed.toStdString();
    // Only the program path differs, so the uninstall values must not be mentioned.
    EXPECT_FALSE(changed.contains("Uninstall")) << changed.toStdString();
}

// A file that can be read but not written is another way to fail than a folder in its place: the
// old value can still be read, stays as it was, and the start goes on.
TEST(RegistryPatcher, ReadOnlyRegistryIsLoggedNotFatal)
{
    RegistryFixture fx;
    fx.set(TKioskRegistryPatcher::kProgramKey, QStringLiteral("Path"), QStringLiteral("/old/place"));
    QFile::setPermissions(fx.file, QFile::ReadOwner);
    // Root may write whatever the file mode says, so the failure under test could not occur.
    if (QFileInfo(fx.file).isWritable()) {
        GTEST_SKIP() << "running with rights that ignore file modes";
    }
    EXPECT_NO_THROW(TKioskRegistryPatcher(fx.file).Execute());
    EXPECT_EQ(fx.get(TKioskRegistryPatcher::kProgramKey, "Path"), QStringLiteral("/old/place"));
}

// In contrast to registry errors, a missing coder is fatal: Execute() raises an exception whose
// German text is meant for the user.
TEST(RegistryPatcher, MissingImageCoderStopsTheStart)
{
    RegistryFixture fx;
    // Denies TIFF alone, so the list of missing coders must hold exactly that one name.
    TKioskRegistryPatcher::SetCoderProbe([](const QString &c) { return c != QStringLiteral("TIFF"); });
    EXPECT_EQ(TKioskRegistryPatcher::MissingCoders(), QStringList{QStringLiteral("TIFF")});
    // Caught by hand and not with EXPECT_THROW, because the message is compared too.
    try {
        TKioskRegistryPatcher(fx.file).Execute();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Bibliothek ImageMagick konnte nicht gefunden werden. Bitte installieren Sie die Anwendung erneut."));
    }
}

// Uses the real probe, so the result depends on the ImageMagick installation of the machine that
// runs the test. No fixture is needed, as the null probe is also the state the fixture leaves
// behind.
TEST(RegistryPatcher, RealImageLibraryHasTheNeededCoders)
{
    TKioskRegistryPatcher::SetCoderProbe(nullptr);
    EXPECT_TRUE(TKioskRegistryPatcher::MissingCoders().isEmpty());
}

// The coder check loads nothing: it looks for the library's coder modules
// where the library would load them from, the folders named by
// MAGICK_CODER_MODULE_PATH first, then its own.
TEST(RegistryPatcher, CodersAreLookedForWhereTheImageLibraryLoadsThem)
{
    test::ScratchDir dir;
    dir.write(QStringLiteral("named/zzboth.la"), "");
    dir.write(QStringLiteral("named/zzboth.so"), "");
    dir.write(QStringLiteral("second/zzlater.la"), "");
    dir.write(QStringLiteral("second/zzlater.so"), "");
    // Only the description file is written here, without the ".so" beside it, and that must not
    // count as a usable coder.
    dir.write(QStringLiteral("named/zzhalf.la"), "");
    // Two folders joined with ":", searched in this order. The coder names below are in capitals
    // while the files are in lower case, so the lookup has to convert them.
    test::EnvGuard path("MAGICK_CODER_MODULE_PATH", dir.file(QStringLiteral("named")) + u':' + dir.file(QStringLiteral("second")));
    struct Case
    {
        const char *coder;
        bool readable;
    };
    const Case cases[] = {
        {"ZZBOTH", true},   // in the first named folder
        {"ZZLATER", true},  // in the second
        {"ZZHALF", false},  // its description without the library
        {"ZZNONE", false},  // nowhere
        {"JPEG", true},     // the library's own folder
        {"TIFF", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MagickCoderReadable(QLatin1String(c.coder)), c.readable) << c.coder;
}

// A name can be locked once, even within the same process, and different names do not get in each
// other's way. After its release a name can be locked again.
TEST(InstanceMutex, SecondLockOfSameNameIsRefused)
{
    test::ScratchDir dir;
    test::EnvGuard env("PELVARO_LOCK_DIR", dir.path());
    EXPECT_TRUE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("Pelvaro")));
    EXPECT_FALSE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("Pelvaro")));
    EXPECT_TRUE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("TessavoOrvanel")));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Pelvaro.lock"))));
    TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
    TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
    EXPECT_TRUE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("Pelvaro")));
    // Released at the end too, or a later test that locks the same name in this process would be
    // refused.
    TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
}

// A lock file may remain from a start under another account. It must not count as a running
// instance, yet it must still work as a lock: the first call succeeds and the second is refused.
TEST(InstanceMutex, LockFileLeftByAnotherUserDoesNotBlock)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the rights to give a file to another user";
    }
    test::ScratchDir dir;
    // The shared folder is world-writable and sticky, like the system's temporary folder.
    const QString shared = dir.file(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // In such a folder Linux can refuse to open another user's file with O_CREAT, even for root,
    // if fs.protected_regular is switched on. This is the situation the lock has to get through.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    test::EnvGuard env("PELVARO_LOCK_DIR", shared);
    const QByteArray lock = QFile::encodeName(TInstanceMutex::LockFileName(QStringLiteral("Pelvaro")));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The mode passed to open() is cut down by the umask, so the full 0666 has to be set
    // separately.
    ASSERT_EQ(::chmod(lock.constData(), 0666), 0);
    // The test runs as user 0 at this point, so any other id makes the file a foreign one.
    ASSERT_EQ(::chown(lock.constData(), 65534, 65534), 0);
    EXPECT_TRUE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("Pelvaro")));
    EXPECT_FALSE(TInstanceMutex::CreateInstanceMutex(QStringLiteral("Pelvaro")));
    TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
}

}  // namespace tst_startupparts
