#pragma once

// The prices the price lists and the overview show. The unit price of a
// design product: its article's price for the quantity,
// plus the extra-page article's price for every priced unit of pages beyond
// those the article includes; the promotion discount of a quantity; and the
// texts that describe a promotion. The overview shows the unit price rounded
// to cents and bills the total as the cart does (BilledTotal). The pages
// that price a product come from the page analysis of the run's projects.

#include "business/catalogue/uartikelkatalog.h"

#include <QString>

namespace pelvaro {

class TArtikel;
class TArtikelAktionsPreis;
class TPluginKonfigurationWizardSeitenanalyzer;
class TPluginProdukt;

class TPluginUebersichtPreisBerechnung
{
public:
    QString ClassName() const { return QStringLiteral("TPluginUebersichtPreisBerechnung"); }

    // Computes Preis (not rounded); errors are raised as "<class>.Execute".
    void Execute(const TPluginProdukt &product, const TArtikel &article, int quantity, const TArtikel *pageArticle);
    // With a page analysis the pages of the product's project, or for a
    // combination those of all its parts; else its pre-filled pages.
    int GetPages(const TPluginProdukt &product) const;
    // The promotions' discount of a quantity at a unit price, unrounded (every
    // N-th piece; percent, value off, or a special price; an interval below 1
    // names no piece).
    static double GetAktionsRabatt(const TArtikel &article, int quantity, double unitPrice);

    // The unit price as shown and handed to the order line: cents, halves away from zero.
    static double ShownUnitPrice(double preis);
    // What the cart takes off for the promotions when it holds the product's
    // line (the shown unit price, the quantity): each promotion rounded to
    // cents, halves to even. The catalogue must hold the article.
    static double BilledAktionsRabatt(const TArtikel &article, int quantity, double shownUnitPrice,
                                      const TArtikelKatalogPtr &katalog);
    // The shown unit price times the quantity less BilledAktionsRabatt.
    static double BilledTotal(const TArtikel &article, int quantity, double shownUnitPrice,
                              const TArtikelKatalogPtr &katalog);

    double Preis = 0;
    TPluginKonfigurationWizardSeitenanalyzer *Seitenanalyzer = nullptr; // not owned
};

// The text of one promotion: "Jedes 3. Stück: 50% Nachlass". Raises
// "Unsupported ReduzierungsTyp %s" for another kind.
QString AktionsPreisDescription(const TArtikelAktionsPreis &aktion);

} // namespace pelvaro
