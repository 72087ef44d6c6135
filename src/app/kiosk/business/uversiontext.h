#pragma once

// Version texts such as "1.4.10" compared field by field: numeric fields as
// numbers ("1.10" is newer than "1.9"), other fields as text; a missing field
// counts as 0 ("1.2" equals "1.2.0").

#include <QString>

namespace pelvaro {

// <0 when a is older than b, 0 when equal, >0 when newer.
int CompareVersionTexts(const QString &a, const QString &b);

} // namespace pelvaro
