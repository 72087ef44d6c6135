/*
 * Holds objects in the order of their XML elements and loads, saves, copies and compares them
 * without knowing their class. A new item is initialized, then filled, and joins the list only
 * after that, so a failure leaves no half-read item behind.
 */
#include "uxmlobjectlist.h"

#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

TXmlObjectList::TXmlObjectList(std::unique_ptr<IXmlObject> prototype) : m_prototype(std::move(prototype)) {}

TXmlObjectList::~TXmlObjectList() = default;

// Takes ownership. The returned pointer survives growth of the list, since only the owning
// pointers move, and ends with the item's removal.
IXmlObject *TXmlObjectList::Add(std::unique_ptr<IXmlObject> item)
{
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

// The index must lie between 0 and Count() - 1, as erase does not check it; later items move down
// by one.
void TXmlObjectList::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

void TXmlObjectList::LoadFromXml(const pugi::xml_node &node, const QString &itemName, bool append)
{
    PELVARO_TRY
    {
        if (!append)
            m_items.clear();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            // An empty name accepts every element.
            if (!itemName.isEmpty()
                && QString::fromUtf8(child.name()).compare(itemName, Qt::CaseInsensitive) != 0)
                continue;
            std::unique_ptr<IXmlObject> item = m_prototype->NewObject();
            item->Initialize();
            item->LoadFromXml(child);
            m_items.push_back(std::move(item));
        }
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

// The node is copied because its changing methods are not const; the copy is a handle to the same
// element. Attributes of the element stay.
void TXmlObjectList::SaveToXml(const pugi::xml_node &node, const QString &itemName) const
{
    PELVARO_TRY
    {
        pugi::xml_node n = node;
        while (n.first_child())
            n.remove_child(n.first_child());
        const QByteArray name = itemName.toUtf8();
        for (const auto &item : m_items)
            item->SaveToXml(n.append_child(name.constData()));
    }
    PELVARO_RETHROW("%s.Save: ObjectNodeName = %s", ClassName(), itemName)
}

void TXmlObjectList::Assign(const TXmlObjectList &other)
{
    // Clearing would otherwise destroy the source before it is read.
    if (&other == this)
        return;
    PELVARO_TRY
    {
        m_items.clear();
        for (const auto &source : other.m_items) {
            // Made by the source item, not by this list's prototype, so the copy has the source's
            // class.
            std::unique_ptr<IXmlObject> item = source->NewObject();
            item->Initialize();
            item->Assign(*source);
            m_items.push_back(std::move(item));
        }
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

// Order counts: the same items in another sequence are unequal.
bool TXmlObjectList::Equals(const TXmlObjectList &other) const
{
    if (m_items.size() != other.m_items.size())
        return false;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i]->Equals(*other.m_items[i]))
            return false;
    return true;
}

} // namespace pelvaro
