// A helper process (forked) saves and autosaves a 48-page combination with 100
// pictures again and again and is killed with SIGKILL at chosen points: at
// numbered clock readings (a part in place, between the parts, before the
// environment file, inside an autosave), at times inside the writing, and, as
// on a file system that cannot exchange two folders, between the two renames
// of a part's autosave. Then
// every saved project loads and equals one of the versions the helper wrote,
// environment files name existing folders, and the recovery offers the last
// complete autosave with every picture.

#include "wizardsupport.h"

#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvaro::test::wizardkill_test {

using S = TPluginKonfigurationWizardProjectData;

// Every image area of a part carries the version in its left edge.
void SetVersion(S &project, int version)
{
    for (auto &page : project.PageLayouts)
        for (auto &area : page->Areas)
            area->Left = version;
}

// The version of loaded pages, -1 when the pages disagree.
int VersionOf(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
{
    int version = -2;
    for (const auto &page : pages)
        for (const auto &area : page->Areas) {
            if (version == -2)
                version = area->Left;
            else if (version != area->Left)
                return -1;
        }
    return version;
}

struct Kill : ::testing::Test
{
    void SetUp() override
    {
        data = w.NewData();
        data->ChosenKategorie = &w.buch;
        const int pages[] = {1, 47};
        const int pictures[] = {4, 96};
        int n = 0;
        for (const TPluginProduktKategorie *category : {&w.u, &w.i}) {
            S *project = data->AddProject(category);
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
            QDir().mkpath(project->GetTempDir());
            // Pictures in the part's temp folder, spread over its pages.
            auto layouts = w.Pages(pages[n], 0);
            for (int p = 0; p < pictures[n]; ++p) {
                const QString name = QStringLiteral("foto_%1_%2.jpg").arg(category->Id).arg(p);
                test::ProjektWork::WriteImage(project->GetTempDir() + u'/' + name, 0x224466u + unsigned(p) * 3u, 24);
                auto page = test::ProjektWork::Page(
                    test::ProjektWork::ImageArea("temp\\" + category->Id + "\\" + name, "temp"),
                    test::ProjektWork::SingleSide());
                auto &area = page->Areas.front();
                layouts[static_cast<size_t>(p % pages[n])]->Areas.push_back(std::move(area));
            }
            project->PageLayouts = std::move(layouts);
            project->State = S::psChanged;
            ++n;
        }
        // Version 1 saved and autosaved before the helper starts.
        SaveAndAutosave(1);
    }

    void SaveAndAutosave(int version)
    {
        for (const auto &project : data->Projects) {
            SetVersion(*project, version);
            project->State = S::psChanged;
        }
        S &current = *data->Projects[0];
        TFrmPluginWizardSaveController saver(*data, &current);
        saver.AskName = [](bool, const QString &, QString &name, bool &asNew) {
            name = QStringLiteral("Reise");
            asNew = false;
            return true;
        };
        auto working = current.Definition().Create();
        working->Assign(current.Definition());
        saver.Execute(*working, current.PageLayouts, false, nullptr);
        for (const auto &project : data->Projects)
            TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                                 *project, true);
    }

    // Forks the helper, which saves versions 2, 3, ... until it is killed:
    // at its clock reading number `reading`, after `ms` milliseconds, or at
    // its swap number `swap` between the two renames; with twoRenames every
    // swap renames twice.
    void RunHelper(int reading, int ms, bool twoRenames = false, int swap = 0)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static int readings = 0;
            static int swaps = 0;
            Services::SetClock([reading] {
                if (reading > 0 && ++readings == reading)
                    raise(SIGKILL);
                return QDateTime::currentDateTime();
            });
            TPluginProjektSaveController::TwoRenames = twoRenames;
            TPluginProjektSaveController::BetweenRenames = [swap] {
                if (swap > 0 && ++swaps == swap)
                    raise(SIGKILL);
            };
            try {
                for (int version = 2;; ++version)
                    SaveAndAutosave(version);
            } catch (...) {
            }
            _exit(3);
        }
        if (ms > 0) {
            QThread::msleep(static_cast<unsigned long>(ms));
            kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself: " << status;
    }

    // Every saved project loads whole, each at one version.
    void CheckSaved()
    {
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        for (const QString &id : QDir(w.Save()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (id.startsWith(u'.'))
                continue;
            SCOPED_TRACE(id.toStdString());
            TPluginProjektLoadController loader;
            loader.TemplateDir = root.GetTemplateDirectory();
            loader.SaveDir = w.Save();
            loader.ImageTargetDir = w.Temp() + "check";
            loader.WorkingRootDir = w.Work();
            loader.CopyImages = false;
            TPluginProjektDefinition loaded;
            ASSERT_NO_THROW(loader.Execute(id, loaded, w.definition.Categories));
            EXPECT_TRUE(loader.Messages.empty());
            EXPECT_GE(VersionOf(loader.PageLayouts), 1);
            EXPECT_TRUE(loaded.Description.startsWith(QStringLiteral("Reise - ")));
        }
        for (const QString &file : QDir(w.Save()).entryList({"*.env"}, QDir::Files)) {
            TPluginProjektEnvironment environment(w.definition.Categories);
            ASSERT_NO_THROW(environment.Load(w.Save() + file));
            for (const auto &entry : environment.Projects)
                EXPECT_TRUE(QFileInfo(w.Save() + entry->SaveDirName).isDir()) << entry->SaveDirName.toStdString();
        }
    }

    // The recovery restores both parts, each at the version of its last
    // complete autosave, with every picture.
    void CheckRecovery()
    {
        ASSERT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
        auto restored = w.NewData();
        ASSERT_NO_THROW(TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr));
        ASSERT_EQ(restored->Projects.size(), 2u);
        for (size_t n = 0; n < 2; ++n) {
            const S &project = *restored->Projects[n];
            EXPECT_EQ(project.State, S::psChanged);
            EXPECT_EQ(project.PageLayouts.size(), data->Projects[n]->PageLayouts.size());
            EXPECT_GE(VersionOf(project.PageLayouts), 1);
            int pictures = 0;
            for (const auto &page : project.PageLayouts)
                for (const auto &area : page->Areas)
                    if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())) {
                        ++pictures;
                        EXPECT_TRUE(QFileInfo::exists(test::ProjektWork::Resolve(w.Work(), image->FileName)))
                            << image->FileName.toStdString();
                    }
            EXPECT_EQ(pictures, n == 0 ? 4 : 96);
        }
        EXPECT_FALSE(restored->EnvironmentFilename.isEmpty());
        EXPECT_EQ(restored->EnvironmentDescription, QStringLiteral("Reise"));
    }

    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
};

TEST_F(Kill, EverySavedProjectAndTheAutosaveSurviveAKillAtChosenPoints)
{
    // How long one round of save and autosave takes here.
    QElapsedTimer round;
    round.start();
    SaveAndAutosave(1);
    const int roundMs = std::max(20, static_cast<int>(round.elapsed()));
    struct Point
    {
        const char *what;
        int reading; // clock reading that kills, 0: a time or a swap
        int percent; // of one round, for a time
        bool twoRenames = false;
        int swap = 0; // the swap between whose renames the helper is killed
    };
    // The clock is read after each part's folder is in place (1, 3), after
    // each part is done (2, 4), at the start of each part's autosave (5, 7)
    // and after its folder is in place (6, 8). Each round swaps the two saved
    // parts in (1, 2), then the two autosaves (3, 4).
    const Point points[] = {
        {"a part in place, its save not finished", 1, 0},
        {"between the parts", 2, 0},
        {"before the environment file", 4, 0},
        {"inside an autosave, before its environment copy", 6, 0},
        {"inside the pages of a part", 0, 25},
        {"inside an autosave", 0, 80},
        {"two renames: inside an autosave", 0, 80, true},
        {"two renames: the first part's autosave between its renames", 0, 0, true, 3},
        {"two renames: the second part's autosave between its renames", 0, 0, true, 4},
        {"two renames: the next round's first autosave between its renames", 0, 0, true, 7},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(p.what);
        SCOPED_TRACE(p.reading ? p.reading : p.percent);
        RunHelper(p.reading, p.reading || p.swap ? 0 : std::max(1, roundMs * p.percent / 100), p.twoRenames, p.swap);
        CheckSaved();
        CheckRecovery();
    }
}

} // namespace pelvaro::test::wizardkill_test
