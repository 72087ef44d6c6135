#include "upluginwizardinterface.h"

#include "system/uexception.h"

namespace pelvaro {

namespace {
TPluginWizardFactory &Factory()
{
    static TPluginWizardFactory factory;
    return factory;
}
} // namespace

void SetPluginWizardFactory(TPluginWizardFactory factory)
{
    Factory() = std::move(factory);
}

bool HasPluginWizardFactory()
{
    return static_cast<bool>(Factory());
}

std::unique_ptr<IPluginWizard> CreatePluginWizard()
{
    if (!Factory())
        throw Exception(QStringLiteral("No wizard form registered"));
    std::unique_ptr<IPluginWizard> wizard = Factory()();
    if (!wizard)
        throw Exception(QStringLiteral("No wizard form registered"));
    return wizard;
}

} // namespace pelvaro
