// Saving from the wizard: first and repeated saves of a plain project and of a
// two-part combination, save-as under a new name, and two new folders within
// one second.

#include "wizardsupport.h"

#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "system/uplatform.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardsave_test {

// Saves wizard projects through the save controller with a scripted answer to the name question
// and a clock that the test moves, then reads the save folder back to check names, folders, states
// and the environment file. Start has to come first, as it creates data and its parts; SaveCurrent
// then saves one of them. A new controller is made for each call, so lastSave carries the time of
// the last save from one to the next. Folder ids come from the clock, which stands still between
// saves unless a test or a sleep moves it.
struct Save : ::testing::Test
{
    void SetUp() override
    {
        // A clock that moves one second with every sleep.
        Services::SetClock([this] { return now; });
        // Each wait is noted and moves the clock on instead of taking real time, so a test can
        // check how often and how long the controller waited.
        Services::SetSleeper([this](int ms) {
            sleeps << ms;
            now = now.addMSecs(ms);
        });
    }
    void TearDown() override
    {
        // Both functions capture this fixture and are held by Services, so they have to be taken
        // out before the fixture is destroyed.
        Services::SetClock(nullptr);
        Services::SetSleeper(nullptr);
    }
    // The wizard data of a new product with its projects started from the template.
    void Start(const TPluginProduktKategorie &chosen)
    {
        data = w.NewData();
        data->ChosenKategorie = &chosen;
        // The part u becomes Projects[0], the cover, and i becomes Projects[1], the inner pages.
        // The tests rely on these positions.
        const std::vector<const TPluginProduktKategorie *> parts =
            chosen.IsCombination() ? std::vector<const TPluginProduktKategorie *>{&w.u, &w.i}
                                   : std::vector<const TPluginProduktKategorie *>{&chosen};
        for (const TPluginProduktKategorie *category : parts) {
            TPluginKonfigurationWizardProjectData *project = data->AddProject(category);
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
            project->PageLayouts = w.Pages(2, 1);
            // Marks the part as not saved yet. Parts that are unchanged are left alone by a
            // repeated save.
            project->State = TPluginKonfigurationWizardProjectData::psChanged;
            QDir().mkpath(project->GetTempDir());
            // Written to the temp folder of the part; the first test looks for it in the saved
            // folder.
            project->PreviewFilename = test::ProjektWork::WriteImage(project->GetTempDir() + "/preview.jpg", 0x112233);
        }
    }
    // Saves the project at that index as the one being edited.
    void SaveCurrent(size_t index, bool saveAs, const QString &answer = QString(), bool asNew = false)
    {
        TPluginKonfigurationWizardProjectData &current = *data->Projects[index];
        TFrmPluginWizardSaveController controller(*data, &current);
        controller.LastSave = lastSave;
        // Stands in for the name dialog. Each question adds an entry to proposals, so its size
        // tells how often the user was asked, and an empty answer counts as cancelling.
        controller.AskName = [&](bool, const QString &proposal, QString &name, bool &saveAsNew) {
            proposals << proposal;
            name = answer;
            saveAsNew = asNew;
            return !answer.isEmpty();
        };
        // The controller gets a copy of the definition, so the one to be saved and the one in the
        // wizard data are separate objects.
        auto working = current.Definition().Create();
        working->Assign(current.Definition());
        controller.Execute(*working, current.PageLayouts, saveAs, &changes);
        lastSave = controller.LastSave;
    }
    // The names of the saved projects by folder.
    QMap<QString, QString> Saved() const
    {
        // Reads the folder from disk and not from data, so the result is what was really written.
        // QMap sorts by id, and as the ids are timestamps, values() gives the names in the order
        // in which the folders were created.
        TPluginProjektCrawler crawler(w.definition.Categories);
        crawler.Execute(w.Save());
        QMap<QString, QString> names;
        for (const auto &entry : crawler.Entries)
            names.insert(entry->Id, entry->Name);
        return names;
    }

    QDateTime now{QDate(2026, 12, 15), QTime(10, 0, 0)};
    // Invalid until the first save, so that one has no earlier save to keep its distance from.
    QDateTime lastSave;
    QList<int> sleeps;
    QStringList proposals;
    // Declared before data, which points to the categories in here and must be destroyed first.
    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    TPluginProjektChangeManager changes;
};

TEST_F(Save, FirstSaveOfAPlainProjectTakesTheNameWithoutSuffix)
{
    Start(w.kat);
    SaveCurrent(0, false, "Urlaub");
    // Asked exactly once, with an empty proposal, since the project has no name yet.
    EXPECT_EQ(proposals, QStringList{QString()});
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first(), QStringLiteral("Urlaub"));
    const auto &project = *data->Projects[0];
    EXPECT_EQ(project.SaveDirName, saved.firstKey());
    EXPECT_EQ(project.State, TPluginKonfigurationWizardProjectData::psUnchanged);
    EXPECT_TRUE(QFileInfo::exists(w.Save() + project.SaveDirName + "/preview.jpg"));
    // No environment file for a plain product.
    EXPECT_TRUE(QDir(w.Save()).entryList({"*.env"}, QDir::Files).isEmpty());
}

TEST_F(Save, ACombinationIsSavedPartByPartUnderOneNameAndItsEnvironment)
{
    Start(w.buch);
    SaveCurrent(0, false, "Reise");
    // One question for the whole combination, although two folders are written.
    ASSERT_EQ(proposals.size(), 1);
    const auto first = Saved();
    EXPECT_EQ(QStringList(first.values()), (QStringList{"Reise - Umschlag", "Reise - Inhalt"}));
    const QStringList envs = QDir(w.Save()).entryList({"*.env"}, QDir::Files);
    ASSERT_EQ(envs.size(), 1);
    TPluginProjektEnvironment environment(w.definition.Categories);
    environment.Load(w.Save() + envs.front());
    EXPECT_EQ(environment.Description, QStringLiteral("Reise"));
    ASSERT_EQ(environment.Projects.size(), 2u);
    EXPECT_EQ(environment.Projects[0]->SaveDirName, data->Projects[0]->SaveDirName);
    EXPECT_EQ(environment.Projects[1]->SaveDirName, data->Projects[1]->SaveDirName);
    EXPECT_NE(data->Projects[0]->SaveDirName, data->Projects[1]->SaveDirName);

    // Again without save-as: no question; the unchanged part stays as it was,
    // the same environment file is rewritten.
    const QStringList inner = WizardWork::Manifest(w.Save() + data->Projects[1]->SaveDirName);
    // With a later clock a new folder would get a new id, so finding the same folders and the same
    // environment file proves that they were used again.
    now = now.addSecs(5);
    SaveCurrent(0, false);
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_EQ(WizardWork::Manifest(w.Save() + data->Projects[1]->SaveDirName), inner);
    EXPECT_EQ(QDir(w.Save()).entryList({"*.env"}, QDir::Files), envs);
    EXPECT_EQ(Saved(), first);

    // Save-as under a new name: the unchanged part follows the name.
    now = now.addSecs(5);
    SaveCurrent(0, true, "Urlaub");
    // The proposal is the common name without the " - Umschlag" of the part being edited.
    EXPECT_EQ(proposals.last(), QStringLiteral("Reise"));
    // Still two entries: without asNew the folders keep their ids and only the names change, also
    // for the part that was not edited.
    EXPECT_EQ(QStringList(Saved().values()), (QStringList{"Urlaub - Umschlag", "Urlaub - Inhalt"}));
    environment.Load(w.Save() + envs.front());
    EXPECT_EQ(environment.Description, QStringLiteral("Urlaub"));
}

TEST_F(Save, SavingACombinationAsNewLeavesEveryFileOfTheOldOneAsItWas)
{
    Start(w.buch);
    SaveCurrent(0, false, "X");
    const QMap<QString, QByteArray> old = FileContents(w.Save());
    const QString oldCover = data->Projects[0]->SaveDirName, oldInner = data->Projects[1]->SaveDirName;
    const QString oldEnvironment = data->EnvironmentFilename;
    // Both parts changed since: the cover on screen, the inner pages in the background.
    data->Projects[1]->State = TPluginKonfigurationWizardProjectData::psChanged;
    now = now.addSecs(5);
    SaveCurrent(0, true, "Y", true);

    const QMap<QString, QByteArray> after = FileContents(w.Save());
    // New files may appear beside the old ones, but each old file must still be there, byte for
    // byte.
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << qPrintable(it.key());
        EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    }
    EXPECT_NE(data->Projects[0]->SaveDirName, oldCover);
    EXPECT_NE(data->Projects[1]->SaveDirName, oldInner);
    EXPECT_NE(data->EnvironmentFilename, oldEnvironment);
    const auto saved = Saved();
    // The old folders keep their old names, so this save-as renamed nothing and put the new names
    // into new folders only.
    EXPECT_EQ(saved.value(oldCover), QStringLiteral("X - Umschlag"));
    EXPECT_EQ(saved.value(oldInner), QStringLiteral("X - Inhalt"));
    EXPECT_EQ(saved.value(data->Projects[0]->SaveDirName), QStringLiteral("Y - Umschlag"));
    EXPECT_EQ(saved.value(data->Projects[1]->SaveDirName), QStringLiteral("Y - Inhalt"));
    TPluginProjektEnvironment environment(w.definition.Categories);
    environment.Load(data->EnvironmentFilename);
    EXPECT_EQ(environment.Description, QStringLiteral("Y"));
    ASSERT_EQ(environment.Projects.size(), 2u);
    EXPECT_EQ(environment.Projects[0]->SaveDirName, data->Projects[0]->SaveDirName);
    EXPECT_EQ(environment.Projects[1]->SaveDirName, data->Projects[1]->SaveDirName);
}

TEST_F(Save, TwoNewFoldersWithinASecondGetTwoIds)
{
    Start(w.kat);
    SaveCurrent(0, false, "Eins");
    const QString first = data->Projects[0]->SaveDirName;
    SaveCurrent(0, true, "Zwei", true);
    // The clock did not move between the two saves, so the second would get the id of the first.
    // One wait of 1000 ms in total shows that the first save did not wait and the second waited
    // once.
    EXPECT_EQ(sleeps, QList<int>{1000});
    EXPECT_NE(data->Projects[0]->SaveDirName, first);
    const auto saved = Saved();
    EXPECT_EQ(saved.value(first), QStringLiteral("Eins"));
    EXPECT_EQ(saved.value(data->Projects[0]->SaveDirName), QStringLiteral("Zwei"));
}

TEST_F(Save, ANewFolderNeverTakesTheIdOfAnExistingProject)
{
    // Takes the very id the clock would give next, 20261215100000. No save has run yet, so only
    // the folder itself can make the controller wait.
    w.SaveProject(now.toString("yyyyMMddHHmmss"), w.kat, "Fremd", 1, 1);
    const QStringList foreign = WizardWork::Manifest(w.Save());
    Start(w.kat);
    SaveCurrent(0, false, "Meins");
    EXPECT_EQ(sleeps, QList<int>{1000});
    EXPECT_EQ(Saved().size(), 2);
    // The wait moved the clock on by one second, so one second back gives the id of the foreign
    // project, which must still have its name.
    EXPECT_EQ(Saved().value(now.addSecs(-1).toString("yyyyMMddHHmmss")), QStringLiteral("Fremd"));
}

TEST_F(Save, CancellingTheNameSavesNothing)
{
    Start(w.kat);
    // The empty answer makes the scripted question return false, and the controller gives up with
    // EAbort.
    EXPECT_THROW(SaveCurrent(0, false, QString()), EAbort);
    EXPECT_TRUE(Saved().isEmpty());
    // The part must still count as changed, or a later save could pass over work that is not on
    // disk.
    EXPECT_EQ(data->Projects[0]->State, TPluginKonfigurationWizardProjectData::psChanged);
}

TEST_F(Save, WithNobodyAtTheScreenTheNameIsTheProposalElseTheProductsTitle)
{
    // An unattended station asks no name: a modal question would wait forever.
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    Start(w.kat);
    // Built directly and not through SaveCurrent, which would set a scripted answer and so bypass
    // the unattended path.
    TFrmPluginWizardSaveController first(*data, data->Projects[0].get());
    first.Execute(data->Projects[0]->Definition(), data->Projects[0]->PageLayouts, true, nullptr);
    EXPECT_EQ(QStringList(Saved().values()), QStringList{w.kat.Title});
    // Save-as of a saved project proposes its name, which it keeps.
    now = now.addSecs(5);
    TFrmPluginWizardSaveController again(*data, data->Projects[0].get());
    again.Execute(data->Projects[0]->Definition(), data->Projects[0]->PageLayouts, true, nullptr);
    // A single entry with the same name: the second save-as went into the existing folder and made
    // no new one, although the clock had moved on.
    EXPECT_EQ(QStringList(Saved().values()), QStringList{w.kat.Title});
}

} // namespace pelvaro::test::wizardsave_test
