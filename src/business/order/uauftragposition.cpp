#include "uauftragposition.h"

namespace pelvaro {

void TAuftragPosition::Assign(const TAuftragPosition *source)
{
    if (!source || source == this)
        return;
    Anzahl = source->Anzahl;
    Preis = source->Preis;
    Bezeichnung = source->Bezeichnung;
    ArtikelNr = source->ArtikelNr;
    PreisBasis = source->PreisBasis;
    Text = source->Text;
    Dsc = source->Dsc;
}

} // namespace pelvaro
