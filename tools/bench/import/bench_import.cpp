// The work done for every image a customer adds, over 500 images (233 MB, warm
// cache): its checksum, the search for an Adobe RGB profile, its pixel size and
// its copy into the working directory, next to what the shell does with the
// same files: md5sum, then cp. The whole-disc order does the same in two steps
// (the scan reads every file for its checksum, the copy proves each copy equal
// to what the scan read), next to the same peer.
//
//   build/tools/bench/import/bench_import
#include "business/import/uauftraggesamtmediascanthread.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"

#include <QEventLoop>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

struct Images
{
    QTemporaryDir dir;
    QStringList files;
    Images()
    {
        QImage image(640, 480, QImage::Format_RGB32);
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

void BM_AddAndImport(benchmark::State &state)
{
    const QStringList &files = Images::Get().files;
    InitImageLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        TAuftrag order;
        TAuftragFilenameNummernkreis counter;
        state.ResumeTiming();
        for (const QString &f : files) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = QFileInfo(f).absolutePath();
            line->Filename = QFileInfo(f).fileName();
            // The checksum is computed while the file is copied.
            benchmark::DoNotOptimize(TFileTools::FindTextInFile(f, QByteArrayLiteral("Adobe RGB (1998)"), true));
            const QSize size = ImageLibrary::PingSize(f);
            line->Breite = size.width();
            line->Hoehe = size.height();
            order.AddPosition(std::move(line));
        }
        TAuftragPositionFileImporter importer;
        importer.TempDirectory = temp.path();
        importer.Execute(order, counter);
        if (!importer.Errors().empty())
            state.SkipWithError("import failed");
    }
    state.counters["MB"] = 233;
}
BENCHMARK(BM_AddAndImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WholeDiscScanAndCopy(benchmark::State &state)
{
    Images &images = Images::Get();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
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

void BM_PeerMd5sumAndCp(benchmark::State &state)
{
    const QStringList &files = Images::Get().files;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        state.ResumeTiming();
        QProcess md5;
        md5.start(QStringLiteral("md5sum"), files);
        md5.waitForFinished(-1);
        QProcess cp;
        cp.start(QStringLiteral("cp"), files + QStringList{temp.path()});
        cp.waitForFinished(-1);
    }
}
BENCHMARK(BM_PeerMd5sumAndCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
