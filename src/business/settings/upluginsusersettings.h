#pragma once

// The design plug-ins' part of the user settings: one entry per plug-in with
// its working directory, plus the advanced mode and the file explorer settings.
// Reference copies hold the state of the last load or save, so a plug-in can
// tell whether its settings changed.

#include "uworkingdirectory.h"
#include "uxmlobjectlist.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginConcreteUserSettings : public IXmlObject
{
public:
    TPluginConcreteUserSettings() { Initialize(); }

    std::unique_ptr<IXmlObject> NewObject() const override;
    QString ClassName() const override { return QStringLiteral("TPluginConcreteUserSettings"); }
    void SaveToXml(const pugi::xml_node &node) const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void Initialize() override;
    void Assign(const IXmlObject &other) override;
    bool Equals(const IXmlObject &other) const override;

    QString Id;
    TWorkingDirectoryUserSettings WorkingDirectory;
    int LastProjectNumber = 0;
    QDateTime UpdatedProjectTemplateDefinition; // null = never
    // name=value pairs: a pair with an empty value is not kept, a repeated name
    // overwrites the earlier value.
    QStringList Options;

    QString OptionValue(const QString &name) const;
    void SetOption(const QString &name, const QString &value);
};

struct TPluginsUserSettingsAdvancedMode
{
    bool Active = false;
    bool GridActive = true;
    bool GridVisible = true;
    bool ImageAreaSeparation = false;

    void Assign(const TPluginsUserSettingsAdvancedMode &o) { *this = o; }
    bool operator==(const TPluginsUserSettingsAdvancedMode &) const = default;
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;
};

struct TPluginsUserSettingsExplorer
{
    std::uint8_t Sorting = 0;       // 0 file name, 1 file date, 2 EXIF capture date
    std::uint8_t Display = 1;       // 0 small, 1 medium, 2 large thumbnails, 3 details
    std::uint8_t SortDirection = 0; // 0 ascending, 1 descending
    bool PreviewOnHover = true;
    bool ImageSelectionSynchronization = true;

    void Assign(const TPluginsUserSettingsExplorer &o) { *this = o; }
    bool operator==(const TPluginsUserSettingsExplorer &) const = default;
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;
};

class TPluginsUserSettings
{
public:
    TPluginsUserSettings();
    ~TPluginsUserSettings();

    QString ClassName() const { return QStringLiteral("TPluginsUserSettings"); }

    // The list takes ownership.
    TPluginConcreteUserSettings *Add(std::unique_ptr<TPluginConcreteUserSettings> entry);
    // First entry whose id equals ignoring case, or nullptr.
    TPluginConcreteUserSettings *FindPluginSetting(const QString &id) const;
    // Raises "%s.GetPluginSetting: Pluginsetting for id %s not found".
    TPluginConcreteUserSettings *GetPluginSetting(const QString &id) const;
    bool HasPluginSetting(const QString &id) const { return FindPluginSetting(id) != nullptr; }
    int Count() const { return m_entries.Count(); }
    TPluginConcreteUserSettings *Entry(int index) const { return m_entries.ItemAs<TPluginConcreteUserSettings>(index); }

    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node);
    void ResetModified();
    // Something differs from the state of the last load or save, or Modified is set.
    bool IsModified() const;
    // Makes the settings count as changed until the next load or save.
    bool Modified = false;

    TPluginsUserSettingsAdvancedMode AdvancedMode;
    TPluginsUserSettingsExplorer Explorer;

private:
    TXmlObjectList m_entries;
    TXmlObjectList m_referenceEntries;
    TPluginsUserSettingsAdvancedMode m_referenceAdvancedMode;
    TPluginsUserSettingsExplorer m_referenceExplorer;
};

} // namespace pelvaro
