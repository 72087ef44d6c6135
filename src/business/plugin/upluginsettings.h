#pragma once

// The identity of an installed plug-in as the station reads it from the
// plug-in's description file "system.zip" in its folder: version, id, name and
// description. The products the plug-in describes are the plug-in's own
// business; the station never reads nor writes them.

#include "business/settings/usettings.h"

#include <QString>

namespace pelvaro {

struct TSystemSettingsPlugin;

class TPluginSettings : public TSettings
{
public:
    TPluginSettings();
    ~TPluginSettings() override;

    QString ClassName() const override { return QStringLiteral("TPluginSettings"); }
    QString FileName() const override { return QStringLiteral("system.zip"); }
    // The folder given to LoadFromDirectory, with a trailing separator.
    QString GetDirectory() const override { return m_directory; }
    void LoadFromXml(pugi::xml_document &doc) override;
    // The station never writes it: "TPluginSettings.Save: Unsupported Method".
    void Save() override;

    // Loads "system.zip" of the folder.
    void LoadFromDirectory(const QString &folder);
    // Id and name of a plug-in the system settings list but that is not installed.
    void AssignFromSystemPlugin(const TSystemSettingsPlugin &entry);

    QString Version;
    QString Id;
    QString Name;
    QString Description;

private:
    QString m_directory;
};

} // namespace pelvaro
