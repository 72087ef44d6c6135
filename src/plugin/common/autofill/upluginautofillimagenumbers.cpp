/*
 * Collects the distinct autofill id lengths of the layouts that take part, keeping the list sorted
 * by inserting each at its place, and logs the result.
 */
#include "plugin/common/autofill/upluginautofillimagenumbers.h"

#include "plugin/common/autofill/upluginautofillpagelayoutfinder.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <algorithm>

namespace pelvaro {

void AutoConfigureAutofillImageNumbers(const TPluginProjektDefinition &definition,
                                       std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers)
{
    numbers.clear();
    for (const auto &layout : definition.PageLayouts) {
        if (!TPluginAutofillPageLayoutAbstractFinder::TakesPart(*layout))
            continue;
        const int n = layout->AutofillId.size();
        // Finds the first entry not below n: with 2 and 5 listed, 3 stops at 5 and goes in before
        // it, while 5 reuses its entry.
        auto at = std::find_if(numbers.begin(), numbers.end(), [n](const auto &e) { return e.Value >= n; });
        // Inserting can move the entries, so the iterator is taken anew.
        if (at == numbers.end() || at->Value != n)
            at = numbers.insert(at, TPluginProjektDefinitionAutofillImageNumber{n, false});
        at->FilenameAsText = at->FilenameAsText || layout->AutofillFilenameAsText;
    }
    LogDebug(QStringLiteral("AutoConfigured AutofillImageNumbers"));
    for (const auto &entry : numbers)
        LogDebug(Format("imageNumber %d, filenameAsTextSupport %s", entry.Value, entry.FilenameAsText));
}

} // namespace pelvaro
