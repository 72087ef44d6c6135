// The pending list of a combination's new folders and the clean-up at the
// plug-in's start: what no environment file names goes, everything else stays.

#include "projektsupport.h"

#include "plugin/common/projekt/upluginprojektpending.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Runs fn in a forked helper that the permission bits bind even when the
// runner is root (its rights to override them are dropped); its exit code.
int RunBoundByPermissions(const std::function<void()> &fn)
{
    return RunForked([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (::syscall(SYS_capget, &header, caps) != 0)
            return 2;
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        if (::syscall(SYS_capset, &header, caps) != 0)
            return 2;
        fn();
        return 0;
    });
}

// A listed folder that cannot be removed (a sub-folder the station may not
// write) stays listed alone: the folders removed, and a name that is gone,
// leave the list, so that a later folder of such a name is never taken for a
// leftover.
TEST(PluginProjektPending, WhatCannotBeRemovedStaysListedAlone)
{
    ScratchDir dir;
    const QString save = dir.path() + "/save";
    for (const char *folder : {"n1", "n2", "n3"})
        dir.write(QStringLiteral("save/%1/config.zip").arg(QLatin1String(folder)), "x");
    dir.write("save/n2/bilder/bild1.jpg", "x");
    dir.write("save/.pending-x", "n1\nn2\ngone\nn3\n");
    const QByteArray stuck = QFile::encodeName(save + "/n2/bilder");
    ASSERT_EQ(::chmod(stuck.constData(), 0555), 0);
    const int status = RunBoundByPermissions([&] { TPluginProjektPendingFolders::CleanUp(save); });
    ::chmod(stuck.constData(), 0755);
    ASSERT_EQ(status, 0);

    EXPECT_EQ(Entries(save), QStringList({".pending-x", "n2"}));
    QFile list(save + "/.pending-x");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll().toStdString(), "n2\n");
}

} // namespace tst_pluginprojektpending
