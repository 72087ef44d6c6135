#pragma once

// The exact numbers of a layout area (or of a page) as a list of typed
// properties: what the property dialog shows and what it hands back changed.

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TSystemSettings;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
enum class TPluginProjektPageLayoutSideType;

enum TPluginProjektPageLayoutPropertyType : std::uint8_t {
    ptAreaType = 0, ptAreaLeft = 1, ptAreaTop = 2, ptAreaWidth = 3, ptAreaHeight = 4, ptAreaRotation = 5,
    ptImageLeft = 6, ptImageTop = 7, ptImageWidth = 8, ptImageHeight = 9, ptImageQuality = 10,
    ptImageAutoCorrection = 11, ptLayoutId = 12, ptLayoutName = 13,
};

class TPluginProjektPageLayoutPropertyDescription
{
public:
    TPluginProjektPageLayoutPropertyDescription(std::uint8_t type, const QVariant &value, bool readOnly)
        : PropertyType(type), Value(value), ReadOnly(readOnly)
    {
    }
    // "Bereich.Links", ... for the type; empty for an unknown one.
    static QString TypeName(std::uint8_t type);

    std::uint8_t PropertyType;
    QVariant Value;
    bool ReadOnly;
    bool Changed = false;
};

class TPluginProjektPageLayoutPropertyDeskriptor
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutPropertyDeskriptor"); }
    // The quality class ("Bild.Qualität") comes from the given system settings,
    // else from the station's; it is left out when the picture cannot be read.
    void DescribeArea(const TPluginProjektPageLayoutArea &modelArea, const TSystemSettings *systemSettings = nullptr);
    void DescribePage(const TPluginProjektPageLayout &pageLayout, TPluginProjektPageLayoutSideType side,
                      const TPluginProjektDefinition *definition);
    TPluginProjektPageLayoutPropertyDescription &AddProperty(std::uint8_t type, const QVariant &value, bool readOnly);
    // Raises "%s.FindProperty: PropertyDescription for type %d not found".
    TPluginProjektPageLayoutPropertyDescription &FindProperty(std::uint8_t type);

    const std::vector<std::unique_ptr<TPluginProjektPageLayoutPropertyDescription>> &Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<std::unique_ptr<TPluginProjektPageLayoutPropertyDescription>> m_items;
};

} // namespace pelvaro
