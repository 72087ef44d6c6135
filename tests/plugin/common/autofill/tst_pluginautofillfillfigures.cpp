#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include <gtest/gtest.h>

namespace tst_pluginautofillfillfigures {

using namespace pelvaro;

TEST(AutofillFillFigures, FiguresOfTheDialog)
{
    using A = TAutoFillArrangement;
    struct Case
    {
        int images, pagesCount, startPage;
        A arrangement;
        int fixed, limit, lastNumber;
        double shown;
        int position, capacity, neededMin, neededMax;
        bool overload;
        int fillMax, fillPos;
        bool fillOverload;
        int adjPages, adjImages;
    } cases[] = {
        // 41 images on 20 pages: 2.05 + 0.0499 shows 2.1, trackbar at 21
        {41, 20, 1, A::afaRandom, 0, 0, 4, 2.1, 21, 42, 19, 20, false, 100, 98, false, 20, 41},
        // 20 images on 13 pages, two a page offered: 1.6 a page needs 12.5 pages, 13 are filled
        {20, 13, 1, A::afaRandom, 0, 0, 2, 1.6, 16, 21, 12, 13, false, 100, 95, false, 13, 20},
        // 30 images on 4 pages: 7 - 8 pages needed, 16 of 30 placed; 187.5 rounds to 188
        {30, 4, 1, A::afaRandom, 0, 0, 4, 4.0, 40, 16, 7, 8, true, 188, 188, true, 4, 16},
        // 7 images on 3 pages (from page 2 of 4): 2.4 a page, capacity 7
        {7, 4, 2, A::afaRandom, 0, 0, 4, 2.4, 24, 7, 2, 3, false, 100, 100, false, 3, 7},
        // a fixed count sets the trackbar whatever the average
        {7, 3, 1, A::afaFixed, 2, 0, 4, 2.0, 20, 6, 3, 4, false, 117, 117, true, 3, 6},
        // a maximum per page caps the average and the trackbar
        {30, 4, 1, A::afaRandom, 0, 3, 4, 3.0, 30, 12, 10, 10, true, 250, 250, true, 4, 12},
        // no image numbers: trackbar 0, everything taken as it is
        {7, 3, 1, A::afaExisting, 0, 0, 0, 2.4, 0, 0, 0, 0, false, 100, 0, false, 3, 7},
        // a page count below the start page fills nothing and divides by nothing
        {7, 3, 5, A::afaRandom, 0, 0, 4, 0.0, 10, 0, 7, 7, true, 100, 0, false, 0, 0},
        // no page count chosen
        {7, 0, 1, A::afaRandom, 0, 0, 4, 0.0, 10, 0, 7, 7, true, 100, 0, false, 0, 0},
    };
    for (const auto &c : cases) {
        TPluginAutofillFillFigures f;
        f.ImageCount = c.images;
        f.PagesCount = c.pagesCount;
        f.StartPage = c.startPage;
        f.Arrangement = c.arrangement;
        f.FixedImageCount = c.fixed;
        f.ImagePerPageLimit = c.limit;
        f.LastImageNumber = c.lastNumber;
        f.Recalculate();
        const std::string at = std::to_string(c.images) + " on " + std::to_string(c.pagesCount);
        EXPECT_DOUBLE_EQ(f.CalculatedShown, c.shown) << at;
        EXPECT_EQ(f.Position, c.position) << at;
        EXPECT_EQ(f.Capacity, c.capacity) << at;
        EXPECT_EQ(f.PagesNeededMin, c.neededMin) << at;
        EXPECT_EQ(f.PagesNeededMax, c.neededMax) << at;
        EXPECT_EQ(f.Overload, c.overload) << at;
        EXPECT_EQ(f.FillMaximum, c.fillMax) << at;
        EXPECT_EQ(f.FillPosition, c.fillPos) << at;
        EXPECT_EQ(f.FillOverload, c.fillOverload) << at;
        EXPECT_EQ(f.AdjustedRemainingPages, c.adjPages) << at;
        EXPECT_EQ(f.AdjustedImageCount, c.adjImages) << at;
    }
}

TEST(AutofillFillFigures, StartRefusesAPageCountThatLeavesNoPage)
{
    struct Case
    {
        int pagesCount, startPage;
        const char *error;
    } cases[] = {
        {4, 1, ""},
        {4, 4, ""},
        {3, 4, "Das Produkt muss mind. 4 Seiten enthalten."},
        {0, 1, "Das Produkt muss mind. 1 Seiten enthalten."},
    };
    for (const auto &c : cases) {
        TPluginAutofillFillFigures f;
        f.PagesCount = c.pagesCount;
        f.StartPage = c.startPage;
        EXPECT_EQ(f.PageCountError().toStdString(), c.error) << c.pagesCount << " from " << c.startPage;
    }
}

}  // namespace tst_pluginautofillfillfigures

namespace tst_pluginautofillfillfigures {

// The image count promised is what the sides to fill take: a calendar's cover
// takes one picture where the months take two, a side keeping the customer's
// pictures takes its empty slots, a full one nothing; a larger page count adds
// sides laid out anew.
TEST(AutofillFillFigures, ThePromiseIsWhatThePagesTake)
{
    using A = TAutoFillArrangement;
    // cover: one picture; months 2 to 13: one or two; March keeps the
    // customer's picture with 3 empty slots; May is full.
    TPluginAutofillRoom room;
    room.Known = true;
    for (int number = 1; number <= 13; ++number) {
        TPluginAutofillRoom::TSide side;
        side.Number = number;
        side.Counts = number == 1 ? QList<int>{1} : QList<int>{1, 2};
        side.Own = 1;
        side.Current = 1;
        if (number == 4)
            side.Kept = 3;
        if (number == 6)
            side.Kept = 0;
        room.Sides.push_back(side);
    }
    room.Added.Counts = {1, 2};
    room.Added.Own = 1;
    room.Added.Current = 1;
    struct Case
    {
        const char *what;
        int images, pagesCount, startPage;
        A arrangement;
        int fixed, limit;
        int promised;
    } cases[] = {
        {"two a page: the cover one, March its three, May none", 40, 13, 1, A::afaFixed, 2, 0, 1 + 3 + 10 * 2},
        {"one a page", 40, 13, 1, A::afaFixed, 1, 0, 1 + 3 + 10},
        {"a count no page takes: the nearest", 40, 13, 1, A::afaFixed, 4, 0, 1 + 3 + 10 * 2},
        {"fewer pictures than room", 9, 13, 1, A::afaFixed, 2, 0, 9},
        {"the automatic arrangement at two a page", 40, 13, 1, A::afaRandom, 0, 0, 1 + 3 + 10 * 2},
        {"the automatic arrangement limited to one: its average", 40, 13, 1, A::afaRandom, 0, 1, 13},
        {"the pages' own layouts", 40, 13, 1, A::afaExisting, 0, 0, 1 + 3 + 10},
        {"the shown page's layout from May on", 40, 13, 6, A::afaCurrent, 0, 0, 7},
        {"from the last page", 40, 13, 13, A::afaFixed, 2, 0, 2},
        {"two pages more", 40, 15, 1, A::afaFixed, 2, 0, 1 + 3 + 10 * 2 + 4},
    };
    for (const Case &c : cases) {
        TPluginAutofillFillFigures f;
        f.ImageCount = c.images;
        f.PagesCount = c.pagesCount;
        f.StartPage = c.startPage;
        f.Arrangement = c.arrangement;
        f.FixedImageCount = c.fixed;
        f.ImagePerPageLimit = c.limit;
        f.LastImageNumber = 2;
        f.Room = room;
        f.Recalculate();
        EXPECT_EQ(f.AdjustedImageCount, c.promised) << c.what;
    }
    // Leaving out layouts with text areas: the months keep only their
    // one-picture layout, the cover (whose layouts all have text areas) its own.
    for (auto &side : room.Sides)
        side.Filtered[2] = side.Number == 1 ? QList<int>{} : QList<int>{1};
    TPluginAutofillFillFigures noText;
    noText.ImageCount = 40;
    noText.PagesCount = 13;
    noText.Arrangement = A::afaFixed;
    noText.FixedImageCount = 2;
    noText.LastImageNumber = 2;
    noText.Room = room;
    noText.NoTextAreas = true;
    noText.Recalculate();
    EXPECT_EQ(noText.AdjustedImageCount, 1 + 3 + 10);
    // Without a room the figures are the dialog's own.
    TPluginAutofillFillFigures plain;
    plain.ImageCount = 40;
    plain.PagesCount = 13;
    plain.Arrangement = A::afaFixed;
    plain.FixedImageCount = 2;
    plain.LastImageNumber = 2;
    plain.Recalculate();
    EXPECT_EQ(plain.AdjustedImageCount, 26);
}

TEST(AutofillFillFigures, TheNearestCountAPageTakes)
{
    struct Case
    {
        QList<int> counts;
        int wanted, nearest;
    } cases[] = {
        {{1, 2, 4}, 2, 2}, {{1}, 2, 1}, {{1, 4}, 3, 1}, {{3, 4}, 2, 3}, {{}, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPluginAutofillRoom::Nearest(c.counts, c.wanted), c.nearest) << c.wanted;
}

} // namespace tst_pluginautofillfillfigures
