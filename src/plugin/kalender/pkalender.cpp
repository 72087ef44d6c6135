// The calendar plug-in's exports: the framework's with its settings root, its
// texts and the sender's country.

#include "plugin/common/run/upluginexports.h"

#include "gui/ufrakalenderkonfiguration.h"
#include "gui/upluginkalenderarea.h"
#include "model/ukalenderapplicationsettings.h"
#include "render/ukalenderprojektpagelayoutprocessorkalender.h"
#include "plugin/common/engine/upluginwizardinterface.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"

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
        p.DesignFrameClass = [](QWidget *owner) -> TFraPluginKonfiguration * {
            return new TFraKalenderKonfiguration(owner);
        };
        p.ApplyCountry = [](const QString &country) { TKalenderApplicationSettings::Instance().Country = country; };
        // Its boxes are the station's touch boxes.
        p.UseWindows = UsePluginWindows;
        // The wizard (category, design and overview steps), the calendar areas
        // in the layout editor and in the print files.
        p.Initialize = [] {
            UseWizardForm();
            SetAreaFactoryClass([] { return std::make_unique<TKalenderLayoutEditorAreaFactory>(); });
            TKalenderProjektPageLayoutProcessorKalender::Register();
        };
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
PELVARO_DESIGN_PLUGIN_COUNTRY_EXPORT
