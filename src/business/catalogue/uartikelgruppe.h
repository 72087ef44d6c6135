#pragma once

// An article group of the catalogue.

#include <QString>

namespace pelvaro {

class TArtikelGruppe
{
public:
    QString Id; // empty = no group
    QString Name;
    bool SpecialEffects = true; // false forbids special effects in the image editor

    void Assign(const TArtikelGruppe *source);
    bool IsEmpty() const { return Id.isEmpty(); }
};

} // namespace pelvaro
