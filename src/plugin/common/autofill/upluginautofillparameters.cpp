/*
 * Gives the sort order and the arrangement as the text of their enum names; a value without a case
 * of its own is not reported but comes out as "esFilename" or "afaRandom", the defaults of
 * TPluginAutofillParameters.
 */
#include "plugin/common/autofill/upluginautofillparameters.h"

namespace pelvaro {

QString AutofillSortOrderName(int sortOrder)
{
    switch (sortOrder) {
    case esFiledate: return QStringLiteral("esFiledate");
    case esExifCaptureDate: return QStringLiteral("esExifCaptureDate");
    default: return QStringLiteral("esFilename");
    }
}

QString AutofillArrangementName(TAutoFillArrangement arrangement)
{
    switch (arrangement) {
    case TAutoFillArrangement::afaFixed: return QStringLiteral("afaFixed");
    case TAutoFillArrangement::afaCurrent: return QStringLiteral("afaCurrent");
    case TAutoFillArrangement::afaExisting: return QStringLiteral("afaExisting");
    default: return QStringLiteral("afaRandom");
    }
}

} // namespace pelvaro
