// A photo book combination of 48 pages (a cover of one page and 47 inner pages)
// with 100 pictures (2 MB each unless PELVARO_BENCH_IMAGE_KB says otherwise)
// opened, saved and recovered through the wizard's controllers, each beside
// the storage doing the same work on its own:
//   wizard open (environment file, both parts)  vs  the storage's load of both parts
//   wizard save (both parts changed)            vs  the storage's save of both parts,
//                                                   cp -a of the 100 pictures, and
//                                                   cp -a + sync -f, and
//                                                   cp -al + sync -f (the
//                                                   save's own hard links)
//   recovery of both autosaves (no copies)      vs  pugixml parsing the same files
//     (every picture must come back: the temp pictures are stored under their
//     absolute paths, as an import or an open leaves them)
//
//   build/tools/bench/projects/bench_wizardprojects --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true

#include "plugin/common/gui/wizard/wizardsupport.h"

#include "business/settings/usettings.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <memory>

namespace pelvaro::test {
namespace {

using S = TPluginKonfigurationWizardProjectData;

struct Combination
{
    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data = w.NewData();

    Combination()
    {
        const int kb = qEnvironmentVariableIsSet("PELVARO_BENCH_IMAGE_KB")
            ? qEnvironmentVariableIntValue("PELVARO_BENCH_IMAGE_KB")
            : 2048;
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(0x336699);
        const QString headFile = w.station.scratch() + QStringLiteral("/head.jpg");
        image.save(headFile, "JPEG");
        QFile head(headFile);
        head.open(QIODevice::ReadOnly);
        const QByteArray jpeg = head.readAll();
        QRandomGenerator random(42);
        QByteArray bulk(kb * 1024, Qt::Uninitialized);
        data->ChosenKategorie = &w.buch;
        const int pages[] = {1, 47};
        const int pictures[] = {4, 96};
        int n = 0;
        for (const TPluginProduktKategorie *category : {&w.u, &w.i}) {
            S *project = data->AddProject(category);
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
            QDir().mkpath(project->GetTempDir());
            auto layouts = w.Pages(pages[n], 0);
            for (int p = 0; p < pictures[n]; ++p) {
                const QString name = QStringLiteral("IMG_%1_%2.jpg").arg(category->Id).arg(p, 4, 10, QLatin1Char('0'));
                random.fillRange(reinterpret_cast<quint32 *>(bulk.data()), bulk.size() / 4);
                QFile file(project->GetTempDir() + u'/' + name);
                file.open(QIODevice::WriteOnly);
                file.write(jpeg);
                file.write(bulk);
                // A picture in the temp folder is kept under its absolute path, as
                // an import or an open leaves it.
                auto page = ProjektWork::Page(ProjektWork::ImageArea(file.fileName(), "temp"), ProjektWork::SingleSide());
                layouts[static_cast<size_t>(p % pages[n])]->Areas.push_back(std::move(page->Areas.front()));
            }
            project->PageLayouts = std::move(layouts);
            project->State = S::psChanged;
            ++n;
        }
        WizardSave();
        Autosave();
    }
    // Both parts autosaved (an open empties the temp folder, autosaves and all).
    void Autosave()
    {
        for (const auto &project : data->Projects)
            TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                                 *project, true);
    }
    void WizardSave()
    {
        for (const auto &project : data->Projects)
            project->State = S::psChanged;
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
    }
    QString EnvironmentFile() const { return QFileInfo(data->EnvironmentFilename).fileName(); }
    static Combination &Get();
};

// The combination's pages and controllers hold widgets: it goes while the
// application is still there (a function-local static would outlive it and
// crash the exit, losing the results still buffered).
std::unique_ptr<Combination> g_combination;

Combination &Combination::Get()
{
    if (!g_combination) {
        g_combination = std::make_unique<Combination>();
        qAddPostRoutine([] { g_combination.reset(); });
    }
    return *g_combination;
}

void BM_WizardOpen(benchmark::State &state)
{
    Combination &c = Combination::Get();
    const QString environment = c.EnvironmentFile();
    for (auto _ : state) {
        auto data = c.w.NewData();
        TFrmPluginWizardLoadController controller(c.w.definition);
        controller.ShowDialog = [&](const auto &, auto &choice) {
            choice.ProjectName = environment;
            return true;
        };
        if (!controller.Execute(c.w.Design(), *data) || data->Projects.size() != 2)
            state.SkipWithError("not opened");
    }
}

void BM_StorageLoadParts(benchmark::State &state)
{
    Combination &c = Combination::Get();
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    for (auto _ : state) {
        // The same clearing of the temp folder the wizard's open does first.
        root.ClearTempDirectory();
        for (const auto &project : c.data->Projects) {
            const QString temp = root.GetTempSubDirectory(project->Category->Id);
            QDir().mkpath(temp);
            TPluginProjektLoadController loader;
            loader.TemplateDir = root.GetTemplateDirectory();
            loader.SaveDir = c.w.Save();
            loader.ImageTargetDir = temp;
            loader.WorkingRootDir = c.w.Work();
            TPluginProjektDefinition loaded;
            loader.Execute(project->SaveDirName, loaded, c.w.definition.Categories);
            benchmark::DoNotOptimize(loader.PageLayouts.size());
        }
    }
}

void BM_WizardSave(benchmark::State &state)
{
    Combination &c = Combination::Get();
    for (auto _ : state)
        c.WizardSave();
}

void BM_StorageSaveParts(benchmark::State &state)
{
    Combination &c = Combination::Get();
    for (auto _ : state)
        for (const auto &project : c.data->Projects) {
            TPluginProjektSaveController saver;
            saver.SaveDir = c.w.Save();
            saver.WorkingRootDir = c.w.Work();
            saver.Execute(project->Definition(), project->Category, project->PageLayouts, project->SaveDirName,
                          QStringLiteral("Reise - ") + project->Category->Title);
        }
}

// Every picture file of the combination's pages.
QStringList PictureFiles(const TPluginKonfigurationWizardData &data)
{
    QStringList files;
    for (const auto &project : data.Projects)
        for (const auto &page : project->PageLayouts)
            for (const auto &area : page->Areas)
                if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                    if (!image->FileName.isEmpty())
                        files << image->FileName;
    return files;
}

// The pictures of both parts copied by cp -a into an empty folder (emptied
// outside the timing); argument 1 then flushes its file system with sync -f,
// as the save makes its copies durable before it reports them saved.
// Argument 2 is the same work as the save: the pictures hard-linked (cp -al,
// as the save links them where the file system allows) and flushed.
void BM_PeerCpA(benchmark::State &state)
{
    Combination &c = Combination::Get();
    const QStringList files = PictureFiles(*c.data);
    const QString target = c.w.station.scratch() + QStringLiteral("/cp-a");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        state.ResumeTiming();
        QProcess cp;
        const QString mode = state.range(0) == 2 ? QStringLiteral("-al") : QStringLiteral("-a");
        cp.start(QStringLiteral("cp"), QStringList{mode} + files + QStringList{target});
        bool ok = cp.waitForFinished(-1) && cp.exitCode() == 0;
        if (ok && state.range(0) >= 1)
            ok = QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), target}) == 0;
        if (!ok) {
            state.SkipWithError("the peer failed");
            break;
        }
    }
    state.counters["files"] = double(files.size());
}

// The pictures the recovered pages still show.
int RecoveredPictures(const TPluginKonfigurationWizardData &data)
{
    int n = 0;
    for (const auto &project : data.Projects)
        for (const auto &page : project->PageLayouts)
            for (const auto &area : page->Areas)
                if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                    n += image->FileName.isEmpty() ? 0 : 1;
    return n;
}

void BM_Recovery(benchmark::State &state)
{
    Combination &c = Combination::Get();
    c.Autosave();
    for (auto _ : state) {
        auto restored = c.w.NewData();
        TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
        if (restored->Projects.size() != 2)
            state.SkipWithError("not recovered");
        else if (RecoveredPictures(*restored) != 100)
            state.SkipWithError("pictures lost in the recovery");
    }
}

// One pass of the peer (a function of its own, so that a profiler can count it
// alone: --toggle-collect='*ParseAutosaveFiles*').
[[gnu::noinline]] void ParseAutosaveFiles(const QStringList &zips, const QStringList &xml)
{
    for (const QString &path : zips) {
        const QByteArray bytes = ReadZipEntry(path, QStringLiteral("config.xml"), TSettings::GetZipPassword());
        pugi::xml_document doc;
        doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    for (const QString &path : xml) {
        pugi::xml_document doc;
        doc.load_file(QFile::encodeName(path).constData());
    }
}

// pugixml reading the files the recovery reads, as often as it reads them: the
// environment copy, then for each part its autosave's config.zip (unpacked
// with the settings password) and pages, and the template's config.zip and
// layout files once for the parts that share it (the recovery reads a template
// once).
void BM_PugixmlAutosaveFiles(benchmark::State &state)
{
    Combination &c = Combination::Get();
    c.Autosave();
    QStringList xml;
    QStringList zips;
    QDirIterator environments(c.w.Temp() + QStringLiteral("autosave"), {QStringLiteral("*.env")}, QDir::Files);
    while (environments.hasNext())
        xml << environments.next();
    QStringList templates;
    for (const auto &project : c.data->Projects) {
        const QString autosave = project->GetTempDir() + QStringLiteral("/autosave");
        zips << autosave + QStringLiteral("/config.zip");
        const QString templ = TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/' + project->Definition().Id;
        if (!templates.contains(templ)) {
            templates << templ;
            zips << templ + QStringLiteral("/config.zip");
            QDirIterator layouts(templ, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
            while (layouts.hasNext())
                xml << layouts.next();
        }
        QStringList pages = QDir(autosave).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QString &page : std::as_const(pages))
            xml << autosave + u'/' + page;
    }
    for (auto _ : state)
        ParseAutosaveFiles(zips, xml);
    state.counters["files"] = double(zips.size() + xml.size());
    state.counters["templates"] = double(templates.size());
}

} // namespace

BENCHMARK(BM_WizardOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StorageLoadParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WizardSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StorageSaveParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeerCpA)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Recovery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PugixmlAutosaveFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace pelvaro::test
