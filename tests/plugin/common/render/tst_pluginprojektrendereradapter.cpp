// The overview's renderer as a plug-in has it: installed when the library is
// loaded, rendering a wizard project with the settings root's folders, job
// number and export prefix.

#include "plugin/common/render/upluginprojektrenderer.h"

#include "business/settings/uapplicationsettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/engine/pluginenginesupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektrendereradapter {

using namespace pelvaro;

namespace {

// Settings root for this test alone. The renderer finds it through the singleton, so the prefix
// returned here is what the expected file names start with.
class AdapterRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;

public:
    QString GetPluginExportPrefix() const override { return QStringLiteral("PLG"); }
};

TEST(PluginProjektRendererAdapter, TheOverviewRendersIntoTheCutFolder)
{
    test::PluginTestStation station;
    station.putDemo();
    // The root must be in place before the first Render, and the later Instance() call for the cut
    // folder needs it too. It stays installed until FreeInstance at the end.
    TApplicationSettings::CreateInstance<AdapterRoot>();
    std::unique_ptr<IPluginProjektRenderer> renderer = PluginProjektRenderer::Create();
    ASSERT_TRUE(dynamic_cast<TPluginProjektRendererAdapter *>(renderer.get())) << "the overview's default";

    TPluginProduktKategorie category;
    category.Id = QStringLiteral("KAL");
    // The project is added with a pointer to category, so category is declared first and therefore
    // destroyed after data.
    TPluginKonfigurationWizardData data;
    TPluginKonfigurationWizardProjectData *project = data.AddProject(&category);
    project->ProjectTag = QStringLiteral("202701");
    TPluginProjektDefinition &definition = project->Definition();
    definition.Id = QStringLiteral("A4Q");
    definition.Width = 300;
    definition.Height = 200;
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = QStringLiteral("L01");
    // As wide as the definition's 300, and with only side 0 enabled, so the layout gives one file.
    layout->PageWidth = 300;
    layout->Sides[0]->Enabled = true;
    layout->Sides[0]->LayoutId = QStringLiteral("L01");
    layout->Sides[0]->Background.Id = QStringLiteral("bg");
    project->PageLayouts.push_back(std::move(layout));

    std::vector<std::pair<int, std::vector<int>>> progress;
    // One layout is in the project and 3 is passed, so two empty pages make up the rest: the files
    // are numbered 01, 02 and 03.
    renderer->Render(data, *project, 3, [&progress](int state, const std::vector<int> &values) {
        progress.emplace_back(state, values);
    });
    const QString cut = TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("cut"));
    ASSERT_EQ(data.PrintFiles.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(data.PrintFiles[i]).absolutePath(), QFileInfo(cut).absoluteFilePath());
        EXPECT_EQ(QFileInfo(data.PrintFiles[i]).fileName(),
                  QStringLiteral("PLG_001_A4Q_%1_L01_bg_0_N0001N0001_202701.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_TRUE(QFileInfo::exists(data.PrintFiles[i]));
    }
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 1) << "empty pages were added";

    // the next project takes the next job number
    data.PrintFiles.clear();
    // With 0 no page is added, so the single layout gives a single file. That also shows the empty
    // pages of the first call did not stay in the project. The callback is an empty function here,
    // which Render has to accept.
    renderer->Render(data, *project, 0, {});
    ASSERT_EQ(data.PrintFiles.size(), 1);
    EXPECT_TRUE(QFileInfo(data.PrintFiles[0]).fileName().startsWith(QStringLiteral("PLG_002_")));
    TApplicationSettings::FreeInstance();
}

} // namespace

}  // namespace tst_pluginprojektrendereradapter
