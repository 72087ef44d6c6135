// The greeting-card plug-in's exports: the framework's with its settings root, its
// texts.

#include "plugin/common/engine/upluginexports.h"

#include "ukarvelapplicationsettings.h"
#include "plugin/common/engine/upluginminimalwizard.h"
#include "plugin/common/engine/upluginwizardinterface.h"

namespace {

using namespace pelvaro;

const TDesignPluginProduct &Product()
{
    static const TDesignPluginProduct product = [] {
        TDesignPluginProduct p;
        p.Name = QStringLiteral("Karvel");
        p.CreateSettings = []() -> TPluginApplicationSettings & {
            return TApplicationSettings::CreateInstance<TKarvelApplicationSettings>();
        };
        p.SaveQuestion = QStringLiteral("Wollen Sie Ihre Änderungen in der aktuellen Glückwunschkarte speichern?");
        // Until the design screens are built in, the framework's plain form.
        p.Initialize = [] {
            if (!HasPluginWizardFactory())
                SetPluginWizardFactory([] { return std::make_unique<TPluginMinimalWizard>(); });
        };
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
