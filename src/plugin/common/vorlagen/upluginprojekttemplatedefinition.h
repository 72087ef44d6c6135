#pragma once

// One package the lab offers in its template catalogue: what the tile shows
// and what a download needs (id, size, version).

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace pugi {
class xml_node;
}

namespace pelvaro {

enum class TPluginProjektTemplateVisibility { All = 0, Deprecated = 1, None = 2 };

class TPluginProjektTemplateDefinition
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektTemplateDefinition"); }

    // Every child but "infourl" must be present; a missing one, a "size" or
    // "pages" that is no whole number or a release date that does not parse
    // raises "TPluginProjektTemplateDefinition.Load". An unknown visibility text
    // leaves the value as it is.
    void LoadFromXml(const pugi::xml_node &node);
    // Attributes "id", "title", then the children in the catalogue's order;
    // errors raise "TPluginProjektTemplateDefinition.Save".
    void SaveToXml(pugi::xml_node &node) const;
    // Copies (and compares) everything but size and pages.
    void Assign(const TPluginProjektTemplateDefinition &other);
    bool Equals(const TPluginProjektTemplateDefinition &other) const;

    static QString VisibilityText(TPluginProjektTemplateVisibility visibility);

    QString Id;
    QString Title;
    QString PreviewImage;   // relative to the project-templates folder
    std::int64_t Size = 0;  // bytes of the download
    int Pages = 0;
    QDateTime ReleaseDate;
    QString ProduktKategorie;
    QString InfoUrl;
    QString Category;
    QString Version;
    TPluginProjektTemplateVisibility Visibility = TPluginProjektTemplateVisibility::All;
};

} // namespace pelvaro
