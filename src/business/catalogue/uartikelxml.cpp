#include "uartikelxml.h"

#include "system/uexception.h"
#include "system/text/unumbers.h"

#include <limits>

namespace pelvaro::ArtikelXml {

bool ParseBool(const QString &text)
{
    return Numbers::StrToBool(text);
}

std::int32_t ParseInt(const QString &text)
{
    const std::int64_t value = Numbers::StrToInt(text.trimmed());
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return static_cast<std::int32_t>(value);
}

double ParseAmount(const QString &text)
{
    if (text.contains(QLatin1Char('.')))
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return Numbers::StrToFloat(text);
}

QString RequiredAttribute(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        throw Exception(Format("Attribute %s of %s not found", Utf8(name), Utf8(node.name())));
    return Utf8(attribute.value());
}

pugi::xml_node RequiredChild(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_node child = node.child(name);
    if (!child)
        throw Exception(Format("Child %s not found", Utf8(name)));
    return child;
}

QByteArray RawXml(const pugi::xml_node &node)
{
    struct Writer : pugi::xml_writer
    {
        QByteArray bytes;
        void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), qsizetype(size)); }
    } writer;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

void AppendRawXml(pugi::xml_node &parent, const QByteArray &xml)
{
    parent.append_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_comments,
                         pugi::encoding_utf8);
}

} // namespace pelvaro::ArtikelXml
