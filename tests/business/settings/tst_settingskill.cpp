// A station killed while it saves "user.zip" never leaves a file that fails to
// load: the archive is written beside the old one and renamed over it.

#include "tst_settingssupport.h"

#include "business/settings/uhaendler.h"
#include "business/settings/ukioskusersettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <csignal>

namespace tst_settingskill {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(SettingsKill, KilledWhileSavingLeavesALoadableFile)
{
    TestStation station;
    // A plug-in entry with many options makes each save write a few ten kilobytes.
    QByteArray user = TestStation::demoSource(QStringLiteral("user"));
    QByteArray options = "<plugin id=\"big\"><workingdirectory>%appdir%</workingdirectory><options>";
    QRandomGenerator content(1);
    for (int i = 0; i < 1500; ++i)
        options += "<option name=\"o" + QByteArray::number(i) + "\">"
            + QByteArray::number(content.generate64(), 16) + QByteArray::number(content.generate64(), 16) + "</option>";
    options += "</options></plugin>";
    user.replace("<plugins>", "<plugins>" + options);
    station.put(QStringLiteral("user"), user);
    const QString helper = buildDir() + QStringLiteral("/tests/business/settingssaveloop/settings_save_loop");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();

    // How long one save takes here, to spread the kills over it.
    qint64 saveNanos = 0;
    {
        auto probe = CreateSettings<TKioskUserSettings>();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 5; ++i)
            probe->Save();
        saveNanos = std::max<qint64>(t.nsecsElapsed() / 5, 1000);
    }

    QRandomGenerator random(4711);
    int killedAfterSaves = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess saver;
        saver.setProcessChannelMode(QProcess::SeparateChannels);
        saver.setWorkingDirectory(station.scratch());
        saver.start(helper, {station.programDir() + QStringLiteral("/pelvaro")});
        ASSERT_TRUE(saver.waitForStarted(-1));
        // Kill it right after a random number of finished saves: it is then in the
        // middle of the next one.
        const int saves = 1 + static_cast<int>(random.bounded(4));
        const int seen = AwaitLines(saver, "saved ", saves);
        ASSERT_EQ(seen, saves) << saver.readAllStandardError().constData();
        // Then let it run on for a random part of one save before the kill.
        KillAfter(saver, static_cast<qint64>(random.bounded(quint32(saveNanos))));
        killedAfterSaves += seen;

        auto loaded = CreateSettings<TKioskUserSettings>();
        EXPECT_TRUE(loaded->Haendler().Name.startsWith(QStringLiteral("Station "))) << round;
        EXPECT_EQ(loaded->Plugins.Count(), 1);
    }
    EXPECT_GT(killedAfterSaves, 0);
}

}  // namespace tst_settingskill
