#pragma once

// The colour values of layouts, templates and skins: 32-bit values 0x00BBGGRR
// (red in the lowest byte), system colours 0xFF0000nn, "cl" names for both, and
// 0x1FFFFFFF for no colour. The skin engine (gui/skin/uskinvalues.h) and the
// design plug-ins' template model share them.

#include <QColor>
#include <QString>
#include <cstdint>

namespace pelvaro {

using TColor = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);

namespace Colors {

// A "cl" name of the colour table alone, in any case (no surrounding blanks).
bool TryColorFromName(const QString &name, TColor &color);
// The first "cl" name of a colour value; empty when it has none.
QString ColorToName(TColor color);

// Colour value (0x00BBGGRR; system colours resolved to their classic values) to a
// Qt colour. clNone and clDefault give a fully transparent colour.
QColor ToQColor(TColor color);
bool IsNoColor(TColor color);
// The red, green and blue bytes of 0x00BBGGRR as they stand: the top byte is not
// looked at (no system colours, clNone reads as white).
QColor RgbToQColor(TColor color);

} // namespace Colors

} // namespace pelvaro
