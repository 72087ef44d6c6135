/*
 * Hands out plug-in runners from one process-wide factory, which can be replaced, and falls back
 * to TPluginRunner while that factory is empty.
 */
#include "uipluginrunner.h"

#include "upluginrunner.h"
#include "business/order/uauftragpositionbild.h"

namespace pelvaro {

// Defined here because destroying the held picture line needs its complete type, which the header
// only forward-declares.
TPluginPosition::TPluginPosition() = default;
TPluginPosition::~TPluginPosition() = default;
TPluginPosition::TPluginPosition(TPluginPosition &&) noexcept = default;
TPluginPosition &TPluginPosition::operator=(TPluginPosition &&) noexcept = default;

namespace {
TPluginRunnerFactory &Factory()
{
    static TPluginRunnerFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<IPluginRunner> CreatePluginRunner()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TPluginRunner>();
}

void SetPluginRunnerFactory(TPluginRunnerFactory factory)
{
    Factory() = std::move(factory);
}

} // namespace pelvaro
