/*
 * Reads an option and its values from an XML element, looks values up by key or text, and writes
 * the option back. Attributes it does not interpret travel through KeptAttributes from LoadFromXml
 * to SaveToXml. The lookups return pointers into m_values, which hold only until the values are
 * changed or reloaded.
 */
#include "uartikelauspraegung.h"
#include "uartikelxml.h"

#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

using ArtikelXml::Utf8;

void TArtikelAuspraegung::AddValue(const QString &key, const QString &text)
{
    m_values.push_back(TArtikelAuspraegungValue{key, text});
}

void TArtikelAuspraegung::Assign(const TArtikelAuspraegung *source)
{
    if (!source || source == this)
        return;
    Type = source->Type;
    Title = source->Title;
    Default = source->Default;
    KeptAttributes = source->KeptAttributes;
    m_values = source->m_values;
}

void TArtikelAuspraegung::LoadFromXml(const pugi::xml_node &node)
{
    Type = Utf8(node.attribute("type").value());
    const pugi::xml_attribute title = node.attribute("title");
    // Only a missing attribute falls back to the type; a title that is present but empty stays
    // empty.
    Title = title ? Utf8(title.value()) : Type;
    Default = Utf8(node.attribute("default").value());
    KeptAttributes.clear();
    for (const pugi::xml_attribute a : node.attributes()) {
        const QByteArray name(a.name());
        // These names must match the attributes read above. One left out here would be kept as
        // well and then written twice on saving.
        if (name != "type" && name != "title" && name != "default")
            KeptAttributes.append({name, QByteArray(a.value())});
    }
    m_values.clear();
    for (const pugi::xml_node child : node.children()) {
        // Comments and text between the elements are skipped. The element's name is not checked,
        // though saving writes each one as "value".
        if (child.type() != pugi::node_element)
            continue;
        AddValue(Utf8(child.attribute("type").value()), Utf8(child.child_value()));
    }
}

// Everything is appended, so the node should be a fresh element; filling one twice would duplicate
// its attributes and values.
void TArtikelAuspraegung::SaveToXml(pugi::xml_node &node) const
{
    node.append_attribute("type").set_value(Type.toUtf8().constData());
    node.append_attribute("title").set_value(Title.toUtf8().constData());
    // The lab's preselection is its own: kept as the file had it.
    if (!Default.isEmpty())
        node.append_attribute("default").set_value(Default.toUtf8().constData());
    for (const auto &[name, value] : KeptAttributes)
        node.append_attribute(name.constData()).set_value(value.constData());
    for (const auto &value : m_values) {
        pugi::xml_node child = node.append_child("value");
        child.append_attribute("type").set_value(value.Key.toUtf8().constData());
        child.text().set(value.Text.toUtf8().constData());
    }
}

const TArtikelAuspraegungValue *TArtikelAuspraegung::FindValue(const QString &key) const
{
    const TArtikelAuspraegungValue *found = nullptr;
    // The loop runs to the end so that a later match replaces an earlier one: with the keys "A"
    // and "a", either spelling finds the second.
    for (const auto &value : m_values) {
        if (value.Key.compare(key, Qt::CaseInsensitive) == 0)
            found = &value;
    }
    return found;
}

const TArtikelAuspraegungValue *TArtikelAuspraegung::FindValueByText(const QString &text, bool raiseIfMissing) const
{
    const TArtikelAuspraegungValue *found = nullptr;
    for (const auto &value : m_values) {
        if (value.Text.compare(text, Qt::CaseInsensitive) == 0)
            found = &value;
    }
    if (!found && raiseIfMissing)
        throw Exception(Format("AuspraegungValueBezeichnung %s not found", text));
    return found;
}

} // namespace pelvaro
