// The plug-in host's heavy work next to the tools a person would use instead:
// - the lines of one plug-in run returning 100 print files of 8 MB (load, run,
//   unload; every line's checksum) against md5sum over the same files;
// - installing a 50 MB plug-in package (checks, unpacking, swap) against unzip.
//
//   build/tools/bench/pluginhost/bench_pluginhost
#include "plugin/pluginstation.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginpackageinstaller.h"
#include "gui/plugin/upluginrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <pugixml.hpp>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Each line of the plug-in's result names one print file, so this count is also the number of
// positions the run has to return.
constexpr int kFiles = 100;
constexpr qint64 kFileBytes = 8 * 1024 * 1024;
constexpr qint64 kPackageBytes = 50 * 1024 * 1024;

// The seed is fixed, so every call gives the same bytes and runs stay comparable. The buffer
// starts uninitialised and is filled in 4-byte words, 8 MB being 2,097,152 of them, so the size
// has to be a multiple of 4 or the last one to three bytes keep whatever was in memory.
QByteArray RandomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Members are destroyed in reverse order, so declaring the station first keeps it alive until the
// plug-in info, loaded from its plug-ins folder, has gone.
struct Station
{
    PluginStation station{"<fixture title=\"F\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1\"/>"};
    QStringList prints;
    QString result;
    QString package;
    TPluginInfo info;

    Station()
    {
        pugi::xml_document doc;
        doc.load_string("<artikelstamm version=\"7\"><dealer>1</dealer><systemarticles><cd>900</cd><basefee>901"
                        "</basefee><delivery>902</delivery></systemarticles><categories/><groups/><articles>"
                        "<article name=\"Kalender\" number=\"501\" active=\"True\" system=\"True\"><preis>19,9</preis>"
                        "</article></articles></artikelstamm>");
        // The lambda keeps its own copy of the catalogue handle, because the local one ends with
        // this constructor while the source is still asked later. Article 501 is the one all the
        // result lines name.
        const auto katalog = TArtikelKatalog::LoadFromXml(doc.document_element(), THaendler(), nullptr);
        TArtikelKatalog::SetAktuellQuelle([katalog] { return katalog; });

        const QByteArray bytes = RandomBytes(kFileBytes);
        QString xml = QStringLiteral("<positionen>");
        for (int i = 0; i < kFiles; ++i) {
            prints << station.scratch().write(QStringLiteral("prints/seite%1.jpg").arg(i), bytes);
            // The first line is the parent and the others hang below it: i = 0 gets positionid 1
            // and parentid 0, while i = 1 to 99 get positionid 0 and parentid 1.
            xml += QStringLiteral("<position><artikelnr>501</artikelnr><bezeichnung>Seite</bezeichnung><filename>%1"
                                  "</filename><anzahl>1</anzahl><preis>0</preis><positionid>%2</positionid>"
                                  "<parentid>%3</parentid></position>")
                       .arg(prints.last())
                       .arg(i == 0 ? 1 : 0)
                       .arg(i == 0 ? 0 : 1);
        }
        result = station.scratch().write(QStringLiteral("result.xml"), (xml + QStringLiteral("</positionen>")).toUtf8());
        station.install(QStringLiteral("fixture_good"), QStringLiteral("fixture"));
        // The path has to be set before Load, and it points into the folder named in the install
        // call above.
        info.DllPath = station.pluginsDir() + QStringLiteral("/fixture/fixture.so");
        info.Load();

        // The package: the plug-in with 50 MB of templates that do not compress.
        const QString src = station.scratch().file(QStringLiteral("pkg/fixture"));
        // QFile::copy does not create missing folders, so this one has to exist first.
        QDir().mkpath(src);
        QFile::copy(PluginStation::fixtureLibrary(QStringLiteral("fixture_good")), src + QStringLiteral("/fixture.so"));
        station.writeDescription(src, QStringLiteral("fixture"), QStringLiteral("2.0"), QStringLiteral("F"));
        station.scratch().write(QStringLiteral("pkg/fixture/vorlagen.bin"), RandomBytes(kPackageBytes));
        package = station.scratch().file(QStringLiteral("package.zip"));
        QProcess zip;
        // Zipping from the parent folder with a relative name makes the entries start with
        // fixture/ instead of the scratch folder's full path.
        zip.setWorkingDirectory(station.scratch().file(QStringLiteral("pkg")));
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), package, QStringLiteral("fixture")});
        // Waits without a limit, as the default would give up after 30 seconds.
        zip.waitForFinished(-1);
    }
};

// The station all benchmarks share, made once. When it cannot be made, each
// benchmark reports why, and the scratch folder (gigabytes of print files) is
// gone with the half-built station.
std::unique_ptr<Station> g_station;

// Runs a benchmark's loop; a failure ends it with its reason instead of ending
// the process (which would leave the scratch folder behind).
template <typename Body>
void Guarded(benchmark::State &state, Body &&body)
{
    // The body holds the whole benchmark loop, so an exception leaves the loop at once. Only
    // exceptions derived from std::exception are turned into a skip.
    try {
        body();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Returns null after marking the benchmark as skipped, so callers have to return before using it.
// Ownership stays with g_station, which is a global because the post routine is a plain function
// pointer and its lambda cannot capture anything.
Station *station(benchmark::State &state)
{
    std::unique_ptr<Station> &s = g_station;
    static std::string error;
    // A kept error stops later benchmarks from repeating a costly set-up that has already failed.
    if (!s && error.empty()) {
        try {
            s = std::make_unique<Station>();
            // Unloaded while the application object still exists.
            qAddPostRoutine([] { g_station.reset(); });
        } catch (const std::exception &e) {
            // The prefix keeps the text non-empty even when the exception has no message, which
            // the test above relies on.
            error = std::string("station could not be made: ") + e.what();
        }
    }
    if (!s)
        state.SkipWithError(error.c_str());
    return s.get();
}

void BM_PluginLines100x8MB(benchmark::State &state)
{
    Station *s = station(state);
    if (!s)
        return;
    Guarded(state, [&] {
        for (auto _ : state) {
            TAuftrag auftrag;
            TPluginRunner runner;
            runner.Execute(s->info, QStringLiteral("result=") + s->result, auftrag);
            // A run with fewer lines would have done less work and look faster, so it counts as an
            // error.
            if (runner.Positions().size() != kFiles) {
                state.SkipWithError("lines missing");
                break;
            }
        }
    });
    // One iteration stands for 100 x 8,388,608 = 838,860,800 bytes, the same figure as for md5sum,
    // so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}
BENCHMARK(BM_PluginLines100x8MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5sum100x8MB(benchmark::State &state)
{
    Station *s = station(state);
    if (!s)
        return;
    for (auto _ : state) {
        QProcess md5;
        md5.start(QStringLiteral("md5sum"), s->prints);
        md5.waitForFinished(-1);
        benchmark::DoNotOptimize(md5.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}
// Wall-clock time is needed here because the work happens in a child process, whose CPU time is
// not counted for this one.
BENCHMARK(BM_Md5sum100x8MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstallPackage50MB(benchmark::State &state)
{
    Station *s = station(state);
    if (!s)
        return;
    Guarded(state, [&] {
        // From the second iteration on, the plug-in installed by the previous one is already
        // there, so those runs measure a replacement.
        for (auto _ : state)
            TPluginPackageInstaller::Install(s->station.programDir(), s->package, QStringLiteral("fixture"));
    });
    // Counts only the random templates, not the library and description packed with them.
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_InstallPackage50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unzip50MB(benchmark::State &state)
{
    Station *s = station(state);
    if (!s)
        return;
    const QString target = s->station.scratch().file(QStringLiteral("unzipped"));
    for (auto _ : state) {
        QProcess unzip;
        // All iterations unpack into the same folder, and without -o unzip would ask before
        // overwriting the files from the previous one.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), s->package,
                                              QStringLiteral("-d"), target});
        unzip.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_Unzip50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
