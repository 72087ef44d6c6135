#pragma once

// The article master "artikelstamm.zip".

#include <QString>

namespace pelvaro {

class TArtikelRepository
{
public:
    // The fixed numbers of the free-text line and the savings line.
    static QString GetFreitextArtikelNr() { return QStringLiteral("999"); }
    static QString GetErsparnisArtikelNr() { return QStringLiteral("1003"); }
};

} // namespace pelvaro
