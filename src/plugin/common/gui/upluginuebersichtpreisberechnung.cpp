/*
 * Hands the questions of unit price, pages and raw promotion discount to the framework's price
 * engine, and adds the cart's view of the same product. Execute sets Preis only after the engine
 * has succeeded, so a failure leaves the earlier value. The billed figures come from a temporary
 * order run through the cart's own price check and expect a price already rounded by
 * ShownUnitPrice.
 */
#include "upluginuebersichtpreisberechnung.h"

#include "upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelaktionspreis.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cmath>

namespace pelvaro {

void TPluginUebersichtPreisBerechnung::Execute(const TPluginProdukt &product, const TArtikel &article, int quantity,
                                            const TArtikel *pageArticle)
{
    PELVARO_TRY
    {
        // The engine's price: the article's for the quantity plus the extra-page units.
        TPluginProduktPreisBerechnung engine;
        engine.Seitenanalyzer = Seitenanalyzer ? Seitenanalyzer->Data() : nullptr;
        engine.Execute(product, article, quantity, pageArticle);
        Preis = engine.Preis;
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

int TPluginUebersichtPreisBerechnung::GetPages(const TPluginProdukt &product) const
{
    // The engine's rule: the pages of the product's project, for a combination
    // those of all its parts.
    TPluginProduktPreisBerechnung engine;
    // The engine is made anew for each call, so the page analysis has to be passed on here as in
    // Execute; null is allowed.
    engine.Seitenanalyzer = Seitenanalyzer ? Seitenanalyzer->Data() : nullptr;
    return engine.GetPages(product);
}

double TPluginUebersichtPreisBerechnung::GetAktionsRabatt(const TArtikel &article, int quantity, double unitPrice)
{
    return TPluginProduktPreisBerechnung::GetAktionsRabatt(article, quantity, unitPrice);
}

double TPluginUebersichtPreisBerechnung::ShownUnitPrice(double preis)
{
    return Numbers::RoundHalfAwayFromZero(preis, 2);
}

double TPluginUebersichtPreisBerechnung::BilledAktionsRabatt(const TArtikel &article, int quantity,
                                                          double shownUnitPrice, const TArtikelKatalogPtr &katalog)
{
    if (quantity <= 0 || !article.HasAktionsPreise())
        return 0;
    // The line the plug-in hands to the cart, priced by the cart's own check.
    TAuftrag order;
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(article);
    line->Anzahl = quantity;
    line->Preis = shownUnitPrice;
    line->PreisBasis = shownUnitPrice;
    line->SystemPosition = true;
    // The move hands the line to the order, so every field has to be set before it.
    order.AddPosition(std::move(line));
    TAuftragPreisPruefer pruefer(katalog);
    pruefer.Check(order);
    return pruefer.AktionSumme().Rabatt;
}

double TPluginUebersichtPreisBerechnung::BilledTotal(const TArtikel &article, int quantity, double shownUnitPrice,
                                                  const TArtikelKatalogPtr &katalog)
{
    // Three pieces at 0.99 with 0.50 taken off give 2.97, then 2.47. The second rounding removes
    // the binary remainder the subtraction can leave.
    const double gross = Numbers::RoundHalfEven(shownUnitPrice * quantity, 2);
    return Numbers::RoundHalfEven(gross - BilledAktionsRabatt(article, quantity, shownUnitPrice, katalog), 2);
}

QString AktionsPreisDescription(const TArtikelAktionsPreis &aktion)
{
    return TPluginProduktPreisBerechnung::GetDescription(aktion);
}

} // namespace pelvaro
