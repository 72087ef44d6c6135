#include "upluginvaluetext.h"

#include "business/settings/usettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cstdint>
#include <limits>
#include <pugixml.hpp>

namespace pelvaro::PluginValueText {

namespace {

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
    // A colour is named only by the name it is written with: of two names for one
    // value, the second is no colour here.
    TColor named = 0;
    if (SkinValues::TryColorFromName(t, named)
        && SkinValues::ColorToName(named).compare(t, Qt::CaseInsensitive) == 0)
        return named;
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
    const QString name = SkinValues::ColorToName(value);
    if (!name.isEmpty())
        return name;
    const auto v = static_cast<std::uint32_t>(value);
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
