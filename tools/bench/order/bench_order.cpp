// A wait of the customer at the order screen, over 500 camera pictures: opening
// a folder in the file list until its first screen shows thumbnails, next to
// peers making the same thumbnails of the same visible files with as many
// threads as the list's loader has (N processes of one thread each, as
// `xargs -P N` runs them): for camera pictures both sides take the thumbnail
// the camera stored (exiv2 extracts it), for pictures without EXIF data both
// decode (vipsthumbnail). And opening a folder of 8,000 pictures until the list
// is painted, next to a QListView with uniform sizes over the same names.
// The whole-disc scan and copy are measured in tools/bench/import.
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
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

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

const QSize kCell(130, 100); // the medium view of the default skin

// The loader's threads; the peers run as many processes of one thread each.
int Threads()
{
    return QThread::idealThreadCount();
}

// Runs the tool over the files in N processes at once, each taking an equal
// share, as `xargs -P N -n <share>` does; false when one of them crashed. (exiv2
// 0.27 ends its extract action with a code other than 0 even when it succeeded:
// the callers count what was written.)
bool RunShared(const QString &tool, const QStringList &arguments, const QStringList &files, int processes)
{
    const int share = int((files.size() + processes - 1) / processes);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int from = 0; from < files.size(); from += share) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start(tool, arguments + files.mid(from, share));
        running.push_back(std::move(p));
    }
    bool ok = true;
    for (auto &p : running)
        ok = p->waitForFinished(-1) && p->exitStatus() == QProcess::NormalExit && ok;
    return ok;
}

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

// The peers making the thumbnails of the files the list's first screen shows
// (counted the same way): for camera pictures exiv2 extracting the stored
// thumbnail, for pictures without EXIF data vipsthumbnail decoding them, each
// in as many processes as the loader has threads.
void BM_PeerVisibleThumbnails(benchmark::State &state)
{
    const bool exif = state.range(0) != 0;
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
        const bool ok = exif ? RunShared(QStringLiteral("exiv2"),
                                         {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-et"),
                                          QStringLiteral("-l"), out.path(), QStringLiteral("ex")},
                                         files, Threads())
                             : RunShared(QStringLiteral("vipsthumbnail"),
                                         {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kCell.width()).arg(kCell.height()),
                                          QStringLiteral("-o"), out.path() + QStringLiteral("/%s.jpg")},
                                         files, Threads());
        if (!ok || QDir(out.path()).entryList(QDir::Files).size() != files.size()) {
            state.SkipWithError("the peer failed");
            break;
        }
    }
    state.counters["visible"] = visible;
    state.counters["threads"] = Threads();
}
BENCHMARK(BM_PeerVisibleThumbnails)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A folder of 8,000 pictures (hard links to one small picture).
struct LargeFolder
{
    QTemporaryDir dir;
    QString folder;
    LargeFolder()
    {
        folder = dir.filePath(QStringLiteral("DCIM/100DEMO"));
        QDir().mkpath(folder);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString first = folder + QStringLiteral("/IMG_00001.JPG");
        image.save(first, "JPEG");
        for (int i = 2; i <= 8000; ++i)
            if (::link(QFile::encodeName(first).constData(),
                       QFile::encodeName(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QChar(u'0'))).constData())
                != 0)
                break;
    }
    static LargeFolder &Get()
    {
        static LargeFolder f;
        return f;
    }
};

// Opening the folder in the file list (listing, sorting by name) until the
// list has painted its first screen; thumbnails arrive later.
void BM_FileListOpen8000(benchmark::State &state)
{
    const QString folder = LargeFolder::Get().folder;
    TExplorerFileList list;
    list.resize(1280, 720);
    list.SetCellSize(kCell);
    list.show();
    QApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        list.SetFolder(QString());
        list.Loader()->Clear();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        list.SetFolder(folder);
        list.Model()->Sort(TExplorerFileModel::soFileName, 0, nullptr);
        list.ThumbnailView()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rows = list.Model()->rowCount();
        list.Loader()->DropPending();
        list.Loader()->WaitForDone();
    }
    state.counters["files"] = rows;
}
BENCHMARK(BM_FileListOpen8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The peer: the folder's names read the same way (readdir), sorted, into a
// QListView in icon mode with uniform sizes and the same grid, painted once.
void BM_PeerQListViewOpen8000(benchmark::State &state)
{
    const QString folder = LargeFolder::Get().folder;
    QListView view;
    QStringListModel model;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setResizeMode(QListView::Adjust);
    view.setGridSize(QSize(kCell.width() + 24, kCell.height() + 40));
    view.setModel(&model);
    view.resize(1280, 720);
    view.show();
    QApplication::processEvents();
    int rows = 0;
    for (auto _ : state) {
        model.setStringList({});
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QStringList names;
        if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent *e = ::readdir(dir))
                if (e->d_name[0] != '.')
                    names << QFile::decodeName(e->d_name);
            ::closedir(dir);
        }
        names.sort(Qt::CaseSensitive);
        model.setStringList(names);
        view.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rows = model.rowCount();
    }
    state.counters["files"] = rows;
}
BENCHMARK(BM_PeerQListViewOpen8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
