/*
 * Translates the kinds of price reduction to their text form and back. The two functions mirror
 * each other, so a new kind needs an entry in both; a value without one raises an exception
 * instead of falling back to a default.
 */
#include "uartikelaktionspreis.h"

#include "system/uexception.h"

namespace pelvaro {

QString TArtikelAktionsPreis::TypeToText(TArtikelAktionsPreisReduzierung kind)
{
    switch (kind) {
    case TArtikelAktionsPreisReduzierung::aprProzent: return QStringLiteral("percent");
    case TArtikelAktionsPreisReduzierung::aprWert: return QStringLiteral("value");
    case TArtikelAktionsPreisReduzierung::aprBetrag: return QStringLiteral("total");
    }
    // Reached when the number matches no enumerator, for instance a 3 cast to the type.
    throw Exception(Format("ArtikelPreisReduzierung of Value %s not mapped", static_cast<int>(kind)));
}

TArtikelAktionsPreisReduzierung TArtikelAktionsPreis::TypeFromText(const QString &text)
{
    if (text.compare(QLatin1String("percent"), Qt::CaseInsensitive) == 0)
        return TArtikelAktionsPreisReduzierung::aprProzent;
    if (text.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
        return TArtikelAktionsPreisReduzierung::aprWert;
    if (text.compare(QLatin1String("total"), Qt::CaseInsensitive) == 0)
        return TArtikelAktionsPreisReduzierung::aprBetrag;
    throw Exception(Format("%s is not valid AktionsPreisReduzierung", text));
}

} // namespace pelvaro
