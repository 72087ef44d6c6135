/*
 * Copies product lines field by field, ignoring a null source or the object itself, and supplies
 * the shared empty line.
 */
#include "uproduktlinie.h"

namespace pelvaro {

void TProduktLinie::Assign(const TProduktLinie *source)
{
    if (!source || source == this)
        return;
    Id = source->Id;
    Name = source->Name;
    DefaultArtikel = source->DefaultArtikel;
    Exklusiv = source->Exklusiv;
}

const TProduktLinie &TProduktLinie::EmptyInstance()
{
    static const TProduktLinie empty;
    return empty;
}

} // namespace pelvaro
