#include "plugin/common/render/upluginprojektrenderer.h"

#include "business/settings/usystemsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "plugin/common/render/upluginprojektpagelayoutbackgroundcomposer.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresize.h"
#include "system/image/uimagewhole.h"
#include "system/image/uimageresolutionreader.h"
#include "system/ulogfile.h"
#include "system/uworkstop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace pelvaro {

namespace {

// How often the caller's thread is asked while a render produces no progress.
constexpr int kWaitMs = 100;

} // namespace

TPluginProjektRenderContext TPluginProjektRenderer::ContextFromSettings()
{
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    TPluginProjektRenderContext context;
    context.CutDirectory = root.GetTempSubDirectory(QStringLiteral("cut"));
    context.ResizeProcessor = root.GetImageResizeProcessorClass();
    context.Quality = [&root](const QString &fileName) { return root.GetSystemSettings().GetQualityFactor(fileName); };
    return context;
}

std::unique_ptr<TPluginProjektPageLayoutProcessor> TPluginProjektRenderer::CreateProcessor(
    const TPluginProjektDefinition &definition, TPluginProjektPageLayoutBackgroundComposer &composer) const
{
    std::unique_ptr<TPluginProjektPageLayoutProcessor> processor;
    if (definition.LocalRendering)
        processor = std::make_unique<TPluginProjektPageLayoutRenderer>(Context);
    else
        processor = std::make_unique<TPluginProjektPageLayoutCutter>(Context, &composer);
    processor->ProjectTag = ProjectTag;
    return processor;
}

void TPluginProjektRenderer::Execute(const TPluginProjektDefinition &definition,
                                     const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                                     QStringList &resultFiles)
{
    const qsizetype before = resultFiles.size();
    try {
        LogInfo(QStringLiteral("Start rendering %1 (%2 pages, %3 worklayouts)")
                    .arg(CategoryId)
                    .arg(TargetPageCount)
                    .arg(layouts.size()));
        JobNumber = NextJobNumber ? NextJobNumber() : TPluginApplicationSettings::Instance().NextProjectNumber();
        AreaTotal = 0;
        for (const auto &layout : layouts)
            AreaTotal += static_cast<int>(layout->Areas.size());
        TPluginProjektPageLayoutBackgroundComposer composer(Context);
        composer.Dpi = definition.Dpi;
        PagesDone = 0;
        CurrentLayout = 0;
        if (definition.LocalRendering) {
            RenderPages(definition, layouts, resultFiles);
        } else {
            // The cutter's composer joins spread backgrounds across layouts:
            // one layout after another, on a thread beside this one.
            (void)Context.BorderRepository(); // the process-wide catalogue is loaded here
            InitImageLibrary();
            RunBeside([&] {
                int earlier = 0;
                for (const auto &layout : layouts) {
                    ++CurrentLayout;
                    auto processor = CreateProcessor(definition, composer);
                    processor->PageCounter = PagesDone;
                    const int base = earlier;
                    const int current = CurrentLayout;
                    processor->OnProgress = [this, base, current](int area, int) {
                        Post(0, {area + base, AreaTotal, current});
                    };
                    processor->Execute(definition, *layout, ExportPrefix, JobNumber);
                    resultFiles << processor->Files;
                    PagesDone = processor->PageCounter;
                    earlier += static_cast<int>(layout->Areas.size());
                }
            });
        }
        LogInfo(QStringLiteral("Rendering finished"));
        try {
            if (std::unique_ptr<TPluginProjektPageLayout> empty = FillerLayout(definition, layouts)) {
                Report(1, {});
                RunBeside([&] { FillRemainingPages(definition, *empty, composer, resultFiles); });
            }
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            throw CreateFmt("%s.Finish: Error in FillRemainingPages", e, ClassName());
        }
        LogInfo(QStringLiteral("Product completed"));
    } catch (const std::exception &e) {
        // A render that fails hands on no page: those it made go with it.
        for (qsizetype i = before; i < resultFiles.size(); ++i)
            QFile::remove(resultFiles.at(i));
        resultFiles.resize(before);
        if (dynamic_cast<const EAbort *>(&e))
            throw;
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

int TPluginProjektRenderer::PagesInFlight(const TPluginProjektDefinition &definition, int jobs, int pagesPerJob,
                                          qint64 areaPixels) const
{
    int n = MaxPagesInFlight > 0 ? MaxPagesInFlight : QThread::idealThreadCount();
    if (MaxPagesInFlight <= 0) {
        // A page in flight holds itself, its background, the decoded
        // pictures and their pieces: about three pages' pixels, or the page
        // and its background beside every area's piece and the piece it is
        // being made in when its areas ask for more (the load bounds what
        // they may ask for).
        constexpr qint64 kBudget = 1536LL * 1024 * 1024;
        const qint64 pagePixels = qint64(std::max(definition.Width, 1)) * std::max(definition.Height, 1);
        const qint64 pages = std::max(pagesPerJob, 1);
        const qint64 jobBytes = 4 * std::max(pagePixels * 3 * pages, pagePixels * 2 * pages + 2 * std::max<qint64>(areaPixels, 0));
        n = static_cast<int>(std::min<qint64>(n, std::max<qint64>(1, kBudget / jobBytes)));
    }
    return std::clamp(n, 1, std::max(jobs, 1));
}

qint64 TPluginProjektRenderer::PictureBytes(const TPluginProjektDefinition &definition,
                                            const TPluginProjektPageLayout &layout,
                                            const QList<TPluginProjektPageLayoutSideType> &sides,
                                            QHash<QString, QSize> &sizes) const
{
    const QList<TPluginProjektPageLayoutSideType> all
        = sides.isEmpty() ? TPluginProjektPageLayoutProcessor::SidesToProcess(definition, layout) : sides;
    qint64 largest = 0;
    for (const auto &area : layout.Areas) {
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->FileName.isEmpty())
            continue;
        const TPluginLayoutAreaRotation rotation(QRect(area->Left, area->Top, area->Width, area->Height),
                                                 area->Rotation);
        bool shown = false;
        for (const TPluginProjektPageLayoutSideType type : all) {
            const int x0 = type == TPluginProjektPageLayoutSideType::stRight ? layout.PageWidth : 0;
            shown = shown || rotation.IntersectsRect(QRect(x0, 0, definition.Width, definition.Height));
        }
        if (!shown)
            continue;
        auto size = sizes.find(image->FileName);
        if (size == sizes.end()) {
            QSize read;
            try {
                TImageResolutionReader header;
                header.Read(image->FileName);
                read = QSize(header.Width(), header.Height());
            } catch (const std::exception &) {
                // the page's own read says what is wrong with it
            }
            size = sizes.insert(image->FileName, read);
        }
        if (!size->isValid())
            continue;
        // An unturned JPEG, or a PNG or TIFF of the kinds libpng or libtiff
        // gives as the library decodes them, cut by the library's method is
        // scaled as it is decoded; anything else is held whole, at the library's 8 bytes a
        // pixel at most (Qt's readers take 4).
        bool streamed = Context.ResizeProcessor == TImageResizeProcessor::ImageMagick
            && image->ImageRotation == 0 && !image->IsBackground();
        try {
            if (streamed) {
                const TImageFormat format = ImageLibrary::SniffFileFormat(image->FileName);
                streamed = format == TImageFormat::Jpeg
                    || (format == TImageFormat::Png && ImageLibrary::PngScaledWhileDecoding(image->FileName))
                    || (format == TImageFormat::Tiff && ImageLibrary::TiffScaledWhileDecoding(image->FileName));
            }
        } catch (const std::exception &) {
            streamed = false;
        }
        if (!streamed)
            largest = std::max(largest, ImageLibrary::DecodeBytes(*size));
    }
    return largest;
}

bool TPluginProjektRenderer::PicturesFit(const TPluginProjektDefinition &definition, int pagesPerJob, int running,
                                         qint64 inFlight, qint64 bytes)
{
    if (running == 0)
        return true;
    // the render's memory, each page in flight holding about three pages' pixels
    constexpr qint64 kMemory = ImageLibrary::kPictureMemoryBytes;
    const qint64 page = 4 * 3 * qint64(std::max(definition.Width, 1)) * std::max(definition.Height, 1)
        * std::max(pagesPerJob, 1);
    return (running + 1) * page + inFlight + bytes <= kMemory;
}

void TPluginProjektRenderer::RenderPages(const TPluginProjektDefinition &definition,
                                         const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                                         QStringList &resultFiles)
{
    // Every layout's first page number is known before any is rendered, so the
    // pages are composed side by side on workers, at most a few at a time
    // (memory), and their files still come out numbered and listed in page
    // order. A layout's sides are composed apart when no area lies on two of
    // them, else together (a picture over the fold is decoded once for both).
    // Each job's pieces go to a folder of its own in the cut folder, removed
    // with it; only the composed pages stay. Progress is reported here, on
    // the caller's thread.
    const int count = static_cast<int>(layouts.size());
    struct Job
    {
        int layout = 0;
        QList<TPluginProjektPageLayoutSideType> sides; // empty: all of the layout's
        int firstPage = 0;
        int pages = 0;
        std::atomic<int> area{0};
        qint64 pictureBytes = 0; // the picture memory budget's share
        QStringList files;
        std::exception_ptr error;
        bool done = false;
    };
    std::deque<Job> jobs;
    int page = 0;
    int widest = 1;
    qint64 areaPixels = 0; // what the areas of the most demanding layout ask for
    QHash<QString, QSize> pictureSizes; // each picture's header read once
    {
        const TPluginProjektPageLayoutRenderer probe(Context);
        for (int i = 0; i < count; ++i) {
            const QList<TPluginProjektPageLayoutSideType> sides
                = TPluginProjektPageLayoutProcessor::SidesToProcess(definition, *layouts[i]);
            const bool apart = sides.size() > 1 && !probe.AreaSpansSides(definition, *layouts[i]);
            QList<QList<TPluginProjektPageLayoutSideType>> parts;
            if (apart)
                for (const TPluginProjektPageLayoutSideType side : sides)
                    parts.append(QList<TPluginProjektPageLayoutSideType>{side});
            else
                parts.append(QList<TPluginProjektPageLayoutSideType>());
            for (const auto &part : parts) {
                Job &job = jobs.emplace_back();
                job.layout = i;
                job.sides = part;
                job.firstPage = page;
                job.pages = part.isEmpty() ? static_cast<int>(sides.size()) : static_cast<int>(part.size());
                job.pictureBytes = PictureBytes(definition, *layouts[i], part, pictureSizes);
                widest = std::max(widest, job.pages);
                qint64 pixels = 0;
                for (const auto &area : layouts[i]->Areas)
                    pixels += qint64(std::max(area->Width, 0)) * std::max(area->Height, 0);
                areaPixels = std::max(areaPixels, pixels);
                page += job.pages;
            }
        }
    }
    const int jobCount = static_cast<int>(jobs.size());
    (void)Context.BorderRepository(); // the process-wide catalogue is loaded here, not on a worker
    InitImageLibrary();               // and the image library set up (its policy in the environment)
    if (!QDir().mkpath(Context.CutDirectory))
        throw EInOutError(Format("%s.Execute: cut folder %s cannot be created", ClassName(), Context.CutDirectory));

    // The pages under way end at their next band of rows once the progress
    // raised (or the caller's own stop is set).
    std::atomic<bool> ending{false};
    const TWorkStop *outer = TWorkStop::Current();
    const TWorkStop stop([&ending, outer] { return ending.load() || (outer && outer->Stopped()); });
    TBackgroundPixelCache backgrounds;
    QMutex mutex;
    QWaitCondition finished;
    QThreadPool pool;
    pool.setMaxThreadCount(PagesInFlight(definition, jobCount, widest, areaPixels));
    int next = 0;
    int running = 0;
    qint64 picturesInFlight = 0;
    bool failed = false;
    const auto run = [&](int j) {
        Job &job = jobs[static_cast<size_t>(j)];
        try {
            const TWorkStop::TScope scope(&stop);
            stop.Check();
            QTemporaryDir pieces(QDir(Context.CutDirectory).filePath(QStringLiteral(".pieces-XXXXXX")));
            if (!pieces.isValid())
                throw EInOutError(Format("Folder for the pieces in %s cannot be created: %s", Context.CutDirectory,
                                         pieces.errorString()));
            TPluginProjektRenderContext context = Context;
            context.CutDirectory = pieces.path();
            context.Backgrounds = &backgrounds;
            TPluginProjektPageLayoutRenderer processor(context);
            processor.OutputDirectory = Context.CutDirectory;
            processor.ProjectTag = ProjectTag;
            processor.PageCounter = job.firstPage;
            processor.OnlySides = job.sides;
            // the furthest area of the layout (its sides count the areas from 1 each)
            processor.OnProgress = [&job](int area, int) {
                int furthest = job.area.load(std::memory_order_relaxed);
                while (area > furthest && !job.area.compare_exchange_weak(furthest, area, std::memory_order_relaxed)) {
                }
            };
            processor.Execute(definition, *layouts[job.layout], ExportPrefix, JobNumber);
            if (processor.PageCounter != job.firstPage + job.pages)
                throw Exception(Format("Layout %d gave %d pages instead of %d", job.layout + 1,
                                       processor.PageCounter - job.firstPage, job.pages));
            job.files = processor.Files;
        } catch (...) {
            job.error = std::current_exception();
        }
        QMutexLocker lock(&mutex);
        job.done = true;
        --running;
        picturesInFlight -= job.pictureBytes;
        finished.wakeAll();
    };

    QMutexLocker lock(&mutex);
    int reported = -1;
    QDeadlineTimer nextWait(kWaitMs);
    std::exception_ptr stopped;
    std::vector<int> furthest(static_cast<size_t>(count));
    std::vector<char> layoutDone(static_cast<size_t>(count));
    while (true) {
        while (!failed && next < jobCount && running < pool.maxThreadCount()
               && PicturesFit(definition, widest, running, picturesInFlight, jobs[static_cast<size_t>(next)].pictureBytes)) {
            ++running;
            picturesInFlight += jobs[static_cast<size_t>(next)].pictureBytes;
            pool.start([&run, j = next] { run(j); });
            ++next;
        }
        if (running == 0)
            break;
        finished.wait(&mutex, 100);
        // A layout counts its areas when all of its jobs are done, else the
        // furthest area any of them reached.
        std::fill(furthest.begin(), furthest.end(), 0);
        std::fill(layoutDone.begin(), layoutDone.end(), 1);
        for (int j = 0; j < jobCount; ++j) {
            const Job &job = jobs[static_cast<size_t>(j)];
            failed = failed || (job.done && job.error);
            const size_t l = static_cast<size_t>(job.layout);
            layoutDone[l] = layoutDone[l] && j < next && job.done;
            furthest[l] = std::max(furthest[l], j < next ? job.area.load(std::memory_order_relaxed) : 0);
        }
        int element = 0;
        int current = 0;
        for (int i = 0; i < count; ++i) {
            element += layoutDone[static_cast<size_t>(i)] ? static_cast<int>(layouts[i]->Areas.size())
                                                          : furthest[static_cast<size_t>(i)];
            if (!layoutDone[static_cast<size_t>(i)] && current == 0)
                current = i + 1;
        }
        const bool progressed = element != reported;
        if ((progressed || nextWait.hasExpired()) && !stopped) {
            reported = element;
            CurrentLayout = current ? current : count;
            lock.unlock();
            // The progress may end the render (the station stops): no page
            // starts after it, the pages under way end at their next band
            // of rows.
            try {
                if (progressed)
                    Report(0, {element, AreaTotal, CurrentLayout});
                else
                    Wait();
            } catch (...) {
                stopped = std::current_exception();
                ending = true;
            }
            nextWait.setRemainingTime(kWaitMs);
            lock.relock();
            failed = failed || stopped;
        }
    }
    lock.unlock();
    pool.waitForDone();
    if (stopped) {
        for (const Job &job : jobs)
            for (const QString &file : job.files)
                QFile::remove(file);
        std::rethrow_exception(stopped);
    }
    for (Job &job : jobs)
        if (job.error) {
            for (const Job &other : jobs)
                for (const QString &file : other.files)
                    QFile::remove(file);
            std::rethrow_exception(job.error);
        }
    for (const Job &job : jobs)
        resultFiles << job.files;
    CurrentLayout = count;
    PagesDone = page;
}

std::unique_ptr<TPluginProjektPageLayout> TPluginProjektRenderer::FillerLayout(
    const TPluginProjektDefinition &definition, const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts)
{
    if (PagesDone >= TargetPageCount || layouts.empty())
        return nullptr;
    const TPluginProjektPageLayout &last = *layouts.back();
    std::unique_ptr<TPluginProjektPageLayout> empty;
    if (CreateFillerLayout) {
        empty = CreateFillerLayout(last);
    } else {
        const TPluginProjektPageLayout *source = definition.FindPageLayout(last.Id);
        if (!source)
            source = &last;
        empty = source->Create();
        empty->Assign(*source);
        for (auto &area : empty->Areas)
            area->ClearContent();
    }
    if (!empty)
        throw Exception(QStringLiteral("No filler page was made"));
    return empty;
}

void TPluginProjektRenderer::FillRemainingPages(const TPluginProjektDefinition &definition,
                                                TPluginProjektPageLayout &empty,
                                                TPluginProjektPageLayoutBackgroundComposer &composer,
                                                QStringList &resultFiles)
{
    LogInfo(QStringLiteral("Fill remaining pages from %1 to %2").arg(PagesDone).arg(TargetPageCount));
    while (PagesDone < TargetPageCount) {
        CheckWorkStop();
        auto processor = CreateProcessor(definition, composer);
        processor->PageCounter = PagesDone;
        const int before = static_cast<int>(processor->Files.size());
        processor->Execute(definition, empty, ExportPrefix, JobNumber);
        // A double layout adds two pages a round: the last round stops at the
        // page count, so a two-sided product is not filled one page beyond it.
        QStringList files = processor->Files.mid(before);
        int pages = processor->PageCounter - PagesDone;
        if (pages <= 0) {
            resultFiles << files;
            throw Exception(QStringLiteral("The filler page has no enabled side"));
        }
        if (PagesDone + pages > TargetPageCount) {
            const int keep = TargetPageCount - PagesDone;
            // each side of an empty layout yields one file: keep those of the first sides
            for (int i = keep; i < files.size(); ++i)
                QFile::remove(files.at(i));
            files = files.mid(0, keep);
            pages = keep;
        }
        resultFiles << files;
        PagesDone += pages;
    }
}

struct TPluginProjektRenderer::TPosted
{
    QMutex mutex;
    QWaitCondition changed;
    std::optional<std::pair<int, QList<int>>> progress; // posted, not yet reported
    bool done = false;
};

void TPluginProjektRenderer::Post(int kind, const QList<int> &values)
{
    if (!m_posted) {
        Report(kind, values);
        return;
    }
    QMutexLocker lock(&m_posted->mutex);
    m_posted->progress = std::make_pair(kind, values);
    m_posted->changed.wakeAll();
}

void TPluginProjektRenderer::RunBeside(const std::function<void()> &work)
{
    TPosted posted;
    std::atomic<bool> ending{false};
    const TWorkStop *outer = TWorkStop::Current();
    const TWorkStop stop([&ending, outer] { return ending.load() || (outer && outer->Stopped()); });
    std::exception_ptr failure;
    m_posted = &posted;
    struct Restore
    {
        TPosted *&posted;
        ~Restore() { posted = nullptr; }
    } restore{m_posted};
    std::thread thread([&] {
        try {
            const TWorkStop::TScope scope(&stop);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMutexLocker lock(&posted.mutex);
        posted.done = true;
        posted.changed.wakeAll();
    });
    std::exception_ptr stopped;
    QMutexLocker lock(&posted.mutex);
    while (!posted.done) {
        posted.changed.wait(&posted.mutex, QDeadlineTimer(kWaitMs));
        if (stopped)
            continue;
        std::optional<std::pair<int, QList<int>>> progress = std::exchange(posted.progress, std::nullopt);
        const bool done = posted.done;
        lock.unlock();
        try {
            if (progress)
                Report(progress->first, progress->second);
            else if (!done)
                Wait();
        } catch (...) {
            stopped = std::current_exception();
            ending = true;
        }
        lock.relock();
    }
    lock.unlock();
    thread.join();
    if (stopped)
        std::rethrow_exception(stopped);
    if (failure)
        std::rethrow_exception(failure);
}

void TPluginProjektRendererAdapter::Render(TPluginKonfigurationWizardData &data,
                                           TPluginKonfigurationWizardProjectData &project, int fillToPages,
                                           const TProgress &progress)
{
    TPluginProjektRenderer renderer(TPluginProjektRenderer::ContextFromSettings());
    renderer.TargetPageCount = fillToPages;
    if (progress) {
        renderer.OnProgress = [&progress](int kind, const QList<int> &values) {
            progress(kind, std::vector<int>(values.begin(), values.end()));
        };
        renderer.OnWait = [&progress] { progress(2, {}); };
    }
    renderer.Execute(data, project);
}

void TPluginProjektRenderer::Execute(TPluginKonfigurationWizardData &wizardData,
                                     TPluginKonfigurationWizardProjectData &projectData)
{
    if (ExportPrefix.isEmpty()) {
        if (projectData.Category && !projectData.Category->PluginExportPrefix.isEmpty())
            ExportPrefix = projectData.Category->PluginExportPrefix;
        else if (wizardData.ChosenKategorie && !wizardData.ChosenKategorie->PluginExportPrefix.isEmpty())
            ExportPrefix = wizardData.ChosenKategorie->PluginExportPrefix;
        else
            ExportPrefix = TPluginApplicationSettings::Instance().GetPluginExportPrefix();
    }
    if (ProjectTag.isEmpty())
        ProjectTag = projectData.ProjectTag;
    if (CategoryId.isEmpty() && projectData.Category)
        CategoryId = projectData.Category->Id;
    Execute(projectData.Definition(), projectData.PageLayouts, wizardData.PrintFiles);
}

} // namespace pelvaro
