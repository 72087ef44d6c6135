// Deleting and renaming saved projects and combinations from the load dialog.

#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/projekt/projektsupport.h"

#include "plugin/common/gui/projekt/ufrmpluginprojektloadactions.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektloadactions {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Builds a save folder on disk and lets the delete and rename controllers work on it. Station
// saves three projects, the cover u1 and the inner parts i1 and i2, through the real save
// controller, and then writes two combinations that both refer to u1. Each test makes its own
// Station, gets a controller for its save folder from Controller, and checks the result by listing
// the folder or loading the files again, not by asking the controller.
struct Station
{
    TemplateKeys keys;
    // Has to be declared before work, which is initialised from its path.
    ScratchDir dir;
    ProjektWork work{dir.path()};
    TPluginProduktKategorie u, i, buch;

    Station()
    {
        u.Id = "u";
        u.Title = "Umschlag";
        u.Template = "tpl";
        // Copies the template along with the rest; only Id and Title differ between the two parts.
        i = u;
        i.Id = "i";
        i.Title = "Inhalt";
        buch.Id = "buch";
        buch.Title = "Buch";
        buch.Contains = QStringList{"u", "i"};
        for (const char *id : {"u1", "i1", "i2"}) {
            std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
            pages.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
            auto definition = work.LoadTemplate();
            // A margin set on purpose, so the rename test can tell that the project's settings
            // were kept.
            definition->MarginVertical = 17;
            TPluginProjektSaveController saver;
            saver.SaveDir = work.Save();
            saver.WorkingRootDir = work.Work();
            // The first letter of the id picks the category, so "u1" is saved as a cover and "i1"
            // and "i2" as inner parts. The id also names the project's entry in the save folder.
            saver.Execute(*definition, id[0] == 'u' ? &u : &i, pages, id, "Alt");
        }
        // Two combinations sharing the cover.
        Env("a.env", "u1", "i1");
        Env("b.env", "u1", "i2");
    }
    void Env(const QString &name, const QByteArray &cover, const QByteArray &inner) const
    {
        // Closed when it goes out of scope, so the content is written out before a controller
        // reads it.
        QFile file(work.Save() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<projectEnvironment><description>Alt</description><produktKategorie>buch</produktKategorie><projects>"
                   "<project produktKategorie=\"u\" saveDir=\"" + cover + "\"/><project produktKategorie=\"i\" saveDir=\""
                   + inner + "\"/></projects></projectEnvironment>");
    }
    // The lists name the projects and combinations that count as open. The categories are passed
    // as pointers to this station's fields, so keep the station alive while the controller is
    // used.
    template <typename T>
    std::unique_ptr<T> Controller(const QStringList &openIds = {}, const QStringList &openEnvs = {}) const
    {
        auto controller = std::make_unique<T>(openIds, openEnvs, std::vector<const TPluginProduktKategorie *>{&buch, &u, &i});
        controller->SaveDir = work.Save();
        return controller;
    }
    QStringList Saved() const
    {
        // Hidden entries are listed too, so a leftover with a leading dot would fail a comparison.
        // Sorting by name makes the order predictable.
        return QDir(work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST(PluginProjektLoadActions, DeletingACombinationKeepsThePartAnotherOneUses)
{
    Station s;
    s.Controller<TFrmPluginProjektLoadDeleteController>()->RemoveEnvironment("a.env");
    // i1 went with a.env because nothing else refers to it, while u1 stays for b.env. Once b.env
    // is removed as well, the folder is empty.
    EXPECT_EQ(s.Saved(), (QStringList{"b.env", "i2", "u1"}));
    s.Controller<TFrmPluginProjektLoadDeleteController>()->RemoveEnvironment("b.env");
    EXPECT_EQ(s.Saved(), QStringList{});
}

TEST(PluginProjektLoadActions, OpenProjectsAndForeignNamesAreRefused)
{
    Station s;
    const QStringList all = s.Saved();
    auto open = s.Controller<TFrmPluginProjektLoadDeleteController>({"i2"}, {"a.env"});
    EXPECT_TRUE(open->IsOpen("", "a.env"));
    EXPECT_TRUE(open->IsOpen("i2", ""));
    // When a combination is named, it alone decides: b.env is not open, although the project i2
    // is.
    EXPECT_FALSE(open->IsOpen("i2", "b.env"));
    EXPECT_THROW(open->RemoveEnvironment("a.env"), ApplicationException);
    EXPECT_THROW(open->RemoveProject("i2"), ApplicationException);
    // "i1/.." begins with an existing project but leads back to the save folder itself, so
    // checking that the path exists would not be enough.
    for (const char *name : {"..", ".", "", "i1/..", "/tmp", ".a.saving"})
        EXPECT_THROW(open->RemoveProject(name), ApplicationException) << name;
    EXPECT_THROW(open->RemoveEnvironment("../a.env"), ApplicationException);
    EXPECT_THROW(open->RemoveEnvironment("fehlt.env"), ApplicationException);
    // The refusals must come before anything is deleted, so the folder still has its full content.
    EXPECT_EQ(s.Saved(), all);
    open->RemoveProject("i1");
    EXPECT_FALSE(QFileInfo::exists(s.work.Save() + "/i1"));
}

TEST(PluginProjektLoadActions, RenamingChangesOnlyTheNames)
{
    Station s;
    auto rename = s.Controller<TFrmPluginProjektLoadRenameController>();
    // Read before the rename, to compare the page file byte for byte afterwards.
    const QByteArray pageBefore = [&] {
        QFile f(s.work.Save() + "/i2/00.xml");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    rename->RenameEnvironment("b.env", "Hochzeit");
    // Loaded afresh from disk, so the checks cover what was written and not what the controller
    // holds in memory.
    TPluginProjektDefinition cover, inner;
    cover.Load(s.work.Save() + "/u1", false);
    inner.Load(s.work.Save() + "/i2", false);
    EXPECT_EQ(cover.Description, "Hochzeit - Umschlag");
    EXPECT_EQ(inner.Description, "Hochzeit - Inhalt");
    // The project's own settings stay.
    EXPECT_EQ(inner.MarginVertical, 17);
    QFile page(s.work.Save() + "/i2/00.xml");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), pageBefore);
    TPluginProjektEnvironment environment({&s.buch, &s.u, &s.i});
    environment.Load(s.work.Save() + "/b.env");
    EXPECT_EQ(environment.Description, "Hochzeit");

    // A project renamed on its own also keeps its part's suffix: "Taufe" becomes "Taufe - Inhalt".
    rename->RenameProject("i1", "Taufe");
    TPluginProjektDefinition single;
    single.Load(s.work.Save() + "/i1", false);
    EXPECT_EQ(single.Description, "Taufe - Inhalt");
    EXPECT_THROW(rename->RenameProject("..", "x"), ApplicationException);
    EXPECT_THROW(rename->RenameProject("fehlt", "x"), ApplicationException);
}

}  // namespace tst_pluginprojektloadactions
