#pragma once

// The price of a design product against the dealer's article master: the
// article's price for the quantity plus, with an extra-page article, the pages
// beyond those included; the promotion discount of a quantity; the promotion
// texts; the cent rounding the overview shows and hands on; and the total the
// cart bills for the product's line at that unit price.

#include "business/catalogue/uartikelkatalog.h"

#include <QString>
#include <cstdint>

namespace pelvaro {

class TArtikel;
class TArtikelAktionsPreis;
class TPluginProdukt;
class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;

class TPluginProduktPreisBerechnung
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProduktPreisBerechnung"); }

    // Preis := the article's price for the quantity, plus with an extra-page
    // article its price for the quantity times the extra units (pages beyond the
    // article's included ones, per interval rounded up). Errors: "%s.Execute".
    void Execute(const TPluginProdukt &product, const TArtikel &artikel, std::int32_t anzahl,
                 const TArtikel *seitenArtikel);
    // The pages that price the product: with the run's data, those of the
    // project of the product's category, or for a combination those of its
    // largest part (a book's inner pages, not its cover); without, the pages
    // the product names (its largest part's), else its pre-filled pages.
    int GetPages(const TPluginProdukt &product) const;
    // The discount of the promotions for the quantity at the unit price; a
    // promotion's every N-th piece, N below 1 counting nothing.
    static double GetAktionsRabatt(const TArtikel &artikel, std::int32_t anzahl, double preis);
    // "Jedes 3. Stück: 50% Nachlass" and the like.
    static QString GetDescription(const TArtikelAktionsPreis &aktion);

    // The shown unit price ("3,13": two decimals, halves away from zero) and the
    // value handed on to the order lines (3.13).
    static QString FormatPreis(double preis);
    static double RoundPreis(double preis);
    // The unit price as shown and handed to the order line: cents, halves away
    // from zero.
    static double ShownUnitPrice(double preis);
    // What the cart takes off for the promotions when it holds the product's
    // line (the shown unit price, the quantity): each promotion rounded to
    // cents, halves to even. The catalogue must hold the article.
    static double BilledAktionsRabatt(const TArtikel &artikel, std::int32_t anzahl, double shownUnitPrice,
                                      const TArtikelKatalogPtr &katalog);
    // The shown unit price times the quantity, in cents, less BilledAktionsRabatt.
    static double BilledTotal(const TArtikel &artikel, std::int32_t anzahl, double shownUnitPrice,
                              const TArtikelKatalogPtr &katalog);
    // A project's pages: its page layouts, or twice that less 2 when double-sided.
    static int ProjectPages(const TPluginKonfigurationWizardProjectData &project);

    double Preis = 0;
    // The run's projects, whose pages price the product (not owned); none in the
    // category step's price list.
    const TPluginKonfigurationWizardData *Seitenanalyzer = nullptr;
};

} // namespace pelvaro
