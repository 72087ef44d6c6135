#pragma once

// The settings root of the greeting-card plug-in: its codes (print file prefix
// "KARVEL2", working file prefix and project extension "KARVEL", download name
// "karvel").

#include "plugin/common/engine/upluginapplicationsettings.h"

namespace pelvaro {

class TKarvelApplicationSettings : public TPluginApplicationSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TKarvelApplicationSettings"); }
    QString GetPluginExportPrefix() const override { return QStringLiteral("KARVEL2"); }
    QString GetPluginImportPrefix() const override { return QStringLiteral("KARVEL"); }
    QString GetPluginOnlineId() const override { return QStringLiteral("karvel"); }
    std::unique_ptr<TPluginProjektDefinition> ProjektDefinitionClass() const override;

    // The root as this class; raises "Invalid class typecast" for another one.
    static TKarvelApplicationSettings &Instance();

protected:
    friend class TApplicationSettings;
    TKarvelApplicationSettings() = default;
};

} // namespace pelvaro
