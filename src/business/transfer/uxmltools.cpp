/*
 * Reads single values from XML replies with pugixml, parsing the reply anew on each call;
 * IsStatusOk rests on RootChildText, while ForMessage only handles text.
 */
#include "uxmltools.h"

#include <pugixml.hpp>

namespace pelvaro {

bool TXmlTools::IsStatusOk(const QByteArray &reply)
{
    bool found = false;
    const QString status = RootChildText(reply, "status", &found);
    return found && status.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
}

QString TXmlTools::RootChildText(const QByteArray &reply, const char *name, bool *found)
{
    // Cleared first, so both early returns report the child as missing. An existing but empty
    // child gives empty text with found set.
    if (found)
        *found = false;
    pugi::xml_document doc;
    if (!doc.load_buffer(reply.constData(), std::size_t(reply.size())))
        return QString();
    const pugi::xml_node node = doc.document_element().child(name);
    if (!node)
        return QString();
    if (found)
        *found = true;
    return QString::fromUtf8(node.child_value());
}

QString TXmlTools::ForMessage(const QByteArray &reply)
{
    // The cut counts bytes, so text with umlauts yields fewer than 500 characters.
    QString text = QString::fromUtf8(reply.left(500));
    for (QChar &c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace pelvaro
