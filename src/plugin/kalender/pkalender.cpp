// The calendar plug-in's exports: the framework's with its settings root, its
// texts and the sender's country.

#include "plugin/common/engine/upluginexports.h"

#include "ukalenderapplicationsettings.h"
#include "plugin/common/engine/upluginminimalwizard.h"
#include "plugin/common/engine/upluginwizardinterface.h"

namespace {

using namespace pelvaro;

const TDesignPluginProduct &Product()
{
    static const TDesignPluginProduct product = [] {
        TDesignPluginProduct p;
        p.Name = QStringLiteral("Kalender");
        p.CreateSettings = []() -> TPluginApplicationSettings & {
            return TApplicationSettings::CreateInstance<TKalenderApplicationSettings>();
        };
        p.SaveQuestion = QStringLiteral("Wollen Sie Ihre Änderungen im aktuellen Kalender speichern?");
        p.ApplyCountry = [](const QString &country) { TKalenderApplicationSettings::Instance().Country = country; };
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
PELVARO_DESIGN_PLUGIN_COUNTRY_EXPORT
