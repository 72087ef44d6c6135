// The pending list of a combination's new folders and the clean-up at the
// plug-in's start: what no environment file names goes, everything else stays.

#include "projektsupport.h"

#include "plugin/common/projekt/upluginprojektpending.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektpending {

using namespace pelvaro;
using namespace pelvaro::test;

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Environment(const QByteArray &cover, const QByteArray &inner)
{
    return "<projectEnvironment><description>X</description><produktKategorie>buch</produktKategorie><projects>"
           "<project produktKategorie=\"u\" saveDir=\"" + cover + "\"/><project produktKategorie=\"i\" saveDir=\""
           + inner + "\"/></projects></projectEnvironment>";
}

TEST(PluginProjektPending, TheFirstSaveOfAllMakesTheFolderForItsList)
{
    ScratchDir dir;
    const QString save = dir.path() + "/work/save";
    TPluginProjektPendingFolders pending(save);
    pending.Add({"20260101100000"});
    EXPECT_TRUE(QFileInfo(pending.ListFile()).isFile());
    EXPECT_TRUE(QFileInfo(pending.ListFile()).fileName().startsWith(".pending-"));
    EXPECT_THROW(pending.Add({"../x"}), std::exception);
    pending.Done();
    EXPECT_EQ(Entries(save), QStringList());
}

TEST(PluginProjektPending, TheStartRemovesOnlyListedFoldersNoEnvironmentFileNames)
{
    const struct
    {
        const char *what;
        QByteArray environment; // "" for none
        QStringList left;       // what stays in save beside the other saved projects
    } cases[] = {
        {"cut off before the environment file", "", {"alt"}},
        {"the environment file names both", Environment("n1", "n2"), {"a.env", "alt", "n1", "n2"}},
        {"the environment file names one (a save tried again)", Environment("n1", ""), {"a.env", "alt", "n1"}},
        {"a damaged environment file: nothing goes", "<projectEnvironment", {".pending-x", "a.env", "alt", "n1", "n2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const QString save = dir.path() + "/save";
        for (const char *folder : {"alt", "n1", "n2"})
            dir.write(QStringLiteral("save/%1/config.zip").arg(QLatin1String(folder)), "x");
        if (!c.environment.isEmpty())
            dir.write("save/a.env", c.environment);
        // "alt" was saved before and is in no list; a name that climbs out is passed by.
        dir.write("save/.pending-x", "n1\nn2\n../outside\n");
        dir.write("outside/keep", "x");
        dir.write("save/.import.saving/n3/config.zip", "x");
        TPluginProjektPendingFolders::CleanUp(save);
        EXPECT_EQ(Entries(save), c.left);
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/outside/keep"));
    }
}

} // namespace tst_pluginprojektpending
