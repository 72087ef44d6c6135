// A wait of the customer at the order screen, over 500 camera pictures: opening
// a folder in the file list until its first screen shows thumbnails, next to
// vipsthumbnail making thumbnails of the same visible files. The whole-disc
// scan and copy are measured in tools/bench/import.
//
//   build/tools/bench/order/bench_order
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerexifcache.h"
#include "gui/explorer/uthumbnailloader.h"
#include "../benchcamera.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

// The camera's folder (with EXIF thumbnails, as cameras write them) and the same
// pictures without EXIF data (as an editor may save them).
struct CameraFolder
{
    static bench::CameraPictures &Get()
    {
        static bench::CameraPictures camera(500, true, 11);
        return camera;
    }
    static bench::CameraPictures &WithoutExif()
    {
        static bench::CameraPictures edited(500, false, 11);
        return edited;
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

bench::CameraPictures &Pictures(int kind)
{
    return kind == 0 ? CameraFolder::WithoutExif() : CameraFolder::Get();
}

// Argument: 1 camera pictures by name, 2 camera pictures by capture date (every
// file's EXIF date is read before the order is known), 0 pictures without EXIF data.
void BM_FileListFirstScreen(benchmark::State &state)
{
    const bench::CameraPictures &camera = Pictures(int(state.range(0)));
    const std::uint8_t order = state.range(0) == 2 ? TExplorerFileModel::soCaptureDate : TExplorerFileModel::soFileName;
    int visible = 0;
    for (auto _ : state) {
        TExplorerFileList list;
        TExplorerExifCache exif;
        list.resize(1280, 720);
        list.SetCellSize(kCell);
        list.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        list.SetFolder(camera.folder);
        list.Model()->Sort(order, 0, &exif);
        QApplication::processEvents();
        const QList<int> rows = VisibleRows(list.ThumbnailView(), list.Model()->rowCount());
        visible = int(rows.size());
        // Done when every visible row has its thumbnail and the view painted it.
        for (;;) {
            bool all = true;
            for (int r : rows) {
                const QString path = list.Model()->Files()[size_t(r)].path;
                if (list.Loader()->Find(path, kCell).isNull() && !list.Loader()->IsFailed(path, kCell))
                    all = false;
            }
            if (all)
                break;
            // Sleeps until the next thumbnail arrives: a spinning wait would take
            // a core from the loader's workers.
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        list.ThumbnailView()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_FileListFirstScreen)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// vipsthumbnail making thumbnails of the files the list's first screen shows
// (counted the same way), in one process as a shell would run it.
void BM_PeerVipsthumbnailVisible(benchmark::State &state)
{
    const bench::CameraPictures &camera = Pictures(int(state.range(0)));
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
BENCHMARK(BM_PeerVipsthumbnailVisible)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
