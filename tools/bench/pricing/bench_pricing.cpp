// Prices every line of an order by its tier and computes the order totals.
// Run: <build>/tools/bench/pricing/bench_pricing
// Peer: the same pricing and totals as a plain std:: loop over a vector of
// lines with integer keys (BM_PeerFlat*), what a program written for this one
// job alone would do: the tier chosen by the article's quantity over the whole
// order, promotions counting pieces from line to line, merged rows with their
// promotion mark, the base fee's rules. The totals' rows get their texts when
// they are read: the cart, the order screen and the order sender read amounts
// and counts alone (BM_PriceAndTotal against BM_PeerFlatPriceAndTotal); the
// overview and the confirmation read the rows in their order with their texts
// (BM_PriceAndTotalShown against BM_PeerFlatPriceAndTotalShown, whose rows
// carry their number and text and are sorted by number).
// BM_PriceAndTotal prices an order that the last pass priced already (what a
// screen's second look costs); what a customer waits for is timed by
// BM_CartQuantityChanged (one quantity changed in the cart, the cart's checker
// pricing again) and BM_FreshOrderFirstPricing (an order never priced), both
// against BM_PeerFlatPriceAndTotal, which has no state to keep and prices all.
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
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

// Lines as the order screen adds them: each takes its article (number, name,
// price) from the catalogue.
void FillOrder(TAuftrag &order, const TArtikelKatalog &katalog, int lines, bool distinctTexts)
{
    order.Kunde().Country = "AT";
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(katalog.FindArtikel(QString::number(100 + (i * 7) % 200)));
        line->Anzahl = 1 + i % 60;
        if (distinctTexts)
            line->Text = QStringLiteral("Motiv %1").arg(i);
        order.AddPosition(std::move(line));
    }
}

// What the station does after a change of the lines: the price check (tier
// prices by each article's quantity over the order, promotions), then the totals
// with the total row.
// shown: the rows read as the overview's table takes them (in their order,
// with their texts).
double PriceAndTotal(TAuftrag &order, const TArtikelKatalogPtr &katalog, bool shown)
{
    TAuftragPreisPruefer check(katalog);
    check.Check(order);
    TAuftragStatistik statistik(order, false, true, nullptr, katalog);
    statistik.AddGesamtZeile();
    double result = statistik.GesamtBetrag() + statistik.Tabelle().RowCount();
    if (shown)
        for (const TAuftragStatistikZeile &row : statistik.Tabelle().Rows())
            result += double(row.Artikel.size() + row.ArtikelNo.size());
    return result;
}

void Run(benchmark::State &state, bool distinctTexts, bool shown = false)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    TAuftrag order;
    FillOrder(order, *katalog, static_cast<int>(state.range(0)), distinctTexts);
    for (auto _ : state)
        benchmark::DoNotOptimize(PriceAndTotal(order, katalog, shown));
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

// The totals alone on a checked order. Compare with BM_Check.
void BM_Total(benchmark::State &state)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    TAuftrag order;
    FillOrder(order, *katalog, static_cast<int>(state.range(0)), false);
    TAuftragPreisPruefer(katalog).Check(order);
    for (auto _ : state) {
        TAuftragStatistik statistik(order, false, true, nullptr, katalog);
        benchmark::DoNotOptimize(statistik.GesamtBetrag());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 200 articles: the lines merge into a few hundred rows.
void BM_PriceAndTotal(benchmark::State &state) { Run(state, false); }
// Every line has its own text: one row per line.
void BM_PriceAndTotalDistinctRows(benchmark::State &state) { Run(state, true); }
// The rows read as the overview shows them.
void BM_PriceAndTotalShown(benchmark::State &state) { Run(state, false, true); }

// The cart's case: the customer changes one line's quantity, the cart's
// checker (which priced the order before) prices again and the totals follow.
// Each pass changes another line, so no pass finds the order as the last left it.
void BM_CartQuantityChanged(benchmark::State &state)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    TAuftrag order;
    const int n = static_cast<int>(state.range(0));
    FillOrder(order, *katalog, n, false);
    TAuftragPreisPruefer check(katalog);
    check.Recheck(order);
    int pass = 0;
    for (auto _ : state) {
        auto *line = static_cast<TAuftragPositionBild *>(order.GetPosition((pass * 7919) % n));
        line->Anzahl = line->Anzahl + (pass % 2 == 0 ? 5 : -4);
        ++pass;
        check.Recheck(order);
        TAuftragStatistik statistik(order, false, true, nullptr, katalog);
        statistik.AddGesamtZeile();
        benchmark::DoNotOptimize(statistik.GesamtBetrag() + statistik.Tabelle().RowCount());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A fresh order's first pricing: lines as the order screen added them, never
// priced, a new checker, then the totals (the order is made outside the timing).
void BM_FreshOrderFirstPricing(benchmark::State &state)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    for (auto _ : state) {
        state.PauseTiming();
        auto order = std::make_unique<TAuftrag>();
        FillOrder(*order, *katalog, static_cast<int>(state.range(0)), false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PriceAndTotal(*order, katalog, false));
        state.PauseTiming();
        order.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- the peer: a plain std:: loop with integer keys ----------------------------
// What a program written for this one job alone would do: lines in one vector,
// articles, groups and texts named by their index, rows merged in a hash table of
// integers, the base fee's rules matched against integer sets.

struct FlatPromotion
{
    int interval; // every interval-th piece
    double percent;
};

struct FlatArticle
{
    std::string number;
    std::string name;
    double price;
    std::vector<std::pair<int, double>> tiers; // minimum quantity, price (ascending)
    int group;
    std::vector<FlatPromotion> promotions;
};

struct FlatLine
{
    int article;
    int text; // index of its own text; -1: the article's name
    int anzahl;
    double preis = 0;
};

struct FlatRow
{
    int text; // >= 0 own text, < 0: -(article + 1)
    double preis;
    std::int64_t anzahl;
    double gesamt;
    bool aktion;
};

// What a shown row shows besides its figures: its first line's number and text.
struct FlatRowText
{
    std::string artikelNo;
    std::string artikel;
};

struct FlatRule
{
    double value;
    int group;             // the rule's surcharge group
    int dependency;        // 0 article number, 1 article group, 2 country
    int criteria;          // article index, group index, or 1 for the customer's country
};

struct FlatCatalogue
{
    std::vector<FlatArticle> articles;
    double fee = 0;
    std::vector<FlatRule> rules;
    int groups = 0;
    std::vector<std::string> texts; // the lines' own texts, by index
};

FlatCatalogue Flatten(const TArtikelKatalog &katalog)
{
    FlatCatalogue flat;
    std::unordered_map<std::string, int> groupIds;
    const auto groupId = [&](const QString &id) {
        return groupIds.try_emplace(id.toStdString(), int(groupIds.size())).first->second;
    };
    for (int i = 0; i < 200; ++i) {
        const TArtikel &a = katalog.FindArtikel(QString::number(100 + i));
        FlatArticle f{a.Number.toStdString(), a.Name.toStdString(), a.Price, {}, groupId(a.Gruppe().Id), {}};
        for (const auto &t : a.StaffelPreise())
            f.tiers.emplace_back(t.Minimum, t.Price);
        for (const auto &p : a.AktionsPreise())
            if (p.Interval >= 1 && p.Kind == TArtikelAktionsPreisReduzierung::aprProzent)
                f.promotions.push_back(FlatPromotion{p.Interval, p.Value});
        flat.articles.push_back(std::move(f));
    }
    const TArtikel &fee = katalog.FindArtikel(QStringLiteral("901"));
    flat.fee = fee.Price;
    std::unordered_map<std::string, int> ruleGroups;
    for (const auto &rule : fee.Zuschlaege()) {
        FlatRule r{rule.Value, ruleGroups.try_emplace(rule.Group.toStdString(), int(ruleGroups.size())).first->second,
                   0, -1};
        if (rule.Dependency == TArtikelZuschlagDependency::Country) {
            r.dependency = 2;
            r.criteria = rule.Criteria == QLatin1String("AT") ? 1 : 0;
        } else if (rule.Dependency == TArtikelZuschlagDependency::Group) {
            r.dependency = 1;
            const auto g = groupIds.find(rule.Criteria.toStdString());
            r.criteria = g == groupIds.end() ? -1 : g->second;
        } else {
            bool ok = false;
            const int number = rule.Criteria.toInt(&ok);
            r.criteria = ok ? number - 100 : -1;
        }
        flat.rules.push_back(r);
    }
    flat.groups = int(groupIds.size());
    return flat;
}

template <bool Shown>
double FlatPriceAndTotal(std::vector<FlatLine> &lines, const FlatCatalogue &cat)
{
    const std::size_t articles = cat.articles.size();
    // 1. each article's quantity over the order chooses its tier
    std::vector<std::int64_t> quantity(articles, 0);
    std::vector<char> used(articles, 0);
    std::vector<char> usedGroups(std::size_t(cat.groups), 0);
    for (const FlatLine &line : lines) {
        quantity[std::size_t(line.article)] += line.anzahl;
        used[std::size_t(line.article)] = 1;
    }
    std::vector<double> price(articles, 0);
    for (std::size_t a = 0; a < articles; ++a) {
        const FlatArticle &article = cat.articles[a];
        price[a] = article.price;
        for (const auto &[minimum, tierPrice] : article.tiers)
            if (quantity[a] >= minimum)
                price[a] = tierPrice;
        if (used[a])
            usedGroups[std::size_t(article.group)] = 1;
    }
    // 2. prices, and promotions carried from line to line of an article
    std::vector<std::int64_t> carried(articles * 4, 0); // up to four promotions an article
    std::vector<double> discounts(articles * 4, 0);
    std::vector<char> hit(articles, 0);
    for (FlatLine &line : lines) {
        const std::size_t a = std::size_t(line.article);
        line.preis = price[a];
        const std::vector<FlatPromotion> &promotions = cat.articles[a].promotions;
        for (std::size_t p = 0; p < promotions.size() && p < 4; ++p) {
            std::int64_t &c = carried[a * 4 + p];
            c += line.anzahl;
            const std::int64_t k = c / promotions[p].interval;
            if (k <= 0)
                continue;
            discounts[a * 4 + p] += double(k) * line.preis * promotions[p].percent / 100.0;
            c -= k * promotions[p].interval;
            hit[a] = 1;
        }
    }
    double rabatt = 0;
    for (double d : discounts)
        rabatt += std::nearbyint(d * 100) / 100;
    // 3. rows merged by text and unit price, with their promotion mark
    std::unordered_map<std::uint64_t, std::size_t> merged; // (text, price bits) -> row
    std::vector<FlatRow> rows;
    std::vector<FlatRowText> rowTexts; // shown rows only
    rows.reserve(std::min<std::size_t>(lines.size(), 256));
    if constexpr (Shown)
        rowTexts.reserve(rows.capacity());
    double total = 0;
    for (const FlatLine &line : lines) {
        const int text = line.text >= 0 ? line.text : -(line.article + 1);
        std::uint64_t bits;
        std::memcpy(&bits, &line.preis, sizeof bits);
        const std::uint64_t key = (std::uint64_t(std::uint32_t(text)) << 32) ^ bits;
        const auto [it, added] = merged.try_emplace(key, rows.size());
        if (added) {
            rows.push_back(FlatRow{text, line.preis, 0, 0, false});
            if constexpr (Shown) {
                const FlatArticle &article = cat.articles[std::size_t(line.article)];
                rowTexts.push_back(FlatRowText{article.number,
                                               line.text >= 0 ? cat.texts[std::size_t(line.text)] : article.name});
            }
        }
        FlatRow &row = rows[it->second];
        row.anzahl += line.anzahl;
        row.gesamt = double(row.anzahl) * row.preis;
        row.aktion = row.aktion || hit[std::size_t(line.article)];
        total += line.preis * line.anzahl;
    }
    // the base fee: of each surcharge group the highest matching rule
    std::vector<double> best(cat.rules.size(), 0);
    for (const FlatRule &rule : cat.rules) {
        const bool match = rule.dependency == 2   ? rule.criteria == 1
                           : rule.dependency == 1 ? rule.criteria >= 0 && usedGroups[std::size_t(rule.criteria)]
                                                  : rule.criteria >= 0 && rule.criteria < int(used.size())
                                                        && used[std::size_t(rule.criteria)];
        if (match)
            best[std::size_t(rule.group)] = std::max(best[std::size_t(rule.group)], rule.value);
    }
    double fee = cat.fee;
    for (double v : best)
        fee += v;
    double shown = 0;
    if constexpr (Shown) {
        // the rows in the order the table shows them: by number, equal numbers in order of entry
        std::vector<std::uint32_t> order(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            order[i] = std::uint32_t(i);
        std::stable_sort(order.begin(), order.end(), [&rowTexts](std::uint32_t a, std::uint32_t b) {
            return rowTexts[a].artikelNo < rowTexts[b].artikelNo;
        });
        for (const std::uint32_t i : order)
            shown += double(rowTexts[i].artikel.size() + rowTexts[i].artikelNo.size()) + rows[i].gesamt;
    }
    return total + fee + double(rows.size()) + rabatt + shown;
}

template <bool Shown = false>
void RunFlat(benchmark::State &state, bool distinctTexts)
{
    const TArtikelKatalogPtr katalog = MakeKatalog();
    FlatCatalogue cat = Flatten(*katalog);
    std::vector<FlatLine> lines;
    const int n = static_cast<int>(state.range(0));
    lines.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        lines.push_back(FlatLine{(i * 7) % 200, distinctTexts ? i : -1, 1 + i % 60});
        if (distinctTexts)
            cat.texts.push_back(QStringLiteral("Motiv %1").arg(i).toStdString());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FlatPriceAndTotal<Shown>(lines, cat));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PeerFlatPriceAndTotal(benchmark::State &state) { RunFlat(state, false); }
void BM_PeerFlatPriceAndTotalDistinctRows(benchmark::State &state) { RunFlat(state, true); }
void BM_PeerFlatPriceAndTotalShown(benchmark::State &state) { RunFlat<true>(state, false); }

} // namespace

BENCHMARK(BM_PeerFlatPriceAndTotal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PeerFlatPriceAndTotalDistinctRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Check)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Total)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PriceAndTotal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PriceAndTotalDistinctRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CartQuantityChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FreshOrderFirstPricing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PeerFlatPriceAndTotalShown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceAndTotalShown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
