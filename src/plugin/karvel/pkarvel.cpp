// The greeting-card plug-in's exports: the framework's with its settings root, its
// texts.

#include "plugin/common/run/upluginexports.h"

#include "ukarvelapplicationsettings.h"
#include "ufrakarvelkonfiguration.h"
#include "plugin/common/engine/upluginwizardinterface.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"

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
        p.DesignFrameClass = [](QWidget *owner) -> TFraPluginKonfiguration * {
            return new TFraKarvelKonfiguration(owner);
        };
        // Its boxes are the station's touch boxes.
        p.UseWindows = UsePluginWindows;
        // The wizard: category, design and overview steps.
        p.Initialize = UseWizardForm;
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
