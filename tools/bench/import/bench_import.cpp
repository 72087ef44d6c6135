// The work done for every image a customer adds, over 500 images (233 MB, warm
// cache): its checksum, the search for an Adobe RGB profile, its pixel size and
// its copy into the working directory, next to what the shell does with the
// same files: md5sum, then cp.
//
//   build/tools/bench/import/bench_import
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"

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
