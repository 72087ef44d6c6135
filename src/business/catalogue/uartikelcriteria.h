#pragma once

// Restricts the picture lines the order totals count: an article number and a
// group pattern ("*" stands for one character); both empty means no restriction.

#include "system/text/ustringtools.h"

#include <QString>

namespace pelvaro {

class TArtikelCriteria
{
public:
    TArtikelCriteria() = default;
    TArtikelCriteria(const QString &artikelNr, const QString &gruppenMuster)
        : GruppenMuster(gruppenMuster)
        , ArtikelNr(artikelNr)
    {
    }

    QString GruppenMuster;
    QString ArtikelNr;

    bool MatchesGruppe(const QString &gruppeId) const { return TStringTools::MatchesWildcard(GruppenMuster, gruppeId); }
};

} // namespace pelvaro
