#pragma once

// An option of an article (for instance the automatic correction) with its values.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TArtikelAuspraegungValue
{
public:
    QString Key;  // XML "type" of the value element
    QString Text; // display text
};

class TArtikelAuspraegung
{
public:
    QString Type;    // key of the option
    QString Title;   // caption; the type when the file gives none
    QString Default; // key of the preselected value
    // Attributes of the element the station does not know; saved back unchanged.
    QList<QPair<QByteArray, QByteArray>> KeptAttributes;

    void AddValue(const QString &key, const QString &text);
    void Assign(const TArtikelAuspraegung *source);
    // Reads one option element: "type", "title", "default", one value per child element.
    void LoadFromXml(const pugi::xml_node &node);
    // Writes "type", "title" and one "value" child per value (the default is not written).
    void SaveToXml(pugi::xml_node &node) const;

    // The value whose key equals the text ignoring case; the last one when several
    // match; nullptr when none.
    const TArtikelAuspraegungValue *FindValue(const QString &key) const;
    // The same on the display text; raises "AuspraegungValueBezeichnung %s not found"
    // when nothing matches and raiseIfMissing is set.
    const TArtikelAuspraegungValue *FindValueByText(const QString &text, bool raiseIfMissing) const;

    const std::vector<TArtikelAuspraegungValue> &Values() const { return m_values; }

private:
    std::vector<TArtikelAuspraegungValue> m_values;
};

} // namespace pelvaro
