#pragma once

// The data-disc plug-in's settings root: the station's three shared settings
// files read with the core's classes, the plug-in's description file, its
// folders below <program folder>/plugins/morvena, its entry in the dealer's
// settings (working directory, order counter, the protocol option) and the
// order counter itself. Created once per load of the library, at its first run.

#include "business/settings/uapplicationsettings.h"

#include <memory>

namespace pelvaro {

class TMorvenaPluginSettings;
class TPluginConcreteUserSettings;

class TMorvenaApplicationSettings : public TApplicationSettings
{
public:
    ~TMorvenaApplicationSettings() override;

    QString ClassName() const override { return QStringLiteral("TMorvenaApplicationSettings"); }
    std::unique_ptr<TUserSettings> UserSettingsClass() const override;
    std::unique_ptr<TSystemSettings> SystemSettingsClass() const override;
    std::unique_ptr<TVersionSettings> VersionSettingsClass() const override;
    // Raises "TMorvenaApplicationSettings Unsupported Method GetAuftragDscWriterClass".
    TAuftragDscWriterFactory GetAuftragDscWriterClass() const override;

    // Raises "TApplicationSettings.Instance: Not yet initialized" before creation.
    static TMorvenaApplicationSettings &Instance();

    TUserSettings &GetUserSettings() const { return UserSettings(); }
    TSystemSettings &GetSystemSettings() const { return SystemSettings(); }
    TMorvenaPluginSettings &PluginSettings() const { return *m_pluginSettings; }

    // The folder of the library this code is linked into, unless a test set
    // another; no trailing separator.
    static QString GetPluginDir();
    static void SetPluginDirOverride(const QString &folder); // empty restores it
    QString GetTempDir() const;         // <plugin>/temp
    QString GetExportDir() const;       // <plugin>/temp/export
    QString GetHeaderImageFile() const; // <plugin>/zlt.jpg

    // The plug-in's entry in the dealer's settings, keyed by the description
    // file's id; created with its working directory and saved on first use.
    TPluginConcreteUserSettings *GetPluginUserSettings();
    // The station's working directory text, a separator and "plugins/morvena".
    void InitWorkingDirectory(TPluginConcreteUserSettings &entry);
    // The next order number: the entry's last number, else the first line of
    // "morvena.dat" in the plug-in folder (read, never written), else 0; plus
    // one, kept in the entry. A line that is no number raises the conversion error.
    int NextOrderNumber();

    // The option that says whether the order protocol is printed.
    static QString PrintingOption() { return QStringLiteral("zlt.auftragspositionen.printing"); }

protected:
    friend class TApplicationSettings;
    TMorvenaApplicationSettings();
    void Initialize() override;

private:
    std::unique_ptr<TMorvenaPluginSettings> m_pluginSettings;
};

} // namespace pelvaro
