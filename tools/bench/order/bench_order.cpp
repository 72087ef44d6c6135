// Two waits of the customer at the order screens, over 500 camera pictures:
// - opening a folder in the file list until its first screen shows thumbnails,
//   next to vipsthumbnail making thumbnails of the same visible files;
// - the whole-disc order: the scan (every file read, MD5) and the copy into the
//   working directory with the checksum compared, next to md5sum then cp.
//
//   build/tools/bench/order/bench_order
#include "business/import/uauftraggesamtmediascanthread.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uthumbnailloader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

struct CameraFolder
{
    QTemporaryDir dir;
    QString folder;
    QStringList files;
    CameraFolder()
    {
        folder = dir.filePath(QStringLiteral("DCIM/100DEMO"));
        QDir().mkpath(folder);
        // A camera-like 12 MP picture: gradients with fine noise.
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(220, 180, 90));
        p.fillRect(image.rect(), g);
        p.end();
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(24)) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
            }
        }
        const QString first = folder + QStringLiteral("/IMG_0001.JPG");
        image.save(first, "JPEG", 90);
        files << first;
        for (int i = 2; i <= 500; ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
            QFile::copy(first, path);
            files << path;
        }
    }
    static CameraFolder &Get()
    {
        static CameraFolder f;
        return f;
    }
};

const QSize kCell(130, 130); // the medium view of the default skin

// The rows the view shows on its first screen.
QList<int> VisibleRows(QListView *view, int rows)
{
    QList<int> visible;
    const QRect area = view->viewport()->rect();
    for (int r = 0; r < rows; ++r)
        if (view->visualRect(view->model()->index(r, 0)).intersects(area))
            visible << r;
    return visible;
}

void BM_FileListFirstScreen(benchmark::State &state)
{
    const CameraFolder &camera = CameraFolder::Get();
    int visible = 0;
    for (auto _ : state) {
        TExplorerFileList list;
        list.resize(1280, 720);
        list.SetCellSize(kCell);
        list.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        list.SetFolder(camera.folder);
        list.Model()->Sort(0, 0, nullptr);
        QApplication::processEvents();
        const QList<int> rows = VisibleRows(list.ThumbnailView(), list.Model()->rowCount());
        visible = int(rows.size());
        // Done when every visible row has its thumbnail and the view painted it.
        for (;;) {
            bool all = true;
            for (int r : rows)
                if (list.Loader()->Find(camera.files[r], kCell).isNull() && !list.Loader()->IsFailed(camera.files[r], kCell))
                    all = false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (all)
                break;
        }
        list.ThumbnailView()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_FileListFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PeerVipsthumbnailVisible(benchmark::State &state)
{
    // The same number of files as the list's first screen (measured the same way).
    const CameraFolder &camera = CameraFolder::Get();
    TExplorerFileList list;
    list.resize(1280, 720);
    list.SetCellSize(kCell);
    list.show();
    list.SetFolder(camera.folder);
    QApplication::processEvents();
    const int visible = int(VisibleRows(list.ThumbnailView(), list.Model()->rowCount()).size());
    const QStringList files = camera.files.mid(0, visible);
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("130"), QStringLiteral("-o"),
                            out.path() + QStringLiteral("/%s.jpg")}
                    + files);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError("vipsthumbnail failed");
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_PeerVipsthumbnailVisible)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WholeDiscScanAndCopy(benchmark::State &state)
{
    const CameraFolder &camera = CameraFolder::Get();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        TAuftrag order;
        TAuftragFilenameNummernkreis counter;
        state.ResumeTiming();
        TAuftragGesamtMediaScanThread scan;
        scan.RootPath = camera.dir.path();
        scan.start();
        // Its reports wait until the user-interface thread has shown them.
        while (!scan.isFinished())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        scan.wait();
        const QStringList files = scan.Files();
        const QStringList sums = scan.Checksums();
        for (int i = 0; i < files.size(); ++i) {
            const QFileInfo info(scan.RootPath + u'/' + files[i]);
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = info.absolutePath();
            line->Filename = info.fileName();
            line->Checksum = sums.value(i);
            order.AddPosition(std::move(line));
        }
        TAuftragPositionFileImporter importer;
        importer.TempDirectory = temp.path();
        importer.Execute(order, counter);
        if (scan.Failed() || !importer.Errors().empty() || files.size() != 500)
            state.SkipWithError("scan or copy failed");
    }
}
BENCHMARK(BM_WholeDiscScanAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerMd5sumAndCp(benchmark::State &state)
{
    const CameraFolder &camera = CameraFolder::Get();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        state.ResumeTiming();
        QProcess md5;
        md5.start(QStringLiteral("md5sum"), camera.files);
        md5.waitForFinished(-1);
        QProcess cp;
        cp.start(QStringLiteral("cp"), camera.files + QStringList{temp.path()});
        cp.waitForFinished(-1);
    }
}
BENCHMARK(BM_PeerMd5sumAndCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
