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
        double preis = article.PriceForQuantity(quantity);
        if (pageArticle) {
            // Both page values are those of the product's article.
            double extra = std::max(GetPages(product) - article.PreisPositionsIncluded, 0);
            if (article.PreisPositionsInterval > 1)
                extra = std::ceil(extra / static_cast<double>(article.PreisPositionsInterval));
            preis += pageArticle->PriceForQuantity(quantity) * extra;
        }
        Preis = preis;
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

int TPluginUebersichtPreisBerechnung::GetPages(const TPluginProdukt &product) const
{
    // The engine's rule: the pages of the product's project, for a combination
    // those of all its parts.
    TPluginProduktPreisBerechnung engine;
    engine.Seitenanalyzer = Seitenanalyzer ? Seitenanalyzer->Data() : nullptr;
    return engine.GetPages(product);
}

double TPluginUebersichtPreisBerechnung::GetAktionsRabatt(const TArtikel &article, int quantity, double unitPrice)
{
    double discount = 0;
    for (const TArtikelAktionsPreis &aktion : article.AktionsPreise()) {
        if (aktion.Interval < 1)
            continue;
        const int k = quantity / aktion.Interval;
        if (k == 0)
            continue;
        double perPiece = 0;
        switch (aktion.Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent: perPiece = unitPrice * aktion.Value / 100.0; break;
        case TArtikelAktionsPreisReduzierung::aprWert: perPiece = aktion.Value; break;
        case TArtikelAktionsPreisReduzierung::aprBetrag: perPiece = unitPrice - aktion.Value; break;
        default: break;
        }
        discount += perPiece * k;
    }
    return discount;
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
    order.AddPosition(std::move(line));
    TAuftragPreisPruefer pruefer(katalog);
    pruefer.Check(order);
    return pruefer.AktionSumme().Rabatt;
}

double TPluginUebersichtPreisBerechnung::BilledTotal(const TArtikel &article, int quantity, double shownUnitPrice,
                                                  const TArtikelKatalogPtr &katalog)
{
    const double gross = Numbers::RoundHalfEven(shownUnitPrice * quantity, 2);
    return Numbers::RoundHalfEven(gross - BilledAktionsRabatt(article, quantity, shownUnitPrice, katalog), 2);
}

QString AktionsPreisDescription(const TArtikelAktionsPreis &aktion)
{
    QString text;
    if (aktion.Interval == 1)
        text = QStringLiteral("Jedes Stück: ");
    else if (aktion.Interval > 1)
        text = QStringLiteral("Jedes %1. Stück: ").arg(aktion.Interval);
    switch (aktion.Kind) {
    case TArtikelAktionsPreisReduzierung::aprProzent:
        return text + Numbers::FormatN(aktion.Value, 0) + QStringLiteral("% Nachlass");
    case TArtikelAktionsPreisReduzierung::aprWert:
        return text + QStringLiteral("EUR ") + Numbers::FormatN(aktion.Value) + QStringLiteral(" Abzug vom Stückpreis");
    case TArtikelAktionsPreisReduzierung::aprBetrag:
        return text + QStringLiteral("EUR ") + Numbers::FormatN(aktion.Value) + QStringLiteral(" statt Stückpreis");
    }
    throw Exception(Format("Unsupported ReduzierungsTyp %s",
                           QString::number(static_cast<int>(aktion.Kind))));
}

} // namespace pelvaro
