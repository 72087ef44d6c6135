// The data-disc plug-in's library: the interface version and the five exports
// the station calls, and the shared lock every plug-in holds while loaded.

#include "plugin/morvena/umorvenaexports.h"
#include "system/platform/uinstancemutex.h"

namespace {

const pelvaro::TSharedInstanceLock g_pluginLock(QStringLiteral("OrvanelPluginKarvel"));

} // namespace

extern "C" {

PELVARO_PLUGIN_EXPORT uint32_t GetPluginInterfaceVersion(void)
{
    return ::pelvaro::MorvenaExports::GetPluginInterfaceVersion();
}

PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseDrive(uint32_t letter)
{
    return ::pelvaro::MorvenaExports::SetBrowseDrive(letter);
}

PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseInitialDir(const char *dir)
{
    return ::pelvaro::MorvenaExports::SetBrowseInitialDir(dir);
}

PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context)
{
    return ::pelvaro::MorvenaExports::RegisterImageViewerCallback2(callback, context);
}

PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback,
                                                                        void *context)
{
    return ::pelvaro::MorvenaExports::RegisterImageViewerReadOnlyCallback(callback, context);
}

PELVARO_PLUGIN_EXPORT PelvaroStatus Run(PelvaroPositionSink sink, void *context)
{
    return ::pelvaro::MorvenaExports::Run(sink, context);
}

} // extern "C"
