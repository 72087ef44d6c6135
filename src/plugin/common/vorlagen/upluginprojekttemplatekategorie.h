#pragma once

// One theme category ("Themenbereich") of the lab's template catalogue.

#include <QString>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TPluginProjektTemplateKategorie
{
public:
    TPluginProjektTemplateKategorie() = default;
    TPluginProjektTemplateKategorie(QString id, QString title) : Id(std::move(id)), Title(std::move(title)) {}

    QString ClassName() const { return QStringLiteral("TPluginProjektTemplateKategorie"); }

    // The attributes "id" and "title".
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(pugi::xml_node &node) const;
    void Assign(const TPluginProjektTemplateKategorie &other);
    bool Equals(const TPluginProjektTemplateKategorie &other) const;

    QString Id;
    QString Title;
};

} // namespace pelvaro
