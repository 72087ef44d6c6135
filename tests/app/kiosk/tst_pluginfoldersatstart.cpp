// What the station's start does with the design plug-ins' temp folders: after
// an abnormal end each goes whole beside the order's files into the dated
// folder under "recovered" (a design in it is not offered by the first screen's
// new order); after a normal end they are emptied, so a design a run kept for
// its customer's next try is not offered to whoever comes after the restart.

#include "demostation.h"

#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/workdir/ustationrecovery.h"

#include <QFileInfo>

namespace tst_pluginfoldersatstart {

using namespace pelvaro;
using namespace pelvaro::test;

class PluginFoldersAtStart : public DemoStationTest
{
protected:
    // The station once started with a plug-in known to it whose temp folder
    // holds a design in progress (pages, the picture record, a working
    // picture) and a leftover; the station then ends normally or not.
    void prepare(bool abnormal)
    {
        start();
        TUserSettings &user = TApplicationSettings::Instance().UserSettings();
        auto entry = std::make_unique<TPluginConcreteUserSettings>();
        entry->Id = QStringLiteral("FBU2");
        entry->WorkingDirectory.SetText(user.WorkingDirectory.GetDirectory() + QStringLiteral("plugins/fotobuch/"));
        user.Plugins.Add(std::move(entry));
        user.Save();
        m_temp = user.Plugins.GetPluginSetting(QStringLiteral("FBU2"))->WorkingDirectory.GetTempDirectory();
        writeDesign();
        if (abnormal)
            TStationRecovery::MarkRunning();
        stopStation();
    }

    void writeDesign()
    {
        for (const char *file : {"fotobuch/autosave/config.zip", "fotobuch/autosave/00.xml",
                                 "fotobuch/autosave/pictures.lst", "fotobuch/FBUI_00000.jpg", "undo/1.jpg"})
            ASSERT_TRUE(WriteFile(m_temp + QLatin1String(file), file));
    }

    QString m_temp;
};

TEST_F(PluginFoldersAtStart, AfterAnAbnormalEndTheyGoAsideWithTheOrdersFiles)
{
    prepare(true);
    start();
    EXPECT_TRUE(FilesBelow(m_temp).isEmpty()) << FilesBelow(m_temp).join(u' ').toStdString();
    const QStringList kept = QDir(TStationRecovery::RecoveredRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    const QString folder = TStationRecovery::RecoveredRoot() + u'/' + kept.front() + QStringLiteral("/plugins/FBU2/temp");
    EXPECT_EQ(FilesBelow(folder), (QStringList{"fotobuch/FBUI_00000.jpg", "fotobuch/autosave/00.xml",
                                          "fotobuch/autosave/config.zip", "fotobuch/autosave/pictures.lst",
                                          "undo/1.jpg"}));
    // It waits for the medium of its pictures until a plug-in has run in an order.
    EXPECT_EQ(TStationRecovery::KeptDesign(QStringLiteral("fbu2")), folder);
    TStationRecovery::ForgetKeptDesigns();
}

TEST_F(PluginFoldersAtStart, TheNewestDesignsOfAPluginStayOfferedAndEveryOneStaysForTheDealer)
{
    // One design more than are offered, each kept aside by the start after
    // its run's abnormal end; then a run that ends normally.
    const int designs = TStationRecovery::kKeptDesignsPerPlugin + 1;
    prepare(true);
    for (int n = 1; n < designs; ++n) {
        start();
        writeDesign();
        TStationRecovery::MarkRunning();
        stopStation();
    }
    start();
    stopStation();
    start();
    const QString root = TStationRecovery::RecoveredRoot();
    QStringList all;
    for (const QString &path : FilesBelow(root))
        if (path.endsWith(QStringLiteral("/fotobuch/autosave/pictures.lst")))
            all << path.section(u'/', 0, 0);
    // The dealer finds every one.
    ASSERT_EQ(all.size(), designs) << all.join(u' ').toStdString();
    // The dated folders' names sort by the time of their keeping; the newest
    // are offered, newest first, the oldest no more.
    all.sort();
    QStringList newest;
    for (int n = designs - 1; n > 0; --n)
        newest << root + u'/' + all[n] + QStringLiteral("/plugins/FBU2/temp");
    EXPECT_EQ(TStationRecovery::KeptDesigns(QStringLiteral("fbu2")).join(u' ').toStdString(), newest.join(u' ').toStdString());
    TStationRecovery::ForgetKeptDesigns();
}

TEST_F(PluginFoldersAtStart, AfterANormalEndTheyAreEmptied)
{
    prepare(false);
    start();
    EXPECT_TRUE(QFileInfo(m_temp).isDir());
    EXPECT_TRUE(FilesBelow(m_temp).isEmpty()) << FilesBelow(m_temp).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(TStationRecovery::RecoveredRoot()));
}

} // namespace tst_pluginfoldersatstart
