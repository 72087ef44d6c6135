#include "uauftragposition.h"

namespace pelvaro {

void TAuftragPosition::Assign(const TAuftragPosition *source)
{
    if (!source || source == this)
        return;
    // First, so the fields written next find it. Kept with the number it was
    // found for: it holds for that number alone.
    m_artikelOrt = source->m_artikelOrt;
    Anzahl = source->Anzahl;
    Preis = source->Preis;
    Bezeichnung = source->Bezeichnung;
    ArtikelNr = source->ArtikelNr;
    PreisBasis = source->PreisBasis;
    Text = source->Text;
    Dsc = source->Dsc;
}

} // namespace pelvaro
