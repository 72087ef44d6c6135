#pragma once

// What the "Autofill Assistent" settles for a run, as the run reads it after Start.

#include "plugin/common/autofill/upluginautofillfillfigures.h"

#include <QString>

namespace pelvaro {

// The image browser's sort order (the user settings' explorer part).
enum TPluginsUserSettingsExplorerSorting { esFilename = 0, esFiledate = 1, esExifCaptureDate = 2 };

QString AutofillSortOrderName(int sortOrder);
QString AutofillArrangementName(TAutoFillArrangement arrangement);

class TPluginAutofillParameters
{
public:
    int SortOrder = esFilename;
    TAutoFillArrangement Arrangement = TAutoFillArrangement::afaRandom;
    int FixedImageCount = 0;
    int ImagePerPageLimit = 0;
    int PagesCount = 0;
    int AdjustedRemainingPages = 0;
    int AdjustedImageCount = 0;
    bool ImageAsBackground = true;
    bool ImageRotate = false;
    int ImageTextInfos = 0; // TAutofillImageTextInfo bits
    bool IsSkipTextLayoutAreas = false;
};

} // namespace pelvaro
