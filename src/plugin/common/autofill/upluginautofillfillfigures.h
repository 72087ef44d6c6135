#pragma once

// The figures the "Autofill Assistent" shows and hands to the run: the
// suggested average of images per page, the trackbar, the pages the images
// need, the fill degree, and the adjusted page and image counts. Rounding is to
// the nearest integer, halves to even.
//
// The adjusted page count is the pages the images need at the average, a part
// page counted whole, so the plan always holds every image it takes.
//
// The image count promised is what the pages to fill take (see
// TPluginAutofillRoom): a side that takes fewer pictures than the average, or a
// side keeping the customer's pictures with more empty slots, is counted as it
// is filled.
//
// A page count below the start page (or none chosen) leaves no page to fill:
// the figures stay at zero instead of dividing by it, and Start refuses it.

#include <QList>
#include <QString>
#include <vector>

namespace pelvaro {

enum class TAutoFillArrangement { afaRandom = 0, afaFixed = 1, afaCurrent = 2, afaExisting = 3 };

// What the page sides from the start page on take, so that the figures
// promise what the run places: for each side the picture counts of the
// layouts it may take, or the empty slots of a side keeping the customer's
// pictures, and what its own layout and the shown page's layout hold there.
class TPluginAutofillRoom
{
public:
    class TSide
    {
    public:
        int Number = 0;    // the page number the dialog counts (from 1)
        QList<int> Counts; // the counts of the layouts it may take, ascending
        // The same for a run that needs layouts for information texts (bit 1)
        // or leaves out layouts with text areas (bit 2); where no layout of the
        // side is left, the side takes those without the option, as the run does.
        QList<int> Filtered[4];
        int Kept = -1;     // keeping the customer's pictures: its empty slots; -1: laid out anew
        int Own = 0;       // what its own layout takes ("bestehendes Layout")
        int Current = 0;   // what the shown page's layout takes there ("aktuelles Layout")
    };
    std::vector<TSide> Sides;
    // A side a larger page count adds.
    TSide Added;
    bool Known = false; // false: no room given, the figures count as the dialog always did

    // The count of counts nearest to wanted: wanted itself, else the largest
    // below it, else the smallest above it (0 for none).
    static int Nearest(const QList<int> &counts, int wanted);
    // The pictures the sides numbered start to pagesCount take with that
    // arrangement: a fixed count (each side the nearest count it takes), a
    // limit for the automatic arrangement (0: none).
    int Capacity(TAutoFillArrangement arrangement, int fixedCount, int limit, int start, int pagesCount,
                 int options = 0) const;
    // Every count of the layouts the sides from start on may take, ascending.
    QList<int> CountsFrom(int start) const;
    // Whether a side from start on has a slot for "aktuelles" or "bestehendes Layout".
    bool CurrentFills(int start) const;
    bool OwnFills(int start) const;
};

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
    // What the pages take; the image count promised never exceeds it.
    TPluginAutofillRoom Room;
    bool TextInfos = false;   // an information text is chosen
    bool NoTextAreas = false; // "keine Layouts mit Textbereich verwenden"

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
