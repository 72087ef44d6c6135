// Compiled as C++20: the plug-in header is usable from both sides.
#include "system/plugin/pelvaro_plugin.h"

namespace {
PelvaroStatus Edit(void *, const char *, const char *, int32_t *saved, int32_t *effectApplied)
{
    *saved = 1;
    *effectApplied = 0;
    return PELVARO_STATUS_OK;
}
} // namespace

PelvaroEditImageCallback pelvaro_header_check_cpp()
{
    static_assert(sizeof(PelvaroStatus) == 4);
    return &Edit;
}

// The version record, as a plug-in source writes it once.
PELVARO_PLUGIN_FILE_VERSION("1.2.3.4");
