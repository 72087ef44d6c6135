#pragma once

// The exports of a design plug-in, shared by every product: the setters and
// registrations keep the station's values in the module's state, the first run
// creates the product's settings root, every run goes through the engine, and
// Run2 hands the lines back as XML, Run through the station's sink. No
// exception leaves an export. The product names what differs in a
// TDesignPluginProduct and expands PELVARO_DESIGN_PLUGIN_EXPORTS once in its
// library (the exports must be the library's own symbols; everything linked in
// statically stays hidden).

#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/run/exportkit/upluginexportkit.h"
#include "system/plugin/pelvaro_plugin.h"

#include <QIcon>
#include <QString>
#include <functional>

namespace pelvaro {

class TPluginApplicationSettings;
class TPluginEngine;

struct TDesignPluginProduct
{
    // In the log lines: "Initializing <Name> Plugin", "Running <Name> Plugin".
    QString Name;
    // Creates the product's settings root (TApplicationSettings::CreateInstance<...>).
    std::function<TPluginApplicationSettings &()> CreateSettings;
    QString SaveQuestion;
    TPluginDesignFrameClass DesignFrameClass;
    // The country code the station handed over (the calendar's holiday set);
    // empty when the product takes none.
    std::function<void(const QString &country)> ApplyCountry;
    // After the settings root exists: the product's own set-up (its wizard form,
    // its area processors).
    std::function<void()> Initialize;
    // Installs the host's windows the framework shows its boxes in
    // (UsePluginWindows of plugin/common/gui/upluginwindows.h, or a test's);
    // called before a run while none are installed. A run does not start
    // without them.
    std::function<void()> UseWindows;
    // After each run, with the engine (the photo book logs the memory then).
    std::function<void(TPluginEngine &engine)> AfterRun;
};

namespace PluginExports {

// The values the station handed over, for tests.
struct TModuleState
{
    std::uint32_t BrowseDrive = 0;
    QString BrowseDir;
    QString Resolution;
    QString ResizeMode;
    QString PluginData;
    QString Country;
    bool Initialised = false;
};
const TModuleState &State();
// Forgets everything (a test's fresh "load").
void ResetForTests();

// The plug-in's icon: "mzq.ico" of the program folder, else the built-in one.
QIcon LoadApplicationIcon();
// "Memory Total %d, Avail %d, Load %d%" in whole MB.
void LogMemoryStatus();

std::uint32_t GetPluginInterfaceVersion();
PelvaroStatus SetBrowseDrive(std::uint32_t letter);
PelvaroStatus SetBrowseInitialDir(const char *dir);
PelvaroStatus GetBrowseDir(char **dir);
PelvaroStatus SetScreenResolution(const char *resolution);
PelvaroStatus SetImageResizeMode(const char *mode);
PelvaroStatus SetDebugLogging(std::int32_t enabled);
PelvaroStatus SetPluginData(const char *data);
PelvaroStatus SetCountry(const char *country);
PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context);
PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback, void *context);
PelvaroStatus RegisterPreislisteCallback(PelvaroPreislisteCallback callback, void *context);
PelvaroStatus Run(const TDesignPluginProduct &product, PelvaroPositionSink sink, void *context);
PelvaroStatus Run2(const TDesignPluginProduct &product, char **result);
// The running run's engine stops (TPluginEngine::Stop); nothing without a run.
PelvaroStatus StopRun();
void FreeString(char *text);

} // namespace PluginExports

} // namespace pelvaro

// The exports of the header, in the product's library. product is a function
// returning the product's const TDesignPluginProduct &.
#define PELVARO_DESIGN_PLUGIN_EXPORTS(product)                                                                   \
    PELVARO_PLUGIN_STATION_EXPORTS(::pelvaro::PluginExports)                                                     \
    extern "C" {                                                                                                 \
    PELVARO_PLUGIN_EXPORT PelvaroStatus GetBrowseDir(char **dir)                                                 \
    {                                                                                                            \
        return ::pelvaro::PluginExports::GetBrowseDir(dir);                                                      \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetScreenResolution(const char *resolution)                              \
    {                                                                                                            \
        return ::pelvaro::PluginExports::SetScreenResolution(resolution);                                        \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetImageResizeMode(const char *mode)                                     \
    {                                                                                                            \
        return ::pelvaro::PluginExports::SetImageResizeMode(mode);                                               \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetDebugLogging(int32_t enabled)                                         \
    {                                                                                                            \
        return ::pelvaro::PluginExports::SetDebugLogging(enabled);                                               \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus SetPluginData(const char *data)                                          \
    {                                                                                                            \
        return ::pelvaro::PluginExports::SetPluginData(data);                                                    \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterPreislisteCallback(PelvaroPreislisteCallback callback,           \
                                                                   void *context)                                \
    {                                                                                                            \
        return ::pelvaro::PluginExports::RegisterPreislisteCallback(callback, context);                          \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus Run(PelvaroPositionSink sink, void *context)                             \
    {                                                                                                            \
        return ::pelvaro::PluginExports::Run(product(), sink, context);                                          \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus Run2(char **result)                                                      \
    {                                                                                                            \
        return ::pelvaro::PluginExports::Run2(product(), result);                                                \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT PelvaroStatus StopRun(void)                                                            \
    {                                                                                                            \
        return ::pelvaro::PluginExports::StopRun();                                                              \
    }                                                                                                            \
    PELVARO_PLUGIN_EXPORT void FreeString(char *text)                                                            \
    {                                                                                                            \
        ::pelvaro::PluginExports::FreeString(text);                                                              \
    }                                                                                                            \
    }

// SetCountry, for a product that takes the sender's country.
#define PELVARO_DESIGN_PLUGIN_COUNTRY_EXPORT                                                                     \
    extern "C" PELVARO_PLUGIN_EXPORT PelvaroStatus SetCountry(const char *country)                               \
    {                                                                                                            \
        return ::pelvaro::PluginExports::SetCountry(country);                                                    \
    }
