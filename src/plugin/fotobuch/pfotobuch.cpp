// The photo-book plug-in's exports: the framework's with its settings root, its
// texts.

#include "plugin/common/run/upluginexports.h"

#include "ufotobuchapplicationsettings.h"
#include "ufrafotobuchkonfiguration.h"
#include "plugin/common/run/upluginengine.h"
#include "plugin/common/engine/upluginwizardinterface.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"

namespace {

using namespace pelvaro;

const TDesignPluginProduct &Product()
{
    static const TDesignPluginProduct product = [] {
        TDesignPluginProduct p;
        p.Name = QStringLiteral("Fotobuch");
        p.CreateSettings = []() -> TPluginApplicationSettings & {
            return TApplicationSettings::CreateInstance<TFotobuchApplicationSettings>();
        };
        p.SaveQuestion = QStringLiteral("Wollen Sie Ihre Änderungen im aktuellen Fotobuch speichern?");
        p.DesignFrameClass = [](QWidget *owner) -> TFraPluginKonfiguration * {
            return new TFraFotobuchKonfiguration(owner);
        };
        // Its boxes are the station's touch boxes.
        p.UseWindows = UsePluginWindows;
        // The wizard: category, design and overview steps.
        p.Initialize = UseWizardForm;
        // A run that kept its autosave after an error: how the memory stood then.
        p.AfterRun = [](TPluginEngine &engine) {
            if (engine.AutosaveKept)
                PluginExports::LogMemoryStatus();
        };
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
