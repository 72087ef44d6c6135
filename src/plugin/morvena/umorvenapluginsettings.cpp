/*
 * Turns the plug-in's description XML into a header article number and a list of print formats,
 * and finds a format by its name. Loading replaces the list as a whole, and lookups hand out
 * references into it, so a reference must not be kept across another load.
 */
#include "umorvenapluginsettings.h"

#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

void TMorvenaPluginSettings::LoadFromXml(pugi::xml_document &doc)
{
    TPluginSettings::LoadFromXml(doc);
    const pugi::xml_node root = doc.document_element();
    ArtikelNr = RequireChildText(root, QStringLiteral("artikelnr"));
    const pugi::xml_node formats = RequireChild(root, QStringLiteral("formats"));
    // Formats gather here first, so an exception on a bad element leaves m_formats as it was;
    // ArtikelNr has been overwritten by then.
    std::vector<std::unique_ptr<TMorvenFormat>> loaded;
    for (pugi::xml_node node = formats.first_child(); node; node = node.next_sibling()) {
        // Comments and text between the elements are no formats.
        if (node.type() != pugi::node_element)
            continue;
        if (!node.attribute("name") || !node.attribute("number"))
            throw Exception(Format("Format element %s needs the attributes name and number", NodeName(node)));
        auto format = std::make_unique<TMorvenFormat>();
        format->Name = Attribute(node, QStringLiteral("name"));
        format->Number = StrToInt32(Attribute(node, QStringLiteral("number")));
        QString text;
        if (OptionalChildText(node, QStringLiteral("defaultoberflaeche"), text))
            format->DefaultOberflaeche = TMorvenOberflaeche::FromText(text);
        // "artikelnr" without an attribute: the format's article; with
        // oberflaeche="glanz" (etc.): its article in that surface.
        for (pugi::xml_node nr = node.child("artikelnr"); nr; nr = nr.next_sibling("artikelnr")) {
            // The first non-empty number without a surface wins, while a repeated surface takes
            // its last one. An empty oberflaeche attribute files the number under -1.
            const QString number = QString::fromUtf8(nr.text().get()).trimmed();
            if (const pugi::xml_attribute surface = nr.attribute("oberflaeche"))
                format->ArtikelNrOberflaeche[TMorvenOberflaeche::FromText(QString::fromUtf8(surface.value()))
                                                ->GetValue()] = number;
            else if (format->ArtikelNr.isEmpty())
                format->ArtikelNr = number;
        }
        loaded.push_back(std::move(format));
    }
    m_formats = std::move(loaded);
}

const TMorvenFormat &TMorvenaPluginSettings::FindFormat(const QString &name) const
{
    // A linear search in file order, so of two names differing only in case the earlier one is
    // found.
    for (const auto &format : m_formats)
        if (format->Name.compare(name, Qt::CaseInsensitive) == 0)
            return *format;
    throw Exception(Format("Format %s not found in list", name));
}

} // namespace pelvaro
