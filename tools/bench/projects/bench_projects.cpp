// A photo book of 100 spreads with four images each (400 images, 8 MB each
// unless PELVARO_BENCH_IMAGE_KB says otherwise), as a customer saves it,
// opens it again, exports it to a stick and imports it on another station,
// and as the autosave writes it.
// Peers: cp -a of the same images (save and load; save flushes the file
// system once before it swaps the project in, so "cp -a + sync -f" is listed
// too; BM_ProjectSave replaces the project saved before and deletes its old
// content, BM_ProjectSaveNew saves a new one; BM_CpA/2 is cp -a + sync -f +
// rm -rf of the copy made before), zip -e -r at zip's level against the
// export, unzip -P against the import, and QSaveFile writing the same files
// the autosave writes.
//
//   build/tools/bench/projects/bench_projects --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true

#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/projekt/projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <benchmark/benchmark.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using Pages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

// Times saving, loading, exporting, importing and autosaving one photo book, and next to them
// command-line tools and plain Qt file writes doing comparable work. The benchmarks share one
// Station, which generates the images and pages on first use and keeps them for the whole process.
// They also share what they leave on disk: the saved project "buch" and the archive buch.fbu feed
// later benchmarks, and most of those that need one create it before their timed loop if it is
// missing. Clean-up between rounds mostly happens with the timer paused, so that each round starts
// from the same folders.
constexpr int kSpreads = 100;
constexpr int kImagesPerSpread = 4;

// Runs a peer tool to its end and aborts the whole benchmark process with qFatal on a non-zero
// exit code, so a failed tool never shows up as a fast time. Its standard output is discarded,
// while its error output is left alone. An empty workDir keeps the current directory.
void Run(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    // -1 switches off QProcess's default limit of 30 seconds, which copying or packing gigabytes
    // can exceed.
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

// The shared test data: the source images in the temp folder, the page layouts that refer to them,
// and the project definition to save them with.
struct Station
{
    TemplateKeys keys;
    // Members are initialised in the order they are declared: work needs dir's path and definition
    // is loaded through work, so these three must stay in this order.
    ScratchDir dir;
    ProjektWork work{dir.path(), true};
    std::unique_ptr<TPluginProjektDefinition> definition = work.LoadTemplate();
    Pages pages;
    // Size of all generated images, headers included. The benchmarks that move images report it as
    // the bytes processed per round; at 8192 KB that is 400 * 8 MiB = 3200 MiB plus the headers.
    qint64 bytes = 0;

    Station()
    {
        // A value that isn't a number reads as 0, which leaves images made of the JPEG header
        // alone.
        const int kb = qEnvironmentVariableIsSet("PELVARO_BENCH_IMAGE_KB")
            ? qEnvironmentVariableIntValue("PELVARO_BENCH_IMAGE_KB")
            : 8192;
        // A real JPEG header, then camera-like bulk: readers take the header only.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(0x336699);
        image.save(dir.path() + QStringLiteral("/head.jpg"), "JPEG");
        QFile head(dir.path() + QStringLiteral("/head.jpg"));
        head.open(QIODevice::ReadOnly);
        const QByteArray jpeg = head.readAll();
        // BM_ZipE writes its archive here without creating the folder itself.
        QDir().mkpath(dir.path() + QStringLiteral("/stick"));
        // The fixed seed gives the same image bytes in every run, so results stay comparable.
        QRandomGenerator random(42);
        // May start uninitialised because it is refilled before each image is written.
        QByteArray bulk(kb * 1024, Qt::Uninitialized);
        for (int s = 0; s < kSpreads; ++s) {
            QByteArray areas;
            for (int k = 0; k < kImagesPerSpread; ++k) {
                // Numbers run on across the spreads: spread 2, image 1 gives 2 * 4 + 1 = 9, hence
                // IMG_0009.jpg, and the last one is IMG_0399.jpg. Unique names matter because all
                // images share one folder.
                const QString path = work.Temp() + QStringLiteral("/IMG_%1.jpg").arg(s * kImagesPerSpread + k, 4, 10, QLatin1Char('0'));
                // fillRange counts 32-bit words, not bytes: 8192 KB are 8388608 bytes, so 2097152
                // words. Refilling per image makes the contents differ, and random data leaves zip
                // next to nothing to compress.
                random.fillRange(reinterpret_cast<quint32 *>(bulk.data()), bulk.size() / 4);
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(jpeg);
                file.write(bulk);
                bytes += file.size();
                // Images 0 and 1 go on the left side of the spread, 2 and 3 on the right.
                areas += ProjektWork::ImageArea(path, "temp", k < 2 ? "left" : "right");
            }
            pages.push_back(ProjektWork::Page(areas, "<side type=\"left\" layoutid=\"L1\" background=\"blau\"/>"
                                                     "<side type=\"right\" layoutid=\"L1\" background=\"blau\"/>"));
        }
    }
    // Saves the shared pages as project id below saveDir. With copy the images go along, as in a
    // customer's save; the autosave passes false. The benchmarks look for the result under
    // saveDir/id.
    void Save(const QString &saveDir, bool copy, const QString &id)
    {
        TPluginProjektSaveController saver;
        saver.SaveDir = saveDir;
        saver.WorkingRootDir = work.Work();
        saver.CopyImages = copy;
        saver.Execute(*definition, work.kategorie.get(), pages, id, QStringLiteral("Buch"));
    }
    // Builds the station on the first call. Callers fetch it before their timed loop, so that
    // generating the images is not measured.
    static Station &Get()
    {
        static Station s;
        return s;
    }
};

// Uses the same id in each round and leaves "buch" in place, where the load, export and zip
// benchmarks pick it up.
void BM_ProjectSave(benchmark::State &state)
{
    Station &s = Station::Get();
    for (auto _ : state)
        s.Save(s.work.Save(), true, QStringLiteral("buch"));
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// The same save as a first one: no earlier version of the project to delete
// (the peer copies into a new folder too).
void BM_ProjectSaveNew(benchmark::State &state)
{
    Station &s = Station::Get();
    for (auto _ : state) {
        s.Save(s.work.Save(), true, QStringLiteral("neu"));
        state.PauseTiming();
        // Without this the next round would find "neu" and measure a replacement instead of a
        // first save.
        TFileTools::DeleteDirectory(s.work.Save() + QStringLiteral("/neu"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// The argument picks the work: 0 copies only, 1 also flushes, 2 also flushes and then deletes the
// previous copy.
void BM_CpA(benchmark::State &state)
{
    Station &s = Station::Get();
    const QString target = s.dir.path() + QStringLiteral("/peer");
    const QString old = s.dir.path() + QStringLiteral("/peer-old");
    for (auto _ : state) {
        if (state.range(0) == 2) { // replacing a copy made before, as a second save does
            state.PauseTiming();
            // Only true when no earlier round has left a copy behind. The new one is flushed here,
            // so that its pending writes don't fall into the timed sync.
            if (!QFileInfo::exists(old)) {
                Run(QStringLiteral("cp"), {QStringLiteral("-a"), s.work.Temp(), old});
                Run(QStringLiteral("sync"), {QStringLiteral("-f"), old});
            }
            state.ResumeTiming();
        }
        Run(QStringLiteral("cp"), {QStringLiteral("-a"), s.work.Temp(), target});
        if (state.range(0))
            Run(QStringLiteral("sync"), {QStringLiteral("-f"), target});
        if (state.range(0) == 2)
            Run(QStringLiteral("rm"), {QStringLiteral("-rf"), old});
        state.PauseTiming();
        // For argument 2 the fresh copy becomes the old one that the next round deletes. Either
        // way target must be gone afterwards, because cp -a into an existing folder would nest the
        // copy inside it.
        if (state.range(0) == 2)
            QDir().rename(target, old);
        else
            QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_ProjectLoad(benchmark::State &state)
{
    Station &s = Station::Get();
    if (!QFileInfo::exists(s.work.Save() + QStringLiteral("/buch")))
        s.Save(s.work.Save(), true, QStringLiteral("buch"));
    const QString target = s.dir.path() + QStringLiteral("/temp/geladen");
    for (auto _ : state) {
        TPluginProjektLoadController loader;
        loader.TemplateDir = s.work.Templates();
        loader.SaveDir = s.work.Save();
        loader.ImageTargetDir = target;
        loader.WorkingRootDir = s.work.Work();
        TPluginProjektDefinition loaded;
        loader.Execute(QStringLiteral("buch"), loaded, {s.work.kategorie.get()});
        // A load counts only if it brings back all 100 spreads without a message.
        if (loader.PageLayouts.size() != kSpreads || !loader.Messages.empty())
            state.SkipWithError("load incomplete");
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// The archive stays on the stick afterwards, where BM_ProjectImport and BM_UnzipP read it.
void BM_ProjectExport(benchmark::State &state)
{
    Station &s = Station::Get();
    if (!QFileInfo::exists(s.work.Save() + QStringLiteral("/buch")))
        s.Save(s.work.Save(), true, QStringLiteral("buch"));
    const QString target = s.dir.path() + QStringLiteral("/stick/buch.fbu");
    QDir().mkpath(s.dir.path() + QStringLiteral("/stick"));
    for (auto _ : state) {
        TFrmPluginProjektLoadExportController exporter({}, {}, {s.work.kategorie.get()});
        exporter.SaveDir = s.work.Save();
        exporter.ExportProject(QStringLiteral("buch"), target);
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_ZipE(benchmark::State &state)
{
    Station &s = Station::Get();
    if (!QFileInfo::exists(s.work.Save() + QStringLiteral("/buch")))
        s.Save(s.work.Save(), true, QStringLiteral("buch"));
    const QString target = s.dir.path() + QStringLiteral("/stick/peer.zip");
    for (auto _ : state) {
        // zip updates an archive that already exists, so the old one has to go for a full pack.
        // The removal is part of the measured time.
        QFile::remove(target);
        // Runs inside the save folder so that entry names start with "buch/" rather than a full
        // path. -P supplies the password that -e would otherwise ask for at the terminal.
        Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-e"), QStringLiteral("-P"),
                                   QStringLiteral("e"), target, QStringLiteral("buch")},
            s.work.Save());
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_ProjectImport(benchmark::State &state)
{
    Station &s = Station::Get();
    const QString archive = s.dir.path() + QStringLiteral("/stick/buch.fbu");
    // Makes the archive itself when no export has run yet, and saves the project first if that is
    // missing too.
    if (!QFileInfo::exists(archive)) {
        if (!QFileInfo::exists(s.work.Save() + QStringLiteral("/buch")))
            s.Save(s.work.Save(), true, QStringLiteral("buch"));
        TFrmPluginProjektLoadExportController exporter({}, {}, {s.work.kategorie.get()});
        exporter.SaveDir = s.work.Save();
        QDir().mkpath(s.dir.path() + QStringLiteral("/stick"));
        exporter.ExportProject(QStringLiteral("buch"), archive);
    }
    const QString target = s.dir.path() + QStringLiteral("/other/save");
    for (auto _ : state) {
        TFrmPluginProjektLoadImportController importer({}, {}, {s.work.kategorie.get()});
        importer.SaveDir = target;
        importer.ImportEnvironment(archive);
        state.PauseTiming();
        // Each round imports into a station that has no projects yet.
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// Reads the archive that BM_ProjectExport or BM_ProjectImport leaves on the stick, so one of them
// has to run first; without it unzip fails and Run ends the process.
void BM_UnzipP(benchmark::State &state)
{
    Station &s = Station::Get();
    const QString archive = s.dir.path() + QStringLiteral("/stick/buch.fbu");
    const QString target = s.dir.path() + QStringLiteral("/other/peer");
    for (auto _ : state) {
        Run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("e"), archive,
                                     QStringLiteral("-d"), target});
        state.PauseTiming();
        // unzip asks before it overwrites existing files, so the next round needs an empty target.
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// Sets no bytes processed, since the images stay where they are and are not copied.
void BM_AutoSave(benchmark::State &state)
{
    Station &s = Station::Get();
    for (auto _ : state)
        s.Save(s.work.Temp(), false, QStringLiteral("autosave"));
}

// The same files the autosave writes, each through QSaveFile (no folder swap).
void BM_QSaveFile(benchmark::State &state)
{
    Station &s = Station::Get();
    // Writes the autosave once up front, so the file list exists even when BM_AutoSave has not
    // run. The contents are then read into memory, which keeps reading out of the timing.
    s.Save(s.work.Temp(), false, QStringLiteral("autosave"));
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(s.work.Temp() + QStringLiteral("/autosave"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.append({path, file.readAll()});
    }
    const QString target = s.dir.path() + QStringLiteral("/peer-autosave");
    QDir().mkpath(target);
    for (auto _ : state) {
        // The autosave builds its texts from the model too.
        for (const auto &page : s.pages)
            benchmark::DoNotOptimize(TPluginProjektChangeManager::SavedForm(*page));
        for (const auto &file : files) {
            QSaveFile out(target + u'/' + QFileInfo(file.first).fileName());
            out.open(QIODevice::WriteOnly);
            out.write(file.second);
            // QSaveFile writes to a temporary file and puts it in place of the target only on
            // commit; without this call the data would be dropped.
            out.commit();
        }
    }
}

} // namespace

// Real time is used because CPU time would miss the waits for the disk and the work done in child
// processes. One iteration already moves the whole book; further samples come from the
// repetitions.
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProjectSaveNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CpA)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProjectExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZipE)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProjectImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UnzipP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The autosave and its peer run three rounds per repetition, and the time reported is the average
// of one round.
BENCHMARK(BM_AutoSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
