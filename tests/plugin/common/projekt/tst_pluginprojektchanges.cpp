// Whether the open project changed since its last save, and the autosave:
// interval, forced saves, the combination's environment file and the
// one-minute tick.

#include "../engine/pluginenginesupport.h"
#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/utimerservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektchanges {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using Pages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

TPluginProjektPageLayoutImageArea &ImageOf(TPluginProjektPageLayout &page, size_t index)
{
    return dynamic_cast<TPluginProjektPageLayoutImageArea &>(*page.Areas.at(index));
}

const QByteArray kText = "<textarea><left>1</left><top>1</top><width>50</width><height>20</height>"
                         "<text>{\\rtf1 Hallo\\par}</text></textarea>";

Pages TwoPages(bool content)
{
    Pages pages;
    for (int i = 0; i < 2; ++i)
        pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(content ? "/bilder/a.jpg" : "", "media") + (content ? kText : ""),
                                          ProjektWork::SingleSide()));
    return pages;
}

class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

} // namespace

TEST(PluginProjektChangeManager, WhatASaveWouldWriteDifferentlyCounts)
{
    struct Row
    {
        const char *change;
        bool content;
        std::function<void(TPluginProjektDefinition &, Pages &)> apply;
        bool changed;
    };
    const std::vector<Row> rows = {
        {"nothing", true, [](auto &, auto &) {}, false},
        {"image turned inside its area", true, [](auto &, Pages &p) { ImageOf(*p[1], 0).ImageRotation = 90; }, true},
        {"image moved inside its area", true, [](auto &, Pages &p) { ImageOf(*p[0], 0).ImageLeft = 7; }, true},
        {"border", true,
         [](auto &, Pages &p) { ImageOf(*p[0], 0).Border = TPluginProjektPageLayoutAreaBorder::CreateWithId("weiss", 0); },
         true},
        {"background of a side", true, [](auto &, Pages &p) { p[1]->Sides[0]->Background.Id = "rot"; }, true},
        {"definition setting", true, [](TPluginProjektDefinition &d, auto &) { d.MarginHorizontal = 12; }, true},
        {"page added", true, [](auto &, Pages &p) { p.push_back(ProjektWork::Page("", ProjektWork::SingleSide())); }, true},
        {"text removed", true, [](auto &, Pages &p) { p[0]->RemoveArea(p[0]->Areas[1].get()); }, true},
        // A project without images and texts never asks.
        {"empty project, layout changed", false, [](auto &, Pages &p) { p[0]->Sides[0]->LayoutId = "L2"; }, false},
        {"content removed everywhere", true,
         [](auto &, Pages &p) {
             for (auto &page : p)
                 for (auto &area : page->Areas)
                     area->ClearContent();
         },
         false},
    };
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    for (const Row &row : rows) {
        auto definition = work.LoadTemplate();
        Pages pages = TwoPages(row.content);
        TPluginProjektChangeManager manager;
        manager.UpdateSnapshot(*definition, pages);
        EXPECT_FALSE(manager.HasChanged(*definition, pages)) << row.change;
        row.apply(*definition, pages);
        EXPECT_EQ(manager.HasChanged(*definition, pages), row.changed) << row.change;
        // A new snapshot takes the change as the saved state.
        manager.UpdateSnapshot(*definition, pages);
        EXPECT_FALSE(manager.HasChanged(*definition, pages)) << row.change;
    }
}

TEST(PluginProjektAutoSave, TheIntervalForcedSavesAndTheCombinationsEnvironment)
{
    PluginTestStation station;
    station.putDemo();
    TPluginApplicationSettings &root = TApplicationSettings::CreateInstance<TestRoot>();
    ScratchDir templates;
    ProjektWork work(templates.path());
    QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0));
    Services::SetClock([&now] { return now; });

    auto definition = work.LoadTemplate();
    definition->Saved.SaveId = "20260301090000";
    definition->Saved.SavedName = "Urlaub";
    TPluginProduktKategorie inner = *work.kategorie;
    TPluginProduktKategorie book;
    book.Id = "buch";
    book.Contains = QStringList{"kat"};
    TPluginKonfigurationWizardData data;
    data.Categories = {&book, &inner};
    data.ChosenKategorie = &inner;
    TPluginKonfigurationWizardProjectData *project = data.AddProject(&inner);
    const QString image = ProjektWork::WriteImage(project->GetTempDir() + "/a.jpg", 0xff00ff);
    Pages pages;
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(image, "temp"), ProjektWork::SingleSide()));
    const QString folder = project->GetTempDir() + "/autosave";
    const QString envFolder = root.GetAutosaveDirectory();
    QDir().mkpath(envFolder);
    QFile(envFolder + "/alt.ENV").open(QIODevice::WriteOnly);
    QFile(envFolder + "/notiz.txt").open(QIODevice::WriteOnly);

    struct Step
    {
        int seconds; // after the start
        bool forced;
        bool saves;
    };
    TFraPluginKonfigurationAutoSaveController controller(5);
    const QDateTime start = now;
    for (const Step &step : {Step{0, false, true}, Step{60, false, false}, Step{299, false, false},
                             Step{300, false, true}, Step{301, true, true}, Step{601, false, true}}) {
        QDir(folder).removeRecursively();
        now = start.addSecs(step.seconds);
        controller.Execute(*definition, pages, data, *project, step.forced);
        EXPECT_EQ(QFileInfo::exists(folder + "/00.xml"), step.saves) << step.seconds;
        if (step.saves) {
            EXPECT_EQ(controller.LastAutoSave(), now) << step.seconds;
        }
    }
    // Images stay where they are; the open definition keeps its saved info.
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.jpg"));
    EXPECT_EQ(definition->Saved.SaveId, "20260301090000");
    TPluginProjektLoadController loader;
    loader.TemplateDir = work.Templates();
    loader.SaveDir = project->GetTempDir();
    loader.ImageTargetDir = project->GetTempDir();
    loader.WorkingRootDir = work.Work();
    loader.CopyImages = false;
    TPluginProjektDefinition restored;
    loader.Execute("autosave", restored, {&inner});
    EXPECT_EQ(restored.Description, "Urlaub");
    EXPECT_EQ(ImageOf(*loader.PageLayouts[0], 0).FileName, image);
    // A single product leaves no environment file; old ones go.
    EXPECT_EQ(QDir(envFolder).entryList(QDir::Files), QStringList{"notiz.txt"});

    // A combination writes its environment file under the wizard's name.
    data.ChosenKategorie = &book;
    controller.Execute(*definition, pages, data, *project, true);
    EXPECT_TRUE(QFileInfo::exists(envFolder + "/autosave.env"));
    data.EnvironmentFilename = root.GetSaveDirectory() + "20260301090000.env";
    controller.Execute(*definition, pages, data, *project, true);
    EXPECT_EQ(QDir(envFolder).entryList(QDir::Files, QDir::Name), (QStringList{"20260301090000.env", "notiz.txt"}));
    EXPECT_EQ(data.EnvironmentFilename, root.GetSaveDirectory() + "20260301090000.env");

    // A failed forced autosave lets the interval run from the previous one; a
    // failed timed one waits its interval from the try (a full disk does not
    // bring the whole save back at every tick).
    const QDateTime before = controller.LastAutoSave();
    TPluginProjektDefinition neverLoaded;
    now = now.addSecs(3600);
    EXPECT_THROW(controller.Execute(neverLoaded, pages, data, *project, true), ApplicationException);
    EXPECT_EQ(controller.LastAutoSave(), before);
    EXPECT_THROW(controller.Execute(neverLoaded, pages, data, *project, false), ApplicationException);
    EXPECT_EQ(controller.LastAutoSave(), now);
    now = now.addSecs(30);
    EXPECT_NO_THROW(controller.Execute(neverLoaded, pages, data, *project, false));

    // Interval 0: only forced calls save.
    TFraPluginKonfigurationAutoSaveController off(0);
    QDir(folder).removeRecursively();
    off.Execute(*definition, pages, data, *project, false);
    EXPECT_FALSE(QFileInfo::exists(folder));
    off.Execute(*definition, pages, data, *project, true);
    EXPECT_TRUE(QFileInfo::exists(folder + "/00.xml"));
    Services::SetClock(nullptr);
}

// The timer asks once the interval has passed (before the first autosave,
// since it started); while a dialog or a finger holds the page it asks again
// every second, and the interval then runs from the autosave the tick made.
TEST(PluginProjektAutoSave, TheTimerAsksOnceTheIntervalHasPassedAndWaitsForIdle)
{
    PluginTestStation station;
    station.putDemo();
    TApplicationSettings::CreateInstance<TestRoot>();
    ScratchDir templates;
    ProjektWork work(templates.path());
    QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0));
    Services::SetClock([&now] { return now; });
    TSimulatedTimers timers;
    auto definition = work.LoadTemplate();
    TPluginKonfigurationWizardData data;
    data.Categories = {work.kategorie.get()};
    data.ChosenKategorie = work.kategorie.get();
    TPluginKonfigurationWizardProjectData *project = data.AddProject(work.kategorie.get());
    Pages pages;
    pages.push_back(ProjektWork::Page(QByteArray(), ProjektWork::SingleSide()));

    TFraPluginKonfigurationAutoSaveController controller(5);
    std::vector<int> saves; // seconds after the start of each tick's autosave
    bool idle = true;
    const QDateTime start = now;
    controller.StartTimer(
        [&] {
            controller.Execute(*definition, pages, data, *project, false);
            saves.push_back(static_cast<int>(start.secsTo(now)));
        },
        [&] { return idle; });
    // Time and the timers move together, a second at a time.
    const auto run = [&](int seconds) {
        for (int s = 0; s < seconds; ++s) {
            now = now.addSecs(1);
            timers.Advance(1000);
        }
    };
    run(299);
    EXPECT_TRUE(saves.empty());
    run(10);
    EXPECT_EQ(saves, std::vector<int>{300});
    EXPECT_EQ(controller.LastAutoSave(), start.addSecs(300));
    // Held from before the next one was due until 10:12:13.
    run(290);
    idle = false;
    run(133);
    EXPECT_EQ(saves, std::vector<int>{300});
    idle = true;
    run(1);
    EXPECT_EQ(saves, (std::vector<int>{300, 733}));
    // Back to the slow tick: the next one once the interval has passed again.
    run(299);
    EXPECT_EQ(saves.size(), 2u);
    run(10);
    EXPECT_EQ(saves, (std::vector<int>{300, 733, 1033}));

    // A failing autosave is logged and asked again once its interval has
    // passed, not at every tick; stopped, nothing asks.
    int failures = 0;
    TFraPluginKonfigurationAutoSaveController failing(1);
    failing.StartTimer([&] {
        ++failures;
        throw Exception("voll");
    }, [] { return true; });
    run(65);
    EXPECT_EQ(failures, 1);
    run(50);
    EXPECT_EQ(failures, 1);
    run(20);
    EXPECT_EQ(failures, 2);
    failing.StopTimer();
    controller.StopTimer();
    run(1200);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(saves.size(), 3u);
    Services::SetClock(nullptr);
}

}  // namespace tst_pluginprojektchanges
