/*
 * Reads a border and its optional parameter from catalogue XML and finds the border's folder on
 * disk. The TImageBorder constructor fills the fields and hands the "parameter" element to
 * TImageBorderParameter. Each level wraps an error with its own name, so the final message shows
 * where reading failed. GetPath later joins BaseDirectory and Id through PathIgnoringCase, which
 * the renderers also use for single pictures.
 */
#include "plugin/common/borders/uimageborder.h"

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

#include <pugixml.hpp>

namespace pelvaro {

const TImageBorderParameterValue *TImageBorderParameter::GetValue(const QString &id, bool allowMissing) const
{
    for (const TImageBorderParameterValue &v : Values)
        if (v.Id == id)
            return &v;
    // HasValue relies on this branch to test for an id without an exception.
    if (allowMissing)
        return nullptr;
    throw Exception(Format("TImageBorderParameter.GetValue: Parameter value %s not found", id));
}

bool TImageBorderParameter::HasValue(const QString &id) const
{
    return GetValue(id, true) != nullptr;
}

void TImageBorderParameter::LoadFromXml(const pugi::xml_node &node)
{
    try {
        Name = PluginValueText::Attribute(node, "name");
        DefaultValue = PluginValueText::Attribute(node, "defaultValue");
        // Emptied so that loading again replaces the values instead of adding to them.
        Values.clear();
        for (pugi::xml_node v : node.child("values").children()) {
            // Comments and text between the elements are also child nodes and would otherwise
            // become values with empty ids.
            if (v.type() != pugi::node_element)
                continue;
            Values.push_back({PluginValueText::Attribute(v, "id"), PluginValueText::Attribute(v, "title")});
        }
    } catch (const std::exception &e) {
        throw CreateFmt("TImageBorderParameter.Load", e);
    }
}

TImageBorder::TImageBorder(const pugi::xml_node &node)
{
    using namespace PluginValueText;
    try {
        Id = Attribute(node, "id");
        Title = Attribute(node, "title");
        // When both attributes are present, "sets" wins. Its entries are trimmed and blank ones
        // dropped, so "a, b,," gives "a" and "b"; "set" is taken whole as a single name.
        if (HasAttribute(node, "sets")) {
            for (const QString &s : Attribute(node, "sets").split(u',', Qt::SkipEmptyParts))
                if (!s.trimmed().isEmpty())
                    Sets << s.trimmed();
        } else if (HasAttribute(node, "set")) {
            Sets << Attribute(node, "set");
        }
        // For this and the following attributes, a missing one leaves the default from the class
        // declaration in place.
        if (HasAttribute(node, "defaultColor"))
            DefaultColor = ReadColor(Attribute(node, "defaultColor"));
        if (HasAttribute(node, "colorSupport"))
            ColorSupport = TSettings::StrToBool(Attribute(node, "colorSupport"));
        // Any text other than "multiply" means transparent, whereas an unknown "drawing" below
        // raises an error.
        if (HasAttribute(node, "colorMode"))
            ColorMode = Attribute(node, "colorMode") == QLatin1String("multiply") ? TImageBorderColorMode::cmMultiply
                                                                                 : TImageBorderColorMode::cmTransparent;
        if (HasAttribute(node, "drawing")) {
            const QString drawing = Attribute(node, "drawing");
            if (drawing == QLatin1String("dmImageMask"))
                DrawingMode = TImageBorderDrawingMode::dmImageMask;
            else if (drawing == QLatin1String("dmOverlay"))
                DrawingMode = TImageBorderDrawingMode::dmOverlay;
            else if (drawing == QLatin1String("dmCombined"))
                DrawingMode = TImageBorderDrawingMode::dmCombined;
            else
                throw Exception(Format("Invalid value '%s' for border DrawingMode", drawing));
        }
        if (HasAttribute(node, "renderAsImage"))
            RenderAsImage = TSettings::StrToBool(Attribute(node, "renderAsImage"));
        // Without this element the parameter's name stays empty and HasParameter gives false.
        if (pugi::xml_node p = node.child("parameter"))
            Parameter.LoadFromXml(p);
    } catch (const std::exception &e) {
        throw CreateFmt("error in TImageBorder.Load", e);
    }
}

QString PathIgnoringCase(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    // The test for the exact name comes first, so the folder is listed only when that name is not
    // found.
    if (name.isEmpty() || QFileInfo::exists(exact))
        return exact;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    // Callers still get a usable path text for a missing entry, which they can test or name in an
    // error.
    return exact;
}

QString TImageBorder::GetPath() const
{
    // With no base directory the id alone serves as the path, without a search for its case.
    if (BaseDirectory.isEmpty())
        return Id;
    return PathIgnoringCase(BaseDirectory, Id);
}

bool TImageBorder::BelongsToSet(const QString &setId) const
{
    return Sets.contains(setId, Qt::CaseInsensitive);
}

} // namespace pelvaro
