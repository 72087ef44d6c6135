#pragma once

// Reads an order file "auftrag.xml" (see TAuftragXmlWriter) back into a fresh
// order. Picture lines read are marked as imported. A failure ends the read
// with an error; the order keeps what was read before it.

#include <QByteArray>
#include <QString>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TAuftrag;

class TAuftragXmlReader
{
public:
    // Largest order file accepted.
    static constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;

    void Read(TAuftrag &auftrag, const QString &fileName);
    void ReadBytes(TAuftrag &auftrag, const QByteArray &bytes);

    void ReadKunde(TAuftrag &auftrag, const pugi::xml_node &root);
    void ReadZahlungsArt(TAuftrag &auftrag, const pugi::xml_node &root);
    void ReadGutschein(TAuftrag &auftrag, const pugi::xml_node &root);
    void ReadPositionen(TAuftrag &auftrag, const pugi::xml_node &root);

    // Money as the files write it: a decimal comma; a decimal point, grouping or
    // anything else raises EConvertError "'%s' is not a valid floating point value".
    static double ParseMoney(const QString &text);
    // True for a bare file name: no folder part, not "." or "..", not empty.
    static bool IsPlainFileName(const QString &name);
};

} // namespace pelvaro
