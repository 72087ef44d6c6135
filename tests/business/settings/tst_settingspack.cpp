// The settings packer and the demo installation it builds.

#include "tst_settingssupport.h"

#include "business/settings/uhaendler.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/ukioskversionsettings.h"
#include "system/ukeys.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace tst_settingspack {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {
// Gives the packer's exit code, or -1 if the program could not be started. Tests that expect a
// failure of the packer itself therefore compare with 1, or make the successful calls first.
int runPacker(const QStringList &args)
{
    QProcess p;
    p.start(buildDir() + QStringLiteral("/tools/settingspack/settingspack"), args);
    if (!p.waitForFinished(-1))
        return -1;
    return p.exitCode();
}
} // namespace

TEST(SettingsPack, PacksAndUnpacksByteForByte)
{
    TestKeys keys;
    ScratchDir dir;
    const QByteArray xml = TestStation::demoSource(QStringLiteral("user"));
    // The source is deliberately not called user.xml: the entry found below gets its name from the
    // archive, user.zip.
    const QString source = dir.write(QStringLiteral("src.xml"), xml);
    const QString archive = dir.file(QStringLiteral("user.zip"));
    ASSERT_EQ(runPacker({QStringLiteral("pack"), QStringLiteral("--keys"), keys.path(), source, archive}), 0);
    EXPECT_EQ(UnpackEntry(archive, QStringLiteral("user.xml")), xml);

    const QString back = dir.file(QStringLiteral("back.xml"));
    ASSERT_EQ(runPacker({QStringLiteral("unpack"), QStringLiteral("--keys"), keys.path(), archive, back}), 0);
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), xml);

    {
        // Without --keys the packer goes by the environment it inherits, which here names a file
        // that does not exist.
        EnvGuard noKeys("PELVARO_KEYS_FILE", dir.file(QStringLiteral("missing.ini")));
        EXPECT_EQ(runPacker({QStringLiteral("unpack"), archive, dir.file(QStringLiteral("x.xml"))}), 1)
            << "without a keys file nothing is read";
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x.xml"))));
    }
    // The source does not exist. The archive from the first call is still the target, so the line
    // below can show that it was not emptied or replaced.
    EXPECT_NE(runPacker({QStringLiteral("pack"), QStringLiteral("--keys"), keys.path(), dir.file(QStringLiteral("none.xml")),
                         archive}),
              0);
    EXPECT_EQ(UnpackEntry(archive, QStringLiteral("user.xml")), xml) << "a failed pack leaves the archive alone";
}

TEST(SettingsPack, StagedDemoInstallationLoads)
{
    TestStation station;
    // The program folder's archives and keys, as the build staged them.
    EnvGuard keys("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini"));
    // Needed once the guard has changed the variable: the staged archives are to be opened with
    // the keys staged beside them, not with those in force before.
    Keys::ReloadForTests();
    ASSERT_TRUE(QFileInfo::exists(programDir() + QStringLiteral("/setup.txt")));
    for (const char *name : {"user.zip", "system.zip", "version.zip"}) {
        const QString n = QString::fromLatin1(name);
        // QFile::copy does not overwrite, so this also fails if the station's home already holds a
        // file of that name.
        ASSERT_TRUE(QFile::copy(programDir() + u'/' + n, station.home() + u'/' + n)) << name;
    }
    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    EXPECT_EQ(root.GetUserSettings().Haendler().Id, 42);
    EXPECT_EQ(root.GetVersionSettings().Zentrale().Id, 7);
    EXPECT_EQ(root.SystemSettings().Servers.size(), 2u);
    EXPECT_FALSE(root.GetUserSettings().HasPassword());
    // The root is released while the station and its folders still exist; both locals are
    // destroyed when the test ends.
    TApplicationSettings::FreeInstance();
    Keys::ReloadForTests();
}

}  // namespace tst_settingspack
