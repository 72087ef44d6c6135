#include "upluginprojektrendererhook.h"

#include "plugin/common/render/upluginprojektrenderer.h"
#include "system/uexception.h"

#include <QMutex>

namespace pelvaro::PluginProjektRenderer {

namespace {

// The print files of a project by the page renderer, in the cut folder of the
// settings root, filled up to the product's pages.
class ProjektRenderer : public IPluginProjektRenderer
{
public:
    void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &project, int fillToPages,
                const TProgress &progress) override
    {
        TPluginProjektRenderer renderer(TPluginProjektRenderer::ContextFromSettings());
        renderer.TargetPageCount = fillToPages;
        renderer.OnProgress = [&progress](int kind, const QList<int> &values) {
            if (progress)
                progress(kind, std::vector<int>(values.begin(), values.end()));
        };
        renderer.Execute(data, project);
    }
};

QMutex g_mutex;
TPluginProjektRendererFactory g_factory;

} // namespace

void SetFactory(TPluginProjektRendererFactory factory)
{
    QMutexLocker lock(&g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<IPluginProjektRenderer> Create()
{
    TPluginProjektRendererFactory factory;
    {
        QMutexLocker lock(&g_mutex);
        factory = g_factory;
    }
    if (!factory)
        return std::make_unique<ProjektRenderer>();
    return factory();
}

} // namespace pelvaro::PluginProjektRenderer
