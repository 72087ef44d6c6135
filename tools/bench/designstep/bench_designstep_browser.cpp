// The design step's image browser opening a camera folder of 2,000 pictures
// sorted by capture date, until the thumbnails of its first screen are loaded
// and painted: every file's EXIF date is read before the order is known. The
// peer does what a person could run for the same result: exiv2 reading the
// capture date of every file, then vipsthumbnail making the thumbnails of the
// files of the first screen, each in as many processes of one thread as the
// browser's loader has threads (as `xargs -P N` runs them).
//
// The folder: 40 camera pictures (4000 x 3000, EXIF block with capture date and
// a 160 x 120 thumbnail, tools/bench/benchcamera.h), each linked under 50 names.
//
//   build/tools/bench/designstep/bench_designstep --benchmark_filter=Browser
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/explorer/uthumbnailloader.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "system/platform/udrivemap.h"
#include "system/uplatform.h"
#include "system/ukeys.h"
#include "support/testsupport.h"
#include "../benchcamera.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace pelvaro;

namespace bench_designstep_browser {

const QSize kCell(130, 100); // the medium view of the default skin
constexpr int kFiles = 2000;

struct BrowserRoot : TPluginApplicationSettings
{
    friend class TApplicationSettings;
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
};

// A station in a scratch folder with the staged calendar's files, and the
// camera folder on drive E.
struct BrowserStation
{
    QTemporaryDir scratch;
    std::unique_ptr<test::EnvGuard> keys, xdg;
    bench::CameraPictures camera{kFiles / 50, true, 13};
    QString card, folder;

    BrowserStation()
    {
        const QString staged = test::programDir();
        const QString program = scratch.filePath(QStringLiteral("station"));
        QDir().mkpath(program);
        keys = std::make_unique<test::EnvGuard>("PELVARO_KEYS_FILE", staged + QStringLiteral("/keys.ini"));
        xdg = std::make_unique<test::EnvGuard>("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")));
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
        TPluginApplicationSettings::SetPluginDirectoryOverride(staged + QStringLiteral("/plugins/kalender/"));
        QDir().mkpath(Platform::HomeDir());
        for (const char *file : {"user.zip", "system.zip", "version.zip"})
            QFile::copy(staged + u'/' + QLatin1String(file), Platform::HomeDir() + u'/' + QLatin1String(file));
        TApplicationSettings::CreateInstance<BrowserRoot>();
        card = scratch.filePath(QStringLiteral("card"));
        folder = card + QStringLiteral("/DCIM/100CAM");
        QDir().mkpath(folder);
        for (int i = 0; i < kFiles; ++i) {
            const QString source = camera.files[i % camera.files.size()];
            const QString name = folder + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0)
                QFile::copy(source, name);
        }
        const QString mount = card;
        TDriveMap::SetSource([mount] { return std::vector<TDriveMapping>{{QChar('E'), mount, TDriveKind::Card, {}}}; });
    }
    ~BrowserStation()
    {
        TDriveMap::SetSource(nullptr);
        TApplicationSettings::FreeInstance();
        TPluginApplicationSettings::SetPluginDirectoryOverride(QString());
        Platform::SetProgramFilePathOverride(QString());
    }
    static BrowserStation *&station_()
    {
        static BrowserStation *s = nullptr;
        return s;
    }
};

BrowserStation &Station()
{
    BrowserStation *&s = BrowserStation::station_();
    if (!s) {
        s = new BrowserStation;
        qAddPostRoutine([] {
            delete BrowserStation::station_();
            BrowserStation::station_() = nullptr;
        });
    }
    return *s;
}

int Threads()
{
    return QThread::idealThreadCount();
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

// Runs the tool over the files in N processes at once, each taking an equal share.
bool RunShared(const QString &tool, const QStringList &arguments, const QStringList &files, int processes)
{
    const int share = int((files.size() + processes - 1) / processes);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int from = 0; from < files.size(); from += share) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(tool, arguments + files.mid(from, share));
        running.push_back(std::move(p));
    }
    bool ok = true;
    for (auto &p : running)
        ok = p->waitForFinished(-1) && p->exitStatus() == QProcess::NormalExit && ok;
    return ok;
}

int g_visible = 0;

// The browser as the design step holds it, opening the camera folder by
// capture date until its first screen's thumbnails are painted.
void BM_BrowserCaptureDateFirstScreen(benchmark::State &state)
{
    BrowserStation &station = Station();
    TApplicationSettings::Instance().UserSettings().Plugins.Explorer.Sorting = 2;
    TApplicationSettings::Instance().UserSettings().Plugins.Explorer.SortDirection = 0;
    int visible = 0;
    QString first;
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 720);
        auto *tree = new TExplorerFolderTree(&window);
        auto *list = new TExplorerFileList(&window);
        list->setGeometry(0, 0, 1280, 720);
        tree->hide();
        list->SetCellSize(kCell);
        TPluginExplorerSelectedFiles used;
        TFraPluginKonfigurationExplorerController browser(tree, list);
        browser.UsedFiles = &used;
        browser.Initialize();
        browser.SetBrowseDrive(QChar('E'));
        window.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        browser.SetInitialDir(station.folder);
        QApplication::processEvents();
        const QList<int> rows = VisibleRows(list->ThumbnailView(), list->Model()->rowCount());
        visible = int(rows.size());
        for (;;) {
            bool all = true;
            for (int r : rows) {
                const QString path = list->Model()->Files()[size_t(r)].path;
                if (list->Loader()->Find(path, kCell).isNull() && !list->Loader()->IsFailed(path, kCell))
                    all = false;
            }
            if (all)
                break;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        list->ThumbnailView()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        first = list->Model()->Files().empty() ? QString() : list->Model()->Files().front().name;
        if (list->Model()->rowCount() != kFiles) {
            state.SkipWithError("the folder was not listed whole");
            break;
        }
    }
    g_visible = visible;
    state.counters["visible"] = visible;
    state.counters["files"] = kFiles;
    state.SetLabel(first.toStdString());
}
BENCHMARK(BM_BrowserCaptureDateFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// exiv2 reading every file's capture date, then vipsthumbnail making the
// first screen's thumbnails (as many files as the browser showed). Argument 1:
// the dates alone, to show what the thumbnails take.
void BM_PeerExiv2PlusVipsthumbnail(benchmark::State &state)
{
    BrowserStation &station = Station();
    QStringList files;
    for (const QString &name : QDir(station.folder).entryList(QDir::Files, QDir::Name))
        files << station.folder + u'/' + name;
    const int visible = g_visible > 0 ? g_visible : 48;
    QTemporaryDir out;
    for (auto _ : state) {
        const bool dates = RunShared(QStringLiteral("exiv2"),
                                     {QStringLiteral("-q"), QStringLiteral("-K"), QStringLiteral("Exif.Photo.DateTimeOriginal"),
                                      QStringLiteral("-Pv")},
                                     files, Threads());
        const bool thumbs = state.range(0) == 1 || RunShared(QStringLiteral("vipsthumbnail"),
                                      {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kCell.width()).arg(kCell.height()),
                                       QStringLiteral("-o"), out.path() + QStringLiteral("/%s.jpg")},
                                      files.mid(0, visible), Threads());
        if (!dates || !thumbs) {
            state.SkipWithError("the peer failed");
            break;
        }
    }
    state.counters["visible"] = visible;
    state.counters["threads"] = Threads();
}
BENCHMARK(BM_PeerExiv2PlusVipsthumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace bench_designstep_browser
