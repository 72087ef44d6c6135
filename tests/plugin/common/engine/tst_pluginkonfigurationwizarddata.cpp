// The wizard data of a run: projects by category, the saved project's name, the
// environment file of a combination and its name.

#include "pluginenginesupport.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_pluginkonfigurationwizarddata {

using namespace pelvaro;
using namespace pelvaro::test;

class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

// A category with an empty contains list is a plain one; otherwise the list holds the ids of its
// parts. The wizard data keeps bare pointers, so the returned owner has to outlive its use there.
std::unique_ptr<TPluginProduktKategorie> Category(const QString &id, const QString &title,
                                                  const QStringList &contains = {})
{
    auto c = std::make_unique<TPluginProduktKategorie>();
    c->Id = id;
    c->Title = title;
    c->Contains = contains;
    return c;
}

// The members' order matters: data comes last and so is destroyed first, while the categories it
// points to and the station's folders still exist.
struct WizardDataTest : ::testing::Test
{
    void SetUp() override
    {
        // The settings files must be there before the root is created. The root is needed because
        // the projects' temp folders are built from its temp directory.
        station.putDemo();
        TApplicationSettings::CreateInstance<TestRoot>();
        for (auto *c : {cover.get(), inner.get(), book.get()})
            data.Categories.push_back(c);
    }
    // Runs even when a test stops early at a failed ASSERT, so a fixed clock cannot leak into the
    // next test.
    void TearDown() override { Services::SetClock(nullptr); }

    PluginTestStation station;
    std::unique_ptr<TPluginProduktKategorie> cover = Category(QStringLiteral("FBU_U"), QStringLiteral("Umschlag"));
    std::unique_ptr<TPluginProduktKategorie> inner = Category(QStringLiteral("FBU_I"), QStringLiteral("Innenseiten"));
    std::unique_ptr<TPluginProduktKategorie> book =
        Category(QStringLiteral("FBU"), QStringLiteral("Fotobuch"), {QStringLiteral("FBU_U"), QStringLiteral("FBU_I")});
    TPluginKonfigurationWizardData data;
};

TEST_F(WizardDataTest, GetProjectFindsTheLastOfItsCategory)
{
    EXPECT_THROW(data.GetFirstProject(), Exception);
    auto *first = data.AddProject(cover.get());
    auto *second = data.AddProject(cover.get());
    EXPECT_EQ(data.GetFirstProject(), first);
    // With two projects of one category the later one is returned, whereas GetFirstProject goes by
    // position alone.
    EXPECT_EQ(data.GetProject(QStringLiteral("FBU_U"), false), second);
    // Ids are compared with regard to case, so fbu_u finds nothing. The flag true turns a miss
    // into nullptr; with false, as below, a miss throws.
    EXPECT_EQ(data.GetProject(QStringLiteral("fbu_u"), true), nullptr);
    try {
        data.GetProject(QStringLiteral("FBU_I"), false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TPluginKonfigurationWizardData.GetProject: No project found for ProduktKategorie FBU_I"));
    }
}

TEST_F(WizardDataTest, SavedProjectNameLosesItsCategoryTitle)
{
    // The title is cut together with the " - " before it, in any case, so "Urlaub 2026 - UMSCHLAG"
    // becomes "Urlaub 2026". "Urlaub-Umschlag" lacks the blanks and stays whole. In the last case
    // the first project is new and is passed over, so the name comes from the second one.
    struct Case
    {
        const char *description;
        bool firstIsNew;
        const char *expected;
    } cases[] = {
        {"Urlaub 2026 - Umschlag", false, "Urlaub 2026"},
        {"Urlaub 2026 - UMSCHLAG", false, "Urlaub 2026"},
        {"Urlaub 2026", false, "Urlaub 2026"},
        {"Urlaub-Umschlag", false, "Urlaub-Umschlag"},
        {"Urlaub 2026 - Umschlag", true, "Innen - Umschlag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // The data is shared by all rounds, so the projects of the previous case have to go first.
        // Without projects the name is empty.
        data.ClearProjects();
        EXPECT_TRUE(data.GetSavedProjectName().isEmpty());
        auto *a = data.AddProject(cover.get());
        a->Definition().Description = QString::fromUtf8(c.description);
        a->Definition().Saved.SaveId = QStringLiteral("p1");
        a->New = c.firstIsNew;
        auto *b = data.AddProject(inner.get());
        // Its own title is removed, not another category's.
        b->Definition().Description = QStringLiteral("Innen - Innenseiten - Umschlag");
        b->Definition().Saved.SaveId = QStringLiteral("p2");
        EXPECT_EQ(data.GetSavedProjectName(), QString::fromUtf8(c.expected));
    }
}

TEST_F(WizardDataTest, TempDirNeedsACategoryId)
{
    auto *project = data.AddProject(cover.get());
    // The category's id is the folder's name, added without a closing slash. An empty id would
    // give the common temp directory itself, and the call throws instead.
    EXPECT_EQ(project->GetTempDir(), TPluginApplicationSettings::Instance().GetTempDirectory() + QStringLiteral("FBU_U"));
    TPluginProduktKategorie unnamed;
    auto *other = data.AddProject(&unnamed);
    try {
        other->GetTempDir();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TPluginKonfigurationWizardProjectData.GetTempDir: Produktkategorie not known yet"));
    }
    EXPECT_FALSE(project->IsInitialized());
    // An id in the definition is what makes a project count as initialized; its category alone
    // does not.
    project->Definition().Id = QStringLiteral("tpl");
    EXPECT_TRUE(project->IsInitialized());
}

TEST_F(WizardDataTest, SaveDirsWithoutTheExcludedOnes)
{
    data.AddProject(cover.get())->SaveDirName = QStringLiteral("P1");
    data.AddProject(inner.get());
    data.AddProject(inner.get())->SaveDirName = QStringLiteral("p2");
    // The list is added to, not replaced, so "vorher" stays in front. P1 is left out although the
    // exclusion is spelled p1, the project without a folder name adds nothing, and the unknown
    // "fehlt" has no effect.
    QStringList list{QStringLiteral("vorher")};
    data.GetProjectSaveDirs(list, {QStringLiteral("p1"), QStringLiteral("fehlt")});
    EXPECT_EQ(list, (QStringList{QStringLiteral("vorher"), QStringLiteral("p2")}));
}

TEST_F(WizardDataTest, EnvironmentNamesTakeTheNextFreeSecond)
{
    const QString folder = station.scratch() + QStringLiteral("/save");
    QDir().mkpath(folder);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 20, 30));
    Services::SetClock([now] { return now; });
    // Date and time form the name, 2026-12-14 10:20:30 giving 20261214102030. The call only picks
    // a name and creates no file.
    EXPECT_EQ(data.GetEnvironmentFilename(folder, QString()), folder + QStringLiteral("/20261214102030.env"));
    // Files of this second and the next nine exist: the eleventh second is free.
    for (int i = 0; i < 10; ++i)
        QFile(folder + QStringLiteral("/202612141020%1.env").arg(30 + i)).open(QIODevice::WriteOnly);
    EXPECT_EQ(data.GetEnvironmentFilename(folder, QString()), folder + QStringLiteral("/20261214102040.env"));
    // A name that is passed in is used as it stands, without the clock.
    EXPECT_EQ(data.GetEnvironmentFilename(folder, QStringLiteral("x.env")), folder + QStringLiteral("/x.env"));
    data.EnvironmentFilename = QStringLiteral("/elsewhere/old.env");
    // Once a file is remembered, an empty name returns its full path and the folder argument is
    // ignored. SetEnvironmentDirectory then changes the folder and keeps the file name.
    EXPECT_EQ(data.GetEnvironmentFilename(folder, QString()), QStringLiteral("/elsewhere/old.env"));
    data.SetEnvironmentDirectory(folder);
    EXPECT_EQ(data.EnvironmentFilename, folder + QStringLiteral("/old.env"));
}

TEST_F(WizardDataTest, EnvironmentRoundTripRebuildsTheCombination)
{
    const QString folder = station.scratch() + QStringLiteral("/save");
    QDir().mkpath(folder);
    data.ChosenKategorie = book.get();
    data.EnvironmentDescription = QStringLiteral("Hochzeit");
    data.AddProject(cover.get())->SaveDirName = QStringLiteral("a1");
    data.AddProject(inner.get())->SaveDirName = QStringLiteral("b2");
    data.SaveProjectEnvironment(folder, QStringLiteral("hochzeit.env"), true);
    EXPECT_TRUE(data.EnvironmentFilename.isEmpty()); // keep name: nothing remembered
    data.SaveProjectEnvironment(folder, QStringLiteral("hochzeit.env"), false);
    EXPECT_EQ(data.EnvironmentFilename, folder + QStringLiteral("/hochzeit.env"));

    TPluginKonfigurationWizardData loaded;
    // The loaded projects point into this list, which is why the checks below can compare with the
    // fixture's own categories.
    loaded.Categories = data.Categories;
    // A project from before the load, which has to vanish: two projects are expected afterwards,
    // not three.
    loaded.AddProject(book.get());
    loaded.LoadProjectEnvironment(folder + QStringLiteral("/hochzeit.env"));
    EXPECT_EQ(loaded.ChosenKategorie, book.get());
    EXPECT_EQ(loaded.EnvironmentDescription, QStringLiteral("Hochzeit"));
    EXPECT_EQ(loaded.EnvironmentFilename, folder + QStringLiteral("/hochzeit.env"));
    ASSERT_EQ(loaded.Projects.size(), 2u);
    EXPECT_EQ(loaded.Projects[0]->Category, cover.get());
    EXPECT_EQ(loaded.Projects[0]->SaveDirName, QStringLiteral("a1"));
    EXPECT_EQ(loaded.Projects[1]->Category, inner.get());
    EXPECT_EQ(loaded.Projects[1]->SaveDirName, QStringLiteral("b2"));

    // A damaged file: the error names the operation, the remembered name is gone.
    QFile broken(folder + QStringLiteral("/broken.env"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Neither element is closed, so the XML cannot be parsed to its end. The file is closed before
    // loading so that the text is on disk.
    broken.write("<projectEnvironment><description>");
    broken.close();
    try {
        loaded.LoadProjectEnvironment(broken.fileName());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPluginKonfigurationWizardData.LoadProjectEnvironment"));
    }
    EXPECT_TRUE(loaded.EnvironmentFilename.isEmpty());
}

TEST_F(WizardDataTest, ResetForgetsChoiceEnvironmentAndProjects)
{
    data.ChosenKategorie = book.get();
    data.EnvironmentDescription = QStringLiteral("x");
    data.EnvironmentFilename = QStringLiteral("/y.env");
    // One project in the state psChanged is enough to make the whole data count as modified.
    data.AddProject(cover.get())->State = TPluginKonfigurationWizardProjectData::psChanged;
    EXPECT_TRUE(data.IsModified());
    data.Reset();
    EXPECT_EQ(data.ChosenKategorie, nullptr);
    EXPECT_TRUE(data.EnvironmentDescription.isEmpty());
    EXPECT_TRUE(data.EnvironmentFilename.isEmpty());
    EXPECT_TRUE(data.Projects.empty());
    EXPECT_FALSE(data.IsModified());
    // The categories belong to the setup, not to the customer's choice, and survive the reset.
    // Their ids too are matched with regard to case.
    EXPECT_EQ(data.GetProduktKategorie(QStringLiteral("FBU")), book.get());
    EXPECT_THROW(data.GetProduktKategorie(QStringLiteral("fbu")), Exception);
}

TEST_F(WizardDataTest, FactoryBuildsOneProjectPerPartWithTheProductsPages)
{
    TPluginProdukt product;
    // Pages is the product's own number, PageCounts holds one for each part. A combined category
    // takes the latter, matched by id: the projects follow the order of the book's parts, cover
    // first, although FBU_I is entered first here.
    product.Pages = 24;
    product.PageCounts.push_back({QStringLiteral("FBU_I"), 30});
    product.PageCounts.push_back({QStringLiteral("FBU_U"), 1});
    TPluginKonfigurationWizardFactory factory(data.Categories);

    factory.Execute(book.get(), &product, data);
    EXPECT_TRUE(factory.Changed);
    ASSERT_EQ(data.Projects.size(), 2u);
    EXPECT_EQ(data.Projects[0]->Category, cover.get());
    EXPECT_EQ(data.Projects[0]->PageCount, 1);
    EXPECT_EQ(data.Projects[1]->PageCount, 30);
    EXPECT_EQ(factory.GetFirstProject(), data.Projects[0].get());

    // The same category again changes nothing.
    data.Projects[1]->SaveDirName = QStringLiteral("kept");
    TPluginKonfigurationWizardFactory again(data.Categories);
    // Without a product there are no page numbers to compare, so the same category alone leaves
    // the projects as they are.
    again.Execute(book.get(), nullptr, data);
    EXPECT_FALSE(again.Changed);
    again.Execute(book.get(), &product, data);
    EXPECT_FALSE(again.Changed) << "the same product";
    EXPECT_EQ(data.Projects[1]->SaveDirName, QStringLiteral("kept"));

    // The same book with more pages makes its projects anew.
    TPluginProdukt larger = product;
    // Entry 0 is the one for FBU_I, so only the inner pages grow from 30 to 42. The change is made
    // on a copy and product keeps its numbers for the rounds below.
    larger.PageCounts[0].Pages = 42;
    // Asked before Execute, which brings the projects to the new number and so removes the
    // difference.
    EXPECT_TRUE(TPluginKonfigurationWizardFactory::ChangesPages(book.get(), &larger, data));
    again.Execute(book.get(), &larger, data);
    EXPECT_TRUE(again.Changed);
    ASSERT_EQ(data.Projects.size(), 2u);
    EXPECT_EQ(data.Projects[1]->PageCount, 42);
    // The project is a new object, so the folder name "kept" is lost with the old one.
    EXPECT_TRUE(data.Projects[1]->SaveDirName.isEmpty());

    // A plain category: the product's pages only when it fills its pages.
    for (bool filling : {true, false}) {
        product.PageFilling = filling;
        TPluginKonfigurationWizardFactory plain(data.Categories);
        data.EnvironmentFilename = QStringLiteral("/old.env");
        // Each round takes another category than the one before, since the same one could count as
        // unchanged. The cover gets 24 from Pages, not the 1 from its PageCounts entry; without
        // page filling the number is 0. The remembered environment file is forgotten on each
        // change.
        plain.Execute(filling ? cover.get() : inner.get(), &product, data);
        EXPECT_TRUE(plain.Changed);
        ASSERT_EQ(data.Projects.size(), 1u);
        EXPECT_EQ(data.Projects[0]->PageCount, filling ? 24 : 0);
        EXPECT_TRUE(data.EnvironmentFilename.isEmpty());
    }
}

TEST_F(WizardDataTest, FactoryFailsOnAnUnknownPartAndUndoes)
{
    // The first part exists and the second does not, so Execute fails halfway, with one project
    // already added.
    auto broken = Category(QStringLiteral("X"), QStringLiteral("X"), {QStringLiteral("FBU_U"), QStringLiteral("NONE")});
    data.Categories.push_back(broken.get());
    TPluginKonfigurationWizardFactory factory(data.Categories);
    try {
        factory.Execute(broken.get(), nullptr, data);
        FAIL();
    } catch (const ApplicationException &e) {
        // The outer message names only the operation; the missing id is found in the first inner
        // message.
        EXPECT_EQ(e.Message(), QStringLiteral("TPluginKonfigurationWizardFactory.Execute"));
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages()[0].message,
                  QStringLiteral("TPluginKonfigurationWizardFactory.GetProduktKategorie: Kategorie Id with id NONE "
                                 "not found"));
    }
    // Execute does not clean up after its failure: the cover's project stays until the caller runs
    // Undo, which brings back the state before, without projects or a chosen category.
    EXPECT_EQ(data.Projects.size(), 1u);
    factory.Undo(data);
    EXPECT_TRUE(data.Projects.empty());
    EXPECT_EQ(data.ChosenKategorie, nullptr);
}

}  // namespace tst_pluginkonfigurationwizarddata
