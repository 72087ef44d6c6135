// The price check and the totals against a plain reference on random orders:
// the reference finds every article's lines, the merged rows and the lines of
// delivery, free text and savings by walking and comparing texts, the way the
// station priced before its walks were folded together and keyed by integers.
// Both sides must agree to the last bit.

#include "pricing_fixture.h"

#include "business/catalogue/uartikelcriteria.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uartikelzuschlagpruefer.h"
#include "business/order/uauftragstatistik.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "system/text/unumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace tst_pricingreference {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using R = TArtikelAktionsPreisReduzierung;

// Packable and longer numbers, tiers, promotions of every kind (one with an
// interval of 0), a system article, groups, and a base fee with surcharges.
TArtikelKatalogPtr Katalog()
{
    auto katalog = MakeKatalog({
        {"100", 0.29, {{10, 0.25}, {50, 0.19}, {200, 0.15}}, {}, "10"},
        {"101", 0.49, {{20, 0.39}}, {Aktion(3, R::aprProzent, 10)}, "10"},
        {"102", 1.99, {}, {Aktion(2, R::aprWert, 0.5), Aktion(5, R::aprBetrag, 0.99)}, "11"},
        {"103", 4.5, {{2, 4.0}}, {Aktion(0, R::aprProzent, 50)}, "11"},
        {"2050", 12.9, {{3, 11.9}}, {Aktion(4, R::aprProzent, 25)}, "20"},
        {"LONGNR", 0.33, {{5, 0.3}}, {}, "20"},
        {"104", 7.0, {}, {}, "20", true},
        {"902", 3.9, {}, {}, "10"},
    });
    // The base fee is built apart from the table because its rows here carry no surcharges. The
    // rules must be added before the move below: afterwards the catalogue owns the article and fee
    // is null.
    auto fee = std::make_unique<TArtikel>();
    fee->Number = QStringLiteral("901");
    fee->Name = QStringLiteral("Grundgebühr");
    fee->Price = 1.5;
    fee->Active = true;
    using D = TArtikelZuschlagDependency;
    using C = TArtikelZuschlagComparator;
    fee->AddZuschlag(TArtikelZuschlag{0.5, "a", "102", D::Article, C::Equal});
    fee->AddZuschlag(TArtikelZuschlag{0.7, "a", "2050", D::Article, C::Equal});
    fee->AddZuschlag(TArtikelZuschlag{0.3, "b", "11", D::Group, C::Equal});
    fee->AddZuschlag(TArtikelZuschlag{0.2, "b", "20", D::Group, C::NotEqual});
    fee->AddZuschlag(TArtikelZuschlag{1.0, "c", "AT", D::Country, C::Equal});
    fee->AddZuschlag(TArtikelZuschlag{0.9, "d", "LONGNR", D::Article, C::Equal});
    katalog->AddArtikel(std::move(fee));
    return katalog;
}

// The same random order each time for one seed: texts sometimes shared with
// other lines, sometimes copies of equal content; system lines, sub-lines of
// design products, numbers missing from the catalogue, plain lines for
// delivery, free text and savings, a voucher. With a catalogue, most picture
// lines take their article from it as the order screen does (its name with
// the catalogue's own characters) before their texts are changed.
void Fill(TAuftrag &order, unsigned seed, const TArtikelKatalog *katalogTexte = nullptr)
{
    // The draws are taken from mt19937 by plain modulo, since its sequence is fixed by the
    // standard for a given seed. The tests rely on this: they fill the order and its reference
    // copy in two separate calls and expect equal content.
    std::mt19937 rng(seed);
    // Yields 0 to n - 1; n must be above 0, as the modulo would divide by zero.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Nine numbers for pick(9) below. "777" and the empty number have no article in the catalogue,
    // so lines without a price of their own in the master occur too.
    static const QString numbers[] = {"100", "101", "102", "103", "2050", "LONGNR", "104", "777", ""};
    static const QString shared = QStringLiteral("Geteilter Text");
    order.Kunde().Country = pick(2) ? QStringLiteral("AT") : QStringLiteral("DE");
    order.CdOnly = pick(12) == 0;
    order.Volumes = 1 + pick(3);
    // Between 0 and 59 lines, so the empty order is among the cases.
    const int lines = pick(60);
    for (int i = 0; i < lines; ++i) {
        if (pick(15) == 0) {
            static const QString plain[] = {"902", TArtikelRepository::GetFreitextArtikelNr(),
                                            TArtikelRepository::GetErsparnisArtikelNr(), "100"};
            // Either -5.00 to 0 in steps of 1.25 or 0 to 4.00 in steps of 0.50, so negative
            // amounts and rows worth nothing both turn up.
            AddPlain(order, plain[pick(4)], pick(2) ? -1.25 * pick(5) : 0.5 * pick(9));
            continue;
        }
        const QString &number = numbers[pick(9)];
        // Two times in three the line shares the characters of the static number, otherwise it
        // gets its own copy of them: lines of one article must be found by content, not by shared
        // data. Quantities are 0 in one of eight cases and 1 to 70 otherwise; a quantity of 0
        // still makes an ordinary line.
        TAuftragPositionBild *line = AddBild(order, pick(3) ? number : QString(number.constData(), number.size()),
                                             pick(8) == 0 ? 0 : 1 + pick(70), 0.05 * pick(40), pick(10) == 0,
                                             pick(12) == 0 ? 1 + pick(3) : 0, pick(5));
        // Without a catalogue the condition stops before pick(4) is drawn, so one seed gives
        // different orders with and without it. Both copies of an order must therefore be filled
        // with the same argument.
        if (katalogTexte && pick(4) != 0) {
            line->SetArtikel(katalogTexte->FindArtikel(number));
            if (pick(6) == 0) { // a system line of its own price
                line->SystemPosition = true;
                line->Preis = 0.05 * pick(40);
            }
        }
        // Cases 0 and 1 show the same words from shared and from separate characters. Both have to
        // land in one row of the totals when the price is equal too.
        switch (pick(4)) {
        case 0: line->Text = shared; break;
        case 1: line->Text = QString(shared.constData(), shared.size()); break;
        case 2: line->Bezeichnung = QStringLiteral("Artikel ") + number; break; // equal text, own data
        default: break;
        }
        // Marks are strewn before any check. For an article with promotions the check has to
        // overwrite them; for one without promotions the reference leaves them as they are, and
        // the real check must do the same.
        line->PreisAktion = pick(6) == 0;
    }
    if (pick(3) == 0) {
        TGutschein &g = order.Gutschein();
        g.Code = QStringLiteral("GS-1");
        g.Value = 5;
        g.Betrag = 5;
        // 1 or 2, which covers both captions of the voucher row in the totals.
        g.Result = static_cast<std::uint8_t>(1 + pick(2));
        g.Article = pick(3) == 0 ? QStringLiteral("101") : QString();
        g.ArticleGroup = pick(3) == 0 ? QStringLiteral("11") : QString();
    }
}

// The top-level picture lines that share one article number, not a catalogue group. The pointers
// belong to the order and are valid only while its positions stay in place.
struct Gruppe
{
    QString nummer;
    // Kept in the order's sequence, because pieces left over from one line are carried to the next
    // and the line that completes an interval sets the price of the discount.
    std::vector<TAuftragPositionBild *> lines;
};

// Steps 1 and 2 of the price check, plainly.
double ReferenceCheck(TAuftrag &order, const TArtikelKatalog &katalog)
{
    // A vector in order of first appearance rather than a sorted map: the discounts are added up
    // in this sequence, and a different one could change the last bit of the floating-point sum.
    std::vector<Gruppe> gruppen;
    for (const auto &entry : order.Positionen()) {
        auto *line = dynamic_cast<TAuftragPositionBild *>(entry.get());
        if (!line || line->ParentId != 0)
            continue;
        auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const Gruppe &g) { return g.nummer == line->ArtikelNr; });
        if (it == gruppen.end())
            it = gruppen.insert(gruppen.end(), Gruppe{line->ArtikelNr, {}});
        it->lines.push_back(line);
    }
    for (Gruppe &g : gruppen) {
        const TArtikel &a = katalog.FindArtikel(g.nummer);
        // Summed in 64 bits and capped to INT32_MAX before the tier lookup, so many large lines
        // cannot wrap around. Two ordinary lines of "100" with 30 and 25 pieces make 55, which
        // passes the tier of 50, and both get 0.19.
        std::int64_t sum = 0;
        // Kept apart from the sum because ordinary lines may have 0 pieces: they are still priced,
        // while an article with system lines alone is left out.
        bool anyOrdinary = false;
        for (const TAuftragPositionBild *line : g.lines)
            if (!line->SystemPosition) {
                sum += line->Anzahl;
                anyOrdinary = true;
            }
        if (a.IsEmpty() || !anyOrdinary)
            continue;
        const double preis = a.PriceForQuantity(static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX)));
        for (TAuftragPositionBild *line : g.lines)
            if (!line->SystemPosition)
                line->Preis = preis;
    }
    // Runs after the tier prices are written, since percentage and special price discounts are
    // worked out from line->Preis. Taking the discount first would use the price the line had
    // before the check.
    double rabatt = 0;
    for (Gruppe &g : gruppen) {
        const TArtikel &a = katalog.FindArtikel(g.nummer);
        // Leaves the marks of these lines untouched instead of clearing them.
        if (a.IsEmpty() || !a.HasAktionsPreise())
            continue;
        bool hit = false;
        for (const TArtikelAktionsPreis &aktion : a.AktionsPreise()) {
            // Guards the division below. Article "103" has no other promotion than one of interval
            // 0, so hit stays false and its lines end unmarked.
            if (aktion.Interval < 1)
                continue;
            // Starts at 0 for each promotion, so the same pieces count for every one of them. One
            // ordinary line of 5 pieces of "102" at 1.99 earns 2 x 0.50 from the interval of 2 and
            // 1 x (1.99 - 0.99) from the interval of 5, together 2.00.
            std::int64_t carried = 0;
            double discount = 0;
            for (const TAuftragPositionBild *line : g.lines) {
                // System lines count here, unlike in the tier sum. Two ordinary lines of "101"
                // with 2 pieces each and an interval of 3: the first leaves 2 carried, the second
                // makes 4, earns one discount of 10 % on its own price 0.49 and leaves 1. The
                // 0.049 is rounded to 0.05.
                carried += line->Anzahl;
                const std::int64_t k = carried / aktion.Interval;
                if (k <= 0)
                    continue;
                // A percentage of the line's price, a fixed amount, or the distance to a special
                // price. The last can be negative: a system line of "102" at 0.50 against 0.99
                // gives -0.49 a piece.
                const double perPiece = aktion.Kind == R::aprProzent ? line->Preis * aktion.Value / 100.0
                                        : aktion.Kind == R::aprWert  ? aktion.Value
                                                                     : line->Preis - aktion.Value;
                discount += static_cast<double>(k) * perPiece;
                carried -= k * aktion.Interval;
                // Set by a completed interval, whatever it earned, so a promotion worth 0 still
                // marks the lines.
                hit = true;
            }
            // Each promotion of each article is rounded to cents before it is added, half cents to
            // the even digit. Rounding the total once instead would give other sums.
            if (discount != 0.0)
                rabatt += Numbers::RoundHalfEven(discount, 2);
        }
        // Marks the whole article, including system lines and lines that completed no interval,
        // and clears old marks when nothing was earned.
        for (TAuftragPositionBild *line : g.lines)
            line->PreisAktion = hit;
    }
    return rabatt;
}

// The totals, plainly: rows found by comparing texts and prices.
std::vector<TAuftragStatistikZeile> ReferenceTotals(const TAuftrag &order, const TArtikelKatalogPtr &katalog,
                                                    bool onlyBild, bool usePrice, const TArtikelCriteria &criteria,
                                                    double &betrag)
{
    std::vector<TAuftragStatistikZeile> rows;
    betrag = 0;
    // For rows without quantity, single price or article number; those fields stay unset, and the
    // comparison at the end checks that they are unset in the real table too.
    const auto add = [&](const QString &kategorie, const QString &text, double value) {
        TAuftragStatistikZeile row;
        row.Kategorie = kategorie;
        row.Artikel = text;
        row.PreisGesamt = value;
        rows.push_back(row);
        betrag += value;
    };
    // The picture lines, the criteria and the onlyBild return all sit in the other branch. Such an
    // order therefore gets its delivery, voucher, free text and savings rows even when only
    // pictures are asked for.
    if (order.CdOnly) {
        const TArtikel &cd = katalog->GetCdArtikel();
        betrag = order.Volumes * cd.Price;
        TAuftragStatistikZeile row;
        row.Kategorie = QStringLiteral("2");
        row.Artikel = cd.Name;
        row.Preis = cd.Price;
        row.Anzahl = order.Volumes;
        row.PreisGesamt = order.Volumes * cd.Price;
        rows.push_back(row);
    } else {
        std::vector<std::size_t> pictureRows;
        for (const auto &entry : order.Positionen()) {
            const auto *line = dynamic_cast<const TAuftragPositionBild *>(entry.get());
            if (!line || line->HasParent())
                continue;
            // An empty criterion does not restrict; when number and group pattern are both given,
            // a line has to meet both.
            if (!criteria.ArtikelNr.isEmpty() && line->ArtikelNr != criteria.ArtikelNr)
                continue;
            if (!criteria.GruppenMuster.isEmpty()
                && !criteria.MatchesGruppe(katalog->FindArtikel(line->ArtikelNr).Gruppe().Id))
                continue;
            const double preis = usePrice ? line->Preis : line->PreisBasis;
            const QString text = line->Text.isEmpty() ? line->Bezeichnung : line->Text;
            // rows.size() stands for "not found" and is at the same time the index the new row
            // will get. The search can run on without a break, as a row is added only when no
            // other has the same text and price.
            std::size_t at = rows.size();
            for (const std::size_t i : pictureRows)
                if (rows[i].Artikel == text && *rows[i].Preis == preis)
                    at = i;
            if (at == rows.size()) {
                TAuftragStatistikZeile row;
                row.Kategorie = QStringLiteral("1");
                // The number of the first line stays with the row. Lines of different articles
                // merge when text and price agree, and the sort by number then goes by that first
                // one.
                row.ArtikelNo = line->ArtikelNr;
                row.Artikel = text;
                row.Preis = preis;
                row.Anzahl = 0;
                row.PreisAktion = false;
                rows.push_back(row);
                pictureRows.push_back(at);
            }
            TAuftragStatistikZeile &row = rows[at];
            row.Anzahl = *row.Anzahl + line->Anzahl;
            // The row is quantity times price, recomputed with each line, while betrag grows by
            // one product per line. The two ways can differ in the last bit, so neither may be
            // replaced by the other here.
            row.PreisGesamt = *row.Anzahl * *row.Preis;
            row.PreisAktion = *row.PreisAktion || line->PreisAktion;
            betrag += *row.Preis * line->Anzahl;
        }
        if (onlyBild)
            return rows;
        const TArtikel &fee = katalog->GetGrundgebuehrArtikel();
        // A fee whose own price is 0 gives no row, even if its surcharges would add up to
        // something.
        if (fee.Price > 0) {
            TArtikelZuschlagPruefer pruefer(katalog);
            pruefer.Evaluate(fee, order);
            add(QStringLiteral("2"), fee.Name, pruefer.Result() + fee.Price);
        }
    }
    const TArtikel &versand = katalog->GetVersandArtikel();
    // One line is looked up per number, so further delivery lines of the same number add nothing.
    // The same holds for free text and savings below.
    if (!versand.IsEmpty())
        if (const TAuftragPosition *line = order.FindPositionByArtikelNr(versand.Number))
            add(QStringLiteral("2"), line->Bezeichnung, line->Preis);
    // The voucher's amount goes in negative and thereby lowers the total.
    if (order.HasGutschein())
        add(QStringLiteral("3"),
            order.Gutschein().Result != 1 ? QStringLiteral("Gutschein (ohne Gewähr)") : QStringLiteral("Gutschein"),
            -order.Gutschein().Betrag);
    if (const TAuftragPosition *line = order.FindPositionByArtikelNr(TArtikelRepository::GetFreitextArtikelNr()))
        add(QStringLiteral("3"), line->Bezeichnung, line->Preis);
    if (const TAuftragPosition *line = order.FindPositionByArtikelNr(TArtikelRepository::GetErsparnisArtikelNr()))
        add(QStringLiteral("4"), line->Bezeichnung, line->Preis);
    return rows;
}

std::vector<TAuftragPositionBild *> Bilder(const TAuftrag &order) { return order.GetBildPositionen(); }

// Each picture line's price and promotion price as on the reference copy.
void ExpectLinePricesAsReference(const TAuftrag &order, const TAuftrag &reference)
{
    const auto lines = Bilder(order);
    const auto expected = Bilder(reference);
    // Must be fatal, because the loop indexes both lists by the size of the first. It leaves this
    // helper only; the calling test goes on.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->Preis, expected[i]->Preis) << "line " << i;
        EXPECT_EQ(lines[i]->PreisAktion, expected[i]->PreisAktion) << "line " << i;
    }
}

// The totals of the order against the plain walk over its copy, for every
// criteria and kind of totals.
void ExpectTotalsAsReference(const TAuftrag &order, const TAuftrag &reference, const TArtikelKatalogPtr &katalog,
                             const std::vector<TArtikelCriteria> &criterias = {
                                 TArtikelCriteria(), TArtikelCriteria(QStringLiteral("101"), QString()),
                                 TArtikelCriteria(QString(), QStringLiteral("11"))})
{
    // Each criteria is run four ways, with and without the other rows and by current or base
    // price: 12 comparisons for the default list.
    for (const TArtikelCriteria &criteria : criterias)
        for (const bool onlyBild : {false, true})
            for (const bool usePrice : {true, false}) {
                SCOPED_TRACE(testing::Message() << "criteria " << criteria.ArtikelNr.toStdString() << "/"
                                                << criteria.GruppenMuster.toStdString() << " only pictures "
                                                << onlyBild << " price " << usePrice);
                // The real totals read the order and the plain ones its copy, so nothing the
                // checker keeps with the order can reach the reference.
                const TAuftragStatistik statistik(order, onlyBild, usePrice, &criteria, katalog);
                double betrag = 0;
                std::vector<TAuftragStatistikZeile> rows =
                    ReferenceTotals(reference, katalog, onlyBild, usePrice, criteria, betrag);
                EXPECT_EQ(statistik.GesamtBetrag(), betrag);
                ASSERT_EQ(statistik.Tabelle().RowCount(), static_cast<int>(rows.size()));
                // The reference rows come in the sequence they were built. The sort must be
                // stable: rows equal in category and number, such as two texts of one article, are
                // expected in order of first appearance.
                std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
                    if (const int c = a.Kategorie.compare(b.Kategorie); c != 0)
                        return c < 0;
                    return a.ArtikelNo.compare(b.ArtikelNo) < 0;
                });
                for (int i = 0; i < statistik.Tabelle().RowCount(); ++i) {
                    const TAuftragStatistikZeile &row = statistik.Tabelle().Row(i);
                    const TAuftragStatistikZeile &want = rows[static_cast<std::size_t>(i)];
                    EXPECT_EQ(row.Kategorie, want.Kategorie) << "row " << i;
                    EXPECT_EQ(row.ArtikelNo, want.ArtikelNo) << "row " << i;
                    EXPECT_EQ(row.Artikel, want.Artikel) << "row " << i;
                    EXPECT_EQ(row.Anzahl, want.Anzahl) << "row " << i;
                    EXPECT_EQ(row.Preis, want.Preis) << "row " << i;
                    EXPECT_EQ(row.PreisAktion, want.PreisAktion) << "row " << i;
                    EXPECT_EQ(row.PreisGesamt, want.PreisGesamt) << "row " << i;
                }
            }
}

// Changes the texts, quantities and prices of some picture lines the same way
// on either copy: a text of its own, the name shown again, the name as an
// equal text of its own characters, another quantity, another price.
void ChangeTexts(TAuftrag &order, unsigned seed)
{
    // Some cases draw a second number, so the draws for a line depend on those before it. Both
    // copies must have the same picture lines in the same sequence, or the changes drift apart.
    std::mt19937 rng(seed);
    for (TAuftragPositionBild *line : order.GetBildPositionen()) {
        switch (rng() % 6) {
        case 0: line->Text = QStringLiteral("Motiv %1").arg(rng() % 3); break;
        case 1: line->Text = QString(); break;
        // Same words in a fresh buffer: the line no longer shares the catalogue's characters, yet
        // must still fall into the same row.
        case 2: line->Bezeichnung = QString(line->Bezeichnung.constData(), line->Bezeichnung.size()); break;
        case 3: line->Anzahl = 1 + int(rng() % 40); break;
        case 4: line->Preis = 0.05 * double(rng() % 40); break;
        default: break;
        }
    }
}

} // namespace

// Lines that took their article from the catalogue show its name with the
// catalogue's characters, which the totals recognise without reading the
// lines: after the check, after texts, quantities and prices changed with no
// check in between, and after the next check, the totals are the plain walk's.
TEST(PricingReference, LinesShowingTheirArticlesNameTotalAsThePlainWalk)
{
    const TArtikelKatalogPtr katalog = Katalog();
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TAuftrag order;
        TAuftrag reference;
        Fill(order, seed, katalog.get());
        Fill(reference, seed, katalog.get());
        TAuftragPreisPruefer(katalog).Check(order);
        ReferenceCheck(reference, *katalog);
        // ReferenceCheck covers prices and promotions but not the voucher, so the real checker
        // supplies its base here. It comes last because it builds on the prices just written.
        TAuftragPreisPruefer(katalog).UpdateGutscheinBasis(reference);
        ExpectTotalsAsReference(order, reference, katalog);
        // Ends the test at the first seed that fails, so later seeds do not bury its messages.
        if (testing::Test::HasFailure())
            return;

        // Prices and quantities change here without a check, so the totals must follow the lines
        // as they stand and not what the last check found.
        ChangeTexts(order, seed * 7);
        ChangeTexts(reference, seed * 7);
        {
            SCOPED_TRACE("texts changed, not checked again");
            ExpectTotalsAsReference(order, reference, katalog);
        }
        TAuftragPreisPruefer(katalog).Check(order);
        ReferenceCheck(reference, *katalog);
        TAuftragPreisPruefer(katalog).UpdateGutscheinBasis(reference);
        {
            SCOPED_TRACE("checked again");
            ExpectTotalsAsReference(order, reference, katalog);
            ExpectLinePricesAsReference(order, reference);
        }
        if (testing::Test::HasFailure())
            return;
    }
}

// Full checks of 400 orders filled without catalogue texts, compared in discount, line prices,
// marks, voucher and totals.
TEST(PricingReference, RandomOrdersPriceAndTotalAsThePlainWalk)
{
    const TArtikelKatalogPtr katalog = Katalog();
    // The last entry restricts by number and group at once; "LONGNR" belongs to group "20", so its
    // lines pass both.
    const std::vector<TArtikelCriteria> criterias = {
        TArtikelCriteria(), TArtikelCriteria(QStringLiteral("101"), QString()),
        TArtikelCriteria(QString(), QStringLiteral("11")), TArtikelCriteria(QStringLiteral("LONGNR"), QStringLiteral("20"))};
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TAuftrag order;
        TAuftrag reference;
        Fill(order, seed);
        Fill(reference, seed);

        TAuftragPreisPruefer check(katalog);
        check.Check(order);
        const double rabatt = ReferenceCheck(reference, *katalog);
        TAuftragPreisPruefer(katalog).UpdateGutscheinBasis(reference);

        EXPECT_EQ(check.AktionSumme().Rabatt, rabatt);
        ExpectLinePricesAsReference(order, reference);
        EXPECT_EQ(order.Gutschein().Betrag, reference.Gutschein().Betrag);
        EXPECT_EQ(order.Gutschein().Gesamtbetrag, reference.Gutschein().Gesamtbetrag);

        ExpectTotalsAsReference(order, reference, katalog, criterias);
    }
}

namespace {

// A new kind needs a case in Apply and an entry in the changes list of the test below, which picks
// by position in that list.
enum class Change {
    Nothing, Quantity, Quantities, SystemFlag, Price, Mark, Added, Removed, Article, Parent, Voucher,
    Text, Reverted, LongNumber, CheckedElsewhere
};

// The same change on either copy of an order for one seed.
void Apply(TAuftrag &order, Change change, unsigned seed, const TArtikelKatalogPtr &katalog)
{
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<TAuftragPositionBild *> lines = order.GetBildPositionen();
    // An order without picture lines can take only the two changes that need none; the others
    // would go through a null line.
    if (lines.empty() && change != Change::Added && change != Change::Voucher)
        return;
    TAuftragPositionBild *line = lines.empty() ? nullptr : lines[static_cast<std::size_t>(pick(int(lines.size())))];
    switch (change) {
    case Change::Nothing: break;
    case Change::Quantity: line->Anzahl = pick(90); break;
    case Change::Quantities:
        for (TAuftragPositionBild *l : lines)
            if (pick(3) == 0)
                l->Anzahl = 1 + pick(200);
        break;
    case Change::SystemFlag: line->SystemPosition = !line->SystemPosition; break;
    // On an ordinary line of a known article the next check must put the price back; on a system
    // line or an unknown number 9.99 has to stay.
    case Change::Price: line->Preis = 9.99; break;
    case Change::Mark: line->PreisAktion = !line->PreisAktion; break;
    case Change::Added: AddBild(order, QStringLiteral("101"), 1 + pick(9)); break;
    case Change::Removed: order.RemovePosition(line); break;
    case Change::Article: line->ArtikelNr = QStringLiteral("102"); break;
    case Change::Parent: line->ParentId = line->ParentId == 0 ? 1 : 0; break;
    case Change::Voucher:
        order.Gutschein().Code = QStringLiteral("GS-2");
        order.Gutschein().Value = 3 + pick(5);
        break;
    case Change::Text: line->Text = pick(2) ? QStringLiteral("Motiv") : QString(); break;
    case Change::Reverted: // changed and changed back before anyone prices again
        line->Anzahl += 5;
        line->Anzahl -= 5;
        break;
    case Change::LongNumber: line->ArtikelNr = QStringLiteral("LONGNR"); break;
    case Change::CheckedElsewhere: // another checker prices the order after a change
        line->Anzahl = 1 + pick(60);
        // The prices are then up to date but were not written by the kept checker, which has to
        // cope with lines changed behind its back.
        TAuftragPreisPruefer(katalog).Check(order);
        break;
    }
}

} // namespace

// A checker that priced the order before prices only the articles whose lines
// changed; whatever changed, the order ends as a full check leaves it, and its
// promotion sums are the same.
TEST(PricingReference, RecheckAfterAChangeEqualsAFullCheck)
{
    const TArtikelKatalogPtr katalog = Katalog();
    const Change changes[] = {Change::Nothing, Change::Quantity,   Change::Quantities, Change::SystemFlag,
                              Change::Price,   Change::Mark,       Change::Added,      Change::Removed,
                              Change::Article, Change::Parent,     Change::Voucher,    Change::Text,
                              Change::Reverted, Change::LongNumber, Change::CheckedElsewhere};
    for (unsigned seed = 1; seed <= 120; ++seed) {
        TAuftrag order;
        TAuftrag reference;
        Fill(order, seed);
        Fill(reference, seed);
        // Lives through all rounds, since what it remembers from one Recheck to the next is what
        // is being tested. The full check on the copy gets a new checker each round.
        TAuftragPreisPruefer kept(katalog);
        kept.Recheck(order);
        TAuftragPreisPruefer(katalog).Check(reference); // both priced before the first change
        // Several changes one after the other on the same checker.
        for (int round = 0; round < 4; ++round) {
            // Steps of 5 through 15 kinds: seed 1 takes Quantity, Added, Text and then Quantity
            // again, as the fourth round returns to the first kind. The random seed differs by
            // round, so the repeat can hit another line or amount.
            const Change change = changes[(seed + static_cast<unsigned>(round) * 5) % std::size(changes)];
            SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " change " << int(change));
            Apply(order, change, seed * 31 + static_cast<unsigned>(round), katalog);
            Apply(reference, change, seed * 31 + static_cast<unsigned>(round), katalog);
            kept.Recheck(order);
            TAuftragPreisPruefer full(katalog);
            full.Check(reference);

            ExpectLinePricesAsReference(order, reference);
            const TAuftragAktionSumme &got = kept.AktionSumme();
            const TAuftragAktionSumme &want = full.AktionSumme();
            EXPECT_EQ(got.Rabatt, want.Rabatt);
            // Fatal because the items are read by index next. They are compared in sequence, so a
            // recheck that prices a few articles must still list the sums in the order of a full
            // check.
            ASSERT_EQ(got.Count(), want.Count());
            for (int i = 0; i < got.Count(); ++i) {
                EXPECT_EQ(got.Item(i).Anzahl, want.Item(i).Anzahl);
                EXPECT_EQ(got.Item(i).Preis, want.Item(i).Preis);
                EXPECT_EQ(got.Item(i).Artikel->Number, want.Item(i).Artikel->Number);
                EXPECT_EQ(got.Item(i).Aktion.Interval, want.Item(i).Aktion.Interval);
            }
            EXPECT_EQ(order.Gutschein().Betrag, reference.Gutschein().Betrag);
            EXPECT_EQ(order.Gutschein().Gesamtbetrag, reference.Gutschein().Gesamtbetrag);
        }
    }
}

}  // namespace tst_pricingreference
