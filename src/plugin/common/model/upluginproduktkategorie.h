#pragma once

// One product category of a design plug-in's catalogue: a plain category made
// from a template folder, or a combination of other categories (a cover and
// inner pages). Its id names the category's working sub-folders and its
// template names a folder below "vorlagen", so both must be one plain folder name.

#include <QString>
#include <QStringList>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TPluginProduktKategorie
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProduktKategorie"); }
    // Failures become "%s.LoadFromXml".
    void LoadFromXml(const pugi::xml_node &node);
    bool IsCombination() const { return !Contains.isEmpty(); }

    QString Id;
    QString Title;
    QString Template;
    QStringList Contains;
    bool Standalone = true;
    QString BorderSet;
    QString PluginExportPrefix;
    bool IgnoreEmptyPages = false;
};

} // namespace pelvaro
