/*
 * Turns the dialog's inputs into an average of images per page, held as a trackbar position in
 * tenths, and derives the other figures from that position. Recalculate sets the range and the
 * suggested position and ends in SetPosition, which can also run alone when the trackbar moves.
 * SetPosition clamps to the range of the last Recalculate, so that has to run first after an input
 * changes. Once the room is known, its count of what the sides take caps the promised images.
 */
#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "system/uexception.h"

#include <algorithm>
#include <cmath>

namespace pelvaro {

// One pass keeps the largest count below and the smallest above, so the list need not be sorted; 0
// stands for none found. From 1, 4, 6 a wanted 5 gives 4, a wanted 0 gives 1.
int TPluginAutofillRoom::Nearest(const QList<int> &counts, int wanted)
{
    int below = 0;
    int above = 0;
    for (int count : counts) {
        if (count == wanted)
            return count;
        if (count < wanted)
            below = std::max(below, count);
        else if (above == 0 || count < above)
            above = count;
    }
    return below > 0 ? below : above;
}

int TPluginAutofillRoom::Capacity(TAutoFillArrangement arrangement, int fixedCount, int limit, int start,
                                  int pagesCount, int options) const
{
    const auto takes = [&](const TSide &side) {
        const QList<int> &counts = side.Filtered[options & 3].isEmpty() ? side.Counts : side.Filtered[options & 3];
        // A side keeping its pictures offers its empty slots whatever the arrangement, so this
        // comes before the switch.
        if (side.Kept >= 0)
            return side.Kept;
        switch (arrangement) {
        case TAutoFillArrangement::afaExisting:
            return side.Own;
        case TAutoFillArrangement::afaCurrent:
            return side.Current;
        case TAutoFillArrangement::afaFixed:
            return Nearest(counts, fixedCount);
        case TAutoFillArrangement::afaRandom:
            break;
        }
        // The automatic arrangement counts the fullest layout within the limit: 2, 4, 6 with limit
        // 5 gives 4, and 0 when each count is above it.
        int most = 0;
        for (int count : counts)
            if (limit <= 0 || count <= limit)
                most = std::max(most, count);
        return most;
    };
    int total = 0;
    // The highest number the room knows, counted even for sides outside the range; pages after it
    // take what Added takes. With sides 1 to 4, start 3 and 6 pages, sides 3 and 4 count as
    // themselves, 5 and 6 as Added.
    int last = start - 1;
    for (const TSide &side : Sides) {
        last = std::max(last, side.Number);
        if (side.Number >= start && side.Number <= pagesCount)
            total += takes(side);
    }
    for (int number = last + 1; number <= pagesCount; ++number)
        total += takes(Added);
    return total;
}

QList<int> TPluginAutofillRoom::CountsFrom(int start) const
{
    QList<int> counts;
    for (const TSide &side : Sides)
        if (side.Number >= start)
            for (int count : side.Counts)
                if (!counts.contains(count))
                    counts << count;
    std::sort(counts.begin(), counts.end());
    return counts;
}

bool TPluginAutofillRoom::CurrentFills(int start) const
{
    // A kept side is judged by its empty slots alone: a full one (Kept 0) fills nothing, even
    // where the layout would have slots.
    for (const TSide &side : Sides)
        if (side.Number >= start && (side.Kept > 0 || (side.Kept < 0 && side.Current > 0)))
            return true;
    return false;
}

bool TPluginAutofillRoom::OwnFills(int start) const
{
    for (const TSide &side : Sides)
        if (side.Number >= start && (side.Kept > 0 || (side.Kept < 0 && side.Own > 0)))
            return true;
    return false;
}

void TPluginAutofillFillFigures::Recalculate()
{
    TrackbarMaximum = 10 * std::max(LastImageNumber, 0);
    // Below zero: no position fixed yet, so the average gives it further down.
    int position = -1;
    if (Arrangement == TAutoFillArrangement::afaFixed) {
        // the promise is made for the count chosen, whatever the numbers' list reaches
        position = 10 * FixedImageCount;
        // Widened to the fixed count, since SetPosition would otherwise clamp the position below
        // it.
        TrackbarMaximum = std::max(TrackbarMaximum, position);
    } else if (ImagePerPageLimit != 0)
        TrackbarMaximum = 10 * ImagePerPageLimit;

    const int pages = PagesToFill();
    if (Arrangement == TAutoFillArrangement::afaFixed)
        Average = FixedImageCount;
    else if (PagesCount < 1 || pages < 1)
        Average = 0;
    else {
        // The addition makes nearly every fraction round up to the next tenth, so the pages hold
        // the images: 100 images on 30 pages give 3.383, shown as 3.4 (room for 102), where 3.3
        // would hold 99. A whole average stays: 4.0499 still rounds to 4.0.
        Average = std::max(1.0, static_cast<double>(ImageCount) / pages + 0.0499);
        if (LastImageNumber > 0)
            Average = std::min<double>(Average, LastImageNumber);
    }
    if (ImagePerPageLimit != 0 && ImagePerPageLimit < Average)
        Average = ImagePerPageLimit;
    CalculatedShown = AutofillRound(10 * Average) / 10.0;
    if (position < 0)
        position = AutofillRound(10 * Average);
    SetPosition(position);
}

void TPluginAutofillFillFigures::SetPosition(int position)
{
    // The upper bound is raised to the lower where needed, as std::clamp requires them in order.
    Position = std::clamp(position, TrackbarMinimum(), std::max(TrackbarMaximum, TrackbarMinimum()));
    const int n = ImageCount;
    const int pages = std::max(PagesToFill(), 0);
    Current = Position / 10.0;
    Capacity = AutofillRound(pages * Position / 10.0);
    // 25 images at position 20 (2.0 per page) give 12.5, so 12 to 13 pages are needed; position 0
    // is kept out of the division.
    const double d = Current == 0 ? 0 : n / Current;
    PagesNeededMin = static_cast<int>(std::floor(d));
    PagesNeededMax = static_cast<int>(std::ceil(d));
    if (Current == 0) {
        AdjustedRemainingPages = pages;
        AdjustedImageCount = n;
    } else {
        // The pages that hold the images at that average: a part page is a
        // page (12.5 pages' worth of images need 13 pages, not 12).
        AdjustedRemainingPages = std::min((10 * n + Position - 1) / Position, pages);
        AdjustedImageCount = std::min(AutofillRound(Current * pages), n);
    }
    // What the pages take, as the run fills them.
    if (Room.Known)
        AdjustedImageCount = std::min(
            Arrangement == TAutoFillArrangement::afaRandom ? AdjustedImageCount : n,
            Room.Capacity(Arrangement, FixedImageCount, ImagePerPageLimit, StartPage, PagesCount,
                          (TextInfos ? 1 : 0) | (NoTextAreas ? 2 : 0)));
    // Measured against the rounded-down need: 12 pages for 12.5 pages' worth of images are no
    // overload yet, 11 are.
    Overload = pages < PagesNeededMin;
    // 30 images on a capacity of 24 give 125, and the bar's maximum grows to 125 with it; a
    // capacity of 0 shows an empty bar.
    const double g = Capacity == 0 ? 0 : static_cast<double>(n) / Capacity * 100;
    FillOverload = g > 100;
    FillMaximum = FillOverload ? AutofillRound(g) : 100;
    FillPosition = Capacity == 0 ? 0 : AutofillRound(g);
}

QString TPluginAutofillFillFigures::PageCountError() const
{
    if (PagesToFill() >= 1)
        return QString();
    return Format("Das Produkt muss mind. %d Seiten enthalten.", StartPage);
}

} // namespace pelvaro
