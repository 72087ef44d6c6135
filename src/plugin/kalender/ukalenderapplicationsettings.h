#pragma once

// The settings root of the calendar plug-in: its codes (print file prefix
// "KAL2", working file prefix and project extension "KAL", download name
// "kalender") and the sender's country.

#include "plugin/common/engine/upluginapplicationsettings.h"

namespace pelvaro {

class TKalenderApplicationSettings : public TPluginApplicationSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TKalenderApplicationSettings"); }
    QString GetPluginExportPrefix() const override { return QStringLiteral("KAL2"); }
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
    QString GetPluginOnlineId() const override { return QStringLiteral("kalender"); }

    // The root as this class; raises "Invalid class typecast" for another one.
    static TKalenderApplicationSettings &Instance();

    // The sender's country the station handed over (it chooses the default
    // holiday set of new calendars); empty when none was given.
    QString Country;

protected:
    friend class TApplicationSettings;
    TKalenderApplicationSettings() = default;
};

} // namespace pelvaro
