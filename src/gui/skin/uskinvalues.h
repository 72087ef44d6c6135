#pragma once

// Value types of the skin layouts: integers with an optional "$" for hexadecimal,
// booleans, and colours given as "cl" names or as 32-bit colour values 0x00BBGGRR
// (red in the lowest byte; 0x1FFFFFFF means no colour).

#include "system/ucolor.h"

#include <QColor>
#include <QString>
#include <cstdint>

namespace pelvaro {

namespace SkinValues {

// Decimal with optional sign, or hexadecimal after "$" (also "0x").
// Raises EConvertError "'%s' is not a valid integer value".
std::int64_t StrToInt(const QString &text);
bool TryStrToInt(const QString &text, std::int64_t &value);
// The same within [min, max]; a value outside raises EConvertError
// "'%s' is out of range (min..max)" instead of wrapping.
int StrToIntInRange(const QString &text, std::int64_t min, std::int64_t max);
// Any int, without wrapping.
int StrToInt32(const QString &text);
// Positions, sizes and offsets in a layout: far beyond any screen, yet small
// enough that adding a parent's extent or subtracting two of them cannot overflow.
constexpr int kMaxSkinCoordinate = 32767;
int StrToCoordinate(const QString &text);

// "true"/"false" in any case, or a number (0 false). Raises EConvertError
// "'%s' is not a valid boolean value" for anything else.
bool StrToBool(const QString &text);
// True when the text is a boolean in the sense above.
bool IsBoolean(const QString &text);

// A "cl" name of the colour table or an integer. Raises EConvertError
// "'%s' is not a valid colour value".
TColor StrToColor(const QString &text);
bool TryStrToColor(const QString &text, TColor &color);
// The colour names and values of system/ucolor.h, under the skin's names.
using Colors::ColorToName;
using Colors::IsNoColor;
using Colors::RgbToQColor;
using Colors::ToQColor;
using Colors::TryColorFromName;

} // namespace SkinValues

} // namespace pelvaro
