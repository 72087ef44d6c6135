#pragma once

// One print format of the data-disc plug-in: the name the wizard shows, the
// number written into the export file names, the surface chosen with it, and
// the article its order lines are billed as: the one the settings give for the
// surface the customer chose, else the format's own.

#include "umorvenoberflaeche.h"

#include <QString>

#include <map>

namespace pelvaro {

class TMorvenFormat
{
public:
    QString Name;
    int Number = 0;
    const TMorvenOberflaeche *DefaultOberflaeche = TMorvenOberflaeche::Keine();
    QString ArtikelNr; // empty when the settings give none
    // Surface value -> the article of the format in that surface.
    std::map<int, QString> ArtikelNrOberflaeche;

    // The article number of the format's lines in that surface.
    const QString &ArtikelNrFuer(const TMorvenOberflaeche *oberflaeche) const
    {
        if (oberflaeche) {
            const auto found = ArtikelNrOberflaeche.find(oberflaeche->GetValue());
            if (found != ArtikelNrOberflaeche.end())
                return found->second;
        }
        return ArtikelNr;
    }
};

} // namespace pelvaro
