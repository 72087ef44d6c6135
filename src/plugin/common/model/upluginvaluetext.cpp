#include "upluginvaluetext.h"

#include "business/settings/usettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <array>
#include <cstdint>
#include <limits>
#include <pugixml.hpp>

namespace pelvaro::PluginValueText {

namespace {

struct ColorName
{
    const char *name;
    std::uint32_t value;
};

// The named colours in writing order: a value with two names is written with the first.
constexpr std::array<ColorName, 52> kColorNames{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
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

QString Name(const char *name)
{
    return QString::fromUtf8(name);
}

} // namespace

int ReadInt(const QString &text)
{
    const std::int64_t v = Numbers::StrToInt(text);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return static_cast<int>(v);
}

QString WriteInt(int value)
{
    return QString::number(value);
}

bool ReadBool(const QString &text)
{
    return Numbers::StrToBool(text);
}

QString WriteBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString WriteBoolNum(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

TColor ReadColor(const QString &text)
{
    const QString t = text.trimmed();
    for (const ColorName &c : kColorNames)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return static_cast<TColor>(c.value);
    bool ok = false;
    std::int64_t v = 0;
    if (t.startsWith(u'$')) {
        const QString digits = t.mid(1);
        // At most eight digits: a longer text would not fit a colour value.
        if (!digits.isEmpty() && digits.size() <= 8)
            v = static_cast<std::int64_t>(digits.toULongLong(&ok, 16));
    } else {
        v = t.toLongLong(&ok, 10);
        ok = ok && v >= std::numeric_limits<int>::min() && v <= 0xFFFFFFFFLL;
    }
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid colour value", text));
    return static_cast<TColor>(static_cast<std::uint32_t>(v));
}

QString WriteColor(TColor value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (const ColorName &c : kColorNames)
        if (c.value == v)
            return Name(c.name);
    return QStringLiteral("$") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

pugi::xml_node RequireChild(const pugi::xml_node &parent, const char *name)
{
    return TSettings::RequireChild(parent, Name(name));
}

QString RequireText(const pugi::xml_node &parent, const char *name)
{
    return Text(RequireChild(parent, name));
}

int RequireInt(const pugi::xml_node &parent, const char *name)
{
    return ReadInt(RequireText(parent, name));
}

TColor RequireColor(const pugi::xml_node &parent, const char *name)
{
    return ReadColor(RequireText(parent, name));
}

bool OptionalText(const pugi::xml_node &parent, const char *name, QString &value)
{
    const pugi::xml_node child = parent.child(name);
    if (!child)
        return false;
    value = Text(child);
    return true;
}

bool OptionalInt(const pugi::xml_node &parent, const char *name, int &value)
{
    QString text;
    if (!OptionalText(parent, name, text))
        return false;
    value = ReadInt(text);
    return true;
}

bool OptionalBool(const pugi::xml_node &parent, const char *name, bool &value)
{
    QString text;
    if (!OptionalText(parent, name, text))
        return false;
    value = ReadBool(text);
    return true;
}

bool OptionalColor(const pugi::xml_node &parent, const char *name, TColor &value)
{
    QString text;
    if (!OptionalText(parent, name, text))
        return false;
    value = ReadColor(text);
    return true;
}

QString Attribute(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

bool HasAttribute(const pugi::xml_node &node, const char *name)
{
    return static_cast<bool>(node.attribute(name));
}

void SetAttribute(const pugi::xml_node &node, const char *name, const QString &value)
{
    pugi::xml_node n = node;
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        a = n.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

QString Text(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.text().get());
}

pugi::xml_node AddText(const pugi::xml_node &parent, const char *name, const QString &value)
{
    pugi::xml_node p = parent;
    pugi::xml_node child = p.append_child(name);
    if (!value.isEmpty())
        child.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
    return child;
}

} // namespace pelvaro::PluginValueText
