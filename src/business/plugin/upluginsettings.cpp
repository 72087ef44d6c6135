/*
 * Reads a plug-in's identity from the root element of its description and refuses to save.
 * LoadFromDirectory records the folder before it starts the inherited Load.
 */
#include "upluginsettings.h"

#include "business/settings/usystemsettings.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

TPluginSettings::TPluginSettings()
{
    m_loadOnConstruction = false;
}

TPluginSettings::~TPluginSettings() = default;

void TPluginSettings::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    Version = Attribute(root, QStringLiteral("version"));
    Id = RequireChildText(root, QStringLiteral("id"));
    Name = RequireChildText(root, QStringLiteral("name"));
    Description = ReadChildText(root, QStringLiteral("description"), QString(), false);
}

void TPluginSettings::Save()
{
    throw Exception(QStringLiteral("TPluginSettings.Save: Unsupported Method"));
}

void TPluginSettings::LoadFromDirectory(const QString &folder)
{
    // "/a/b" becomes "/a/b/", while an empty folder stays empty instead of turning into the root
    // "/".
    m_directory = folder;
    if (!m_directory.isEmpty() && !m_directory.endsWith(u'/'))
        m_directory += u'/';
    Load();
}

void TPluginSettings::AssignFromSystemPlugin(const TSystemSettingsPlugin &entry)
{
    // Version and Description keep their values; the entry supplies just these two.
    Id = entry.Name;
    Name = entry.Title;
}

} // namespace pelvaro
