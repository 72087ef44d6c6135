#pragma once

// The data-disc plug-in's exports as plain functions: the station's values kept
// from load to unload, the first run creating the settings root, every run
// going through TPlugin and handing its lines to the station's sink. No
// exception leaves them.

#include "system/plugin/pelvaro_plugin.h"

#include <QString>

namespace pelvaro::MorvenaExports {

std::uint32_t GetPluginInterfaceVersion();
PelvaroStatus SetBrowseDrive(std::uint32_t letter);
PelvaroStatus SetBrowseInitialDir(const char *dir);
PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context);
PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback, void *context);
PelvaroStatus Run(PelvaroPositionSink sink, void *context);

// Forgets what the station handed over and the settings root (a test's fresh load).
void ResetForTests();

} // namespace pelvaro::MorvenaExports
