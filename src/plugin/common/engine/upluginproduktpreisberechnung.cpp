/*
 * Works out what a design product costs and what its line comes to in the cart. Execute sets Preis
 * from the article's quantity price and, when an extra-page article is given, from the page count
 * of GetPages, which reads the run's project data if Seitenanalyzer is set and the product's own
 * figures otherwise. The billed amounts start from a unit price already rounded to cents and get
 * their discount by running the cart's price check over a temporary order.
 */
#include "upluginproduktpreisberechnung.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelaktionspreis.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <algorithm>

namespace pelvaro {

int TPluginProduktPreisBerechnung::ProjectPages(const TPluginKonfigurationWizardProjectData &project)
{
    const int layouts = static_cast<int>(project.PageLayouts.size());
    // Double-sided, 14 layouts give 2 * 14 - 2 = 26 pages. The lower bound of 0 keeps a project
    // without layouts from giving -2.
    if (project.Definition().Sided == TPluginProjektPageLayoutSideMode::smDouble)
        return std::max(0, 2 * layouts - 2);
    return layouts;
}

int TPluginProduktPreisBerechnung::GetPages(const TPluginProdukt &product) const
{
    if (!Seitenanalyzer) {
        // The category step: a product that names its pages is designed with
        // them (a book's largest part, its inner pages), and its list price
        // counts them; else the pre-filled pages.
        int pages = product.PagesPreFilled;
        if (product.PageFilling)
            pages = std::max(pages, product.Pages);
        // The pre-filled pages act as a lower bound: with 1 pre-filled page and parts of 1 and 26
        // pages the result is 26, not the sum.
        for (const TPluginProduktSeitenAnzahl &entry : product.PageCounts)
            pages = std::max(pages, entry.Pages);
        return pages;
    }
    const TPluginKonfigurationWizardData &data = *Seitenanalyzer;
    if (const TPluginKonfigurationWizardProjectData *project = data.GetProject(product.Category, true))
        return ProjectPages(*project);
    // A combination: the pages of its largest part. A photo book's cover is
    // one of its parts but no page of the book, so adding the parts up would
    // charge every book one page more than its article includes.
    const TPluginProduktKategorie *category = nullptr;
    for (const TPluginProduktKategorie *c : data.Categories)
        if (c->Id == product.Category)
            category = c;
    // The chosen category stands in when the run's category list does not hold the product's
    // category.
    if (!category && data.ChosenKategorie && data.ChosenKategorie->Id == product.Category)
        category = data.ChosenKategorie;
    // Reached only without a project for the category itself, so a plain category has no pages to
    // count and ends in the error too.
    if (!category || !category->IsCombination())
        throw Exception(Format("%s.GetPageInformation: no pageInformation for productCategory %s",
                               QStringLiteral("TPluginKonfigurationWizardSeitenanalyzer"), product.Category));
    int pages = 0;
    for (const QString &part : category->Contains) {
        const TPluginKonfigurationWizardProjectData *project = data.GetProject(part, true);
        // One part without a project fails the whole count; skipping it could price the product
        // with too few pages.
        if (!project)
            throw Exception(Format("%s.GetPageInformation: no pageInformation for productCategory %s",
                                   QStringLiteral("TPluginKonfigurationWizardSeitenanalyzer"), part));
        pages = std::max(pages, ProjectPages(*project));
    }
    return pages;
}

void TPluginProduktPreisBerechnung::Execute(const TPluginProdukt &product, const TArtikel &artikel,
                                            std::int32_t anzahl, const TArtikel *seitenArtikel)
{
    PELVARO_TRY
    {
        Preis = artikel.PriceForQuantity(anzahl);
        if (seitenArtikel) {
            // GetPages can throw after Preis already holds the base price, so Preis is complete
            // only once Execute has returned. Without an extra-page article the pages are not
            // asked for, and missing project data does not matter.
            const int pages = GetPages(product);
            std::int64_t extra = std::max<std::int64_t>(pages - artikel.PreisPositionsIncluded, 0);
            const std::int64_t interval = artikel.PreisPositionsInterval;
            // Rounds up to whole units: 31 pages with 26 included leave 5, and an interval of 2
            // makes that (5 + 1) / 2 = 3 units. An interval of 0 or 1 charges each page singly and
            // avoids a division by zero.
            if (interval > 1)
                extra = (extra + interval - 1) / interval;
            Preis += seitenArtikel->PriceForQuantity(anzahl) * static_cast<double>(extra);
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

// Adds up the promotions independently, each worked out on the full unit price and not on what an
// earlier one left. The sum is not rounded here.
double TPluginProduktPreisBerechnung::GetAktionsRabatt(const TArtikel &artikel, std::int32_t anzahl, double preis)
{
    double discount = 0;
    for (const TArtikelAktionsPreis &aktion : artikel.AktionsPreise()) {
        if (aktion.Interval < 1)
            continue;
        // Whole division counts the reduced pieces: 7 pieces at an interval of 3 give 2. At a unit
        // price of 10.00, 50 percent off then comes to 5.00 * 2 = 10.00.
        const std::int32_t pieces = anzahl / aktion.Interval;
        if (pieces == 0)
            continue;
        double amount = 0;
        switch (aktion.Kind) {
        case TArtikelAktionsPreisReduzierung::aprProzent:
            amount = preis * aktion.Value / 100;
            break;
        case TArtikelAktionsPreisReduzierung::aprWert:
            amount = aktion.Value;
            break;
        case TArtikelAktionsPreisReduzierung::aprBetrag:
            // Here Value is the price that replaces the unit price, so the discount is the
            // difference: 10.00 replaced by 7.50 takes off 2.50 per reduced piece.
            amount = preis - aktion.Value;
            break;
        }
        discount += amount * pieces;
    }
    return discount;
}

QString TPluginProduktPreisBerechnung::GetDescription(const TArtikelAktionsPreis &aktion)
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
    // Every handled kind has returned by now, so only a value outside the three cases gets here.
    throw Exception(Format("Unsupported ReduzierungsTyp %s", QString::number(static_cast<int>(aktion.Kind))));
}

QString TPluginProduktPreisBerechnung::FormatPreis(double preis)
{
    return Numbers::FormatFloat(QStringLiteral("0.00"), preis);
}

double TPluginProduktPreisBerechnung::RoundPreis(double preis)
{
    // Going through the formatted text ties the number handed on to exactly what the customer
    // reads.
    return Numbers::StrToFloat(FormatPreis(preis));
}

double TPluginProduktPreisBerechnung::ShownUnitPrice(double preis)
{
    return Numbers::RoundHalfAwayFromZero(preis, 2);
}

double TPluginProduktPreisBerechnung::BilledAktionsRabatt(const TArtikel &artikel, std::int32_t anzahl,
                                                          double shownUnitPrice, const TArtikelKatalogPtr &katalog)
{
    // Without pieces or promotions there is nothing to take off, so no order is built.
    if (anzahl <= 0 || !artikel.HasAktionsPreise())
        return 0;
    // The line the plug-in hands to the cart, priced by the cart's own check.
    TAuftrag order;
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(artikel);
    line->Anzahl = anzahl;
    line->Preis = shownUnitPrice;
    line->PreisBasis = shownUnitPrice;
    line->SystemPosition = true;
    // The order takes over the line here, so its fields have to be set before this call.
    order.AddPosition(std::move(line));
    TAuftragPreisPruefer pruefer(katalog);
    pruefer.Check(order);
    return pruefer.AktionSumme().Rabatt;
}

double TPluginProduktPreisBerechnung::BilledTotal(const TArtikel &artikel, std::int32_t anzahl, double shownUnitPrice,
                                                  const TArtikelKatalogPtr &katalog)
{
    // The unit price must come in rounded: 3.13 * 3 bills 9.39, while an unrounded 3.125 would
    // bill 9.38.
    const double gross = Numbers::RoundHalfEven(shownUnitPrice * anzahl, 2);
    // Rounded again because subtracting two cent amounts held as doubles can leave a tiny binary
    // remainder.
    return Numbers::RoundHalfEven(gross - BilledAktionsRabatt(artikel, anzahl, shownUnitPrice, katalog), 2);
}

} // namespace pelvaro
