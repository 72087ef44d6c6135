#pragma once

// The settings root of the calendar plug-in: its codes (print file prefix
// "KAL2", working file prefix and project extension "KAL", download name
// "kalender"), its own description file with the holidays, its definition and
// upgrade classes, and the sender's country.

#include "plugin/common/engine/upluginapplicationsettings.h"

namespace pelvaro {

class TKalenderPluginSettings;

class TKalenderApplicationSettings : public TPluginApplicationSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TKalenderApplicationSettings"); }
    QString GetPluginExportPrefix() const override { return QStringLiteral("KAL2"); }
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
    QString GetPluginOnlineId() const override { return QStringLiteral("kalender"); }
    std::unique_ptr<TPluginKatalogSettings> PluginSettingsClass() const override;
    std::unique_ptr<TPluginProjektPageLayoutUpgradeController> UpgradeControllerClass() const override;
    std::unique_ptr<TPluginProjektDefinition> ProjektDefinitionClass() const override;

    // The root as this class; raises "Invalid class typecast" for another one.
    static TKalenderApplicationSettings &Instance();
    // Its description file as the calendar's; raises "Invalid class typecast".
    TKalenderPluginSettings &GetKalenderPluginSettings() const;

    // The holidays every calendar definition, upgrade and drawing of the run
    // reads: the root's description file, or what a test set.
    static const TKalenderPluginSettings &HolidaySettings();
    // The country whose default holiday set a new or old calendar gets: the
    // sender's country, "A" when the station gave none.
    static QString HolidayCountry();
    // Tests without a root: the holidays and the country to use (nullptr: the root's).
    static void SetHolidaySourceForTests(const TKalenderPluginSettings *settings, const QString &country = QString());

    // The sender's country the station handed over; empty when none was given.
    QString Country;

protected:
    friend class TApplicationSettings;
    TKalenderApplicationSettings() = default;
};

} // namespace pelvaro
