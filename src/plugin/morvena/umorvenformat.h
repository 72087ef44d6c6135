#pragma once

// One print format of the data-disc plug-in: the name the wizard shows, the
// number written into the export file names, the surface chosen with it, and
// the article its order lines are billed as.

#include "umorvenoberflaeche.h"

#include <QString>

namespace pelvaro {

class TMorvenFormat
{
public:
    QString Name;
    int Number = 0;
    const TMorvenOberflaeche *DefaultOberflaeche = TMorvenOberflaeche::Keine();
    QString ArtikelNr; // empty when the settings give none
};

} // namespace pelvaro
