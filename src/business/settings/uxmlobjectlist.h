#pragma once

// An owning list of objects that read and write themselves as XML elements.

#include <QString>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class IXmlObject
{
public:
    virtual ~IXmlObject() = default;
    // A fresh, empty object of the same class (the list's "create from the class").
    virtual std::unique_ptr<IXmlObject> NewObject() const = 0;
    virtual QString ClassName() const = 0;

    virtual void SaveToXml(const pugi::xml_node &node) const = 0;
    virtual void LoadFromXml(const pugi::xml_node &node) = 0;
    // Creates the owned members; constructors call it too.
    virtual void Initialize() = 0;
    // Copies another object of the same class.
    virtual void Assign(const IXmlObject &other) = 0;
    virtual bool Equals(const IXmlObject &other) const = 0;
};

class TXmlObjectList
{
public:
    // prototype: an object of the item class; new items are made by its NewObject.
    explicit TXmlObjectList(std::unique_ptr<IXmlObject> prototype);
    ~TXmlObjectList();

    virtual QString ClassName() const { return QStringLiteral("TXmlObjectList"); }

    // Reads one item per child element (comments skipped; with a name, only
    // children of that name ignoring case). Without append the list is emptied
    // first. Errors: "%s.Load"; items read before stay.
    void LoadFromXml(const pugi::xml_node &node, const QString &itemName, bool append = false);
    // Removes every child of the element, then writes one child per item.
    // Errors: "%s.Save: ObjectNodeName = %s".
    void SaveToXml(const pugi::xml_node &node, const QString &itemName) const;
    void Assign(const TXmlObjectList &other);
    bool Equals(const TXmlObjectList &other) const;

    int Count() const { return static_cast<int>(m_items.size()); }
    IXmlObject *Item(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    template <class T>
    T *ItemAs(int index) const
    {
        return dynamic_cast<T *>(Item(index));
    }
    IXmlObject *Add(std::unique_ptr<IXmlObject> item);
    void Delete(int index);
    void Clear() { m_items.clear(); }

private:
    std::unique_ptr<IXmlObject> m_prototype;
    std::vector<std::unique_ptr<IXmlObject>> m_items;
};

} // namespace pelvaro
