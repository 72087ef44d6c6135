#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "system/uexception.h"

#include <algorithm>
#include <cmath>

namespace pelvaro {

void TPluginAutofillFillFigures::Recalculate()
{
    TrackbarMaximum = 10 * std::max(LastImageNumber, 0);
    int position = -1;
    if (Arrangement == TAutoFillArrangement::afaFixed)
        position = 10 * FixedImageCount;
    else if (ImagePerPageLimit != 0)
        TrackbarMaximum = 10 * ImagePerPageLimit;

    const int pages = PagesToFill();
    if (Arrangement == TAutoFillArrangement::afaFixed)
        Average = FixedImageCount;
    else if (PagesCount < 1 || pages < 1)
        Average = 0;
    else {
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
    Position = std::clamp(position, TrackbarMinimum(), std::max(TrackbarMaximum, TrackbarMinimum()));
    const int n = ImageCount;
    const int pages = std::max(PagesToFill(), 0);
    Current = Position / 10.0;
    Capacity = AutofillRound(pages * Position / 10.0);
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
    Overload = pages < PagesNeededMin;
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
