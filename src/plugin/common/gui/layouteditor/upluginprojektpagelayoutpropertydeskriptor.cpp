/*
 * Builds a list of typed properties, each marked read-only or not, from a layout area or from one
 * side of a page. DescribeArea and DescribePage append through AddProperty and clear nothing, so
 * describing twice on one object leaves duplicates, of which FindProperty returns the first.
 * Several properties are added only under conditions, so which types are present depends on what
 * was described.
 */
#include "upluginprojektpagelayoutpropertydeskriptor.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

QString TPluginProjektPageLayoutPropertyDescription::TypeName(std::uint8_t type)
{
    // Indexed by the type's number, so the order here has to follow the numbering of the property
    // types; a number past the end gives an empty string.
    static const char *const names[] = {
        "Bereich.Typ", "Bereich.Links", "Bereich.Oben", "Bereich.Breite", "Bereich.Höhe", "Bereich.Drehung",
        "Bild.Links", "Bild.Oben", "Bild.Breite", "Bild.Höhe", "Bild.Qualität", "Bild.ServerAutokorrektur",
        "Layout.Id", "Layout.Name",
    };
    return type < std::size(names) ? QString::fromUtf8(names[type]) : QString();
}

TPluginProjektPageLayoutPropertyDescription &TPluginProjektPageLayoutPropertyDeskriptor::AddProperty(std::uint8_t type,
                                                                                                     const QVariant &value,
                                                                                                     bool readOnly)
{
    // Each item has its own heap allocation, so the reference returned stays valid while the list
    // grows.
    m_items.push_back(std::make_unique<TPluginProjektPageLayoutPropertyDescription>(type, value, readOnly));
    return *m_items.back();
}

// Searches from the front and throws when the type is absent; optional ones such as ptImageQuality
// may well be, so a caller has to allow for that.
TPluginProjektPageLayoutPropertyDescription &TPluginProjektPageLayoutPropertyDeskriptor::FindProperty(std::uint8_t type)
{
    for (auto &d : m_items)
        if (d->PropertyType == type)
            return *d;
    throw Exception(Format("%s.FindProperty: PropertyDescription for type %d not found", ClassName(), int(type)));
}

void TPluginProjektPageLayoutPropertyDeskriptor::DescribeArea(const TPluginProjektPageLayoutArea &area,
                                                              const TSystemSettings *systemSettings)
{
    // Whatever is not a text area is labelled an image area here; the image properties below
    // depend on a cast of their own.
    const bool text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(&area) != nullptr;
    AddProperty(ptAreaType, text ? QStringLiteral("Textbereich") : QStringLiteral("Bildbereich"), true);
    AddProperty(ptAreaLeft, area.Left, false);
    AddProperty(ptAreaTop, area.Top, false);
    AddProperty(ptAreaWidth, area.Width, false);
    AddProperty(ptAreaHeight, area.Height, false);
    AddProperty(ptAreaRotation, area.Rotation, false);
    const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area);
    // An image area without content or file name gets the geometry alone.
    if (image && image->HasContent() && !image->FileName.isEmpty()) {
        AddProperty(ptImageLeft, image->ImageLeft, true);
        AddProperty(ptImageTop, image->ImageTop, true);
        AddProperty(ptImageWidth, image->ImageSize.Width(), true);
        AddProperty(ptImageHeight, image->ImageSize.Height(), true);
        const TSystemSettings *system = systemSettings;
        // Settings passed in take precedence; the application's own are used only if their
        // instance already exists.
        if (!system && TApplicationSettings::HasInstance())
            system = &TApplicationSettings::Instance().SystemSettings();
        // Without qualities to match, the image file is not opened at all.
        if (system && !system->ImageQualities.empty()) {
            // A file that cannot be read costs only the quality entry: the failure is logged and
            // the correction setting below is still added. A size that matches no quality adds no
            // entry and no log line.
            try {
                TImageResolutionReader reader;
                reader.Read(image->FileName);
                if (const TSystemSettingsImageQuality *quality =
                        system->FindImageQuality(reader.Width(), reader.Height()))
                    AddProperty(ptImageQuality, quality->Title, true);
            } catch (const std::exception &e) {
                LogWarning(Format("%s.DescribeArea: no quality for %s: %s", ClassName(), image->FileName,
                                  ExceptionMessage(e)));
            }
        }
        AddProperty(ptImageAutoCorrection, image->Correction ? QStringLiteral("Ein") : QStringLiteral("Aus"), false);
    }
}

void TPluginProjektPageLayoutPropertyDeskriptor::DescribePage(const TPluginProjektPageLayout &pageLayout,
                                                              TPluginProjektPageLayoutSideType side,
                                                              const TPluginProjektDefinition *definition)
{
    const TPluginProjektPageLayoutSide *s = pageLayout.GetSide(side);
    // A side that is not there still yields a layout id entry, with an empty value.
    const QString id = s ? s->LayoutId : QString();
    AddProperty(ptLayoutId, id, true);
    if (definition)
        if (const TPluginProjektPageLayout *known = definition->FindPageLayout(id))
            AddProperty(ptLayoutName, known->Name, true);
}

} // namespace pelvaro
