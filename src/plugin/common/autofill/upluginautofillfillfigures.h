#pragma once

// The figures the "Autofill Assistent" shows and hands to the run: the
// suggested average of images per page, the trackbar, the pages the images
// need, the fill degree, and the adjusted page and image counts. Rounding is to
// the nearest integer, halves to even.
//
// The adjusted page count is the pages the images need at the average, a part
// page counted whole, so the plan always holds every image it takes.
//
// A page count below the start page (or none chosen) leaves no page to fill:
// the figures stay at zero instead of dividing by it, and Start refuses it.

#include <QString>

namespace pelvaro {

enum class TAutoFillArrangement { afaRandom = 0, afaFixed = 1, afaCurrent = 2, afaExisting = 3 };

class TPluginAutofillFillFigures
{
public:
    // Inputs, as the dialog's controls give them.
    int ImageCount = 0;
    int PagesCount = 0; // 0: none chosen
    int StartPage = 1;  // counted from 1
    TAutoFillArrangement Arrangement = TAutoFillArrangement::afaRandom;
    int FixedImageCount = 0;
    int ImagePerPageLimit = 0;
    int LastImageNumber = 0; // 0: no image numbers

    int PagesToFill() const { return PagesCount - StartPage + 1; }

    // Trackbar range and the suggested position from the inputs.
    void Recalculate();
    // The figures that follow the trackbar's position (set by Recalculate, or by the customer).
    void SetPosition(int position);

    int TrackbarMinimum() const { return TrackbarMaximum > 0 ? 10 : 0; }
    int TrackbarMaximum = 0;
    int Position = 0;
    double Average = 0;      // p
    double CalculatedShown = 0; // round(10 p) / 10
    double Current = 0;      // a = position / 10
    int Capacity = 0;
    int PagesNeededMin = 0;
    int PagesNeededMax = 0;
    bool Overload = false;   // fewer pages than the images need
    int FillMaximum = 100;
    int FillPosition = 0;
    bool FillOverload = false;
    int AdjustedRemainingPages = 0;
    int AdjustedImageCount = 0;

    // The refusal of Start for a page count that leaves no page to fill (empty when it is fine).
    QString PageCountError() const;
};

} // namespace pelvaro
