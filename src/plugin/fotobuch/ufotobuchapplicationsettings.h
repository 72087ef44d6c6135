#pragma once

// The settings root of the photo-book plug-in: its codes (print file prefix
// "FBU2", working file prefix and project extension "FBU", download name
// "fotobuch").

#include "plugin/common/engine/upluginapplicationsettings.h"

namespace pelvaro {

class TFotobuchApplicationSettings : public TPluginApplicationSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TFotobuchApplicationSettings"); }
    QString GetPluginExportPrefix() const override { return QStringLiteral("FBU2"); }
    QString GetPluginImportPrefix() const override { return QStringLiteral("FBU"); }
    QString GetPluginOnlineId() const override { return QStringLiteral("fotobuch"); }
    std::unique_ptr<TPluginProjektDefinition> ProjektDefinitionClass() const override;

    // The root as this class; raises "Invalid class typecast" for another one.
    static TFotobuchApplicationSettings &Instance();

protected:
    friend class TApplicationSettings;
    TFotobuchApplicationSettings() = default;
};

} // namespace pelvaro
