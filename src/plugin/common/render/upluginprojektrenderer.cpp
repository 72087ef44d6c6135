#include "plugin/common/render/upluginprojektrenderer.h"

#include "business/settings/usystemsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/render/upluginprojektpagelayoutbackgroundcomposer.h"
#include "system/ulogfile.h"

#include <QFile>

namespace pelvaro {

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
        int earlier = 0;
        CurrentLayout = 0;
        for (const auto &layout : layouts) {
            ++CurrentLayout;
            auto processor = CreateProcessor(definition, composer);
            processor->PageCounter = PagesDone;
            const int base = earlier;
            const int current = CurrentLayout;
            processor->OnProgress = [this, base, current](int area, int) {
                Report(0, {area + base, AreaTotal, current});
            };
            processor->Execute(definition, *layout, ExportPrefix, JobNumber);
            resultFiles << processor->Files;
            PagesDone = processor->PageCounter;
            earlier += static_cast<int>(layout->Areas.size());
        }
        LogInfo(QStringLiteral("Rendering finished"));
        try {
            FillRemainingPages(definition, layouts, composer, resultFiles);
        } catch (const std::exception &e) {
            throw CreateFmt("%s.Finish: Error in FillRemainingPages", e, ClassName());
        }
        LogInfo(QStringLiteral("Product completed"));
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

void TPluginProjektRenderer::FillRemainingPages(const TPluginProjektDefinition &definition,
                                                const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                                                TPluginProjektPageLayoutBackgroundComposer &composer,
                                                QStringList &resultFiles)
{
    if (PagesDone >= TargetPageCount || layouts.empty())
        return;
    Report(1, {});
    LogInfo(QStringLiteral("Fill remaining pages from %1 to %2").arg(PagesDone).arg(TargetPageCount));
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
    while (PagesDone < TargetPageCount) {
        auto processor = CreateProcessor(definition, composer);
        processor->PageCounter = PagesDone;
        const int before = static_cast<int>(processor->Files.size());
        processor->Execute(definition, *empty, ExportPrefix, JobNumber);
        // A double layout adds two pages a round: the last round stops at the
        // page count, so a two-sided product is not filled one page beyond it.
        QStringList files = processor->Files.mid(before);
        int pages = processor->PageCounter - PagesDone;
        if (pages <= 0)
            throw Exception(QStringLiteral("The filler page has no enabled side"));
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

void TPluginProjektRendererAdapter::Render(TPluginKonfigurationWizardData &data,
                                           TPluginKonfigurationWizardProjectData &project, int fillToPages,
                                           const TProgress &progress)
{
    TPluginProjektRenderer renderer(TPluginProjektRenderer::ContextFromSettings());
    renderer.TargetPageCount = fillToPages;
    if (progress)
        renderer.OnProgress = [&progress](int kind, const QList<int> &values) {
            progress(kind, std::vector<int>(values.begin(), values.end()));
        };
    renderer.Execute(data, project);
}

void InstallPluginProjektRenderer()
{
    PluginProjektRenderer::SetFactory([] { return std::make_unique<TPluginProjektRendererAdapter>(); });
}

// The plug-in's library names this symbol as needed, so this unit is always
// linked and the overview finds its renderer from the start.
extern "C" int pelvaro_install_projekt_renderer()
{
    InstallPluginProjektRenderer();
    return 1;
}

namespace {
const int g_installed = pelvaro_install_projekt_renderer();
} // namespace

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
