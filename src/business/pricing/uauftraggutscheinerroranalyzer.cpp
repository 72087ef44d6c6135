/*
 * Turns the voucher's state in an order into lines for the customer. A voucher whose minimum is
 * reached yields a line only if it credits nothing; below the minimum the text says what the
 * voucher is valid for, then the required and the present sum. Each call starts afresh, and the
 * sums are read from the voucher as they stand, so they must be up to date before the call.
 */
#include "uauftraggutscheinerroranalyzer.h"

#include "business/order/uauftrag.h"
#include "system/text/unumbers.h"
#include "system/text/ustringtools.h"
#include "system/uexception.h"

namespace pelvaro {

TAuftragGutscheinErrorAnalyzer::TAuftragGutscheinErrorAnalyzer(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

void TAuftragGutscheinErrorAnalyzer::Analyze(const TAuftrag &order)
{
    Lines.clear();
    // Also the value when nothing is wrong, so Kind means something only while HasErrors() is
    // true.
    Kind = MinimumNichtErreicht;
    if (!order.HasGutschein())
        return;
    const TGutschein &gutschein = order.Gutschein();

    // The margin absorbs rounding in the doubles: with a minimum of 20.00, a sum of 19.9995 counts
    // as reached, while 19.99 is a cent short and does not.
    if (gutschein.MinValue - gutschein.Gesamtbetrag <= 0.001) {
        if (gutschein.Betrag == 0.0) {
            Lines << QStringLiteral("Der ausgewählte Gutschein wird nicht genützt. Bitte wählen Sie entsprechende Artikel "
                                    "oder entfernen Sie den Gutschein aus Ihrem Auftrag.");
            Kind = NichtGenutzt;
        }
        return;
    }

    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    QString prefix;
    // A single article takes precedence over a group; a voucher with neither gets no validity text
    // and an empty prefix.
    if (!gutschein.Article.isEmpty()) {
        prefix = QStringLiteral("für diesen Artikel ");
        Lines << Format("Der Gutschein gilt auf den Artikel %s.", katalog->FindArtikel(gutschein.Article).Name);
    } else if (!gutschein.ArticleGroup.isEmpty()) {
        prefix = QStringLiteral("für diese Artikel ");
        Lines << QStringLiteral("Der Gutschein gilt auf die Bestellung folgender Artikel:") << QString();
        const TArtikelList &list = katalog->GetArtikelList();
        for (int i = 0; i < list.Count(); ++i) {
            const TArtikel *artikel = list.GetItem(i);
            if (TStringTools::MatchesWildcard(gutschein.ArticleGroup, artikel->Gruppe().Id))
                Lines << QStringLiteral("  ") + artikel->Name;
        }
    }
    // The blank line separates the validity text from the sums, so it is left out when there is
    // none.
    if (!Lines.isEmpty())
        Lines << QString();
    Lines << Format("Die Bestellsumme %s(%s Datenaufbereitung, Porto oder Spesen) muss für diesen Gutschein mindestens "
                    "EUR %s betragen.",
                    prefix, gutschein.System ? QStringLiteral("inkl.") : QStringLiteral("ohne"),
                    Numbers::FormatFloat(QStringLiteral("0.00"), gutschein.MinValue));
    Lines << Format("Derzeit beträgt sie %s.", Numbers::FormatFloat(QStringLiteral("#,##0.00"), gutschein.Gesamtbetrag));
    Kind = MinimumNichtErreicht;
}

} // namespace pelvaro
