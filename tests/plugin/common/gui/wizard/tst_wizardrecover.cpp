// Restoring the project in progress from the autosave copies: a combination
// saved before, one never saved, a plain project, two categories without an
// environment copy, a saved folder deleted since, a part never autosaved.

#include "wizardsupport.h"

#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardrecover_test {

// Autosaves the parts of a product into their temp folders, runs the recovery on fresh wizard data
// and compares what comes back with what was put in. Design fills data and writes the autosaves;
// Restore builds a second set of wizard data that shares nothing with data but the folders on
// disk, so the two can be compared part by part. Tests that run several cases clear the temp
// directory before each Design, because the pictures are copied there under fixed names. The other
// tests place or shape autosave folders by hand to reach states that a normal save does not leave
// behind.
struct Recover : ::testing::Test
{
    // A run of the chosen product whose parts were designed and autosaved.
    void Design(const TPluginProduktKategorie &chosen, const QStringList &saveDirs, const QStringList &autosaved,
                const QString &environmentFile = QString())
    {
        data = w.NewData();
        data->ChosenKategorie = &chosen;
        // Callers pass only the file name; the save folder is put in front here, and the test
        // compares with the same joined path. Without a file both fields stay empty, which is how
        // a combination that was never saved looks.
        data->EnvironmentFilename = environmentFile.isEmpty() ? QString() : w.Save() + environmentFile;
        data->EnvironmentDescription = environmentFile.isEmpty() ? QString() : QStringLiteral("Reise");
        // A combination is designed as u first and i second. This order is what the positions in
        // saveDirs and in the expected lists of the tests refer to.
        const std::vector<const TPluginProduktKategorie *> parts =
            chosen.IsCombination() ? std::vector<const TPluginProduktKategorie *>{&w.u, &w.i}
                                   : std::vector<const TPluginProduktKategorie *>{&chosen};
        // QStringList::value gives an empty string past the end of the list, so a case with no
        // saveDirs at all describes parts that were never saved.
        int n = 0;
        for (const TPluginProduktKategorie *category : parts)
            data->AddProject(category)->SaveDirName = saveDirs.value(n++);
        // A second loop, so that data already holds each part when the first autosave is written
        // from it.
        for (const auto &part : data->Projects) {
            TPluginKonfigurationWizardProjectData *project = part.get();
            const TPluginProduktKategorie *category = project->Category;
            // The part stays in data with its save folder but gets no definition, no pages and no
            // autosave.
            if (!autosaved.contains(category->Id))
                continue;
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/'
                                           + templates.value(category->Id, QStringLiteral("tpl")),
                                       false);
            // A part saved before carries its saved name into the autosave.
            if (!project->SaveDirName.isEmpty()) {
                // The saved name differs from the plain category title, so a test can tell that
                // the name came back through the autosave and was not made up again from the
                // category.
                project->Definition().Saved.SaveId = project->SaveDirName;
                project->Definition().Saved.SavedName = category->Title + " in Arbeit";
            }
            // The folder has to exist before the pictures are copied, as QFile::copy does not
            // create folders.
            QDir().mkpath(project->GetTempDir());
            project->PageLayouts = PagesWithTempPictures(*project);
            TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                                 *project, true);
        }
    }
    // Three pages of two pictures each, the pictures in the part's temp folder
    // under their full paths, as after opening or adding them.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PagesWithTempPictures(
        const TPluginKonfigurationWizardProjectData &project)
    {
        auto pages = w.Pages(3, 2);
        for (auto &page : pages)
            for (auto &area : page->Areas)
                if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get())) {
                    // Only the base name is kept, so the pictures of a part must have different
                    // names among themselves.
                    const QString target = project.GetTempDir() + u'/' + QFileInfo(image->FileName).fileName();
                    // QFile::copy does not overwrite. A picture still lying there from an earlier
                    // case makes this fail, which is why the cases clear the temp directory first.
                    EXPECT_TRUE(QFile::copy(image->FileName, target)) << target.toStdString();
                    image->FileName = target;
                    image->Location = TImageLocation::ilTemp;
                }
        return pages;
    }
    // A new run's wizard data after the recovery.
    std::unique_ptr<TPluginKonfigurationWizardData> Restore()
    {
        // The data starts out empty of projects chosen by the test, so what it holds afterwards
        // was put there by the recovery. An exception of the controller passes through to the
        // caller, and some tests expect just that.
        auto restored = w.NewData();
        TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
        return restored;
    }

    // Declared before data and therefore destroyed after it: data keeps pointers to the categories
    // that live in here.
    WizardWork w;
    // What was designed; it stays alive beside the restored data as the expected side of the
    // comparisons.
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    // The template each category's part is designed on ("tpl" unless named).
    QMap<QString, QString> templates;
};

TEST_F(Recover, EachCaseRestoresWhatWasAutosaved)
{
    // These two saved projects serve all the cases, since only the temp directory is cleared
    // between them. The folder "weg" is not created at all, and to the recovery that is the same
    // as a folder deleted since.
    w.SaveProject("u1", w.u, "Reise - Umschlag");
    w.SaveProject("i1", w.i, "Reise - Inhalt");
    w.WriteEnvironment("a.env", "Reise", "u1", "i1");
    struct Case
    {
        const char *name;
        const TPluginProduktKategorie *chosen;
        QStringList saveDirs, autosaved;
        QString environmentFile;
        // expected
        QStringList restoredSaveDirs;
        // One state for each part, in the order of restoredSaveDirs. A part in psNotLoaded is
        // known to the wizard but has no recovered content.
        QList<TPluginKonfigurationWizardProjectData::TState> states;
        bool hasEnvironment;
    };
    using S = TPluginKonfigurationWizardProjectData;
    // In "saved folder deleted" the parts go in with u1 and weg and come back with u1 and an empty
    // name: the content is restored, but as a part not saved yet. In "part never autosaved" i
    // keeps its folder i1, which only the environment can supply, and is left unloaded.
    const Case cases[] = {
        {"saved combination", &w.buch, {"u1", "i1"}, {"u", "i"}, "a.env", {"u1", "i1"}, {S::psChanged, S::psChanged}, true},
        {"never saved", &w.buch, {}, {"u", "i"}, "", {"", ""}, {S::psChanged, S::psChanged}, false},
        {"plain project", &w.kat, {}, {"kat"}, "", {""}, {S::psChanged}, false},
        {"saved folder deleted", &w.buch, {"u1", "weg"}, {"u", "i"}, "a.env", {"u1", ""}, {S::psChanged, S::psChanged}, true},
        {"part never autosaved", &w.buch, {"u1", "i1"}, {"u"}, "a.env", {"u1", "i1"}, {S::psChanged, S::psNotLoaded}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the autosaves of the case before, which would otherwise be offered and restored
        // together with this one's.
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        Design(*c.chosen, c.saveDirs, c.autosaved, c.environmentFile);
        ASSERT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
        const auto restored = Restore();
        ASSERT_EQ(restored->ChosenKategorie, c.chosen);
        // Fatal, because the loop below indexes the expected lists by the position of the restored
        // part.
        ASSERT_EQ(restored->Projects.size(), static_cast<size_t>(c.restoredSaveDirs.size()));
        for (size_t n = 0; n < restored->Projects.size(); ++n) {
            const auto &project = *restored->Projects[n];
            EXPECT_EQ(project.SaveDirName, c.restoredSaveDirs[static_cast<qsizetype>(n)]) << n;
            EXPECT_EQ(project.State, c.states[static_cast<qsizetype>(n)]) << n;
            // A part that was not autosaved has nothing to compare beyond its folder and its
            // state.
            if (project.State != S::psChanged)
                continue;
            EXPECT_EQ(project.PageLayouts.size(), data->Projects[n]->PageLayouts.size());
            // The saved name written into the autosave comes back as the description. For u1 that
            // is the category title followed by " in Arbeit".
            EXPECT_EQ(project.Definition().Description, data->Projects[n]->Definition().Saved.SavedName);
            // The id inside the definition has to follow the folder of the part. With the deleted
            // folder the autosave was written with the id "weg", yet both must be empty
            // afterwards, or a later save would refer to a folder that is gone.
            EXPECT_EQ(project.Definition().Saved.SaveId, project.SaveDirName);
            // Every picture is back on its page, a file in the part's temp folder.
            int pictures = 0;
            for (const auto &page : project.PageLayouts)
                for (const auto &area : page->Areas)
                    if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())) {
                        ++pictures;
                        EXPECT_TRUE(image->FileName.startsWith(project.GetTempDir() + u'/')) << image->FileName.toStdString();
                        EXPECT_TRUE(QFileInfo(image->FileName).isFile()) << image->FileName.toStdString();
                    }
            // Three pages of two pictures each. The count is needed because the checks in the loop
            // would also pass if there were no pictures at all.
            EXPECT_EQ(pictures, 6);
        }
        if (c.hasEnvironment) {
            EXPECT_EQ(restored->EnvironmentFilename, w.Save() + c.environmentFile);
            EXPECT_EQ(restored->EnvironmentDescription, QStringLiteral("Reise"));
        } else {
            EXPECT_TRUE(restored->EnvironmentFilename.isEmpty());
            EXPECT_TRUE(restored->EnvironmentDescription.isEmpty());
        }
    }
}

// The restored parts are the autosaved ones: every picture (kept under its
// absolute path in the part's temp folder) still on its page, and the pages
// written out give the same files as copies of the storage's own load of the
// autosave.
TEST_F(Recover, TheRestoredPagesAreTheAutosavedOnes)
{
    data = w.NewData();
    data->ChosenKategorie = &w.buch;
    // Unlike in Design, each part is autosaved right after it is added, so the autosave of u runs
    // while data holds only u. The parts have no save folder and no saved name.
    for (const TPluginProduktKategorie *category : {&w.u, &w.i}) {
        TPluginKonfigurationWizardProjectData *project = data->AddProject(category);
        project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
        QDir().mkpath(project->GetTempDir());
        project->PageLayouts = PagesWithTempPictures(*project);
        TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                             *project, true);
    }
    const auto restored = Restore();
    ASSERT_EQ(restored->Projects.size(), 2u);
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    // Writes a part to disk as a normal save would and returns its folder. Recovered and expected
    // pages go through this same path, so a difference between the files comes from the pages and
    // not from the way they were written. The ids differ to keep the two results in separate
    // folders.
    const auto write = [&](TPluginKonfigurationWizardProjectData &project, const QString &id) {
        TPluginProjektSaveController saver;
        saver.SaveDir = w.station.scratch() + QStringLiteral("/written");
        saver.WorkingRootDir = w.Work();
        saver.CopyImages = false;
        saver.Execute(project.Definition(), project.Category, project.PageLayouts, id,
                      project.Definition().Description);
        return saver.SaveDir + u'/' + id + u'/';
    };
    for (const auto &project : restored->Projects) {
        SCOPED_TRACE(project->Category->Id.toStdString());
        int pictures = 0;
        for (const auto &page : project->PageLayouts)
            for (const auto &area : page->Areas)
                if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                    pictures += image->FileName.startsWith(project->GetTempDir() + u'/') ? 1 : 0;
        EXPECT_EQ(pictures, 6);

        TPluginProjektLoadController loader;
        loader.TemplateDir = root.GetTemplateDirectory();
        // The autosave is a project folder named "autosave" inside the part's temp folder. The
        // temp folder therefore acts as the save directory here, and "autosave" as the id of the
        // project to load.
        loader.SaveDir = project->GetTempDir();
        loader.ImageTargetDir = project->GetTempDir();
        loader.WorkingRootDir = w.Work();
        loader.CopyImages = false;
        TPluginKonfigurationWizardProjectData copied(project->Category);
        loader.Execute(QStringLiteral("autosave"), copied.Definition(), w.definition.Categories);
        // The description is handed to the saver as the name, so it is made equal on both sides
        // before writing.
        copied.Definition().Description = project->Definition().Description;
        copied.AssignPageLayouts(loader.PageLayouts);

        const QString recovered = write(*project, project->Category->Id + QStringLiteral("-recovered"));
        const QString expected = write(copied, project->Category->Id + QStringLiteral("-copied"));
        // The names are taken from the expected side, one file for each of the three pages. The
        // recovered folder must list exactly the same names, so a page too many is noticed as well
        // as a missing one.
        const QStringList files = QDir(expected).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 3);
        EXPECT_EQ(QDir(recovered).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name), files);
        for (const QString &file : files) {
            QFile got(recovered + file);
            QFile want(expected + file);
            ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly)) << file.toStdString();
            EXPECT_EQ(got.readAll().toStdString(), want.readAll().toStdString()) << file.toStdString();
        }
    }
}

// The parts of a combination on one template or on two: each part comes back
// with its own template (the one it was designed on), whichever part is
// recovered first.
TEST_F(Recover, EachPartComesBackWithItsOwnTemplate)
{
    // A second template, wider than the first, with the same layouts.
    const QString templateDir = TPluginApplicationSettings::Instance().GetTemplateDirectory();
    {
        // Made once for all the cases. Id, width and directory change, everything else is what was
        // loaded from tpl.
        TPluginProjektDefinition wide;
        wide.Load(templateDir + "/tpl", false);
        wide.Id = QStringLiteral("tpl2");
        wide.Width = 1200;
        ASSERT_TRUE(QDir().mkpath(templateDir + "/tpl2"));
        wide.Directory = templateDir + "/tpl2";
        wide.SaveToDirectory(templateDir + "/tpl2", false);
        // The layout files are copied unchanged, so a part can be designed on either template with
        // the same pages, and the width and the paths reveal which one was used.
        for (const QString &layout : QDir(templateDir + "/tpl").entryList({QStringLiteral("l*.xml")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(templateDir + "/tpl/" + layout, templateDir + "/tpl2/" + layout));
    }
    struct Case
    {
        const char *name;
        QString cover, inner; // templates
        int coverWidth, innerWidth;
    };
    // The mixed pairs come in both orders. If the template of the part recovered first were used
    // for both, "two templates" would give 1000 twice instead of 1000 and 1200, and the reverse
    // case 1200 twice.
    const Case cases[] = {
        {"one template", "tpl", "tpl", 1000, 1000},
        {"two templates", "tpl", "tpl2", 1000, 1200},
        {"two templates, the other way round", "tpl2", "tpl", 1200, 1000},
        {"both on the second", "tpl2", "tpl2", 1200, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        // Has to be set before Design, which looks up the template of each part in here.
        templates = {{QStringLiteral("u"), c.cover}, {QStringLiteral("i"), c.inner}};
        Design(w.buch, {}, {"u", "i"});
        const auto restored = Restore();
        ASSERT_EQ(restored->Projects.size(), 2u);
        const QString ids[] = {c.cover, c.inner};
        const int widths[] = {c.coverWidth, c.innerWidth};
        for (size_t n = 0; n < 2; ++n) {
            const TPluginKonfigurationWizardProjectData &project = *restored->Projects[n];
            SCOPED_TRACE(project.Category->Id.toStdString());
            EXPECT_EQ(project.Definition().Id, ids[n]);
            EXPECT_EQ(project.Definition().Width, widths[n]);
            // Both paths are cleaned, so that a doubled or trailing separator does not count as a
            // difference.
            EXPECT_EQ(QDir::cleanPath(project.Definition().Directory), QDir::cleanPath(templateDir + u'/' + ids[n]));
            ASSERT_EQ(project.PageLayouts.size(), 3u);
            for (const auto &page : project.PageLayouts) {
                // The pages and their sides are checked apart from the definition: a part could
                // carry the right definition while its pages were still built with the width or
                // the resources of the other template.
                EXPECT_EQ(page->PageWidth, widths[n]);
                for (const auto &side : page->Sides)
                    EXPECT_EQ(QDir::cleanPath(side->RessourcePath), QDir::cleanPath(templateDir + u'/' + ids[n]));
            }
        }
    }
}

// The environment copy a recovery starts from: the last file (or link to one)
// ending in ".env" in any case, hidden ones too, in name order; folders and
// links into nothing are passed by. The same answer as a listing of the folder
// sorted by name.
TEST(RecoverEnvironmentFile, TheLastEnvironmentFileInNameOrder)
{
    ScratchDir dir;
    const QString target = dir.file("ziel.txt");
    // An empty file is enough; it only has to exist so that the links of the cases lead somewhere.
    QFile touch(target);
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    touch.close();
    struct Case
    {
        const char *what;
        QStringList files, folders, links, brokenLinks;
        QString expected; // empty: none
    };
    // The order goes by character code. Capitals come before small letters, so among a.env, B.ENV
    // and Z.Env the last is a.env. The dot comes before the letters, so .env loses against a.env,
    // while the umlaut comes after z and wins.
    const Case cases[] = {
        {"two files", {"a.env", "b.env"}, {}, {}, {}, "b.env"},
        {"case of the name and the ending", {"a.env", "B.ENV", "Z.Env"}, {}, {}, {}, "a.env"},
        {"hidden", {".env", "a.env"}, {}, {}, {}, "a.env"},
        {"only hidden", {".x.env"}, {}, {}, {}, ".x.env"},
        {"other endings", {"a.env.bak", "b.envx", "env", "c.txt"}, {}, {}, {}, ""},
        {"a folder is no file", {"a.env"}, {"z.env"}, {}, {}, "a.env"},
        {"a link to a file counts", {"a.env"}, {}, {"y.env"}, {}, "y.env"},
        {"a link into nothing does not", {"a.env"}, {}, {}, {"y.env"}, "a.env"},
        {"nothing", {}, {}, {}, {}, ""},
        {"umlaut", {"\u00e4.env", "z.env"}, {}, {}, {}, "\u00e4.env"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, f0, f1 and so on, so nothing has to be cleared in
        // between.
        const QString folder = dir.file(QStringLiteral("f%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &name : c.files) {
            // Opening for writing creates the empty file, and the destructor closes it.
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const QString &name : c.folders)
            ASSERT_TRUE(QDir().mkpath(folder + u'/' + name));
        for (const QString &name : c.links)
            ASSERT_TRUE(QFile::link(target, folder + u'/' + name));
        // The target weg.txt is never created, so these links lead into nothing.
        for (const QString &name : c.brokenLinks)
            ASSERT_TRUE(QFile::link(dir.file("weg.txt"), folder + u'/' + name));
        QString found;
        const bool any = TFrmPluginWizardAutoRecoverController::FindEnvironmentFile(folder, found);
        // The return value and the path must agree: true goes with a full path, false with an
        // empty string.
        EXPECT_EQ(any, !c.expected.isEmpty());
        EXPECT_EQ(found, c.expected.isEmpty() ? QString() : folder + u'/' + c.expected);
        // What a sorted listing of the folder says.
        QString listed;
        // Each match replaces the one before, so the last in name order remains. QDir::Hidden
        // brings in names such as .x.env, and QDir::Files leaves out folders and, without
        // QDir::System, dangling links. The suffix is what follows the last dot: "bak" for
        // a.env.bak, and nothing for a file called env.
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            if (entry.suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) == 0)
                listed = entry.absoluteFilePath();
        EXPECT_EQ(found, listed);
    }
}

TEST_F(Recover, TwoCategoriesWithoutAnEnvironmentCannotBeRebuilt)
{
    Design(w.kat, {}, {"kat"});
    // The second part is added with a single category chosen instead of the combination. The temp
    // directory then holds the autosaves of two categories, kat and u, and no environment that
    // says how they belong together.
    data->ChosenKategorie = &w.u;
    TPluginKonfigurationWizardProjectData *other = data->AddProject(&w.u);
    other->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
    QDir().mkpath(other->GetTempDir());
    TFraPluginKonfigurationAutoSaveController(0).Execute(other->Definition(), other->PageLayouts, *data, *other, true);
    // Caught by hand instead of with EXPECT_THROW, because the texts of the exception are checked
    // too. FAIL leaves the test at once when the recovery goes through.
    try {
        Restore();
        FAIL() << "recovered";
    } catch (const std::exception &e) {
        // The texts are looked for in the whole chain, so it does not matter which level of the
        // nested exceptions carries which of them.
        const QString chain = ExceptionChainText(e);
        EXPECT_TRUE(chain.contains("Project environment could not be rebuilt for multiple projects (")) << chain.toStdString();
        EXPECT_TRUE(chain.contains("Environment file is missing."));
    }
}

// A part's autosave cut off at each point of its save, the folders left as
// that point leaves them: where the file system exchanges the two folders in
// one step, and where it cannot and the save renames twice. Where a whole copy
// exists it is offered and restored with every picture; a staging copy alone
// may be half-written and is not; nothing outside the autosave's own folders
// is deleted or changed, and where nothing is offered nothing at all.
TEST_F(Recover, AnAutosaveCutOffInsideItsSaveBringsBackAWholeCopy)
{
    enum Copy { None, Previous, New, HalfNew, HalfDeletedPrevious };
    struct Case
    {
        const char *point;
        Copy autosave, old, saving; // what lies under "autosave", ".autosave.old", ".autosave.saving"
        int pages;                  // of the copy restored, 0: none is whole
    };
    // The page count tells which copy came back: the previous autosave has three pages and the new
    // one two. Between the two renames the new copy is whole, yet 3 is expected, since under its
    // staging name it cannot be told from a half-written one. After the exchange the previous
    // content lies under the staging name, and the new copy under "autosave" counts.
    const Case cases[] = {
        {"writing the new copy", Previous, None, HalfNew, 3},
        {"new copy whole, before the swap", Previous, None, New, 3},
        {"exchanged, the previous content not yet deleted", New, None, Previous, 2},
        {"between the two renames", None, Previous, New, 3},
        {"between the two renames, the new copy half-written", None, Previous, HalfNew, 3},
        {"the previous copy alone under its leftover name", None, Previous, None, 3},
        {"after the second rename", New, Previous, None, 2},
        {"deleting the previous copy", New, HalfDeletedPrevious, None, 2},
        {"first autosave being written", None, None, HalfNew, 0},
        {"first autosave whole, before its rename", None, None, New, 0},
        {"a half-deleted previous copy alone", None, HalfDeletedPrevious, None, 0},
    };
    const QString copies = w.station.scratch() + QStringLiteral("/copies/");
    // A copy of a saved autosave under a name: whole, or as a cut-off write
    // leaves it (settings and the first page), or as a cut-off deletion (a
    // page, the settings gone).
    const auto place = [&](const QString &from, const QString &to, Copy kind) {
        ASSERT_TRUE(QDir().mkpath(to));
        const QStringList pages = QDir(from).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QString &file : QDir(from).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            // A half-written copy keeps config.zip and the first page, a half-deleted one only the
            // first page. Without any page value(0) is an empty string, which matches no file
            // name.
            const bool keep = (kind != HalfNew && kind != HalfDeletedPrevious)
                || (kind == HalfNew && (file == QLatin1String("config.zip") || file == pages.value(0)))
                || (kind == HalfDeletedPrevious && file == pages.value(0));
            if (keep) {
                ASSERT_TRUE(QFile::copy(from + u'/' + file, to + u'/' + file)) << file.toStdString();
            }
        }
    };
    using S = TPluginKonfigurationWizardProjectData;
    for (const TPluginProduktKategorie *product : {&w.kat, &w.buch}) {
        // For the combination only the part u is cut off. The autosave of i stays whole, which
        // shows that trouble with one part does not hold back the other.
        const TPluginProduktKategorie &part = product == &w.kat ? w.kat : w.u;
        for (const Case &c : cases) {
            SCOPED_TRACE(product->Id.toStdString());
            SCOPED_TRACE(c.point);
            TPluginApplicationSettings::Instance().ClearTempDirectory();
            // Cleared apart from the temp directory, so that "previous" and "new" hold files of
            // this case only. The result is not checked, as there is no such folder yet in the
            // first case.
            TFileTools::DeleteDirectory(copies);
            // The previous autosave of three pages, then the new one of two.
            Design(*product, {}, product->IsCombination() ? QStringList{"u", "i"} : QStringList{"kat"});
            S &designed = *data->Projects.front();
            const QString folder = designed.GetTempDir() + u'/';
            // Has to be taken now, before the second autosave replaces the content of this folder.
            TFileTools::CopyDirectory(folder + "autosave", copies + "previous", false);
            // One page less turns the three pages into two, which is how the new copy is
            // recognised later.
            designed.PageLayouts.pop_back();
            TFraPluginKonfigurationAutoSaveController(0).Execute(designed.Definition(), designed.PageLayouts, *data,
                                                                 designed, true);
            TFileTools::CopyDirectory(folder + "autosave", copies + "new", false);
            // Takes away the finished autosave, so that the names used by the save hold just what
            // the case puts there.
            ASSERT_TRUE(TFileTools::DeleteDirectory(folder + "autosave"));
            const auto source = [&](Copy kind) {
                return copies + (kind == Previous || kind == HalfDeletedPrevious ? "previous" : "new");
            };
            const std::pair<Copy, QString> names[] = {
                {c.autosave, "autosave"}, {c.old, ".autosave.old"}, {c.saving, ".autosave.saving"}};
            for (const auto &[kind, name] : names)
                if (kind != None)
                    place(source(kind), folder + name, kind);
            // Everything outside the part's autosave folders, and all of it.
            const auto outside = [&] {
                QStringList lines;
                // The slash after "autosave" keeps other names with the same beginning in the
                // list, while the prefix ".autosave." covers both leftover names. For the
                // combination the autosave of the other part counts as outside.
                for (const QString &line : WizardWork::Manifest(w.Temp()))
                    if (!line.startsWith(part.Id + "/autosave/") && !line.startsWith(part.Id + "/.autosave."))
                        lines << line;
                return lines;
            };
            const QStringList before = WizardWork::Manifest(w.Temp());
            const QStringList beforeOutside = outside();

            const bool offered = TFrmPluginWizardAutoRecoverController::HasAutosave();
            // The combination is offered in every case because i still has a whole autosave. A
            // plain project is offered only if a copy of its own is whole.
            EXPECT_EQ(offered, c.pages > 0 || product->IsCombination());
            EXPECT_EQ(WizardWork::Manifest(w.Temp()), before) << "the question changed the folder";
            if (!offered) {
                // Even when asked directly, the recovery refuses with an exception and leaves the
                // half-written files where they are.
                EXPECT_THROW(Restore(), ApplicationException);
                EXPECT_EQ(WizardWork::Manifest(w.Temp()), before);
                continue;
            }
            // Declared outside the macro, which runs its statement in a block of its own.
            std::unique_ptr<TPluginKonfigurationWizardData> restored;
            ASSERT_NO_THROW(restored = Restore());
            ASSERT_EQ(restored->Projects.size(), product->IsCombination() ? 2u : 1u);
            const S &project = *restored->Projects.front();
            if (c.pages == 0) {
                // The part keeps what the environment copy says; the other part is back.
                EXPECT_EQ(project.State, S::psNotLoaded);
                EXPECT_EQ(restored->Projects[1]->State, S::psChanged);
                // The unusable copy of u is neither deleted nor moved, although i was restored
                // from the same temp directory in the same run.
                EXPECT_EQ(WizardWork::Manifest(w.Temp()), before);
                continue;
            }
            EXPECT_EQ(project.State, S::psChanged);
            EXPECT_EQ(project.PageLayouts.size(), static_cast<size_t>(c.pages));
            int pictures = 0;
            for (const auto &page : project.PageLayouts)
                for (const auto &area : page->Areas)
                    if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())) {
                        ++pictures;
                        EXPECT_TRUE(QFileInfo(image->FileName).isFile()) << image->FileName.toStdString();
                    }
            // Two pictures on each page, so 6 for the previous copy and 4 for the new one.
            EXPECT_EQ(pictures, 2 * c.pages);
            // The whole copy is the autosave again, in its folder; nothing
            // else went.
            EXPECT_EQ(WizardWork::Manifest(folder + "autosave"),
                      WizardWork::Manifest(c.pages == 3 ? copies + "previous" : copies + "new"));
            EXPECT_EQ(outside(), beforeOutside);
        }
    }
}

TEST_F(Recover, NothingAutosavedOffersNothing)
{
    EXPECT_FALSE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    // An empty autosave folder is not enough to be offered; without settings and pages there is
    // nothing to restore.
    QDir().mkpath(w.Temp() + "kat/autosave");
    EXPECT_FALSE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    EXPECT_THROW(Restore(), ApplicationException);
}

} // namespace pelvaro::test::wizardrecover_test
