#pragma once

// What the exports of every plug-in share, the design plug-ins' and the data
// disc's: the lock held while the library is loaded, the station's image editor
// and viewer as registered, the program folder taken from the plug-in's own, the
// message of a failed run and the lines handed to the station's sink. The
// exports the station calls alike in both (PELVARO_PLUGIN_STATION_EXPORTS) go to
// functions of the same names in the plug-in's namespace.

#include "plugin/common/position/upluginpositionexport.h"
#include "system/platform/uinstancemutex.h"
#include "system/plugin/pelvaro_plugin.h"

#include <QChar>
#include <QString>
#include <exception>
#include <functional>

namespace pelvaro::PluginExportKit {

// Held by every plug-in from its load to its unload (a static object of its
// library): the station's update refuses to replace plug-ins while any is loaded.
class TPluginLoadLock : public TSharedInstanceLock
{
public:
    TPluginLoadLock();
};

// A text the station handed over (UTF-8; null is empty).
QString Text(const char *text);

// The drive letter the station handed over (0: none).
QChar DriveLetter(std::uint32_t letter);

// The station's image editor and read-only viewer, each with its context, as
// registered; either may be missing.
struct TImageCallbacks
{
    PelvaroEditImageCallback Edit = nullptr;
    void *EditContext = nullptr;
    PelvaroViewImageCallback View = nullptr;
    void *ViewContext = nullptr;

    PelvaroStatus RegisterEdit(PelvaroEditImageCallback callback, void *context);
    PelvaroStatus RegisterView(PelvaroViewImageCallback callback, void *context);

    // For a run: the editor (file, article text; saved and effect applied in and
    // out) and the viewer, each calling what is registered when it is called;
    // empty while nothing is registered.
    std::function<void(const QString &file, const QString &article, bool &saved, bool &effectApplied)>
    EditImage() const;
    std::function<void(const QString &file)> ViewImage() const;
};

// The library lies in <program folder>/plugins/<id>/: from then on the plug-in
// reads the station's files (log, settings) from that program folder.
void AdoptProgramFolder(const QString &pluginDir);

// The message of a failed run: the error and, for a chain, its inner messages,
// one a line.
QString ChainMessage(const std::exception &e);

// Hands the lines to the station's sink (PluginPositionExport::ToSink); a list
// the sink cannot take is logged.
PelvaroStatus HandToSink(const TPluginAuftragPositionList &lines, PelvaroPositionSink sink, void *context);

} // namespace pelvaro::PluginExportKit

// The exports every plug-in defines alike, each going to the function of its
// name in ns (the plug-in's exports namespace, e.g. ::pelvaro::PluginExports).
#define PELVARO_PLUGIN_STATION_EXPORTS(ns)                                                                       \
    extern "C" {                                                                                                 \
    PELVARO_PLUGIN_EXPORT uint32_t GetPluginInterfaceVersion(void)                                               \
    {                                                                                                            \
        return ns::GetPluginInterfaceVersion();                                                                  \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseDrive(uint32_t letter)                                          \
    {                                                                                                            \
        return ns::SetBrowseDrive(letter);                                                                       \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseInitialDir(const char *dir)                                     \
    {                                                                                                            \
        return ns::SetBrowseInitialDir(dir);                                                                     \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback,          \
                                                                     void *context)                              \
    {                                                                                                            \
        return ns::RegisterImageViewerCallback2(callback, context);                                              \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback,   \
                                                                            void *context)                       \
    {                                                                                                            \
        return ns::RegisterImageViewerReadOnlyCallback(callback, context);                                       \
    }                                                                                                            \
    }
