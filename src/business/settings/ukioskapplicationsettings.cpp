/*
 * Feeds the station's own settings classes into the start-up of the base root and hands them out
 * again under their own types. The base keeps them as base class objects, so the typed getters go
 * through a checked cast.
 */
#include "ukioskapplicationsettings.h"

#include "ukiosksystemsettings.h"
#include "ukioskusersettings.h"
#include "ukioskversionsettings.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {
template <class T, class B>
T &checkedCast(B &object)
{
    // The pointer form gives null on a mismatch, which allows the program's own exception; a
    // reference cast would throw std::bad_cast.
    auto *typed = dynamic_cast<T *>(&object);
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}
} // namespace

std::unique_ptr<TUserSettings> TKioskApplicationSettings::UserSettingsClass() const
{
    return std::make_unique<TKioskUserSettings>();
}

std::unique_ptr<TSystemSettings> TKioskApplicationSettings::SystemSettingsClass() const
{
    return std::make_unique<TKioskSystemSettings>();
}

std::unique_ptr<TVersionSettings> TKioskApplicationSettings::VersionSettingsClass() const
{
    return std::make_unique<TKioskVersionSettings>();
}

void TKioskApplicationSettings::Initialize()
{
    // The base must run first: matching looks up the drive types named in the user settings in the
    // list of the system settings, so both must be loaded.
    TApplicationSettings::Initialize();
    GetUserSettings().UpdateDriveTypes(GetSystemSettings());
}

TKioskApplicationSettings &TKioskApplicationSettings::Instance()
{
    return checkedCast<TKioskApplicationSettings>(TApplicationSettings::Instance());
}

TKioskUserSettings &TKioskApplicationSettings::GetUserSettings() const
{
    return checkedCast<TKioskUserSettings>(UserSettings());
}

TKioskSystemSettings &TKioskApplicationSettings::GetSystemSettings() const
{
    return checkedCast<TKioskSystemSettings>(SystemSettings());
}

TKioskVersionSettings &TKioskApplicationSettings::GetVersionSettings() const
{
    return checkedCast<TKioskVersionSettings>(VersionSettings());
}

void TKioskApplicationSettings::SaveUserSettings()
{
    UserSettings().Save();
}

} // namespace pelvaro
