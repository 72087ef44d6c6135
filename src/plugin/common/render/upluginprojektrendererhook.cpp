/*
 * Keeps one shared factory behind a mutex and makes renderers from it, falling back to the adapter
 * when none is installed.
 */
#include "plugin/common/render/upluginprojektrendererhook.h"

#include "plugin/common/render/upluginprojektrenderer.h"

#include <QMutex>

namespace pelvaro::PluginProjektRenderer {

namespace {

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
    // The factory is copied under the lock and called outside it, so one that calls SetFactory
    // does not deadlock.
    TPluginProjektRendererFactory factory;
    {
        QMutexLocker lock(&FactoryMutex());
        factory = Factory();
    }
    if (!factory)
        return std::make_unique<TPluginProjektRendererAdapter>();
    return factory();
}

} // namespace pelvaro::PluginProjektRenderer
