#pragma once

// The station edition of the settings root: its own classes for the three
// settings files, typed access to them, and the matching of the configured
// drives to the system's drive types.

#include "uapplicationsettings.h"

namespace pelvaro {

class TKioskUserSettings;
class TKioskSystemSettings;
class TKioskVersionSettings;

class TKioskApplicationSettings : public TApplicationSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TKioskApplicationSettings"); }

    std::unique_ptr<TUserSettings> UserSettingsClass() const override;
    std::unique_ptr<TSystemSettings> SystemSettingsClass() const override;
    std::unique_ptr<TVersionSettings> VersionSettingsClass() const override;
    // The station's description writer (TAuftragDscWriterKiosk).
    TAuftragDscWriterFactory GetAuftragDscWriterClass() const override;

    // The root as this class; raises "Invalid class typecast" when it is another.
    static TKioskApplicationSettings &Instance();

    TKioskUserSettings &GetUserSettings() const;
    TKioskSystemSettings &GetSystemSettings() const;
    TKioskVersionSettings &GetVersionSettings() const;
    void SaveUserSettings();

protected:
    friend class TApplicationSettings;
    TKioskApplicationSettings() = default;
    void Initialize() override;
};

} // namespace pelvaro
