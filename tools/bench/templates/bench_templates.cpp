// Project templates from the lab, next to the strongest peer a person could use:
// - installing a package of about 50 MB from the test lab on loopback (download,
//   checks, unpacking into staging, swap) against "curl -s -o" plus "unzip -q -o"
//   of the same request;
// - a package of some megabytes through a slow line (48 kbit/s unless
//   PELVARO_BENCH_LINE_RATE says otherwise) against curl without a time limit;
// - decorating a template with 20 installed packages of 40 page layouts each
//   (scan, styles, layouts loaded and added) against parsing the same layout
//   files with pugixml.
//
//   build/tools/bench/templates/bench_templates --benchmark_repetitions=5
#include "lab/labprocess.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/uexception.h"
#include "system/ukeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <memory>

using namespace pelvaro;
using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;

namespace {

// 52,428,800 bytes. The lab gets this number as its padding option and the station row derives
// Execute's second argument from it, so both follow a change made here.
constexpr int kPaddingBytes = 50 * 1024 * 1024;

// One lab process and the temporary folder its benchmarks work in. The folder is declared before
// the process on purpose: members are destroyed in reverse order, so the process object goes first
// and the folder is removed after it.
struct Lab
{
    QTemporaryDir dir;
    std::unique_ptr<LabProcess> lab;
    QString url;

    Lab()
    {
        const QString keys = dir.filePath(QStringLiteral("keys.ini"));
        QFile f(keys);
        f.open(QIODevice::WriteOnly);
        f.write("[Keys]\nSettingsPassword=bench-pass\nExportPassword=e\nFtpSessionKey=f\nHttpCheckKey=h\n"
                "CardReplySuffix=c\nSupportSessionKey=s\n");
        // Closing flushes the buffered text to disk. It has to happen before the keys are reloaded
        // and before the lab, which is handed the same path, starts.
        f.close();
        qputenv("PELVARO_KEYS_FILE", keys.toLocal8Bit());
        Keys::ReloadForTests();
        TFileTools::AddDeletableRoot(dir.path());
        LabOptions options;
        // A single server, so index 0 is the one that configure() asks for and that ThrottleNext()
        // names in its fault.
        options.servers = 1;
        options.ftp = false;
        options.keysFile = keys;
        options.extraArgs = {QStringLiteral("--template-padding"), QString::number(kPaddingBytes)};
        lab = std::make_unique<LabProcess>(options);
        lab->start();
    }

    // Sets the address, identity and time limits of a request. The curl rows call it too, on a
    // downloader they never execute, and build their URL from its fields, so a change here reaches
    // both sides of a comparison. The plugin id must stay equal to the "kalender" key under which
    // OfferSlowLinePackage() adds its package.
    void configure(TPluginProjektTemplateAbstractDownloader &d) const
    {
        d.Host = lab->host(0);
        d.Path = lab->routePath(QStringLiteral("pluginprojecttemplate"));
        TPluginUrlIdentity id;
        id.Station = {QStringLiteral("5.1"), QStringLiteral("demo"), 1, 0};
        id.PluginId = QStringLiteral("kalender");
        id.PluginVersion = QStringLiteral("1");
        d.Identity = id;
        d.ConfigureClient = [](THttpClient &c) { c.SetTimeouts(30000); };
        d.Deadline = 120000;
    }
};

// The lab is started on the first call and then shared by the rows that need it. They call this
// ahead of their timing loop, so the start is not measured, and a run filtered to the decorating
// rows starts no lab.
Lab &lab()
{
    static Lab instance;
    return instance;
}

void BM_InstallPackage_Station(benchmark::State &state)
{
    Lab &l = lab();
    const QString folder = l.dir.filePath(QStringLiteral("station/vorlagen.prj"));
    {
        // warm the lab's archive cache once, outside the timing
        TPluginProjektTemplateDownloader warm(folder);
        l.configure(warm);
        warm.Execute(QStringLiteral("winterzauber"));
    }
    for (auto _ : state) {
        // A fresh downloader each time, but on the folder the warm-up has already installed into,
        // so the first timed run meets the same situation as the later ones.
        TPluginProjektTemplateDownloader d(folder);
        l.configure(d);
        // 52,428,800 + 1,048,576 = 53,477,376 bytes, which leaves 1 MiB above the padding for the
        // rest of the package.
        d.Execute(QStringLiteral("winterzauber"), kPaddingBytes + 1024 * 1024);
    }
}

void BM_InstallPackage_CurlUnzip(benchmark::State &state)
{
    Lab &l = lab();
    // Serves as a carrier for host, path and identity; it downloads nothing itself.
    TPluginProjektTemplateDownloader probe(l.dir.filePath(QStringLiteral("probe")));
    l.configure(probe);
    TPluginApplicationUrlBuilder builder(*probe.Identity);
    builder.Build(*probe.Host, *probe.Path, TPluginApplicationUrlBuilder::pbAll,
                  {QStringLiteral("target=file"), QStringLiteral("objectid=winterzauber")});
    const QString out = l.dir.filePath(QStringLiteral("peer"));
    QDir().mkpath(out);
    for (auto _ : state) {
        QProcess p;
        // The word after the script becomes $0, the folder $1 and the URL $2. Passed as quoted
        // parameters, the URL's & and ? are not interpreted by the shell. With -f curl exits
        // non-zero on an HTTP error, && then skips unzip, and the failure reaches the exit code
        // checked below. unzip's -o overwrites without asking, which matters from the second
        // iteration on, when the files already exist.
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("curl -s -f -o \"$1/template.zip\" \"$2\" && "
                                                                            "unzip -q -o \"$1/template.zip\" -d \"$1\""),
                                       QStringLiteral("sh"), out, builder.Url()});
        // -1 waits without limit; QProcess would otherwise give up after 30 seconds.
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("curl or unzip failed");
    }
}

// A package of some megabytes through a slow line (the lab sends it at
// PELVARO_BENCH_LINE_RATE bytes a second, 6000 unless set: 48 kbit/s) with
// the station's default deadline and slowest rate, beside curl without any
// time limit through the same line. One iteration: minutes at 48 kbit/s.
constexpr int kSlowLinePadding = 3 * 1024 * 1024;

double LineRate()
{
    const double rate = qEnvironmentVariable("PELVARO_BENCH_LINE_RATE").toDouble();
    return rate > 0 ? rate : 6000.0;
}

// Adds the slow package to the lab's list and returns its id. Both slow rows call it, so it first
// looks for the id and leaves the list alone when it is there; appending blindly would list the
// package twice.
QString OfferSlowLinePackage(Lab &l)
{
    // Sending an empty object changes no setting and is used here to read the current ones from
    // the reply. Missing keys turn into empty objects and arrays, so the code below needs no
    // checks for them.
    QJsonObject settings =
        l.lab->control({{"pluginprojecttemplate", QJsonObject{}}}).value("pluginprojecttemplate").toObject();
    QJsonObject packages = settings.value("packages").toObject();
    QJsonArray kalender = packages.value("kalender").toArray();
    bool offered = false;
    for (const QJsonValue &v : kalender)
        offered = offered || v.toObject().value("id").toString() == "langsam";
    if (!offered) {
        kalender.append(QJsonObject{{"id", "langsam"}, {"title", "Langsam"}, {"version", "1"}, {"category", "feste"},
                                    {"template", "wand-a4"}, {"padding", kSlowLinePadding}});
        // The complete map read above goes back, not just the new entry, so the packages of other
        // plugins remain part of what is sent.
        packages["kalender"] = kalender;
        l.lab->control({{"pluginprojecttemplate", QJsonObject{{"packages", packages}}}});
    }
    return QStringLiteral("langsam");
}

// Arms the throttle for one matching request, so it has to be called again before each download.
// Without that, a second iteration would run at full loopback speed.
void ThrottleNext(Lab &l)
{
    l.lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "throttle"}, {"route", "pluginprojecttemplate"},
                                          {"rate", LineRate()}, {"times", 1},
                                          {"match", QJsonObject{{"objectid", "langsam"}}}}}});
}

void BM_InstallPackageSlowLine_Station(benchmark::State &state)
{
    Lab &l = lab();
    const QString id = OfferSlowLinePackage(l);
    const QString folder = l.dir.filePath(QStringLiteral("slowline/vorlagen.prj"));
    for (auto _ : state) {
        ThrottleNext(l);
        TPluginProjektTemplateDownloader d(folder);
        l.configure(d);
        d.ConfigureClient = [](THttpClient &c) { c.SetTimeouts(30000); };
        // Must come after configure(), which sets 120000. At 6000 bytes a second the 3,145,728
        // bytes of padding alone take about 524 seconds.
        d.Deadline = 0;  // the client's default
        try {
            d.Execute(id);
        } catch (const std::exception &e) {
            state.SkipWithError(ExceptionMessage(e).toUtf8().constData());
        }
    }
    // The rate asked of the lab, not a measured one.
    state.counters["bytes_per_s"] = LineRate();
}

// Times the transfer alone: curl is started directly and the archive is not unpacked, unlike in
// BM_InstallPackage_CurlUnzip.
void BM_InstallPackageSlowLine_Curl(benchmark::State &state)
{
    Lab &l = lab();
    const QString id = OfferSlowLinePackage(l);
    TPluginProjektTemplateDownloader probe(l.dir.filePath(QStringLiteral("probe")));
    l.configure(probe);
    TPluginApplicationUrlBuilder builder(*probe.Identity);
    builder.Build(*probe.Host, *probe.Path, TPluginApplicationUrlBuilder::pbAll,
                  {QStringLiteral("target=file"), QStringLiteral("objectid=") + id});
    const QString out = l.dir.filePath(QStringLiteral("slowpeer"));
    QDir().mkpath(out);
    for (auto _ : state) {
        ThrottleNext(l);
        QProcess p;
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
                                         out + QStringLiteral("/template.zip"), builder.Url()});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
    state.counters["bytes_per_s"] = LineRate();
}

// Writes the 20 x 40 = 800 layout files both decorating rows read. Package 3, layout 7 becomes
// paket03/T1/07.xml with the id P3L7; the L between the numbers keeps ids distinct, as in P1L12
// and P11L2.
struct Packages
{
    QTemporaryDir dir;
    Packages()
    {
        for (int p = 0; p < 20; ++p) {
            for (int l = 0; l < 40; ++l) {
                const QString file = dir.filePath(QStringLiteral("paket%1/T1/%2.xml").arg(p, 2, 10, QChar(u'0')).arg(l, 2, 10, QChar(u'0')));
                QDir().mkpath(QFileInfo(file).path());
                QFile f(file);
                f.open(QIODevice::WriteOnly);
                QByteArray xml = QStringLiteral("<?xml version=\"1.0\"?><pagelayout id=\"P%1L%2\" name=\"Layout\" vieworientation=\"portrait\" styleid=\"s\"><areas>")
                                     .arg(p).arg(l).toUtf8();
                for (int a = 0; a < 4; ++a)
                    xml += "<imagearea pageOfInterest=\"any\" ownerside=\"single\"><left>100</left><top>100</top><width>1000</width><height>800</height></imagearea>";
                xml += "</areas><backgrounds/></pagelayout>";
                f.write(xml);
            }
        }
    }
};

// Built on the first call, before either row's loop, so writing the files is not timed and both
// rows read the same tree.
Packages &packages()
{
    static Packages instance;
    return instance;
}

void BM_Decorate20x40_Station(benchmark::State &state)
{
    Packages &p = packages();
    for (auto _ : state) {
        // A new definition per iteration, because decorating adds layouts to it and a reused one
        // would no longer hold exactly 800. Its id T1 equals the folder level inside the packages.
        TPluginProjektDefinition definition;
        definition.Id = QStringLiteral("T1");
        definition.Width = 2480;
        TPluginProjektDefinitionThemeLayoutDecorator(p.dir.path()).Execute(definition);
        // Keeps a run that loaded too little from passing as a fast one.
        if (definition.PageLayouts.size() != 800)
            state.SkipWithError("layouts missing");
    }
}

void BM_Decorate20x40_Pugixml(benchmark::State &state)
{
    Packages &p = packages();
    for (auto _ : state) {
        int parsed = 0;
        // The directory walk and the reading of each file are inside the timing, as the station's
        // scan is. Styles and layout objects have no counterpart here.
        QDirIterator it(p.dir.path(), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            pugi::xml_document doc;
            parsed += doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())) ? 1 : 0;
        }
        benchmark::DoNotOptimize(parsed);
    }
}

} // namespace

// Wall-clock time is needed because much of the work happens in other processes, the lab, curl and
// unzip, whose processor time this thread's clock does not show.
BENCHMARK(BM_InstallPackage_Station)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallPackage_CurlUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();
// One fixed iteration stops the library from repeating a run of several minutes to steady its
// figures; a repetitions option still multiplies it.
BENCHMARK(BM_InstallPackageSlowLine_Station)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_InstallPackageSlowLine_Curl)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Decorate20x40_Station)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decorate20x40_Pugixml)->Unit(benchmark::kMillisecond)->UseRealTime();
