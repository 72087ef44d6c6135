/*
 * Casts the shared settings root to the calendar's class, so callers work on that same object, not
 * a copy.
 */
#include "ukalenderapplicationsettings.h"

#include "system/uexception.h"

namespace pelvaro {

TKalenderApplicationSettings &TKalenderApplicationSettings::Instance()
{
    auto *typed = dynamic_cast<TKalenderApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

} // namespace pelvaro
