/*
 * Fills the version settings from the root element of an XML document and refuses to write them
 * back. LoadFromXml assigns straight into the live members, so an exception part way leaves the
 * values read before it in place.
 */
#include "uversionsettings.h"

#include "uhaendler.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

// The object exists from construction on, so Zentrale() can dereference the pointer without a
// check.
TVersionSettings::TVersionSettings() : m_zentrale(std::make_unique<TZentrale>()) {}

// Defaulted here because deleting through unique_ptr needs the complete TZentrale, which the
// header only forward declares.
TVersionSettings::~TVersionSettings() = default;

void TVersionSettings::Save()
{
    throw Exception(QStringLiteral("TVersionSettings.Save: Unsupported Method"));
}

void TVersionSettings::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    Version = StrToInt32(Attribute(root, QStringLiteral("version")));

    // The loop below appends, so loading twice without this would list the countries twice.
    Countries.clear();
    if (const pugi::xml_node countries = root.child("countries"))
        for (pugi::xml_node c = countries.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                Countries << NodeText(c);

    OptionalChildText(root, QStringLiteral("appname"), ApplicationName);
    Distribution = RequireChildText(root, QStringLiteral("distribution"));

    const pugi::xml_node dealer = RequireChild(root, QStringLiteral("dealer"));
    m_zentrale->Id = StrToInt32(RequireChildText(dealer, QStringLiteral("id")));
    m_zentrale->Name = RequireChildText(dealer, QStringLiteral("name"));
    m_zentrale->Homepage = ReadChildText(dealer, QStringLiteral("homepage"), QString(), false);

    // Only "on", in any case, gives true; other text such as "yes" gives false without an error.
    Bon = RequireChildText(root, QStringLiteral("bon")).compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0;

    // Reset first, as a missing element must not keep the value of an earlier load.
    ImageCutter = false;
    if (const pugi::xml_node cutter = root.child("imagecutter"))
        ImageCutter = StrToBool(Attribute(cutter, QStringLiteral("active")));

    const pugi::xml_node exportNode = RequireChild(root, QStringLiteral("auftragexport"));
    AuftragExport.Directory = StrToBool(RequireChildText(exportNode, QStringLiteral("directory")));
    QString text;
    if (OptionalChildText(exportNode, QStringLiteral("individualization"), text))
        AuftragExport.Individualization = StrToBool(text);
}

} // namespace pelvaro
