#pragma once

// Brings a page of a saved project up to the current rules before it is used:
// old border ids that encoded their variant in the parameter, and the owner side
// of areas that straddle the middle of a spread. Products derive their own
// controller and add steps after these.

#include <QString>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutAreaBorder;

class TPluginProjektPageLayoutUpgradeController
{
public:
    virtual ~TPluginProjektPageLayoutUpgradeController() = default;
    virtual QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutUpgradeController"); }

    // UpgradeBorderIds, then RecalculateOwnerSides with the definition's width.
    virtual void Execute(TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition);

    void UpgradeBorderIds(TPluginProjektPageLayout &layout);
    // Id and parameter matched in any case: the id becomes the new one, the parameter empty.
    static void UpgradeBorderId(TPluginProjektPageLayoutAreaBorder &border, const QString &oldId,
                                const QString &parameter, const QString &newId);
    // Areas strictly across the middle get their page decided again; PageWidth is restored.
    void RecalculateOwnerSides(TPluginProjektPageLayout &layout, int pageWidth);
};

} // namespace pelvaro
