/*
 * Copies an order's promotion sums and words them for the customer, one line for each sum: the
 * piece count, a phrase chosen by the promotion's kind, then the article's name.
 */
#include "uauftragaktionsumme.h"

#include "system/text/unumbers.h"
#include "system/uexception.h"

namespace pelvaro {

void TAuftragAktionSumme::Assign(const TAuftragAktionSumme &source)
{
    if (&source == this)
        return;
    Rabatt = source.Rabatt;
    m_zwischensummen = source.m_zwischensummen;
}

QString TAuftragAktionSumme::GetText() const
{
    QStringList lines;
    for (const auto &sum : m_zwischensummen) {
        QString line = QStringLiteral("%1x ").arg(sum.Anzahl);
        // Value changes its meaning with the kind: a percentage, an amount taken off Preis, or the
        // new price that replaces it. Value 0.05 with Preis 0.29 thus reads as 0.05 off 0.29 for
        // aprWert, but as 0.05 instead of 0.29 for aprBetrag.
        switch (sum.Aktion.Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent:
            line += QStringLiteral("%1%2 auf EUR %3 ")
                        .arg(Numbers::FormatN(sum.Aktion.Value, 0), QStringLiteral("%"), Numbers::FormatN(sum.Preis));
            break;
        case TArtikelAktionsPreisReduzierung::aprWert:
            line += QStringLiteral("EUR %1 Abzug von EUR %2").arg(Numbers::FormatN(sum.Aktion.Value), Numbers::FormatN(sum.Preis));
            break;
        case TArtikelAktionsPreisReduzierung::aprBetrag:
            line += QStringLiteral("EUR %1 statt EUR %2").arg(Numbers::FormatN(sum.Aktion.Value), Numbers::FormatN(sum.Preis));
            break;
        default:
            throw Exception(Format("Unsupported ReduzierungsTyp %s", static_cast<int>(sum.Aktion.Kind)));
        }
        line += QStringLiteral(" für den Artikel ") + (sum.Artikel ? sum.Artikel->Name : QString());
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace pelvaro
