#pragma once

// Brings a page of a saved calendar up to the current templates when the
// project is loaded: the framework's steps, then old layout ids renamed
// (the project then tells the customer it was adapted), calendar areas a page
// lost taken again from its template layout, and a holiday set for projects
// saved before calendars kept theirs.

#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"

namespace pelvaro {

class TKalenderProjektDefinition;

class TKalenderProjektPageLayoutUpgradeController : public TPluginProjektPageLayoutUpgradeController
{
public:
    QString ClassName() const override { return QStringLiteral("TKalenderProjektPageLayoutUpgradeController"); }
    // Failures become "%s.Execute". The definition is marked (adapted on load,
    // holiday sets) although the framework hands it over as const: the
    // definitions it loads are its own, never constant objects.
    void Execute(TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition) override;

    void RenameOldLayouts(TPluginProjektPageLayout &layout, TPluginProjektDefinition &definition);
    void RestoreKalenderAreas(TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition);
    // Sets missing: the default set of the station's country ("A" when it gave
    // none); a country without a default set leaves the calendar without one.
    void AddDefaultHolidaySet(TKalenderProjektDefinition &definition);
};

} // namespace pelvaro
