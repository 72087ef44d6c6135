// A combination saved as new is killed at each reading of the clock in turn
// (a new part's id, after a part, the environment file's name, ...): after the
// next start of the plug-in no part is left that no environment file names,
// nothing hidden stays behind, and the combination it was saved from is byte
// for byte as before.

#include "wizardsupport.h"

#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "support/testsupport.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <csignal>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardsaveasnewkill_test {

using S = TPluginKonfigurationWizardProjectData;

struct SaveAsNewKill : ::testing::Test
{
    void SetUp() override
    {
        data = w.NewData();
        data->ChosenKategorie = &w.buch;
        for (const TPluginProduktKategorie *category : {&w.u, &w.i}) {
            S *project = data->AddProject(category);
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
            project->PageLayouts = w.Pages(3, 1);
            project->State = S::psChanged;
            QDir().mkpath(project->GetTempDir());
        }
        Save(QStringLiteral("Reise"), false);
    }

    void Save(const QString &name, bool asNew)
    {
        for (const auto &project : data->Projects)
            project->State = S::psChanged;
        S &current = *data->Projects[0];
        TFrmPluginWizardSaveController saver(*data, &current);
        saver.AskName = [name, asNew](bool, const QString &, QString &answer, bool &answerAsNew) {
            answer = name;
            answerAsNew = asNew;
            return true;
        };
        auto working = current.Definition().Create();
        working->Assign(current.Definition());
        saver.Execute(*working, current.PageLayouts, true, nullptr);
    }

    // Runs a forked helper that saves the combination as new and kills itself
    // at its clock reading number `reading`; true when it got to the end first.
    bool RunHelper(int reading)
    {
        const int exit = RunForked([&] {
            // A clock a day ahead that moves a second with every reading: each
            // run's new ids are its own.
            static int readings = 0;
            static const QDateTime start = QDateTime::currentDateTime().addDays(1).addSecs(1000 * reading);
            Services::SetClock([reading] {
                if (++readings == reading)
                    raise(SIGKILL);
                return start.addSecs(readings);
            });
            Services::SetSleeper([](int) {});
            try {
                Save(QStringLiteral("Feier"), true);
            } catch (...) {
                return 3;
            }
            return 0;
        });
        EXPECT_TRUE(exit == -1 || exit == 0) << exit;
        return exit == 0;
    }

    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
};

TEST_F(SaveAsNewKill, TheNextStartLeavesNoPartWithoutItsEnvironmentFile)
{
    const QMap<QString, QByteArray> before = FileContents(w.Save());
    ASSERT_FALSE(before.isEmpty());
    bool finished = false;
    int reading = 1;
    for (; reading <= 80 && !finished; ++reading) {
        SCOPED_TRACE(reading);
        finished = RunHelper(reading);
        // The plug-in's next start.
        TPluginProjektPendingFolders::CleanUp(w.Save());

        const QMap<QString, QByteArray> after = FileContents(w.Save());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
        QSet<QString> named;
        for (const QString &file : QDir(w.Save()).entryList({"*.env"}, QDir::Files)) {
            TPluginProjektEnvironment environment(w.definition.Categories);
            ASSERT_NO_THROW(environment.Load(w.Save() + file));
            for (const auto &entry : environment.Projects) {
                EXPECT_TRUE(QFileInfo(w.Save() + entry->SaveDirName).isDir()) << qPrintable(entry->SaveDirName);
                named.insert(entry->SaveDirName);
            }
        }
        for (const QString &folder : QDir(w.Save()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            EXPECT_FALSE(folder.startsWith(u'.')) << qPrintable(folder);
            EXPECT_TRUE(named.contains(folder)) << qPrintable(folder) << " is named by no environment file";
        }
        EXPECT_EQ(QDir(w.Save()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".pending-")), QStringList());
    }
    EXPECT_TRUE(finished) << "the save as new read the clock more than 80 times";
    // The last run got through: the new combination is there beside the old one.
    EXPECT_EQ(QDir(w.Save()).entryList({"*.env"}, QDir::Files).size(), 2);
}

} // namespace pelvaro::test::wizardsaveasnewkill_test
