/*
 * Copies one article group into another; a null source or the group itself changes nothing.
 */
#include "uartikelgruppe.h"

namespace pelvaro {

void TArtikelGruppe::Assign(const TArtikelGruppe *source)
{
    if (!source || source == this)
        return;
    Id = source->Id;
    Name = source->Name;
    SpecialEffects = source->SpecialEffects;
}

} // namespace pelvaro
