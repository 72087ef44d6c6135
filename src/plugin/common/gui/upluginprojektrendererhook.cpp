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

// Built on first use: the renderer installs its factory while static objects are
// still being initialised, possibly before this unit's own.
QMutex &FactoryMutex()
{
    static QMutex mutex;
    return mutex;
}

TPluginProjektRendererFactory &Factory()
{
    static TPluginProjektRendererFactory factory;
    return factory;
}

} // namespace

void SetFactory(TPluginProjektRendererFactory factory)
{
    QMutexLocker lock(&FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<IPluginProjektRenderer> Create()
{
    TPluginProjektRendererFactory factory;
    {
        QMutexLocker lock(&FactoryMutex());
        factory = Factory();
    }
    if (!factory)
        return std::make_unique<ProjektRenderer>();
    return factory();
}

} // namespace pelvaro::PluginProjektRenderer
