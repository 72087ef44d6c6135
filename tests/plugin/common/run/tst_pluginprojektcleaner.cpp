// The clean-ups at the end of a run: autosave folders, empty saved projects,
// environment files whose projects are gone.

#include "plugin/common/engine/pluginenginesupport.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/run/upluginprojektcleaner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_pluginprojektcleaner {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Lays out small file trees below the station's temp and save folders, runs the cleaners over them
// and compares everything that is left with an exact list. Touch builds the trees and Tree reads
// them back, so a file removed by mistake shows up just like one left over. The settings root has
// to exist first, as it names both folders.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Hidden entries are included because the leftovers of a save start with a dot. Sorting makes the
// result independent of the order on disk; capitals come before small letters, so SEL stands
// before empty.
QStringList Tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

TEST(PluginProjektCleaner, AutosaveResetTakesEveryAutosaveFolderAndNothingElse)
{
    PluginTestStation station;
    station.putDemo();
    TPluginApplicationSettings &root = TApplicationSettings::CreateInstance<TestRoot>();
    const QString temp = root.GetTempDirectory();
    // An autosave cut off inside its save leaves its copies under the save's
    // leftover names: they go too (the next run would offer them).
    for (const char *file : {"autosave/a.env", "KAL/autosave/01.xml", "KAL/page.jpg", "FBU/x/AutoSave/y.txt",
                             "FBU/keep.txt", "undo/u.jpg", "SEL/.autosave.old/config.zip",
                             "SEL/.autosave.saving/00.xml", "SEL/.other.old/config.zip"})
        Touch(temp + QString::fromLatin1(file));
    // The folder name matches in any case and at any depth, even when the folder is empty. Its
    // parent stays, as empty and FBU/x show in the list below.
    QDir().mkpath(temp + QStringLiteral("empty/AUTOSAVE"));
    TFraPluginKonfigurationAutoSaveController(1000).Reset();
    EXPECT_EQ(Tree(temp), (QStringList{"FBU", "FBU/keep.txt", "FBU/x", "KAL", "KAL/page.jpg", "SEL", "SEL/.other.old",
                                       "SEL/.other.old/config.zip", "empty", "undo", "undo/u.jpg"}));
    // Nothing to clean is no error.
    TFraPluginKonfigurationAutoSaveController(1000).Reset();
}

TEST(PluginProjektCleaner, EmptyProjectsAndOrphanedEnvironmentsGo)
{
    PluginTestStation station;
    station.putDemo();
    TPluginApplicationSettings &root = TApplicationSettings::CreateInstance<TestRoot>();
    const QString save = root.GetSaveDirectory();
    Touch(save + QStringLiteral("p1/config.zip"));
    Touch(save + QStringLiteral("p2/images/a.jpg")); // no file of its own: empty
    QDir().mkpath(save + QStringLiteral("p3"));

    TPluginProduktKategorie cover, inner, book;
    cover.Id = QStringLiteral("U");
    inner.Id = QStringLiteral("I");
    book.Id = QStringLiteral("B");
    book.Contains = QStringList{QStringLiteral("U"), QStringLiteral("I")};
    const std::vector<const TPluginProduktKategorie *> categories{&cover, &inner, &book};
    // Each environment names two projects by their folder below save. One that exists is enough to
    // keep it: used.env stays because of p1, although its first project is gone.
    auto writeEnv = [&](const QString &name, const QString &a, const QString &b) {
        TPluginProjektEnvironment env(categories);
        env.Kategorie = &book;
        env.AddProject(&cover, a);
        env.AddProject(&inner, b);
        env.Save(save + name);
    };
    writeEnv(QStringLiteral("used.env"), QStringLiteral("gone"), QStringLiteral("p1"));
    // An empty name must not count as an existing project, though save with nothing added is a
    // folder that exists.
    writeEnv(QStringLiteral("orphan.env"), QStringLiteral("gone"), QString());
    writeEnv(QStringLiteral("p2only.env"), QStringLiteral("p2"), QString());
    // A file that cannot be read as an environment is left alone, as nothing shows that its
    // projects are gone.
    Touch(save + QStringLiteral("damaged.env"));

    // The empty projects have to go first: p2only.env becomes an orphan only once p2 has been
    // removed.
    TPluginProjektEmptyCleaner().Execute();
    TPluginUnnamedProjectCleaner().Execute(categories);
    EXPECT_EQ(Tree(save), (QStringList{"damaged.env", "p1", "p1/config.zip", "used.env"}));
}

}  // namespace tst_pluginprojektcleaner
