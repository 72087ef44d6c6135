// How fast the autofill chooses the pages of a 48-page book for 200 camera
// JPEGs of 12 MP (orientation of every file, pattern matching, splits), next to
// the floor of that work: Qt's image reader asking each file for its size.
//
// Start to last page saved, 25 / 100 / 400 pictures: the whole run after the
// assistant's Start (the source lists the dialog gathers, the matching, every
// picture imported into its area of the page copies) until the project with
// all 25 spreads is saved with its pictures; the counters split it into the
// fill (fill_ms) and the save (save_ms), and per_picture_ms is the fill per
// picture. Its peer does the same file work with plain tools: Qt's reader asks
// every file for its size and cp copies it once (second argument 0), and as a
// second peer the same with sync -f after the copies (2), since the save makes
// the pictures durable. With the previews (1) vipsthumbnail also makes each
// preview at twice the screen scale of a full page (800 pixels); the run makes
// no previews (the canvas makes them when a page is shown), so the peer is
// compared without.
//
//   build/tools/bench/autofill/bench_autofill --benchmark_filter='StartToLast|PeerSizes.*/[02]/'
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true   (one command line)
#include "../benchcamera.h"

#include "plugin/common/autofill/upluginautofillfillfigures.h"
#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"
#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "system/ukeys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>
#include <pugixml.hpp>

using namespace pelvaro;

namespace {

bench::CameraPictures &Pictures()
{
    static bench::CameraPictures pictures(400, true, 51);
    return pictures;
}

// The first count pictures.
QStringList PictureFiles(int count)
{
    return Pictures().files.mid(0, count);
}

std::vector<std::unique_ptr<TPluginAutofillSourceFile>> SourceFiles()
{
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    for (const QString &path : PictureFiles(200)) {
        auto file = std::make_unique<TPluginAutofillSourceFile>();
        file->Path = path;
        files.push_back(std::move(file));
    }
    return files;
}

void BM_AutofillMatching(benchmark::State &state)
{
    InitImageLibrary();
    const auto files = SourceFiles();
    TPluginProjektDefinition definition;
    definition.Width = 3000;
    definition.Height = 2000;
    for (const char *id : {"Q", "QQ", "QH", "QQQ", "QQH", "QQQQ", "QHHQ", "QQQQQ", "QQQQQQ", "HHHHHHHH"}) {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QString::fromLatin1(id);
        layout->AutofillId = QString::fromLatin1(id);
        definition.AddPageLayout(std::move(layout));
    }
    for (auto _ : state) {
        TPluginAutofillPageLayoutSideBuilder builder;
        builder.PageCount = 48;
        builder.Execute(files, definition, nullptr);
        benchmark::DoNotOptimize(builder.Mappings.size());
    }
}
BENCHMARK(BM_AutofillMatching)->Unit(benchmark::kMillisecond);

void BM_PeerQImageReaderSizes(benchmark::State &state)
{
    const QStringList files = PictureFiles(200);
    for (auto _ : state) {
        int landscape = 0;
        for (const QString &path : files) {
            const QSize size = QImageReader(path).size();
            landscape += size.height() < size.width();
        }
        benchmark::DoNotOptimize(landscape);
    }
}
BENCHMARK(BM_PeerQImageReaderSizes)->Unit(benchmark::kMillisecond);

// A photo book of 3000 x 2000 print pixels a page with layouts of one to four,
// six and nine landscape pictures, 25 spreads (48 pages) laid out with the
// one-picture layout.
std::unique_ptr<TPluginProjektPageLayout> SavedBookLayout(const char *id, int pictures)
{
    QByteArray areas;
    const int width = 2800 / pictures;
    for (int i = 0; i < pictures; ++i)
        areas += "<imagearea><left>" + QByteArray::number(100 + i * width) + "</left><top>400</top><width>"
            + QByteArray::number(width - 50) + "</width><height>" + QByteArray::number(width * 3 / 4)
            + "</height></imagearea>";
    const QByteArray xml = QByteArray("<pagelayout id=\"") + id + "\" autofillid=\"" + QByteArray(pictures, 'Q')
        + "\"><areas>" + areas + "</areas><backgrounds/><sides><side type=\"single\" layoutid=\"" + id + "\"/></sides></pagelayout>";
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), std::size_t(xml.size()));
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->LoadFromXml(doc);
    return layout;
}

void BM_AutofillStartToLastPageSaved(benchmark::State &state)
{
    InitImageLibrary();
    bench::CameraPictures &pictures = Pictures();
    // The template as a plug-in installs it, read back as the design step reads
    // it, with keys of the benchmark's own.
    static QTemporaryDir templates;
    {
        QFile keys(templates.filePath(QStringLiteral("keys.ini")));
        keys.open(QIODevice::WriteOnly);
        keys.write("[Keys]\nSettingsPassword=bench-Autofill#7\nExportPassword=e\nFtpSessionKey=f\nHttpCheckKey=h\n"
                   "CardReplySuffix=c\nSupportSessionKey=s\n");
    }
    qputenv("PELVARO_KEYS_FILE", QFile::encodeName(templates.filePath(QStringLiteral("keys.ini"))));
    Keys::ReloadForTests();
    {
        TPluginProjektDefinition written;
        written.Id = QStringLiteral("buch");
        written.Width = 3000;
        written.Height = 2000;
        written.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        written.DefaultLayout.FirstPageId = QStringLiteral("Q1");
        written.DefaultLayout.AnyPageId = QStringLiteral("Q1");
        written.Directory = templates.filePath(QStringLiteral("buch"));
        QDir().mkpath(written.Directory);
        written.SaveToDirectory(written.Directory, false);
        for (auto [id, count] : {std::pair{"Q1", 1}, std::pair{"Q2", 2}, std::pair{"Q3", 3}, std::pair{"Q4", 4},
                                 std::pair{"Q6", 6}, std::pair{"Q9", 9}})
        {
            auto layout = SavedBookLayout(id, count);
            layout->PageNumber = count; // its file's number
            layout->Save(written.Directory);
        }
    }
    TPluginProjektDefinition definition;
    definition.Load(templates.filePath(QStringLiteral("buch")), false);
    constexpr int kSpreads = 25;
    const int count = int(state.range(0));
    TPluginAutofillImageSource source;
    source.Folder = pictures.folder;
    for (const QString &file : PictureFiles(count))
        source.FileNames << QFileInfo(file).fileName();
    TPluginAutofillFillFigures figures;
    figures.ImageCount = count;
    figures.PagesCount = 48;
    figures.StartPage = 1;
    figures.LastImageNumber = 9;
    figures.Recalculate();
    int run = 0;
    std::optional<QTemporaryDir> scratch; // emptied outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        scratch.reset();
        scratch.emplace();
        const QTemporaryDir &work = *scratch;
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
        for (int i = 0; i < kSpreads; ++i) {
            auto page = std::make_unique<TPluginProjektPageLayout>();
            page->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
            TPluginProjektPageLayoutApplyController().Execute(
                *definition.FindPageLayout(QStringLiteral("Q1")), definition, TPluginProjektApplyMode::amReplace, *page,
                {TPluginProjektPageLayoutSideType::stLeft, TPluginProjektPageLayoutSideType::stRight},
                TPluginProjektPageLayoutApplyController::GetDisabledSide(i, kSpreads));
            page->PageNumber = i;
            pages.push_back(std::move(page));
        }
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        TFraPluginKonfigurationAutofillController autofill;
        autofill.ImageTargetDir = work.filePath(QStringLiteral("temp/buch"));
        autofill.TempDir = work.filePath(QStringLiteral("temp"));
        autofill.ImportPrefix = QStringLiteral("FBU");
        QDir().mkpath(autofill.ImageTargetDir);
        TPluginExplorerSelectedFiles used;
        // The three lists the dialog offers, gathered before it opens.
        autofill.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, &used,
                                    autofill.AllSourceFiles);
        autofill.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skMarked, &used,
                                    autofill.MarkedSourceFiles);
        autofill.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skNotUsed, &used,
                                    autofill.NotUsedSourceFiles);
        autofill.ChosenSourceFiles = &autofill.AllSourceFiles;
        autofill.Parameters.PagesCount = 48;
        autofill.Parameters.AdjustedRemainingPages = figures.AdjustedRemainingPages;
        autofill.Parameters.AdjustedImageCount = figures.AdjustedImageCount;
        autofill.Parameters.ImageAsBackground = false;
        autofill.Build(definition, nullptr, pages, 0, TPluginProjektPageLayoutSideType::stRight);
        autofill.ImportImages(definition, &used, nullptr);
        const qint64 filled = clock.elapsed();

        TPluginProjektSaveController saver;
        saver.SaveDir = work.filePath(QStringLiteral("save"));
        saver.WorkingRootDir = work.path() + u'/';
        saver.CopyImages = true;
        try {
            saver.Execute(definition, nullptr, autofill.LayoutCopies, QStringLiteral("bench%1").arg(++run),
                          QStringLiteral("Urlaub"));
        } catch (const std::exception &e) {
            state.SkipWithError(ExceptionChainText(e).toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(autofill.Results.size());

        state.PauseTiming();
        state.counters["fill_ms"] = double(filled);
        state.counters["save_ms"] = double(clock.elapsed() - filled);
        state.counters["per_picture_ms"] = double(filled) / count;
        int placed = 0;
        for (const auto &page : autofill.LayoutCopies)
            for (const auto &area : page->Areas)
                if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                    placed += image->FileName.isEmpty() ? 0 : 1;
        state.counters["pictures"] = placed;
        if (placed != count) {
            state.SkipWithError("not every picture placed");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutofillStartToLastPageSaved)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerSizesCopiesAndPreviews(benchmark::State &state)
{
    const QStringList files = PictureFiles(int(state.range(0)));
    std::optional<QTemporaryDir> scratch; // emptied outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        scratch.reset();
        scratch.emplace();
        const QTemporaryDir &work = *scratch;
        state.ResumeTiming();
        int landscape = 0;
        for (const QString &path : files) {
            const QSize size = QImageReader(path).size();
            landscape += size.height() < size.width();
        }
        QProcess cp;
        cp.start(QStringLiteral("cp"), QStringList(files) << work.path());
        bool copied = cp.waitForFinished(-1) && cp.exitCode() == 0;
        if (state.range(1) != 1) {
            // 2: the copies flushed to the disk, as the save makes its pictures durable.
            if (copied && state.range(1) == 2)
                copied = QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), work.path()}) == 0;
            if (!copied) {
                state.SkipWithError("cp failed");
                break;
            }
            benchmark::DoNotOptimize(landscape);
            continue;
        }
        QProcess thumbs;
        thumbs.setStandardOutputFile(QProcess::nullDevice());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        thumbs.setProcessEnvironment(env);
        thumbs.start(QStringLiteral("vipsthumbnail"), QStringList{QStringLiteral("-s"), QStringLiteral("800"),
                                                                   QStringLiteral("-o"), work.path() + QStringLiteral("/%s_p.jpg")}
                                                          + files);
        if (!copied || !thumbs.waitForFinished(-1) || thumbs.exitCode() != 0) {
            state.SkipWithError("the peer failed");
            break;
        }
        benchmark::DoNotOptimize(landscape);
    }
}
// Arguments: the pictures; 1 with the previews, 0 sizes and copies only, the
// file work the run itself does before the canvas makes its previews, 2 the
// same with the copies flushed (sync -f).
BENCHMARK(BM_PeerSizesCopiesAndPreviews)
    ->Args({25, 0})
    ->Args({100, 0})
    ->Args({400, 0})
    ->Args({25, 2})
    ->Args({100, 2})
    ->Args({400, 2})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
