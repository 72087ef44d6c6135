// The directory export of an order of 500 camera JPEGs (about 3 MB each, no
// optimising, no encryption): checksums, copies under their upload names (each
// proven against its checksum while written), the description and the data
// package, written under a hidden name, flushed and renamed into place; against
// the shell doing the copy, the checksums and the flush: `cp -r`, `md5sum` of
// the copies, `sync -f`.
//
//   build/tools/bench/export/bench_export     (PELVARO_BENCH_FILES=50 for a short run)
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/transfer/uauftragdirectoryexporter.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

// The environment is read on each call. Unset, unparsable, zero and negative values all give 500,
// because qEnvironmentVariableIntValue returns 0 when there is no usable number.
int FileCount()
{
    const int n = qEnvironmentVariableIntValue("PELVARO_BENCH_FILES");
    return n > 0 ? n : 500;
}

// One order and its pictures, shared by both benchmarks. The member order matters: images and
// exportDir are initialised from dir, so dir has to stay declared before them.
struct Station
{
    // The folder is made below the current directory, so the place the bench is started from
    // decides which file system is measured.
    QTemporaryDir dir{QDir::current().filePath(QStringLiteral("bench-export-XXXXXX"))};
    QString images = dir.filePath(QStringLiteral("images"));
    QString exportDir = dir.filePath(QStringLiteral("export"));
    std::int64_t bytes = 0;
    TAuftrag auftrag;

    Station()
    {
        const QString program = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);
        // The environment, the keys and the program path are set ahead of GetHomeDir() and
        // CreateInstance(), so those calls already find the bench's own values in place.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("appdata"))));
        qputenv("PELVARO_KEYS_FILE", QFile::encodeName(program + QStringLiteral("/keys.ini")));
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
        const QString home = TApplicationSettings::GetHomeDir();
        QDir().mkpath(home);
        for (const char *name : {"user.zip", "system.zip", "version.zip", "artikelstamm.zip", "dealer.zip"})
            QFile::copy(program + u'/' + QLatin1String(name), home + u'/' + QLatin1String(name));
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        TFileTools::AddDeletableRoot(dir.path());
        auto &d = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        d.Directory = exportDir;
        d.Encryption = false;
        d.ImageUploadOptimization = false;
        d.DirectorySelection = dsOrderData;
        QDir().mkpath(exportDir);

        // One camera-sized picture (about 3 MB), each copy with bytes of its own at the end.
        QImage image(4000, 3000, QImage::Format_RGB32);
        // The fixed seed repeats the same noise on each run. Red and green rise smoothly from 0 to
        // 249 (3999 / 16 and 2999 / 12), blue lies between 96 and 143; without the noise the JPEG
        // would come out far smaller.
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x / 16, y / 12, int(random.bounded(48)) + 96);
        }
        image.save(dir.filePath(QStringLiteral("template.jpg")), "JPEG", 92);
        QFile t(dir.filePath(QStringLiteral("template.jpg")));
        t.open(QIODevice::ReadOnly);
        const QByteArray jpeg = t.readAll();
        QDir().mkpath(images);
        auftrag.Kunde().Name = QStringLiteral("Erika Meier");
        for (int i = 0; i < FileCount(); ++i) {
            const QString name = QStringLiteral("%1-IMG_%2.JPG").arg(i + 1, 4, 10, QChar(u'0')).arg(i + 1, 4, 10, QChar(u'0'));
            QFile f(images + u'/' + name);
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
            // The number's text goes 64 times behind the JPEG data: 64 bytes for i = 7, 192 bytes
            // for i = 123. The files share one encoded picture and still differ in their
            // checksums.
            f.write(QByteArray::number(i).repeated(64));
            // The file is still open here; size() flushes the write buffer first, so the appended
            // bytes are counted too.
            bytes += f.size();
            auto line = std::make_unique<TAuftragPositionBild>();
            line->ArtikelNr = QStringLiteral("110");
            line->Bezeichnung = QStringLiteral("Bild 10x15 matt");
            line->Anzahl = 1;
            line->Directory = images + u'/';
            line->Filename = name;
            auftrag.AddPosition(std::move(line));
        }
    }
    // The fixture is built on the first call. Both benchmarks call this ahead of their loops,
    // which keeps the writing of the pictures out of the measured time.
    static Station &Get()
    {
        static Station s;
        return s;
    }
};

// Waits without a time limit and ends the whole bench on a non-zero exit code, so a failed command
// cannot pass as a fast one.
void Run(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

// Arg 0: the lines carry their checksums, as the import leaves them; arg 1: they
// carry none and the export reads every image for it first.
void BM_DirectoryExport(benchmark::State &state)
{
    Station &s = Station::Get();
    // Each iteration exports under a new number, so the folders are 4711.1, 4711.2 and so on.
    int order = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            for (TAuftragPositionBild *line : s.auftrag.GetBildPositionen())
                line->Checksum.clear();
            state.ResumeTiming();
        }
        TAuftragDirectoryExporter exporter(s.auftrag, QString(), ++order, 4711);
        exporter.Execute();
        if (!exporter.Finished || exporter.Failed)
            state.SkipWithError(exporter.StatusText.toUtf8().constData());
        state.PauseTiming();
        // The name must match the two numbers given to the exporter above. Removing a folder that
        // does not exist raises no error, so a mismatch would quietly leave the copies on disk.
        QDir(s.exportDir + QStringLiteral("/4711.%1").arg(order)).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["files"] = FileCount();
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_CpMd5sumSync(benchmark::State &state)
{
    Station &s = Station::Get();
    const QString target = s.exportDir + QStringLiteral("/peer");
    for (auto _ : state) {
        // The target must not exist yet: cp -r into an existing folder would create peer/images,
        // and the file list below would then come out empty. The removal at the end of each
        // iteration ensures this.
        Run(QStringLiteral("cp"), {QStringLiteral("-r"), s.images, target});
        QStringList names = QDir(target).entryList(QDir::Files, QDir::Name);
        Run(QStringLiteral("md5sum"), names, target);
        Run(QStringLiteral("sync"), {QStringLiteral("-f"), target});
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["files"] = FileCount();
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

} // namespace

// Wall time is used because the processor time of the calling thread would miss the work of child
// processes.
BENCHMARK(BM_DirectoryExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpMd5sumSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
