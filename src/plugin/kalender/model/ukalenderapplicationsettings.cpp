/*
 * Leads the calendar code to its settings root, its holidays and its country. Instance and
 * GetKalenderPluginSettings narrow the framework's objects by a checked cast. HolidaySettings and
 * HolidayCountry go to the root only when no test source is set.
 */
#include "ukalenderapplicationsettings.h"

#include "ukalenderpluginsettings.h"
#include "ukalenderprojektdefinition.h"
#include "ukalenderprojektpagelayoutupgradecontroller.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

// Not owned: the settings a test hands over must live until the source is set back to nullptr.
const TKalenderPluginSettings *g_testSettings = nullptr;
QString g_testCountry;

} // namespace

TKalenderApplicationSettings &TKalenderApplicationSettings::Instance()
{
    // Casting the address gives null for another class, so the caller gets this Exception and not
    // std::bad_cast.
    auto *typed = dynamic_cast<TKalenderApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

TKalenderPluginSettings &TKalenderApplicationSettings::GetKalenderPluginSettings() const
{
    auto *typed = dynamic_cast<TKalenderPluginSettings *>(&PluginSettings());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

std::unique_ptr<TPluginKatalogSettings> TKalenderApplicationSettings::PluginSettingsClass() const
{
    return std::make_unique<TKalenderPluginSettings>();
}

std::unique_ptr<TPluginProjektPageLayoutUpgradeController> TKalenderApplicationSettings::UpgradeControllerClass() const
{
    return std::make_unique<TKalenderProjektPageLayoutUpgradeController>();
}

std::unique_ptr<TPluginProjektDefinition> TKalenderApplicationSettings::ProjektDefinitionClass() const
{
    return std::make_unique<TKalenderProjektDefinition>();
}

const TKalenderPluginSettings &TKalenderApplicationSettings::HolidaySettings()
{
    if (g_testSettings)
        return *g_testSettings;
    return Instance().GetKalenderPluginSettings();
}

QString TKalenderApplicationSettings::HolidayCountry()
{
    // The settings pointer alone picks the source. With test settings and an empty test country
    // the result is "A" without asking the root; a test country given with nullptr is ignored.
    const QString country = g_testSettings ? g_testCountry : Instance().Country;
    return country.isEmpty() ? QStringLiteral("A") : country;
}

void TKalenderApplicationSettings::SetHolidaySourceForTests(const TKalenderPluginSettings *settings,
                                                            const QString &country)
{
    g_testSettings = settings;
    g_testCountry = country;
}

} // namespace pelvaro
