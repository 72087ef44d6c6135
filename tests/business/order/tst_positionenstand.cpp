// The customer's lines of an order as they stood: whatever happens to one of
// them (removed, all removed, quantity, article, options, picture) tells; a
// line added, a derived line (a savings line) or a price written does not.

#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragpositionenstand.h"

#include <gtest/gtest.h>

#include <functional>

namespace tst_positionenstand {

using namespace pelvaro;

namespace {

// One thing done to a filled order, and whether the recorded stand should still count as unchanged
// afterwards. The text names the case when a check fails.
struct StandCase
{
    const char *what;
    std::function<void(TAuftrag &)> change;
    bool unchanged;
};

// Gives three pictures at positions 0 to 2 and the disc file at position 3, which the case that
// deletes the disc file relies on. The pictures share article and quantity and differ in file name
// and checksum; the checksum is the number padded with zeros to 32 digits, the length of an MD5
// text.
void Fill(TAuftrag &auftrag)
{
    for (int i = 1; i <= 3; ++i) {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = QStringLiteral("110");
        line->Anzahl = 1;
        line->Directory = QStringLiteral("/work/");
        line->Filename = QStringLiteral("%1-bild.jpg").arg(i);
        line->Checksum = QStringLiteral("%1").arg(i, 32, 10, QChar(u'0'));
        auftrag.AddPosition(std::move(line));
    }
    auto cd = std::make_unique<TAuftragPositionCdFile>();
    cd->Directory = QStringLiteral("/medium");
    cd->FileName = QStringLiteral("film.mov");
    auftrag.AddPosition(std::move(cd));
}

// Counts from 0 among the pictures, not among all lines; at() throws if the index is too high.
TAuftragPositionBild *Bild(TAuftrag &a, int i) { return a.GetBildPositionen().at(std::size_t(i)); }

TEST(AuftragPositionenStand, TellsWhetherTheCustomersLinesStandAsTheyDid)
{
    const StandCase cases[] = {
        {"nothing done", [](TAuftrag &) {}, true},
        {"a price and a promotion mark written", [](TAuftrag &a) { Bild(a, 0)->Preis = 9.5; Bild(a, 1)->PreisAktion = true; }, true},
        {"a picture added", [](TAuftrag &a) {
             auto line = std::make_unique<TAuftragPositionBild>();
             line->Filename = QStringLiteral("4-bild.jpg");
             a.AddPosition(std::move(line));
         }, true},
        {"a savings line added", [](TAuftrag &a) {
             auto line = std::make_unique<TAuftragPosition>();
             line->ArtikelNr = QStringLiteral("1003");
             line->Anzahl = 1;
             a.AddPosition(std::move(line));
         }, true},
        {"one line deleted", [](TAuftrag &a) { a.RemovePosition(Bild(a, 1)); }, false},
        {"all deleted", [](TAuftrag &a) { a.ClearPositionen(); }, false},
        {"the disc's file deleted", [](TAuftrag &a) { a.RemovePosition(a.GetPosition(3)); }, false},
        {"a quantity changed", [](TAuftrag &a) { Bild(a, 2)->Anzahl = 2; }, false},
        {"another article", [](TAuftrag &a) { Bild(a, 0)->ArtikelNr = QStringLiteral("210"); }, false},
        {"other options", [](TAuftrag &a) { Bild(a, 0)->AuspraegungCodes = QStringLiteral("none"); }, false},
        {"another picture (an effect)", [](TAuftrag &a) { Bild(a, 1)->Filename = QStringLiteral("2-bild NC.jpg"); }, false},
    };
    for (const StandCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh order for each case, so a change cannot leak into the next one.
        TAuftrag auftrag;
        Fill(auftrag);
        // Taken after filling and before the change, so it must hold what it compares by itself:
        // later the order may have lost the lines.
        const TAuftragPositionenStand stand(auftrag);
        // Guards the cases that expect false: without it, a comparison that never matches would
        // pass them.
        ASSERT_TRUE(stand.Unveraendert(auftrag));
        c.change(auftrag);
        EXPECT_EQ(stand.Unveraendert(auftrag), c.unchanged);
    }
}

} // namespace

} // namespace tst_positionenstand
