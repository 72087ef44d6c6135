// How fast the autofill chooses the pages of a 48-page book for 200 camera
// JPEGs of 12 MP (orientation of every file, pattern matching, splits), next to
// the floor of that work: Qt's image reader asking each file for its size.
// Importing and rendering the pages are not part of this figure yet.
//
//   build/tools/bench/autofill/bench_autofill
#include "../benchcamera.h"

#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/image/uimagelibrary.h"

#include <QImageReader>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

bench::CameraPictures &Pictures()
{
    static bench::CameraPictures pictures(200, true, 51);
    return pictures;
}

std::vector<std::unique_ptr<TPluginAutofillSourceFile>> SourceFiles()
{
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    for (const QString &path : Pictures().files) {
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
    const QStringList files = Pictures().files;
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

} // namespace
