// The work done for every image a customer adds, over 500 images (233 MB, warm
// cache): its checksum, the search for an Adobe RGB profile, its pixel size and
// its copy into the working directory, next to what the shell does with the
// same files: md5sum (or xxh128sum), then cp.
//
// BM_AddOnTheOrderScreen is the station's own path: the order screen of the demo
// station adds the files as the "add all" button does (AddFiles: the files read
// ahead on the given cores, one read each for the MD5, the fingerprint and the
// Adobe RGB marker, and each tile's thumbnail decoded on the same threads; per
// file AddFile with the pixel size from the header, the line and its tile; then
// the copies, a few at once, each proven against the fingerprint). The files
// carry no EXIF thumbnail, so every tile decodes its picture (scaled); the peers
// make no thumbnail. BM_AddAndImport is the same work without the screen (no
// tiles, no thumbnails). The peers: md5sum + cp, `xargs -P <cores> -n 25 md5sum`
// + cp, xxh128sum + cp.
// The whole-disc order does it in two steps (the scan reads every file for its
// digest, the copy proves each copy equal to what the scan read).
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/import/bench_import
#include "../benchkiosk.h"
#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "business/import/uauftraggesamtmediascanthread.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"

#include <QEventLoop>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace pelvaro;

namespace {

struct Images
{
    QTemporaryDir dir;
    QStringList files;
    Images()
    {
        // A camera's pixel size (only the header is read for it), so no article
        // finds the picture too small.
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        QRandomGenerator random(3);
        const qint64 each = 233LL * 1000 * 1000 / 500;
        QByteArray padding(int(each - jpeg.size()), '\0');
        for (int i = 0; i < 500; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(padding.data()), padding.size() / 4);
            const QString path = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0')));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
            f.write(padding); // camera data after the image, as incompressible as JPEG data
            files << path;
        }
    }
    static Images &Get()
    {
        static Images i;
        return i;
    }
};

const QString kProgramDir = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);

// Processor time (user and system, every thread) of this process or of the
// children it waited for, in milliseconds: where the wall time goes beyond it,
// the work waited or ran on fewer processors than it had.
double ProcessorMs(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Adds the processor time of what the loop timed, per iteration, as a counter.
class ProcessorTime
{
public:
    explicit ProcessorTime(int who) : m_who(who) {}
    void Resume() { m_start = ProcessorMs(m_who); }
    void Pause() { m_total += ProcessorMs(m_who) - m_start; }
    void Report(benchmark::State &state) const
    {
        state.counters["cpu_ms"] = state.iterations() > 0 ? m_total / double(state.iterations()) : 0;
    }

private:
    int m_who;
    double m_start = 0;
    double m_total = 0;
};

void BM_AddOnTheOrderScreen(benchmark::State &state)
{
    const QStringList &files = Images::Get().files;
    bench::AddFilesOnTheOrderScreen(state, kProgramDir, files, false);
    state.counters["MB"] = 233;
}
BENCHMARK(BM_AddOnTheOrderScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AddAndImport(benchmark::State &state)
{
    const QStringList &files = Images::Get().files;
    InitImageLibrary();
    ProcessorTime processor(RUSAGE_SELF);
    // The copies of one run are deleted before the next, outside the time.
    std::optional<QTemporaryDir> scratch;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.reset();
        QTemporaryDir &temp = scratch.emplace();
        TAuftrag order;
        TAuftragFilenameNummernkreis counter;
        std::vector<std::pair<QString, TFileDigest>> known;
        state.ResumeTiming();
        processor.Resume();
        // The files are read ahead on the given cores, as the order screen does.
        TFileDigestAhead ahead(files, 0, QByteArrayLiteral("Adobe RGB (1998)"));
        for (const QString &f : files) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = QFileInfo(f).absolutePath();
            line->Filename = QFileInfo(f).fileName();
            // One read: checksum, fingerprint and the Adobe RGB marker.
            bool adobeRgb = false;
            const TFileDigest digest = ahead.Take(f, adobeRgb);
            benchmark::DoNotOptimize(adobeRgb);
            line->Checksum = digest.Md5;
            TImageResolutionReader reader;
            reader.Read(f);
            line->Breite = reader.Width();
            line->Hoehe = reader.Height();
            order.AddPosition(std::move(line));
            known.emplace_back(f, digest);
        }
        TAuftragPositionFileImporter importer;
        importer.TempDirectory = temp.path();
        for (const auto &[path, digest] : known)
            importer.AddKnownDigest(path, digest);
        importer.Execute(order, counter);
        processor.Pause();
        if (!importer.Errors().empty())
            state.SkipWithError("import failed");
    }
    processor.Report(state);
    state.counters["MB"] = 233;
}
BENCHMARK(BM_AddAndImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WholeDiscScanAndCopy(benchmark::State &state)
{
    Images &images = Images::Get();
    // The copies of one run are deleted before the next, outside the time.
    std::optional<QTemporaryDir> scratch;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.reset();
        QTemporaryDir &temp = scratch.emplace();
        TAuftrag order;
        TAuftragFilenameNummernkreis counter;
        state.ResumeTiming();
        TAuftragGesamtMediaScanThread scan;
        scan.RootPath = images.dir.path();
        // The user-interface thread waits in its event loop, showing the reports.
        QEventLoop loop;
        QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit);
        scan.start();
        loop.exec();
        scan.wait();
        const QStringList files = scan.Files();
        const QStringList sums = scan.Checksums();
        TAuftragPositionFileImporter importer;
        importer.TempDirectory = temp.path();
        for (int i = 0; i < files.size(); ++i) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = scan.RootPath;
            line->Filename = files[i];
            line->Checksum = sums.value(i);
            order.AddPosition(std::move(line));
            importer.AddKnownDigest(scan.RootPath + u'/' + files[i], scan.Digests()[size_t(i)]);
        }
        importer.Execute(order, counter);
        if (scan.Failed() || !importer.Errors().empty() || files.size() != images.files.size())
            state.SkipWithError("scan or copy failed");
    }
    state.counters["MB"] = 233;
}
BENCHMARK(BM_WholeDiscScanAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One shell peer: a digest command over the files, then cp of them into a
// fresh folder (the copies of one run are deleted before the next, outside the
// time). digest runs the command and returns an error text, empty when it did
// its work.
void RunShellPeer(benchmark::State &state, const std::function<QString()> &digest)
{
    const QStringList &files = Images::Get().files;
    ProcessorTime processor(RUSAGE_CHILDREN);
    std::optional<QTemporaryDir> scratch;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.reset();
        QTemporaryDir &temp = scratch.emplace();
        state.ResumeTiming();
        processor.Resume();
        const QString error = digest();
        QProcess cp;
        cp.start(QStringLiteral("cp"), files + QStringList{temp.path()});
        cp.waitForFinished(-1);
        processor.Pause();
        if (!error.isEmpty()) {
            const std::string text = error.toStdString();
            state.SkipWithError(text.c_str());
        }
    }
    processor.Report(state);
}

void BM_PeerMd5sumAndCp(benchmark::State &state)
{
    RunShellPeer(state, [] {
        QProcess md5;
        md5.start(QStringLiteral("md5sum"), Images::Get().files);
        md5.waitForFinished(-1);
        return QString();
    });
}
BENCHMARK(BM_PeerMd5sumAndCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The shell's strongest MD5: one md5sum for every 25 files, as many at once as
// there are cores, then cp.
void BM_PeerXargsMd5sumAndCp(benchmark::State &state)
{
    const QStringList &files = Images::Get().files;
    const QString cores = QString::number(TCheckedFileCopy::Processors());
    QByteArray list;
    for (const QString &f : files)
        list += QFile::encodeName(f) + '\0';
    RunShellPeer(state, [&] {
        QProcess md5;
        md5.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("-P"), cores, QStringLiteral("-n"),
                                            QStringLiteral("25"), QStringLiteral("md5sum")});
        md5.write(list);
        md5.closeWriteChannel();
        md5.waitForFinished(-1);
        const bool done = md5.exitCode() == 0 && md5.readAllStandardOutput().count('\n') == files.size();
        return done ? QString() : QStringLiteral("xargs md5sum failed");
    });
    state.counters["cores"] = cores.toInt();
}
BENCHMARK(BM_PeerXargsMd5sumAndCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The fingerprint the station's copies are proven with, as the shell computes it.
void BM_PeerXxh128sumAndCp(benchmark::State &state)
{
    RunShellPeer(state, [] {
        QProcess sum;
        sum.start(QStringLiteral("xxh128sum"), Images::Get().files);
        sum.waitForFinished(-1);
        return sum.exitCode() == 0 ? QString() : QStringLiteral("xxh128sum failed (package xxhash)");
    });
}
BENCHMARK(BM_PeerXxh128sumAndCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
