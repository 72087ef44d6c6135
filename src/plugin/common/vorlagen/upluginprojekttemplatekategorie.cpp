/*
 * Carries a category's two strings to and from the attributes of an XML node that the caller
 * supplies, and copies or compares them as a pair. A further field would have to be added to all
 * four methods, or it would be lost on saving or ignored by Equals.
 */
#include "upluginprojekttemplatekategorie.h"

#include "business/settings/usettings.h"

#include <pugixml.hpp>

namespace pelvaro {

void TPluginProjektTemplateKategorie::LoadFromXml(const pugi::xml_node &node)
{
    Id = TSettings::Attribute(node, QStringLiteral("id"));
    Title = TSettings::Attribute(node, QStringLiteral("title"));
}

void TPluginProjektTemplateKategorie::SaveToXml(pugi::xml_node &node) const
{
    TSettings::SetAttribute(node, QStringLiteral("id"), Id);
    TSettings::SetAttribute(node, QStringLiteral("title"), Title);
}

void TPluginProjektTemplateKategorie::Assign(const TPluginProjektTemplateKategorie &other)
{
    Id = other.Id;
    Title = other.Title;
}

bool TPluginProjektTemplateKategorie::Equals(const TPluginProjektTemplateKategorie &other) const
{
    return Id == other.Id && Title == other.Title;
}

} // namespace pelvaro
