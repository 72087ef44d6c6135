// A stop from outside while the finish renders a book: how long after the
// stop the render has ended (every page under way given up at its next band
// of rows, every file of the render gone), beside what one page of that book
// takes to make (the peer: a render that takes the stop only between pages
// ends within a page's time). The stop is raised on a thread of its own at
// a set time into the render; the render's caller takes it as the overview
// does, at the next progress or wait report (about every tenth of a second).
// The wall clock is the subject here: the load at the time goes beside the
// figures.
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/designday/bench_finishstop
//   Args: composed (1) or cut for the lab (0), milliseconds into the render.

#include "../benchcamera.h"

#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "plugin/common/render/upluginprojektrenderer.h"
#include "system/uexception.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace pelvaro;

namespace {

constexpr int kPages = 24;
constexpr int kPageW = 3508; // A4 landscape at 300 dpi
constexpr int kPageH = 2480;

const bench::CameraPictures &Pictures()
{
    static const bench::CameraPictures pictures(kPages, false, 7);
    return pictures;
}

std::vector<std::unique_ptr<TPluginProjektPageLayout>> Book(TPluginProjektDefinition &definition, int pages)
{
    definition.Id = QStringLiteral("BOOK");
    definition.Width = kPageW;
    definition.Height = kPageH;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (int spread = 0; spread < pages / 2; ++spread) {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QStringLiteral("S%1").arg(spread);
        layout->Directory = Pictures().folder;
        layout->PageWidth = kPageW;
        layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
        for (const auto &side : layout->Sides) {
            side->Enabled = true;
            side->LayoutId = layout->Id;
            side->Background.Id = QStringLiteral("bg");
        }
        for (int page = 0; page < 2; ++page) {
            auto image = std::make_unique<TPluginProjektPageLayoutImageArea>();
            image->Left = page * kPageW + 200;
            image->Top = 200;
            image->Width = kPageW - 400;
            image->Height = kPageH - 400;
            image->FileName = Pictures().files[(spread * 2 + page) % Pictures().files.size()];
            image->ImageLeft = -40;
            image->ImageTop = -40;
            image->ImageSize = TImageSize(kPageW - 320, (kPageW - 320) * 3 / 4);
            layout->AddArea(std::move(image), true);
        }
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

struct TRun
{
    double ms = 0;         // the whole render, or until it ended after the stop
    double afterStopMs = 0; // from the stop to the render's end
    int files = 0;
    bool stopped = false;
};

// One render into a fresh folder; with stopAtMs >= 0 the stop comes that far in.
TRun Render(const TPluginProjektDefinition &definition,
            const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, int stopAtMs)
{
    QTemporaryDir cut;
    TImageBorderRepository borders{QStringLiteral("/nonexistent")};
    TPluginProjektRenderContext context;
    context.CutDirectory = cut.path();
    context.Borders = &borders;
    TPluginProjektRenderer renderer(context);
    renderer.NextJobNumber = [] { return 1; };
    renderer.ExportPrefix = QStringLiteral("BENCH");
    std::atomic<bool> stop{false};
    QElapsedTimer clock;
    std::atomic<qint64> stoppedAtNs{-1};
    const auto take = [&stop] {
        if (stop.load())
            throw EAbort(QStringLiteral("Stopped from outside"));
    };
    renderer.OnProgress = [&take](int, const QList<int> &) { take(); };
    renderer.OnWait = take;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread stopper;
    ForgetPicturesFoundWhole();
    clock.start();
    if (stopAtMs >= 0)
        stopper = std::thread([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::milliseconds(stopAtMs), [&done] { return done; })) {
                stoppedAtNs = clock.nsecsElapsed();
                stop = true;
            }
        });
    TRun run;
    QStringList out;
    try {
        renderer.Execute(definition, layouts, out);
    } catch (const EAbort &) {
        run.stopped = true;
    }
    const qint64 endNs = clock.nsecsElapsed();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    if (stopper.joinable())
        stopper.join();
    run.ms = endNs / 1e6;
    run.afterStopMs = run.stopped ? (endNs - stoppedAtNs.load()) / 1e6 : 0;
    run.files = static_cast<int>(out.size());
    if (run.stopped && !QDir(cut.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        run.files = -1; // something of the render stayed
    return run;
}

void BM_FinishStop(benchmark::State &state)
{
    const bool composed = state.range(0) != 0;
    const int stopAtMs = static_cast<int>(state.range(1));
    TPluginProjektDefinition definition;
    const auto layouts = Book(definition, kPages);
    definition.LocalRendering = composed;
    // a whole book first: the time a page takes
    const TRun whole = Render(definition, layouts, -1);
    double after = 0;
    double worst = 0;
    bool left = false;
    for (auto _ : state) {
        const TRun run = Render(definition, layouts, stopAtMs);
        if (!run.stopped) {
            state.SkipWithError("the render ended before the stop");
            return;
        }
        left = left || run.files < 0;
        after += run.afterStopMs;
        worst = std::max(worst, run.afterStopMs);
    }
    state.counters["page_ms"] = whole.ms / kPages;
    state.counters["book_ms"] = whole.ms;
    state.counters["stop_to_end_ms"] = after / static_cast<double>(state.iterations());
    state.counters["stop_to_end_worst_ms"] = worst;
    state.counters["files_left"] = left ? 1 : 0;
}

} // namespace

BENCHMARK(BM_FinishStop)
    ->Args({1, 1500})
    ->Args({1, 4000})
    ->Args({0, 1500})
    ->Args({0, 4000})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
