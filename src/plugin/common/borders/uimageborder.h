#pragma once

// One border of the catalogue: its id (the folder holding its pictures), the
// sets it belongs to, how it is coloured and drawn, and its optional
// parameter (a choice of variants, each with pictures of its own).

#include "gui/skin/uskinvalues.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

enum class TImageBorderColorMode { cmTransparent, cmMultiply };

// The path of the entry of that name in the folder: the exact name when it
// exists, else the first entry whose name equals it ignoring case (the lab's
// files were named on a system that does not tell case apart), else the exact
// name.
QString PathIgnoringCase(const QString &folder, const QString &name);
// dmImageMask: only cuts the image; dmOverlay: only an overlay; dmCombined: both.
enum class TImageBorderDrawingMode { dmImageMask = 0, dmOverlay = 1, dmCombined = 2 };

struct TImageBorderParameterValue
{
    QString Id;
    QString Title;
};

class TImageBorderParameter
{
public:
    // The value with exactly that id; nullptr when missing and allowed, else
    // raises "TImageBorderParameter.GetValue: Parameter value %s not found".
    const TImageBorderParameterValue *GetValue(const QString &id, bool allowMissing) const;
    bool HasValue(const QString &id) const;
    void LoadFromXml(const pugi::xml_node &node);

    QString Name; // a border has a parameter when it is not empty
    QString DefaultValue;
    std::vector<TImageBorderParameterValue> Values;
};

class TImageBorder
{
public:
    TImageBorder() = default;
    // Reads a "border" element; errors are wrapped "error in TImageBorder.Load".
    explicit TImageBorder(const pugi::xml_node &node);

    void Assign(const TImageBorder &source) { *this = source; }
    // The border's folder: BaseDirectory (with its trailing separator) + Id,
    // the folder's name matched ignoring case.
    QString GetPath() const;
    bool BelongsToSet(const QString &setId) const;
    bool HasParameter() const { return !Parameter.Name.isEmpty(); }
    // Whether the border is drawn over the image / cuts the image.
    bool DrawsOverlay() const
    {
        return DrawingMode == TImageBorderDrawingMode::dmOverlay || DrawingMode == TImageBorderDrawingMode::dmCombined;
    }
    bool DrawsImageMask() const
    {
        return DrawingMode == TImageBorderDrawingMode::dmImageMask
            || DrawingMode == TImageBorderDrawingMode::dmCombined;
    }

    QString Id;
    QString Title;
    QStringList Sets;
    TColor DefaultColor = clNone;
    bool ColorSupport = true;
    TImageBorderColorMode ColorMode = TImageBorderColorMode::cmTransparent;
    TImageBorderDrawingMode DrawingMode = TImageBorderDrawingMode::dmOverlay;
    bool RenderAsImage = false;
    QString BaseDirectory;
    TImageBorderParameter Parameter;
};

} // namespace pelvaro
