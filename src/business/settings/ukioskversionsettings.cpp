/*
 * Fills the base version settings first and then four switches from the required "config" element.
 * Upgrade works on the XML document alone and leaves the fields untouched, so what it adds reaches
 * an object only through a later load.
 */
#include "ukioskversionsettings.h"

#include <pugixml.hpp>

namespace pelvaro {

TKioskVersionSettings::TKioskVersionSettings()
{
    ApplicationName = QStringLiteral("Pelvaro");
}

void TKioskVersionSettings::LoadFromXml(pugi::xml_document &doc)
{
    TVersionSettings::LoadFromXml(doc);
    const pugi::xml_node config = RequireChild(doc.document_element(), QStringLiteral("config"));
    Configuration.Dealer = StrToBool(ReadChildText(config, QStringLiteral("dealer"), QString(), false));
    Configuration.Articles = StrToBool(ReadChildText(config, QStringLiteral("articles"), QString(), false));
    Configuration.System = StrToBool(ReadChildText(config, QStringLiteral("system"), QString(), false));
    Configuration.Communication = StrToBool(ReadChildText(config, QStringLiteral("communication"), QString(), false));
}

void TKioskVersionSettings::Upgrade(pugi::xml_document &doc, bool &changed)
{
    changed = false;
    const pugi::xml_node root = doc.document_element();
    const QString version = Attribute(root, QStringLiteral("version"));
    // Versions are compared as text, which equals date order for eight-digit values: "20041231" is
    // upgraded, "20050516" is not. Writing the new version at the end keeps a second run from
    // adding the element again.
    if (version.compare(QStringLiteral("20050516")) < 0) {
        const pugi::xml_node exportNode = AppendChildText(root, QStringLiteral("auftragexport"), QString());
        AppendChildText(exportNode, QStringLiteral("directory"), QStringLiteral("False"));
        SetAttribute(root, QStringLiteral("version"), QStringLiteral("20050516"));
        changed = true;
    }
}

} // namespace pelvaro
