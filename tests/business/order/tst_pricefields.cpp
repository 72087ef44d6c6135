// The order's pricing array against its lines: whatever the station does to
// the lines (add, insert, remove, clear; quantities, prices, flags, article
// numbers, texts written directly, through SetArtikel or Assign; the price
// check writing prices and marks), every entry holds what the line holds, and
// what pricing computes from the array is what a walk over the lines gives.

#include "../pricing/pricing_fixture.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkey.h"
#include "business/order/uauftragstatistik.h"
#include "business/pricing/uauftragpositionstaffelpreisberechner.h"
#include "business/pricing/uauftragpreispruefer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tst_pricefields {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using R = TArtikelAktionsPreisReduzierung;

TArtikelKatalogPtr FelderKatalog()
{
    return MakeKatalog({
        {"100", 0.29, {{10, 0.25}, {50, 0.19}}, {}, "10"},
        {"101", 0.49, {{20, 0.39}}, {Aktion(3, R::aprProzent, 10)}, "10"},
        {"102", 1.99, {}, {Aktion(2, R::aprWert, 0.5)}, "11"},
        {"LONGNR", 0.33, {{5, 0.3}}, {}, "20"},
        {"104", 7.0, {}, {}, "20", true},
        {"902", 3.9, {}, {}, "10"},
    });
}

// Every entry of both arrays equals what its line gives, in the order of the
// lines, and every line knows its place. An article the price check found for
// a line and kept is the one the catalogue gives for the line's number now.
void ExpectArrayMatchesLines(const TAuftrag &order, const TArtikelKatalog *katalog = nullptr)
{
    const auto &lines = order.Positionen();
    const auto &felder = order.PreisFelder();
    const auto &kern = order.PreisKern();
    ASSERT_EQ(felder.size(), lines.size());
    ASSERT_EQ(kern.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const TAuftragPreisFelder want = TAuftrag::ReadPreisFelder(*lines[i]);
        const TAuftragPreisKern wantKern = TAuftrag::ReadPreisKern(*lines[i]);
        const TAuftragPreisFelder &got = felder[i];
        const TAuftragPreisKern &k = kern[i];
        EXPECT_EQ(got.Line, lines[i].get());
        EXPECT_EQ(got.Line->PreisFelder(), &got);
        EXPECT_EQ(got.Line->PreisKern(), &k);
        EXPECT_EQ(order.IndexOfPosition(lines[i].get()), static_cast<int>(i));
        EXPECT_EQ(got.Art, want.Art);
        EXPECT_EQ(got.Key, want.Key);
        EXPECT_EQ(got.TextDaten, want.TextDaten);
        EXPECT_EQ(got.TextLaenge, want.TextLaenge);
        EXPECT_EQ(got.ParentId, want.ParentId);
        EXPECT_EQ(got.ProduktLinie, want.ProduktLinie);
        EXPECT_EQ(std::memcmp(&k.Preis, &wantKern.Preis, sizeof k.Preis), 0) << k.Preis << " " << wantKern.Preis;
        EXPECT_EQ(k.Anzahl, wantKern.Anzahl);
        // The flags but the article's name, which only the check finds.
        constexpr std::int32_t flags = TAuftragPreisKern::Flags & ~TAuftragPreisKern::Name;
        EXPECT_EQ(k.Ort & flags, wantKern.Ort & flags);
        if (const TAuftragPositionBild *bild = AsBild(lines[i].get())) {
            EXPECT_EQ(k.Has(TAuftragPreisKern::System), bild->SystemPosition);
            EXPECT_EQ(k.Has(TAuftragPreisKern::Aktion), bild->PreisAktion);
        }
        if (katalog && order.ArtikelStand() == katalog->Stand() && k.ArtikelIndex() != TAuftragPreisKern::ArtikelOffen) {
            const QString &number = AsPosition(got.Line)->ArtikelNr;
            EXPECT_EQ(k.ArtikelIndex(), katalog->FindArtikelIndex(ArtikelKey(number), number)) << number.toStdString();
        }
    }
}

// The compact entries' kind flags follow the lines' kind and parent in the
// full array. An article found in the catalogue the order names is marked as
// shown by its name exactly when the line shows that catalogue's characters
// of the name.
void ExpectKernMatchesFelder(const TAuftrag &order, const TArtikelKatalog *katalog = nullptr)
{
    const auto &felder = order.PreisFelder();
    const auto &kern = order.PreisKern();
    ASSERT_EQ(kern.size(), felder.size());
    for (std::size_t i = 0; i < felder.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const TAuftragPreisFelder &f = felder[i];
        const TAuftragPreisKern &k = kern[i];
        EXPECT_EQ(f.Line->PreisKern(), &k);
        EXPECT_EQ(k.Has(TAuftragPreisKern::CdFile), f.Art == TAuftragEintrag::Art::CdFile);
        EXPECT_EQ(k.Has(TAuftragPreisKern::Preiszeile), f.Art == TAuftragEintrag::Art::Bild && f.ParentId == 0);
        if (k.ArtikelIndex() < 0) {
            EXPECT_FALSE(k.Has(TAuftragPreisKern::Name));
        }
        if (katalog && order.ArtikelStand() == katalog->Stand() && k.ArtikelIndex() >= 0) {
            const QString &name = katalog->ZeilenTextAt(k.ArtikelIndex()).Name;
            EXPECT_EQ(k.Has(TAuftragPreisKern::Name), name.constData() == f.TextDaten && name.size() == f.TextLaenge);
        }
    }
}

enum class Schritt {
    Add, Insert, AddPlain, AddCdFile, Remove, Quantity, QuantityStep, Price, SystemFlag, Mark, Parent,
    Number, LongNumber, Text, Name, SetArtikel, ProductLine, Assign, Check, Recheck, Clear
};

TAuftragPositionBild *Pick(const TAuftrag &order, std::mt19937 &rng)
{
    const auto lines = order.GetBildPositionen();
    return lines.empty() ? nullptr : lines[rng() % lines.size()];
}

void Apply(TAuftrag &order, Schritt schritt, std::mt19937 &rng, const TArtikelKatalogPtr &katalog,
           TAuftragPreisPruefer &kept, std::vector<TAuftragEintragPtr> &removed)
{
    static const QString numbers[] = {"100", "101", "102", "LONGNR", "104", "777", ""};
    const auto number = [&] { return numbers[rng() % std::size(numbers)]; };
    TAuftragPositionBild *line = Pick(order, rng);
    switch (schritt) {
    case Schritt::Add: AddBild(order, number(), 1 + int(rng() % 30)); break;
    case Schritt::Insert: {
        auto fresh = std::make_unique<TAuftragPositionBild>();
        fresh->SetArtikel(katalog->FindArtikel(number()));
        fresh->Anzahl = 1 + int(rng() % 9);
        order.InsertPosition(int(rng() % std::size_t(order.PositionCount() + 1)), std::move(fresh));
        break;
    }
    case Schritt::AddPlain: AddPlain(order, rng() % 2 ? QStringLiteral("902") : QStringLiteral("FREITEXT"), 2.5); break;
    case Schritt::AddCdFile: order.AddPosition(std::make_unique<TAuftragPositionCdFile>()); break;
    case Schritt::Remove:
        if (order.PositionCount() > 0) {
            TAuftragEintrag *entry = order.GetPosition(int(rng() % std::size_t(order.PositionCount())));
            removed.push_back(order.Positionen()[std::size_t(order.IndexOfPosition(entry))]);
            order.RemovePosition(entry);
        }
        break;
    case Schritt::Quantity: if (line) line->Anzahl = int(rng() % 90); break;
    case Schritt::QuantityStep:
        if (line) {
            ++line->Anzahl;
            line->Anzahl += 3;
            line->Anzahl--;
        }
        break;
    case Schritt::Price: if (line) line->Preis = 0.01 * double(rng() % 500); break;
    case Schritt::SystemFlag: if (line) line->SystemPosition = !line->SystemPosition; break;
    case Schritt::Mark: if (line) line->PreisAktion = !line->PreisAktion; break;
    case Schritt::Parent: if (line) line->ParentId = line->ParentId == 0 ? 7 : 0; break;
    case Schritt::Number: if (line) line->ArtikelNr = number(); break;
    case Schritt::LongNumber: if (line) line->ArtikelNr = QStringLiteral("LONG") + QStringLiteral("NR"); break;
    case Schritt::Text:
        if (line)
            line->Text = rng() % 3 == 0 ? QString() : QStringLiteral("Motiv %1").arg(rng() % 4);
        break;
    case Schritt::Name: if (line) line->Bezeichnung = QStringLiteral("Name ") + number(); break;
    case Schritt::SetArtikel: if (line) line->SetArtikel(katalog->FindArtikel(number())); break;
    case Schritt::ProductLine:
        if (line) {
            TProduktLinie produktLinie;
            produktLinie.Id = rng() % 3 == 0 ? QString() : QStringLiteral("M");
            line->SetProduktLinie(produktLinie);
        }
        break;
    case Schritt::Assign:
        if (TAuftragPositionBild *other = Pick(order, rng); line && other)
            line->Assign(other);
        break;
    case Schritt::Check: TAuftragPreisPruefer(katalog).Check(order); break;
    case Schritt::Recheck: kept.Recheck(order); break;
    case Schritt::Clear:
        for (const TAuftragEintragPtr &entry : order.Positionen())
            removed.push_back(entry);
        order.ClearPositionen();
        break;
    }
}

// The picture total of the order by a plain walk over its lines.
double PlainBildSumme(const TAuftrag &order)
{
    double sum = 0;
    for (const TAuftragEintragPtr &entry : order.Positionen())
        if (const auto *line = dynamic_cast<const TAuftragPositionBild *>(entry.get()); line && line->ParentId == 0)
            sum += line->Preis * line->Anzahl;
    return sum;
}

} // namespace

TEST(OrderPriceFields, EveryChangeOfTheLinesKeepsTheArrayEqualToTheLines)
{
    const TArtikelKatalogPtr katalog = FelderKatalog();
    constexpr int kSchritte = int(Schritt::Clear) + 1;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        TAuftrag order;
        TAuftragPreisPruefer kept(katalog);
        std::vector<TAuftragEintragPtr> removed; // kept alive, as an iterator keeps them
        for (int step = 0; step < 80; ++step) {
            // Clearing rarely, so orders grow.
            auto schritt = static_cast<Schritt>(rng() % kSchritte);
            if (schritt == Schritt::Clear && rng() % 4 != 0)
                schritt = Schritt::Add;
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << int(schritt));
            Apply(order, schritt, rng, katalog, kept, removed);
            ExpectArrayMatchesLines(order, katalog.get());
            ExpectKernMatchesFelder(order, katalog.get());
            if (testing::Test::HasFailure())
                return;
        }
        // Lines no longer in the order can still be written: the order's array stays as it was.
        const std::vector<TAuftragPreisFelder> before = order.PreisFelder();
        const std::vector<TAuftragPreisKern> beforeKern = order.PreisKern();
        for (const TAuftragEintragPtr &entry : removed) {
            EXPECT_EQ(entry->PreisFelder(), nullptr);
            if (auto *line = AsBild(entry.get())) {
                line->Anzahl = 999;
                line->Preis = 99.0;
                line->ArtikelNr = QStringLiteral("100");
                line->Text = QStringLiteral("weg");
            }
        }
        ASSERT_EQ(order.PreisFelder().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(std::memcmp(&order.PreisKern()[i], &beforeKern[i], sizeof(TAuftragPreisKern)), 0);
            EXPECT_EQ(order.PreisFelder()[i].Line, before[i].Line);
            EXPECT_EQ(order.PreisFelder()[i].Key, before[i].Key);
        }
        ExpectKernMatchesFelder(order, katalog.get());
        // Priced from the array, totalled from the array: as a walk over the lines gives.
        TAuftragPreisPruefer(katalog).Check(order);
        ExpectArrayMatchesLines(order, katalog.get());
        EXPECT_EQ(TAuftragStatistik(order, true, true, nullptr, katalog).GesamtBetrag(), PlainBildSumme(order));
    }
}

// Lines that outlive their order (an iterator still holds them) are lines of
// no order: writing them is safe and changes nothing else.
TEST(OrderPriceFields, LinesOutlivingTheirOrderBelongToNone)
{
    std::shared_ptr<IAuftragPositionIterator> snapshot;
    TAuftragPositionBild *line = nullptr;
    {
        TAuftrag order;
        line = AddBild(order, QStringLiteral("100"), 2);
        snapshot = order.GetPositionIterator();
        ASSERT_NE(line->PreisFelder(), nullptr);
    }
    EXPECT_EQ(line->PreisFelder(), nullptr);
    line->Anzahl = 5;
    line->ArtikelNr = QStringLiteral("101");
    EXPECT_EQ(line->Anzahl, 5);

    // Moved to another order, it counts there.
    TAuftrag other;
    auto fresh = std::make_unique<TAuftragPositionBild>();
    fresh->Assign(line);
    TAuftragPositionBild *moved = other.AddPosition(std::move(fresh));
    ExpectArrayMatchesLines(other);
    EXPECT_EQ(other.PreisKern()[0].Anzahl, 5);
    EXPECT_EQ(other.PreisFelder()[0].Key, ArtikelKey(QStringLiteral("101")));
    EXPECT_EQ(other.FindPositionByArtikelNr(QStringLiteral("101")), moved);
}

// The price check writes prices and marks into the order's arrays only: a
// line that leaves the order (removed, cleared, or the order gone while an
// iterator holds it) keeps the price and mark the check gave it.
TEST(OrderPriceFields, LinesLeavingTheirOrderKeepWhatTheCheckGaveThem)
{
    const TArtikelKatalogPtr katalog = FelderKatalog();
    std::shared_ptr<IAuftragPositionIterator> snapshot;
    TAuftragPositionBild *removed = nullptr;
    TAuftragPositionBild *cleared = nullptr;
    TAuftragPositionBild *outlived = nullptr;
    {
        TAuftrag order;
        removed = AddBild(order, QStringLiteral("100"), 30, 0.29);
        outlived = AddBild(order, QStringLiteral("101"), 3, 0.49);
        AddBild(order, QStringLiteral("100"), 30, 0.29);
        snapshot = order.GetPositionIterator();
        TAuftragPreisPruefer(katalog).Check(order);
        EXPECT_EQ(removed->Preis, 0.19); // 60 pieces: the second tier
        EXPECT_TRUE(outlived->PreisAktion);
        EXPECT_EQ(outlived->Preis, 0.49);
        order.RemovePosition(removed);
        EXPECT_EQ(removed->PreisFelder(), nullptr);
        EXPECT_EQ(removed->Preis, 0.19);
        // The remaining 30 pieces price at the first tier, in the array and on the line.
        TAuftragPreisPruefer(katalog).Check(order);
        cleared = static_cast<TAuftragPositionBild *>(order.GetPosition(1));
        EXPECT_EQ(cleared->Preis, 0.25);
        EXPECT_EQ(order.PreisKern()[1].Preis, 0.25);
    }
    EXPECT_EQ(outlived->PreisFelder(), nullptr);
    EXPECT_EQ(outlived->Preis, 0.49);
    EXPECT_TRUE(outlived->PreisAktion);
    EXPECT_EQ(cleared->Preis, 0.25);
    EXPECT_EQ(cleared->Anzahl, 30);
    EXPECT_EQ(removed->Preis, 0.19);
    // A copy of a line of an order takes the values the order holds.
    TAuftrag order;
    TAuftragPositionBild *line = AddBild(order, QStringLiteral("100"), 60, 0.29);
    TAuftragPreisPruefer(katalog).Check(order);
    TAuftragPositionBild copy;
    copy.Assign(line);
    EXPECT_EQ(copy.Preis, 0.19);
    EXPECT_EQ(copy.Anzahl, 60);
}

// Every value a line keeps in its order's arrays goes back into the line when
// it leaves, however it leaves; written afterwards, it is the line's alone.
TEST(OrderPriceFields, EveryFieldOfALineStaysWithItWhenItLeaves)
{
    enum class Weg { Removed, Cleared, OrderGone };
    for (const Weg weg : {Weg::Removed, Weg::Cleared, Weg::OrderGone}) {
        SCOPED_TRACE(testing::Message() << "way " << int(weg));
        std::shared_ptr<IAuftragPositionIterator> snapshot;
        TAuftragEintragPtr held;
        TAuftragPositionBild *line = nullptr;
        {
            TAuftrag order;
            AddBild(order, QStringLiteral("100"), 2);
            line = AddBild(order, QStringLiteral("101"), 1);
            line->Anzahl = 4;
            line->Preis = 1.25;
            line->ParentId = 3;
            line->SystemPosition = true;
            line->PreisAktion = true;
            ASSERT_TRUE(line->InAuftrag());
            held = order.Positionen()[1];
            snapshot = order.GetPositionIterator();
            if (weg == Weg::Removed)
                order.RemovePosition(line);
            else if (weg == Weg::Cleared)
                order.ClearPositionen();
        }
        EXPECT_FALSE(line->InAuftrag());
        EXPECT_EQ(line->Anzahl, 4);
        EXPECT_EQ(line->Preis, 1.25);
        EXPECT_EQ(line->ParentId, 3);
        EXPECT_TRUE(line->SystemPosition);
        EXPECT_TRUE(line->PreisAktion);
        line->PreisAktion = false;
        line->Anzahl += 1;
        EXPECT_FALSE(line->PreisAktion);
        EXPECT_EQ(line->Anzahl, 5);
    }
}

// A design product's main line is priced with its sub-lines found in the
// array: sub-lines of another article add units of pages, those of its own
// article do not; a changed sub-line is seen at once.
TEST(OrderPriceFields, DesignProductPagesAreFoundThroughTheArray)
{
    auto katalog = MakeKatalog({{"300", 20.0, {}, {}, "20", false, 10, 2}, {"301", 1.5, {}, {}, "20"}});
    TAuftrag order;
    TAuftragPositionBild *haupt = AddBild(order, QStringLiteral("300"), 1, 20.0, true, 0, 5);
    std::vector<TAuftragPositionBild *> pages;
    for (int i = 0; i < 13; ++i)
        pages.push_back(AddBild(order, QStringLiteral("300"), 1, 0, true, 5, 0));
    AddBild(order, QStringLiteral("301"), 1, 0, true, 6, 0); // another product's page
    TAuftragPositionStaffelPreisBerechner berechner(katalog);
    berechner.Berechne(*haupt, order);
    EXPECT_DOUBLE_EQ(berechner.Preis, 20.0); // pages of its own article add nothing

    pages.back()->ArtikelNr = QStringLiteral("301");
    berechner.Berechne(*haupt, order);
    // 14 pages, 10 included, two a unit: 2 units of 1.50
    EXPECT_DOUBLE_EQ(berechner.Preis, 23.0);

    pages.back()->ParentId = 0;
    berechner.Berechne(*haupt, order);
    EXPECT_DOUBLE_EQ(berechner.Preis, 20.0);
}

namespace {

// What a check and the totals leave: each line's price and mark, bit for
// bit, the discounts, and the totals with their rows.
struct Priced
{
    std::vector<double> preise;
    std::vector<bool> marken;
    double rabatt = 0;
    double gesamt = 0;
    int rows = 0;
    bool operator==(const Priced &o) const
    {
        return preise.size() == o.preise.size()
               && std::memcmp(preise.data(), o.preise.data(), preise.size() * sizeof(double)) == 0
               && marken == o.marken && std::memcmp(&rabatt, &o.rabatt, sizeof rabatt) == 0
               && std::memcmp(&gesamt, &o.gesamt, sizeof gesamt) == 0 && rows == o.rows;
    }
};

Priced CheckAndTotal(TAuftrag &order, const TArtikelKatalogPtr &katalog)
{
    TAuftragPreisPruefer check(katalog);
    check.Check(order);
    Priced p;
    for (const TAuftragPreisKern &k : order.PreisKern()) {
        p.preise.push_back(k.Preis);
        p.marken.push_back(k.Has(TAuftragPreisKern::Aktion));
    }
    p.rabatt = check.AktionSumme().Rabatt;
    TAuftragStatistik statistik(order, false, true, nullptr, katalog);
    p.gesamt = statistik.GesamtBetrag();
    p.rows = statistik.Tabelle().RowCount();
    return p;
}

} // namespace

// A line that takes its article from a catalogue knows the article's place
// there: an order of such lines is priced without looking an article up, and
// gives what an order of the same lines built field by field gives. A place
// never outlives what it was found for: the line's article changed (through
// SetArtikel, its number written, Assign), or the catalogue it came from
// changed or was reloaded.
TEST(OrderPriceFields, LinesKnowTheirArticlesPlaceOnlyForTheCatalogueTheyCameFrom)
{
    const TArtikelKatalogPtr alt = FelderKatalog();
    // The reload: other places, prices and names, "102" gone, "103" new.
    const TArtikelKatalogPtr neu = MakeKatalog({
        {"902", 3.5, {}, {}, "10"},
        {"103", 0.99, {}, {}, "10"},
        {"101", 0.45, {{20, 0.35}}, {Aktion(2, R::aprProzent, 20)}, "10"},
        {"100", 0.31, {{10, 0.24}}, {}, "10"},
        {"104", 6.0, {}, {}, "20", true},
    });
    const QString numbers[] = {"100", "101", "102", "100", "104", "101", "100", "102"};
    // The same lines by their fields alone, as an order file gives them: no place known.
    const auto plain = [&](const TArtikelKatalog &k) {
        auto order = std::make_unique<TAuftrag>();
        for (int i = 0; i < int(std::size(numbers)); ++i) {
            const TArtikel &a = k.FindArtikel(numbers[i]);
            TAuftragPositionBild *line = AddBild(*order, numbers[i], 4 + 3 * i, a.Price, a.System);
            line->Bezeichnung = a.Name;
        }
        return order;
    };
    const auto taken = [&](const TArtikelKatalog &k) {
        auto order = std::make_unique<TAuftrag>();
        for (int i = 0; i < int(std::size(numbers)); ++i) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->SetArtikel(k.FindArtikel(numbers[i]));
            line->Anzahl = 4 + 3 * i;
            order->AddPosition(std::move(line));
        }
        return order;
    };

    {
        SCOPED_TRACE("taken from the catalogue it is priced with");
        auto order = taken(*alt);
        EXPECT_EQ(order->ArtikelStand(), alt->Stand());
        for (const TAuftragPreisKern &k : order->PreisKern())
            EXPECT_NE(k.ArtikelIndex(), TAuftragPreisKern::ArtikelOffen);
        ExpectArrayMatchesLines(*order, alt.get());
        ExpectKernMatchesFelder(*order, alt.get());
        auto reference = plain(*alt);
        EXPECT_TRUE(CheckAndTotal(*order, alt) == CheckAndTotal(*reference, alt));
    }
    {
        SCOPED_TRACE("taken before the reload, priced after it");
        auto order = taken(*alt);
        auto reference = plain(*alt);
        const Priced got = CheckAndTotal(*order, neu);
        EXPECT_TRUE(got == CheckAndTotal(*reference, neu));
        EXPECT_EQ(order->PreisKern()[0].Preis, 0.24); // 100: 26 pieces at the new tier
        ExpectArrayMatchesLines(*order, neu.get());
        ExpectKernMatchesFelder(*order, neu.get());
        // A line of the old catalogue joining the order priced with the new one finds its article there.
        auto late = std::make_unique<TAuftragPositionBild>();
        late->SetArtikel(alt->FindArtikel(QStringLiteral("102")));
        late->Anzahl = 3;
        order->AddPosition(std::move(late));
        EXPECT_EQ(order->PreisKern().back().ArtikelIndex(), TAuftragPreisKern::ArtikelOffen);
        AddBild(*reference, QStringLiteral("102"), 3, 1.99)->Bezeichnung = alt->FindArtikel(QStringLiteral("102")).Name;
        EXPECT_TRUE(CheckAndTotal(*order, neu) == CheckAndTotal(*reference, neu));
        EXPECT_EQ(order->PreisKern().back().ArtikelIndex(), -1);
        ExpectArrayMatchesLines(*order, neu.get());
    }
    {
        SCOPED_TRACE("the line's article changed");
        auto order = taken(*alt);
        auto reference = plain(*alt);
        CheckAndTotal(*order, alt);
        auto *line = static_cast<TAuftragPositionBild *>(order->GetPosition(0));
        auto *ref = static_cast<TAuftragPositionBild *>(reference->GetPosition(0));
        // to another article of the catalogue
        line->SetArtikel(alt->FindArtikel(QStringLiteral("102")));
        ref->ArtikelNr = QStringLiteral("102");
        ref->Bezeichnung = alt->FindArtikel(QStringLiteral("102")).Name;
        EXPECT_EQ(order->PreisKern()[0].ArtikelIndex(),
                  alt->FindArtikelIndex(ArtikelKey(QStringLiteral("102")), QStringLiteral("102")));
        EXPECT_TRUE(CheckAndTotal(*order, alt) == CheckAndTotal(*reference, alt));
        // its number written: the place is the number's, never the one taken
        line->ArtikelNr = QStringLiteral("101");
        ref->ArtikelNr = QStringLiteral("101");
        EXPECT_TRUE(CheckAndTotal(*order, alt) == CheckAndTotal(*reference, alt));
        ExpectArrayMatchesLines(*order, alt.get());
        // from another line
        line->Assign(static_cast<TAuftragPositionBild *>(order->GetPosition(4)));
        ref->Assign(static_cast<TAuftragPositionBild *>(reference->GetPosition(4)));
        EXPECT_TRUE(CheckAndTotal(*order, alt) == CheckAndTotal(*reference, alt));
        ExpectArrayMatchesLines(*order, alt.get());
        ExpectKernMatchesFelder(*order, alt.get());
    }
    {
        SCOPED_TRACE("the catalogue changed after the lines took their articles");
        auto edited = std::make_shared<TArtikelKatalog>(*alt);
        auto order = taken(*edited);
        auto first = std::make_unique<TArtikel>();
        first->Number = QStringLiteral("100"); // a later duplicate: the first article of a number stays
        first->Price = 9.0;
        edited->AddArtikel(std::move(first));
        auto reference = plain(*edited);
        EXPECT_TRUE(CheckAndTotal(*order, edited) == CheckAndTotal(*reference, edited));
        ExpectArrayMatchesLines(*order, edited.get());
    }
    {
        SCOPED_TRACE("a cleared order takes the places of the next lines");
        auto order = taken(*neu);
        CheckAndTotal(*order, neu);
        order->ClearPositionen();
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(alt->FindArtikel(QStringLiteral("101")));
        line->Anzahl = 6;
        order->AddPosition(std::move(line));
        EXPECT_EQ(order->ArtikelStand(), alt->Stand());
        ExpectArrayMatchesLines(*order, alt.get());
        auto reference = std::make_unique<TAuftrag>();
        AddBild(*reference, QStringLiteral("101"), 6, 0.49)->Bezeichnung = alt->FindArtikel(QStringLiteral("101")).Name;
        EXPECT_TRUE(CheckAndTotal(*order, alt) == CheckAndTotal(*reference, alt));
    }
}

} // namespace tst_pricefields
