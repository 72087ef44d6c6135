// The data-disc plug-in's library: the interface version and the five exports
// the station calls, and the shared lock every plug-in holds while loaded.

#include "plugin/common/run/exportkit/upluginexportkit.h"
#include "plugin/morvena/umorvenaexports.h"

namespace {

const pelvaro::PluginExportKit::TPluginLoadLock g_pluginLock;

} // namespace

PELVARO_PLUGIN_STATION_EXPORTS(::pelvaro::MorvenaExports)

extern "C" PELVARO_PLUGIN_EXPORT PelvaroStatus Run(PelvaroPositionSink sink, void *context)
{
    return ::pelvaro::MorvenaExports::Run(sink, context);
}
