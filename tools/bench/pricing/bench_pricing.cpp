// Prices every line of an order by its tier and computes the order totals.
// Run: <build>/tools/bench/pricing/bench_pricing
// Peer: the same pricing and totals over a flat vector of lines and hash tables
// (BM_PeerFlat*), what a program written for this one job alone would do.
// The complexity fit printed at the end of each family shows how the cost grows
// with the number of lines.

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "../benchcatalogue.h"
#include "business/order/uauftragstatistik.h"
#include "business/pricing/uauftragpreispruefer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace pelvaro;

namespace {

// 200 articles in 10 groups, each with four tiers, and a base fee with six
// surcharge rules in three groups.
TArtikelKatalogPtr MakeKatalog()
{
    auto katalog = std::make_shared<TArtikelKatalog>();
    katalog->GrundgebuehrArtikelNr = "901";
    katalog->VersandArtikelNr = "902";
    katalog->CdArtikelNr = "900";
    bench::AddPrintArticles(*katalog, {200, 10, 4, 50, [](int i) { return QStringLiteral("Bild Format %1").arg(i); }});
    auto fee = std::make_unique<TArtikel>();
    fee->Number = "901";
    fee->Name = "Grundgebühr";
    fee->Price = 1.5;
    const auto dep = [](int i) { return static_cast<TArtikelZuschlagDependency>(i % 3); };
    for (int r = 0; r < 6; ++r)
        fee->AddZuschlag(TArtikelZuschlag{0.5 * r, QStringLiteral("g%1").arg(r % 3), r % 3 == 2 ? "AT" : "x",
                                          dep(r), TArtikelZuschlagComparator::Equal});
    katalog->AddArtikel(std::move(fee));
    return katalog;
}

void FillOrder(TAuftrag &order, const TArtikelKatalog &katalog, int lines, bool distinctTexts)
{
    order.Kunde().Country = "AT";
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = QString::number(100 + (i * 7) % 200);
        line->Anzahl = 1 + i % 60;
        if (distinctTexts)
            line->Text = QStringLiteral("Motiv %1").arg(i);
        order.AddPosition(std::move(line));
    }
    (void)katalog;
}

// Tier price for each line from its article, then the totals with the total row.
double PriceAndTotal(TAuftrag &order, const TArtikelKatalogPtr &katalog)
{
    for (TAuftragPositionBild *line : order.GetBildPositionen()) {
        const TArtikel &article = katalog->FindArtikel(line->ArtikelNr);
        const int anzahl = line->Anzahl;
        const QString text = line->Text;
        line->SetArtikel(article);
        line->Text = text;
        line->Anzahl = anzahl;
        line->Preis = article.PriceForQuantity(anzahl);
    }
    TAuftragStatistik statistik(order, false, true, nullptr, katalog);
    statistik.AddGesamtZeile();
    return statistik.GesamtBetrag() + statistik.Tabelle().RowCount();
}

void Run(benchmark::State &state, bool distinctTexts)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    TAuftrag order;
    FillOrder(order, *katalog, static_cast<int>(state.range(0)), distinctTexts);
    for (auto _ : state)
        benchmark::DoNotOptimize(PriceAndTotal(order, katalog));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The price check on the same order: tiers over all lines of an article,
// promotions carried across lines. Compare with BM_PriceAndTotal.
void BM_Check(benchmark::State &state)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    TAuftrag order;
    FillOrder(order, *katalog, static_cast<int>(state.range(0)), false);
    TAuftragPreisPruefer check(katalog);
    for (auto _ : state) {
        check.Check(order);
        benchmark::DoNotOptimize(check.AktionSumme().Rabatt);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 200 articles: the lines merge into a few hundred rows.
void BM_PriceAndTotal(benchmark::State &state) { Run(state, false); }
// Every line has its own text: one row per line.
void BM_PriceAndTotalDistinctRows(benchmark::State &state) { Run(state, true); }

// ---- the flat peer ----------------------------------------------------------

struct FlatArticle
{
    double price;
    std::vector<std::pair<int, double>> tiers; // minimum quantity, price (ascending)
    QString group;
    QString name;
};

struct FlatLine
{
    QString artikelNr;
    QString text;
    int anzahl;
    double preis = 0;
};

struct FlatRow
{
    QString text;
    double preis;
    int anzahl;
    double gesamt;
};

struct FlatCatalogue
{
    std::vector<FlatArticle> articles;
    QHash<QString, int> index;
    const TArtikel *fee = nullptr;
};

FlatCatalogue Flatten(const TArtikelKatalog &katalog)
{
    FlatCatalogue flat;
    for (int i = 0; i < 200; ++i) {
        const TArtikel &a = katalog.FindArtikel(QString::number(100 + i));
        FlatArticle f{a.Price, {}, a.Gruppe().Id, a.Name};
        for (const auto &t : a.StaffelPreise())
            f.tiers.emplace_back(t.Minimum, t.Price);
        flat.index.insert(a.Number, int(flat.articles.size()));
        flat.articles.push_back(std::move(f));
    }
    flat.fee = &katalog.FindArtikel(QStringLiteral("901"));
    return flat;
}

double FlatPriceAndTotal(std::vector<FlatLine> &lines, const FlatCatalogue &cat, const QString &country)
{
    QHash<QPair<QString, double>, int> merged;
    std::vector<FlatRow> rows;
    std::vector<char> used(cat.articles.size(), 0);
    double total = 0;
    for (FlatLine &line : lines) {
        const int ai = cat.index.value(line.artikelNr);
        used[std::size_t(ai)] = 1;
        const FlatArticle &a = cat.articles[std::size_t(ai)];
        double price = a.price;
        for (const auto &[minimum, tierPrice] : a.tiers)
            if (line.anzahl >= minimum)
                price = tierPrice;
        line.preis = price;
        const QString &text = line.text.isEmpty() ? a.name : line.text;
        auto it = merged.find(qMakePair(text, price));
        if (it == merged.end()) {
            it = merged.insert(qMakePair(text, price), int(rows.size()));
            rows.push_back(FlatRow{text, price, 0, 0});
        }
        FlatRow &row = rows[std::size_t(*it)];
        row.anzahl += line.anzahl;
        row.gesamt = row.anzahl * row.preis;
        total += price * line.anzahl;
    }
    // the base fee: of each surcharge group the highest matching rule
    QSet<QString> numbers, groups;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) {
            numbers.insert(QString::number(100 + int(i)));
            groups.insert(cat.articles[i].group);
        }
    }
    QHash<QString, double> best;
    for (const auto &rule : cat.fee->Zuschlaege()) {
        const QString subject = rule.Dependency == TArtikelZuschlagDependency::Country ? country : QString();
        const bool match = rule.Dependency == TArtikelZuschlagDependency::Country ? subject == rule.Criteria
            : rule.Dependency == TArtikelZuschlagDependency::Group ? groups.contains(rule.Criteria)
                                                                    : numbers.contains(rule.Criteria);
        if (match)
            best[rule.Group] = std::max(best.value(rule.Group), rule.Value);
    }
    double fee = cat.fee->Price;
    for (double v : best)
        fee += v;
    return total + fee + double(rows.size());
}

void RunFlat(benchmark::State &state, bool distinctTexts)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    const FlatCatalogue cat = Flatten(*katalog);
    std::vector<FlatLine> lines;
    const int n = static_cast<int>(state.range(0));
    lines.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        lines.push_back(FlatLine{QString::number(100 + (i * 7) % 200),
                                 distinctTexts ? QStringLiteral("Motiv %1").arg(i) : QString(), 1 + i % 60});
    const QString country = QStringLiteral("AT");
    for (auto _ : state)
        benchmark::DoNotOptimize(FlatPriceAndTotal(lines, cat, country));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PeerFlatPriceAndTotal(benchmark::State &state) { RunFlat(state, false); }
void BM_PeerFlatPriceAndTotalDistinctRows(benchmark::State &state) { RunFlat(state, true); }

} // namespace

BENCHMARK(BM_PeerFlatPriceAndTotal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PeerFlatPriceAndTotalDistinctRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Check)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PriceAndTotal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PriceAndTotalDistinctRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
