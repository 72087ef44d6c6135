/*
 * Translates between "cl" names, 32-bit colour values and QColor by two fixed tables. Both name
 * lookups scan kColorNames from the front, so its order decides which of two names a value gets.
 * ToQColor tests for no colour first, then for a system colour, and reads the bytes last, whereas
 * RgbToQColor reads the bytes at once. TColor is signed, so values are cast to unsigned before
 * they are masked or compared with the table.
 */
#include "ucolor.h"

#include <array>

namespace pelvaro::Colors {

namespace {

// The value is unsigned because entries such as 0xFF00000F do not fit a signed 32-bit number in a
// braced initialiser.
struct TColorName
{
    const char *name;
    std::uint32_t value;
};

// The colour names a layout may use, with their 0x00BBGGRR values; a value with
// two names is written with the first.
constexpr std::array<TColorName, 54> kColorNames{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080}, {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0}, {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012}, {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A}, {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C}, {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
}};

// Classic values of the system colours, as RGB triples by index.
constexpr std::array<std::array<int, 3>, 31> kSystemColors{{
    {200, 200, 200}, {0, 0, 0}, {153, 180, 209}, {191, 205, 219}, {240, 240, 240}, {255, 255, 255},
    {100, 100, 100}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {180, 180, 180}, {244, 247, 252},
    {171, 171, 171}, {51, 153, 255}, {255, 255, 255}, {240, 240, 240}, {160, 160, 160}, {109, 109, 109},
    {0, 0, 0}, {67, 78, 84}, {255, 255, 255}, {105, 105, 105}, {227, 227, 227}, {0, 0, 0},
    {255, 255, 225}, {0, 0, 0}, {0, 102, 204}, {185, 209, 234}, {215, 228, 242}, {51, 153, 255},
    {240, 240, 240},
}};

} // namespace

bool TryColorFromName(const QString &name, TColor &color)
{
    for (const TColorName &c : kColorNames) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            // System colours turn negative here: 0xFF00000F becomes -16777201. Without a match the
            // caller's colour keeps its old value.
            color = static_cast<TColor>(c.value);
            return true;
        }
    }
    return false;
}

QString ColorToName(TColor color)
{
    const auto v = static_cast<std::uint32_t>(color);
    // 0xC0C0C0 gives "clSilver", since that entry stands before "clLtGray"; moving entries would
    // change the names written.
    for (const TColorName &c : kColorNames)
        if (c.value == v)
            return QString::fromUtf8(c.name);
    return {};
}

bool IsNoColor(TColor color)
{
    return color == clNone || color == clDefault;
}

QColor ToQColor(TColor color)
{
    // This has to come first: the low bytes of clNone would otherwise read as opaque white, and
    // those of clDefault as black.
    if (IsNoColor(color))
        return QColor(0, 0, 0, 0);
    auto v = static_cast<std::uint32_t>(color);
    // The lowest byte is the index into kSystemColors: 0xFF00000F is entry 15, which gives 240,
    // 240, 240.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = v & 0xFFu;
        if (index < kSystemColors.size()) {
            const auto &rgb = kSystemColors[index];
            return QColor(rgb[0], rgb[1], rgb[2]);
        }
        // An index behind the end of the table gives opaque black.
        return QColor(0, 0, 0);
    }
    // Red is the lowest byte: 0xF0CAA6 gives red 166, green 202 and blue 240.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// A system colour is not resolved here: 0xFF00000F gives red 15, green 0 and blue 0.
QColor RgbToQColor(TColor color)
{
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace pelvaro::Colors
