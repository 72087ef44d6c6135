// A wait of the customer at the order screen, over 500 camera pictures: opening
// a folder in the file list until its first screen shows thumbnails, next to
// peers making the same thumbnails of the same visible files with as many
// threads as the list's loader has (N processes of one thread each, as
// `xargs -P N` runs them): for camera pictures both sides take the thumbnail
// the camera stored (exiv2 extracts it), for pictures without EXIF data both
// decode (vipsthumbnail). And opening a folder of 8,000 pictures until the list
// is laid out and painted, next to a QListView with uniform sizes and the same
// grid over the same files (same filter, same order).
// The whole-disc scan and copy are measured in tools/bench/import.
//
// Adding pictures to an order (BM_AddFilesOnTheOrderScreen/N): N camera-sized
// pictures added through the order screen of the demo station as "add all"
// does (AddFiles: per file its digest with the Adobe RGB marker, the pixel
// size, the line, its tile with its thumbnail and the copy; the order priced
// once for the batch) until the screen processed its events. The peer
// (BM_PeerModelViewAddFiles/N) does the same work per file: the MD5 of the
// file, its pixel size, a 90 x 90 thumbnail through QImageReader and the copy
// on as many threads as the station reads ahead with (QtConcurrent::mapped),
// then the rows, in order, inserted in one batch into a QStandardItemModel
// shown in a QListView on the main thread. One iteration each; run them interleaved and
// take medians.
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/order/bench_order
#include "../benchkiosk.h"
#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/usystemsettings.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uthumbnailloader.h"
#include "../benchcamera.h"
#include "system/files/ucheckedfilecopy.h"
#include "../benchtilepeer.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QStandardItemModel>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <map>
#include <memory>
#include <numeric>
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

// A folder of 8,000 pictures (hard links to one small picture), with a few
// entries the list leaves out: a text file, a folder and a link.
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
        QFile notes(folder + QStringLiteral("/notes.txt"));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("not a picture\n");
        QDir().mkpath(folder + QStringLiteral("/MISC.JPG"));
        QFile::link(first, folder + QStringLiteral("/link.jpg"));
    }
    static LargeFolder &Get()
    {
        static LargeFolder f;
        return f;
    }
};

// The station's supported files, as its system settings name them.
const QStringList kFileListSupported{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                                     QStringLiteral("tiff"), QStringLiteral("png"),  QStringLiteral("bmp")};

// The list's grid for the medium cells: the peer lays out and paints the same cells.
QSize FileListGrid()
{
    TExplorerFileList list;
    list.SetCellSize(kCell);
    return list.ThumbnailView()->gridSize();
}

// Until the view shows the listing: the layout the view has posted runs (as the
// event loop would run it) and the viewport paints its first screen.
void PaintFileListFirstScreen(QListView *view)
{
    if (view->model()->rowCount() > 0)
        view->visualRect(view->model()->index(0, 0));
    view->viewport()->repaint();
}

// Opening the folder in the file list as the order screen does (listing with the
// system settings' filter of supported files, sorting by name) until the list
// has laid out and painted its first screen; thumbnails arrive later.
void BM_FileListOpen8000(benchmark::State &state)
{
    const QString folder = LargeFolder::Get().folder;
    TSystemSettings system;
    system.Files = kFileListSupported;
    TExplorerFileList list;
    list.Model()->Filter = [&system](const QString &name) { return system.IsSupportedFile(name); };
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
        PaintFileListFirstScreen(list.ThumbnailView());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rows = list.Model()->rowCount();
        list.Loader()->DropPending();
        list.Loader()->WaitForDone();
        QApplication::processEvents();
    }
    state.counters["files"] = rows;
}
BENCHMARK(BM_FileListOpen8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The peer: the folder's regular files read the same way (readdir), those with a
// supported extension (ignoring case) kept, sorted by character codes as the
// list sorts names, into a QListView in icon mode with uniform sizes, the list's
// grid and static items, laid out and painted once.
void BM_PeerQListViewOpen8000(benchmark::State &state)
{
    const QString folder = LargeFolder::Get().folder;
    QListView view;
    QStringListModel model;
    view.setViewMode(QListView::IconMode);
    view.setMovement(QListView::Static);
    view.setUniformItemSizes(true);
    view.setResizeMode(QListView::Adjust);
    view.setGridSize(FileListGrid());
    view.setModel(&model);
    view.resize(1280, 720);
    view.show();
    QApplication::processEvents();
    const auto supported = [](QStringView name) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0)
            return false;
        const QStringView extension = name.mid(dot + 1);
        for (const QString &s : kFileListSupported)
            if (extension.compare(s, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    int rows = 0;
    for (auto _ : state) {
        model.setStringList({});
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QStringList names;
        if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent *e = ::readdir(dir)) {
                if (e->d_type != DT_REG)
                    continue;
                QString name = QFile::decodeName(e->d_name);
                if (supported(name))
                    names << std::move(name);
            }
            ::closedir(dir);
        }
        names.sort(Qt::CaseSensitive);
        model.setStringList(names);
        PaintFileListFirstScreen(&view);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rows = model.rowCount();
        QApplication::processEvents();
    }
    state.counters["files"] = rows;
}
BENCHMARK(BM_PeerQListViewOpen8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// ---- Adding pictures to an order ---------------------------------------------

const QString kOrderBenchProgramDir = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);

// N names of one picture of a small camera (2048 x 1536 JPEG, its pixels with
// some detail), hard links, so the pictures cost no disc space of their own.
struct AddFolder
{
    QTemporaryDir dir;
    QStringList files;
    explicit AddFolder(int n)
    {
        QImage image(2048, 1536, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x / 7) & 0xff, (y / 5) & 0xff, ((x + y) / 11) & 0xff);
        }
        const QString first = dir.filePath(QStringLiteral("IMG_0001.JPG"));
        image.save(first, "JPEG", 80);
        files << first;
        for (int i = 2; i <= n; ++i) {
            files << dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')));
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(files.last()).constData()) != 0)
                files.removeLast();
        }
    }
    static AddFolder &Get(int n)
    {
        static std::map<int, std::unique_ptr<AddFolder>> folders;
        std::unique_ptr<AddFolder> &f = folders[n];
        if (!f)
            f = std::make_unique<AddFolder>(n);
        return *f;
    }
};

void BM_AddFilesOnTheOrderScreen(benchmark::State &state)
{
    const QStringList &files = AddFolder::Get(int(state.range(0))).files;
    bench::AddFilesOnTheOrderScreen(state, kOrderBenchProgramDir, files, true);
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_AddFilesOnTheOrderScreen)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

void BM_PeerModelViewAddFiles(benchmark::State &state)
{
    const QStringList &files = AddFolder::Get(int(state.range(0))).files;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<QTemporaryDir>();
        auto view = std::make_unique<QListView>();
        bench::SetUpTilePeer(*view, QSize(194, 100), QSize(1920, 1080));
        QStandardItemModel model;
        view->setModel(&model);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        // MD5, pixel size, thumbnail and copy of each file on as many threads
        // as the station reads ahead with; the rows, in order, go into the
        // model in one batch on this thread.
        struct PeerAdded
        {
            bool ok = false;
            QString name;
            QByteArray md5;
            QSize size;
            QImage thumb;
        };
        QThreadPool pool;
        pool.setMaxThreadCount(TCheckedFileCopy::Processors());
        std::vector<int> indexes(static_cast<size_t>(files.size()));
        std::iota(indexes.begin(), indexes.end(), 0);
        QTemporaryDir *folder = target.get();
        QFuture<PeerAdded> made = QtConcurrent::mapped(&pool, indexes, [&files, folder](int i) {
            PeerAdded a;
            const QString &path = files[i];
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return a;
            QCryptographicHash md5(QCryptographicHash::Md5);
            md5.addData(&file);
            a.md5 = md5.result().toHex();
            QImageReader reader(path);
            a.size = reader.size();
            reader.setScaledSize(a.size.scaled(90, 90, Qt::KeepAspectRatio));
            a.thumb = reader.read();
            a.name = QStringLiteral("%1-%2").arg(i + 1).arg(QFileInfo(path).fileName());
            a.ok = QFile::copy(path, folder->filePath(a.name));
            return a;
        });
        made.waitForFinished();
        QList<QStandardItem *> rows;
        rows.reserve(files.size());
        for (int i = 0; i < files.size(); ++i) {
            const PeerAdded a = made.resultAt(i);
            if (!a.ok)
                continue;
            rows << new QStandardItem(QIcon(QPixmap::fromImage(a.thumb)),
                                      QStringLiteral("%1\n%2 x %3\n%4")
                                          .arg(a.name)
                                          .arg(a.size.width())
                                          .arg(a.size.height())
                                          .arg(QString::fromLatin1(a.md5)));
        }
        model.invisibleRootItem()->appendRows(rows);
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_PeerModelViewAddFiles)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

} // namespace
