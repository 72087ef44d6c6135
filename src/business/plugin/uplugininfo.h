#pragma once

// One installed design plug-in as the station sees it: its library, the
// library's build (the version record the build writes into it) and its
// description file.

#include "upluginsettings.h"

#include <QString>
#include <memory>

namespace pelvaro {

class TPluginInfo
{
public:
    TPluginInfo();
    ~TPluginInfo();
    TPluginInfo(const TPluginInfo &) = delete;
    TPluginInfo &operator=(const TPluginInfo &) = delete;

    // Loads the description file from the library's folder and reads the
    // library's build; raises "TPluginInfo.Load" around the cause.
    void Load();
    // DllPath relative to the program folder, folder part only: "plugins/<id>".
    QString GetRelativeDirectory() const;
    // The folder of the library, without trailing separator.
    QString GetDirectory() const;

    TPluginSettings &Settings() { return *m_settings; }
    const TPluginSettings &Settings() const { return *m_settings; }

    // The library's build: empty without a version record (counts as 0.0.0.0).
    QString FileVersion;
    // <program folder>/plugins/<id>/<id>.so; empty for a plug-in not installed.
    QString DllPath;

private:
    std::unique_ptr<TPluginSettings> m_settings;
};

} // namespace pelvaro
