/* Compiled as C99: the plug-in header needs nothing beyond it. */
#include "system/plugin/pelvaro_plugin.h"

static PelvaroStatus Sink(void *context, const PelvaroPositionRecord *record)
{
    (void)context;
    return record && record->size >= sizeof(PelvaroPositionRecord) ? PELVARO_STATUS_OK : PELVARO_STATUS_ERROR;
}

PelvaroPositionSink pelvaro_header_check_c(void)
{
    return &Sink;
}

/* The version record, as a plug-in source writes it once. */
PELVARO_PLUGIN_FILE_VERSION("1.2.3.4");
