#include "upluginprojektrendererhook.h"

#include "system/uexception.h"

#include <QMutex>

namespace pelvaro::PluginProjektRenderer {

namespace {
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
        throw Exception(QStringLiteral("No project renderer installed"));
    return factory();
}

} // namespace pelvaro::PluginProjektRenderer
