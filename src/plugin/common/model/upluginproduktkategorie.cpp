/*
 * Reads one product category from its XML node and then checks the values against each other. The
 * checks come last because they need the finished members, so a refused category is left filled in
 * and should be thrown away by its caller.
 */
#include "upluginproduktkategorie.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

// The contained ids are split at commas and not trimmed: "a,b" gives "a" and "b", while "a, b"
// gives "a" and " b". Contains has to be filled before the template check, because IsCombination
// looks at it.
void TPluginProduktKategorie::LoadFromXml(const pugi::xml_node &node)
{
    PELVARO_TRY
    {
        Id = V::Attribute(node, "id");
        Title = V::Text(node);
        Template = V::Attribute(node, "template");
        const QString contains = V::Attribute(node, "contains");
        Contains = contains.isEmpty() ? QStringList() : contains.split(u',');
        Standalone = true;
        if (V::HasAttribute(node, "standalone"))
            Standalone = V::ReadBool(V::Attribute(node, "standalone"));
        if (V::HasAttribute(node, "borderset"))
            BorderSet = V::Attribute(node, "borderset");
        if (V::HasAttribute(node, "pluginExportPrefix"))
            PluginExportPrefix = V::Attribute(node, "pluginExportPrefix");
        if (V::HasAttribute(node, "ignoreEmptyPages"))
            IgnoreEmptyPages = V::ReadBool(V::Attribute(node, "ignoreEmptyPages"));
        if (!Template.isEmpty() && IsCombination())
            throw Exception(Format("Category %s consisting of other categories is not supposed to have a templateid", Id));
        // The id becomes a working sub-folder that resets empty; the template a folder name.
        if (!TPluginProjektDefinition::IsPlainFolderName(Id))
            throw Exception(Format("Category id '%s' is not a plain folder name", Id));
        if (!Template.isEmpty() && !TPluginProjektDefinition::IsPlainFolderName(Template))
            throw Exception(Format("Template name '%s' of category %s is not a plain folder name", Template, Id));
    }
    // Also wraps the exceptions of the checks above, so their messages carry the class name too.
    PELVARO_RETHROW("%s.LoadFromXml", ClassName())
}

} // namespace pelvaro
