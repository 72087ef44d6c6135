#pragma once

// Small helpers for the lab's XML replies.

#include <QByteArray>
#include <QString>

namespace pelvaro {

class TXmlTools
{
public:
    // True when the text parses as XML and the root element has a child "status"
    // whose text is "OK" in any letter case. Never raises.
    static bool IsStatusOk(const QByteArray &reply);
    // The text of a child of the root element; found tells whether it exists.
    // Empty when the reply does not parse.
    static QString RootChildText(const QByteArray &reply, const char *name, bool *found = nullptr);
    // The reply as it may appear in a message or log line: at most 500
    // characters, line breaks as blanks.
    static QString ForMessage(const QByteArray &reply);
};

} // namespace pelvaro
