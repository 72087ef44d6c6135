#pragma once

// The order file "auftrag.xml": the machine-readable record of one order that
// travels in the order archive, in the order data package of every disc and
// export folder, and is read back when an archived order is burned again or
// uploaded from the queue. See TAuftragXmlReader for the way back.

#include <QByteArray>
#include <QString>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TAuftrag;

class TAuftragXmlWriter
{
public:
    // Writes the document for the order under fileName (through a temporary
    // name, replacing an existing file). Errors of the file system pass on.
    void Write(const TAuftrag &auftrag, const QString &fileName);
    // The document as it would be written.
    QByteArray ToBytes(const TAuftrag &auftrag);

    void WriteKunde(const TAuftrag &auftrag, pugi::xml_node &root);
    void WriteZahlungsArt(const TAuftrag &auftrag, pugi::xml_node &root);
    void WriteGutschein(const TAuftrag &auftrag, pugi::xml_node &root);
    void WritePositionen(const TAuftrag &auftrag, pugi::xml_node &root);

    // Money as the files write it: decimal comma, shortest text ("2,5", "12").
    static QString FormatMoney(double value);
};

} // namespace pelvaro
